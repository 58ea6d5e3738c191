#include "shell/ReportSharingScreens.h"

#include "reports/designer/FrmCreacion.h"
#include "reports/sharing/ReportCatalogue.h"
#include "reports/sharing/ReportDownload.h"
#include "reports/sharing/ReportUpload.h"

namespace pellavo::shell {

void registerReportSharingScreens() {
    reports::SharingHooks& hooks = reports::sharingHooks();
    // "Servidor": the frame of the reports shared on the cloud.
    hooks.servidor = [](reports::FrmCreacion& form) { reports::sharing::ReportCatalogue::of(form).CmdEnviar_Click(); };
    // "Descargar" of that frame and "Subir" of the report list.
    hooks.descargar = [](reports::FrmCreacion& form) { reports::CmdDescargar_Click(form); };
    hooks.subir = [](reports::FrmCreacion& form, qint64 id) { reports::CmdSubir_Click(form, id); };
}

}  // namespace pellavo::shell

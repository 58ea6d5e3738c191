#include "shell/ReportSharingScreens.h"

#include "reports/designer/FrmCreacion.h"
#include "reports/sharing/ReportCatalogue.h"

namespace pellavo::shell {

void registerReportSharingScreens() {
    reports::SharingHooks& hooks = reports::sharingHooks();
    // "Servidor": the frame of the reports shared on the cloud.
    hooks.servidor = [](reports::FrmCreacion& form) { reports::sharing::ReportCatalogue::of(form).CmdEnviar_Click(); };
}

}  // namespace pellavo::shell

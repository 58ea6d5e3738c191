/*
 * Stores upload and download handlers in the designer's shared hooks, leaving its servidor hook as
 * it was.
 */
#include "shell/ReportTransferScreens.h"

#include "reports/designer/FrmCreacion.h"
#include "reports/sharing/ReportDownload.h"
#include "reports/sharing/ReportUpload.h"

namespace pellavo::shell {

void registerReportTransferScreens() {
    // Held by reference: assignments to a copy would never reach the shared hooks.
    reports::SharingHooks& h = reports::sharingHooks();
    h.subir = [](reports::FrmCreacion& form, qint64 id) { reports::CmdSubir_Click(form, id); };
    h.descargar = [](reports::FrmCreacion& form) { reports::CmdDescargar_Click(form); };
}

}  // namespace pellavo::shell

// Gives the report designer its "Subir" and "Descargar" (report sharing's
// upload and download).
#pragma once

namespace pellavo::shell {

void registerReportTransferScreens();

}  // namespace pellavo::shell

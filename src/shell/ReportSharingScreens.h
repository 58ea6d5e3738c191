// Wires report sharing into the report designer's sharing buttons
// ("Servidor" and, in its frame, "Descargar"; "Subir" of the report list).
#pragma once

namespace pellavo::shell {

void registerReportSharingScreens();

}  // namespace pellavo::shell

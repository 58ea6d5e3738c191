// Registers the user reports' screens with the dispatch: the designer
// (control id 509) and the report buttons of the ribbon ("reportes", a new
// window per click).
#pragma once

namespace pellavo::shell {

void registerReportScreens();

}  // namespace pellavo::shell

// Registers the report windows with the dispatch: the report buttons of the
// ribbon ("reportes", a new window per click).
#pragma once

namespace pellavo::shell {

void registerReportScreens();

}  // namespace pellavo::shell

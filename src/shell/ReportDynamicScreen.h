// Registers the dynamic report window (menu key "reportd": the program's one
// instance, modal) and hands it to the missing-trips analysis, whose chart
// points open it on a day's unloads.
#pragma once

namespace pellavo::shell {

void registerReportDynamicScreen();

}  // namespace pellavo::shell

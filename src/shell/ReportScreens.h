// Registers the report designer with the dispatch (control id 509).
#pragma once

namespace pellavo::shell {

void registerReportScreens();

}  // namespace pellavo::shell

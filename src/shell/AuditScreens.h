// Registers the trip audit with the dispatch (menu key "consprop": the
// program's one audit screen).
#pragma once

namespace pellavo::shell {

void registerAuditScreens();

}  // namespace pellavo::shell

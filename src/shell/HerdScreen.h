// Registers the herd screen with the dispatch (menu key "hac") and gives it
// what it asks of the program: the catalogue editors the dispatch knows and
// the milking exchange with the cloud.
#pragma once

namespace pellavo::shell {

void registerHerdScreen();

}  // namespace pellavo::shell

// Registers the download screen with the dispatch (menu key "suce") and the
// cloud download of the bunk readings with their screen.
#pragma once

namespace pellavo::shell {

void registerExchangeScreens();

}  // namespace pellavo::shell

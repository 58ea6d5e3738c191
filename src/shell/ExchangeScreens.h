// Registers the download screen with the dispatch: menu key "suce".
#pragma once

namespace pellavo::shell {

void registerExchangeScreens();

}  // namespace pellavo::shell

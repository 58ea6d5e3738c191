// Registers the trip window with the dispatch: menu key "pres".
#pragma once

namespace pellavo::shell {

void registerTripScreens();

}  // namespace pellavo::shell

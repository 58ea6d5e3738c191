// Registers the stock ledger ("consmov") and the stock projection ("proy")
// with the dispatch, and the stock alarm pass of the main window's triggers.
#pragma once

namespace pellavo::shell {

void registerStockScreens();

}  // namespace pellavo::shell

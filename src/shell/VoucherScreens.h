// The stock voucher screens by their ribbon keys: "compra", "recuento" and
// "produccion" open the stock-in screen with that kind chosen, "merma" the
// stock-out screen.
#pragma once

namespace pellavo::shell {

void registerVoucherScreens();

}  // namespace pellavo::shell

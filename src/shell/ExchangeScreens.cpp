#include "shell/ExchangeScreens.h"

#include "exchange/FrmSucesos.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

// Modal; the main window's own refreshes run after it closes.
void registerExchangeScreens() {
    registerScreen(QStringLiteral("suce"),
                   [](QWidget* owner) -> QWidget* { return new exchange::FrmSucesos(owner); }, ShowMode::Modal);
}

}  // namespace pellavo::shell

#include "shell/ExchangeScreens.h"

#include "exchange/BunkDownload.h"
#include "exchange/FrmSucesos.h"
#include "herds/FrmComederos.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

// Modal; the main window's own refreshes run after it closes.
void registerExchangeScreens() {
    registerScreen(QStringLiteral("suce"),
                   [](QWidget* owner) -> QWidget* { return new exchange::FrmSucesos(owner); }, ShowMode::Modal);
    // "Verificar Lectores" of the bunk-reading screen.
    herds::sincronizarLecturas() = [](bool quiet) { exchange::Sincronizar_Lecturas(quiet); };
}

}  // namespace pellavo::shell

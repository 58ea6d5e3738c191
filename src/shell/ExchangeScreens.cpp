#include "shell/ExchangeScreens.h"

#include "exchange/FrmSucesos.h"
#include "exchange/WebEditionUpload.h"
#include "feeds/WebUploadHook.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

// Modal; the main window's own refreshes run after it closes.
void registerExchangeScreens() {
    registerScreen(QStringLiteral("suce"),
                   [](QWidget* owner) -> QWidget* { return new exchange::FrmSucesos(owner); }, ShowMode::Modal);
    // The "Migrar al web" buttons of the herds, feeds and recipes screens.
    feeds::setMigrarWeb([](feeds::EnvioWeb group, ui::WaitFrame& frEspere, QWidget* screen) {
        exchange::MiembroWeb m = exchange::MiembroWeb::Operarios;
        switch (group) {
        case feeds::EnvioWeb::Operarios: m = exchange::MiembroWeb::Operarios; break;
        case feeds::EnvioWeb::Rodeos: m = exchange::MiembroWeb::Rodeos; break;
        case feeds::EnvioWeb::Alimentos: m = exchange::MiembroWeb::Alimentos; break;
        case feeds::EnvioWeb::Recetas: m = exchange::MiembroWeb::Recetas; break;
        }
        exchange::migrarWeb(m, frEspere, screen);
    });
}

}  // namespace pellavo::shell

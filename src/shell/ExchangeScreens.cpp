#include "shell/ExchangeScreens.h"

#include "core/services/Network.h"
#include "exchange/BunkDownload.h"
#include "exchange/FrmSucesos.h"
#include "exchange/MilkSync.h"
#include "exchange/WebEditionUpload.h"
#include "feeds/WebUploadHook.h"
#include "herds/FrmComederos.h"
#include "settings/CompanySettings.h"
#include "shell/Dispatch.h"
#include "shell/ShellHooks.h"

namespace pellavo::shell {

// Modal; the main window's own refreshes run after it closes.
void registerExchangeScreens() {
    registerScreen(QStringLiteral("suce"),
                   [](QWidget* owner) -> QWidget* { return new exchange::FrmSucesos(owner); }, ShowMode::Modal);
    // Milk production with the cloud: the start-up tick (quiet, inside the
    // wait window) and the herd screen's head-count update call it. The
    // tick's probe asks the cloud host itself, unless another probe is set.
    shellHooks().Sincronizar_Produccion = [](bool quiet) { exchange::Sincronizar_Produccion(quiet); };
    if (!shellHooks().Sitio_Disponible)
        shellHooks().Sitio_Disponible = [] {
            QString host = settings::readCloudAccount().host.trimmed();
            return !host.isEmpty() && Hay_Conexion(host);
        };
    // "Verificar Lectores" of the bunk-reading screen.
    herds::sincronizarLecturas() = [](bool quiet) { exchange::Sincronizar_Lecturas(quiet); };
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

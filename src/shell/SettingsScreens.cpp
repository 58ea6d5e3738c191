#include "shell/SettingsScreens.h"

#include "core/Globals.h"
#include "exchange/RemoteTest.h"
#include "core/login/CompactPrincipal.h"
#include "core/login/Login.h"
#include "settings/FrmTablero.h"
#include "settings/SpaceRelease.h"
#include "stock/ReleaseRecount.h"
#include "shell/Dispatch.h"
#include "shell/MdiPrincipal.h"
#include "shell/Panels.h"

namespace pellavo::shell {

namespace {

// The main window's panels follow the options, saved or not.
void layOutPanels(QWidget* screen) {
    auto* main = screen ? qobject_cast<MdiPrincipal*>(screen->parentWidget()) : nullptr;
    if (!main) return;
    main->FrAlaPunt->setVisible(G().Mostrar_Puntaje_Operarios);
    main->FrAlaStock->setVisible(G().Mostrar_Alarma_Stock);
    main->FrAlaGra->setVisible(G().Mostrar_Grafico);
    main->Ubicar_Paneles();
    // An archive opened from the dialog: backup mode shows in the message bar.
    main->Cargar_Barra_Mensajes();
}

}  // namespace

void registerSettingsScreens() {
    // "Tablero de Control" (control 508): modal over the main window, which
    // re-arms its timers and alarms after it closes.
    registerScreen(
        508,
        [](QWidget* owner) -> QWidget* {
            auto* form = new settings::FrmTablero(owner);
            form->Form_Load();
            return form;
        },
        ShowMode::Modal, {}, layOutPanels);
    settings::tableroHooks().probar = exchange::probarServidor;
    settings::tableroHooks().purgar = exchange::purgarNube;
    settings::tableroHooks().proceder = settings::CmdProceder_Click;
    settings::tableroHooks().cargarLiberaciones = settings::Cargar_liberaciones;
    settings::ReleaseServices& release = settings::releaseServices();
    release.cerrar = login::CerrarConexionPrincipal;
    release.abrir = login::AbrirConexionPrincipal;
    release.recuento = stock::recuentoDeLiberacion;
    release.compactar = [](const QString& folder) { return login::compactPrincipalDatabase(folder, false); };
}

}  // namespace pellavo::shell

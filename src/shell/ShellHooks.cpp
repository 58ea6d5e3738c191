/*
 * Forwards the main window's calls to whatever std::function stands in the single ShellHooks
 * object at the moment of the call, so a hook may be filled or replaced at run time, and supplies
 * what happens while it is unset.
 */
#include "shell/ShellHooks.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "core/Globals.h"
#include "core/login/Login.h"

namespace pellavo::shell {

ShellHooks& shellHooks() {
    static ShellHooks h;
    return h;
}

namespace hooks {

// The test comes first because calling an empty std::function throws std::bad_function_call.
#define PELLAVO_CALL(name, ...) \
    if (shellHooks().name) shellHooks().name(__VA_ARGS__)

void Buscar_Puntaje_OP() { PELLAVO_CALL(Buscar_Puntaje_OP); }
void Grafico_Comparativo() { PELLAVO_CALL(Grafico_Comparativo); }
void Grafico_Prescripto_Real() { PELLAVO_CALL(Grafico_Prescripto_Real); }
void Pintar_Fondo(QWidget* pic) {
    if (shellHooks().Pintar_Fondo)
        shellHooks().Pintar_Fondo(pic);
    else if (pic)
        pic->update();
}
void Crear_Menu_Contextual() { PELLAVO_CALL(Crear_Menu_Contextual); }
void Pasada_Alarma_Stock(QWidget* owner) { PELLAVO_CALL(Pasada_Alarma_Stock, owner); }
// An unset hook counts as a site that does not answer.
bool Sitio_Disponible() { return shellHooks().Sitio_Disponible && shellHooks().Sitio_Disponible(); }
void Sincronizar_Produccion(bool quiet) { PELLAVO_CALL(Sincronizar_Produccion, quiet); }
void dar_viajes_automaticos() { PELLAVO_CALL(dar_viajes_automaticos); }
void Buscar_Actualizaciones() { PELLAVO_CALL(Buscar_Actualizaciones); }
void Mostrar_Popup_Backup(const QString& message) { PELLAVO_CALL(Mostrar_Popup_Backup, message); }

bool Realizar_Backup() {
    if (!shellHooks().Realizar_Backup) return false;
    shellHooks().Realizar_Backup();
    // True says that the hook ran, not that the backup succeeded; that is read from
    // Resultado_Backup.
    return true;
}

void Comprimir_Backup(const QString& folder) { PELLAVO_CALL(Comprimir_Backup, folder); }

void Compactar(const QString& folder) { PELLAVO_CALL(Compactar, folder); }

bool Cambiar_Usuario(QWidget* owner) {
    if (shellHooks().Cambiar_Usuario) return shellHooks().Cambiar_Usuario(owner);
    return login::changeUser(owner);
}

void Terminar() {
    if (shellHooks().Terminar) {
        shellHooks().Terminar();
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->close();
    // A window may refuse close() in its closeEvent; this ends the event loop all the same.
    QCoreApplication::exit(0);
}

#undef PELLAVO_CALL

}  // namespace hooks

}  // namespace pellavo::shell

/*
 * Registers the herd screen and answers its two requests to the program: opening a catalogue
 * editor, found by turning a table name into a dispatch key, and synchronising milk production.
 */
#include "shell/HerdScreen.h"


#include "core/ui/Messages.h"
#include "herds/FrmRodeos.h"
#include "shell/Dispatch.h"
#include "shell/ShellHooks.h"

namespace pellavo::shell {

namespace {

// The dispatch key of the editor of each catalogue the herd screen opens.
QString claveDeCatalogo(const QString& tabla) {
    // Lowered first, so that "Corral" and "corral" both give "corrales".
    const QString t = tabla.toLower();
    if (t == QLatin1String("categorias_hacienda")) return QStringLiteral("categorias");
    if (t == QLatin1String("actividad")) return QStringLiteral("actividades");
    if (t == QLatin1String("corral")) return QStringLiteral("corrales");
    // A name that leads to no registered key ends in showScreenOver's message.
    return t;  // "escenarios", "turnos"
}

void abrirCatalogo(const QString& tabla, QWidget* owner) { showScreenOver(claveDeCatalogo(tabla), owner); }

}  // namespace

void registerHerdScreen() {
    herds::herdScreenHooks().abrirCatalogo = &abrirCatalogo;
    herds::herdScreenHooks().Sincronizar_Produccion = [](bool quiet) { hooks::Sincronizar_Produccion(quiet); };
    registerScreen(QStringLiteral("hac"), [](QWidget* owner) -> QWidget* { return new herds::FrmRodeos(owner); },
                   ShowMode::Modal);
}

}  // namespace pellavo::shell

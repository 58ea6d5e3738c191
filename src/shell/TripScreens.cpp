/*
 * Registers the trip editor and wires its buttons to other screens. The editor knows its side
 * windows only as Lateral values; these are turned into dispatch keys here and opened over the
 * editor.
 */
#include "shell/TripScreens.h"

#include "shell/Dispatch.h"
#include "trips/dispatch/program/TripPrint.h"
#include "trips/planning/FrmViajes.h"

namespace pellavo::shell {

namespace {

using Lateral = planning::FrmViajes::Lateral;

// The side windows of the trip editor, by the keys their owners register.
QString clave(Lateral cual) {
    switch (cual) {
    case Lateral::Recetas: return QStringLiteral("diet");
    case Lateral::Rodeos: return QStringLiteral("hac");
    case Lateral::Escenarios: return QStringLiteral("escenarios");
    case Lateral::Turnos: return QStringLiteral("turnos");
    case Lateral::Sobrantes: return QStringLiteral("sobrantes");
    case Lateral::Operarios: return QStringLiteral("creus");
    }
    // Reached only by a value outside the cases above; a new Lateral needs its own case to get a
    // key.
    return QString();
}

void abrir(QWidget* owner, Lateral cual) { showScreenOver(clave(cual), owner); }

}  // namespace

void registerTripScreens() {
    registerScreen(QStringLiteral("pres"), [](QWidget* owner) -> QWidget* {
        auto* w = new planning::FrmViajes(owner);
        // Captures the new editor, not owner, so side windows open over the editor. The callbacks
        // live in the window they point to.
        w->abrirLateral = [w](Lateral cual) { abrir(w, cual); };
        w->verPrescripciones = [w] { showScreenOver(QStringLiteral("prescripciones"), w); };
        return w;
    }, ShowMode::Modal);
    // "Imprimir" of the trip window: its programme's sheets.
    planning::FrmViajes::imprimirPrograma() = [](planning::FrmViajes& w) { program::CmdImprimir_Click(w); };
}

}  // namespace pellavo::shell

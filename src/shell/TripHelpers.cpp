/*
 * Fills the shell's automatic-trips hook with the planning function and registers the leftovers
 * editor as a modal screen, created when the dispatch asks for it.
 */
#include "shell/TripHelpers.h"

#include "shell/Dispatch.h"
#include "shell/ShellHooks.h"
#include "trips/planning/AutomaticTrips.h"
#include "trips/planning/FrmSobrantes.h"

namespace pellavo::shell {

void installTripHelpers() {
    shellHooks().dar_viajes_automaticos = &planning::dar_viajes_automaticos;
    registerScreen(QStringLiteral("sobrantes"),
                   [](QWidget* owner) -> QWidget* { return new planning::FrmSobrantes(owner); }, ShowMode::Modal);
}

}  // namespace pellavo::shell

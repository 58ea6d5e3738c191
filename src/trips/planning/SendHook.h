// The send button "Enviar QB" of the trip window runs the programme
// dispatch, which lives in a library that builds on this one; the shell
// connects it here. Until then a click says the screen is not available.
#pragma once
#include <functional>

namespace pellavo::planning {

class FrmViajes;

using EnviarPrograma = std::function<void(FrmViajes&)>;

void setEnviarPrograma(EnviarPrograma run);
// Runs the dispatch's button handler on the window; false when none is set.
bool enviarPrograma(FrmViajes& window);

}  // namespace pellavo::planning

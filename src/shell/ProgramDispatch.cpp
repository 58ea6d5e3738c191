#include "shell/ProgramDispatch.h"

#include "trips/dispatch/program/Dispatch.h"

namespace pellavo::shell {

// "Enviar QB" pops the send menu of its window.
void registerProgramDispatch() { program::instalarEnvioPrograma(); }

}  // namespace pellavo::shell

/*
 * Keeps the handler in a function-local static, built on first use; setting another replaces it
 * for later sends.
 */
#include "trips/planning/SendHook.h"

namespace pellavo::planning {

namespace {
EnviarPrograma& hook() {
    static EnviarPrograma h;
    return h;
}
}  // namespace

void setEnviarPrograma(EnviarPrograma run) { hook() = std::move(run); }

bool enviarPrograma(FrmViajes& window) {
    if (!hook()) return false;
    hook()(window);
    return true;
}

}  // namespace pellavo::planning

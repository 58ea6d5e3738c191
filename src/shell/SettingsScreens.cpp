#include "shell/SettingsScreens.h"

#include "shell/Dispatch.h"

namespace pellavo::shell {

void registerSettingsScreens() {
}

}  // namespace pellavo::shell

#include "shell/MixerScreens.h"

#include "recipes/FrmMixers.h"
#include "shell/Dispatch.h"

namespace pellavo::shell {

// Both open it modally and run nothing before or after it.
void registerMixerScreens() {
    const ScreenFactory mixers = [](QWidget* owner) -> QWidget* { return new recipes::FrmMixers(owner); };
    registerScreen(QStringLiteral("mixers"), mixers, ShowMode::Modal);
    registerScreen(510, mixers, ShowMode::Modal);
}

}  // namespace pellavo::shell

// Registers the mixer register with the dispatch: menu key "mixers" and the
// ribbon button "Mixers" (command id 510).
#pragma once

namespace pellavo::shell {

void registerMixerScreens();

}  // namespace pellavo::shell

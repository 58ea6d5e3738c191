// The trip-planning helpers the main window uses: the automatic trips of
// its start-up job and the leftovers editor of its "sobrantes" command.
#pragma once

namespace pellavo::shell {

void installTripHelpers();

}  // namespace pellavo::shell

// Registers the feeding outflows ("egxali") and the consumption per herd
// ("coxcor") with the dispatch, and gives the outflow screen its recipe and
// herd editors.
#pragma once

namespace pellavo::shell {

void registerOutflowScreens();

}  // namespace pellavo::shell

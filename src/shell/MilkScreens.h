// Registers the milk production screen ("cabprod") with the dispatch.
#pragma once

namespace pellavo::shell {

void registerMilkScreens();

}  // namespace pellavo::shell

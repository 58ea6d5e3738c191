// Registers the feed and recipe screens with the dispatch: "carali",
// "caralicon", "hispre", "prelec" and "diet".
#pragma once

namespace pellavo::shell {

void registerFeedScreens();

}  // namespace pellavo::shell

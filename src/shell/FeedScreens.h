// Registers the feed screens with the dispatch: "carali", "hispre", "prelec".
#pragma once

namespace pellavo::shell {

void registerFeedScreens();

}  // namespace pellavo::shell

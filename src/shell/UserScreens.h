// Registers the users and companies screens with the dispatch.
#pragma once

namespace pellavo::shell {

void registerUserScreens();

}  // namespace pellavo::shell

// The operators' bonus screen, by its ribbon key.
#pragma once

namespace pellavo::shell {

void registerBonusScreen();

}  // namespace pellavo::shell

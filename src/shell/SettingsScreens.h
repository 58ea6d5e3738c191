// Registers the settings and maintenance screens with the dispatch: the
// options dialog (control id 508) and what the maintenance work adds.
#pragma once

namespace pellavo::shell {

void registerSettingsScreens();

}  // namespace pellavo::shell

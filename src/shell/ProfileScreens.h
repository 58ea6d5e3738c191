// Registers the profiles screen (menu key "creper") and the logged-in
// user's own record (command 5) with the dispatch, and gives them the
// main window's menu icons and the login's password check.
#pragma once

class QWidget;

namespace pellavo::shell {

void registerProfileScreens();

}  // namespace pellavo::shell

// Multi-company mode: the chooser's hooks (login window, end of program,
// main window) and the login's credential rules for the catalogue guard.
#pragma once

class QWidget;

namespace pellavo::users {
class FrmEmpresas;
}

namespace pellavo::shell {

void registerCompanyScreens();

// The chooser as start-up shows it: loaded (connected and listed), shown
// modeless, deleted once it unloads.
users::FrmEmpresas* showCompanyChooser();

}  // namespace pellavo::shell

/*
 * Gives the company chooser the login window, the program's end, the unloading of the main window
 * and the password rules through hooks, and opens the chooser itself.
 */
#include "shell/CompanyScreens.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>

#include "core/login/Credentials.h"
#include "core/login/Login.h"
#include "core/ui/Modal.h"
#include "shell/MdiPrincipal.h"
#include "users/CompanyCatalogue.h"
#include "users/FrmEmpresas.h"

namespace pellavo::shell {

void registerCompanyScreens() {
    auto& rules = users::credentialRules();
    rules.hash = [](const QString& password) { return login::hashPassword(password); };
    rules.verify = [](const QString& password, const QString& stored) {
        return login::verifyPassword(password, stored);
    };
    rules.delayAfter = [](int failures) { return login::LoginThrottle::delayAfter(failures); };

    auto& hooks = users::chooserHooks();
    hooks.showLogin = [](const QString& caption) {
        auto* w = new login::frmAcceso(login::frmAcceso::Mode::Start);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->load();
        // Every window closed while a box of its loading was up: it is not shown.
        if (w->endRequested() || ui::everyWindowClosing()) {
            // The window was never shown, so no close will trigger WA_DeleteOnClose and it is
            // deleted by hand.
            delete w;
            return false;
        }
        w->LblEmpresa()->setText(caption);
        ui::showModeless(w);
        return true;
    };
    hooks.endProgram = [] {
        // The login's own hook comes first; ending the loop is the fallback when none is set.
        if (login::loginHooks().endProgram)
            login::loginHooks().endProgram();
        else
            login::endProgramLoop();
    };
    hooks.unloadMainWindow = [] {
        // Called without a close event; the window's own flag makes a later close skip the work
        // already done.
        if (MdiPrincipal* m = mdiPrincipal()) m->Form_Unload();
    };
}

users::FrmEmpresas* showCompanyChooser() {
    auto* chooser = new users::FrmEmpresas;
    // The chooser is still inside its own signal here, so its deletion waits for the event loop.
    QObject::connect(chooser, &users::FrmEmpresas::unloaded, chooser, &QObject::deleteLater);
    chooser->load();
    // Every window closed while a box of its loading was up: it is not shown.
    if (ui::everyWindowClosing()) {
        delete chooser;
        // Callers must allow for a null chooser.
        return nullptr;
    }
    ui::showModeless(chooser);
    return chooser;
}

}  // namespace pellavo::shell

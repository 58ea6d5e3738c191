#include "shell/UserScreens.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "exchange/WebEditionUpload.h"
#include "shell/Dispatch.h"
#include "users/Access.h"
#include "users/FrmCrearUsuario.h"

namespace pellavo::shell {

namespace {

// Screens here check the user's rights as they open, whoever opens them
// (the ribbon, or another screen through showScreenOver): a refused screen
// is dropped before it shows.
ScreenAction conAcceso(const QString& key, ScreenAction before = {}) {
    return [key, before](QWidget* screen) {
        if (!users::verificarAcceso(key, 0, screen->parentWidget())) {
            delete screen;
            return;
        }
        if (before) before(screen);
    };
}

}  // namespace

void registerUserScreens() {
    // "A.B.M Usuario": from the ribbon and from the trip editor's operators.
    registerScreen(QStringLiteral("creus"),
                   [](QWidget* owner) -> QWidget* { return new users::FrmCrearUsuario(owner); }, ShowMode::Modal,
                   conAcceso(QStringLiteral("creus")));
    users::FrmCrearUsuario::migrarOperarios() = [](ui::WaitFrame& frEspere, QWidget* screen) {
        exchange::migrarOperarios(frEspere, screen);
    };
}

}  // namespace pellavo::shell

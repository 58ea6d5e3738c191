#include "shell/UserScreens.h"

#include <QtWidgets/QWidget>

#include "exchange/WebEditionUpload.h"
#include "shell/Dispatch.h"
#include "users/FrmCrearUsuario.h"

namespace pellavo::shell {

void registerUserScreens() {
    // "A.B.M Usuario": from the ribbon and from the trip editor's operators,
    // refused alike to a profile without it (the registry asks).
    registerScreen(QStringLiteral("creus"),
                   [](QWidget* owner) -> QWidget* { return new users::FrmCrearUsuario(owner); }, ShowMode::Modal);
    users::FrmCrearUsuario::migrarOperarios() = [](ui::WaitFrame& frEspere, QWidget* screen) {
        exchange::migrarOperarios(frEspere, screen);
    };
}

}  // namespace pellavo::shell

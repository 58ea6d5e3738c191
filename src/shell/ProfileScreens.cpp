#include "shell/ProfileScreens.h"

#include <QtCore/QString>

#include "core/login/Credentials.h"
#include "shell/Dispatch.h"
#include "shell/ImageLists.h"
#include "users/FrmDatUsuario.h"
#include "users/FrmTipoUsuario.h"
#include "users/OwnRecord.h"

namespace pellavo::shell {

void registerProfileScreens() {
    users::iconosMenu() = [](int picture) { return Iconos_Principal().icon(picture); };
    users::verificadorClave() = [](const QString& typed, const QString& stored) {
        return login::verifyPassword(typed, stored);
    };
    // Nothing runs after the profiles screen closes: a change reaches the
    // ribbon, and the rights every screen asks, the next time it is built.
    registerScreen(QStringLiteral("creper"),
                   [](QWidget* owner) -> QWidget* { return new users::FrmTipoUsuario(owner); });
    registerScreen(5, [](QWidget* owner) -> QWidget* { return new users::FrmDatUsuario(owner); });
}

}  // namespace pellavo::shell

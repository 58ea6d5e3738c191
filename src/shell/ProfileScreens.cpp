#include "shell/ProfileScreens.h"

#include <QtCore/QString>

#include "core/login/Credentials.h"
#include "shell/Dispatch.h"
#include "shell/ImageLists.h"
#include "users/FrmDatUsuario.h"
#include "users/FrmTipoUsuario.h"
#include "users/OwnRecord.h"

namespace pellavo::shell {

namespace {

// ACCESS CHECK: the one place these screens ask whether the logged-in
// user's profile may open them; it answers yes until the shared check of
// the dispatch is merged in.
bool accesoPermitido(const QString& key, int commandId, QWidget* owner) {
    (void)key;
    (void)commandId;
    (void)owner;
    return true;
}

}  // namespace

void registerProfileScreens() {
    users::iconosMenu() = [](int picture) { return Iconos_Principal().icon(picture); };
    users::verificadorClave() = [](const QString& typed, const QString& stored) {
        return login::verifyPassword(typed, stored);
    };
    // Nothing runs after the profiles screen closes: a change reaches the
    // ribbon the next time it is built.
    registerScreen(QStringLiteral("creper"), [](QWidget* owner) -> QWidget* {
        if (!accesoPermitido(QStringLiteral("creper"), 0, owner)) return nullptr;
        return new users::FrmTipoUsuario(owner);
    });
    registerScreen(5, [](QWidget* owner) -> QWidget* {
        if (!accesoPermitido(QString(), 5, owner)) return nullptr;
        return new users::FrmDatUsuario(owner);
    });
}

}  // namespace pellavo::shell

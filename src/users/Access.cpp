#include "users/Access.h"

#include <optional>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"

namespace pellavo::users {

Acceso Acceso::leer(db::Connection& conn, qint64 perfil) {
    Acceso a;
    auto take = [&a](db::Recordset& rs) {
        for (; !rs.eof(); rs.moveNext()) {
            const QString key = rs.value(0).toString().trimmed().toLower();
            if (!key.isEmpty()) a.m_keys.insert(key);
            else a.m_ids.insert(rs.value(1).toInt() + 1);
        }
    };
    // Plain entries: a row for the entry's number. Pop-ups (entries holding
    // sub-entries) and separators carry no command.
    auto rs = conn.open(QStringLiteral(
                            "select e.comando, e.id_ico from detalle_menue e where e.nombre <> '-' "
                            "and exists (select 1 from DetallePerfil p where p.Id_Tipo_Usuario = ? "
                            "and p.id_Detalle_menu = e.clave) "
                            "and not exists (select 1 from submenu s where s.menue = e.menue and s.clave = e.clave)"),
                        {perfil}, db::LockType::ReadOnly);
    take(*rs);
    // Sub-entries: a row for the sub-entry's id.
    rs = conn.open(QStringLiteral("select s.comando, s.id_ico from submenu s where exists (select 1 from DetallePerfil p "
                                  "where p.Id_Tipo_Usuario = ? and p.id_sub = s.id_submenu)"),
                   {perfil}, db::LockType::ReadOnly);
    take(*rs);
    return a;
}

bool Acceso::permite(const QString& key, int commandId) const {
    const QString k = key.trimmed().toLower();
    if (!k.isEmpty() && m_keys.contains(k)) return false;
    return commandId == 0 || !m_ids.contains(commandId);
}

namespace {

struct DerechosDelMenu {
    qint64 perfil = 0;
    Acceso acceso;
};

std::optional<DerechosDelMenu>& derechosDelMenu() {
    static std::optional<DerechosDelMenu> d;
    return d;
}

}  // namespace

void fijarDerechosDelMenu(qint64 perfil, const Acceso& acceso) { derechosDelMenu() = DerechosDelMenu{perfil, acceso}; }

void olvidarDerechosDelMenu() { derechosDelMenu().reset(); }

bool tieneAcceso(const QString& key, int commandId) {
    const std::optional<DerechosDelMenu>& menu = derechosDelMenu();
    if (menu && menu->perfil == G().Perfil_Usuario) return menu->acceso.permite(key, commandId);
    if (!G().Conexion_Principal) return true;
    return Acceso::leer(*G().Conexion_Principal, G().Perfil_Usuario).permite(key, commandId);
}

bool verificarAcceso(const QString& key, int commandId, QWidget* owner) {
    if (tieneAcceso(key, commandId)) return true;
    ui::MsgBox(kSinAcceso, ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, owner);
    return false;
}

}  // namespace pellavo::users

#include "core/login/Credentials.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <algorithm>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/vb/VbError.h"
#include "users/UsersTables.h"

namespace pellavo::login {

bool checkCredentials(db::Connection& conn, const QString& nick, const QString& password, LoggedUser* user) {
    // An empty password never logs in (the anonymous operator has none).
    if (nick.isEmpty() || password.isEmpty()) return false;
    auto rs = conn.open(QStringLiteral("select * from usuario where nick = ?"), {nick});
    // Nicks are not unique: the first row whose password matches.
    for (; !rs->eof(); rs->moveNext()) {
        if (rs->value(7).toString() != nick) continue;  // exact, whatever the collation
        const QVariant clave = rs->value(6);
        if (clave.isNull()) continue;
        const QString stored = clave.toString();
        if (!verifyPassword(password, stored)) continue;
        LoggedUser found;
        found.profile = rs->value(0).toInt();
        found.displayName = rs->value(1).toString() + QStringLiteral(", ") + rs->value(2).toString();
        found.dni = rs->value(3).toDouble();
        found.id = rs->value(10).toLongLong();
        if (!isPasswordHash(stored)) {
            const QVariant id = rs->value(10);
            const bool operario = rs->value(8).toInt() != 0;
            rs->close();
            // The tablets and the web edition check an operator's plain
            // password: keep it for them before the clave becomes a hash.
            // Best effort, tried once: the login does not wait out another
            // desk's lock for it.
            if (operario) {
                try {
                    users::guardarClaveTableta(conn, id.toLongLong(), stored, {1, 0});
                } catch (const VbError&) {
                }
            }
            // Best effort: a column too narrow for the hash (an old server
            // database) keeps the plain text, never a cut hash.
            const QString hashed = hashPassword(password);
            try {
                conn.execute(QStringLiteral("update usuario set clave = ? where id = ?"), {hashed, id});
                if (conn.scalar(QStringLiteral("select clave from usuario where id = ?"), {id}).toString() != hashed)
                    conn.execute(QStringLiteral("update usuario set clave = ? where id = ?"), {stored, id});
            } catch (const VbError&) {
            }
        }
        if (user) *user = found;
        return true;
    }
    return false;
}

QStringList loggedUserRecord(db::Connection& conn) {
    if (G().Id_Usuario == 0) return {};
    auto rs = conn.open(QStringLiteral("select nick, clave, Id_Tipo_Usuario from usuario where id = ?"),
                        {G().Id_Usuario});
    if (rs->eof()) return {};
    return {rs->value(0).toString(), rs->value(1).toString(), rs->value(2).toString()};
}

void setCurrentUser(const LoggedUser& user) {
    G().Id_Usuario = user.id;
    G().Perfil_Usuario = user.profile;
    G().Nombre_Usuario = user.displayName;
    G().Dni_Usuario = user.dni;
}

void createFirstUser(db::Connection& conn, const QString& nick, const QString& name, const QString& surname,
                     const QString& password) {
    const QString clave = hashPassword(password);
    db::runTransaction(conn, [&] {
        if (conn.scalar(QStringLiteral("select count(*) from Tipo_De_Usuario where id_tipo_usuario = 1")).toInt() == 0)
            conn.execute(QStringLiteral("insert into Tipo_De_Usuario (id_tipo_usuario, nombre_tipo) values (1, ?)"),
                         {QStringLiteral("Administrador")});
        conn.execute(QStringLiteral("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, direccion, "
                                    "telefono, clave, nick, operario, defa) values (1, ?, ?, 0, '', '', ?, ?, 0, -1)"),
                     {name, surname, clave, nick});
    });
}

LoginThrottle::LoginThrottle() {
    m_clock = [] {
        static QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer.elapsed();
    };
}

qint64 LoginThrottle::remaining() const { return std::max<qint64>(0, m_allowedAt - m_clock()); }

qint64 LoginThrottle::delayAfter(int failures) {
    if (failures < 3) return 0;
    return std::min<qint64>(qint64(failures - 2) * 1000, 10000);
}

void LoginThrottle::failed() {
    ++m_failures;
    m_allowedAt = m_clock() + delayAfter(m_failures);
}

void LoginThrottle::succeeded() {
    m_failures = 0;
    m_allowedAt = 0;
}

}  // namespace pellavo::login

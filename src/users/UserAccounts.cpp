/*
 * Reads, saves and deletes users with statements run on the connection the caller passes in.
 * Lookups go through primero and leerFila, which turn a "select *" row into a Usuario by column
 * position, so the column order of the table matters here. Saving and deleting check first and
 * write afterwards inside db::runTransaction; since that may run the lambda again, what it sets
 * outside itself is reset at its start. A refusal leaves the lambda early as a message text, which
 * the function returns once the transaction is over.
 */
#include "users/UserAccounts.h"

#include <QtCore/QRegularExpression>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/security/Passwords.h"
#include "users/UsersTables.h"

namespace pellavo::users {

namespace {

// Columns of usuario by position (rows are read by position elsewhere too).
Usuario leerFila(db::Recordset& rs) {
    // Position 6 (clave) is skipped on purpose of the struct: a Usuario has no field for the
    // stored password, so saving one back cannot overwrite it by accident.
    Usuario u;
    u.idTipo = rs.value(0).toLongLong();
    u.nombre = rs.value(1).toString();
    u.apellido = rs.value(2).toString();
    u.dni = rs.value(3).toLongLong();
    u.direccion = rs.value(4).toString();
    u.telefono = rs.value(5).toString();
    u.nick = rs.value(7).toString();
    // The flags are written as -1 for true, so the test is for non-zero; a comparison with 1 would
    // read them as false.
    u.operario = rs.value(8).toInt() != 0;
    u.defa = rs.value(9).toInt() != 0;
    u.id = rs.value(10).toLongLong();
    return u;
}

// Takes the first row and ignores the rest, so when a value may match several rows the order in
// the statement decides which user is returned.
std::optional<Usuario> primero(db::Connection& conn, const QString& sql, qint64 value) {
    auto rs = conn.open(sql, {value}, db::LockType::ReadOnly);
    if (rs->eof()) return std::nullopt;
    return leerFila(*rs);
}

// Without a user name in the globals nobody counts as logged in, whatever DNI is held there. A DNI
// of up to eight digits is exact as a double, so the equality is reliable.
bool esUsuarioActual(qint64 dni) {
    return !G().Nombre_Usuario.isEmpty() && double(dni) == G().Dni_Usuario;
}

}  // namespace

// The eight-digit limit also keeps the conversion from overflowing. Leading zeros are lost: " 099
// " gives 99, and formatoDni puts the zero back for display.
std::optional<qint64> leerDni(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,8}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch()) return std::nullopt;
    return t.toLongLong();
}

// Eighteen digits stay below the qint64 limit of about 9.22e18, so the conversion cannot overflow.
// A lone "-" and an empty text are refused.
std::optional<qint64> leerEntero(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,18}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch()) return std::nullopt;
    return t.toLongLong();
}

QString formatoDni(qint64 dni) { return QStringLiteral("%1").arg(dni, 3, 10, QLatin1Char('0')); }

std::optional<Usuario> buscarPorDni(db::Connection& conn, qint64 dni) {
    return primero(conn, QStringLiteral("select * from usuario where dni = ? order by id"), dni);
}

std::optional<Usuario> buscarPorId(db::Connection& conn, qint64 id) {
    return primero(conn, QStringLiteral("select * from usuario where id = ?"), id);
}

QString guardarUsuario(db::Connection& conn, Usuario& u, const Claves& claves) {
    const bool nuevo = u.id < 0;
    // Hashing is slow: done before the write lock is taken.
    std::optional<QString> clave;
    // An existing user without a new login password leaves clave at nullopt, which later skips its
    // update. A new user has a value in both branches, so the insert may dereference it.
    if (claves.login) clave = claves.login->isEmpty() ? QString() : login::hashPassword(*claves.login);
    else if (nuevo) clave = QString();

    // The duplicate checks leave this id out, so a user who keeps his own DNI or nick is not
    // refused. A new user has no row to leave out and passes -1.
    const qint64 otro = nuevo ? -1 : u.id;
    qint64 id = u.id;
    QString rechazo;
    // Another desk's lock runs the save again whole; a refusal is found
    // before anything is written.
    db::runTransaction(conn, [&] {
        // An earlier attempt may have set id from an insert that was rolled back, so a rerun
        // starts again from the caller's id.
        id = u.id;
        rechazo.clear();
        // Without this check an update of a row deleted meanwhile would change nothing and still
        // look like a success.
        if (!nuevo && conn.scalar(QStringLiteral("select count(*) from usuario where id = ?"), {u.id}).toLongLong() == 0) {
            rechazo = kUsuarioNoExiste;
            return;
        }
        if (conn.scalar(QStringLiteral("select count(*) from usuario where dni = ? and id <> ?"), {u.dni, otro})
                .toLongLong() > 0) {
            rechazo = kDniRepetido;
            return;
        }
        // An empty nick is not compared, so several users may have none.
        if (!u.nick.isEmpty() &&
            conn.scalar(QStringLiteral("select count(*) from usuario where nick = ? and id <> ?"), {u.nick, otro})
                    .toLongLong() > 0) {
            rechazo = kNickRepetido;
            return;
        }

        // The default flag moves: nobody else keeps it.
        if (u.defa) conn.execute(QStringLiteral("update usuario set defa = 0 where defa <> 0 and id <> ?"), {otro});

        const QVariant operario = u.operario ? -1 : 0;
        const QVariant defa = u.defa ? -1 : 0;
        if (nuevo) {
            conn.execute(QStringLiteral("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, direccion, telefono, "
                                        "clave, nick, operario, defa) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {u.idTipo, u.nombre, u.apellido, u.dni, u.direccion, u.telefono, *clave, u.nick, operario, defa});
            // Read before the trip links are inserted, since a later insert could change the last
            // id.
            id = conn.lastInsertId();
            // A new operator drives every planned trip.
            if (u.operario)
                conn.execute(QStringLiteral("insert into viajes_operarios (id_viaje, ID_OPE) select id, ? from viajes"),
                             {id});
        } else {
            conn.execute(QStringLiteral("update usuario set Id_Tipo_Usuario = ?, nombre = ?, apellido = ?, dni = ?, "
                                        "direccion = ?, telefono = ?, nick = ?, operario = ?, defa = ? where id = ?"),
                         {u.idTipo, u.nombre, u.apellido, u.dni, u.direccion, u.telefono, u.nick, operario, defa, id});
            // The main update leaves clave out, so the stored password stays unless a new one was
            // given.
            if (clave) conn.execute(QStringLiteral("update usuario set clave = ? where id = ?"), {*clave, id});
        }

        // The tablet password goes with the operator flag.
        if (!u.operario) conn.execute(QStringLiteral("delete from usuario_tableta where id_usuario = ?"), {id});
        else if (claves.tableta) guardarClaveTableta(conn, id, *claves.tableta);
    });
    // The new operator's id only once it is stored.
    if (rechazo.isEmpty()) u.id = id;
    return rechazo;
}

QString eliminarUsuario(db::Connection& conn, qint64 id) {
    QString rechazo;
    db::runTransaction(conn, [&] {
        rechazo.clear();
        // Read inside the transaction because the next check needs the DNI, while the caller
        // passes just the id.
        const std::optional<Usuario> u = buscarPorId(conn, id);
        if (!u) {
            rechazo = kUsuarioNoExiste;
            return;
        }
        if (esUsuarioActual(u->dni)) {
            rechazo = kNoEliminarPropio;
            return;
        }
        // The dependent rows go with the user; otherwise links and a tablet password would remain
        // for an id that has no user.
        conn.execute(QStringLiteral("delete from viajes_operarios where ID_OPE = ?"), {id});
        conn.execute(QStringLiteral("delete from usuario_tableta where id_usuario = ?"), {id});
        conn.execute(QStringLiteral("delete from usuario where id = ?"), {id});
    });
    return rechazo;
}

void crearOperarioAnonimo(db::Connection& conn) {
    db::runTransaction(conn, [&] {
        // The check makes repeated calls harmless. Id 0 is not negative, so guardarUsuario treats
        // this row as stored and updates it.
        if (conn.scalar(QStringLiteral("select count(*) from usuario where id = 0")).toLongLong() == 0)
            conn.execute(QStringLiteral("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, direccion, "
                                        "telefono, clave, nick, operario, defa, id) "
                                        "values (2, 'Anonimo', '-', 99, '-', '', '', 'Anonimo', -1, 0, 0)"));
    });
}

QList<FilaUsuario> listarUsuarios(db::Connection& conn) {
    QList<FilaUsuario> filas;
    auto rs = conn.open(QStringLiteral("select u.id, u.dni, u.apellido, u.nombre, t.nombre_tipo from usuario u "
                                       "left join Tipo_De_Usuario t on t.id_tipo_usuario = u.Id_Tipo_Usuario "
                                       "order by u.apellido"),
                        {}, db::LockType::ReadOnly);
    // The left join keeps users whose profile is missing; their null profile name becomes "".
    for (; !rs->eof(); rs->moveNext())
        filas.append({rs->value(0).toLongLong(), rs->value(1).toLongLong(),
                      rs->value(2).toString() + QStringLiteral(", ") + rs->value(3).toString(),
                      rs->value(4).toString()});
    return filas;
}

}  // namespace pellavo::users

#include "users/OwnRecord.h"

#include <QtCore/QFile>

#include "core/db/Connection.h"
#include "core/settings/ProgramDir.h"
#include "core/vb/VbError.h"

namespace pellavo::users {

std::optional<qint64> dniDeTexto(const QString& texto) {
    const QString t = texto.trimmed();
    if (t.isEmpty() || t.size() > 8) return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    return t.toLongLong();
}

std::optional<RegistroPropio> leerRegistroPropio(db::Connection& conn, qint64 dni) {
    auto rs = conn.open(QStringLiteral("select id, nombre, apellido, dni, direccion, telefono, nick from usuario "
                                       "where dni = ? order by id"),
                        {dni}, db::LockType::ReadOnly);
    if (rs->eof()) return std::nullopt;
    RegistroPropio r;
    r.id = rs->value(0).toLongLong();
    r.nombre = rs->value(1).toString();
    r.apellido = rs->value(2).toString();
    r.dni = rs->value(3).toLongLong();
    r.direccion = rs->value(4).toString();
    r.telefono = rs->value(5).toString();
    r.nick = rs->value(6).toString();
    return r;
}

bool dniDeOtroUsuario(db::Connection& conn, qint64 dni, qint64 propio) {
    return conn.scalar(QStringLiteral("select count(*) from usuario where dni = ? and id <> ?"), {dni, propio})
               .toLongLong() > 0;
}

std::optional<QString> claveGuardada(db::Connection& conn, qint64 id) {
    auto rs = conn.open(QStringLiteral("select clave from usuario where id = ?"), {id}, db::LockType::ReadOnly);
    if (rs->eof()) return std::nullopt;
    return rs->value(0).toString();
}

bool guardarRegistroPropio(db::Connection& conn, const RegistroPropio& r) {
    bool hecho = false;
    db::runTransaction(conn, [&] {
        hecho = conn.scalar(QStringLiteral("select count(*) from usuario where id = ?"), {r.id}).toLongLong() > 0;
        if (!hecho) return;
        conn.execute(QStringLiteral("update usuario set nombre = ?, apellido = ?, dni = ?, direccion = ?, "
                                    "telefono = ? where id = ?"),
                     {r.nombre, r.apellido, r.dni, r.direccion, r.telefono, r.id});
    });
    return hecho;
}

std::function<bool(const QString& typed, const QString& stored)>& verificadorClave() {
    static std::function<bool(const QString&, const QString&)> f;
    return f;
}

bool coloresAlternativos() {
    const QString path = programFile(QStringLiteral("Colores.txt"));
    QFile f(path);
    if (!f.exists()) {
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw VbError(err::PathFileAccess, vbErrorDescription(err::PathFileAccess));
        f.write("1");
        f.close();
    }
    if (!f.open(QIODevice::ReadOnly))
        throw VbError(err::PathFileAccess, vbErrorDescription(err::PathFileAccess));
    const QByteArray linea = f.readLine();
    return linea.contains('2');
}

}  // namespace pellavo::users

#include "core/db/ReadOnly.h"

#include "core/vb/VbError.h"

namespace pellavo::db {

QString readOnlyRefusedText() {
    return QStringLiteral("La consulta del reporte intenta modificar datos y no se ejecuta");
}

QString tabletPasswordsRefusedText() {
    return QStringLiteral(
        "La consulta del reporte lee la tabla usuario_tableta, que guarda las claves de los operarios, y no se "
        "ejecuta.");
}

QString userPasswordsRefusedText() {
    return QStringLiteral(
        "La consulta del reporte lee las claves de la tabla usuario (con *, usuario.* o la columna clave) y no se "
        "ejecuta. Nombre las columnas que necesita, sin la clave.");
}

QString formatRefusedText(const QString& pattern) {
    return QStringLiteral(
               "La consulta del reporte usa Format con el formato '%1', que el servidor MySQL no escribe igual, y no "
               "se ejecuta. Use un formato de fecha hecho de d, dd, m, mm, yy, yyyy, h, hh, nn, ss y AM/PM, o la "
               "función DATE_FORMAT de MySQL.")
        .arg(pattern);
}

std::shared_ptr<Connection> openReadOnlyTwin(const Connection& inUse) {
    if (!inUse.isOpen()) raise(err::ObjectClosed);
    if (auto c = sqliteReadOnlyTwin(inUse)) return c;
    if (auto c = mySqlReadOnlyTwin(inUse)) return c;
    raise(err::AdoProvider, QStringLiteral("La conexión no admite una copia de sólo lectura."));
}

QStringList preparedColumns(Connection& conn, const QString& sql) {
    QStringList out;
    if (sqlitePreparedColumns(conn, sql, out) || mySqlPreparedColumns(conn, sql, out)) return out;
    auto rs = conn.open(sql, {}, LockType::ReadOnly);
    for (int i = 0; i < rs->fieldCount(); ++i) out << rs->fieldName(i);
    return out;
}

}  // namespace pellavo::db

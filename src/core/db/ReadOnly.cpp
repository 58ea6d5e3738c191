#include "core/db/ReadOnly.h"

#include "core/vb/VbError.h"

namespace pellavo::db {

QString readOnlyRefusedText() {
    return QStringLiteral("La consulta del reporte intenta modificar datos y no se ejecuta");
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

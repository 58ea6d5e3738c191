/*
 * Runs report SQL over a read-only connection built once in the constructor and kept for the
 * object's life; open(), columns() and read() all go through it, and the last two also pass the
 * stored watch along.
 */
#include "reports/designer/ReadOnlySql.h"

#include "core/Globals.h"
#include "core/db/ReadOnly.h"
#include "core/vb/VbError.h"

namespace pellavo::reports {

QString refusedText() { return db::readOnlyRefusedText(); }

ReadOnlySql::ReadOnlySql(const db::Connection& inUse, const db::ReadBounds& bounds)
    : m_conn(db::openReadOnlyTwin(inUse, bounds)) {}

ReadOnlySql ReadOnlySql::forMain(const db::ReadBounds& bounds) {
    const auto main = G().Conexion_Principal;
    // Without a main connection there is nothing to twin, so this raises before the pointer is
    // dereferenced.
    if (!main) raise(err::ObjectNotSet);
    return ReadOnlySql(*main, bounds);
}

std::unique_ptr<db::Recordset> ReadOnlySql::open(const QString& sql) {
    auto rs = m_conn->open(sql, {}, db::LockType::ReadOnly);
    // Every statement here has columns; one that ran without is refused.
    if (!rs->isOpen()) raise(err::ReadOnlyRefused, refusedText());
    return rs;
}

QStringList ReadOnlySql::columns(const QString& sql) { return db::preparedColumns(*m_conn, sql, m_watch); }

db::ReadRows ReadOnlySql::read(const QString& sql, const db::ReadBudget& budget) {
    return db::readRows(*m_conn, sql, m_watch, budget);
}

}  // namespace pellavo::reports

// Read-only connections for SQL the user types (report queries): a second
// connection to the database in use that refuses anything but one statement
// giving rows. The main connection is never handed typed SQL.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

#include "core/db/Connection.h"

namespace pellavo {
namespace err {
constexpr int ReadOnlyRefused = 3027;  // statement would change data, or is not one query
}

namespace db {

// Text of the refusal raised with err::ReadOnlyRefused.
QString readOnlyRefusedText();

// A read-only connection to the database `inUse` is connected to, with the
// same Access dialect rewrite and SQL functions.
// SQLite: opened read-only, query_only on, attaching off; a statement runs
// only when SQLite calls it read-only and it returns columns.
// MySQL: a separate session whose transactions are READ ONLY; a statement
// runs only when it prepares with a result set.
// On both, one statement per text: a second one after ";" is refused.
std::shared_ptr<Connection> openReadOnlyTwin(const Connection& inUse);

// Column names of the statement's result, from preparing it only (nothing
// runs). On a read-only connection the refusals above apply; a statement
// that does not prepare raises the engine's error.
QStringList preparedColumns(Connection& conn, const QString& sql);

// Engine parts (null / false when `conn` is of the other engine).
std::shared_ptr<Connection> sqliteReadOnlyTwin(const Connection& inUse);
std::shared_ptr<Connection> mySqlReadOnlyTwin(const Connection& inUse);
bool sqlitePreparedColumns(Connection& conn, const QString& sql, QStringList& out);
bool mySqlPreparedColumns(Connection& conn, const QString& sql, QStringList& out);

}  // namespace db
}  // namespace pellavo

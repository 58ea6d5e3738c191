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
// Report SQL the read-only connection does not run: it would change data, is
// not one query, reaches outside the query (settings pragmas, functions like
// load_extension), reads the users' passwords (MySQL), or keeps a Format
// pattern the MySQL server would write otherwise. The description says which.
constexpr int ReadOnlyRefused = 3027;
}

namespace db {

// Text of the refusal raised with err::ReadOnlyRefused.
QString readOnlyRefusedText();

// The users' passwords, which report SQL never sees: the operators' tablet
// passwords (usuario_tableta.clave, in the clear because the tablets need
// them) and the login hashes (usuario.clave). Names compare without regard
// to case. On SQLite report SQL reads them as Null; on MySQL a statement
// that reads usuario_tableta, or usuario through *, usuario.* or clave, is
// refused with one of the texts below.
struct SecretColumn {
    const char* table;
    const char* column;
};
inline constexpr SecretColumn kSecretColumns[] = {{"usuario_tableta", "clave"}, {"usuario", "clave"}};
inline constexpr const char* kTabletPasswords = "usuario_tableta";
inline constexpr const char* kUsers = "usuario";
QString tabletPasswordsRefusedText();
QString userPasswordsRefusedText();

// Refusal of a Format call whose quoted pattern the MySQL server cannot
// write as the local file does (names the pattern).
QString formatRefusedText(const QString& pattern);

// A read-only connection to the database `inUse` is connected to, with the
// same Access dialect rewrite and SQL functions.
// SQLite: opened read-only, query_only on, attaching off; a statement runs
// only when SQLite calls it read-only and it returns columns, its pragmas
// only describe tables (table_info, index_list, foreign_key_list), it calls
// no function that reaches outside the query (load_extension,
// fts3_tokenizer...), and it reads the users' passwords as Null.
// MySQL: a separate session whose transactions are READ ONLY; a statement
// runs only when it prepares with a result set, reads no password (its text,
// the views it names and its result columns' origins are checked), and
// keeps no Format pattern the server writes otherwise.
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

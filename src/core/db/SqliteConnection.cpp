#include "core/db/Connection.h"
#include "core/vb/VbError.h"

namespace pellavo::db {
std::shared_ptr<Connection> openSqlite(const QString&, OpenMode) { raise(err::AdoProvider, "SQLite engine not built yet"); }
}  // namespace pellavo::db

#include "core/db/Connection.h"
#include "core/vb/VbError.h"

namespace pellavo::db {
std::shared_ptr<Connection> openMySql(const MySqlParams&) { raise(err::AdoProvider, "MySQL engine not built yet"); }
}  // namespace pellavo::db

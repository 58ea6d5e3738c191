// Access-style SQL taken by local company databases, rewritten for the engine.
#pragma once
#include <QtCore/QString>

#include "core/db/Connection.h"

namespace pellavo::db {

// Outside string literals and [bracketed] names: #date# literals become quoted
// ISO dates ('yyyy-MM-dd', 'yyyy-MM-dd HH:mm:ss' or 'HH:mm:ss'), true/false
// become -1/0, and for MySQL [name] becomes `name`.
QString rewriteAccessSql(const QString& sql, Engine engine);

}  // namespace pellavo::db

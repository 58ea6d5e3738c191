// Access-style SQL taken by local company databases, rewritten for the engine.
#pragma once
#include <QtCore/QString>

#include "core/db/Connection.h"

namespace pellavo::db {

// Outside string literals and [bracketed] names: #date# literals become quoted
// ISO dates ('yyyy-MM-dd', 'yyyy-MM-dd HH:mm:ss' or 'HH:mm:ss'; month first
// when that makes a date, else day first, as Jet reads them), true/false
// become -1/0, "texts" become 'texts', a & b & c becomes the engine's
// concatenation with Null taken as empty text, and for MySQL [name] becomes
// `name`.
QString rewriteAccessSql(const QString& sql, Engine engine);

}  // namespace pellavo::db

// Sums of Currency columns on the local file, exact to their 4 decimals as
// Access adds Currency (SQLite would add the Doubles it keeps them as).
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

#include "core/db/TextBounds.h"

namespace pellavo::db {

namespace sqltext {
class Statement;
}

// The declared types of a statement's result columns, from preparing it
// only; empty when it does not prepare.
using DeclaredTypes = std::function<QStringList(const QString& probe)>;

// SUM(column) over a column declared CURRENCY becomes currency_sum(column)
// (see SqliteFunctions.h). Which columns those are is asked of the engine:
// each SELECT's summed columns are prepared as "SELECT the columns FROM its
// FROM clause", after the statement's WITH clause. A select item that holds
// such a call and has no name of its own gets AS "its text", the name it had
// before. SUM(DISTINCT …) and sums of expressions stay. Within `limits`.
QString exactCurrencySums(const QString& sql, const DeclaredTypes& declaredTypes, const TextLimits& limits = {});
// The statement's tokens rewritten so, in place: the probes, the names and
// the renamed sums charged to its pass with what the rewrites before it
// wrote (TextBounds.h). Only SUM as typed is read.
void exactCurrencySums(sqltext::Statement& statement, const DeclaredTypes& declaredTypes);

}  // namespace pellavo::db

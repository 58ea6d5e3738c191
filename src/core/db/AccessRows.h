// How many rows a statement of Access SQL reads: Access's TOP n, and the
// counts of LIMIT and OFFSET, in the words of the engine that runs it.
#pragma once
#include <QtCore/QString>

#include "core/db/Connection.h"

namespace pellavo::db {

namespace sqltext {
class Statement;
}

// SELECT TOP n (after SELECT, DISTINCT or ALL) takes the first n rows: with
// ORDER BY, the rows tied with the n-th as well, as Access does.
// - Without ORDER BY: LIMIT n at the end of that SELECT, on both engines.
// - With ORDER BY, on MySQL: FETCH FIRST n ROWS WITH TIES (MariaDB's; the
//   report check refuses it on a server without it); on SQLite: LIMIT the
//   count of the rows ranked n or better by RANK() over the same ORDER BY
//   (a number or an alias in ORDER BY read as its column's expression).
// Refused with err::ReadOnlyRefused and topRefusedText: TOP n PERCENT, a
// count that is not a whole number written as such, TOP in a part of a
// UNION, TOP beside LIMIT; on MySQL, TOP in a subquery of IN, ANY, ALL or
// SOME (the server takes no LIMIT there); on SQLite, TOP with DISTINCT and
// ORDER BY, and TOP with ORDER BY inside another. A count of TOP past
// 9223372036854775807 raises err::Overflow.
//
// A count of LIMIT or OFFSET written as one number is taken up to
// 18446744073709551615, as the server takes it (the local file, whose whole
// numbers end at 9223372036854775807, is given that past it: every row read,
// or every row skipped); past that it raises err::Overflow.
// MySQL: a count of LIMIT or OFFSET written as arithmetic of numbers
// (10/3, 2 * 5 + 1, 7 \ 2) is worked out here as the local file works it
// (whole numbers divide to whole numbers; a negative LIMIT is every row, a
// negative OFFSET none), since the server takes only a number there; a count
// read from a subquery or a column, or that is not a whole number, is
// refused with limitRefusedText. On both engines such arithmetic past
// 9223372036854775807 raises err::Overflow.
//
// One pass over the statement's tokens, within the bounds of its pass
// (TextBounds.h); TOP and LIMIT only as typed.
void rewriteAccessRows(sqltext::Statement& statement, Engine engine);

}  // namespace pellavo::db

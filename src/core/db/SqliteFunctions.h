// Access/VB functions made available to the SQL of SQLite connections.
#pragma once
#include <functional>

struct sqlite3;
struct sqlite3_context;

namespace pellavo::db {

// VAL, FORMAT, NZ, DATEDIFF, DATEADD, DATEPART, DATESERIAL, DATEVALUE, YEAR,
// MONTH, DAY, HOUR, MINUTE, SECOND, WEEKDAY, NOW, DATE(), TIME(), LEFT, RIGHT,
// MID, LEN, UCASE, LCASE, INSTR(start, text, part), INT, FIX, CDBL, CINT,
// CLNG, CSTR, CDATE (Left and Right as VBLEFT and VBRIGHT: SQLite reserves
// those words; the Access SQL rewrite renames the calls), and what that
// rewrite writes for ^, \, Mod and the operands of & (VBPOW, VBIDIV, VBMOD,
// VBCAT) and for the sum of a Currency column (CURRENCY_SUM, exact to 4
// decimals). Returns the first SQLite error code, or SQLITE_OK.
int registerAccessFunctions(sqlite3* db);

// Runs the body of such a function; a VB error it raises becomes the SQL
// error of the statement.
void runAccessFunction(sqlite3_context* ctx, const std::function<void()>& body);

}  // namespace pellavo::db

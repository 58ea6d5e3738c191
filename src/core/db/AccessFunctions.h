// Access's everyday functions in report SQL, in the words of the engine that
// runs it.
#pragma once
#include <QtCore/QString>
#include <vector>

#include "core/db/Connection.h"

namespace pellavo::db {

class TextPass;
namespace sqltext {
class Statement;
}

// SQLite: IsNull(x) becomes vbisnull(x) (SQLite reads ISNULL as an
// operator); the other functions are the connection's own (see
// registerAccessFunctions).
//
// MySQL: each function of Access the server lacks, or has with another
// meaning, in an expression of the server's that gives Access's value:
// UCase, LCase, Sgn, Time() (that time on 30/12/1899), IsNull (True is -1),
// Round (halves to even; decimals below 0 are error 5), Val (with &H and &O
// numbers), CDbl, CInt and CLng (a text read as CDbl reads it; error past
// their range, as in Access), CStr and Len (a date written as CStr writes
// it), CDate and DateValue, DateAdd (error 5 past Access's dates), DateDiff
// and DatePart (the interval written as a text: 'yyyy', 'q', 'm', 'y', 'd',
// 'w', 'ww', 'h', 'n', 's'; DateDiff counts the boundaries crossed, as
// Access does), Weekday, DateDiff and DatePart with Access's first day of
// the week and first week of the year written as numbers (out of Access's
// range: err::InvalidProcedureCall, as there), DateSerial (years 0 to 99 as
// Access reads them), InStr(start, text, part), Switch and Choose (each
// argument worked out, as VBA does), IsNumeric, IsDate, IsEmpty (0, never
// the server's geometry function), StrComp, StrConv (capitals and small
// letters), String, Oct (a negative number as its 32 bits), CVar, Timer,
// and Format(x, pattern,
// first day of the week[, first week of the year]), whose last arguments
// only a pattern with weeks reads (the server writes no weeks: see
// formatRefusedText). The date these functions and Year, Month, Day, Hour,
// Minute and Second read is Access's: a text as CDate reads it (day first),
// a number as a day number. A text that is no number or date where one is
// read is error 13, Null where a conversion needs a value error 94 (see
// mySqlAccessError). What each argument is, the server tells as it reads
// the statement where the text does not (a quoted text, a number, a date
// the date rewrite cast to DATETIME, a number it wrote as (0e0 + x)).
// vbplus(a, b), the date rewrite's + beside a text, joins two texts and
// reads a text beside a number as CDbl does. What the server cannot give
// alike (an interval not written as a text, weeks not written as numbers,
// InStr with a compare, StrConv's capital to each word or a conversion not
// written as a number) raises err::ReadOnlyRefused with
// accessFunctionRefusedText, a count of arguments Access's function does
// not take with argumentCountRefusedText. Nz, IIf and the two-argument
// Format are rewriteAccessSql's.
//
// One rewrite of the statement's tokens (texts read with the session's
// backslashes), woken and fed only by calls as typed: the program's own
// words (a ROUND( the date rewrite wrote) are the engine's, but for the date
// rewrite's vbplus(, vbnumber(, vbtextnumber(, vbseconds( and vbdate(,
// written for this one. Each call records its edits (sqltext::PlaceEdits),
// an argument a template writes more than once written again, with the
// calls inside it, wherever the template puts it: its words are charged to
// the statement's pass as they are recorded, each copy as it is written
// (TextBounds.h), so a text growing too long (functions that write a value
// more than once, nested deep) is refused; such functions nested in one
// another more than 64 deep are refused too. The passes after it read its
// words as the program's. Each argument of Access's function is converted
// as the table declares it (ArgKind), in the server's words.
void rewriteAccessFunctions(sqltext::Statement& st, Engine engine);

// How Access's function reads one argument, as VBA declares it. A typed
// argument (Double; Long or Integer, a whole number; String) is converted
// before the function runs: Null is error 94, a text is read as CDbl reads
// it under the program's locale (error 13 when it is no number), a date is
// its day number, a Long or Integer is rounded half to even as CLng and
// CInt round and past its range is error 6; a String takes a number or a
// date as CStr writes it. A Variant argument keeps Null, which the
// function passes on as its value (Null in, Null out), and is read as the
// function reads it: as a number (a text as CDbl reads it), as a date (a
// text as CDate reads it, a number as a day number) or kept as it is.
// Nz, IIf, IsNull and the like keep a Null their function reads (Kept);
// the conversions (CDbl, CStr, CDate…) and the aggregates read their
// argument themselves (Own).
enum class ArgKind : unsigned char {
    Double,   // D
    Long,     // L
    Integer,  // I
    String,   // S
    Number,   // n: a Variant read as a number, Null passing
    Date,     // d: a Variant read as a date, Null passing
    Text,     // t: a Variant kept as it is, Null passing
    Kept,     // k: kept as it is, Null read by the function
    Own,      // o: the function's own conversion
};

// Access's functions report SQL may call, one row each: the counts of
// arguments Access takes, whether each engine gives Access's value (else
// the function is refused in Spanish by name there), and how it reads each
// argument (`args`: one letter of ArgKind's per argument, the last one
// standing for any further arguments). The engines' own functions that
// share a name with one of Access's but take another count where they run
// today stay outside this table and run as the engine's: Date(x), Time(x),
// Min(a, b), Max(a, b) and Trim(x, chars) on the local file, DATE(x) and
// TIME(x) on the server, MySQL's FORMAT(x, 2) and FORMAT(x, 2, locale),
// Log(b, x) of both engines. The other functions the engines have
// (coalesce, ifnull, datetime, substr…) are theirs alone.
struct AccessFunction {
    const char16_t* name;
    int fewest, most;  // arguments Access takes
    bool local, server;  // the engine gives Access's value
    const char* args;
};
// How `f` reads argument `index` of a call of `count` arguments (InStr's
// start comes first only in a call of three or four).
ArgKind argumentKind(const AccessFunction& f, qsizetype index, qsizetype count);
// Whether the kind is converted before the function runs (typed).
inline bool typedKind(ArgKind k) { return k <= ArgKind::String; }
// The row of `name` (compared without regard to case), or nothing.
const AccessFunction* accessFunction(QStringView name);
// Every row, in alphabetical order.
const std::vector<AccessFunction>& accessFunctions();

// Refuses, before the engine reads the statement, a call of a function of
// the table above with a count of arguments Access does not take (on both
// engines argumentCountRefusedText, which names the function, the count
// and the counts it takes), and a call of one the engine does not give
// Access's value for (accessFunctionRefusedText on the server,
// localFunctionRefusedText on the local file). A qualified name (schema.f)
// is no function of Access's. Only calls as typed are read (the program's
// own words are the engine's), within the statement's pass.
void checkAccessFunctionCalls(const sqltext::Statement& statement, Engine engine);

// A day number (days since 30/12/1899, the time as the fraction) or a date
// `value` as a MySQL DATETIME: a number, or a text that reads as one, is a
// day number, anything else goes as it is (`cast`: as a DATETIME); a day
// number outside Access's dates (1/1/100 to 31/12/9999) makes the statement
// fail with the server's out-of-range error (err::Overflow on a report
// session). The value is written several times.
QString mySqlDateOfDayNumber(const QString& value, bool cast = false);

// An expression the server cannot work out, standing for Access's error
// `number` (err::InvalidProcedureCall, err::TypeMismatch,
// err::InvalidUseOfNull): evaluated, it fails the statement with the
// server's out-of-range error, whose words carry the number, and a report
// session raises that error of Access's (accessErrorOfServerMessage). A
// DOUBLE; as the branch of an IF that gives a date or a text it is cast
// (mySqlAccessError(n, "DATETIME")) so that the IF keeps its type.
QString mySqlAccessError(int number, QStringView castTo = {});
// Access's error a server's out-of-range error message stands for: the
// number mySqlAccessError wrote into it, err::Overflow for any other value
// out of range.
int accessErrorOfServerMessage(QStringView message);

// `value` (a DOUBLE or DECIMAL expression) as a DOUBLE, making the
// statement fail with the server's out-of-range error (err::Overflow on a
// report session) when its magnitude reaches 2^53, past which a DOUBLE no
// longer holds every whole number: the 15 and more digits Access's
// Currency, Decimal and whole-number arithmetic keep and the server would
// write otherwise. The value is written once.
QString mySqlExactDouble(const QString& value);

}  // namespace pellavo::db

// What typed report SQL does on a MySQL server, told from the text the
// server gets: comments, quoted text and names taken as the server takes
// them, every name a view could be read by and every name a stored routine
// could be called by (whether they are views or routines is the server's to
// say), and what a view's definition reads. What the check cannot read as
// the server does is refused.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/TextBounds.h"

namespace pellavo::db {
class TextPass;
}

namespace pellavo::db::reportsql {

// The statement's tokens as the server reads them (see sameButLiterals).
struct ServerTokens;

// The kind of server a statement is read for: their reserved words differ.
enum class Dialect { MariaDb, MySql };

struct TableName {
    // Folded (serverName): what the guard tells its own words by (the
    // keywords, the three tables, the server's own schemas).
    QString schema;  // empty when the statement does not name one
    QString table;
    // As written, unquoted: what the server is asked for, and finds by its
    // own rules. Names written alike but for their ASCII letters' case are
    // one name.
    QString writtenSchema, written;
    // Written as a plain word everywhere the statement holds it: neither
    // quoted nor beside a dot. Where the server reads such a word as a
    // keyword (its reserved words, which differ between MariaDB and MySQL)
    // it names nothing.
    bool bare = false;
    // Calls only: its bracket right after it everywhere, nothing between
    // (not even a blank or a comment). Some of the server's own functions
    // (COUNT, SUM, NOW…) are its own only so; written with a gap they call
    // a stored function of that name.
    bool glued = false;
};

struct Scan {
    QString refusal;  // empty when the statement may run
    // Every name a view could be read by, once as written: each name of the
    // statement alone (schema empty: the one in use) and each a.b as table
    // b of schema a. Keywords and columns among them name no view.
    std::vector<TableName> names;
    // Every name a stored function or procedure could be called by, once:
    // each name right before "(" (schema empty: the one in use), each a.f(
    // as f of schema a, and the name after CALL. Built-in functions and
    // keywords among them (IF (, IN (, LEFT() name no routine: which they
    // are is the server's to say.
    std::vector<TableName> calls;
    // The refusal when the text reads a password column by the reading of
    // view definitions (below), else empty.
    QString passwords;
    // The tokens, read both ways.
    std::shared_ptr<const ServerTokens> tokens;
};

// Whether two scanned statements read the same tokens, both ways of reading
// double quotes, but where each holds a number, or each a closed quoted
// text: the same names, calls and keywords in the same places, written
// alike but for their ASCII letters' case, so that they name the same views
// and routines (a report's drill-down rows, which differ in the values put
// into them). Its walk is stepped within `limits`.
bool sameButLiterals(const Scan& a, const Scan& b, const TextLimits& limits = {});

// Refuses (refusal text set) a statement that
// - holds what the check cannot read as the server does: an executable
//   comment (/*! … */, /*M! … */), an ODBC escape in braces, a name after a
//   leading dot, a NUL character;
// - could lock rows or names (FOR UPDATE, FOR SHARE, LOCK IN SHARE MODE,
//   GET_LOCK), runs under settings of its own (SET STATEMENT … FOR), or
//   shows the account (SHOW GRANTS, SHOW CREATE USER).
// `passwords` reads the text as a view definition: the server writes those
// with every column named and every name quoted, so a definition that names
// usuario_tableta, or reads usuario or mi_empresa through *, table.* or a
// password column named anywhere in it, reads a password.
// Text in double quotes is read both as text and as a name (ANSI_QUOTES);
// `backslash` says whether the server takes backslash escapes in quoted
// text. The views and routines among the names are the caller's to look up.
// One pass over the text, within `limits`: the bounds, clock and "Cancelar"
// of the read it is checked for (TextBounds.h).
// `dialect`: the server's kind, whose reserved words qualify no name before
// a dot.
Scan scanMySql(QStringView sql, bool backslash, const TextLimits& limits = {}, Dialect dialect = Dialect::MariaDb);
// The same, its work stepped in `pass` (a statement's, whose clock it is
// under): the reading of a text the program made of the statement's words.
Scan scanMySql(QStringView sql, bool backslash, TextPass& pass, Dialect dialect = Dialect::MariaDb);

// Whether a server of `dialect` reads `word` (lower case, ASCII letters
// alone: the server reads its keywords so) as a reserved word wherever a
// name could stand: it names nothing unless quoted or beside a dot.
bool reservedWord(QStringView word, Dialect dialect);

// Where the server's own table or view `schema`.`table` (folded) shows what
// other sessions of the server run, with their statements' text: its name
// as the refusal gives it; else empty. scanMySql refuses such names in the
// statement (and so in a view's definition) and the statements that show
// them (SHOW PROCESSLIST, SHOW ENGINE … STATUS, SHOW EXPLAIN FOR…).
QString statementsShown(QStringView schema, QStringView table);

// The rows of a MariaDB sequence table by its name (seq_1_to_10,
// seq_0_to_100_step_5), as the SEQUENCE engine reads it; nullopt for any
// other name. scanMySql refuses a statement naming one of more than
// kMostSequenceRows, and on MySQL's ways a recursive WITH.
std::optional<quint64> sequenceRows(QStringView table);
constexpr qint64 kMostSequenceRows = 1'000'000;

// A name folded as the scan folds it (TableName::table), for telling the
// guard's own words.
QString serverName(QStringView name);

// Whether `schema` (folded) is one of the server's own databases
// (information_schema, performance_schema, mysql, sys): scanMySql refuses
// every name they qualify, as it refuses what reads the server's files
// (LOAD_FILE), HELP and every SHOW but those of the company's tables.
bool serversOwnSchema(QStringView schema);

// Whether two names are written alike but for their ASCII letters' case:
// one name to the server, whatever its rules.
bool writtenAlike(QStringView a, QStringView b);

// The refusal when a result column comes straight from a password column
// (the prepared result's original table and column), else empty.
QString secretResultColumn(QStringView orgTable, QStringView orgName);

// The checks below read the tokens of a scan, as the server reads them with
// double quotes holding text.

// The FORMAT calls the server would read otherwise than Access's Format,
// read in one walk over the tokens. The Access rewrite has already turned
// the patterns it can translate into DATE_FORMAT or into an expression of
// MySQL's own FORMAT(x, decimals, locale).
struct FormatCalls {
    // The first quoted pattern of a FORMAT(x, '…') call, the empty text for
    // a FORMAT(x) of one argument, or nothing: MySQL would read any pattern
    // left as a number of decimals, and has no FORMAT(x).
    std::optional<QString> untranslated;
    // A FORMAT call's second argument is written otherwise than as one
    // quoted text, one number or NULL (an expression, a column): MySQL
    // would read it as its own FORMAT's number of decimals.
    bool patternNotWritten = false;
};
FormatCalls formatCalls(const Scan& scan, const TextLimits& limits = {});

// Whether the server reads a ^ in the text: its exclusive or. The Access
// rewrite has written every ^ it read as Access's power as POW; one the
// server still finds is one the rewrite read otherwise (a text it took as
// open, a "--" it took as a comment).
bool exclusiveOrLeft(const Scan& scan);

// Whether the server reads WITH TIES in the text (FETCH … ROWS WITH TIES).
bool rowsWithTies(const Scan& scan);

// Whether the statement is SHOW TABLE STATUS, which shows the tables'
// options and comments.
bool showsTableStatus(const Scan& scan);

// Whether the statement is a query: SELECT, WITH, VALUES or TABLE, after
// any opening brackets.
bool isQuery(const Scan& scan);

// How deep the server nests the statement's expressions as it reads and
// works them out, and the stack of its thread that takes: a level for each
// call (over its arguments), CASE (over its conditions and values),
// subquery, list of values, operator of a unary chain (- - x) and binary
// operator of a chain (the server nests a + b + c to the left); a chain of
// AND or of OR is one level over its conditions, and a bracket none. Each
// level costs what the construct was measured to cost the server (a call
// not measured the dearest measured), on the path through the statement's
// expressions that takes the most.
struct ExpressionDepth {
    int levels = 0;    // on that path
    qint64 bytes = 0;  // its levels' stack, summed
    qint64 base = 0;   // the server's own before them
};
// One walk over the statement's expressions, its work stepped within
// `limits` (the read's clock and "Cancelar").
ExpressionDepth expressionDepth(const Scan& scan, const TextLimits& limits = {});

// What the longest texts of a statement may be, in characters: no text the
// server builds or holds is longer than its max_allowed_packet (`packet`),
// a GROUP_CONCAT than its group_concat_max_len, a column than its declared
// maximum (`column`, given the name folded: the longest of the company's
// columns so named, -1 unknown); what the walk cannot tell, `packet`.
struct TextSizes {
    qint64 packet = qint64(16) << 20;
    qint64 groupConcat = qint64(1) << 20;
    std::function<qint64(QStringView column)> column;
};
// The dearest text search of a statement: a search of a text for another
// (LOCATE, INSTR, POSITION … IN, LIKE and NOT LIKE, REPLACE,
// SUBSTRING_INDEX, TRIM of a text of two characters or more from the end),
// whose work the server does in one go, without looking at a KILL, and
// which grows with the haystack's length times the needle's. `ns` is what
// the search was measured to cost at its longest, in nanoseconds, with the
// longest texts the statement can give it (TextSizes).
struct TextSearch {
    qint64 ns = 0;
    QString what;  // the search, as the server names it ("LOCATE", "LIKE")
    qint64 haystack = 0, needle = 0;
    // Whether a name was counted at TextSizes::packet because `column`
    // did not tell it (or was not asked).
    bool namesUntold = false;
    // The names (folded) the walk counted as columns, when the statement
    // is one SELECT naming only tables, views and its own aliases (else
    // every name is counted at TextSizes::packet and none is listed).
    QStringList columns;
};
// One walk over the statement's expressions (none when it names no
// search), its work stepped within `limits`.
TextSearch textSearch(const Scan& scan, const TextSizes& sizes, const TextLimits& limits = {});

}  // namespace pellavo::db::reportsql

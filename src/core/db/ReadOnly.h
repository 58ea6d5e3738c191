// Read-only connections for SQL the user types (report queries): a second
// connection to the database in use that refuses anything but one statement
// giving rows. The main connection is never handed typed SQL.
//
// What such a statement may cost is bounded: its rows are read at once, at
// most ReadBounds::rows of them and ReadBounds::bytes of memory as the
// program holds them (a result with more is cut there; one value past
// ReadBounds::valueBytes fails), and it runs at most ReadBounds::seconds
// (SQLite: stopped by the engine's progress check; MySQL: the server's own
// statement limit, and the client ending the statement on the server with
// KILL QUERY when it gives up). A person waiting can stop it (ReadWatch).
// What neither can stop (one SQLite function call over huge texts, a server
// statement its limit ends without an error) gives no result: past the
// limit, or with a stop asked meanwhile, it raises as a stopped statement
// does.
#pragma once
#include <algorithm>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/db/Connection.h"
#include "core/db/TextBounds.h"

namespace pellavo {
namespace err {
// Report SQL the read-only connection does not run: it would change data or
// hold locks, is not one query, reaches outside the query (settings pragmas,
// functions like load_extension, dbstat, a routine stored on the MySQL
// server), reads the passwords, is written so that the check cannot read
// it as the MySQL server does, or keeps a Format pattern or Access
// arithmetic (Int, Fix) the server would write otherwise. The description
// says which.
constexpr int ReadOnlyRefused = 3027;
constexpr int ReadCancelled = static_cast<int>(0x80040E4Eu);  // the person waiting stopped the statement
constexpr int ReadTimedOut = static_cast<int>(0x80040E31u);   // the statement outlived its time limit
}

namespace db {

// Text of the refusal raised with err::ReadOnlyRefused.
QString readOnlyRefusedText();

// What the rows of a result cost the program as it holds them, in bytes:
// the read's copy and the report grid's records over it, which share the
// read's texts. The engines count every row they keep against
// ReadBounds::bytes with these; the screens let the read go (close()) once
// their grid holds the values, before the grid builds its rows, so a row
// costs its grid record and the larger of its read and its built row.
//
// Each constant is an upper bound of what one value or one row takes on
// either engine, with the allocator's share: the grid's item and record,
// the read's value and row with its lists at their worst (twice what they
// hold), and the grid's built row with the view's. So what a result held in
// a report window or the SQL tester really takes, even while the grid
// builds new rows before it lets the old ones go, is never more than what
// is counted against ReadBounds::bytes.
inline constexpr qint64 kHeldItem = 104;        // grid, per value
inline constexpr qint64 kHeldRecord = 136;      // grid, per row
inline constexpr qint64 kHeldReadValue = 64;    // read, per value
inline constexpr qint64 kHeldReadRow = 24;      // read, per row
inline constexpr qint64 kHeldBuiltRow = 240;    // grid's built row and the view's, per row
// The default budget: three quarters of the 1 GB the program's peak may grow
// by; the rest is for what a read holds for a moment (the engine's copy of
// the row being read, up to a value of ReadBounds::valueBytes, and the
// MariaDB client's packet buffer) and for the screen.
inline constexpr qint64 kHeldBudget = qint64(768) << 20;

// A row of `values` values, without what its texts hold.
constexpr qint64 heldRowBytes(qint64 values) {
    const qint64 read = kHeldReadRow + values * kHeldReadValue;
    return kHeldRecord + values * kHeldItem + (read > kHeldBuiltRow ? read : kHeldBuiltRow);
}
// What one value holds besides: a text as a QString, two bytes for each of
// its UTF-8 bytes (at most: a character of several UTF-8 bytes takes fewer)
// with its header, terminator and the allocator's share, rounded up as the
// allocator does; a byte array likewise; numbers, dates, Nulls and empty
// texts nothing.
constexpr qint64 heldTextBytes(qint64 utf8Bytes) { return utf8Bytes > 0 ? (2 * utf8Bytes + 26 + 15) & ~qint64(15) : 0; }
constexpr qint64 heldBlobBytes(qint64 bytes) { return bytes > 0 ? (bytes + 25 + 15) & ~qint64(15) : 0; }

// Bounds of every statement run on a read-only connection; the same for
// both engines. Each read-only connection keeps its own (openReadOnlyTwin,
// setReadBounds): the screens the defaults, the tests what they build.
struct ReadBounds {
    // Rows read at most; a statement with more is cut there. Far above any
    // real report.
    qint64 rows = 1'000'000;
    // Memory the rows may take as the program holds them, in bytes: what
    // heldRowBytes(), heldTextBytes() and heldBlobBytes() count, summed row
    // by row (an empty text or a Null costs its share of the row too). A
    // statement with more is cut before the row that would pass it, as at
    // the row bound. Sized so that a result held in a report window or the
    // SQL tester adds less than about 1 GB to the program's peak: three
    // narrow columns still reach the row bound, a wide or heavy result is
    // cut sooner.
    qint64 bytes = kHeldBudget;
    // Longest single value (SQLite) or row (MySQL, the client's largest
    // packet) a statement may give, in bytes; a longer one fails the
    // statement with valueTooBigText(). MySQL takes it when the read-only
    // session opens.
    qint64 valueBytes = qint64(64) << 20;
    // Longest run of one statement, in seconds.
    int seconds = 120;
    // MySQL: the session also sets the server's own limit, through the first
    // of these variables the server knows (MariaDB max_statement_time counts
    // seconds, MySQL max_execution_time milliseconds). A server that knows
    // none of them (an older one) has no limit of its own: the client's
    // deadline alone ends the statement. The tests name unknown ones.
    struct ServerVariable {
        const char* name;
        int perSecond;
    };
    std::vector<ServerVariable> serverVariables{{"max_statement_time", 1}, {"max_execution_time", 1000}};
    // MariaDB: the most a statement's temporary tables may take on the
    // server's disk (tmp_disk_table_size), in bytes; past it the server ends
    // the statement with error 1114 (tempTableFullText). The grouped and
    // sorted reports over a five-year company's 274,050 unloads need under
    // 32 MB; a recursion that multiplies rows writes this in seconds and is
    // ended there, and no desk's report fills the server's disk with them.
    qint64 serverTempBytes = qint64(512) << 20;
    // The passes over a statement's text as it is prepared: the stack they
    // take and what their rewrites may write (the text's length is
    // kLongestReportText whatever these are).
    TextBounds text;
};

// A person waiting for a read: `breathe` is called every few tens of
// milliseconds while the engine works (to repaint and take a press of
// "Cancelar"), `cancelled` asked as often; true stops the statement. Either
// may be empty. Nothing called from breathe may use the read-only
// connection: such a use raises instead of re-entering the engine.
struct ReadWatch {
    std::function<void()> breathe;
    std::function<bool()> cancelled;
};

// What one read may take at most, when less than the bounds: a screen
// that makes several reads for one result (a report's drill-down rows)
// gives each what the earlier ones left. Negative: the bound.
struct ReadBudget {
    qint64 rows = -1;
    qint64 bytes = -1;
    // A later read of the same result: on a MySQL or MariaDB server it
    // reads the copies of usuario, usuario_tableta and mi_empresa
    // (openReadOnlyTwin) the result's earlier reads made, as they were then;
    // one that differs from a checked read of the result only in its
    // numbers and quoted texts needs no look-ups of its own (on MySQL it
    // takes the views as that read found them).
    bool laterRead = false;
    // What the read may take under the bounds: the budget where it is less.
    qint64 rowsUnder(const ReadBounds& b) const { return under(rows, b.rows); }
    qint64 bytesUnder(const ReadBounds& b) const { return under(bytes, b.bytes); }

private:
    static qint64 under(qint64 budget, qint64 bound) {
        return std::max<qint64>(0, budget >= 0 ? std::min(budget, bound) : bound);
    }
};

// The rows of one statement, read whole up to the bound.
struct ReadRows {
    std::unique_ptr<Recordset> rows;
    // The statement gave more rows or bytes than the bounds (or the
    // budget): rows holds the first ones.
    bool cut = false;
    qint64 bytes = 0;  // what the rows kept cost as held (ReadBounds::bytes)
};

// Runs one statement that reads and gives rows on a read-only connection
// (openReadOnlyTwin) and reads its rows at once, up to the connection's
// ReadBounds::rows and ReadBounds::bytes (or the budget's when less); the
// statement is over
// (and, on SQLite, the file's read lock let go) when this returns. Raises
// the refusal as open() does, err::ReadCancelled when the watch stops it,
// err::ReadTimedOut past the time limit (with the texts below); any other
// failure, the engine's error.
ReadRows readRows(Connection& readOnly, const QString& sql, const ReadWatch& watch = {}, const ReadBudget& budget = {});

// "La consulta del reporte se canceló …".
QString readCancelledText();
// "La consulta del reporte superó el tiempo máximo de N segundos …".
QString readTimedOutText(int seconds);
// A report's statement stopped by the server at the most its temporary
// tables may take on the server's disk (error 1114); the server's words
// follow for support.
QString tempTableFullText(qint64 bytes, const QString& serverWords);
// A report's statement naming a sequence table of more rows than a report
// shows; one with a recursive WITH on MySQL.
QString sequenceRefusedText(const QString& table, quint64 rows);
QString recursionRefusedText();
// "Un valor del resultado … supera los N MB …": a value past ReadBounds::valueBytes.
QString valueTooBigText(qint64 bytes);
// MySQL: the longest statement, in bytes, a session of max_allowed_packet
// `packet` takes: its packet (the command's byte and the statement) must be
// shorter than that.
qint64 largestStatement(qint64 packet);
// MySQL: how many levels of the mix of constructs a report's expressions
// nest (reportsql::expressionDepth: `levels` taking `bytes` of stack, past
// the server's own `base`) fit on a server whose threads have `threadStack`
// bytes of stack (unknown: 0 or less), an eighth kept spare; a statement
// nesting more is refused: "… anida N niveles …, más que los M …".
int serverDepthBound(qint64 threadStack, int levels, qint64 bytes, qint64 base);
QString serverTooDeepText(int depth, int bound);
// MySQL: the longest one text search of a report may take the server, in
// seconds, as measured (reportsql::textSearch): the server works a search
// through in one go, whatever KILL it is sent meanwhile, so a search past
// it would keep one of the server's processors busy after the read's time
// limit; such a statement is refused: "… busca con LOCATE …".
inline constexpr int kLongestTextSearchSeconds = 3;
QString textSearchTooLongText(const QString& what, qint64 haystack, qint64 needle, qint64 ns);
// "La consulta del reporte, escrita para el servidor, ocupa N bytes, más que
// los M …": a report's statement (`bytes`) that, with the `around` bytes of
// the check's statement the program sends around it, is longer than
// largestStatement(`packet`), which the server answers by closing the
// session; M is what that leaves the statement.
QString packetTooBigText(qint64 bytes, qint64 packet, qint64 around = 0);
// "La conexión de los reportes está leyendo otra consulta …": a read asked
// while another one on the same read-only connection is under way.
QString readBusyText();
// "El resultado tiene más de N filas: …" (N with thousands points).
QString readCutText(qint64 rows);
// A result past the bounds whose check after the read (MariaDB) did not end
// within the read's time limit: nothing of it is shown.
QString cutUncheckedText(int seconds);
// A statement the engine itself does not take for its depth or its length
// (its parser's stack, the depth of an expression, the count of a
// statement's terms or of its nested selects): a Spanish sentence, the
// engine's words after it in brackets ("[SQLite 1] parser stack overflow",
// "[MySQL 1473] Too high level of nesting for select").
QString engineTooComplexText(Engine engine, const QString& engineWords);
// The passwords report SQL never sees: the operators' tablet passwords
// (usuario_tableta.clave, in the clear because the tablets need them), the
// login hashes (usuario.clave) and the company's own (mi_empresa: the cloud
// account's pass_nube and the remote database's PassBd). Names compare
// without regard to case. On SQLite report SQL reads them as Null, and a
// statement whose compiled program reads one from the file's table is
// refused with one of the texts below (see SqliteSecrets.h); on MySQL too
// they read as Null (the report session's temporary tables stand in for the
// three tables), and a statement whose result column is one of them, or
// that names a view reading them, is refused with one of the texts below.
struct SecretColumn {
    const char* table;
    const char* column;
};
inline constexpr SecretColumn kSecretColumns[] = {
    {"usuario_tableta", "clave"}, {"usuario", "clave"}, {"mi_empresa", "pass_nube"}, {"mi_empresa", "PassBd"}};
inline constexpr const char* kTabletPasswords = "usuario_tableta";
// Whether `column` of `table` is one of kSecretColumns (names compared
// without regard to case).
bool isSecretColumn(QStringView table, QStringView column);
// The tables of kSecretColumns, each once, lower case.
QStringList secretTableNames();
QString tabletPasswordsRefusedText();
QString userPasswordsRefusedText();
QString companyPasswordsRefusedText();
// The refusal for reading the secret columns of `table` (a table of
// kSecretColumns other than usuario_tableta).
QString secretColumnsRefusedText(QStringView table);
// MySQL report SQL the check cannot read as the server does (`form` says
// what: an executable comment, an ODBC escape, a name with a leading dot).
QString uncheckableRefusedText(const QString& form);
// MySQL: a view whose definition the company's account may not see, which
// may read a password for all the check can tell.
QString unreadableViewRefusedText(const QString& view);
// MySQL: preparing the statement opened a view that none of the names the
// check read in it names (a name the server reads otherwise).
QString unseenViewRefusedText();
// MySQL: SHOW GRANTS and SHOW CREATE USER, which show the account's
// password hash.
QString accountShownRefusedText();
// MySQL: a statement or a view that shows what other sessions of the server
// run, with the values of their statements (`what`: the table or statement,
// as the server names it).
QString sessionsShownRefusedText(const QString& what);
// MySQL: a name qualified with another database of the server than the
// company's (or an alias named like one), and what reads elsewhere
// (LOAD_FILE, HELP, a SHOW of the server's state): a report reads the
// company's database only.
QString otherSchemaRefusedText(const QString& schema);
QString outsideRefusedText(const QString& what);
// MySQL: a call of a function or procedure stored on the server (`routine`
// as the statement or the view names it; `view` the view whose definition
// calls it, empty when the statement does).
QString storedRoutineRefusedText(const QString& routine, bool procedure, const QString& view);
// MySQL: a table with passwords (`table`) of a database other than the
// company's (`schema`).
QString otherSchemaPasswordsRefusedText(const QString& schema, const QString& table);
// MySQL: a table (`table` as the statement or the view names it) of a
// storage engine that reads its rows from another connection or another
// place (FEDERATED, CONNECT, SPIDER…), or of one the server has not loaded
// (`engine` empty); `view` the view whose definition reads it, empty when
// the statement does.
QString foreignTableRefusedText(const QString& table, const QString& engine, const QString& view);
// MySQL: a statement that shows the tables' definitions, options or comments
// (SHOW TABLE STATUS, information_schema.tables or partitions, the server
// definitions of mysql.servers) where `table`'s holds a connection.
QString connectionShownRefusedText(const QString& table);
// MySQL: the company's account may not make the report session's temporary
// tables (no CREATE TEMPORARY TABLES); `detail` is the server's words.
QString noTemporaryTablesText(const QString& detail);

// Refusal of a Format call whose quoted pattern the MySQL server cannot
// write as the local file does (names the pattern; an empty one is a Format
// without a pattern).
QString formatRefusedText(const QString& pattern);

// Refusal of one of Access's functions the MySQL server cannot give alike
// (`what` says which and how it is written: "DateAdd con el intervalo 'x'").
QString accessFunctionRefusedText(const QString& what);
// Refusal of one of Access's functions the local file does not give
// Access's value for (`what` names it).
QString localFunctionRefusedText(const QString& what);
// Refusal, on either engine, of a call of Access's function `name` with
// `count` arguments where it takes from `fewest` to `most`.
QString argumentCountRefusedText(const QString& name, qsizetype count, int fewest, int most);

// Refusal of a Format whose pattern is neither a quoted text nor a number:
// MySQL would read it as its own FORMAT's number of decimals.
QString formatPatternRefusedText();

// Refusal of a TOP the engine cannot take as Access does (`what` says
// which: "TOP con PERCENT …").
QString topRefusedText(const QString& what);

// MySQL: refusal of a count of LIMIT or OFFSET (`clause`) the server cannot
// take: read from a subquery or a column, or (`notWhole`) not a whole
// number.
QString limitRefusedText(const QString& clause, bool notWhole);

// Refusal of Access arithmetic the MySQL server cannot do alike: `what` is
// "Int" or "Fix" (a date for a date there), or an operator ^, \ or Mod
// that does not read as an operation of Access.
QString accessArithmeticRefusedText(const QString& what);

// A read-only connection to the database `inUse` is connected to, with the
// same Access dialect rewrite and SQL functions.
// SQLite: opened read-only, query_only on, attaching off; a statement runs
// only when SQLite calls it read-only and it returns columns, its pragmas
// only describe tables (table_info, index_list, foreign_key_list), it calls
// no function that reaches outside the query (load_extension,
// fts3_tokenizer...), reads no dbstat, reads the passwords as Null and
// is refused when its program reads them otherwise.
// MySQL: a separate session whose transactions are READ ONLY, holding
// temporary tables usuario, usuario_tableta and mi_empresa with the
// company's rows (made again for each statement that names them, once for
// a result read in several reads: ReadBudget::laterRead) and the passwords
// Null; a statement runs only when it prepares with a result set,
// takes no lock (no locking clause or GET_LOCK, no call of a routine stored
// on the server; the session's user locks are let go after each run), shows
// no password (the views it may name are read through their definitions as
// they are at that moment, or on MySQL, for a later read of a result that
// differs from a checked one only in its numbers and quoted texts, as that
// one found them; a view that preparing it opened where none of its names
// is one is refused where the server counts the views opened; its result
// columns' origins are checked, the tables with passwords of another
// database are refused), reads no table of an engine that reads another
// connection or another place, directly or through a view, nor the tables'
// definitions or status while the server holds one, and keeps no Format
// pattern the server writes otherwise (see MySqlReportGuard.h).
// On both, one statement per text: a second one after ";" is refused.
// Its open() reads within the bounds above too (a cut result just ends).
// `bounds`: those of its reads (setReadBounds changes them).
std::shared_ptr<Connection> openReadOnlyTwin(const Connection& inUse, const ReadBounds& bounds = {});
// The bounds of a read-only connection's next reads. What a MySQL session
// takes when it opens (ReadBounds::valueBytes, its longest row) holds until
// it opens again.
void setReadBounds(Connection& readOnly, const ReadBounds& bounds);
const ReadBounds& readBoundsOf(Connection& readOnly);

// Column names of the statement's result, from preparing it only (nothing
// runs). On a read-only connection the refusals above apply; a statement
// that does not prepare raises the engine's error. Its preparing runs under
// a clock of its own of the connection's ReadBounds::seconds and the watch,
// as a read's (err::ReadTimedOut, err::ReadCancelled).
QStringList preparedColumns(Connection& conn, const QString& sql, const ReadWatch& watch = {});

// Engine parts (null / false when `conn` is of the other engine).
std::shared_ptr<Connection> sqliteReadOnlyTwin(const Connection& inUse, const ReadBounds& bounds = {});
std::shared_ptr<Connection> mySqlReadOnlyTwin(const Connection& inUse, const ReadBounds& bounds = {});
ReadBounds* sqliteReadBounds(Connection& conn);
ReadBounds* mySqlReadBounds(Connection& conn);
bool sqlitePreparedColumns(Connection& conn, const QString& sql, const ReadWatch& watch, QStringList& out);
bool mySqlPreparedColumns(Connection& conn, const QString& sql, const ReadWatch& watch, QStringList& out);
bool sqliteReadRows(Connection& conn, const QString& sql, const ReadWatch& watch, const ReadBudget& budget,
                    ReadRows& out);
bool mySqlReadRows(Connection& conn, const QString& sql, const ReadWatch& watch, const ReadBudget& budget,
                   ReadRows& out);

}  // namespace db
}  // namespace pellavo

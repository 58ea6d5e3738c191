// The server's connection: its class and what it is made of, shared by
// MySqlConnection.cpp (the connection, its statements and recordsets) and
// MySqlReportRead.cpp (the report session's read: the bounded read and its
// stream, the report's prepare, the column probes and the guard's glue).
#pragma once
#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/AccessSql.h"
#include "core/db/Connection.h"
#include "core/db/FailedNest.h"
#include "core/db/MySqlConnection.h"
#include "core/db/MySqlReportGuard.h"
#include "core/db/MySqlValues.h"
#include "core/db/ReadOnly.h"
#include "core/db/RecordsetBase.h"
#include "core/db/ReportSql.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

namespace pellavo::db::mysqlconn {

// The server ended a statement at its own time limit: MariaDB's
// max_statement_time, MySQL's max_execution_time.
constexpr unsigned kStatementTimeMariaDb = 1969;
constexpr unsigned kStatementTimeMySql = 3024;
// A bounded read: how often it looks at the person waiting and the clock
// while the server works, and how long it waits for the server to end a
// statement it was told to end before cutting the connection.
constexpr int kSliceMs = 20;
constexpr qint64 kBreathMs = 20;
constexpr qint64 kGraceMs = 2000;
// A report read whose session the server keeps ending between the prepare
// and the read is prepared at most this many times, and one the server's
// check keeps turning down (what it reads changed since it was looked up)
// is looked up and sent at most this many times; then it is given up on.
constexpr int kReportPrepares = 3;
constexpr int kReadsTurnedDown = 3;
// The longest a statement of the company session waits for a row another
// desk holds, as long as the local file waits for another desk's lock: a
// save kept out gives up after its few short attempts (see runTransaction)
// instead of freezing the desk for the server's own time-out (50 s by
// default) at each one.
constexpr int kRowLockWaitSeconds = 3;

inline QString serverMessage(unsigned code, const char* message) {
    return QStringLiteral("[MySQL %1] %2").arg(code).arg(QString::fromUtf8(message));
}

// The server does not take the statement for its depth or its length: its
// parser's stack (a syntax error of "memory exhausted"), its thread's stack,
// selects nested too deep, too many columns or tables.
inline bool tooComplex(unsigned code, const char* message) {
    switch (code) {
    case ER_TOO_HIGH_LEVEL_OF_NESTING_FOR_SELECT:
    case ER_STACK_OVERRUN_NEED_MORE:
    case ER_TOO_MANY_FIELDS:
    case ER_TOO_MANY_TABLES:
        return true;
    case ER_PARSE_ERROR: {
        // The parser's words come before " near '…'", which quotes the statement.
        QString head = QString::fromUtf8(message);
        if (const qsizetype near = head.indexOf(QLatin1String(" near '")); near >= 0) head.truncate(near);
        return head.contains(QLatin1String("memory exhausted"), Qt::CaseInsensitive) ||
               head.contains(QLatin1String("stack"), Qt::CaseInsensitive);
    }
    default:
        return false;
    }
}

// The connection is gone: closed by the server (restart, idle time-out,
// kill) or cut (network, read or write time-out).
inline bool connectionLost(unsigned code) {
    switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        return true;
    default:
        return false;
    }
}

// Another desk's lock: the whole transaction may succeed when run again.
inline bool lockConflict(unsigned code) { return code == ER_LOCK_DEADLOCK || code == ER_LOCK_WAIT_TIMEOUT; }

// A statement that changes nothing, so running it again on a new connection
// cannot store anything twice.
inline bool repeatable(const QByteArray& sql) {
    qsizetype i = 0;
    const qsizetype n = sql.size();
    for (;;) {
        while (i < n && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
        if (sql.mid(i, 2) == "/*") {
            const qsizetype end = sql.indexOf("*/", i + 2);
            if (end < 0) return false;
            i = end + 2;
        } else if (sql.mid(i, 2) == "--" || (i < n && sql[i] == '#')) {
            const qsizetype end = sql.indexOf('\n', i);
            if (end < 0) return false;
            i = end + 1;
        } else {
            break;
        }
    }
    qsizetype j = i;
    while (j < n && std::isalpha(static_cast<unsigned char>(sql[j]))) ++j;
    const QByteArray word = sql.mid(i, j - i).toLower();
    static const char* const kReading[] = {"select", "show", "describe", "desc", "explain", "with",
                                           "do",     "values", "table",  "set",  "use"};
    return std::any_of(std::begin(kReading), std::end(kReading), [&](const char* w) { return word == w; });
}

// Lost outside a transaction: the caller opens the connection again.
class ConnectionLost : public VbError {
public:
    explicit ConnectionLost(const QString& detail)
        : VbError(err::AdoProvider, QStringLiteral("Se perdió la conexión con el servidor MySQL. ") + detail),
          m_detail(detail) {}
    const QString& detail() const { return m_detail; }

private:
    QString m_detail;
};

// A report's statement lost with its session, which is not sent again.
inline QString reportLostText() {
    return QStringLiteral("Se perdió la conexión con el servidor MySQL mientras se leía la consulta del reporte, y la "
                          "consulta no se repite. ");
}

const QString kLostInTransaction = QStringLiteral(
    "Se perdió la conexión con el servidor MySQL durante una transacción: la transacción se anuló y no quedó "
    "grabado ninguno de sus cambios. Repita la operación. ");
const QString kLostAtCommit = QStringLiteral(
    "Se perdió la conexión con el servidor MySQL al confirmar la transacción: no se sabe si sus cambios quedaron "
    "grabados. Revise los datos antes de repetir la operación. ");

inline QString quoteName(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + n + QLatin1Char('`');
}

struct ResGuard {
    MYSQL_RES* res;
    ~ResGuard() {
        if (res) mysql_free_result(res);
    }
};

struct StmtGuard {
    MYSQL_STMT* stmt;
    ~StmtGuard() {
        if (stmt) mysql_stmt_close(stmt);
    }
};

// Values bound to the '?' of a prepared statement, kept alive while it runs.
class ParamBinds {
public:
    explicit ParamBinds(const Params& params)
        : m_binds(params.size()), m_bytes(params.size()), m_ints(params.size()), m_doubles(params.size()),
          m_times(params.size()) {
        for (qsizetype i = 0; i < params.size(); ++i) bind(i, params.at(i));
    }
    MYSQL_BIND* data() { return m_binds.data(); }

private:
    void setTime(qsizetype i, enum_field_types type, const QDate& d, const QTime& t) {
        MYSQL_TIME& mt = m_times[i];
        mt = MYSQL_TIME{};
        if (d.isValid()) {
            mt.year = unsigned(d.year());
            mt.month = unsigned(d.month());
            mt.day = unsigned(d.day());
        }
        if (t.isValid()) {
            mt.hour = unsigned(t.hour());
            mt.minute = unsigned(t.minute());
            mt.second = unsigned(t.second());
            mt.second_part = static_cast<unsigned long>(t.msec()) * 1000;
        }
        mt.time_type = type == MYSQL_TYPE_DATE       ? MYSQL_TIMESTAMP_DATE
                       : type == MYSQL_TYPE_TIME     ? MYSQL_TIMESTAMP_TIME
                                                     : MYSQL_TIMESTAMP_DATETIME;
        m_binds[i].buffer_type = type;
        m_binds[i].buffer = &mt;
    }

    void bind(qsizetype i, const QVariant& v) {
        MYSQL_BIND& b = m_binds[i];
        b = MYSQL_BIND{};
        if (!v.isValid() || v.isNull()) {
            b.buffer_type = MYSQL_TYPE_NULL;
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            m_ints[i] = v.toBool() ? -1 : 0;
            break;
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            m_ints[i] = v.toLongLong();
            break;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            m_ints[i] = static_cast<long long>(v.toULongLong());
            b.is_unsigned = 1;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            m_doubles[i] = v.toDouble();
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &m_doubles[i];
            return;
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            if (!d.isValid()) {
                b.buffer_type = MYSQL_TYPE_NULL;
                return;
            }
            setTime(i, MYSQL_TYPE_DATE, d, QTime());
            return;
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid()) {
                b.buffer_type = MYSQL_TYPE_NULL;
                return;
            }
            // A time of day travels as a date-time on VB's day zero.
            if (dt.date() == vbZeroDate())
                setTime(i, MYSQL_TYPE_TIME, QDate(), dt.time());
            else
                setTime(i, MYSQL_TYPE_DATETIME, dt.date(), dt.time());
            return;
        }
        case QMetaType::QTime: {
            const QTime t = v.toTime();
            if (!t.isValid()) {
                b.buffer_type = MYSQL_TYPE_NULL;
                return;
            }
            setTime(i, MYSQL_TYPE_TIME, QDate(), t);
            return;
        }
        case QMetaType::QByteArray:
            m_bytes[i] = v.toByteArray();
            b.buffer_type = MYSQL_TYPE_BLOB;
            b.buffer = m_bytes[i].data();
            b.buffer_length = static_cast<unsigned long>(m_bytes[i].size());
            return;
        default:
            m_bytes[i] = v.toString().toUtf8();
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = m_bytes[i].data();
            b.buffer_length = static_cast<unsigned long>(m_bytes[i].size());
            return;
        }
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &m_ints[i];
    }

    std::vector<MYSQL_BIND> m_binds;
    std::vector<QByteArray> m_bytes;
    std::vector<long long> m_ints;
    std::vector<double> m_doubles;
    std::vector<MYSQL_TIME> m_times;
};

// Result buffers of one column of a prepared statement.
struct OutColumn {
    enum class Kind { Int, Float, Double, Time, Bytes } kind = Kind::Bytes;
    long long i = 0;
    float f = 0;
    double d = 0;
    MYSQL_TIME t{};
    QByteArray bytes;
    unsigned long length = 0;
    my_bool isNull = 0;
    my_bool error = 0;
};

using Row = QList<QVariant>;

// The rows of a result, their values one after another in one block. A list
// of its own for each row would cost an allocation and a header a row, and
// leave the heap full of small holes once freed: a report's read of a
// million rows is let go before its grid builds its rows, which could not
// reuse them.
class Rows {
public:
    void setWidth(int width) { m_width = size_t(std::max(0, width)); }
    qsizetype size() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }
    void reserve(qsizetype rows) { m_values.reserve(size_t(rows) * m_width); }
    // A new last row of Nulls: its first value.
    QVariant* appendRow() {
        m_values.resize(m_values.size() + m_width);
        ++m_rows;
        return m_values.data() + (m_values.size() - m_width);
    }
    void append(const Row& row) {
        QVariant* v = appendRow();
        for (size_t i = 0; i < m_width && i < size_t(row.size()); ++i) v[i] = row.at(qsizetype(i));
    }
    const QVariant& at(qsizetype row, int column) const { return m_values[size_t(row) * m_width + size_t(column)]; }
    // Null outside the result.
    QVariant value(qsizetype row, int column) const {
        return row >= 0 && row < m_rows && column >= 0 && size_t(column) < m_width ? at(row, column) : QVariant();
    }
    Row row(qsizetype r) const {
        const QVariant* v = m_values.data() + size_t(r) * m_width;
        return Row(v, v + m_width);
    }
    void set(qsizetype r, const Row& row) {
        QVariant* v = m_values.data() + size_t(r) * m_width;
        for (size_t i = 0; i < m_width; ++i) v[i] = i < size_t(row.size()) ? row.at(qsizetype(i)) : QVariant();
    }

private:
    std::vector<QVariant> m_values;
    size_t m_width = 0;
    qsizetype m_rows = 0;
};

struct Result {
    QList<mysql::Column> columns;
    Rows rows;
    bool hasRows = false;
    qint64 affected = 0;
};
// The result a statement's rows are read into: the columns `res`
// describes, no row yet.
Result rowsResult(MYSQL_RES* res);

class MySqlConnection;

// One statement per text on a read-only session (below).
void keepOneStatement(sqltext::Statement& st);

class MySqlRecordset final : public RecordsetBase {
public:
    MySqlRecordset(std::weak_ptr<MySqlConnection> conn, Result result, bool updatable);

    bool isOpen() const override { return m_open; }
    void close() override;
    bool eof() const override;
    bool bof() const override;
    void moveNext() override;
    void movePrevious() override;
    void moveFirst() override;
    void moveLast() override;
    qint64 recordCount() override;
    QVariant value(int index) const override;
    void addNew() override;
    void setValue(int index, const QVariant& value) override;
    void update() override;
    void cancelUpdate() override;
    void deleteCurrent() override;

private:
    enum class Edit { None, Changing, Adding };

    void ensureOpen() const;
    void checkColumn(int index) const;
    bool hasCurrent() const;
    void leaveEdit();
    int nextVisible(int from) const;
    int previousVisible(int from) const;

    MySqlConnection& connection() const;
    void ensureUpdatable() const;
    QString tableRef() const;
    // WHERE text and its values that find this row of the table.
    QString locate(const Row& row, Params& params) const;
    void storeNew();
    Row reread(const QString& where, const Params& params) const;

    std::weak_ptr<MySqlConnection> m_conn;
    QList<mysql::Column> m_columns;
    Rows m_rows;
    std::vector<bool> m_deleted;
    int m_pos = 0;
    bool m_open;

    bool m_updatable = false;
    QString m_db;
    QString m_table;
    QList<int> m_key;
    int m_autoInc = -1;

    Edit m_edit = Edit::None;
    Row m_buffer;
    std::vector<bool> m_changed;
    bool m_stored = false;
    int m_posBeforeAdd = 0;
};

// The guard's compound statement was turned down before anything of the
// read ran, or its check after the read said no (`afterRead`, the rows
// dropped): the long way follows, and the statement goes bare when the
// server runs no such statement inside a compound one.
struct GuardRetry {
    bool bare;
    bool afterRead = false;
};

// A read inside the guard's compound statement cut at its byte bound, whose
// rest took longer to drop than the rows before the cut took to come: it is
// ended and sent once more, asking the server for no more than `rows` and
// one row (less for it to make and send than the rest of the first run).
struct CutAgain {
    qint64 rows;
};

class MySqlConnection final : public Connection,
                              public std::enable_shared_from_this<MySqlConnection>,
                              private mysqlguard::Session {
public:
    MySqlConnection() = default;
    ~MySqlConnection() override { close(); }
    // Opens the connection and sets up its session.
    void connect(const MySqlParams& p);

    Engine engine() const override { return Engine::MySql; }
    bool isOpen() const override { return m_db != nullptr; }
    void close() override;
    qint64 execute(const QString& sql, const Params& params) override;
    std::unique_ptr<Recordset> open(const QString& sqlOrTable, const Params& params, LockType lock) override;
    int beginTrans() override;
    void commitTrans() override;
    void rollbackTrans() override;
    int transactionLevel() const override { return m_level; }
    qint64 lastInsertId() const override { return m_lastInsertId; }
    QString quote(const QVariant& value) const override;
    bool tableExists(const QString& table) override;
    QStringList columnNames(const QString& table) override;
    void setAccessSql(bool on) override { m_accessSql = on; }
    bool accessSql() const override { return m_accessSql; }

    // Runs SQL as written (no Access rewrite); rows are read whole.
    Result run(const QString& sql, const Params& params = {});
    // The rows of the statement (text as the server is sent it) read as they
    // come, at once, within the bounds and under the watch (see readRows).
    ReadRows readBounded(const QByteArray& text, const ReadWatch& watch, const ReadBudget& budget = {});

    // A read-only session (typed report SQL): its transactions are READ
    // ONLY and a statement runs only when it prepares with a result set;
    // its reads are within `bounds`.
    void setReadOnly(const ReadBounds& bounds) {
        m_readOnly = true;
        m_bounds = bounds;
        m_rewrites.countDates([this](const QString& probe, TextPass& pass) { return columnKindsOf(probe, pass); });
        m_rewrites.finishWith(keepOneStatement);
    }
    bool readOnly() const { return m_readOnly; }
    // The bounds of the session's reads (setReadBounds).
    ReadBounds& bounds() { return m_bounds; }
    // Where the watch of the read whose text is being prepared is kept
    // while it is (its clock and "Cancelar", which the passes over the text
    // look at): set for the preparing's time (QScopedValueRollback).
    TextWatch*& preparing() { return m_preparing; }
    const MySqlParams& params() const { return m_params; }
    // Column names from preparing the statement; raises the refusal on a
    // read-only session when it gives no result set.
    QStringList preparedColumns(const QString& sql);
    // The text the server is sent: refused when blank, rewritten from
    // Access SQL when the connection takes it.
    QString statement(const QString& sql) const;
    // statement(), or "SELECT * FROM" a bare table name.
    QString serverText(const QString& sqlOrTable) const;
    // The guard goes the ways it goes on a MySQL server (mysql::readAsOnMySql).
    void readAsOnMySql(bool viewsCounted) {
        m_mySqlWays = true;
        m_viewsCounted = viewsCounted;
    }
    // The session's Questions count (mysql::sessionQuestions).
    qint64 questions() { return status(QStringLiteral("Questions")); }
    qint64 status(const QString& variable) {
        ensureOpen();
        return query(("SHOW SESSION STATUS LIKE " + literal(variable)).toUtf8()).rows.value(0, 1).toLongLong();
    }
    void ensureOpen() const {
        if (!m_db) raise(err::ObjectClosed);
    }

private:
    using Check = mysqlguard::ReportGuard::Check;
    // The report session's guard, and what it asks of the session.
    mysqlguard::ReportGuard m_guard{*this};
    std::vector<QStringList> guardRows(const QByteArray& sql) override;
    void guardRun(const QByteArray& sql) override {
        m_lastCode = 0;
        query(sql);
    }
    unsigned lastError() const override { return m_lastCode; }
    QString lastErrorText() const override { return m_lastText; }
    void reopening(const std::function<void()>& work) override {
        guarded(true, [&] {
            work();
            return Result{};
        });
    }
    void abandon() noexcept override;
    bool quietly(const QByteArray& sql) noexcept override;
    void prepareOnly(const QByteArray& sql) override {
        MYSQL_STMT* st = mysql_stmt_init(m_db);
        if (!st) fail();
        StmtGuard guard{st};
        if (mysql_stmt_prepare(st, sql.constData(), static_cast<unsigned long>(sql.size())))
            fail(mysql_stmt_errno(st), mysql_stmt_error(st));
    }
    bool mariaDb() const override { return !m_mySqlWays && m_db && mariadb_connection(m_db); }
    // A stand-in for MySQL's status, which has no Opened_views, names a
    // variable no server has.
    QString viewsCountVariable() const override {
        return m_viewsCounted ? QStringLiteral("Opened_views") : QStringLiteral("Opened_views_sin_contar");
    }
    bool backslashEscapes() const override;
    QString database() const override { return m_params.database; }
    QString literal(const QString& text) const override { return quote(QVariant(text)); }
    TextLimits textLimits() const override { return {m_bounds.text, m_preparing}; }
    void checkExpressions(const reportsql::Scan& scan) override {
        checkDepth(scan);
        checkTextSearch(scan);
    }
    unsigned m_lastCode = 0;  // the server's code and words of the last failure
    QString m_lastText;

    // A statement prepared (on a read-only session, after the guard's text
    // check): its result's column names, what preparing refuses (no result
    // set, a column straight from a password), and the session it was
    // prepared on (ReportGuard::openings).
    struct Prepared {
        reportsql::Scan scan;
        QStringList names;
        QString refusal;
        quint64 opening = 0;
    };
    Prepared prepareReport(const QString& statement);
    // What the server holds each column of a probe "SELECT … FROM …" (as
    // the server reads it) as, from preparing it (see ColumnsProbe); its
    // check's reading steps `pass`. Raises what is not the text's fault.
    std::vector<ColumnKind> columnKindsOf(const QString& probe, TextPass& pass);
    // The rows of `sql` read as they come (readBounded), `wrapped` in the
    // guard's compound statement, which lets go of the user locks itself.
    // `viewsAfter` gets the session's Opened_views count that the guard's
    // compound statement gives at its end, when it ran to it.
    // `spentMs` of the read's clock went on earlier runs of the statement;
    // `mayCutAgain` lets a cut run end in CutAgain.
    ReadRows stream(const QByteArray& sql, const ReadWatch& watch, const ReadBudget& budget, bool wrapped,
                    std::optional<qint64>* viewsAfter = nullptr, qint64 spentMs = 0, bool mayCutAgain = false);

    // Open, and not in a nest the server ended.
    void ensureUsable() const {
        ensureOpen();
        if (m_nest.failed()) m_nest.raise();
        if (m_breathing)
            raise(err::AdoProvider, readBusyText());
    }
    // A handle for the non-blocking calls of bounded reads when `report`
    // (whose longest row it takes) is given.
    static MYSQL* openHandle(const MySqlParams& p, const ReadBounds* report = nullptr);
    // Ends the statement that session `thread` runs, through a connection
    // of its own; false when that could not be done.
    // `seconds` bounds each step (connect, send, answer) of that connection.
    bool killQuery(unsigned long thread, int seconds = 5) const;
    // The server's own limit for this session's statements, set when the
    // bounds ask for another one.
    void applyServerLimit();
    // The statement setting that limit through variable `i` of the bounds,
    // or empty.
    QByteArray serverLimitStatement(size_t i) const;
    // What every session of this connection needs; run again after a reconnect.
    void setUpSession();
    // Refuses a statement of `bytes` bytes the session's max_allowed_packet
    // does not take, before it is sent (the server would close the
    // session).
    void checkPacket(qint64 bytes, qint64 around = 0);
    // Refuses a statement whose expressions nest deeper than the server
    // works out safely with the session's thread_stack (some of its
    // evaluations overrun the stack unchecked and end the server itself).
    void checkDepth(const reportsql::Scan& scan) const;
    // Refuses a statement whose dearest text search would take the server
    // longer than kLongestTextSearchSeconds (it does not stop one when
    // asked), its names counted at the declared lengths of the company's
    // columns so named (asked only when the packet's length is too much).
    void checkTextSearch(const reportsql::Scan& scan);
    // The longest declared length, in characters, of the company's columns
    // of each name (folded) in its tables; -1 where a column so named holds
    // a value whose text has no declared bound. None when `scan` names one
    // of its views (which the look-up would open, and whose columns' names
    // say nothing of where they come from).
    QHash<QString, qint64> declaredLengths(const reportsql::Scan& scan, const QStringList& names);
    // Prepares `text` on `st`: false when the server refused it (its
    // error on `st`). On the report session without blocking, under the
    // clock and "Cancelar" of the read being prepared.
    bool prepareWatched(MYSQL_STMT* st, const QByteArray& text);
    // Runs call on a live connection. A connection found closed, or lost
    // during a repeatable call, outside a transaction is opened again (and
    // the call run once more); inside one the transaction fails.
    template <class F>
    Result guarded(bool repeatable, F&& call);
    void checkAlive();
    bool peerClosed() const;
    void reconnect(const QString& cause);
    Result query(const QByteArray& sql);
    Result prepared(const QByteArray& sql, const Params& params);
    void drainResults();
    bool inServerTransaction() const;
    [[noreturn]] void fail() { fail(mysql_errno(m_db), mysql_error(m_db)); }
    [[noreturn]] void fail(unsigned code, const char* message);
    void noteInsertId(quint64 id) {
        if (id != 0) m_lastInsertId = static_cast<qint64>(id);
    }

    MYSQL* m_db = nullptr;
    MySqlParams m_params;
    int m_level = 0;
    qint64 m_lastInsertId = 0;
    bool m_accessSql = false;
    mutable AccessSqlMemo m_rewrites{Engine::MySql};
    bool m_readOnly = false;
    ReadBounds m_bounds;        // of the report session's reads
    TextWatch* m_preparing = nullptr;  // of the read whose text is being prepared
    bool m_reading = false;     // a bounded read is under way
    bool m_breathing = false;   // … and lets the screen breathe: nothing may use the session
    int m_serverLimit = -1;     // seconds last asked of the server's limit; -1 not yet
    qint64 m_packet = -1;       // the report session's max_allowed_packet
    qint64 m_threadStack = -1;  // and its thread_stack, in bytes (checkDepth)
    qint64 m_groupConcat = -1;  // and its group_concat_max_len (checkTextSearch)
    bool m_serverLimits = false;  // the server knows such a limit
    bool m_lost = false;        // the server side is gone; open again before the next statement
    bool m_committing = false;  // the outermost COMMIT is on its way
    bool m_mySqlWays = false;   // the report guard goes the ways it goes on MySQL (mysql::readAsOnMySql)
    bool m_viewsCounted = true;  // … on a server whose status counts the views opened
    FailedNest m_nest;
};

template <class F>
Result MySqlConnection::guarded(bool repeatable, F&& call) {
    checkAlive();
    QElapsedTimer clock;
    clock.start();
    const unsigned long thread = mysql_thread_id(m_db);
    try {
        return call();
    } catch (const ConnectionLost& lost) {
        // Lost after the whole read time-out: the client gave up waiting
        // while the server may still be running the statement. It is not run
        // again (that would wait as long once more, with both copies
        // running); one that only reads is ended on the server.
        const int waited = std::max(1, m_params.readTimeoutSeconds);
        if (clock.elapsed() >= qint64(waited) * 1000 - 50) {
            if (repeatable || m_readOnly) killQuery(thread);
            if (m_readOnly)
                raise(err::ReadTimedOut, readTimedOutText(waited) + QStringLiteral(" (") + lost.detail() + u')');
            if (repeatable)
                raise(err::AdoProvider, QStringLiteral("El servidor MySQL no respondió en %1 segundos: se dejó de "
                                                       "esperar la instrucción y no se repite. ")
                                                .arg(waited) +
                                            lost.detail());
        }
        if (!repeatable)
            raise(err::AdoProvider,
                  QStringLiteral("Se perdió la conexión con el servidor MySQL mientras se ejecutaba la instrucción: no "
                                 "se sabe si llegó a grabarse. Revise los datos antes de repetir la operación. ") +
                      lost.detail());
        // A report's statement is never sent again: what lost the session
        // may be the statement itself. The next one opens it again.
        if (m_readOnly) raise(err::AdoProvider, reportLostText() + lost.detail());
        reconnect(lost.detail());
    }
    try {
        return call();
    } catch (const ConnectionLost& again) {
        raise(err::AdoProvider,
              QStringLiteral("Se perdió la conexión con el servidor MySQL otra vez al repetir la instrucción. ") +
                  again.detail());
    }
}

}  // namespace pellavo::db::mysqlconn

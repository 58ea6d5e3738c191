// Connection and recordset over a MySQL/MariaDB server through libmariadb.
#include "core/db/MySqlConnection.h"

#include "core/db/CrashSeam.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <poll.h>
#include <sys/socket.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QSet>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <mutex>
#include <optional>

#include "core/db/AccessFunctions.h"
#include "core/db/AccessSql.h"
#include "core/db/Connection.h"
#include "core/db/FailedNest.h"
#include "core/db/MySqlReportGuard.h"
#include "core/db/MySqlValues.h"
#include "core/db/ReadOnly.h"
#include "core/db/RecordsetBase.h"
#include "core/db/ReportSql.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

namespace pellavo::db {

namespace mysql {

void checkLowerCaseTableNames(const QString& serverValue) {
    if (serverValue.trimmed() == QLatin1String("1")) return;
    raise(err::AdoProvider,
          QStringLiteral("El servidor MySQL funciona con lower_case_table_names=%1. El programa necesita que el "
                         "servidor funcione con lower_case_table_names=1, porque sus consultas escriben los "
                         "nombres de las tablas con mayúsculas y minúsculas variables. Configure "
                         "lower_case_table_names=1 en la sección [mysqld] del servidor y reinícielo.")
              .arg(serverValue.trimmed().isEmpty() ? QStringLiteral("(desconocido)") : serverValue.trimmed()));
}

int adoErrorNumber(unsigned code) {
    switch (code) {
    case ER_ACCESS_DENIED_ERROR:
    case ER_DBACCESS_DENIED_ERROR:
    case ER_ACCESS_DENIED_NO_PASSWORD_ERROR:
    case ER_NOT_SUPPORTED_AUTH_MODE:
    case ER_MUST_CHANGE_PASSWORD:
    case ER_MUST_CHANGE_PASSWORD_LOGIN:
    case CR_AUTH_PLUGIN_CANNOT_LOAD:
        return err::AdoAuthentication;
    // Keys, references and checks.
    case ER_DUP_KEY:
    case ER_DUP_ENTRY:
    case ER_DUP_ENTRY_WITH_KEY_NAME:
    case ER_DUP_UNIQUE:
    case ER_NO_REFERENCED_ROW:
    case ER_ROW_IS_REFERENCED:
    case ER_NO_REFERENCED_ROW_2:
    case ER_ROW_IS_REFERENCED_2:
    case ER_FOREIGN_DUPLICATE_KEY_WITH_CHILD_INFO:
    case ER_FOREIGN_DUPLICATE_KEY_WITHOUT_CHILD_INFO:
    case ER_CONSTRAINT_FAILED:
    // Values the columns refuse.
    case ER_BAD_NULL_ERROR:
    case ER_NO_DEFAULT_FOR_FIELD:
    case ER_DATA_TOO_LONG:
    case ER_WARN_DATA_OUT_OF_RANGE:
    case WARN_DATA_TRUNCATED:
    case ER_TRUNCATED_WRONG_VALUE:
    case ER_TRUNCATED_WRONG_VALUE_FOR_FIELD:
    // Locks, resources and the server itself.
    case ER_LOCK_WAIT_TIMEOUT:
    case ER_LOCK_DEADLOCK:
    case ER_CON_COUNT_ERROR:
    case ER_TOO_MANY_USER_CONNECTIONS:
    case ER_BAD_DB_ERROR:
    case ER_SERVER_SHUTDOWN:
    case ER_DISK_FULL:
    case ER_RECORD_FILE_FULL:
    case ER_GET_ERRNO:
    case ER_OUT_OF_RESOURCES:
    case ER_OUTOFMEMORY:
    case ER_NET_READ_ERROR:
    case ER_NET_READ_INTERRUPTED:
    case ER_NET_ERROR_ON_WRITE:
    case ER_NET_WRITE_INTERRUPTED:
    case ER_NET_PACKET_TOO_LARGE:
    case ER_CONNECTION_KILLED:
    case ER_OPTION_PREVENTS_STATEMENT:
        return err::AdoProvider;
    default:
        // Client-side failures: server unreachable or gone, lost connection.
        if (code >= CR_MIN_ERROR && code <= CR_MAX_ERROR) return err::AdoProvider;
        if (code >= 5000 && code < 6000) return err::AdoProvider;  // Connector/C extended codes
        // Anything else is the statement's fault: syntax, unknown table or column, ...
        return err::AdoSyntax;
    }
}

}  // namespace mysql

namespace {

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
// The longest a statement of the company session waits for a row another
// desk holds, as long as the local file waits for another desk's lock: a
// save kept out gives up after its few short attempts (see runTransaction)
// instead of freezing the desk for the server's own time-out (50 s by
// default) at each one.
constexpr int kRowLockWaitSeconds = 3;

QString serverMessage(unsigned code, const char* message) {
    return QStringLiteral("[MySQL %1] %2").arg(code).arg(QString::fromUtf8(message));
}

// The server does not take the statement for its depth or its length: its
// parser's stack (a syntax error of "memory exhausted"), its thread's stack,
// selects nested too deep, too many columns or tables.
bool tooComplex(unsigned code, const char* message) {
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
bool connectionLost(unsigned code) {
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
bool lockConflict(unsigned code) { return code == ER_LOCK_DEADLOCK || code == ER_LOCK_WAIT_TIMEOUT; }

// A statement that changes nothing, so running it again on a new connection
// cannot store anything twice.
bool repeatable(const QByteArray& sql) {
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
QString reportLostText() {
    return QStringLiteral("Se perdió la conexión con el servidor MySQL mientras se leía la consulta del reporte, y la "
                          "consulta no se repite. ");
}

const QString kLostInTransaction = QStringLiteral(
    "Se perdió la conexión con el servidor MySQL durante una transacción: la transacción se anuló y no quedó "
    "grabado ninguno de sus cambios. Repita la operación. ");
const QString kLostAtCommit = QStringLiteral(
    "Se perdió la conexión con el servidor MySQL al confirmar la transacción: no se sabe si sus cambios quedaron "
    "grabados. Revise los datos antes de repetir la operación. ");

QString quoteName(const QString& name) {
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
    // ONLY and a statement runs only when it prepares with a result set.
    void setReadOnly() {
        m_readOnly = true;
        m_rewrites.countDates([this](const QString& probe, TextPass& pass) { return columnKindsOf(probe, pass); });
        m_rewrites.finishWith(keepOneStatement);
    }
    bool readOnly() const { return m_readOnly; }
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
    qint64 questions() {
        ensureOpen();
        return query("SHOW SESSION STATUS LIKE 'Questions'").rows.value(0, 1).toLongLong();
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
    ReadRows stream(const QByteArray& sql, const ReadWatch& watch, const ReadBudget& budget, bool wrapped,
                    std::optional<qint64>* viewsAfter = nullptr);

    // Open, and not in a nest the server ended.
    void ensureUsable() const {
        ensureOpen();
        if (m_nest.failed()) m_nest.raise();
        if (m_breathing)
            raise(err::AdoProvider, readBusyText());
    }
    // A handle for the non-blocking calls of bounded reads when asked.
    static MYSQL* openHandle(const MySqlParams& p, bool nonBlocking = false);
    // Ends the statement that session `thread` runs, through a connection
    // of its own; false when that could not be done.
    // `seconds` bounds each step (connect, send, answer) of that connection.
    bool killQuery(unsigned long thread, int seconds = 5) const;
    // The server's own limit for this session's statements, set when the
    // bounds ask for another one.
    void applyServerLimit();
    // The statement setting that limit through variable `i` of the bounds,
    // or empty.
    static QByteArray serverLimitStatement(size_t i);
    // What every session of this connection needs; run again after a reconnect.
    void setUpSession();
    // Refuses a statement of `bytes` bytes the session's max_allowed_packet
    // does not take, before it is sent (the server would close the
    // session).
    void checkPacket(qint64 bytes);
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
    bool m_reading = false;     // a bounded read is under way
    bool m_breathing = false;   // … and lets the screen breathe: nothing may use the session
    int m_serverLimit = -1;     // seconds last asked of the server's limit; -1 not yet
    qint64 m_packet = -1;       // the report session's max_allowed_packet
    bool m_serverLimits = false;  // the server knows such a limit
    bool m_lost = false;        // the server side is gone; open again before the next statement
    bool m_committing = false;  // the outermost COMMIT is on its way
    bool m_mySqlWays = false;   // the report guard goes the ways it goes on MySQL (mysql::readAsOnMySql)
    bool m_viewsCounted = true;  // … on a server whose status counts the views opened
    FailedNest m_nest;
};

// ---------------------------------------------------------------- connection

void MySqlConnection::connect(const MySqlParams& p) {
    m_params = p;
    m_db = openHandle(p, m_readOnly);
    setUpSession();
}

MYSQL* MySqlConnection::openHandle(const MySqlParams& p, bool nonBlocking) {
    static std::once_flag libraryInit;
    std::call_once(libraryInit, [] { mysql_library_init(0, nullptr, nullptr); });

    MYSQL* db = mysql_init(nullptr);
    if (!db) raise(err::AdoProvider, QStringLiteral("No hay memoria para abrir la conexión MySQL."));
    const unsigned timeout = unsigned(std::max(1, p.connectTimeoutSeconds));
    const unsigned readTimeout = unsigned(std::max(1, p.readTimeoutSeconds));
    const unsigned writeTimeout = unsigned(std::max(1, p.writeTimeoutSeconds));
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    const unsigned noLocalFiles = 0;
    mysql_optionsv(db, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_optionsv(db, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_optionsv(db, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    mysql_optionsv(db, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(db, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    mysql_optionsv(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (nonBlocking) {
        // The report session: no row it reads is longer than the bound.
        mysql_options(db, MYSQL_OPT_NONBLOCK, nullptr);
        const size_t packet = size_t(std::clamp<qint64>(readBounds().valueBytes, 1024, qint64(1) << 30));
        mysql_optionsv(db, MYSQL_OPT_MAX_ALLOWED_PACKET, &packet);
    }

    const QByteArray host = p.host.toUtf8();
    const QByteArray user = p.user.toUtf8();
    const QByteArray password = p.password.toUtf8();
    const QByteArray database = p.database.toUtf8();
    // CLIENT_FOUND_ROWS: an UPDATE reports the rows it matched, as the local engine does.
    if (!mysql_real_connect(db, host.constData(), user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : database.constData(), unsigned(p.port), nullptr,
                            CLIENT_FOUND_ROWS)) {
        const unsigned code = mysql_errno(db);
        const QString detail = serverMessage(code, mysql_error(db));
        mysql_close(db);
        const QString where = QStringLiteral("%1:%2").arg(p.host).arg(p.port);
        const int number = mysql::adoErrorNumber(code);
        if (number == err::AdoAuthentication)
            raise(number, QStringLiteral("El servidor MySQL %1 rechazó el usuario «%2» o su contraseña. %3")
                              .arg(where, p.user, detail));
        if (code == ER_BAD_DB_ERROR)
            raise(err::AdoProvider, QStringLiteral("No existe la base de datos «%1» en el servidor MySQL %2. %3")
                                        .arg(p.database, where, detail));
        raise(err::AdoProvider,
              QStringLiteral("No se pudo conectar con el servidor MySQL %1. %2").arg(where, detail));
    }
    return db;
}

// Names (utf8mb4) come with the handle's options; the Access rewrite is the
// connection's own. The rest is the session's.
void MySqlConnection::setUpSession() {
    // An explicit 0 stored in an autonumber column stays 0 (the anonymous operator's id); month and day
    // names in Spanish, as the Access rewrite's DATE_FORMAT writes them for Format. The report session
    // reads a backslash in quoted text as itself, as Access and the local file do ('C:\' is C:\).
    query(m_readOnly ? QByteArrayLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, "
                                         "',NO_AUTO_VALUE_ON_ZERO,NO_BACKSLASH_ESCAPES'), lc_time_names = 'es_ES'")
                     : QByteArrayLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_AUTO_VALUE_ON_ZERO'), "
                                         "lc_time_names = 'es_ES'"));
    // The company's own writing session only: the cloud's connections and the
    // report session keep the server's wait, and so do waits for a table's
    // definition (lock_wait_timeout). A server without the variable keeps
    // its own wait.
    if (m_params.accessSql && !m_readOnly) {
        const QByteArray set = "SET SESSION innodb_lock_wait_timeout = " + QByteArray::number(kRowLockWaitSeconds);
        if (mysql_real_query(m_db, set.constData(), static_cast<unsigned long>(set.size())) != 0 &&
            mysql_errno(m_db) != ER_UNKNOWN_SYSTEM_VARIABLE)
            fail();
    }
    m_serverLimit = -1;
    if (!m_readOnly) {
        if (m_params.requireLowerCaseNames) {
            const Result r = query("SELECT @@lower_case_table_names");
            mysql::checkLowerCaseTableNames(r.rows.value(0, 0).toString());
        }
        return;
    }
    // The report session: the longest statement it takes (checkPacket).
    // READ COMMITTED: the guard's copies of the three tables read the rows
    // as they are, without the shared locks that CREATE … SELECT takes at
    // the default level (a save of a user would wait for the report, or the
    // report for the save). Then its transactions READ ONLY, the server's
    // own limit, and the copies: on MariaDB these in one statement.
    m_packet = query("SELECT @@max_allowed_packet").rows.value(0, 0).toLongLong();
    const QString lowerCase = m_guard.opened();
    std::vector<QByteArray> settings{"SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED, READ ONLY"};
    const QByteArray limit = mariaDb() ? serverLimitStatement(0) : QByteArray();
    if (!limit.isEmpty()) settings.insert(settings.begin(), limit);
    try {
        m_guard.copyAll(settings);
        if (!limit.isEmpty()) {
            m_serverLimit = std::max(1, readBounds().seconds);
            m_serverLimits = true;
        }
    } catch (const VbError&) {
        // A server without the first limit the bounds name: the others are
        // tried alone, and nothing of the statement ran.
        if (limit.isEmpty() || m_lastCode != ER_UNKNOWN_SYSTEM_VARIABLE) throw;
        m_guard.copyAll({settings.back()});
    }
    applyServerLimit();
    if (m_params.requireLowerCaseNames) mysql::checkLowerCaseTableNames(lowerCase);
}

void MySqlConnection::checkPacket(qint64 bytes) {
    // The command's byte and the statement.
    if (m_packet > 0 && bytes + 1 > m_packet) raise(err::ReadOnlyRefused, packetTooBigText(bytes, m_packet));
}

QByteArray MySqlConnection::serverLimitStatement(size_t i) {
    const ReadBounds& b = readBounds();
    if (i >= b.serverVariables.size()) return {};
    const ReadBounds::ServerVariable& v = b.serverVariables[i];
    return QByteArrayLiteral("SET SESSION ") + v.name + " = " +
           QByteArray::number(qint64(std::max(1, b.seconds)) * v.perSecond);
}

// MariaDB counts seconds, MySQL milliseconds; on a server that knows
// neither variable (an older one) the statements have no limit of its own.
void MySqlConnection::applyServerLimit() {
    const ReadBounds& b = readBounds();
    const int want = std::max(1, b.seconds);
    if (want == m_serverLimit) return;
    m_serverLimits = false;
    for (size_t i = 0; i < b.serverVariables.size(); ++i) {
        const QByteArray set = serverLimitStatement(i);
        if (mysql_real_query(m_db, set.constData(), static_cast<unsigned long>(set.size())) == 0) {
            m_serverLimits = true;
            break;
        }
        if (mysql_errno(m_db) != ER_UNKNOWN_SYSTEM_VARIABLE) fail();
    }
    m_serverLimit = want;
}

bool MySqlConnection::killQuery(unsigned long thread, int seconds) const {
    MySqlParams p = m_params;
    p.connectTimeoutSeconds = std::min(p.connectTimeoutSeconds, seconds);
    p.readTimeoutSeconds = std::min(p.readTimeoutSeconds, seconds);
    p.writeTimeoutSeconds = std::min(p.writeTimeoutSeconds, seconds);
    MYSQL* killer = nullptr;
    try {
        killer = openHandle(p);
    } catch (const VbError&) {
        return false;
    }
    const QByteArray kill = "KILL QUERY " + QByteArray::number(quint64(thread));
    const bool ok = mysql_real_query(killer, kill.constData(), static_cast<unsigned long>(kill.size())) == 0 ||
                    mysql_errno(killer) == ER_NO_SUCH_THREAD;
    mysql_close(killer);
    return ok;
}

void MySqlConnection::close() {
    if (!m_db) return;
    mysql_close(m_db);
    m_db = nullptr;
    m_level = 0;
    m_lost = false;
    m_nest.clear();
}

// Nothing is expected from the server between statements: anything to read
// (its farewell error packet, or the end of the stream) means it closed the
// connection (restart, idle time-out, kill).
bool MySqlConnection::peerClosed() const {
    const my_socket fd = mysql_get_socket(m_db);
    if (fd < 0) return true;
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void MySqlConnection::checkAlive() {
    if (!m_lost && peerClosed()) m_lost = true;
    if (!m_lost) return;
    if (m_level > 0) {
        const QString detail = QStringLiteral("El servidor cerró la conexión.");
        m_nest.set(detail, false);
        raise(err::AdoProvider, kLostInTransaction + detail);
    }
    reconnect({});
}

void MySqlConnection::reconnect(const QString& cause) {
    const QString lost = QStringLiteral("Se perdió la conexión con el servidor MySQL y no se pudo restablecer. ");
    MYSQL* fresh = nullptr;
    try {
        fresh = openHandle(m_params, m_readOnly);
    } catch (const VbError& e) {
        raise(err::AdoProvider, lost + e.description() + (cause.isEmpty() ? QString() : u' ' + cause));
    }
    mysql_close(m_db);
    m_db = fresh;
    m_lost = false;
    try {
        setUpSession();
    } catch (const VbError& e) {
        m_lost = true;
        raise(err::AdoProvider, lost + e.description());
    }
}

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

// After an error inside a transaction the server may have rolled the whole
// transaction back (deadlock, lock wait time-out with
// innodb_rollback_on_timeout): a statement that changes nothing brings its
// state flags. An error packet carries none, so the flags read before the
// probe are those of the last statement that worked.
void MySqlConnection::fail(unsigned code, const char* message) {
    m_lastCode = code;
    m_lastText = QString::fromUtf8(message);
    // A read-only session stops any write, at prepare or at run: refused.
    if (m_readOnly && code == ER_CANT_EXECUTE_IN_READ_ONLY_TRANSACTION) raise(err::ReadOnlyRefused, readOnlyRefusedText());
    // Report SQL: a number past what the server holds (past 2^53 where
    // Access keeps its digits, a day number outside Access's dates) is
    // Access's overflow; the expressions the rewrite writes for Access's
    // other errors of a value (an argument out of range, a text that is no
    // number or date, a Null) fail alike, their number in their words.
    if (m_readOnly && code == ER_DATA_OUT_OF_RANGE) {
        const int number = accessErrorOfServerMessage(m_lastText);
        raise(number, vbErrorDescription(number));
    }
    // Report SQL too deep or too long for the server: said in Spanish, the
    // server's words kept.
    if (m_readOnly && tooComplex(code, message))
        raise(mysql::adoErrorNumber(code), engineTooComplexText(Engine::MySql, serverMessage(code, message)));
    QString detail = serverMessage(code, message);
    const QString serverWords = detail;
    if (connectionLost(code)) {
        m_lost = true;
        if (m_level > 0) {
            m_nest.set(detail, false);
            raise(err::AdoProvider, (m_committing ? kLostAtCommit : kLostInTransaction) + detail);
        }
        throw ConnectionLost(detail);
    }
    const bool lock = lockConflict(code);
    const bool overTime = code == kStatementTimeMariaDb || code == kStatementTimeMySql;
    if (overTime)
        detail = (m_readOnly ? readTimedOutText(std::max(1, m_serverLimit))
                             : QStringLiteral("La instrucción superó el tiempo máximo que el servidor MySQL admite y "
                                              "se detuvo."))
                 + QStringLiteral(" (") + detail + u')';
    // Said as the local file says it, the server's words kept for support.
    if (lock)
        detail = QStringLiteral("La base de datos está ocupada: otro puesto tiene tomados los registros que esta "
                                "operación necesita. Espere unos segundos y vuelva a intentarlo. (%1)")
                     .arg(detail);
    if (m_level > 0 && !m_nest.failed() && inServerTransaction()) {
        bool ended;
        if (mysql_real_query(m_db, "DO 0", 4) != 0) {
            ended = true;
            if (connectionLost(mysql_errno(m_db))) m_lost = true;
        } else {
            ended = !inServerTransaction();
        }
        if (ended) {
            m_nest.set(detail, lock);
            detail += FailedNest::endedByThisError();
        }
    }
    if (lock) throw LockConflict(mysql::adoErrorNumber(code), detail, serverWords);
    raise(overTime ? err::ReadTimedOut : mysql::adoErrorNumber(code), detail);
}

// One statement per text on a read-only session: anything after a ";" is
// refused; a closing ";" is dropped, with what follows it.
void keepOneStatement(sqltext::Statement& st) {
    for (qsizetype k = 0; k < st.size(); ++k) {
        if (st[k].kind != sqltext::Tok::Semicolon) continue;
        if (k + 1 < st.size()) raise(err::ReadOnlyRefused, readOnlyRefusedText());
        sqltext::TokenWriter out(st);
        out.carry(0, k);
        out.gapOf(k);
        out.finish(false);
        return;
    }
}

// The same of a text not rewritten from Access SQL, read as the session
// reads it (`backslash`: its backslash escapes).
QString oneStatement(const QString& sql, bool backslash) {
    TextPass pass(sql.size());
    sqltext::Statement st(sql, backslash, pass);
    keepOneStatement(st);
    return st.text();
}

QString MySqlConnection::statement(const QString& sql) const {
    if (sql.trimmed().isEmpty())
        raise(err::AdoEmptyCommand, QStringLiteral("El texto del comando está vacío."));
    // Report SQL past its length is refused before anything reads it; it is
    // one statement (the last rewrite of its tokens on a read-only session).
    if (m_readOnly) checkTextLength(sql);
    if (!m_accessSql) return m_readOnly ? oneStatement(sql, backslashEscapes()) : sql;
    return m_rewrites.rewrite(sql, backslashEscapes() ? Backslash::Escapes : Backslash::Plain);
}

qint64 MySqlConnection::execute(const QString& sql, const Params& params) {
    ensureOpen();
    if (m_readOnly) {
        const QString one = statement(sql);
        m_guard.startRead(false);
        preparedColumns(one);
        m_guard.refreshHidden();
        const auto release = qScopeGuard([this] {
            m_guard.viewsUnknown();
            m_guard.releaseUserLocks();
        });
        run(one, params);
        return 0;
    }
    const Result r = run(statement(sql), params);
    return r.hasRows ? 0 : r.affected;
}

QString MySqlConnection::serverText(const QString& sqlOrTable) const {
    const QString trimmed = sqlOrTable.trimmed();
    if (!isBareTableName(trimmed)) return statement(sqlOrTable);
    QString name = trimmed;
    if (name.size() > 2 &&
        ((name.startsWith(u'[') && name.endsWith(u']')) || (name.startsWith(u'`') && name.endsWith(u'`'))))
        name = name.mid(1, name.size() - 2);
    return QStringLiteral("SELECT * FROM ") + quoteName(name);
}

std::unique_ptr<Recordset> MySqlConnection::open(const QString& sqlOrTable, const Params& params, LockType lock) {
    ensureOpen();
    const QString sql = serverText(sqlOrTable);
    bool editable = lock != LockType::ReadOnly;
    if (!isBareTableName(sqlOrTable.trimmed())) editable = editable && parseSingleTableSelect(sql).has_value();
    if (m_readOnly) {
        if (params.isEmpty()) return readBounded(sql.toUtf8(), {}).rows;
        const QString& one = sql;
        m_guard.startRead(false);
        preparedColumns(one);
        m_guard.refreshHidden();
        const auto release = qScopeGuard([this] {
            m_guard.viewsUnknown();
            m_guard.releaseUserLocks();
        });
        return std::make_unique<MySqlRecordset>(weak_from_this(), run(one, params), false);
    }
    return std::make_unique<MySqlRecordset>(weak_from_this(), run(sql, params), editable);
}

// Whether the session's quoted text takes backslash escapes (its sql_mode).
bool MySqlConnection::backslashEscapes() const {
    if (!m_db) return !m_readOnly;  // as the session will be set up
    unsigned status = 0;
    mariadb_get_infov(m_db, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return !(status & SERVER_STATUS_NO_BACKSLASH_ESCAPES);
}

std::vector<QStringList> MySqlConnection::guardRows(const QByteArray& sql) {
    m_lastCode = 0;
    const Result r = query(sql);
    std::vector<QStringList> out;
    out.reserve(size_t(r.rows.size()));
    for (qsizetype i = 0; i < r.rows.size(); ++i) {
        QStringList row;
        for (int k = 0; k < r.columns.size(); ++k) row << r.rows.at(i, k).toString();
        out.push_back(std::move(row));
    }
    return out;
}

void MySqlConnection::abandon() noexcept {
    if (m_db) {
        static const QByteArray readOnly = QByteArrayLiteral("SET SESSION TRANSACTION READ ONLY");
        mysql_real_query(m_db, readOnly.constData(), static_cast<unsigned long>(readOnly.size()));
    }
    m_lost = true;
}

bool MySqlConnection::quietly(const QByteArray& sql) noexcept {
    if (!m_db || m_lost) return false;
    if (mysql_real_query(m_db, sql.constData(), static_cast<unsigned long>(sql.size())) == 0) return true;
    m_lost = true;
    return false;
}

MySqlConnection::Prepared MySqlConnection::prepareReport(const QString& one) {
    Prepared p;
    if (m_readOnly) p.scan = m_guard.checkText(one);
    const QByteArray text = one.toUtf8();
    if (m_readOnly) checkPacket(text.size());
    // On a read-only session what preparing tells is refused after what the
    // server says of its names (a procedure's CALL has no result set).
    guarded(true, [&] {
        p.names.clear();
        p.refusal.clear();
        MYSQL_STMT* st = mysql_stmt_init(m_db);
        if (!st) fail();
        StmtGuard guard{st};
        if (mysql_stmt_prepare(st, text.constData(), static_cast<unsigned long>(text.size()))) {
            // What it opened before it failed is not known.
            m_guard.viewsUnknown();
            fail(mysql_stmt_errno(st), mysql_stmt_error(st));
        }
        p.opening = m_guard.openings();
        MYSQL_RES* meta = mysql_stmt_result_metadata(st);
        if (!meta) {
            if (m_readOnly) p.refusal = readOnlyRefusedText();
            return Result{};
        }
        ResGuard metaGuard{meta};
        const unsigned n = mysql_num_fields(meta);
        const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
        for (unsigned i = 0; i < n; ++i) {
            const MYSQL_FIELD& f = fields[i];
            if (m_readOnly && p.refusal.isEmpty()) {
                // Where the column comes from, past aliases and derived names.
                p.refusal = reportsql::secretResultColumn(QString::fromUtf8(f.org_table, int(f.org_table_length)),
                                                          QString::fromUtf8(f.org_name, int(f.org_name_length)));
            }
            p.names << QString::fromUtf8(f.name, int(f.name_length));
        }
        return Result{};
    });
    return p;
}

// The views this prepare opens are views of the statement it is asked for
// (its FROM clauses and WITH clause, rewritten alike), which that
// statement's own prepare opens too: the guard, which counts the views
// opened since it last read the session's count as the statement's, counts
// nothing the statement does not open.
std::vector<ColumnKind> MySqlConnection::columnKindsOf(const QString& probe, TextPass& pass) {
    ensureUsable();
    // Nothing is prepared that the guard would not let the statement be.
    if (!reportsql::scanMySql(probe, backslashEscapes(), pass).refusal.isEmpty()) return {};
    const QByteArray utf8 = probe.toUtf8();
    checkPacket(utf8.size());
    std::vector<ColumnKind> kinds;
    guarded(true, [&] {
        kinds.clear();
        MYSQL_STMT* st = mysql_stmt_init(m_db);
        if (!st) fail();
        StmtGuard guard{st};
        if (mysql_stmt_prepare(st, utf8.constData(), static_cast<unsigned long>(utf8.size()))) {
            // The session's failures (lost, interrupted, a lock waited for
            // too long) are the read's; the text's own (a column of the
            // query around it, an alias) leave the columns untold.
            const unsigned code = mysql_stmt_errno(st);
            if (code >= CR_MIN_ERROR || code == ER_LOCK_WAIT_TIMEOUT || code == ER_LOCK_DEADLOCK ||
                code == ER_QUERY_INTERRUPTED || code == ER_STATEMENT_TIMEOUT || code == ER_OUTOFMEMORY ||
                code == ER_OUT_OF_RESOURCES)
                fail(code, mysql_stmt_error(st));
            return Result{};
        }
        MYSQL_RES* meta = mysql_stmt_result_metadata(st);
        if (!meta) return Result{};
        ResGuard metaGuard{meta};
        const unsigned n = mysql_num_fields(meta);
        const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
        for (unsigned i = 0; i < n; ++i) {
            switch (fields[i].type) {
            case MYSQL_TYPE_DATE:
            case MYSQL_TYPE_NEWDATE:
            case MYSQL_TYPE_DATETIME:
            case MYSQL_TYPE_DATETIME2:
            case MYSQL_TYPE_TIMESTAMP:
            case MYSQL_TYPE_TIMESTAMP2: kinds.push_back(ColumnKind::Date); break;
            case MYSQL_TYPE_DECIMAL:
            case MYSQL_TYPE_NEWDECIMAL:
                // The company's Currency columns are DECIMAL(19,4); one of no
                // decimals holds whole numbers.
                kinds.push_back(fields[i].decimals > 0 ? ColumnKind::Currency : ColumnKind::Number);
                break;
            case MYSQL_TYPE_TINY:
            case MYSQL_TYPE_SHORT:
            case MYSQL_TYPE_LONG:
            case MYSQL_TYPE_INT24:
            case MYSQL_TYPE_LONGLONG:
            case MYSQL_TYPE_FLOAT:
            case MYSQL_TYPE_DOUBLE:
            case MYSQL_TYPE_YEAR: kinds.push_back(ColumnKind::Number); break;
            case MYSQL_TYPE_VARCHAR:
            case MYSQL_TYPE_VAR_STRING:
            case MYSQL_TYPE_STRING:
            case MYSQL_TYPE_TINY_BLOB:
            case MYSQL_TYPE_MEDIUM_BLOB:
            case MYSQL_TYPE_LONG_BLOB:
            case MYSQL_TYPE_BLOB:
                // A text unless of the binary character set (63).
                kinds.push_back(fields[i].charsetnr == 63 ? ColumnKind::Other : ColumnKind::Text);
                break;
            default: kinds.push_back(ColumnKind::Other);
            }
        }
        return Result{};
    });
    return kinds;
}

QStringList MySqlConnection::preparedColumns(const QString& sql) {
    ensureUsable();
    const QString& one = sql;
    const Prepared p = prepareReport(one);
    if (m_readOnly) {
        m_guard.checkServer(one, p.scan);
        if (!p.refusal.isEmpty()) raise(err::ReadOnlyRefused, p.refusal);
    }
    return p.names;
}

Result MySqlConnection::run(const QString& sql, const Params& params) {
    ensureUsable();
    const QByteArray text = sql.toUtf8();
    Result r = guarded(repeatable(text), [&] { return params.isEmpty() ? query(text) : prepared(text, params); });
    if (m_level > 0 && !r.hasRows && r.affected > 0) seam::reach(seam::Point::Write, Engine::MySql);
    return r;
}

void MySqlConnection::drainResults() {
    while (mysql_more_results(m_db)) {
        if (mysql_next_result(m_db) > 0) fail();
        if (MYSQL_RES* extra = mysql_store_result(m_db)) mysql_free_result(extra);
    }
}

Result MySqlConnection::query(const QByteArray& sql) {
    if (mysql_real_query(m_db, sql.constData(), static_cast<unsigned long>(sql.size()))) fail();
    Result r;
    MYSQL_RES* res = mysql_store_result(m_db);
    if (!res) {
        if (mysql_field_count(m_db) != 0) fail();
        r.affected = static_cast<qint64>(mysql_affected_rows(m_db));
        noteInsertId(mysql_insert_id(m_db));
        drainResults();
        return r;
    }
    ResGuard guard{res};
    const unsigned n = mysql_num_fields(res);
    const MYSQL_FIELD* fields = mysql_fetch_fields(res);
    r.hasRows = true;
    r.columns.reserve(n);
    for (unsigned i = 0; i < n; ++i) r.columns.append(mysql::columnOf(fields[i]));
    r.rows.setWidth(int(n));
    r.rows.reserve(static_cast<qsizetype>(mysql_num_rows(res)));
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        QVariant* values = r.rows.appendRow();
        for (unsigned i = 0; i < n; ++i)
            if (row[i]) values[i] = mysql::decodeText(r.columns.at(i), row[i], lengths[i]);
    }
    drainResults();
    return r;
}

Result MySqlConnection::prepared(const QByteArray& sql, const Params& params) {
    MYSQL_STMT* st = mysql_stmt_init(m_db);
    if (!st) fail();
    StmtGuard guard{st};
    const auto failStmt = [this, st]() { fail(mysql_stmt_errno(st), mysql_stmt_error(st)); };
    if (mysql_stmt_prepare(st, sql.constData(), static_cast<unsigned long>(sql.size()))) failStmt();
    if (mysql_stmt_param_count(st) != static_cast<unsigned long>(params.size()))
        raise(err::AdoSyntax, QStringLiteral("La sentencia tiene %1 parámetros y se dieron %2 valores.")
                                  .arg(mysql_stmt_param_count(st))
                                  .arg(params.size()));
    ParamBinds binds(params);
    if (mysql_stmt_bind_param(st, binds.data())) failStmt();
    if (mysql_stmt_execute(st)) failStmt();

    Result r;
    const unsigned n = mysql_stmt_field_count(st);
    if (n == 0) {
        r.affected = static_cast<qint64>(mysql_stmt_affected_rows(st));
        noteInsertId(mysql_stmt_insert_id(st));
        return r;
    }
    const my_bool on = 1;
    mysql_stmt_attr_set(st, STMT_ATTR_UPDATE_MAX_LENGTH, &on);
    if (mysql_stmt_store_result(st)) failStmt();
    MYSQL_RES* meta = mysql_stmt_result_metadata(st);
    if (!meta) failStmt();
    ResGuard metaGuard{meta};
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    r.hasRows = true;

    std::vector<OutColumn> out(n);
    std::vector<MYSQL_BIND> bind(n);
    for (unsigned i = 0; i < n; ++i) {
        const MYSQL_FIELD& f = fields[i];
        r.columns.append(mysql::columnOf(f));
        OutColumn& o = out[i];
        MYSQL_BIND& b = bind[i];
        b = MYSQL_BIND{};
        b.is_null = &o.isNull;
        b.length = &o.length;
        b.error = &o.error;
        switch (f.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
            o.kind = OutColumn::Kind::Int;
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &o.i;
            b.is_unsigned = (f.flags & UNSIGNED_FLAG) ? 1 : 0;
            break;
        case MYSQL_TYPE_FLOAT:
            o.kind = OutColumn::Kind::Float;
            b.buffer_type = MYSQL_TYPE_FLOAT;
            b.buffer = &o.f;
            break;
        case MYSQL_TYPE_DOUBLE:
            o.kind = OutColumn::Kind::Double;
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &o.d;
            break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_TIME:
            o.kind = OutColumn::Kind::Time;
            b.buffer_type = f.type == MYSQL_TYPE_NEWDATE ? MYSQL_TYPE_DATE : f.type;
            b.buffer = &o.t;
            break;
        default:
            o.kind = OutColumn::Kind::Bytes;
            o.bytes.resize(qsizetype(std::max<unsigned long>(f.max_length, 64)) + 1);
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = o.bytes.data();
            b.buffer_length = static_cast<unsigned long>(o.bytes.size());
            break;
        }
    }
    if (mysql_stmt_bind_result(st, bind.data())) failStmt();
    r.rows.setWidth(int(n));
    r.rows.reserve(static_cast<qsizetype>(mysql_stmt_num_rows(st)));
    for (;;) {
        const int rc = mysql_stmt_fetch(st);
        if (rc == MYSQL_NO_DATA) break;
        if (rc == 1) failStmt();
        QVariant* values = r.rows.appendRow();
        for (unsigned i = 0; i < n; ++i) {
            OutColumn& o = out[i];
            if (o.isNull) continue;
            const mysql::Column& c = r.columns.at(i);
            switch (o.kind) {
            case OutColumn::Kind::Int:
                values[i] = mysql::integerValue(o.i, c);
                break;
            case OutColumn::Kind::Float: {
                // Shortest text of the single, so 0.1 reads 0.1 as with a plain query.
                char text[32];
                const auto res = std::to_chars(text, text + sizeof text, o.f);
                values[i] = QByteArray(text, res.ptr - text).toDouble();
                break;
            }
            case OutColumn::Kind::Double:
                values[i] = o.d;
                break;
            case OutColumn::Kind::Time:
                values[i] = mysql::timeValue(o.t, c);
                break;
            case OutColumn::Kind::Bytes:
                if (o.length > bind[i].buffer_length) {
                    QByteArray whole(qsizetype(o.length), Qt::Uninitialized);
                    MYSQL_BIND wb{};
                    unsigned long got = 0;
                    wb.buffer_type = MYSQL_TYPE_STRING;
                    wb.buffer = whole.data();
                    wb.buffer_length = o.length;
                    wb.length = &got;
                    if (mysql_stmt_fetch_column(st, &wb, i, 0)) failStmt();
                    values[i] = mysql::decodeText(c, whole.constData(), o.length);
                } else {
                    values[i] = mysql::decodeText(c, o.bytes.constData(), o.length);
                }
                break;
            }
        }
    }
    return r;
}

// Rows are read as they come (the server streams them), up to the bound:
// a statement with more rows is cut and ended on the server (KILL QUERY
// through a connection of its own) before what is left of its result is
// freed, since freeing an unfinished result reads all of it. Every wait for
// the server goes through the non-blocking calls, so that the person
// waiting sees the screen breathe and can stop the statement, which is then
// ended on the server the same way; so is one that outlives the time limit
// (the server's own limit ends it first where the server has one). A
// statement that stops is never run again.
ReadRows MySqlConnection::readBounded(const QByteArray& text, const ReadWatch& watch, const ReadBudget& budget) {
    ensureUsable();
    if (m_reading) raise(err::AdoProvider, readBusyText());
    const QString one = QString::fromUtf8(text);
    m_guard.startRead(budget.laterRead);
    // Checked and run on the session it was prepared on: a session opened
    // again meanwhile (the server ended the last one) prepares it anew.
    Prepared p;
    int prepares = 0, turnedDown = 0;
    // After the server turned the compound statement down: checked by the
    // look-ups (once), and sent bare when it runs no such statement; a
    // looked-up read turned down is prepared again (`again`) for new
    // look-ups, which count the views its prepare opens.
    bool longWay = false, bare = false, again = false;
    std::optional<Check> checked;
    for (;;) {
        if (prepares == 0 || again || m_guard.openings() != p.opening) {
            if (!std::exchange(again, false) && ++prepares > 3)
                raise(err::AdoProvider, QStringLiteral("Se perdió la conexión con el servidor MySQL una y otra vez "
                                                       "mientras se revisaba la consulta del reporte."));
            p = prepareReport(one);
            if (!p.refusal.isEmpty()) {
                m_guard.checkServer(one, p.scan);
                raise(err::ReadOnlyRefused, p.refusal);
            }
        }
        const Check check =
            checked ? *checked : longWay ? Check::LookedUp : m_guard.checkOf(p.scan, budget.laterRead);
        if (check == Check::LookedUp && !checked) m_guard.checkServer(one, p.scan, longWay);
        m_guard.refreshHidden();
        if (m_guard.openings() != p.opening) {
            checked.reset();
            continue;
        }
        const bool wrapped = !bare && m_guard.textReleasesLocks();
        try {
            std::optional<qint64> viewsAfter;
            ReadRows out = stream(wrapped ? m_guard.textToSend(one, check, p.scan) : one.toUtf8(), watch, budget,
                                  wrapped, &viewsAfter);
            m_guard.readEnded(check, p.scan, wrapped ? viewsAfter : std::nullopt);
            return out;
        } catch (const GuardRetry& r) {
            // Sent bare, a looked-up read keeps its look-ups. Turned down by
            // the server's check (what it reads changed since the look-ups,
            // or as it ran), it is looked up again, a few times at most.
            if (r.bare && check != Check::InStatement) checked = check;
            if (!r.bare) {
                checked.reset();
                if (r.afterRead) m_guard.viewsUnknown();
                if (check != Check::InStatement) {
                    if (++turnedDown > 2) raise(err::ReadOnlyRefused, mysqlguard::changedWhileReadRefusedText());
                    again = true;
                }
            }
            longWay = true;
            bare = bare || r.bare;
        } catch (...) {
            m_guard.viewsUnknown();
            throw;
        }
    }
}

ReadRows MySqlConnection::stream(const QByteArray& sql, const ReadWatch& watch, const ReadBudget& budget,
                                 bool wrapped, std::optional<qint64>* viewsAfter) {
    checkPacket(sql.size());
    applyServerLimit();
    const ReadBounds bounds = readBounds();
    const int seconds = std::max(1, bounds.seconds);
    // Where the server ends the statement itself, its error comes first.
    // What preparing the text took is already spent.
    const TextWatch* preparing = TextWatch::current();
    const qint64 deadlineMs =
        qint64(seconds) * 1000 + (m_serverLimits ? kGraceMs : 0) - (preparing ? preparing->elapsedMs() : 0);
    const qint64 limit = budget.rowsUnder(bounds);
    const qint64 byteLimit = budget.bytesUnder(bounds);

    m_reading = true;
    // Cleared when nothing of the statement ran, or when the guard's
    // compound statement ran to its end, letting go of them itself.
    bool mayHoldLocks = true;
    const auto done = qScopeGuard([&] {
        m_reading = false;
        m_breathing = false;
        if (mayHoldLocks) m_guard.releaseUserLocks();
    });
    enum class Stop { None, Cancelled, TimedOut, Cut };
    Stop stop = Stop::None;
    bool killed = false;
    bool severed = false;
    QElapsedTimer clock, lastBreath, lastLook, sinceKill;
    clock.start();
    const unsigned long thread = mysql_thread_id(m_db);

    // The socket is shut: whatever the library waits for ends in a lost connection.
    const auto sever = [&] {
        severed = true;
        m_lost = true;
        ::shutdown(mysql_get_socket(m_db), SHUT_RDWR);
    };
    const auto kill = [&] {
        if (killed) return;
        killed = true;
        sinceKill.start();
        // Someone is waiting (a press of "Cancelar", the time limit): a
        // server that does not take the KILL within about a second is given
        // up on, and the session cut instead.
        if (!killQuery(thread, 1)) sever();
    };
    // The person waiting and the clock; the statement is stopped once.
    const auto look = [&] {
        lastLook.start();
        if (watch.breathe && (!lastBreath.isValid() || lastBreath.elapsed() >= kBreathMs)) {
            lastBreath.start();
            m_breathing = true;
            const TextWatch::Unwatched unwatched;
            try {
                watch.breathe();
            } catch (...) {
            }
            m_breathing = false;
        }
        if (stop == Stop::None) {
            if (watch.cancelled && watch.cancelled()) stop = Stop::Cancelled;
            else if (clock.elapsed() >= deadlineMs) stop = Stop::TimedOut;
            if (stop != Stop::None) kill();
        } else if (killed && !severed && sinceKill.elapsed() >= kGraceMs) {
            sever();  // the server did not end it in time
        }
    };
    // Waits until the socket is ready for what the library asks.
    const auto wait = [&](int status) -> int {
        pollfd p{mysql_get_socket(m_db), 0, 0};
        if (status & MYSQL_WAIT_READ) p.events |= POLLIN;
        if (status & MYSQL_WAIT_WRITE) p.events |= POLLOUT;
        if (status & MYSQL_WAIT_EXCEPT) p.events |= POLLPRI;
        for (;;) {
            p.revents = 0;
            const int n = ::poll(&p, 1, kSliceMs);
            if (n > 0) {
                // A closed or failed socket: let the library try and find out.
                if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
                    return status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT);
                int ready = 0;
                if (p.revents & POLLIN) ready |= MYSQL_WAIT_READ;
                if (p.revents & POLLOUT) ready |= MYSQL_WAIT_WRITE;
                if (p.revents & POLLPRI) ready |= MYSQL_WAIT_EXCEPT;
                if (ready) return ready;
            } else if (n < 0 && errno != EINTR) {
                sever();
            }
            look();
        }
    };
    // A failure as the person waiting should read it; the session is
    // opened again before its next statement when it was lost.
    const auto failed = [&](unsigned code, const QByteArray& message) {
        if (connectionLost(code)) m_lost = true;
        if (stop == Stop::Cancelled) raise(err::ReadCancelled, readCancelledText());
        if (stop == Stop::TimedOut) raise(err::ReadTimedOut, readTimedOutText(seconds));
        if (code == CR_NET_PACKET_TOO_LARGE) raise(mysql::adoErrorNumber(code), valueTooBigText(bounds.valueBytes));
        try {
            fail(code, message.constData());
        } catch (const ConnectionLost& lost) {
            raise(err::AdoProvider, reportLostText() + lost.detail());
        }
    };

    int err = 0;
    int status = mysql_real_query_start(&err, m_db, sql.constData(), static_cast<unsigned long>(sql.size()));
    while (status) status = mysql_real_query_cont(&err, m_db, wait(status));
    if (err) {
        const unsigned code = mysql_errno(m_db);
        if (wrapped && stop == Stop::None) {
            const auto retry = m_guard.retry(code, QString::fromUtf8(mysql_error(m_db)));
            if (retry != mysqlguard::ReportGuard::Retry::No) {
                mayHoldLocks = false;
                throw GuardRetry{retry == mysqlguard::ReportGuard::Retry::Bare};
            }
        }
        failed(code, mysql_error(m_db));
    }
    MYSQL_RES* res = mysql_use_result(m_db);
    if (!res) {
        if (mysql_field_count(m_db) != 0) failed(mysql_errno(m_db), mysql_error(m_db));
        // What the compound statement has left to say is not read: the
        // session is opened again.
        if (wrapped) m_lost = true;
        raise(err::ReadOnlyRefused, readOnlyRefusedText());
    }

    Result r;
    const unsigned n = mysql_num_fields(res);
    const MYSQL_FIELD* fields = mysql_fetch_fields(res);
    r.hasRows = true;
    r.columns.reserve(n);
    for (unsigned i = 0; i < n; ++i) r.columns.append(mysql::columnOf(fields[i]));
    r.rows.setWidth(int(n));
    unsigned code = 0;
    QByteArray message;
    qint64 bytes = 0;
    for (;;) {
        if (stop != Stop::None) break;
        MYSQL_ROW row = nullptr;
        status = mysql_fetch_row_start(&row, res);
        while (status) status = mysql_fetch_row_cont(&row, res, wait(status));
        if (!row) {
            code = mysql_errno(m_db);
            message = mysql_error(m_db);
            break;
        }
        const unsigned long* lengths = mysql_fetch_lengths(res);
        qint64 rowBytes = heldRowBytes(n);
        for (unsigned i = 0; i < n; ++i)
            if (row[i]) rowBytes += mysql::heldBytes(r.columns.at(i), lengths[i]);
        if (r.rows.size() >= limit || bytes + rowBytes > byteLimit) {
            stop = Stop::Cut;
            break;
        }
        bytes += rowBytes;
        QVariant* values = r.rows.appendRow();
        for (unsigned i = 0; i < n; ++i)
            if (row[i]) values[i] = mysql::decodeText(r.columns.at(i), row[i], lengths[i]);
        // Rows that come just inside the wait's slice never let it run out:
        // the clock, not the count, says when to look.
        if (!lastLook.isValid() || lastLook.elapsed() >= kBreathMs) look();
    }
    const bool late = clock.elapsed() >= qint64(seconds) * 1000;
    if (stop != Stop::None) kill();
    if (code == CR_SERVER_LOST && stop == Stop::None && !severed) {
        // The library drops the connection when a row is longer than its
        // largest packet, and says only that the connection was lost. Lost
        // in the middle of the rows while the server still answers is that
        // (a server that ends a session says why; one that went away does
        // not answer).
        killed = true;
        if (killQuery(thread, 1)) code = CR_NET_PACKET_TOO_LARGE;
    }
    // The session is opened again before its next statement.
    if (code == CR_NET_PACKET_TOO_LARGE) m_lost = true;
    // What is left of an unfinished result is read and dropped here.
    status = mysql_free_result_start(res);
    while (status) status = mysql_free_result_cont(res, wait(status));
    // The rest of the compound statement: the user locks let go, the count
    // of views opened (its last result), and its end.
    std::optional<qint64> counted;
    if (wrapped && !severed && !m_lost) {
        bool ended = code == 0 && stop == Stop::None;
        while (mysql_more_results(m_db)) {
            int next = 0;
            status = mysql_next_result_start(&next, m_db);
            while (status) status = mysql_next_result_cont(&next, m_db, wait(status));
            if (next > 0) {
                if (ended) {
                    code = mysql_errno(m_db);
                    message = mysql_error(m_db);
                }
                ended = false;
                if (connectionLost(mysql_errno(m_db))) m_lost = true;
                break;
            }
            if (next < 0) break;
            if (MYSQL_RES* extra = mysql_use_result(m_db)) {
                MYSQL_ROW row = nullptr;
                status = mysql_fetch_row_start(&row, extra);
                while (status) status = mysql_fetch_row_cont(&row, extra, wait(status));
                bool number = false;
                const qint64 n = row && row[0] ? QByteArray(row[0]).toLongLong(&number) : 0;
                counted = number ? std::optional<qint64>(n) : std::nullopt;
                status = mysql_free_result_start(extra);
                while (status) status = mysql_free_result_cont(extra, wait(status));
            }
        }
        if (ended) mayHoldLocks = false;
        if (ended && viewsAfter) *viewsAfter = counted;
    }
    // The server ends some statements at its own limit without an error
    // (BENCHMARK answers 0), and rows may come once the limit has passed:
    // what arrives that late is a stopped read, never a result.
    if (code == 0 && late && (stop == Stop::None || stop == Stop::Cut)) stop = Stop::TimedOut;
    // The guard's check after the read said no: its rows are dropped.
    if (wrapped && stop == Stop::None && code != 0 &&
        m_guard.retry(code, QString::fromUtf8(message)) == mysqlguard::ReportGuard::Retry::LongWay)
        throw GuardRetry{false, true};
    if (stop == Stop::Cancelled || stop == Stop::TimedOut || code != 0) failed(code, message);
    ReadRows out;
    out.cut = stop == Stop::Cut;
    out.bytes = bytes;
    out.rows = std::make_unique<MySqlRecordset>(weak_from_this(), std::move(r), false);
    return out;
}

bool MySqlConnection::inServerTransaction() const {
    unsigned status = 0;
    mariadb_get_infov(m_db, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return (status & SERVER_STATUS_IN_TRANS) != 0;
}

// Level 1 is a server transaction, deeper levels are savepoints. A DDL
// statement (CREATE, ALTER, DROP, ...) commits the open transaction implicitly
// and drops its savepoints; the schema upgrade runs its DDL outside any
// transaction. Ending a level the server already committed does nothing.
int MySqlConnection::beginTrans() {
    ensureUsable();
    if (m_level == 0) {
        guarded(true, [&] { return query("START TRANSACTION"); });
    } else {
        const QByteArray savepoint = QByteArrayLiteral("SAVEPOINT pellavo_sp") + QByteArray::number(m_level + 1);
        guarded(false, [&] { return query(savepoint); });
    }
    return ++m_level;
}

void MySqlConnection::commitTrans() {
    ensureOpen();
    if (m_level == 0) raise(err::AdoNoTransaction, QStringLiteral("No hay ninguna transacción abierta."));
    ensureUsable();
    if (m_level == 1) {
        struct Committing {
            bool& flag;
            explicit Committing(bool& f) : flag(f) { flag = true; }
            ~Committing() { flag = false; }
        } committing(m_committing);
        seam::reach(seam::Point::Commit, Engine::MySql);
        guarded(false, [&] { return query("COMMIT"); });
    } else if (inServerTransaction()) {
        const QByteArray release = QByteArrayLiteral("RELEASE SAVEPOINT pellavo_sp") + QByteArray::number(m_level);
        guarded(false, [&] { return query(release); });
    }
    --m_level;
}

// Never refused for a lost connection: the server drops the transaction
// with the connection.
void MySqlConnection::rollbackTrans() {
    ensureOpen();
    if (m_level == 0) raise(err::AdoNoTransaction, QStringLiteral("No hay ninguna transacción abierta."));
    struct Leave {
        MySqlConnection& c;
        ~Leave() {
            if (--c.m_level == 0) c.m_nest.clear();
        }
    } leave{*this};
    if (!m_lost && peerClosed()) m_lost = true;
    if (m_nest.failed() || m_lost) return;
    try {
        if (m_level == 1) {
            query("ROLLBACK");
        } else if (inServerTransaction()) {
            const QByteArray name = QByteArrayLiteral("pellavo_sp") + QByteArray::number(m_level);
            query("ROLLBACK TO SAVEPOINT " + name);
            query("RELEASE SAVEPOINT " + name);
        }
    } catch (const VbError&) {
        if (!m_lost) throw;
    }
}

QString MySqlConnection::quote(const QVariant& v) const {
    if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QString::number(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!qIsFinite(d)) return QStringLiteral("NULL");
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime: {
        const QString text = isoTextOfDate(v);
        return text.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return b.isEmpty() ? QStringLiteral("''") : QStringLiteral("X'") + QString::fromLatin1(b.toHex()) + QLatin1Char('\'');
    }
    default:
        break;
    }
    ensureOpen();
    const QByteArray text = v.toString().toUtf8();
    QByteArray escaped(text.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long n = mysql_real_escape_string(m_db, escaped.data(), text.constData(),
                                                     static_cast<unsigned long>(text.size()));
    escaped.truncate(qsizetype(n));
    // A quote escaped as '' reads the same to the server and to the Access
    // rewrite (under NO_BACKSLASH_ESCAPES quotes come doubled already).
    unsigned status = 0;
    mariadb_get_infov(m_db, MARIADB_CONNECTION_SERVER_STATUS, &status);
    if (!(status & SERVER_STATUS_NO_BACKSLASH_ESCAPES)) escaped.replace("\\'", "''");
    return QLatin1Char('\'') + QString::fromUtf8(escaped) + QLatin1Char('\'');
}

bool MySqlConnection::tableExists(const QString& table) {
    const Result r = run(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables "
                                        "WHERE table_schema = DATABASE() AND LOWER(table_name) = LOWER(?)"),
                         {table});
    return r.rows.value(0, 0).toLongLong() > 0;
}

QStringList MySqlConnection::columnNames(const QString& table) {
    const Result r = run(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                        "WHERE table_schema = DATABASE() AND LOWER(table_name) = LOWER(?) "
                                        "ORDER BY ordinal_position"),
                         {table});
    QStringList names;
    for (qsizetype i = 0; i < r.rows.size(); ++i) names.append(r.rows.at(i, 0).toString());
    return names;
}

// ---------------------------------------------------------------- recordset

MySqlRecordset::MySqlRecordset(std::weak_ptr<MySqlConnection> conn, Result result, bool updatable)
    : m_conn(std::move(conn)), m_columns(std::move(result.columns)), m_rows(std::move(result.rows)),
      m_deleted(size_t(m_rows.size()), false), m_open(result.hasRows) {
    m_fieldNames.reserve(m_columns.size());
    for (const mysql::Column& c : std::as_const(m_columns)) m_fieldNames.append(c.name);
    // Updatable when every column comes straight from one table.
    if (updatable && !m_columns.isEmpty()) {
        const mysql::Column& first = m_columns.first();
        bool oneTable = !first.orgTable.isEmpty();
        for (const mysql::Column& c : std::as_const(m_columns))
            if (c.orgTable != first.orgTable || c.db != first.db || c.orgName.isEmpty()) oneTable = false;
        if (oneTable) {
            m_updatable = true;
            m_db = first.db;
            m_table = first.orgTable;
            for (int i = 0; i < m_columns.size(); ++i) {
                if (m_columns.at(i).flags & PRI_KEY_FLAG) m_key.append(i);
                if (m_columns.at(i).flags & AUTO_INCREMENT_FLAG) m_autoInc = i;
            }
        }
    }
    m_pos = nextVisible(-1);
}

void MySqlRecordset::ensureOpen() const {
    if (!m_open) raise(err::ObjectClosed);
}

void MySqlRecordset::close() {
    m_open = false;
    m_edit = Edit::None;
    // The rows' memory goes now, not with the object (see SqliteRecordset::close).
    m_rows = {};
    std::vector<bool>().swap(m_deleted);
    m_pos = 0;
}

int MySqlRecordset::nextVisible(int from) const {
    int i = from + 1;
    while (i < m_rows.size() && m_deleted[size_t(i)]) ++i;
    return std::min<int>(i, int(m_rows.size()));
}

int MySqlRecordset::previousVisible(int from) const {
    int i = from - 1;
    while (i >= 0 && m_deleted[size_t(i)]) --i;
    return std::max(i, -1);
}

bool MySqlRecordset::eof() const {
    ensureOpen();
    if (m_edit == Edit::Adding) return false;
    return m_pos >= m_rows.size();
}

bool MySqlRecordset::bof() const {
    ensureOpen();
    if (m_edit == Edit::Adding) return false;
    return m_pos < 0 || nextVisible(-1) >= m_rows.size();
}

bool MySqlRecordset::hasCurrent() const {
    return m_pos >= 0 && m_pos < m_rows.size() && !m_deleted[size_t(m_pos)];
}

// Moving away from an edited row stores it first.
void MySqlRecordset::leaveEdit() {
    if (m_edit == Edit::None) return;
    const bool untouchedNew = m_edit == Edit::Adding && !m_stored &&
                              std::none_of(m_changed.begin(), m_changed.end(), [](bool c) { return c; });
    if (untouchedNew)
        cancelUpdate();
    else
        update();
}

void MySqlRecordset::moveNext() {
    ensureOpen();
    leaveEdit();
    if (m_pos >= m_rows.size()) raise(err::BofOrEof);
    m_pos = nextVisible(m_pos);
}

void MySqlRecordset::movePrevious() {
    ensureOpen();
    leaveEdit();
    if (m_pos < 0) raise(err::BofOrEof);
    m_pos = previousVisible(m_pos);
}

void MySqlRecordset::moveFirst() {
    ensureOpen();
    leaveEdit();
    const int first = nextVisible(-1);
    if (first >= m_rows.size()) raise(err::BofOrEof);
    m_pos = first;
}

void MySqlRecordset::moveLast() {
    ensureOpen();
    leaveEdit();
    const int last = previousVisible(int(m_rows.size()));
    if (last < 0) raise(err::BofOrEof);
    m_pos = last;
}

qint64 MySqlRecordset::recordCount() {
    ensureOpen();
    return std::count(m_deleted.begin(), m_deleted.end(), false);
}

void MySqlRecordset::checkColumn(int index) const {
    ensureOpen();
    if (index < 0 || index >= m_columns.size()) raise(err::SubscriptOutOfRange);
}

QVariant MySqlRecordset::value(int index) const {
    checkColumn(index);
    if (m_edit == Edit::Adding) {
        // Reading the auto-numbered key of a new row stores the row to learn it.
        if (index == m_autoInc && !m_stored && !m_changed[size_t(index)])
            const_cast<MySqlRecordset*>(this)->storeNew();
        return m_buffer.at(index);
    }
    if (!hasCurrent()) raise(err::BofOrEof);
    if (m_edit == Edit::Changing) return m_buffer.at(index);
    return m_rows.at(m_pos, index);
}

MySqlConnection& MySqlRecordset::connection() const {
    const std::shared_ptr<MySqlConnection> conn = m_conn.lock();
    if (!conn || !conn->isOpen()) raise(err::ObjectClosed);
    return *conn;
}

void MySqlRecordset::ensureUpdatable() const {
    ensureOpen();
    if (!m_updatable)
        raise(err::NotUpdatable,
              QStringLiteral("El conjunto de registros no admite cambios: se abrió de solo lectura o no sale de "
                             "una sola tabla."));
}

QString MySqlRecordset::tableRef() const {
    return m_db.isEmpty() ? quoteName(m_table) : quoteName(m_db) + QLatin1Char('.') + quoteName(m_table);
}

QString MySqlRecordset::locate(const Row& row, Params& params) const {
    QStringList terms;
    const auto add = [&](int i) {
        terms.append(quoteName(m_columns.at(i).orgName) + QStringLiteral(" <=> ?"));
        params.append(row.at(i));
    };
    if (!m_key.isEmpty()) {
        for (int i : m_key) add(i);
    } else {
        // Keyless table: every original value. Single-precision columns do not
        // compare exactly with the value read back, so they are left out.
        for (int i = 0; i < m_columns.size(); ++i)
            if (m_columns.at(i).type != MYSQL_TYPE_FLOAT) add(i);
        if (terms.isEmpty())
            for (int i = 0; i < m_columns.size(); ++i) add(i);
    }
    return terms.join(QStringLiteral(" AND "));
}

Row MySqlRecordset::reread(const QString& where, const Params& params) const {
    QStringList names;
    for (const mysql::Column& c : m_columns) names.append(quoteName(c.orgName));
    Result r = connection().run(QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                                    QStringLiteral(" FROM ") + tableRef() + QStringLiteral(" WHERE ") + where +
                                    QStringLiteral(" LIMIT 1"),
                                params);
    return r.rows.isEmpty() ? Row() : r.rows.row(0);
}

void MySqlRecordset::addNew() {
    ensureUpdatable();
    leaveEdit();
    m_posBeforeAdd = m_pos;
    m_edit = Edit::Adding;
    m_buffer = Row(m_columns.size());
    m_changed.assign(size_t(m_columns.size()), false);
    m_stored = false;
}

void MySqlRecordset::setValue(int index, const QVariant& value) {
    checkColumn(index);
    ensureUpdatable();
    if (m_edit == Edit::None) {
        if (!hasCurrent()) raise(err::BofOrEof);
        m_edit = Edit::Changing;
        m_buffer = m_rows.row(m_pos);
        m_changed.assign(size_t(m_columns.size()), false);
    }
    m_buffer[index] = value;
    m_changed[size_t(index)] = true;
}

void MySqlRecordset::storeNew() {
    QStringList names;
    QStringList marks;
    Params params;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (!m_changed[size_t(i)]) continue;
        names.append(quoteName(m_columns.at(i).orgName));
        marks.append(QStringLiteral("?"));
        params.append(m_buffer.at(i));
    }
    MySqlConnection& conn = connection();
    conn.run(QStringLiteral("INSERT INTO ") + tableRef() + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                 QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
             params);
    if (m_autoInc >= 0 && !m_changed[size_t(m_autoInc)]) m_buffer[m_autoInc] = conn.lastInsertId();
    m_stored = true;
    m_changed.assign(m_changed.size(), false);
}

void MySqlRecordset::update() {
    ensureOpen();
    if (m_edit == Edit::None) return;
    ensureUpdatable();
    MySqlConnection& conn = connection();
    QStringList sets;
    Params values;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (!m_changed[size_t(i)]) continue;
        sets.append(quoteName(m_columns.at(i).orgName) + QStringLiteral(" = ?"));
        values.append(m_buffer.at(i));
    }

    if (m_edit == Edit::Adding) {
        if (!m_stored) {
            storeNew();
        } else if (!sets.isEmpty()) {
            Params where;
            const QString cond = locate(m_buffer, where);
            conn.run(QStringLiteral("UPDATE ") + tableRef() + QStringLiteral(" SET ") +
                         sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + cond +
                         QStringLiteral(" LIMIT 1"),
                     values + where);
        }
        Row row = m_buffer;
        if (!m_key.isEmpty() || m_autoInc >= 0) {
            Params where;
            QString cond;
            if (m_autoInc >= 0) {
                cond = quoteName(m_columns.at(m_autoInc).orgName) + QStringLiteral(" = ?");
                where.append(m_buffer.at(m_autoInc));
            } else {
                cond = locate(m_buffer, where);
            }
            const Row stored = reread(cond, where);
            if (!stored.isEmpty()) row = stored;
        }
        m_rows.append(row);
        m_deleted.push_back(false);
        m_pos = int(m_rows.size()) - 1;
        m_edit = Edit::None;
        m_stored = false;
        return;
    }

    // Changing the current row.
    if (!sets.isEmpty()) {
        Params where;
        const QString cond = locate(m_rows.row(m_pos), where);
        const qint64 n = conn.run(QStringLiteral("UPDATE ") + tableRef() + QStringLiteral(" SET ") +
                                      sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + cond +
                                      QStringLiteral(" LIMIT 1"),
                                  values + where)
                             .affected;
        if (n == 0)
            raise(err::AdoProvider,
                  QStringLiteral("No se encontró la fila para actualizarla: cambió o se borró después de leerla."));
        Row row = m_buffer;
        if (!m_key.isEmpty()) {
            Params keyWhere;
            const QString keyCond = locate(m_buffer, keyWhere);
            const Row stored = reread(keyCond, keyWhere);
            if (!stored.isEmpty()) row = stored;
        }
        m_rows.set(m_pos, row);
    }
    m_edit = Edit::None;
}

void MySqlRecordset::cancelUpdate() {
    ensureOpen();
    if (m_edit == Edit::Adding) {
        if (m_stored) {
            Params where;
            const QString cond = m_autoInc >= 0 ? quoteName(m_columns.at(m_autoInc).orgName) + QStringLiteral(" = ?")
                                                : locate(m_buffer, where);
            if (m_autoInc >= 0) where.append(m_buffer.at(m_autoInc));
            connection().run(QStringLiteral("DELETE FROM ") + tableRef() + QStringLiteral(" WHERE ") + cond +
                                 QStringLiteral(" LIMIT 1"),
                             where);
        }
        m_pos = m_posBeforeAdd;
    }
    m_edit = Edit::None;
    m_stored = false;
}

void MySqlRecordset::deleteCurrent() {
    ensureUpdatable();
    if (m_edit == Edit::Adding) {
        cancelUpdate();
        return;
    }
    m_edit = Edit::None;
    if (!hasCurrent()) raise(err::BofOrEof);
    Params where;
    const QString cond = locate(m_rows.row(m_pos), where);
    connection().run(QStringLiteral("DELETE FROM ") + tableRef() + QStringLiteral(" WHERE ") + cond +
                         QStringLiteral(" LIMIT 1"),
                     where);
    m_deleted[size_t(m_pos)] = true;
}

}  // namespace

std::shared_ptr<Connection> openMySql(const MySqlParams& params) {
    auto conn = std::make_shared<MySqlConnection>();
    conn->connect(params);
    conn->setAccessSql(params.accessSql);
    return conn;
}

std::shared_ptr<Connection> mySqlReadOnlyTwin(const Connection& inUse) {
    const auto* main = dynamic_cast<const MySqlConnection*>(&inUse);
    if (!main) return nullptr;
    auto conn = std::make_shared<MySqlConnection>();
    conn->setReadOnly();
    conn->connect(main->params());
    conn->setAccessSql(inUse.accessSql());
    return conn;
}

bool mySqlReadRows(Connection& conn, const QString& sql, const ReadWatch& watch, const ReadBudget& budget,
                   ReadRows& out) {
    auto* c = dynamic_cast<MySqlConnection*>(&conn);
    if (!c) return false;
    if (!c->readOnly()) raise(err::AdoProvider, QStringLiteral("La conexión no es de sólo lectura."));
    c->ensureOpen();
    // Preparing the text (its rewrites, the check of what it reads) runs
    // under the read's clock and "Cancelar", which the statement's own run
    // then goes on with.
    const TextWatch preparing(watch, readBounds().seconds);
    out = c->readBounded(c->serverText(sql).toUtf8(), watch, budget);
    return true;
}

qint64 mysql::sessionQuestions(Connection& conn) {
    auto* c = dynamic_cast<MySqlConnection*>(&conn);
    return c ? c->questions() : -1;
}

void mysql::readAsOnMySql(Connection& conn, ViewsCount views) {
    if (auto* c = dynamic_cast<MySqlConnection*>(&conn)) c->readAsOnMySql(views == ViewsCount::Counted);
}

bool mySqlPreparedColumns(Connection& conn, const QString& sql, const ReadWatch& watch, QStringList& out) {
    auto* c = dynamic_cast<MySqlConnection*>(&conn);
    if (!c) return false;
    const TextWatch preparing(watch, readBounds().seconds);
    out = c->preparedColumns(c->statement(sql));
    return true;
}

}  // namespace pellavo::db

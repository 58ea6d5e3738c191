// Connection and recordset over a MySQL/MariaDB server through libmariadb.
#include "core/db/MySqlConnection.h"
#include "core/db/MySqlConnectionClass.h"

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

namespace mysqlconn {


// ---------------------------------------------------------------- connection

void MySqlConnection::connect(const MySqlParams& p) {
    m_params = p;
    m_db = openHandle(p, m_readOnly ? &m_bounds : nullptr);
    setUpSession();
}

MYSQL* MySqlConnection::openHandle(const MySqlParams& p, const ReadBounds* report) {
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
    if (report) {
        // The report session: no row it reads is longer than the bound.
        mysql_options(db, MYSQL_OPT_NONBLOCK, nullptr);
        const size_t packet = size_t(std::clamp<qint64>(report->valueBytes, 1024, qint64(1) << 30));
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
    const Result sizes = query("SELECT @@max_allowed_packet, @@thread_stack, @@group_concat_max_len");
    m_packet = sizes.rows.value(0, 0).toLongLong();
    bool known = false;
    m_threadStack = sizes.rows.value(0, 1).toLongLong(&known);
    if (!known) m_threadStack = -1;
    m_groupConcat = sizes.rows.value(0, 2).toLongLong(&known);
    if (!known) m_groupConcat = -1;
    const QString lowerCase = m_guard.opened();
    std::vector<QByteArray> settings{"SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED, READ ONLY"};
    // What the statements' temporary tables may take on the server's disk:
    // a MariaDB server's own bound, whichever way the guard goes (MySQL
    // has none: there a recursion is refused in the text).
    if (m_bounds.serverTempBytes > 0 && mariadb_connection(m_db))
        settings.push_back("SET SESSION tmp_disk_table_size = " + QByteArray::number(m_bounds.serverTempBytes));
    const QByteArray limit = mariaDb() ? serverLimitStatement(0) : QByteArray();
    if (!limit.isEmpty()) settings.insert(settings.begin(), limit);
    try {
        m_guard.copyAll(settings);
        if (!limit.isEmpty()) {
            m_serverLimit = std::max(1, m_bounds.seconds);
            m_serverLimits = true;
        }
    } catch (const VbError&) {
        // A server without the first limit the bounds name: the others are
        // tried alone, and nothing of the statement ran.
        if (limit.isEmpty() || m_lastCode != ER_UNKNOWN_SYSTEM_VARIABLE) throw;
        settings.erase(settings.begin());
        m_guard.copyAll(settings);
    }
    applyServerLimit();
    if (m_params.requireLowerCaseNames) mysql::checkLowerCaseTableNames(lowerCase);
}

void MySqlConnection::checkPacket(qint64 bytes, qint64 around) {
    // The command's byte and the statement make the packet, which the
    // server takes only shorter than its max_allowed_packet.
    if (m_packet > 0 && bytes + around > largestStatement(m_packet))
        raise(err::ReadOnlyRefused, packetTooBigText(bytes, m_packet, around));
}

void MySqlConnection::checkDepth(const reportsql::Scan& scan) const {
    const reportsql::ExpressionDepth depth = reportsql::expressionDepth(scan, textLimits());
    const int bound = serverDepthBound(m_threadStack, depth.levels, depth.bytes, depth.base);
    if (depth.levels > bound) raise(err::ReadOnlyRefused, serverTooDeepText(depth.levels, bound));
}

void MySqlConnection::checkTextSearch(const reportsql::Scan& scan) {
    // What the server never holds longer: its packet (its largest, 1 GB,
    // when it did not say).
    constexpr qint64 kLargestPacket = qint64(1) << 30;
    reportsql::TextSizes sizes;
    sizes.packet = m_packet > 0 ? m_packet : kLargestPacket;
    sizes.groupConcat = m_groupConcat >= 0 ? m_groupConcat : sizes.packet;
    constexpr qint64 kBoundNs = qint64(kLongestTextSearchSeconds) * 1'000'000'000;
    reportsql::TextSearch search = reportsql::textSearch(scan, sizes, textLimits());
    if (search.ns > kBoundNs && search.namesUntold && !search.columns.isEmpty()) {
        const QHash<QString, qint64> declared = declaredLengths(scan, search.columns);
        sizes.column = [&](QStringView name) { return declared.value(name.toString(), -1); };
        search = reportsql::textSearch(scan, sizes, textLimits());
    }
    if (search.ns > kBoundNs)
        raise(err::ReadOnlyRefused, textSearchTooLongText(search.what, search.haystack, search.needle, search.ns));
}

QHash<QString, qint64> MySqlConnection::declaredLengths(const reportsql::Scan& scan, const QStringList& names) {
    const auto listed = [](const QStringList& texts) {
        QByteArray in;
        for (const QString& t : texts)
            in += (in.isEmpty() ? "" : ", ") + QByteArray("CONVERT(X'") + t.toUtf8().toHex() + "' USING utf8mb4)";
        return in;
    };
    // The tables and views by their type, which the server tells without
    // opening a view (its columns it tells only opening it, which the
    // guard would count as the statement's).
    const QString inUse = reportsql::serverName(database());
    QStringList tables;
    for (const QStringList& row : guardRows("SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE "
                                            "TABLE_SCHEMA = DATABASE()")) {
        const QString folded = reportsql::serverName(row.value(0));
        if (row.value(1) == QLatin1String("BASE TABLE")) {
            tables << row.value(0);
            continue;
        }
        for (const reportsql::TableName& t : scan.names)
            if (t.table == folded && (t.schema.isEmpty() || t.schema == inUse)) return {};
    }
    if (tables.isEmpty()) return {};
    // A number's, a date's or a time's text is short; a text's, a binary's,
    // an ENUM's or a SET's declared; any other type's (a geometry) unknown.
    const Result r = query("SELECT COLUMN_NAME, CASE WHEN CHARACTER_MAXIMUM_LENGTH IS NOT NULL THEN "
                           "CHARACTER_MAXIMUM_LENGTH WHEN DATA_TYPE IN ('tinyint', 'smallint', 'mediumint', 'int', "
                           "'bigint', 'decimal', 'float', 'double', 'bit', 'date', 'datetime', 'timestamp', 'time', "
                           "'year') THEN 80 ELSE -1 END FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                           "DATABASE() AND TABLE_NAME IN (" + listed(tables) + ") AND COLUMN_NAME IN (" +
                           listed(names) + ")");
    QHash<QString, qint64> out;
    for (qsizetype i = 0; i < r.rows.size(); ++i) {
        const QString name = reportsql::serverName(r.rows.value(i, 0).toString());
        const qint64 length = r.rows.value(i, 1).toLongLong();
        const auto at = out.constFind(name);
        out.insert(name, at == out.cend() ? length : (*at < 0 || length < 0) ? -1 : std::max(*at, length));
    }
    return out;
}

QByteArray MySqlConnection::serverLimitStatement(size_t i) const {
    const ReadBounds& b = m_bounds;
    if (i >= b.serverVariables.size()) return {};
    const ReadBounds::ServerVariable& v = b.serverVariables[i];
    return QByteArrayLiteral("SET SESSION ") + v.name + " = " +
           QByteArray::number(qint64(std::max(1, b.seconds)) * v.perSecond);
}

// MariaDB counts seconds, MySQL milliseconds; on a server that knows
// neither variable (an older one) the statements have no limit of its own.
void MySqlConnection::applyServerLimit() {
    const ReadBounds& b = m_bounds;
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
        fresh = openHandle(m_params, m_readOnly ? &m_bounds : nullptr);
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
    // Report SQL whose temporary tables pass what a report may write on the
    // server's disk.
    if (m_readOnly && code == ER_RECORD_FILE_FULL)
        raise(err::AdoProvider, tempTableFullText(m_bounds.serverTempBytes, serverMessage(code, message)));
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
// reads it (`backslash`: its backslash escapes), within `limits`.
QString oneStatement(const QString& sql, bool backslash, const TextLimits& limits) {
    TextPass pass(sql.size(), limits);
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
    if (!m_accessSql) return m_readOnly ? oneStatement(sql, backslashEscapes(), textLimits()) : sql;
    return m_rewrites.rewrite(sql, backslashEscapes() ? Backslash::Escapes : Backslash::Plain, textLimits());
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

Result rowsResult(MYSQL_RES* res) {
    Result r;
    const unsigned n = mysql_num_fields(res);
    const MYSQL_FIELD* fields = mysql_fetch_fields(res);
    r.hasRows = true;
    r.columns.reserve(n);
    for (unsigned i = 0; i < n; ++i) r.columns.append(mysql::columnOf(fields[i]));
    r.rows.setWidth(int(n));
    return r;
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
    r = rowsResult(res);
    const unsigned n = mysql_num_fields(res);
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
    if (!prepareWatched(st, sql)) failStmt();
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

}  // namespace mysqlconn

std::shared_ptr<Connection> openMySql(const MySqlParams& params) {
    auto conn = std::make_shared<mysqlconn::MySqlConnection>();
    conn->connect(params);
    conn->setAccessSql(params.accessSql);
    return conn;
}

std::shared_ptr<Connection> mySqlReadOnlyTwin(const Connection& inUse, const ReadBounds& bounds) {
    const auto* main = dynamic_cast<const mysqlconn::MySqlConnection*>(&inUse);
    if (!main) return nullptr;
    auto conn = std::make_shared<mysqlconn::MySqlConnection>();
    conn->setReadOnly(bounds);
    conn->connect(main->params());
    conn->setAccessSql(inUse.accessSql());
    return conn;
}

}  // namespace pellavo::db

// The local file's report read, on its read-only twin: what report SQL may
// do (the authorizer), the guard of the passwords, the statement's rows read
// within the bounds under the progress check, the report's prepare, and what
// the columns of a statement are (the date-column finder, the column probes).
#include <sqlite3.h>

#include <QtCore/QScopeGuard>
#include <QtCore/QScopedValueRollback>
#include <algorithm>

#include "core/db/CurrencySums.h"
#include "core/db/ReadOnly.h"
#include "core/db/RecordsetBase.h"
#include "core/db/SqliteConnection.h"
#include "core/db/SqliteErrors.h"
#include "core/db/SqliteSecrets.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/db/TextComparisons.h"
#include "core/vb/VbError.h"

namespace pellavo::db {

namespace {

// Pragmas report SQL may run: those that describe tables.
bool describesTables(const char* pragma) {
    static const char* const kAllowed[] = {"table_info", "index_list", "foreign_key_list"};
    if (!pragma) return false;
    return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                       [&](const char* a) { return sqlite3_stricmp(pragma, a) == 0; });
}

// Functions that reach outside the query: loading code, registering or
// showing tokenizer pointers, writing to the error log, merging full-text
// segments, reading tables named at run time, the full-text API pointer.
bool reachesOutside(const char* function) {
    static const char* const kDenied[] = {"load_extension", "fts3_tokenizer", "sqlite_log",
                                          "optimize",       "rtreecheck",     "fts5"};
    if (!function) return false;
    return std::any_of(std::begin(kDenied), std::end(kDenied),
                       [&](const char* d) { return sqlite3_stricmp(function, d) == 0; });
}

// What report SQL may do on the read-only twin, asked by SQLite while it
// prepares a statement (a pragma's table-valued function prepares its pragma
// when it runs). A settings pragma acts while it is prepared, before the
// read-only check is asked, and some act on the whole process
// (hard_heap_limit, soft_heap_limit): every pragma but those describing
// tables is denied, as are the functions above and the dbstat table (the
// room each row takes in the file tells the length of its passwords). The
// passwords read as Null where SQLite asks (see SqliteSecrets.h for where it
// does not). A denial is noted in the state the connection passes: the
// statement then fails, and the failure is raised as the refusal. The
// connection's own statements (reading the schema, making its TEMP views)

// Lets the connection's own statements past the authorizer while it lives.
class OwnStatements {
public:
    explicit OwnStatements(Authorizing& auth) : m_auth(auth) { m_auth.internal = true; }
    ~OwnStatements() { m_auth.internal = false; }
    OwnStatements(const OwnStatements&) = delete;
    OwnStatements& operator=(const OwnStatements&) = delete;

private:
    Authorizing& m_auth;
};

int reportAuthorizer(void* state, int action, const char* a, const char* b, const char*, const char*) {
    auto* auth = static_cast<Authorizing*>(state);
    if (auth->internal) return SQLITE_OK;
    bool deny = false;
    switch (action) {
    case SQLITE_PRAGMA: deny = !describesTables(a); break;
    case SQLITE_FUNCTION: deny = reachesOutside(b); break;
    case SQLITE_READ:
        if (!a || !b) break;
        if ((sqlite3_strnicmp(a, "pragma_", 7) == 0 && !describesTables(a + 7)) ||
            sqlite3_stricmp(a, "dbstat") == 0) {
            deny = true;
            break;
        }
        for (const SecretColumn& secret : kSecretColumns)
            if (sqlite3_stricmp(a, secret.table) == 0 && sqlite3_stricmp(b, secret.column) == 0) return SQLITE_IGNORE;
        break;
    default: break;
    }
    if (!deny) return SQLITE_OK;
    auth->denied = true;
    return SQLITE_DENY;
}


// A statement prepared only to look at its columns.
struct Probe {
    Probe(sqlite3* db, const QByteArray& sql) {
        const EngineWork engine;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            st = nullptr;
        }
    }
    ~Probe() { sqlite3_finalize(st); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    sqlite3_stmt* st = nullptr;
};

// `limits`: those of the read whose statement it is.
std::vector<char> findDateColumns(sqlite3* db, const sqltext::SelectOrigins& o, int depth, const TextLimits& limits);

bool firstColumnIsDate(sqlite3* db, const QString& select, int depth, const TextLimits& limits) {
    const QByteArray text = select.toUtf8();
    Probe p(db, text);
    if (!p.st) {
        // A subquery reading the query around it does not prepare alone: its
        // column is still a date when a date function makes it.
        const sqltext::SelectOrigins o = sqltext::selectOrigins(select, limits);
        return !o.columns.empty() && o.columns[0].date;
    }
    if (sqlite3_column_count(p.st) < 1) return false;
    const char* decl = sqlite3_column_decltype(p.st, 0);
    if (decl) return kindOfDeclType(decl) == Kind::Date;
    if (depth >= 3) return false;
    const std::vector<char> dates = findDateColumns(db, sqltext::selectOrigins(select, limits), depth + 1, limits);
    return !dates.empty() && dates[0];
}

std::vector<char> findDateColumns(sqlite3* db, const sqltext::SelectOrigins& o, int depth, const TextLimits& limits) {
    std::vector<char> dates;
    QStringList columns;
    std::vector<size_t> owners;
    // Each column and subquery asked about is work of the read's, under its
    // clock and "Cancelar" (a column of a thousand subqueries).
    TextPass asks(0, limits);
    for (const sqltext::ColumnOrigin& c : o.columns) {
        asks.step(1 + c.star.size());
        for (const QString& q : c.subqueries) asks.step(q.size());
        if (!c.star.isEmpty()) {
            Probe p(db, (o.prefix + QStringLiteral("select ") + c.star + QLatin1Char(' ') + o.from).toUtf8());
            if (!p.st) break;
            dates.resize(dates.size() + size_t(sqlite3_column_count(p.st)), 0);
            continue;
        }
        bool date = c.date;
        for (const QString& q : c.subqueries) date = date || firstColumnIsDate(db, q, depth, limits);
        for (const QString& col : c.columns) {
            columns << col;
            owners.push_back(dates.size());
        }
        dates.push_back(date);
    }
    if (!columns.isEmpty() && !o.from.isEmpty()) {
        Probe p(db, (o.prefix + QStringLiteral("select ") + columns.join(QStringLiteral(", ")) + QLatin1Char(' ') + o.from)
                        .toUtf8());
        if (p.st && sqlite3_column_count(p.st) == columns.size()) {
            for (size_t j = 0; j < owners.size(); ++j)
                if (kindOfDeclType(sqlite3_column_decltype(p.st, int(j))) == Kind::Date) dates[owners[j]] = 1;
        }
    }
    return dates;
}

}  // namespace

void SqliteConnection::setReadOnly(const ReadBounds& bounds) {
    m_readOnly = true;
    m_bounds = bounds;
    sqlite3_set_authorizer(m_db, reportAuthorizer, &m_auth);
    followSchema();
    m_rewrites.countDates([this](const QString& probe, TextPass&) { return columnKindsOf(probe); });
    // The exact sums the last rewrite of the statement's tokens, kept with them.
    // Then texts compared as Access compares them, by the collation and
    // LIKE registered here (the schema's own collations stay).
    if (const int rc = registerAccessTextComparisons(m_db); rc != SQLITE_OK) fail(rc);
    m_rewrites.finishWith([this](sqltext::Statement& st) {
        exactCurrencySums(st, [this](const QString& probe) { return declaredTypes(probe); });
        accessTextComparisons(st);
    });
}

const std::vector<char>& SqliteConnection::dateColumns(const QByteArray& sql, const sqltext::SelectOrigins* origins) {
    auto it = m_dateColumns.entries.find(sql);
    if (it != m_dateColumns.entries.end()) return *it;
    return m_dateColumns.keep(
        sql, findDateColumns(m_db, origins ? *origins : sqltext::selectOrigins(QString::fromUtf8(sql), textLimits()), 0,
                             textLimits()));
}

std::vector<ColumnKind> SqliteConnection::columnKindsOf(const QString& probe) {
    const QByteArray text = probe.toUtf8();
    sqlite3_stmt* st = nullptr;
    m_auth.denied = false;
    const int rc = [&] {
        const EngineWork engine;
        return sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st, nullptr);
    }();
    std::vector<ColumnKind> kinds;
    const auto columnKind = [](const char* decl) {
        switch (kindOfDeclType(decl)) {
        case Kind::Date: return ColumnKind::Date;
        case Kind::Text: return ColumnKind::Text;
        case Kind::YesNo:
        case Kind::Integer:
        case Kind::BigInt: return ColumnKind::Number;
        case Kind::Real: {
            const QByteArray u = QByteArray(decl).toUpper();
            return u.contains("CURRENCY") || u.contains("MONEY") ? ColumnKind::Currency : ColumnKind::Number;
        }
        default: return ColumnKind::Other;
        }
    };
    if (rc == SQLITE_OK && st)
        for (int i = 0; i < sqlite3_column_count(st); ++i) kinds.push_back(columnKind(sqlite3_column_decltype(st, i)));
    sqlite3_finalize(st);
    m_auth.denied = false;
    // A locked or damaged file, no memory: the read fails, as it would.
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_ERROR && (rc & 0xff) != SQLITE_AUTH) fail(rc);
    return kinds;
}

int SqliteConnection::internalExec(const char* sql) {
    const OwnStatements own(m_auth);
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
}

void SqliteConnection::followSchema() {
    const OwnStatements own(m_auth);
    int version = -1;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA main.schema_version", -1, &st, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (version < 0) fail(rc);
    if (version == m_schemaVersion) return;
    m_currencySums.clear();
    m_rewrites.forget();
    sqlitesecrets::Layout layout;
    if ((rc = sqlitesecrets::readLayout(m_db, layout)) != SQLITE_OK) fail(rc);
    // query_only, which keeps report SQL from writing the temp schema too, is
    // off while the TEMP views are made.
    m_schemaVersion = -1;
    if ((rc = sqlite3_exec(m_db, "PRAGMA query_only=0", nullptr, nullptr, nullptr)) != SQLITE_OK) fail(rc);
    for (const QByteArray& view : layout.views)
        if ((rc = sqlite3_exec(m_db, view.constData(), nullptr, nullptr, nullptr)) != SQLITE_OK) break;
    const QString failure = sqliteFailureText(m_db, rc);
    if (const int back = sqlite3_exec(m_db, "PRAGMA query_only=1", nullptr, nullptr, nullptr); back != SQLITE_OK) {
        close();  // never left able to write
        raise(err::AdoProvider, failure);
    }
    if (rc != SQLITE_OK) raise(adoNumber(rc), failure);
    m_secrets = std::move(layout);
    m_schemaVersion = version;
}

void SqliteConnection::guardSecrets(const QByteArray& sql) {
    followSchema();
    sqlitesecrets::Finding found;
    m_auth.denied = false;
    const int rc = [&] {
        const EngineWork engine;
        return sqlitesecrets::programReads(m_db, sql, m_secrets, found);
    }();
    if (rc != SQLITE_OK) fail(rc);
    if (found.reads)
        raise(err::ReadOnlyRefused,
              found.table.isEmpty() ? userPasswordsRefusedText() : secretColumnsRefusedText(found.table));
}

int SqliteConnection::onProgress(void* self) {
    Reading* r = static_cast<SqliteConnection*>(self)->m_reading;
    if (!r || r->breathing) return 0;
    if (r->late()) {
        r->stop = Reading::Stop::TimedOut;
        return 1;
    }
    r->breathe();
    if (r->cancelled()) {
        r->stop = Reading::Stop::Cancelled;
        return 1;
    }
    return 0;
}

ReadRows SqliteConnection::readBounded(const QString& sql, const Params& params, const ReadWatch& watch,
                                       const ReadBudget& budget) {
    requireUsable();
    if (m_reading) raise(err::AdoProvider, readBusyText());
    const ReadBounds bounds = m_bounds;
    Reading reading;
    reading.limitMs = qint64(std::max(1, bounds.seconds)) * 1000;
    reading.watch = &watch;
    reading.clock.start();
    reading.lastBreath.start();
    m_reading = &reading;
    const auto done = qScopeGuard([this] { m_reading = nullptr; });
    // One read transaction from the check of the statement's program to its
    // last row: the file's schema cannot change in between, so the program
    // checked is the one that runs.
    if (const int rc = internalExec("BEGIN"); rc != SQLITE_OK) fail(rc);
    const auto end = qScopeGuard([this] {
        if (m_db && !sqlite3_get_autocommit(m_db) && internalExec("COMMIT") != SQLITE_OK) internalExec("ROLLBACK");
    });
    ReadRows out;
    try {
        const qint64 rows = budget.rowsUnder(bounds);
        const qint64 bytes = budget.bytesUnder(bounds);
        // One value longer than the bound is an error of the engine's own.
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, int(std::clamp<qint64>(bounds.valueBytes, 1, 1'000'000'000)));
        out = boundedRows(sql, params, rows, bytes, watch);
    } catch (const VbError& e) {
        if (reading.stop == Reading::Stop::Cancelled) raise(err::ReadCancelled, readCancelledText());
        if (reading.stop == Reading::Stop::TimedOut) raise(err::ReadTimedOut, readTimedOutText(bounds.seconds));
        if ((sqlite3_errcode(m_db) & 0xff) == SQLITE_TOOBIG) raise(e.number(), valueTooBigText(bounds.valueBytes));
        throw;
    }
    // A statement that works inside one function call (instr over texts of
    // millions of characters, say) never comes to the progress check: the
    // time limit could not end it and the window took no input meanwhile.
    // What it gives past its limit, or with a "Cancelar" pressed meanwhile
    // (taken by a last breath), is a stopped read, never a result.
    const bool late = reading.late();
    reading.breathe();
    if (reading.cancelled()) raise(err::ReadCancelled, readCancelledText());
    if (late) raise(err::ReadTimedOut, readTimedOutText(bounds.seconds));
    return out;
}

bool sqliteReadRows(Connection& conn, const QString& sql, const ReadWatch& watch, const ReadBudget& budget,
                    ReadRows& out) {
    auto* c = dynamic_cast<SqliteConnection*>(&conn);
    if (!c) return false;
    if (!c->readOnly()) raise(err::AdoProvider, QStringLiteral("La conexión no es de sólo lectura."));
    const QString text = sql.trimmed();
    out = c->readBounded(isBareTableName(text) ? QStringLiteral("select * from ") + text : sql, {}, watch, budget);
    return true;
}

ReadBounds* sqliteReadBounds(Connection& conn) {
    auto* c = dynamic_cast<SqliteConnection*>(&conn);
    return c && c->readOnly() ? &c->bounds() : nullptr;
}

bool sqlitePreparedColumns(Connection& conn, const QString& sql, const ReadWatch& watch, QStringList& out) {
    auto* c = dynamic_cast<SqliteConnection*>(&conn);
    if (!c) return false;
    c->requireUsable();
    TextWatch preparing(watch, c->bounds().seconds);
    const QScopedValueRollback<TextWatch*> watched(c->preparing(), &preparing);
    const QByteArray text = c->statementText(sql);
    StatementLease st(*c, text);
    out.clear();
    const int n = sqlite3_column_count(st.get());
    for (int i = 0; i < n; ++i) out << QString::fromUtf8(sqlite3_column_name(st.get(), i));
    return true;
}

}  // namespace pellavo::db

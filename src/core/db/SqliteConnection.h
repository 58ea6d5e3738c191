// The local file's connection: its class, shared by SqliteConnection.cpp (the
// connection, its statements and recordsets) and SqliteReportRead.cpp (the
// read-only twin's report read: the bounded read, the authorizer, the guard
// of the passwords, the date-column finder and the column probes).
#pragma once
#include <sqlite3.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <memory>
#include <vector>

#include "core/db/AccessSql.h"
#include "core/db/Connection.h"
#include "core/db/FailedNest.h"
#include "core/db/KeptByText.h"
#include "core/db/ReadOnly.h"
#include "core/db/SqliteSecrets.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

namespace pellavo::db {

// How often a read lets the screen breathe.
constexpr qint64 kBreathMs = 20;

enum class Kind : unsigned char { Dynamic, Integer, BigInt, Real, Text, Date, YesNo, Blob };
Kind kindOfDeclType(const char* decl);
// The error number of ADO's for an engine's result code.
int adoNumber(int rc);
bool isSchemaStatement(const QByteArray& sql);
// Only blanks, semicolons and comments after the first statement.
bool onlyTrailing(sqlite3* db, const char* tail);

// What the report authorizer (reportAuthorizer) is told and notes.
struct Authorizing {
    bool denied = false;    // what is being prepared or run was denied
    bool internal = false;  // the connection's own statements are under way
};

class SqliteRecordset;
class SqliteConnection final : public Connection, public std::enable_shared_from_this<SqliteConnection> {
public:
    SqliteConnection(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) { m_rewrites.keepOrigins(); }
    ~SqliteConnection() override { close(); }

    Engine engine() const override { return Engine::Sqlite; }
    bool isOpen() const override { return m_db != nullptr; }
    void close() override;
    qint64 execute(const QString& sql, const Params& params) override;
    std::unique_ptr<Recordset> open(const QString& sqlOrTable, const Params& params, LockType lock) override;
    int beginTrans() override;
    void commitTrans() override;
    void rollbackTrans() override;
    int transactionLevel() const override {
        if (m_nest.failed()) return m_level;
        return (m_db && m_level > 0 && !sqlite3_get_autocommit(m_db)) ? m_level : 0;
    }
    qint64 lastInsertId() const override { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }
    QString quote(const QVariant& value) const override;
    bool tableExists(const QString& table) override;
    QStringList columnNames(const QString& table) override;
    void setAccessSql(bool on) override { m_accessSql = on; }
    bool accessSql() const override { return m_accessSql; }

    // For recordsets.
    sqlite3* handle() const { return m_db; }
    void requireOpen() const {
        if (!m_db) raise(err::ObjectClosed);
    }
    // Open, and not in a nest the engine ended.
    void requireUsable() const {
        requireOpen();
        if (m_nest.failed()) m_nest.raise();
        if (m_reading && m_reading->breathing)
            raise(err::AdoProvider, readBusyText());
    }
    // `origins`: what the columns of the text written are made of, when it
    // was rewritten from Access SQL (kept with it: nothing reads it again).
    QByteArray statementText(const QString& sql,
                             std::shared_ptr<const sqltext::SelectOrigins>* origins = nullptr) const;
    // Sums of Currency columns made exact (see CurrencySums.h), remembered
    // per text until the schema changes: of the program's own statements.
    QString exactSums(const QString& sql) const;
    // The declared types of a statement's result columns (DeclaredTypes).
    QStringList declaredTypes(const QString& probe) const;
    // A prepared statement for the text, from the cache when there is one.
    sqlite3_stmt* acquire(const QByteArray& sql);
    // Prepares without raising; null when the text is refused.
    sqlite3_stmt* tryAcquire(const QByteArray& sql);
    void release(sqlite3_stmt* st, const QByteArray& sql);
    void bind(sqlite3_stmt* st, const Params& params);
    [[noreturn]] void fail(int rc) const;
    // Every streaming recordset keeps its rows before the connection writes.
    void beforeWrite();
    // Runs an internal statement (no Access rewrite) to the end.
    qint64 run(const QByteArray& sql, const Params& params = {});
    void attach(SqliteRecordset* rs) { m_recordsets.push_back(rs); }
    // Name of the table's INTEGER PRIMARY KEY column (its rowid), empty when none.
    QString integerKey(const QString& table);
    // Forgets what is known of the tables after a create, alter or drop.
    void noteSchemaChange(const QByteArray& sql) {
        if ((!m_keys.isEmpty() || !m_dateColumns.isEmpty() || !m_currencySums.isEmpty()) && isSchemaStatement(sql)) {
            m_keys.clear();
            m_dateColumns.clear();
            m_currencySums.clear();
        }
    }
    // Which columns of a statement's result that SQLite gives no declared
    // type hold dates: those made by date functions, or by MIN, MAX, NZ …
    // of declared date columns (see sqltext::selectOrigins; `origins` those
    // of its text when known, else read from it).
    const std::vector<char>& dateColumns(const QByteArray& sql, const sqltext::SelectOrigins* origins);
    void detach(SqliteRecordset* rs) { std::erase(m_recordsets, rs); }

    // Read-only connections (typed report SQL) run only single statements
    // that read and return columns, only what reportAuthorizer allows, never
    // one whose program reads a password (guardSecrets), and read them
    // within `bounds`.
    void setReadOnly(const ReadBounds& bounds);
    // The bounds of the connection's reads (setReadBounds).
    ReadBounds& bounds() { return m_bounds; }
    // Where the watch of the read whose text is being prepared is kept
    // while it is (its clock and "Cancelar", which the passes over the text
    // look at): set for the preparing's time (QScopedValueRollback).
    TextWatch*& preparing() { return m_preparing; }
    // What the passes over a text work within: the read's bounds and, while
    // a read prepares it, its watch.
    TextLimits textLimits() const { return {m_bounds.text, m_preparing}; }
    // The statement's rows read at once, up to the row bound, under the
    // time limit and the watch (see readRows).
    ReadRows readBounded(const QString& sql, const Params& params, const ReadWatch& watch,
                         const ReadBudget& budget = {});
    // The recordset of a bounded read: at most `rows` rows and `bytes` as
    // held, its text prepared under the read's clock and `watch`.
    ReadRows boundedRows(const QString& sql, const Params& params, qint64 rows, qint64 bytes, const ReadWatch& watch);
    // The engine's progress check on a read-only connection: ends the
    // statement past its deadline or when the watch says so, and lets the
    // screen breathe meanwhile. The connection itself is not touched.
    static int onProgress(void* self);
    bool readOnly() const { return m_readOnly; }
    const QString& path() const { return m_path; }
    // Raises the refusal unless a read-only connection may run the statement.
    void checkReadable(sqlite3_stmt* st, const char* tail) const {
        if (!m_readOnly) return;
        if (!sqlite3_stmt_readonly(st) || sqlite3_column_count(st) <= 0 || !onlyTrailing(m_db, tail)) {
            sqlite3_finalize(st);
            raise(err::ReadOnlyRefused, readOnlyRefusedText());
        }
    }
    // Read-only: raises the refusal of the table's passwords when the
    // program of `sql` reads one (see SqliteSecrets.h), after following the
    // file's schema.
    void guardSecrets(const QByteArray& sql);

private:
    // What each column of a probe "SELECT … FROM …" (as the engine reads
    // it) is declared as (see ColumnsProbe); raises what is not the text's
    // fault.
    std::vector<ColumnKind> columnKindsOf(const QString& probe);
    // Read-only: the layout of the passwords and the TEMP views standing for
    // their tables follow the file's schema, read again when its version
    // changed (another desk's upgrade, a compaction renumbering the pages).
    void followSchema();
    // Runs the connection's own statement past the authorizer.
    int internalExec(const char* sql);

    // A transaction ended by an explicit COMMIT or ROLLBACK statement.
    void syncLevel() {
        if (!m_nest.failed() && m_level > 0 && sqlite3_get_autocommit(m_db)) m_level = 0;
    }

    sqlite3* m_db;
    QString m_path;
    bool m_accessSql = true;
    mutable AccessSqlMemo m_rewrites{Engine::Sqlite};
    bool m_readOnly = false;
    ReadBounds m_bounds;  // of the read-only connection's reads
    TextWatch* m_preparing = nullptr;  // of the read whose text is being prepared
    // The bounded read under way (readBounded), if any.
    struct Reading {
        QElapsedTimer clock;
        qint64 limitMs = 0;
        const ReadWatch* watch = nullptr;
        QElapsedTimer lastBreath;  // started with the clock: a quick read never breathes
        enum class Stop { None, Cancelled, TimedOut } stop = Stop::None;
        bool breathing = false;

        bool late() const { return clock.elapsed() >= limitMs; }
        bool cancelled() const { return watch && watch->cancelled && watch->cancelled(); }
        // Lets the screen repaint and take a press of "Cancelar", at most
        // every few tens of milliseconds.
        void breathe() {
            if (!watch || !watch->breathe || lastBreath.elapsed() < kBreathMs) return;
            lastBreath.start();
            breathing = true;
            const TextWatch::Unwatched unwatched;
            try {
                watch->breathe();
            } catch (...) {
            }
            breathing = false;
        }
    };
    Reading* m_reading = nullptr;
    mutable Authorizing m_auth;
    sqlitesecrets::Layout m_secrets;
    int m_schemaVersion = -1;  // of the file, when m_secrets was read
    int m_level = 0;
    mutable FailedNest m_nest;
    QHash<QByteArray, sqlite3_stmt*> m_cache;
    QHash<QString, QString> m_keys;  // lower-case table name -> integer key column
    KeptByText<QByteArray, std::vector<char>> m_dateColumns;
    mutable KeptByText<QString, QString> m_currencySums;
    std::vector<SqliteRecordset*> m_recordsets;
};

// Holds a statement taken from the connection and gives it back.
class StatementLease {
public:
    StatementLease(SqliteConnection& c, const QByteArray& sql) : m_c(c), m_sql(sql), m_st(c.acquire(sql)) {}
    ~StatementLease() {
        if (m_st) m_c.release(m_st, m_sql);
    }
    StatementLease(const StatementLease&) = delete;
    StatementLease& operator=(const StatementLease&) = delete;
    sqlite3_stmt* get() const { return m_st; }

private:
    SqliteConnection& m_c;
    QByteArray m_sql;
    sqlite3_stmt* m_st;
};

}  // namespace pellavo::db

// Connections and recordsets over the company database: a local SQLite file
// (connection kind "Acces") or a MySQL/MariaDB server, behind one interface.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <functional>
#include <memory>

#include "core/vb/VbError.h"

namespace pellavo::db {

enum class Engine { Sqlite, MySql };

// Values bound, in order, to the '?' placeholders of a statement. Anything that
// comes from outside (typed text, file contents, a peer's reply) goes in here.
using Params = QVariantList;

enum class LockType { ReadOnly, Optimistic, Pessimistic };

struct MySqlParams {
    QString host = QStringLiteral("127.0.0.1");
    int port = 3306;
    QString database;
    QString user;
    QString password;
    int connectTimeoutSeconds = 10;
    // Longest wait for the server's reply to one statement, and for sending
    // one: a server that stops answering gives an error instead of a hang.
    // Above the lock wait time-outs (a company session waits 3 s for a row
    // another desk holds, other sessions the server's own 50 s), so a lock
    // wait ends with the server's own error.
    int readTimeoutSeconds = 60;
    int writeTimeoutSeconds = 60;
    // The company database needs a server with lower_case_table_names=1;
    // remote cloud connections may skip the check.
    bool requireLowerCaseNames = true;
    // The company database takes Access-style SQL, as the local file does
    // (see Connection::setAccessSql); remote cloud connections leave it off.
    // A company session (not the read-only one) also waits only 3 s for a
    // row another desk holds, as the local file waits for its lock.
    bool accessSql = false;
};

// A static cursor over the rows of a query, or over a whole table opened by
// its bare name. Null reads as an invalid QVariant; yes/no columns read as
// -1/0 (any non-zero is set); date columns as QDate or QDateTime.
class Recordset {
public:
    virtual ~Recordset();

    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    virtual bool eof() const = 0;
    virtual bool bof() const = 0;
    virtual void moveNext() = 0;
    virtual void movePrevious() = 0;
    virtual void moveFirst() = 0;
    virtual void moveLast() = 0;
    virtual qint64 recordCount() = 0;

    virtual int fieldCount() const = 0;
    virtual QString fieldName(int index) const = 0;
    // Case-insensitive; -1 when the recordset has no such field.
    virtual int fieldIndex(const QString& name) const = 0;

    // Raises 3021 at BOF/EOF and 9 for a field that does not exist.
    virtual QVariant value(int index) const = 0;
    QVariant value(const QString& name) const;

    // Editing, on recordsets opened on a table name or a single-table "select *".
    // After addNew, reading the auto-numbered key stores the row at once and
    // returns its id; update() writes the remaining values.
    virtual void addNew() = 0;
    virtual void setValue(int index, const QVariant& value) = 0;
    void setValue(const QString& name, const QVariant& value);
    virtual void update() = 0;
    virtual void cancelUpdate() = 0;
    virtual void deleteCurrent() = 0;
};

class Connection {
public:
    virtual ~Connection();

    virtual Engine engine() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // Runs one statement; returns the rows it changed.
    virtual qint64 execute(const QString& sql, const Params& params = {}) = 0;
    // Opens a recordset on SQL text or on a bare table name. A statement that
    // returns no rows is run and gives an empty recordset.
    virtual std::unique_ptr<Recordset> open(const QString& sqlOrTable, const Params& params = {},
                                            LockType lock = LockType::Optimistic) = 0;
    // First column of the first row, or Null.
    QVariant scalar(const QString& sql, const Params& params = {});

    // Nested transactions: the outermost level is a real transaction, inner
    // levels are savepoints. beginTrans returns the new level (1 = outermost).
    // On SQLite the outermost level takes the write lock at once (waiting up
    // to the busy time-out for another desk to finish). When the engine ends
    // the transaction by itself after an error (deadlock, disk full, lost
    // connection...), the whole nest has failed: every later statement,
    // beginTrans and commitTrans raise AdoTransactionAborted until the
    // outermost rollbackTrans, which clears the state.
    virtual int beginTrans() = 0;
    virtual void commitTrans() = 0;
    virtual void rollbackTrans() = 0;
    virtual int transactionLevel() const = 0;

    // Id given to the last row added on this connection.
    virtual qint64 lastInsertId() const = 0;

    // The value written as an SQL literal of this engine, for the rare text
    // that must be spliced; prefer Params.
    virtual QString quote(const QVariant& value) const = 0;

    virtual bool tableExists(const QString& table) = 0;
    // Column names of a table in their positions.
    virtual QStringList columnNames(const QString& table) = 0;

    // Company databases take Access-style SQL: #date# literals, true/false,
    // "texts", & and [names] are rewritten for the engine. On by default for
    // the local file; on MySQL when MySqlParams::accessSql says so. Remote
    // connections leave SQL as it is.
    virtual void setAccessSql(bool on) = 0;
    virtual bool accessSql() const = 0;
};

enum class OpenMode { Existing, Create };

// Raises the provider error (80004005, the file named in the description) when
// the file is missing (Existing), locked, or not a database, as Jet does, and
// when its path, as the engine makes it whole, passes sqlitePathMost().
std::shared_ptr<Connection> openSqlite(const QString& path, OpenMode mode = OpenMode::Existing);
// The most bytes (as the system encodes them) the whole path of a local
// database may take: the engine's own bound on a path, less the ending of
// the journal it writes beside the file.
qsizetype sqlitePathMost();
// How long a statement on a local company file waits for another desk's lock
// before it is refused (3 s unless set), through the program's own wait,
// which gives a waiting desk its turn between another desk's saves. False,
// and nothing changed, on another engine.
bool setSqliteLockWait(Connection& conn, int ms);
std::shared_ptr<Connection> openMySql(const MySqlParams& params);

// Another desk's lock stopped a statement or a commit (SQLite busy, MySQL
// deadlock or lock wait time-out), or the transaction it aborted: the whole
// transaction may succeed when run again.
class LockConflict : public VbError {
public:
    // engineWords: what the engine itself said, when it says more than the
    // description (MySQL's server text); empty otherwise.
    LockConflict(int number, QString description, QString engineWords = {})
        : VbError(number, std::move(description)), m_engineWords(std::move(engineWords)) {}
    const QString& engineWords() const noexcept { return m_engineWords; }

private:
    QString m_engineWords;
};

// Whether e is another desk's lock met inside a transaction on conn: no
// failure of the step that met it but the transaction's, which
// runTransaction runs again whole. The step lets it through.
inline bool lockToRunAgain(const Connection& conn, const VbError& e) {
    return conn.transactionLevel() > 0 && dynamic_cast<const LockConflict*>(&e);
}

// Rolls back on scope exit unless committed.
class Transaction {
public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& m_conn;
    bool m_done = false;
};

struct RetryPolicy {
    int attempts = 4;        // runs in all
    int firstPauseMs = 100;  // before the second run; doubled for each further one, plus a random part
};

// Runs body in a transaction and commits it: for short write transactions
// that may meet another desk. At the outermost level, when another desk's
// lock stops it (LockConflict), the transaction is rolled back and run again
// whole, up to policy.attempts runs with short pauses, before a clear
// provider error is raised (lockGiveUpText). Inside a caller's transaction body runs once, as
// a savepoint. The body works on the database only (no messages): it may
// run more than once. inUse: what the other desk is using, as that message
// names it on a local file ("el catálogo de empresas"); empty: the company.
void runTransaction(Connection& conn, const std::function<void()>& body, const RetryPolicy& policy = {},
                    const QString& inUse = {});

// What a save says when another desk kept it out through all its attempts:
// once, in Spanish (the engine's own words only on MySQL, for support).
// inUse as in runTransaction.
QString lockGiveUpText(Engine engine, int attempts, const QString& engineWords = {}, const QString& inUse = {});

}  // namespace pellavo::db

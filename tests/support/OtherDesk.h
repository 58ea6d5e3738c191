// Another desk that keeps a save of this desk out once, for real: the save's
// first run meets the other desk's hold and is rolled back (its commit waits
// for the other desk's long read on the local file; on the server its
// statement waits for the rows or the table the other desk holds), and when
// the save begins its transaction again the other desk lets go, so that the
// second run commits. What the save leaves, says and shows can then be held
// against what one undisturbed save leaves, says and shows.
#pragma once
#include <QtCore/QString>
#include <functional>
#include <memory>

#include "core/db/Connection.h"

namespace pellavo::test {

// Passes everything to a real connection, and calls `again` (once) when a
// transaction begins at the outermost level after the one before it there
// ended without a commit: the save running again.
class RunAgainWatch final : public db::Connection {
public:
    explicit RunAgainWatch(std::shared_ptr<db::Connection> c) : m_c(std::move(c)) {}

    std::function<void()> again;
    int runs = 0;  // outermost transactions begun

    db::Engine engine() const override { return m_c->engine(); }
    bool isOpen() const override { return m_c->isOpen(); }
    void close() override { m_c->close(); }
    qint64 execute(const QString& sql, const db::Params& p) override { return m_c->execute(sql, p); }
    std::unique_ptr<db::Recordset> open(const QString& sql, const db::Params& p, db::LockType l) override {
        return m_c->open(sql, p, l);
    }
    int beginTrans() override {
        if (m_c->transactionLevel() == 0) {
            if (runs > 0 && !m_committed && again) {
                const std::function<void()> f = std::move(again);
                again = {};
                f();
            }
            ++runs;
            m_committed = false;
        }
        return m_c->beginTrans();
    }
    void commitTrans() override {
        m_c->commitTrans();
        if (m_c->transactionLevel() == 0) m_committed = true;
    }
    void rollbackTrans() override { m_c->rollbackTrans(); }
    int transactionLevel() const override { return m_c->transactionLevel(); }
    qint64 lastInsertId() const override { return m_c->lastInsertId(); }
    QString quote(const QVariant& v) const override { return m_c->quote(v); }
    bool tableExists(const QString& t) override { return m_c->tableExists(t); }
    QStringList columnNames(const QString& t) override { return m_c->columnNames(t); }
    void setAccessSql(bool on) override { m_c->setAccessSql(on); }
    bool accessSql() const override { return m_c->accessSql(); }

private:
    std::shared_ptr<db::Connection> m_c;
    bool m_committed = true;
};

// Another desk's long read on a local company file, held while the object
// lives: it reads a table of its own, longer than a read takes ahead, and
// keeps the read open, so that no commit of another connection passes.
class HeldRead {
public:
    explicit HeldRead(db::Connection& other) {
        other.execute(QStringLiteral("create table if not exists lectura_de_otro_puesto (n integer)"));
        if (other.scalar(QStringLiteral("select count(*) from lectura_de_otro_puesto")).toLongLong() == 0) {
            other.beginTrans();
            for (int i = 0; i < 300; ++i)
                other.execute(QStringLiteral("insert into lectura_de_otro_puesto (n) values (?)"), {i});
            other.commitTrans();
        }
        m_read = other.open(QStringLiteral("select n from lectura_de_otro_puesto"), {}, db::LockType::ReadOnly);
    }

private:
    std::unique_ptr<db::Recordset> m_read;
};

// This desk's connection (`mine`, opened for the test: its lock waits are
// made short) watched, and another desk's (`other`) that holds the company
// until this desk's save runs again.
class KeptOutOnce {
public:
    KeptOutOnce(std::shared_ptr<db::Connection> mine, std::shared_ptr<db::Connection> other)
        : m_mine(mine), m_watch(std::make_shared<RunAgainWatch>(mine)), m_other(std::move(other)) {
        if (mine->engine() == db::Engine::Sqlite) {
            mine->execute(QStringLiteral("PRAGMA busy_timeout = 100"));
        } else {
            // The server's shortest waits, for rows and for tables.
            mine->execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
            mine->execute(QStringLiteral("SET SESSION lock_wait_timeout = 1"));
        }
    }
    ~KeptOutOnce() { letGo(); }
    KeptOutOnce(const KeptOutOnce&) = delete;
    KeptOutOnce& operator=(const KeptOutOnce&) = delete;

    // The connection the save runs on.
    db::Connection& conn() { return *m_watch; }
    std::shared_ptr<db::Connection> shared() { return m_watch; }
    // Outermost transactions the save began (2 when it was kept out once).
    int runs() const { return m_watch->runs; }
    bool holding() const { return m_holding; }

    // The other desk takes hold until the save runs again. On the local file
    // it reads a table of its own, longer than a read takes ahead, and keeps
    // the read open: no commit passes. On the server it runs `serverHold`:
    // "lock tables ... write" (no statement of another desk reaches the
    // table), or a "select ... for update" in a transaction of its own (no
    // write reaches those rows, nor the gap after the last). With
    // untilRunAgain false it holds on through every run, until letGo().
    void hold(const QString& serverHold = {}, bool untilRunAgain = true) {
        if (m_other->engine() == db::Engine::Sqlite) {
            m_held = std::make_unique<HeldRead>(*m_other);
        } else if (serverHold.startsWith(QStringLiteral("lock tables"), Qt::CaseInsensitive)) {
            m_other->execute(serverHold);
            m_tablesLocked = true;
        } else {
            m_other->beginTrans();
            m_read = m_other->open(serverHold, {}, db::LockType::Optimistic);
        }
        m_holding = true;
        if (untilRunAgain) m_watch->again = [this] { letGo(); };
    }
    void letGo() {
        m_watch->again = {};
        m_held.reset();
        m_read.reset();
        if (m_other->transactionLevel() > 0) m_other->rollbackTrans();
        if (m_tablesLocked) m_other->execute(QStringLiteral("unlock tables"));
        m_tablesLocked = false;
        m_holding = false;
    }

private:
    std::shared_ptr<db::Connection> m_mine;
    std::shared_ptr<RunAgainWatch> m_watch;
    std::shared_ptr<db::Connection> m_other;
    std::unique_ptr<HeldRead> m_held;
    std::unique_ptr<db::Recordset> m_read;
    bool m_tablesLocked = false;
    bool m_holding = false;
};

}  // namespace pellavo::test

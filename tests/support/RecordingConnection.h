// Passes everything to a connection and keeps what was asked of it: the
// statements with their parameters, and the transactions begun.
#pragma once
#include "core/db/Connection.h"

#include <vector>

namespace pellavo::test {

// Wraps a live connection so that a test can run code on it and then look at what was sent. Calls
// that carry SQL through execute() or open() are logged in call order and then forwarded, so
// results and errors are the wrapped connection's own.
class RecordingConnection final : public db::Connection {
public:
    explicit RecordingConnection(db::Connection& c) : m_c(c) {}

    struct Statement {
        QString sql;
        db::Params params;
        bool opened;  // through open() (a query); false for execute()
    };
    std::vector<Statement> statements;
    int transactionsBegun = 0;

    // Counts by the method used, not by the SQL: two execute() calls and one open() give 2, even
    // if one execute() only sets an option.
    int writes() const {
        int n = 0;
        for (const Statement& s : statements) n += s.opened ? 0 : 1;
        return n;
    }

    db::Engine engine() const override { return m_c.engine(); }
    bool isOpen() const override { return m_c.isOpen(); }
    void close() override { m_c.close(); }
    qint64 execute(const QString& sql, const db::Params& p) override {
        // Logged before the call, so a statement that fails is still in the list.
        statements.push_back({sql, p, false});
        return m_c.execute(sql, p);
    }
    std::unique_ptr<db::Recordset> open(const QString& sql, const db::Params& p, db::LockType l) override {
        statements.push_back({sql, p, true});
        return m_c.open(sql, p, l);
    }
    int beginTrans() override {
        // Nested begins count too: one inside another gives 2.
        ++transactionsBegun;
        return m_c.beginTrans();
    }
    void commitTrans() override { m_c.commitTrans(); }
    // A rollback leaves the log and the count as they are.
    void rollbackTrans() override { m_c.rollbackTrans(); }
    int transactionLevel() const override { return m_c.transactionLevel(); }
    qint64 lastInsertId() const override { return m_c.lastInsertId(); }
    QString quote(const QVariant& v) const override { return m_c.quote(v); }
    bool tableExists(const QString& t) override { return m_c.tableExists(t); }
    QStringList columnNames(const QString& t) override { return m_c.columnNames(t); }
    void setAccessSql(bool on) override { m_c.setAccessSql(on); }
    bool accessSql() const override { return m_c.accessSql(); }

private:
    // Not owned: the connection must outlive this object.
    db::Connection& m_c;
};

}  // namespace pellavo::test

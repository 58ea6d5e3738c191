// The report guard on a plain session of a MariaDB server: the statement a
// read goes in lets go of the session's user locks, and a view that
// preparing a statement opened where none of the names the check read in
// it is one is refused.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/MySqlReportGuard.h"
#include "core/db/ReadOnly.h"
#include "core/db/ReportSql.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using Check = db::mysqlguard::ReportGuard::Check;

namespace {

// The guard's questions asked of a plain session of the server.
class PlainSession : public db::mysqlguard::Session {
public:
    PlainSession(db::Connection& conn, QString database) : m_c(conn), m_database(std::move(database)) {}
    std::vector<QStringList> guardRows(const QByteArray& sql) override {
        std::vector<QStringList> out;
        // A look-up that reads a schema's views whole, as if the view were
        // made between its branches: found by its name, missing among them.
        const bool hiding = m_hideTimes > 0 && sql.contains("SELECT 'V'");
        if (hiding) --m_hideTimes;
        for (auto rs = m_c.open(QString::fromUtf8(sql)); !rs->eof(); rs->moveNext()) {
            QStringList row;
            for (int i = 0; i < rs->fieldCount(); ++i) row << rs->value(i).toString();
            if (hiding && row.value(0) == u'V' && row.value(2) == m_hidden) continue;
            out.push_back(row);
        }
        return out;
    }
    // The next `times` look-ups reading views whole miss `view`.
    void hideView(const QString& view, int times) {
        m_hidden = view;
        m_hideTimes = times;
    }
    void guardRun(const QByteArray& sql) override { m_c.execute(QString::fromUtf8(sql)); }
    unsigned lastError() const override { return 0; }
    QString lastErrorText() const override { return {}; }
    void reopening(const std::function<void()>& work) override { work(); }
    void abandon() noexcept override {}
    bool quietly(const QByteArray& sql) noexcept override {
        try {
            m_c.execute(QString::fromUtf8(sql));
            return true;
        } catch (...) {
            return false;
        }
    }
    void prepareOnly(const QByteArray& sql) override { db::preparedColumns(m_c, QString::fromUtf8(sql)); }
    bool mariaDb() const override { return true; }
    bool backslashEscapes() const override { return true; }
    QString database() const override { return m_database; }
    QString literal(const QString& text) const override { return m_c.quote(text); }

private:
    db::Connection& m_c;
    QString m_database;
    QString m_hidden;
    int m_hideTimes = 0;
};

}  // namespace

class MySqlReportGuard : public ::testing::Test {
protected:
    void SetUp() override {
        m_params = m_schema.params();
        m_params.accessSql = false;
        m_session = db::openMySql(m_params);
        m_plain = std::make_unique<PlainSession>(*m_session, m_params.database);
        m_guard = std::make_unique<db::mysqlguard::ReportGuard>(*m_plain);
        m_guard->opened();
    }
    test::MySqlSchema m_schema;
    db::MySqlParams m_params;
    std::shared_ptr<db::Connection> m_session;
    std::unique_ptr<PlainSession> m_plain;
    std::unique_ptr<db::mysqlguard::ReportGuard> m_guard;
};

// Whatever took a user lock on the session (a form that got past the
// checks of the text) leaves none behind once a read ends.
TEST_F(MySqlReportGuard, TheReadsStatementLetsGoOfTheSessionsUserLocks) {
    auto& session = m_session;
    auto& guard = m_guard;
    auto other = db::openMySql(m_params);
    const QString read = QStringLiteral("SELECT 1 AS x");
    const db::reportsql::Scan scan = db::reportsql::scanMySql(read, true);
    const QString held = QStringLiteral("SELECT IS_USED_LOCK('pellavo-lectura')");
    for (Check check : {Check::InStatement, Check::LookedUp}) {
        session->execute(QStringLiteral("DO GET_LOCK('pellavo-lectura', 0)"));
        ASSERT_FALSE(other->scalar(held).isNull());
        session->execute(QString::fromUtf8(guard->textToSend(read, check, scan, 2)));
        EXPECT_TRUE(other->scalar(held).isNull()) << int(check);
    }
}

// The check is handed the scan of another text than the one prepared, as
// when it reads a name otherwise than the server: the view preparing it
// opened is found among none of its names, whether the session's count of
// opened views was known before the prepare or the server counts a prepare
// of it alone. Views a statement before it opened refuse nothing.
TEST_F(MySqlReportGuard, AViewNoNameOfTheStatementNamesIsRefused) {
    for (const char* ddl : {"create table t (a int)", "insert into t values (1)", "create view v as select a from t"})
        m_session->execute(QString::fromUtf8(ddl));
    const QString view = QStringLiteral("SELECT a FROM v");
    const db::reportsql::Scan misread = db::reportsql::scanMySql(u"SELECT a FROM t", true);
    // The refusal, or empty when it is let through.
    const auto check = [&](const QString& statement) {
        db::preparedColumns(*m_session, statement);
        try {
            m_guard->checkServer(statement, misread);
        } catch (const VbError& e) {
            return e.description();
        }
        return QString();
    };
    m_guard->opened();
    EXPECT_EQ(check(view), db::unseenViewRefusedText());
    m_guard->viewsUnknown();
    EXPECT_EQ(check(view), db::unseenViewRefusedText());
    // A read of the view before it, the count not known since.
    m_session->open(view);
    m_guard->viewsUnknown();
    EXPECT_EQ(check(QStringLiteral("SELECT a FROM t")), QString());
    // Named as the server reads it, the view is looked up and let through.
    m_guard->viewsUnknown();
    db::preparedColumns(*m_session, view);
    EXPECT_EQ(test::errorNumberOf([&] { m_guard->checkServer(view, db::reportsql::scanMySql(view, true)); }), 0);
}

// A view made while a look-up reads (found by the statement's name, missing
// from its schema's views read whole in the same statement) is a change:
// looked up again, the read is checked as the view is; missed each of three
// times, it is refused as changing, not as a view whose definition the
// account may not see.
TEST_F(MySqlReportGuard, AViewMadeWhileItIsLookedUpIsLookedUpAgain) {
    for (const char* ddl : {"create table t (a int)", "insert into t values (1)", "create view v as select a from t"})
        m_session->execute(QString::fromUtf8(ddl));
    const QString read = QStringLiteral("SELECT a FROM v");
    const db::reportsql::Scan scan = db::reportsql::scanMySql(read, true);
    for (const int missed : {1, 2, 3}) {
        SCOPED_TRACE(missed);
        m_guard->opened();
        db::preparedColumns(*m_session, read);
        m_plain->hideView(QStringLiteral("v"), missed);
        QString refusal;
        try {
            m_guard->checkServer(read, scan);
        } catch (const VbError& e) {
            refusal = e.description();
        }
        EXPECT_EQ(refusal, missed < 3 ? QString() : db::mysqlguard::changedWhileReadRefusedText());
    }
}

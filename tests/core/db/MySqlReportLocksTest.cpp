// The statement a report's read goes to a MariaDB server in lets go of
// every user lock the report session holds when the read ends: a lock that
// something got past the checks of the text with stays with no report.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/MySqlReportGuard.h"
#include "core/db/ReadOnly.h"
#include "core/db/ReportSql.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using Way = db::mysqlguard::ReportGuard::Way;

namespace {

// The guard's questions asked of a plain session of the server.
class PlainSession : public db::mysqlguard::Session {
public:
    PlainSession(db::Connection& conn, QString database) : m_c(conn), m_database(std::move(database)) {}
    std::vector<QStringList> guardRows(const QByteArray& sql) override {
        std::vector<QStringList> out;
        for (auto rs = m_c.open(QString::fromUtf8(sql)); !rs->eof(); rs->moveNext()) {
            QStringList row;
            for (int i = 0; i < rs->fieldCount(); ++i) row << rs->value(i).toString();
            out.push_back(row);
        }
        return out;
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
};

}  // namespace

TEST(MySqlReportLocks, TheReadsStatementLetsGoOfTheSessionsUserLocks) {
    test::MySqlSchema schema;
    db::MySqlParams p = schema.params();
    p.accessSql = false;
    auto session = db::openMySql(p);
    auto other = db::openMySql(p);
    PlainSession plain(*session, p.database);
    db::mysqlguard::ReportGuard guard(plain);
    const QString read = QStringLiteral("SELECT 1 AS x");
    const db::reportsql::Scan scan = db::reportsql::scanMySql(read, true);
    const QString held = QStringLiteral("SELECT IS_USED_LOCK('pellavo-lectura')");
    for (Way way : {Way::Inline, Way::LookedUp}) {
        session->execute(QStringLiteral("DO GET_LOCK('pellavo-lectura', 0)"));
        ASSERT_FALSE(other->scalar(held).isNull());
        session->execute(QString::fromUtf8(guard.text(read, way, scan)));
        EXPECT_TRUE(other->scalar(held).isNull()) << int(way);
    }
}

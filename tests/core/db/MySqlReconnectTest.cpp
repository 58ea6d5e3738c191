// A MySQL server that goes away: closed connections (idle time-out, kill,
// restart) are opened again with the session as it was, outside a
// transaction; inside one the transaction fails with a clear message; a
// frozen server gives an error within the time-outs instead of a hang.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <thread>

#include "OwnMariaDb.h"
#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"
#include "core/vb/VbError.h"

using namespace pellavo;

namespace {

void createTable(db::Connection& conn) {
    conn.execute(QStringLiteral("create table t (id int auto_increment primary key, nombre varchar(40), "
                                "activo smallint, fecha datetime)"));
}

// What the connection set up at open is still there: utf8mb4 names, an
// explicit 0 kept in an autonumber column, the Access rewrite.
void expectSessionSettings(db::Connection& conn, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(conn.scalar(QStringLiteral("select @@character_set_client")).toString(), QStringLiteral("utf8mb4"));
    const QString mode = conn.scalar(QStringLiteral("select @@sql_mode")).toString();
    EXPECT_TRUE(mode.contains(QLatin1String("NO_AUTO_VALUE_ON_ZERO"))) << mode.toStdString();
    conn.execute(QStringLiteral("delete from t where id = 0"));
    conn.execute(
        QStringLiteral("insert into t (id, nombre, activo, fecha) values (0, 'Anónimo', true, #12/31/2026#)"));
    EXPECT_EQ(
        conn.scalar(QStringLiteral("select nombre from t where id = 0 and activo = true and fecha = #12/31/2026#")),
        QVariant(QStringLiteral("Anónimo")));
}

class MySqlGoneTest : public ::testing::Test {
protected:
    test::MySqlSchema schema;
    std::shared_ptr<db::Connection> conn = schema.connect();
    std::shared_ptr<db::Connection> admin = schema.connect();

    qint64 id(db::Connection& c) { return c.scalar(QStringLiteral("select connection_id()")).toLongLong(); }
    // Kills a connection and waits until the server has closed it.
    void kill(qint64 victim) {
        admin->execute(QStringLiteral("kill connection %1").arg(victim));
        waitClosed(victim);
    }
    void waitClosed(qint64 victim) {
        const QString alive = QStringLiteral("select count(*) from information_schema.processlist where id = ?");
        while (admin->scalar(alive, {victim}).toLongLong() > 0) QThread::msleep(5);
    }
};

}  // namespace

// The server closed the connection (what its idle time-out does): the next
// statement, outside a transaction, reconnects with the session restored.
TEST_F(MySqlGoneTest, ClosedConnectionIsOpenedAgainWithItsSession) {
    conn->setAccessSql(true);
    createTable(*conn);
    const qint64 before = id(*conn);
    kill(before);
    EXPECT_EQ(conn->scalar(QStringLiteral("select count(*) from t")).toLongLong(), 0);
    EXPECT_NE(id(*conn), before);
    expectSessionSettings(*conn, "after the server closed the connection");

    // A write as the first statement after the close is sent once.
    kill(id(*conn));
    conn->execute(QStringLiteral("insert into t (nombre) values ('despues')"));
    EXPECT_EQ(conn->scalar(QStringLiteral("select count(*) from t where nombre = 'despues'")).toLongLong(), 1);

    // The idle time-out itself (a second here, eight hours by default).
    conn->execute(QStringLiteral("set session wait_timeout = 1"));
    waitClosed(id(*conn));
    conn->execute(QStringLiteral("insert into t (nombre) values ('tras la espera')"));
    EXPECT_EQ(conn->scalar(QStringLiteral("select count(*) from t where nombre = 'tras la espera'")).toLongLong(), 1);
    expectSessionSettings(*conn, "after the idle time-out");
}

// Lost while the statement runs: a read is run again on a new connection; a
// write is not (it may have been stored), and says so.
TEST_F(MySqlGoneTest, LostDuringAStatementRunsAReadAgainButNotAWrite) {
    createTable(*conn);
    const auto killSoon = [&](qint64 victim) {
        return std::thread([this, victim] {
            QThread::msleep(300);
            admin->execute(QStringLiteral("kill connection %1").arg(victim));
        });
    };
    std::thread killer = killSoon(id(*conn));
    QVariant slept;
    const VbError read = test::errorOf([&] { slept = conn->scalar(QStringLiteral("select sleep(0.6) + 7")); });
    killer.join();
    EXPECT_EQ(read.number(), 0) << read.what();
    EXPECT_EQ(slept.toInt(), 7);

    killer = killSoon(id(*conn));
    const VbError write = test::errorOf([&] {
        conn->execute(QStringLiteral("insert into t (nombre) select 'lento' from dual where sleep(0.6) = 0"));
    });
    killer.join();
    EXPECT_EQ(write.number(), err::AdoProvider);
    EXPECT_TRUE(write.description().startsWith(QStringLiteral("Se perdió la conexión con el servidor MySQL")))
        << write.what();
    EXPECT_LE(conn->scalar(QStringLiteral("select count(*) from t where nombre = 'lento'")).toLongLong(), 1)
        << "never stored twice";
}

// ------------------------------------------------------------ a server of the test's own

class MySqlOwnServer : public ::testing::Test {
protected:
    test::OwnMariaDb server;
};

// Restarted mid-session: inside a transaction the transaction fails with a
// clear message and nothing of it is stored; the next statement outside one
// reconnects with the session as it was.
TEST_F(MySqlOwnServer, RestartedMidSession) {
    auto conn = db::openMySql(server.params());
    conn->setAccessSql(true);
    createTable(*conn);
    conn->beginTrans();
    conn->execute(QStringLiteral("insert into t (nombre) values ('cabecera')"));
    server.restart();

    const VbError e = test::errorOf([&] { conn->execute(QStringLiteral("insert into t (nombre) values ('linea')")); });
    EXPECT_EQ(e.number(), err::AdoProvider) << e.what();
    EXPECT_TRUE(e.description().startsWith(
        QStringLiteral("Se perdió la conexión con el servidor MySQL durante una transacción")))
        << e.what();
    EXPECT_EQ(test::errorNumberOf([&] { conn->execute(QStringLiteral("insert into t (nombre) values ('x')")); }),
              err::AdoTransactionAborted);
    EXPECT_EQ(test::errorNumberOf([&] { conn->commitTrans(); }), err::AdoTransactionAborted);
    EXPECT_NO_THROW(conn->rollbackTrans());
    EXPECT_EQ(conn->transactionLevel(), 0);

    EXPECT_EQ(conn->scalar(QStringLiteral("select count(*) from t")).toLongLong(), 0);
    expectSessionSettings(*conn, "after the restart");
    EXPECT_TRUE(conn->isOpen());
}

// Frozen (SIGSTOP): an error within the time-outs, not a hang; outside a
// transaction and inside one. Once the server runs again, so does the
// connection, and the frozen transaction left nothing.
TEST_F(MySqlOwnServer, FrozenServerGivesAnErrorWithinTheTimeOut) {
    db::MySqlParams p = server.params();
    p.readTimeoutSeconds = 1;
    p.writeTimeoutSeconds = 1;
    p.connectTimeoutSeconds = 1;
    auto conn = db::openMySql(p);
    createTable(*conn);

    server.freeze();
    QElapsedTimer clock;
    clock.start();
    VbError e = test::errorOf([&] { conn->scalar(QStringLiteral("select count(*) from t")); });
    // Its own time-out of a second, not the default's minute.
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(e.number(), err::AdoProvider) << e.what();
    EXPECT_TRUE(e.description().contains(QStringLiteral("servidor MySQL"))) << e.what();
    server.thaw();
    EXPECT_EQ(conn->scalar(QStringLiteral("select count(*) from t")).toLongLong(), 0);

    conn->beginTrans();
    conn->execute(QStringLiteral("insert into t (nombre) values ('cabecera')"));
    server.freeze();
    clock.restart();
    e = test::errorOf([&] { conn->execute(QStringLiteral("insert into t (nombre) values ('linea')")); });
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_TRUE(e.description().startsWith(
        QStringLiteral("Se perdió la conexión con el servidor MySQL durante una transacción")))
        << e.what();
    EXPECT_EQ(test::errorNumberOf([&] { conn->commitTrans(); }), err::AdoTransactionAborted);
    conn->rollbackTrans();
    server.thaw();
    EXPECT_EQ(conn->scalar(QStringLiteral("select count(*) from t")).toLongLong(), 0);
}

// A MySQL server that goes away: closed connections (idle time-out, kill,
// restart) are opened again with the session as it was, outside a
// transaction; inside one the transaction fails with a clear message; a
// frozen server gives an error within the time-outs instead of a hang. A
// report's statement is never sent again after its session was lost (one
// whose session keeps being lost before it is sent is given up on), and
// one longer than the session's packet is refused before it is sent.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <thread>

#include "OwnMariaDb.h"
#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/MySqlConnection.h"
#include "core/db/ReadOnly.h"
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

// The report session ended by the server right after each prepare of a
// read that is looked up each time (a first read on MySQL's way, which has
// no compound statement to check it in): found closed by the look-ups, the
// session is opened again and the statement prepared anew on it, three
// times at most. Lost after two prepares, the third gives the rows; lost
// after each of three, the read says so and is not sent. The read names
// the company's table alone: nothing another test leaves on the server
// changes it.
TEST_F(MySqlGoneTest, AReportReadWhoseSessionIsLostAtEachPrepareIsGivenUpOnAtTheThird) {
    conn->setAccessSql(true);
    createTable(*conn);
    conn->execute(QStringLiteral("insert into t (nombre) values ('uno')"));
    const auto twin = db::openReadOnlyTwin(*conn);
    db::mysql::readAsOnMySql(*twin);
    auto& hook = db::mysql::reportReadHook();
    const auto unhook = qScopeGuard([&] { hook = nullptr; });
    const QString sql = QStringLiteral("select count(*) from t where nombre = 'uno'");
    for (const int losses : {2, 3}) {
        SCOPED_TRACE(losses);
        int prepares = 0, sends = 0;
        hook = [&](db::mysql::ReportReadStep step, unsigned long session) {
            if (step == db::mysql::ReportReadStep::Sending) ++sends;
            else if (++prepares <= losses) kill(qint64(session));
        };
        if (losses < 3) {
            EXPECT_EQ(db::readRows(*twin, sql).rows->value(0).toString(), QStringLiteral("1"));
            EXPECT_EQ(sends, 1);
        } else {
            const VbError e = test::errorOf([&] { db::readRows(*twin, sql); });
            EXPECT_EQ(e.number(), err::AdoProvider) << e.what();
            EXPECT_EQ(e.description().toStdString(), "Se perdió la conexión con el servidor MySQL una y otra vez "
                                                     "mientras se revisaba la consulta del reporte.");
            EXPECT_EQ(sends, 0);
        }
        EXPECT_EQ(prepares, 3);
    }
    hook = nullptr;
    EXPECT_EQ(db::readRows(*twin, sql).rows->value(0).toString(), QStringLiteral("1"));
}

// A report's statement whose session is lost while the server prepares it
// (here it waits for a table whose definition another session is changing)
// is not sent again on a new session: the read says the connection was
// lost. The next read opens the session again.
TEST_F(MySqlGoneTest, AReportReadLostIsNotSentAgain) {
    conn->setAccessSql(true);
    createTable(*conn);
    conn->execute(QStringLiteral("insert into t (nombre) values ('uno')"));
    const auto twin = db::openReadOnlyTwin(*conn);
    const auto read = [&](const QString& sql) {
        const db::ReadRows rows = db::readRows(*twin, sql);
        return rows.rows->value(0).toString();
    };
    const qint64 session = read(QStringLiteral("select connection_id()")).toLongLong();
    // A reader holds the table while a change of its definition waits for
    // it: whatever comes for the table next waits behind the change.
    auto reader = schema.connect();
    reader->beginTrans();
    reader->scalar(QStringLiteral("select count(*) from t"));
    auto changer = schema.connect();
    const qint64 changing = id(*changer);
    std::thread change([&] { changer->execute(QStringLiteral("alter table t add column otro int")); });
    const QString waiting = QStringLiteral(
        "select count(*) from information_schema.processlist where id = ? and state like '%metadata lock%'");
    const auto waitFor = [&](qint64 who) {
        QElapsedTimer t;
        t.start();
        while (admin->scalar(waiting, {who}).toLongLong() == 0 && t.elapsed() < 60000) QThread::msleep(5);
    };
    waitFor(changing);
    std::thread killer([&] {
        // Once the report's session waits for the table while it prepares
        // the statement, it is ended; then the change goes through.
        waitFor(session);
        admin->execute(QStringLiteral("kill connection %1").arg(session));
        waitClosed(session);
        reader->commitTrans();
    });
    const VbError lost = test::errorOf([&] { read(QStringLiteral("select nombre from t")); });
    killer.join();
    change.join();
    EXPECT_EQ(lost.number(), err::AdoProvider) << lost.what();
    EXPECT_TRUE(lost.description().startsWith(QStringLiteral(
        "Se perdió la conexión con el servidor MySQL mientras se leía la consulta del reporte, y la consulta no se "
        "repite.")))
        << lost.what();
    EXPECT_EQ(read(QStringLiteral("select nombre from t")), QStringLiteral("uno"));
    EXPECT_NE(read(QStringLiteral("select connection_id()")).toLongLong(), session);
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

// A report's statement whose text as sent (the check's statement around
// it) is longer than the session's max_allowed_packet, which the server
// would answer by closing the session, is refused before it is sent, by
// the report read and the column preparation alike: the session stays. A
// text within the packet runs.
TEST(MySqlOwnServerOfItsOwn, AReportTextPastThePacketIsRefusedBeforeItIsSent) {
    test::OwnMariaDb server(true);
    auto company = db::openMySql(server.params());
    company->setAccessSql(true);
    company->execute(QStringLiteral("set global max_allowed_packet = 1048576"));
    company->execute(QStringLiteral("create table grande (id int primary key, kilos decimal(19,4))"));
    company->execute(QStringLiteral("insert into grande values (1, 1.25)"));
    const auto twin = db::openReadOnlyTwin(*company);
    const auto first = [&](const QString& sql) { return db::readRows(*twin, sql).rows->value(0).toString(); };
    const QString session = first(QStringLiteral("select connection_id()"));
    ASSERT_EQ(first(QStringLiteral("select @@max_allowed_packet")), QStringLiteral("1048576"));
    // Each Format of a number with a number pattern is written as some
    // thirty times its text for the server.
    const auto formats = [](int n, const QString& value) -> QString {
        const QString item = QStringLiteral("Format(%1, \"0.00\")").arg(value);
        return QStringLiteral("select ") + item + QString(QStringLiteral(", ") + item).repeated(n - 1) +
               QStringLiteral(" from grande");
    };
    const QString past = formats(2000, QStringLiteral("kilos & ''"));
    ASSERT_LE(past.size(), 65536);
    for (const bool columns : {false, true}) {
        SCOPED_TRACE(columns ? "the column preparation" : "the report read");
        const VbError e = test::errorOf([&] {
            if (columns) db::preparedColumns(*twin, past);
            else db::readRows(*twin, past);
        });
        EXPECT_EQ(e.number(), err::ReadOnlyRefused) << e.what();
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("La consulta del reporte, escrita para el servidor MySQL, ocupa ")))
            << e.what();
        EXPECT_TRUE(e.description().contains(QStringLiteral("más que los 1.048.574 que el servidor acepta en una "
                                                            "instrucción (su max_allowed_packet es de 1.048.576 bytes)")))
            << e.what();
        EXPECT_EQ(first(QStringLiteral("select connection_id()")), session);
    }
    EXPECT_EQ(first(formats(200, QStringLiteral("kilos"))), QStringLiteral("1,25"));
    EXPECT_EQ(first(QStringLiteral("select connection_id()")), session);
}

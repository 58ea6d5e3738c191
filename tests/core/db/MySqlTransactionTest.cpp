// MySQL transactions against the private test server: a deadlock the server
// ends the transaction for, a short transaction run again after one, and a
// save kept out by a row another desk holds.
#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <atomic>
#include <thread>

#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"
#include "core/vb/VbError.h"

using namespace pellavo;

namespace {

// Two desks on one schema: this one (conn) saves a stock-in (header, then a
// line) and touches the balance rows 1 then 2; the other desk holds row 2
// and, having done more work, is not the one the server gives up.
class MySqlDeadlock : public ::testing::Test {
protected:
    void SetUp() override {
        conn->execute(QStringLiteral("create table cabecera (id int auto_increment primary key, n varchar(20))"));
        conn->execute(QStringLiteral("create table linea (id int auto_increment primary key, id_cab int, kg double)"));
        conn->execute(QStringLiteral("create table saldo (id int primary key, kg double)"));
        conn->execute(QStringLiteral("create table trabajo (id int auto_increment primary key, n int)"));
        conn->execute(QStringLiteral("insert into saldo values (1, 0), (2, 0)"));
    }
    void TearDown() override {
        if (waiter.joinable()) waiter.join();
    }

    // The other desk takes row 2, then (in a thread) waits for row 1, which
    // this desk holds; returns once it waits.
    void otherDeskWaitsForRowOne() {
        const qint64 otherId = other->scalar(QStringLiteral("select connection_id()")).toLongLong();
        other->beginTrans();
        for (int i = 0; i < 30; ++i) other->execute(QStringLiteral("insert into trabajo (n) values (?)"), {i});
        other->execute(QStringLiteral("update saldo set kg = kg + 100 where id = 2"));
        waiter = std::thread([this] {
            try {
                other->execute(QStringLiteral("update saldo set kg = kg + 100 where id = 1"));
                other->commitTrans();
                otherCommitted = true;
            } catch (const VbError& e) {
                otherError = e.description().toStdString();
            }
        });
        auto watch = schema.connect();
        const QDeadlineTimer deadline(60000);  // a bound on a failure only
        // Its statement shows while it waits (the row update itself takes no time).
        while (watch->scalar(QStringLiteral("select count(*) from information_schema.processlist where id = ? and "
                                            "info like 'update saldo%'"),
                             {otherId})
                   .toLongLong() == 0) {
            ASSERT_FALSE(deadline.hasExpired()) << "the other desk never waited: " << otherError;
            QThread::msleep(10);
        }
    }
    qint64 count(const char* table) {
        return conn->scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)).toLongLong();
    }

    test::MySqlSchema schema;
    std::shared_ptr<db::Connection> conn = schema.connect();
    std::shared_ptr<db::Connection> other = schema.connect();
    std::thread waiter;
    std::atomic<bool> otherCommitted{false};
    std::string otherError;
};

}  // namespace

// The inner step (Comprobar_Stock's way) hits the deadlock and swallows the
// error. The server has rolled the whole transaction back: the line that
// follows, and the commit, must raise; nothing of the save is stored.
TEST_F(MySqlDeadlock, SwallowedDeadlockLeavesNothingStoredAndCommitRaises) {
    conn->beginTrans();
    conn->execute(QStringLiteral("insert into cabecera (n) values ('ingreso')"));
    conn->execute(QStringLiteral("update saldo set kg = kg - 1 where id = 1"));
    otherDeskWaitsForRowOne();
    VbError deadlock(0, {});
    try {
        db::Transaction step(*conn);
        conn->execute(QStringLiteral("update saldo set kg = kg - 1 where id = 2"));
        step.commit();
    } catch (const VbError& e) {
        deadlock = e;  // shown and not passed on
    }
    waiter.join();
    EXPECT_TRUE(deadlock.description().contains(QStringLiteral("1213"))) << deadlock.what();
    EXPECT_TRUE(otherCommitted) << otherError;

    const VbError line = test::errorOf(
        [&] { conn->execute(QStringLiteral("insert into linea (id_cab, kg) values (1, 5)")); });
    EXPECT_EQ(line.number(), err::AdoTransactionAborted) << line.what();
    EXPECT_TRUE(line.description().contains(QStringLiteral("1213"))) << line.what();
    EXPECT_EQ(test::errorNumberOf([&] { conn->commitTrans(); }), err::AdoTransactionAborted);
    EXPECT_NO_THROW(conn->rollbackTrans());
    EXPECT_EQ(conn->transactionLevel(), 0);
    EXPECT_EQ(count("cabecera"), 0);
    EXPECT_EQ(count("linea"), 0);
    EXPECT_EQ(conn->scalar(QStringLiteral("select sum(kg) from saldo")).toDouble(), 200.0) << "only the other desk's";

    // A DDL statement ends the transaction without an error: that is no failed nest.
    conn->beginTrans();
    conn->execute(QStringLiteral("create table otra (id int)"));
    EXPECT_EQ(test::errorNumberOf([&] { conn->execute(QStringLiteral("insert into no_existe values (1)")); }),
              err::AdoSyntax);
    EXPECT_NO_THROW(conn->execute(QStringLiteral("insert into otra values (1)")));
    EXPECT_NO_THROW(conn->commitTrans());
}

// The deadlock victim's short transaction is run again whole and stored once.
TEST_F(MySqlDeadlock, ShortTransactionIsRunAgainAfterADeadlock) {
    int runs = 0;
    db::runTransaction(*conn, [&] {
        ++runs;
        conn->execute(QStringLiteral("insert into cabecera (n) values ('ingreso')"));
        conn->execute(QStringLiteral("update saldo set kg = kg - 1 where id = 1"));
        if (runs == 1) otherDeskWaitsForRowOne();
        conn->execute(QStringLiteral("update saldo set kg = kg - 1 where id = 2"));
        conn->execute(QStringLiteral("insert into linea (id_cab, kg) values (?, 1)"), {conn->lastInsertId()});
    });
    waiter.join();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(otherCommitted) << otherError;
    EXPECT_EQ(count("cabecera"), 1);
    EXPECT_EQ(count("linea"), 1);
    EXPECT_EQ(conn->scalar(QStringLiteral("select sum(kg) from saldo")).toDouble(), 198.0);
}

// A save another desk keeps out on the server (the row read for update in a
// transaction it keeps open) gives up after its attempts with its one
// message within seconds: the company's writing session waits 3 s for the
// row at each attempt, not the server's own 50 s. A reconnected session
// waits as long; a cloud connection keeps the server's wait.
TEST(MySqlLockWait, ASaveKeptOutByAHeldRowGivesItsMessageWithinSeconds) {
    test::MySqlSchema schema;
    auto desk = schema.connect();
    desk->execute(QStringLiteral("create table saldo (id int primary key, kg double)"));
    desk->execute(QStringLiteral("insert into saldo values (1, 0)"));
    db::MySqlParams cloudParams = schema.params();
    cloudParams.accessSql = false;
    auto cloud = db::openMySql(cloudParams);

    const QString wait = QStringLiteral("select @@session.innodb_lock_wait_timeout");
    EXPECT_EQ(desk->scalar(wait).toInt(), 3);
    EXPECT_EQ(cloud->scalar(wait).toInt(),
              cloud->scalar(QStringLiteral("select @@global.innodb_lock_wait_timeout")).toInt());
    const qint64 before = desk->scalar(QStringLiteral("select connection_id()")).toLongLong();
    cloud->execute(QStringLiteral("kill connection %1").arg(before));
    const QDeadlineTimer closing(60000);  // a bound on a failure only
    while (cloud->scalar(QStringLiteral("select count(*) from information_schema.processlist where id = ?"), {before})
               .toLongLong() > 0) {
        ASSERT_FALSE(closing.hasExpired());
        QThread::msleep(5);
    }
    EXPECT_EQ(desk->scalar(wait).toInt(), 3) << "after the reconnection";
    EXPECT_NE(desk->scalar(QStringLiteral("select connection_id()")).toLongLong(), before);

    auto otherDesk = schema.connect();
    otherDesk->beginTrans();
    EXPECT_EQ(otherDesk->scalar(QStringLiteral("select kg from saldo where id = 1 for update")).toDouble(), 0.0);
    int runs = 0;
    QElapsedTimer clock;
    clock.start();
    const VbError e = test::errorOf([&] {
        db::runTransaction(*desk, [&] {
            ++runs;
            desk->execute(QStringLiteral("update saldo set kg = kg + 1 where id = 1"));
        });
    });
    const qint64 took = clock.elapsed();
    otherDesk->rollbackTrans();

    const int attempts = db::RetryPolicy{}.attempts;
    EXPECT_EQ(e.number(), err::AdoProvider) << e.what();
    EXPECT_EQ(e.description(),
              db::lockGiveUpText(db::Engine::MySql, attempts,
                                 QStringLiteral("[MySQL 1205] Lock wait timeout exceeded; try restarting transaction")))
        << e.what();
    EXPECT_EQ(runs, attempts);
    // Far below what the server's own wait of 50 s an attempt would take.
    EXPECT_LT(took, 100000) << "the desk waited " << took << " ms";
    EXPECT_EQ(desk->transactionLevel(), 0);
    EXPECT_EQ(desk->scalar(QStringLiteral("select kg from saldo where id = 1")).toDouble(), 0.0);
}

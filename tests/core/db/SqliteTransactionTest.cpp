// SQLite transactions: a transaction the engine ends by itself, and two
// desks (two processes) writing to one company file.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <cstdio>

#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"
#include "core/vb/VbError.h"

using namespace pellavo;

namespace {

class SqliteTransactions : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.filePath(QStringLiteral("empresa.mdb"));
        conn = db::openSqlite(path, db::OpenMode::Create);
        conn->execute(QStringLiteral("pragma synchronous = off"));
        conn->execute(QStringLiteral("create table cabecera (id integer primary key, n text)"));
        conn->execute(QStringLiteral("create table linea (id integer primary key, id_cab integer, dato text)"));
        conn->execute(QStringLiteral("create table otro_puesto (id integer primary key, n integer)"));
    }
    qint64 count(const char* table) {
        return conn->scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)).toLongLong();
    }

    QTemporaryDir dir;
    QString path;
    std::shared_ptr<db::Connection> conn;
};

// Another desk on the same file: takes the write lock with a row written,
// says so, keeps it for the milliseconds given, then commits.
const test::ChildRoleRegistration holdWriteLock("sqlite-hold-write-lock", [](const QStringList& args) {
    auto conn = db::openSqlite(args.value(0));
    conn->beginTrans();
    conn->execute(QStringLiteral("insert into otro_puesto (n) values (1)"));
    std::printf("bloqueado\n");
    std::fflush(stdout);
    QThread::msleep(args.value(1).toULong());
    conn->commitTrans();
    return 0;
});

}  // namespace

// A stock-in style save (header, then a line inside the caller's inner step)
// whose line fills the file: SQLite rolls the whole transaction back. The
// caller swallows the error and goes on: nothing may be stored, and every
// later statement and the commit raise until the outermost rollback.
TEST_F(SqliteTransactions, FullFileMidSaveStoresNothing) {
    const int pages = conn->scalar(QStringLiteral("pragma page_count")).toInt();
    conn->execute(QStringLiteral("pragma max_page_count = %1").arg(pages + 2));

    conn->beginTrans();
    conn->execute(QStringLiteral("insert into cabecera (n) values ('ingreso')"));
    {
        db::Transaction inner(*conn);
        const VbError full = test::errorOf([&] {
            conn->execute(QStringLiteral("insert into linea (id_cab, dato) values (1, ?)"), {QString(200000, u'x')});
        });
        EXPECT_EQ(full.number(), err::AdoProvider) << full.what();
    }  // the inner level rolls back without raising

    const VbError next =
        test::errorOf([&] { conn->execute(QStringLiteral("insert into linea (id_cab, dato) values (1, 'corta')")); });
    EXPECT_EQ(next.number(), err::AdoTransactionAborted) << next.what();
    EXPECT_TRUE(next.description().contains(QStringLiteral("anul"))) << next.what();
    EXPECT_EQ(test::errorNumberOf([&] { conn->scalar(QStringLiteral("select count(*) from linea")); }),
              err::AdoTransactionAborted);
    EXPECT_EQ(test::errorNumberOf([&] { conn->beginTrans(); }), err::AdoTransactionAborted);
    EXPECT_EQ(test::errorNumberOf([&] { conn->commitTrans(); }), err::AdoTransactionAborted);
    EXPECT_EQ(conn->transactionLevel(), 1);
    EXPECT_NO_THROW(conn->rollbackTrans());
    EXPECT_EQ(conn->transactionLevel(), 0);
    EXPECT_EQ(count("cabecera"), 0);
    EXPECT_EQ(count("linea"), 0);

    // The connection works again once the nest is rolled back.
    conn->execute(QStringLiteral("pragma max_page_count = 100000"));
    {
        db::Transaction t(*conn);
        conn->execute(QStringLiteral("insert into cabecera (n) values ('otra')"));
        t.commit();
    }
    EXPECT_EQ(count("cabecera"), 1);
}

// A save that reads before it writes waits while another desk (another
// process) holds the write lock, instead of failing at once with "database
// is locked".
TEST_F(SqliteTransactions, SaveThatReadsFirstWaitsForTheOtherDesk) {
    test::ChildProcess other(QStringLiteral("sqlite-hold-write-lock"), {path, QStringLiteral("700")});
    ASSERT_TRUE(other.waitForLine("bloqueado")) << other.output().toStdString();
    const VbError e = test::errorOf([&] {
        db::Transaction t(*conn);
        const qint64 n = conn->scalar(QStringLiteral("select count(*) from cabecera")).toLongLong();
        conn->execute(QStringLiteral("insert into cabecera (n) values (?)"), {QString::number(n + 1)});
        t.commit();
    });
    EXPECT_EQ(e.number(), 0) << e.what();
    EXPECT_EQ(other.finish(), 0) << other.output().toStdString();
    EXPECT_EQ(count("cabecera"), 1);
    EXPECT_EQ(count("otro_puesto"), 1);
}

// A short transaction meeting another desk is tried again whole, a few times,
// before a clear message (here the busy time-out is shorter than the other
// desk's hold); inside a caller's transaction it runs once.
TEST_F(SqliteTransactions, ShortTransactionRunsAgainWhileTheOtherDeskHoldsTheFile) {
    conn->execute(QStringLiteral("pragma busy_timeout = 100"));
    int runs = 0;
    auto save = [&] {
        ++runs;
        const qint64 n = conn->scalar(QStringLiteral("select count(*) from cabecera")).toLongLong();
        conn->execute(QStringLiteral("insert into cabecera (n) values (?)"), {QString::number(n + 1)});
    };
    {
        test::ChildProcess other(QStringLiteral("sqlite-hold-write-lock"), {path, QStringLiteral("600")});
        ASSERT_TRUE(other.waitForLine("bloqueado")) << other.output().toStdString();
        EXPECT_NO_THROW(db::runTransaction(*conn, save, {8, 100}));
        EXPECT_EQ(other.finish(), 0) << other.output().toStdString();
    }
    EXPECT_EQ(runs, 1) << "the body runs once the lock is had";
    EXPECT_EQ(count("cabecera"), 1);

    // The other desk keeps the file longer than every run and pause: a clear
    // message, nothing stored, no transaction left open.
    runs = 0;
    {
        test::ChildProcess other(QStringLiteral("sqlite-hold-write-lock"), {path, QStringLiteral("2500")});
        ASSERT_TRUE(other.waitForLine("bloqueado")) << other.output().toStdString();
        QElapsedTimer clock;
        clock.start();
        const VbError e = test::errorOf([&] { db::runTransaction(*conn, save, {3, 50}); });
        // Gave up (had it waited for the other desk to let go, the save
        // would have gone through).
        EXPECT_EQ(e.number(), err::AdoProvider) << e.what();
        EXPECT_TRUE(e.description().contains(QStringLiteral("otro puesto"))) << e.what();
        EXPECT_TRUE(e.description().contains(QStringLiteral("3 intentos"))) << e.what();
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(conn->transactionLevel(), 0);
        EXPECT_EQ(other.finish(), 0) << other.output().toStdString();
    }
    EXPECT_EQ(count("cabecera"), 1);

    // Nested: one run, as a savepoint of the caller's transaction.
    runs = 0;
    conn->beginTrans();
    db::runTransaction(*conn, save);
    EXPECT_EQ(conn->transactionLevel(), 1);
    conn->rollbackTrans();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(count("cabecera"), 1);
}

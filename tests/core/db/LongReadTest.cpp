// Long reads and the desks around them: a MySQL statement the client gave
// up on is never run again and, since it only reads, is ended on the
// server; a SQLite save that meets another desk's long report says that
// the other desk may be reading, in the program's words only.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"

using namespace pellavo;

namespace {

TEST(MySqlReadTimeOut, AStatementTheClientGaveUpOnRunsOnceAndEndsOnTheServer) {
    test::MySqlSchema schema;
    db::MySqlParams p = schema.params();
    p.readTimeoutSeconds = 1;
    auto conn = db::openMySql(p);
    auto watcher = schema.connect();
    const auto running = [&] {
        return watcher
            ->scalar(QStringLiteral("select count(*) from information_schema.processlist where info like "
                                    "'%espera_larga%' and id <> connection_id() and db = database()"))
            .toLongLong();
    };
    // Each run of the statement takes a number of the sequence.
    watcher->execute(QStringLiteral("create sequence corridas"));
    QElapsedTimer clock;
    clock.start();
    const VbError e = test::errorOf(
        [&] { conn->scalar(QStringLiteral("select nextval(corridas) + sleep(8) as espera_larga")); });
    EXPECT_EQ(e.number(), err::AdoProvider) << e.what();
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("El servidor MySQL no respondió en 1 segundos"))) << e.what();
    EXPECT_GE(clock.elapsed(), 900);
    // Nothing of it goes on running on the server (a busy server may take
    // a while to let it go), and it ran once: no copy was run again.
    QElapsedTimer settle;
    settle.start();
    while (running() > 0 && settle.elapsed() < 60000) QThread::msleep(50);
    EXPECT_EQ(running(), 0);
    EXPECT_EQ(watcher->scalar(QStringLiteral("select nextval(corridas)")).toLongLong(), 2) << "runs of the statement";
    // The connection is opened again for the next statement.
    EXPECT_EQ(conn->scalar(QStringLiteral("select 41 + 1")).toInt(), 42);
}

// A company file of 200 rows (more than a read takes ahead), on the desk
// that saves.
std::shared_ptr<db::Connection> fileOfTwoHundredRows(const QString& path) {
    auto desk = db::openSqlite(path, db::OpenMode::Create);
    desk->execute(QStringLiteral("create table t (id integer primary key, v integer)"));
    desk->beginTrans();
    for (int i = 0; i < 200; ++i) desk->execute(QStringLiteral("insert into t (v) values (?)"), {i});
    desk->commitTrans();
    return desk;
}

TEST(SqliteBusy, ASaveThatMeetsAnotherDesksLongReportSaysItMayBeReading) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empresa.mdb"));
    auto desk = fileOfTwoHundredRows(path);
    auto otherDesk = db::openSqlite(path);
    // A long report's read on the other desk: its rows stream, the file's read lock stays.
    auto rs = otherDesk->open(QStringLiteral("select * from t"));
    QElapsedTimer clock;
    clock.start();
    const VbError e = test::errorOf([&] { desk->execute(QStringLiteral("insert into t (v) values (-1)")); });
    EXPECT_LT(clock.elapsed(), 60000) << "the wait for the lock ends by itself";
    // In Spanish only: nothing of the engine's "database is locked".
    EXPECT_EQ(e.description(),
              QStringLiteral("La base de datos está ocupada: otro puesto está grabando en ella o leyéndola (un reporte "
                             "largo, por ejemplo). Espere unos segundos y vuelva a intentarlo."))
        << e.what();
    rs.reset();
    EXPECT_EQ(desk->execute(QStringLiteral("update t set v = v + 1")), 200);
}


// A save that another desk's report keeps out through all its attempts
// says so once, in Spanish, within the frame its caller puts around it,
// and leaves the file as it was.
TEST(SqliteBusy, ASaveKeptOutThroughItsAttemptsSaysSoOnceAndStoresNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empresa.mdb"));
    auto desk = fileOfTwoHundredRows(path);
    const auto rows = [&] { return desk->scalar(QStringLiteral("select group_concat(id || ':' || v) from t")); };
    const QVariant before = rows();
    // Short waits, so the attempts run out in well under a second.
    desk->execute(QStringLiteral("pragma busy_timeout = 100"));
    auto otherDesk = db::openSqlite(path);
    auto rs = otherDesk->open(QStringLiteral("select * from t"));

    int runs = 0;
    const VbError e = test::errorOf([&] {
        db::runTransaction(
            *desk,
            [&] {
                ++runs;
                desk->execute(QStringLiteral("update t set v = v + 1 where id = 1"));
                desk->execute(QStringLiteral("insert into t (v) values (-1)"));
            },
            {3, 20});
    });
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(e.number(), err::AdoProvider) << e.what();
    EXPECT_EQ(e.description(),
              QStringLiteral("La base de datos está ocupada por otro puesto, que está usando la empresa (un reporte "
                             "largo, por ejemplo): la operación no se pudo completar después de 3 intentos y no quedó "
                             "grabado ninguno de sus cambios. Espere unos segundos y vuelva a intentarlo."));
    const ErrorMessage shown = errorEnProcedimiento(e, QStringLiteral("CmdGrabar_Click"));
    EXPECT_EQ(shown.text.count(QStringLiteral("Espere unos segundos")), 1) << shown.text.toStdString();
    EXPECT_EQ(shown.text.count(u'('), 1) << shown.text.toStdString();
    EXPECT_FALSE(shown.text.contains(QStringLiteral("locked"), Qt::CaseInsensitive)) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.endsWith(QStringLiteral("vuelva a intentarlo. en Procedimiento CmdGrabar_Click")))
        << shown.text.toStdString();
    EXPECT_EQ(shown.title, QStringLiteral(" Error -2147467259"));

    rs.reset();
    EXPECT_EQ(desk->transactionLevel(), 0);
    EXPECT_EQ(rows(), before);
}

}  // namespace

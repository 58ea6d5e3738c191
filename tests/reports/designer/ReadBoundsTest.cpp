// The reads of report SQL on the read-only twin, on both engines: rows read
// at once up to the bound, the time limit, the watch's breaths and
// "Cancelar", the server's own limit on MySQL, and no way for what the watch
// runs to re-enter the connection it watches.
#include <gtest/gtest.h>

#include <optional>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <chrono>
#include <thread>

#include "TestSupport.h"
#include "WindowInput.h"
#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"
#include "core/vb/VbError.h"
#include "core/ui/WaitFrame.h"
#include "reports/designer/ReadOnlySql.h"
#include "reports/designer/ReportWait.h"

using namespace pellavo;
using db::Engine;

namespace {

class ReadBoundsTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Sqlite) {
            m_dir = std::make_unique<QTemporaryDir>();
            m_conn = db::openSqlite(m_dir->filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
        } else {
            m_schema = std::make_unique<test::MySqlSchema>();
            m_conn = m_schema->connect();
        }
        m_conn->execute(QStringLiteral("create table t (id integer primary key, nombre varchar(20))"));
        for (int i = 1; i <= 10; ++i)
            m_conn->execute(QStringLiteral("insert into t values (?, ?)"), {i, QStringLiteral("fila %1").arg(i)});
    }
    bool sqlite() const { return GetParam() == Engine::Sqlite; }
    // A statement that gives no row for a long time.
    QString sinFilas() const {
        return sqlite() ? QStringLiteral("with recursive r(n) as (select 1 union all select n + 1 from r) "
                                         "select count(*) as lento from r")
                        : QStringLiteral("select sleep(600) as lento");
    }
    qint64 enElServidor() {
        if (sqlite()) return 0;
        const QString sql = QStringLiteral("select count(*) from information_schema.processlist where info like "
                                           "'%lento%' and id <> connection_id() and db = database()");
        QElapsedTimer t;
        t.start();
        qint64 n = 0;
        do {
            n = m_conn->scalar(sql).toLongLong();
            if (n == 0) break;
            QThread::msleep(50);
        } while (t.elapsed() < 60000);  // a busy server may take a while to let it go
        return n;
    }
    static std::pair<int, QString> errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const VbError& e) {
            return {e.number(), e.description()};
        }
        return {0, QString()};
    }

    const db::ReadBounds m_bounds{};  // the defaults
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<test::MySqlSchema> m_schema;
    std::shared_ptr<db::Connection> m_conn;
};

TEST_P(ReadBoundsTest, RowsAreReadAtOnceUpToTheBoundAndACutSaysSo) {
    reports::ReadOnlySql runner(*m_conn);
    db::ReadBounds bounds;
    struct Case {
        qint64 bound;
        qint64 rows;
        bool cut;
    };
    for (const Case& c : {Case{3, 3, true}, Case{9, 9, true}, Case{10, 10, false}, Case{11, 10, false},
                          Case{0, 0, true}}) {
        SCOPED_TRACE(c.bound);
        bounds.rows = c.bound;
        runner.setBounds(bounds);
        db::ReadRows r = runner.read(QStringLiteral("select id, nombre from t order by id"));
        EXPECT_EQ(r.cut, c.cut);
        EXPECT_EQ(r.rows->recordCount(), c.rows);
        qint64 seen = 0;
        for (; !r.rows->eof(); r.rows->moveNext()) EXPECT_EQ(r.rows->value(0).toLongLong(), ++seen);
        EXPECT_EQ(seen, c.rows);
        // The statement is over: the main connection writes at once.
        EXPECT_EQ(m_conn->execute(QStringLiteral("update t set nombre = nombre where id = 1")), 1);
    }
    // The plain open of the twin is bounded too: a cut result just ends.
    bounds.rows = 4;
    runner.setBounds(bounds);
    EXPECT_EQ(runner.open(QStringLiteral("select id from t"))->recordCount(), 4);
    // Beyond the read-ahead of a streaming read (64 rows on SQLite).
    bounds.rows = 100;
    runner.setBounds(bounds);
    db::ReadRows r = runner.read(QStringLiteral("select a.id from t a, t b, t c order by a.id"));
    EXPECT_TRUE(r.cut);
    EXPECT_EQ(r.rows->recordCount(), 100);
}

// What the rows cost as the program holds them is bounded as the rows are:
// every value costs its share of the row, an empty text and a Null too, and
// a text twice its UTF-8 bytes besides; a result past the bound is cut
// before the row that would pass it. One value (MySQL: one row) past its
// own bound fails the statement with its message, and the twin reads on.
TEST_P(ReadBoundsTest, MemoryIsBoundedAsRowsAreAndSoIsOneValue) {
    const QString texto = sqlite() ? QStringLiteral("printf('%.*c', %1, 'x')") : QStringLiteral("repeat('x', %1)");
    const auto veinte = [](const char* valor) -> QString {
        QStringList c;
        for (int i = 1; i <= 20; ++i) c << QStringLiteral("%1 as c%2").arg(QLatin1String(valor)).arg(i);
        return QStringLiteral("select ") + c.join(QStringLiteral(", ")) + QStringLiteral(" from t order by id");
    };
    struct Caso {
        const char* nombre;
        QString sql;
        qint64 fila;  // what one row costs as held
    };
    const Caso casos[] = {
        {"veinte textos vacios", veinte("''"), db::heldRowBytes(20)},
        {"veinte nulos", veinte("null"), db::heldRowBytes(20)},
        // Seven UTF-8 bytes, five characters.
        {"un numero y un texto con letras de dos bytes", QStringLiteral("select id, 'ñandú' as texto from t order by id"),
         db::heldRowBytes(2) + db::heldTextBytes(7)},
        {"un texto de 3000 bytes", QStringLiteral("select id, %1 as lento from t order by id").arg(texto.arg(3000)),
         db::heldRowBytes(2) + db::heldTextBytes(3000)},
    };
    EXPECT_GE(db::heldTextBytes(3000), 6000);
    reports::ReadOnlySql runner(*m_conn);
    db::ReadBounds bounds;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        bounds.bytes = 3 * c.fila + c.fila / 2;
        runner.setBounds(bounds);
        db::ReadRows r = runner.read(c.sql);
        EXPECT_TRUE(r.cut);
        EXPECT_EQ(r.rows->recordCount(), 3);
        EXPECT_EQ(r.bytes, 3 * c.fila);
        // A budget smaller than the bound cuts sooner.
        db::ReadBudget budget;
        budget.bytes = 2 * c.fila;
        r = runner.read(c.sql, budget);
        EXPECT_TRUE(r.cut);
        EXPECT_EQ(r.rows->recordCount(), 2);
        // A bound the whole result just fits: no cut.
        bounds.bytes = 10 * c.fila;
        runner.setBounds(bounds);
        r = runner.read(c.sql);
        EXPECT_FALSE(r.cut);
        EXPECT_EQ(r.rows->recordCount(), 10);
        EXPECT_EQ(r.bytes, 10 * c.fila);
    }
    {
        bounds.valueBytes = 5'000;
        reports::ReadOnlySql pequeno(*m_conn, bounds);
        // (SQLite's printf gives Null for a text past the bound.)
        const QString largo = sqlite() ? QStringLiteral("zeroblob(6000)") : texto.arg(6000);
        const auto [number, text] =
            errorOf([&] { pequeno.read(QStringLiteral("select id, %1 as lento from t").arg(largo)); });
        EXPECT_NE(number, 0);
        EXPECT_EQ(text, db::valueTooBigText(5'000)) << qPrintable(text);
        EXPECT_EQ(enElServidor(), 0);
        EXPECT_EQ(pequeno.read(QStringLiteral("select count(*) from t")).rows->value(0).toInt(), 10);
    }
    // Values of many megabytes: the flood stops at the bound, well inside
    // the time limit (texts of 16 MB cost 32 MB each as held), and a value
    // past the default bound of one value fails.
    bounds = m_bounds;
    bounds.bytes = qint64(80) << 20;
    reports::ReadOnlySql grandes(*m_conn, bounds);
    // (A report's REPEAT builds a million characters at most.)
    const QString sixteen = sqlite() ? texto.arg(16'000'000)
                                     : QStringLiteral("concat(%1)").arg(QStringList(16, texto.arg(1'000'000)).join(u", "));
    db::ReadRows r = grandes.read(QStringLiteral("select id, %1 as lento from t order by id").arg(sixteen));
    EXPECT_TRUE(r.cut);
    EXPECT_EQ(r.rows->recordCount(), 2);
    EXPECT_EQ(r.rows->value(1).toString().size(), 16'000'000);
    r = {};
    if (sqlite()) {
        // (The MySQL server itself gives NULL for a value past its own packet.)
        const auto [number, text] = errorOf([&] { grandes.read(QStringLiteral("select zeroblob(500000000) from t")); });
        EXPECT_NE(number, 0);
        EXPECT_EQ(text, db::valueTooBigText(m_bounds.valueBytes));
    }
    EXPECT_EQ(enElServidor(), 0);
    EXPECT_EQ(grandes.read(QStringLiteral("select count(*) from t")).rows->value(0).toInt(), 10);
}

TEST_P(ReadBoundsTest, TimeLimitAndCancelStopTheStatementAndTheTwinGoesOn) {
    reports::ReadOnlySql runner(*m_conn);
    db::ReadBounds bounds;
    bounds.seconds = 1;
    runner.setBounds(bounds);
    QElapsedTimer t;
    t.start();
    auto [number, text] = errorOf([&] { runner.read(sinFilas()); });
    EXPECT_EQ(number, err::ReadTimedOut) << qPrintable(text);
    EXPECT_TRUE(text.startsWith(db::readTimedOutText(1))) << qPrintable(text);
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_LT(t.elapsed(), 60000) << "by itself the statement runs ten minutes or more";
    EXPECT_EQ(enElServidor(), 0);
    EXPECT_EQ(runner.read(QStringLiteral("select count(*) from t")).rows->value(0).toInt(), 10);

    // "Cancelar" after a few breaths; the screen breathed every few tens of
    // milliseconds meanwhile.
    bounds.seconds = 600;
    runner.setBounds(bounds);
    int breaths = 0;
    runner.setWatch({[&] { ++breaths; }, [&] { return breaths >= 10; }});
    t.restart();
    std::tie(number, text) = errorOf([&] { runner.read(sinFilas()); });
    EXPECT_EQ(number, err::ReadCancelled) << qPrintable(text);
    EXPECT_EQ(text, db::readCancelledText());
    EXPECT_GE(breaths, 10);
    EXPECT_LT(t.elapsed(), 60000) << "the limit was ten minutes";
    EXPECT_EQ(enElServidor(), 0);
    runner.setWatch({});
    EXPECT_EQ(runner.read(QStringLiteral("select count(*) from t")).rows->value(0).toInt(), 10);
}

// What nothing could stop while it ran gives no result once past the time
// limit: on SQLite one function call the progress check never interrupts,
// on MariaDB a BENCHMARK its statement limit ends with 0 and no error.
TEST_P(ReadBoundsTest, WhatNothingCouldStopIsNoResultPastTheLimit) {
    const QString sql = sqlite() ? QStringLiteral("select %1 as lento").arg(test::sqliteOneLongCall(*m_conn, 2500))
                                 : QStringLiteral("select benchmark(10000000000, md5('x')) as lento");
    reports::ReadOnlySql runner(*m_conn);
    db::ReadBounds bounds;
    bounds.seconds = 1;
    runner.setBounds(bounds);
    QElapsedTimer t;
    t.start();
    const auto [number, text] = errorOf([&] { runner.read(sql); });
    EXPECT_EQ(number, err::ReadTimedOut) << qPrintable(text);
    EXPECT_TRUE(text.startsWith(db::readTimedOutText(1))) << qPrintable(text);
    EXPECT_GE(t.elapsed(), 1000);
    EXPECT_EQ(enElServidor(), 0);
    EXPECT_EQ(runner.read(QStringLiteral("select count(*) from t")).rows->value(0).toInt(), 10);
}

// What the watch runs while the engine works cannot use the connection
// being read: it is refused instead of re-entering the engine.
TEST_P(ReadBoundsTest, TheWatchCannotReenterTheConnectionItWatches) {
    reports::ReadOnlySql runner(*m_conn);
    db::ReadBounds bounds;
    bounds.seconds = 600;
    runner.setBounds(bounds);
    int breaths = 0;
    std::pair<int, QString> inside;
    runner.setWatch({[&] {
                         if (++breaths == 3) inside = errorOf([&] { runner.read(QStringLiteral("select 1")); });
                     },
                     [&] { return breaths >= 5; }});
    const auto outside = errorOf([&] { runner.read(sinFilas()); });
    EXPECT_EQ(outside.first, err::ReadCancelled) << qPrintable(outside.second);
    EXPECT_NE(inside.first, 0);
    EXPECT_TRUE(inside.second.contains(QStringLiteral("está leyendo otra consulta"))) << qPrintable(inside.second);
    runner.setWatch({});
    EXPECT_EQ(runner.read(QStringLiteral("select count(*) from t")).rows->value(0).toInt(), 10);
}

// A report's wait holds the program's timers back while a read breathes
// (a timer's job could need the file or session being read), and only
// then: one due when the frame comes up, before the read, runs there.
TEST_P(ReadBoundsTest, TimersWaitWhileAReadBreathesAndOnlyThen) {
    QWidget screen;
    screen.resize(500, 300);
    auto* frame = new ui::WaitFrame(&screen);
    screen.show();
    reports::ReadOnlySql runner(*m_conn);
    db::ReadBounds bounds;
    bounds.seconds = 20;
    runner.setBounds(bounds);
    int fired = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start();
    {
        const reports::ReportWait espera(runner, *frame);
        frame->showInFront();
        EXPECT_GT(fired, 0);
        const int shown = fired;
        std::optional<test::PressCancelWhenOffered> presiona(std::in_place, frame);
        const auto [number, text] = errorOf([&] { runner.read(sinFilas()); });
        presiona.reset();
        EXPECT_EQ(number, err::ReadCancelled) << qPrintable(text);
        EXPECT_EQ(fired, shown);
        EXPECT_EQ(enElServidor(), 0);
    }
    const int after = fired;
    QCoreApplication::processEvents();
    EXPECT_GT(fired, after);
}

// While a report's wait lives, only the windows it belongs to (and a close
// the user asks for) keep from closing: a dialog of the program's own closes
// as usual, and a message box a timer opens while the frame breathes takes
// its clicks and closes.
TEST_P(ReadBoundsTest, OtherDialogsCloseAndTakeInputWhileAWaitLives) {
    QWidget screen;
    screen.resize(500, 300);
    auto* frame = new ui::WaitFrame(&screen);
    screen.show();
    reports::ReadOnlySql runner(*m_conn);
    const reports::ReportWait espera(runner, *frame);
    {
        QDialog d;
        d.show();
        d.accept();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    bool clicked = false;
    bool forced = false;
    QTimer::singleShot(0, [&] {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Pellavo"), QStringLiteral("Aviso"), QMessageBox::Ok);
        QObject::connect(box.button(QMessageBox::Ok), &QPushButton::clicked, [&] { clicked = true; });
        QTimer::singleShot(100, &box, [&] { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); });
        // Should the click not close it, the test goes on anyway.
        QTimer::singleShot(3000, &box, [&] {
            forced = true;
            box.hide();
        });
        box.exec();
    });
    frame->showInFront();  // the frame breathes: the timer opens the box there
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(forced);
    EXPECT_FALSE(frame->cancelled());
    // The screen the wait belongs to still does not close under it.
    EXPECT_FALSE(screen.close());
    EXPECT_TRUE(screen.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Engines, ReadBoundsTest, ::testing::Values(Engine::Sqlite, Engine::MySql),
                         [](const auto& info) { return info.param == Engine::Sqlite ? "Sqlite" : "MySql"; });

// MySQL: the report session sets the server's own limit through the first
// variable the server knows (MariaDB counts seconds); a server that knows
// none (an older one) has no limit of its own, and the client's deadline
// alone ends the statement on the server. The server's error when it ends a
// statement reads as the time-out.
TEST(ReadBoundsMySql, TheSessionSetsTheServersOwnLimit) {
    db::ReadBounds bounds;
    test::MySqlSchema schema;
    auto conn = schema.connect();
    const auto limit = [](reports::ReadOnlySql& r) {
        return r.read(QStringLiteral("select @@max_statement_time")).rows->value(0).toDouble();
    };
    bounds.seconds = 7;
    reports::ReadOnlySql runner(*conn, bounds);
    EXPECT_DOUBLE_EQ(limit(runner), 7.0);
    bounds.seconds = 1;
    runner.setBounds(bounds);
    EXPECT_DOUBLE_EQ(limit(runner), 1.0);
    try {
        runner.read(QStringLiteral("select sum(a.seq * b.seq) from seq_1_to_100000 a, seq_1_to_100000 b"));
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::ReadTimedOut);
        EXPECT_TRUE(e.description().startsWith(db::readTimedOutText(1))) << qPrintable(e.description());
        EXPECT_TRUE(e.description().contains(QStringLiteral("[MySQL 1969]"))) << qPrintable(e.description());
    }
    // The main session has no limit of its own.
    EXPECT_DOUBLE_EQ(conn->scalar(QStringLiteral("select @@max_statement_time")).toDouble(), 0.0);

    // A variable the server does not know is passed over for the next one.
    bounds.seconds = 5;
    bounds.serverVariables = {{"limite_que_no_existe", 1000}, {"max_statement_time", 1}};
    reports::ReadOnlySql next(*conn, bounds);
    EXPECT_DOUBLE_EQ(limit(next), 5.0);

    // An older server, which knows none of them: no limit of its own, and
    // the client ends the statement on the server at its deadline.
    bounds.seconds = 1;
    bounds.serverVariables = {{"limite_que_no_existe", 1000}, {"tampoco_existe", 1}};
    reports::ReadOnlySql older(*conn, bounds);
    EXPECT_DOUBLE_EQ(limit(older), 0.0);
    QElapsedTimer t;
    t.start();
    try {
        older.read(QStringLiteral("select sleep(600) as lento_sin_limite"));
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::ReadTimedOut);
        EXPECT_EQ(e.description(), db::readTimedOutText(1));
    }
    EXPECT_LT(t.elapsed(), 60000) << "the statement sleeps ten minutes";
    const QString running = QStringLiteral("select count(*) from information_schema.processlist where info like "
                                           "'%lento_sin_limite%' and id <> connection_id() and db = database()");
    QElapsedTimer settle;
    settle.start();
    while (conn->scalar(running).toLongLong() > 0 && settle.elapsed() < 60000) QThread::msleep(50);
    EXPECT_EQ(conn->scalar(running).toLongLong(), 0);
    EXPECT_EQ(older.read(QStringLiteral("select 41 + 1")).rows->value(0).toInt(), 42);
}

// MySQL: rows that come one by one just inside the wait's poll slice (each
// big enough for the server to send it at once) still let the screen
// breathe all through the read, not only once the rows are in.
TEST(ReadBoundsMySql, RowsDrippingJustInsideTheSliceStillBreathe) {
    test::MySqlSchema schema;
    auto conn = schema.connect();
    reports::ReadOnlySql runner(*conn);
    QElapsedTimer t;
    std::vector<qint64> at;
    runner.setWatch({[&] { at.push_back(t.elapsed()); }, {}});
    t.start();
    db::ReadRows r =
        runner.read(QStringLiteral("select sleep(0.019) as goteo, repeat('x', 20000) as relleno from seq_1_to_60"));
    const qint64 took = t.elapsed();
    EXPECT_EQ(r.rows->recordCount(), 60);
    EXPECT_GE(took, 1000);
    EXPECT_GE(at.size(), 10u) << at.size() << " breaths in " << took << " ms";
}

// MySQL: a result that reaches the row bound only after the time limit is
// a stopped read, never a cut result: the time-limit message, and no rows.
// Its rows come one by one (each big enough for the server to send it at
// once); the server's own limit is set a thousand times further off, so it
// does not end the statement first. Within the limit the same read is cut
// at the bound and gives its rows.
TEST(ReadBoundsMySql, ARowBoundReachedPastTheLimitIsATimeOut) {
    test::MySqlSchema schema;
    auto conn = schema.connect();
    db::ReadBounds bounds;
    bounds.seconds = 1;
    bounds.rows = 20;
    bounds.serverVariables = {{"max_statement_time", 1000}};
    reports::ReadOnlySql runner(*conn, bounds);
    const QString sql =
        QStringLiteral("select sleep(0.075) as goteo, repeat('x', 20000) as relleno from seq_1_to_40");
    const VbError e = test::errorOf([&] { runner.read(sql); });
    EXPECT_EQ(e.number(), err::ReadTimedOut) << e.what();
    EXPECT_EQ(e.description().toStdString(), db::readTimedOutText(1).toStdString());
    bounds.seconds = 30;
    runner.setBounds(bounds);
    const db::ReadRows r = runner.read(sql);
    EXPECT_TRUE(r.cut);
    EXPECT_EQ(r.rows->recordCount(), 20);
}

// MariaDB: a read cut at its bound is read on to the check after it; one
// whose statement asks for more rows itself (its LIMIT) and outlives the
// limit before that check shows none of its rows, and says why.
TEST(ReadBoundsMySql, ACutReadNotCheckedInTimeShowsNoRow) {
    test::MySqlSchema schema;
    auto conn = schema.connect();
    db::ReadBounds bounds;
    bounds.seconds = 2;
    bounds.rows = 2;
    reports::ReadOnlySql runner(*conn, bounds);
    const QString sql =
        QStringLiteral("select if(seq <= 3, 0, sleep(0.1)) as goteo, repeat('x', 20000) as relleno from "
                       "seq_1_to_40 limit 40");
    const VbError e = test::errorOf([&] { runner.read(sql); });
    EXPECT_EQ(e.number(), err::ReadTimedOut) << e.what();
    // The server's own limit, or the program's clock, ends it.
    EXPECT_TRUE(e.description().startsWith(db::cutUncheckedText(2))) << e.what();
    // Without its LIMIT the server stops at the bound's row and one more.
    const db::ReadRows r = runner.read(QStringLiteral("select if(seq <= 3, 0, sleep(0.1)) as goteo from seq_1_to_40"));
    EXPECT_TRUE(r.cut);
    EXPECT_EQ(r.rows->recordCount(), 2);
}

}  // namespace

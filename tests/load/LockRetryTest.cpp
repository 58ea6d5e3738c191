// A save that meets another desk's lock waits, runs again whole and
// commits once the other desk lets go; when the other desk holds on past
// every retry, the save ends with the clear message and stores nothing.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "feeds/FeedsDb.h"
#include "feeds/Prices.h"
#include "recipes/RecipeSave.h"
#include "stock/vouchers/Comprobantes.h"
#include "trips/planning/TripSave.h"
#include "users/UserAccounts.h"

using namespace pellavo;

namespace {

namespace sv = stock::vouchers;

struct Case {
    const char* name;
    const char* table;  // what the other desk locks
    std::function<void(db::Connection&)> save;
    const char* count;  // rows the save stores
};

const Case kCases[] = {
    {"Voucher", "Movimientos_Stock",
     [](db::Connection& conn) {
         sv::Comprobante c;
         c.descripcion = QStringLiteral("retry");
         c.fecha = QDateTime(QDate(2024, 5, 1), QTime(0, 0));
         sv::Linea l;
         l.idAlim = 10;
         l.nombre = QStringLiteral("Maíz");
         l.cantidad = 100.0;
         l.precio = 2.0;
         l.total = 200.0;
         c.lineas = {l, l};
         sv::grabarIngreso(conn, c);
     },
     "select (select count(*) from Movimientos_Stock) * 10 + (select count(*) from detalle_Movimiento_Stock)"},
    {"Trip", "viajes",
     [](db::Connection& conn) {
         planning::ViajeARegistrar v;
         v.fecha = QDate(2024, 5, 2);
         v.hora = QStringLiteral("06:30");
         v.receta = QStringLiteral("retry");
         v.kilos = QStringLiteral("1000");
         v.descargas = {{QStringLiteral("R1"), QStringLiteral("Corral 1"), QStringLiteral("100"),
                         QStringLiteral("1000"), QStringLiteral("1")}};
         v.operarios = {{QStringLiteral("3"), QStringLiteral("Operario")}};
         planning::grabarViajesNuevos(conn, {v});
     },
     "select (select count(*) from viajes) * 10 + (select count(*) from viajes_descarga)"},
    {"Price", "precio_x_alimento",
     [](db::Connection& conn) {
         feeds::Grabar_Precio_Alimento(conn, 10, 7.5, QDateTime(QDate(2024, 5, 3), QTime(0, 0)));
     },
     "select count(*) * 10 + sum(case when vigente <> 0 then 1 else 0 end) from precio_x_alimento"},
    {"Recipe", "dietas",
     [](db::Connection& conn) {
         recipes::RecetaEditada r;
         r.descripcion = QStringLiteral("retry");
         r.lineas = {{QStringLiteral("10"), QStringLiteral("Maíz"), QStringLiteral("5"), QStringLiteral("50"),
                      QStringLiteral("5"), QStringLiteral("50"), QStringLiteral("1"), false},
                     {QStringLiteral("10"), QStringLiteral("Maíz"), QStringLiteral("5"), QStringLiteral("50"),
                      QStringLiteral("5"), QStringLiteral("50"), QStringLiteral("2"), false}};
         recipes::Grabar_Receta(conn, r, 0, false);
     },
     "select (select count(*) from dietas) * 10 + (select count(*) from detalle_dieta)"},
    {"User", "usuario",
     [](db::Connection& conn) {
         users::Usuario u;
         u.idTipo = 1;
         u.nombre = QStringLiteral("Ana");
         u.apellido = QStringLiteral("Reintento");
         u.dni = 30111222;
         u.operario = true;
         u.defa = true;
         const QString refusal = users::guardarUsuario(conn, u, {});
         if (!refusal.isEmpty()) raise(err::InvalidProcedureCall, refusal);
     },
     "select (select count(*) from usuario) * 10 + (select count(*) from viajes_operarios)"},
};

class LockRetry : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override {
        company = test::CompanyDb::create(GetParam());
        conn = company->conn;
        conn->execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, "
                                     "sobrante, rigurosidad, Total, inactivo) values (10, 'Maíz', 0.9, -1, 0, 0, 0, "
                                     "10, 0, 0)"));
        G().Conexion_Principal = conn;
        G().Stock_Fifo = false;
        // Lock waits short enough for a test: a tenth of a second on the
        // file, the server's shortest (one second) on MariaDB.
        if (GetParam() == db::Engine::Sqlite)
            conn->execute(QStringLiteral("PRAGMA busy_timeout = 100"));
        else
            conn->execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
    }
    void TearDown() override {
        if (releaser.joinable()) releaser.join();
        G().Conexion_Principal.reset();
    }

    // Another desk takes the lock the save needs and lets it go after `ms`.
    void otherDeskHolds(const char* table, int ms) {
        if (GetParam() == db::Engine::Sqlite) {
            other = db::openSqlite(company->dir->filePath(QStringLiteral("empresa.mdb")));
            other->beginTrans();  // the write lock
        } else {
            db::MySqlParams p = company->schema->params();
            p.accessSql = false;
            other = db::openMySql(p);
            other->beginTrans();
            // Every row and the gap after the last: no insert, update or delete passes.
            other->open(QStringLiteral("select * from %1 for update").arg(QLatin1String(table)));
        }
        letGo = false;
        releaser = std::thread([this, ms] {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return letGo; });
            other->rollbackTrans();
        });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            letGo = true;
        }
        wake.notify_all();
        releaser.join();
    }

    std::unique_ptr<test::CompanyDb> company;
    std::shared_ptr<db::Connection> conn, other;
    std::thread releaser;
    std::mutex mutex;
    std::condition_variable wake;
    bool letGo = false;
};

// Each save meets the other desk's lock, waits past its own lock wait, and
// commits once the other desk lets go; then one is held past every retry.
TEST_P(LockRetry, SaveWaitsRetriesAndCommitsWholeOrEndsClearly) {
    const int hold = GetParam() == db::Engine::Sqlite ? 500 : 1300;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const qint64 before = conn->scalar(QString::fromLatin1(c.count)).toLongLong();
        otherDeskHolds(c.table, hold);
        QString error;
        try {
            c.save(*conn);
        } catch (const VbError& e) {
            error = e.description();
        }
        releaser.join();
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
        EXPECT_EQ(conn->transactionLevel(), 0);
        EXPECT_GT(conn->scalar(QString::fromLatin1(c.count)).toLongLong(), before);
    }
    // Each stored once, whole: header and lines, trip and unload, one current price.
    EXPECT_EQ(conn->scalar(QString::fromLatin1(kCases[0].count)).toLongLong(), 12);
    EXPECT_EQ(conn->scalar(QString::fromLatin1(kCases[1].count)).toLongLong(), 11);
    EXPECT_EQ(conn->scalar(QString::fromLatin1(kCases[2].count)).toLongLong(), 11);
    EXPECT_EQ(conn->scalar(QString::fromLatin1(kCases[3].count)).toLongLong(), 12);
    // The new operator drives the one trip stored before him (besides its own operator).
    EXPECT_EQ(conn->scalar(QString::fromLatin1(kCases[4].count)).toLongLong(), 12);

    // Held past every retry: the clear message, said once in Spanish (the
    // server's words after it in brackets on MySQL, none of the file
    // engine's), and nothing more stored.
    const Case& trip = kCases[1];
    otherDeskHolds(trip.table, 15000);
    QString error;
    try {
        trip.save(*conn);
    } catch (const VbError& e) {
        error = e.description();
    }
    release();
    EXPECT_TRUE(error.startsWith(QStringLiteral("La base de datos está ocupada por otro puesto"))) << qPrintable(error);
    EXPECT_TRUE(error.contains(QStringLiteral("no quedó grabado ninguno de sus cambios"))) << qPrintable(error);
    EXPECT_EQ(error.count(QStringLiteral("Espere unos segundos")), 1) << qPrintable(error);
    if (GetParam() == db::Engine::Sqlite)
        EXPECT_TRUE(error.endsWith(QStringLiteral("vuelva a intentarlo."))) << qPrintable(error);
    else
        EXPECT_TRUE(error.contains(QStringLiteral("vuelva a intentarlo. ([MySQL "))) << qPrintable(error);
    EXPECT_EQ(conn->transactionLevel(), 0);
    EXPECT_EQ(conn->scalar(QString::fromLatin1(trip.count)).toLongLong(), 11);
}

// A desk that waits for the file's write lock gets its turn in the short
// gaps between another desk's saves, instead of waiting until that desk
// stops saving (or its time-out ends): twenty saves of its own, against the
// other desk saving almost without pause, each wait a fraction of a second.
TEST(LockWait, AWaitingDeskGetsItsTurnBetweenAnotherDesksSaves) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("e.mdb"));
    auto busy = db::openSqlite(path, db::OpenMode::Create);
    busy->execute(QStringLiteral("create table t (id integer primary key, desk integer)"));
    auto waiting = db::openSqlite(path);

    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    std::thread other([&] {
        const QDeadlineTimer end(30000);
        while (!stop && !end.hasExpired()) {
            busy->beginTrans();
            busy->execute(QStringLiteral("insert into t (desk) values (1)"));
            QThread::msleep(10);  // a save that takes its time
            busy->commitTrans();
            ++saves;
            QThread::usleep(1000);  // the next save ready a moment later
        }
    });
    while (saves < 3) QThread::msleep(1);
    qint64 worst = 0, total = 0;
    int done = 0;
    QString error;
    for (; done < 20 && total < 8000 && error.isEmpty(); ++done) {
        QElapsedTimer wait;
        wait.start();
        try {
            waiting->beginTrans();
            waiting->execute(QStringLiteral("insert into t (desk) values (2)"));
            waiting->commitTrans();
        } catch (const VbError& e) {
            error = e.description();
        }
        worst = std::max(worst, wait.elapsed());
        total += wait.elapsed();
        QThread::msleep(5);  // and this desk's next one a little later
    }
    stop = true;
    other.join();
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    EXPECT_EQ(done, 20);
    EXPECT_LT(worst, 700) << "while the other desk saved " << saves << " times";
    EXPECT_LT(total, 3000) << "while the other desk saved " << saves << " times";
    EXPECT_EQ(waiting->scalar(QStringLiteral("select count(*) from t where desk = 2")).toLongLong(), done);
}

PELLAVO_BOTH_ENGINES(LockRetry);

}  // namespace

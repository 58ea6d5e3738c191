// A save that meets another desk's lock waits, runs again whole and
// commits once the other desk lets go; when the other desk holds on past
// every retry, the save ends with the clear message, said once in Spanish,
// and stores nothing.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <atomic>
#include <numeric>
#include <thread>

#include <QtWidgets/QLineEdit>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/CrashSeam.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/grid/ReportGrid.h"
#include "exchange/BunkDownload.h"
#include "exchange/TripDownload.h"
#include "exchange/TripStore.h"
#include "feeds/FeedsDb.h"
#include "feeds/Prices.h"
#include "herds/HerdsTables.h"
#include "recipes/FrmMixers.h"
#include "recipes/Mixers.h"
#include "recipes/RecipeSave.h"
#include "stock/ledger/StockLedger.h"
#include "stock/vouchers/Comprobantes.h"
#include "trips/planning/TripSave.h"
#include "users/UserAccounts.h"
#include "users/UsersTables.h"

using namespace pellavo;

namespace {

namespace sv = stock::vouchers;

// A stock-in voucher of `lines` equal lines of 100 kg of feed 10 (Maíz).
void ingresoDeMaiz(db::Connection& conn, const QString& descripcion, int lines) {
    sv::Comprobante c;
    c.descripcion = descripcion;
    c.fecha = QDateTime(QDate(2024, 5, 1), QTime(0, 0));
    sv::Linea l;
    l.idAlim = 10;
    l.nombre = QStringLiteral("Maíz");
    l.cantidad = 100.0;
    l.precio = 2.0;
    l.total = 200.0;
    c.lineas.assign(size_t(lines), l);
    sv::grabarIngreso(conn, c);
}

struct Case {
    const char* name;
    const char* table;  // what the other desk locks
    std::function<void(db::Connection&)> save;
    const char* count;  // rows the save stores
};

const Case kCases[] = {
    {"Voucher", "Movimientos_Stock",
     [](db::Connection& conn) { ingresoDeMaiz(conn, QStringLiteral("retry"), 2); },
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

// The other desk of the running test, which holds a lock the save needs.
// When it is to let go once the save met its lock, it lets go as the save
// is about to run again: the save's next run finds the lock free.
std::shared_ptr<db::Connection> g_holder;
bool g_letGoOnRetry = false;
int g_retries = 0;

void onRetry(db::seam::Point point, db::Engine) {
    if (point != db::seam::Point::Retry) return;
    ++g_retries;
    if (g_letGoOnRetry && g_holder && g_holder->transactionLevel() > 0) g_holder->rollbackTrans();
}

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
        db::seam::install(&onRetry);
    }
    void TearDown() override {
        db::seam::install(nullptr);
        letGo();
        G().Conexion_Principal.reset();
    }

    // Another desk takes the lock the save needs, and holds it until the
    // save met it and is about to run again (letGoOnRetry), or until letGo.
    void otherDeskHolds(const char* table, bool letGoOnRetry) {
        if (GetParam() == db::Engine::Sqlite) {
            g_holder = db::openSqlite(company->dir->filePath(QStringLiteral("empresa.mdb")));
            g_holder->beginTrans();  // the write lock
        } else {
            db::MySqlParams p = company->schema->params();
            p.accessSql = false;
            g_holder = db::openMySql(p);
            g_holder->beginTrans();
            // Every row and the gap after the last: no insert, update or delete passes.
            g_holder->open(QStringLiteral("select * from %1 for update").arg(QLatin1String(table)));
        }
        g_letGoOnRetry = letGoOnRetry;
        g_retries = 0;
    }
    static void letGo() {
        if (g_holder && g_holder->transactionLevel() > 0) g_holder->rollbackTrans();
        g_holder.reset();
    }

    std::unique_ptr<test::CompanyDb> company;
    std::shared_ptr<db::Connection> conn;
};

// Each save meets the other desk's lock, waits past its own lock wait, and
// commits when it runs again, the other desk gone; then one is held past
// every retry.
TEST_P(LockRetry, SaveWaitsRetriesAndCommitsWholeOrEndsClearly) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const qint64 before = conn->scalar(QString::fromLatin1(c.count)).toLongLong();
        otherDeskHolds(c.table, true);
        QString error;
        try {
            c.save(*conn);
        } catch (const VbError& e) {
            error = e.description();
        }
        EXPECT_EQ(g_retries, 1) << "the save met the other desk's lock once";
        letGo();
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
    otherDeskHolds(trip.table, false);
    QString error;
    try {
        trip.save(*conn);
    } catch (const VbError& e) {
        error = e.description();
    }
    EXPECT_EQ(g_retries, db::RetryPolicy{}.attempts - 1);
    letGo();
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

// The other desk's saves that ended while the waiting desk waited, for each
// of twenty saves of the waiting desk, against another desk that saves
// almost without pause: each of its saves holds the write lock a while and
// the next one is ready a moment later. Both desks wait for the lock as
// long as it takes, so no time-out ends a wait. The other desk stops after
// kOtherSaves saves, so a desk that waits until it stops counts all of them.
constexpr int kOtherSaves = 2000;

std::vector<int> savesInsideWaits() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("e.mdb"));
    auto busy = db::openSqlite(path, db::OpenMode::Create);
    busy->execute(QStringLiteral("create table t (id integer primary key, desk integer)"));
    auto waiting = db::openSqlite(path);
    EXPECT_TRUE(db::setSqliteLockWait(*busy, 120000));
    EXPECT_TRUE(db::setSqliteLockWait(*waiting, 120000));

    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    QString otherError;
    std::thread other([&] {
        try {
            while (!stop && saves < kOtherSaves) {
                busy->beginTrans();
                busy->execute(QStringLiteral("insert into t (desk) values (1)"));
                QThread::msleep(10);  // a save that takes its time
                busy->commitTrans();
                ++saves;
                QThread::usleep(1000);  // the next save ready a moment later
            }
        } catch (const VbError& e) {
            otherError = e.description();
        }
    });
    while (saves < 3 && otherError.isEmpty()) QThread::msleep(1);
    std::vector<int> inside;
    QString error;
    while (inside.size() < 20 && error.isEmpty()) {
        const int before = saves;
        try {
            waiting->beginTrans();
            waiting->execute(QStringLiteral("insert into t (desk) values (2)"));
            waiting->commitTrans();
        } catch (const VbError& e) {
            error = e.description();
        }
        inside.push_back(saves - before);
        QThread::msleep(5);  // and this desk's next one a little later
    }
    stop = true;
    other.join();
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    EXPECT_TRUE(otherError.isEmpty()) << qPrintable(otherError);
    EXPECT_EQ(waiting->scalar(QStringLiteral("select count(*) from t where desk = 2")).toLongLong(), 20);
    return inside;
}

// A desk that waits for the file's write lock gets its turn in the short
// gaps between another desk's saves, instead of waiting until that desk
// stops saving: over twenty waits, one or two of the other desk's saves end
// inside each, a few more now and then on a busy machine (up to about 50 in
// all). The wait is long, so only the turn can fail it: a desk that waits
// with SQLite's own naps, ever longer, lets a hundred or more by in all.
TEST(LockWait, AWaitingDeskGetsItsTurnBetweenAnotherDesksSaves) {
    const std::vector<int> inside = savesInsideWaits();
    ASSERT_EQ(inside.size(), 20u);
    std::string each;
    for (int n : inside) each += std::to_string(n) + ' ';
    EXPECT_LE(std::accumulate(inside.begin(), inside.end(), 0), 80) << "the other desk's saves inside each wait: " << each;
}

PELLAVO_BOTH_ENGINES(LockRetry);

// Saves that meet another desk using the company, and find it still there
// after all their attempts: each says so once, in Spanish (the file engine's
// own words nowhere), and leaves the database as it was.
struct KeptOutCase {
    const char* name;
    QStringList tables;  // what the save writes; the other desk holds the first on the server
    std::function<void(db::Connection&)> save;
};

class SaveKeptOut : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override {
        company = test::CompanyDb::create(GetParam());
        conn = company->conn;
        G().Conexion_Principal = conn;
        G().Stock_Fifo = false;
        conn->execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, "
                                     "sobrante, rigurosidad, Total, inactivo) values (10, 'Maíz', 0.9, -1, 0, 0, 0, "
                                     "10, 0, 0)"));
        conn->execute(QStringLiteral("insert into mixers (dir_caja, nombre, calibracion, peso_con, tara) "
                                     "values ('00:11', 'Mixer Sur', '1', '1', '8000')"));
        conn->execute(QStringLiteral("insert into lectura_comederos (id_cor, escenario, kgcab, porc) "
                                     "values ('7', 1, 9.5, 100)"));
        for (const QString id : {QStringLiteral("12"), QStringLiteral("3")})
            conn->execute(QStringLiteral("insert into rodeos (id, descripcion, cabezas) values (?, ?, 10)"),
                          {id, QString(QStringLiteral("Rodeo ") + id)});
        conn->execute(QStringLiteral("insert into usuario (id, Id_Tipo_Usuario, nombre, apellido, nick, operario) "
                                     "values (7, 1, 'Juan', 'Perez', 'jperez', -1)"));
        conn->execute(QStringLiteral("insert into usuario_tableta (id_usuario, clave) values (7, 'vieja')"));
        ingresoDeMaiz(*conn, QStringLiteral("ingreso"), 1);
        voucher = conn->scalar(QStringLiteral("select max(id) from Movimientos_Stock")).toLongLong();
        // A long report's rows on the other desk, more than a read takes ahead.
        conn->execute(QStringLiteral("create table reporte_largo (n integer)"));
        conn->beginTrans();
        for (int i = 0; i < 300; ++i) conn->execute(QStringLiteral("insert into reporte_largo (n) values (?)"), {i});
        conn->commitTrans();

        // Lock waits short enough for a test: a tenth of a second on the
        // file, the server's shortest (one second) on MariaDB.
        if (GetParam() == db::Engine::Sqlite)
            conn->execute(QStringLiteral("PRAGMA busy_timeout = 100"));
        else
            conn->execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
        grid = std::make_unique<ui::ReportGrid>();
    }
    void TearDown() override {
        letGo();
        grid.reset();
        G().Conexion_Principal.reset();
    }

    // Another desk uses the company: on the file, a long report reading it
    // (its read lock kept while its rows stream); on the server, a desk
    // holding every row of the table, and the gap after the last.
    void otherDeskHolds(const QString& table) {
        if (GetParam() == db::Engine::Sqlite) {
            other = db::openSqlite(company->dir->filePath(QStringLiteral("empresa.mdb")));
            report = other->open(QStringLiteral("select * from reporte_largo"));
            ASSERT_FALSE(report->eof());
        } else {
            db::MySqlParams p = company->schema->params();
            p.accessSql = false;
            other = db::openMySql(p);
            other->beginTrans();
            report = other->open(QStringLiteral("select * from %1 for update").arg(table));
        }
    }
    void letGo() {
        report.reset();
        if (other && other->transactionLevel() > 0) other->rollbackTrans();
        other.reset();
    }

    // Every row of the tables, in a stable order.
    std::string contents(const QStringList& tables) {
        QStringList out;
        for (const QString& t : tables) {
            QStringList rows;
            for (auto rs = conn->open(t, {}, db::LockType::ReadOnly); !rs->eof(); rs->moveNext()) {
                QStringList cells;
                for (int i = 0; i < rs->fieldCount(); ++i) cells << rs->value(i).toString();
                rows << cells.join(u'|');
            }
            rows.sort();
            out << t + QStringLiteral(": ") + rows.join(QStringLiteral("; "));
        }
        return out.join(u'\n').toStdString();
    }

    // The message a save kept out says: once, in Spanish.
    void expectGaveUp(const QString& text) {
        const QString giveUp = db::lockGiveUpText(GetParam(), db::RetryPolicy{}.attempts);
        if (GetParam() == db::Engine::Sqlite) {
            EXPECT_EQ(text, giveUp);
            // Nothing the file engine says: "database is locked".
            EXPECT_FALSE(text.contains(QStringLiteral("locked"), Qt::CaseInsensitive)) << qPrintable(text);
            EXPECT_FALSE(text.contains(QStringLiteral("database"), Qt::CaseInsensitive)) << qPrintable(text);
        } else {
            // The server's words after it, in brackets, for support.
            EXPECT_TRUE(text.startsWith(giveUp + QStringLiteral(" ([MySQL "))) << qPrintable(text);
        }
        EXPECT_EQ(text.count(QStringLiteral("Espere unos segundos")), 1) << qPrintable(text);
    }

    std::unique_ptr<test::CompanyDb> company;
    std::shared_ptr<db::Connection> conn, other;
    std::unique_ptr<db::Recordset> report;
    std::unique_ptr<ui::ReportGrid> grid;
    qint64 voucher = 0;
    ui::ScopedScriptedMessages messages;
};

TEST_P(SaveKeptOut, EachSaveSaysOnceInSpanishAndLeavesTheDatabaseAsItWas) {
    const KeptOutCase cases[] = {
        {"mixer", {QStringLiteral("mixers")},
         [](db::Connection& c) {
             recipes::Agregar_Mixer(c, {0, QStringLiteral("Mixer Norte"), QStringLiteral("00:22"), QStringLiteral("1"),
                                        QStringLiteral("1"), QStringLiteral("8000")});
         }},
        {"trip store",
         {QStringLiteral("lectura_viajes"), QStringLiteral("lectura_carga"), QStringLiteral("lectura_descarga")},
         [this](db::Connection& c) {
             exchange::prepararGrillaDescarga(*grid);
             const exchange::OperatorNames names(c);
             const QHash<QString, QVariant> trip = {{"id_viaje", 501}, {"fecha", "2024-03-05"},
                                                    {"des_receta", "Vacas"}, {"turno", 99},
                                                    {"id_prg", 9}, {"id_pres", 44}};
             ui::ReportRecord* t = exchange::addTripRow(
                 *grid, [&](const QString& k) { return trip.value(k); }, exchange::TripSource::Web);
             const QHash<QString, QVariant> load = {{"hora", "06:00:00"}, {"des_alim", "Maíz"}, {"operario", "7"},
                                                    {"kg_sug", 100}, {"kg_real", 99}, {"id_alim", 10}};
             exchange::addLoadRow(t, [&](const QString& k) { return load.value(k); }, names);
             exchange::Grabar_Viajes(c, *grid, true);
         }},
        {"bunk readings", {QStringLiteral("lectura_comederos")},
         [](db::Connection& c) { exchange::Reemplazar_Lecturas(c, {{QStringLiteral("8"), 1, 11.0, 90.0}}); }},
        {"herd priorities", {QStringLiteral("rodeos"), QStringLiteral("viajes_descarga")},
         [](db::Connection& c) { herds::numberHerdPriorities(c); }},
        {"peer password", {QStringLiteral("usuario_tableta")},
         [](db::Connection& c) { users::guardarClaveTableta(c, 7, QStringLiteral("nueva")); }},
        {"stock ledger",
         {QStringLiteral("Movimientos_Stock"), QStringLiteral("detalle_Movimiento_Stock"),
          QStringLiteral("stock_compra")},
         [this](db::Connection& c) {
             const stock::ledger::ResultadoBorrado r = stock::ledger::eliminarDelLibro(
                 c, {{stock::ledger::Borrado::Clase::Comprobante, voucher, 0}});
             if (!r.ok()) ADD_FAILURE() << qPrintable(r.fallido);
         }},
    };
    for (const KeptOutCase& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string before = contents(k.tables);
        otherDeskHolds(k.tables.first());
        const VbError e = test::errorOf([&] { k.save(*conn); });
        letGo();
        EXPECT_EQ(e.number(), err::AdoProvider) << e.what();
        expectGaveUp(e.description());
        EXPECT_TRUE(messages->calls().isEmpty()) << "the save says nothing itself";
        EXPECT_EQ(conn->transactionLevel(), 0);
        EXPECT_EQ(contents(k.tables), before);
    }
}

// The mixer screen's add, while another desk reads: after the question, one
// box with the message, and no mixer added.
TEST_P(SaveKeptOut, TheMixerScreenShowsOneBox) {
    recipes::FrmMixers s;
    s.cmdagregar_Click();
    s.TxtNom->setText(QStringLiteral("Mixer Norte"));
    s.txtdir->setText(QStringLiteral("00:22"));
    const std::string before = contents({QStringLiteral("mixers")});
    otherDeskHolds(QStringLiteral("mixers"));
    messages->pushAnswer(ui::Answer::Yes);
    s.cmdgrabar_Click();
    letGo();
    ASSERT_EQ(messages->calls().size(), 2);
    const ui::ScriptedMessages::Call& shown = messages->calls()[1];
    EXPECT_EQ(shown.icon, ui::Icon::Critical);
    EXPECT_TRUE(shown.text.contains(db::lockGiveUpText(GetParam(), db::RetryPolicy{}.attempts)))
        << qPrintable(shown.text);
    EXPECT_TRUE(shown.text.endsWith(QStringLiteral(" en procedimiento cmdgrabar_Click de Formulario FrmMixers")))
        << qPrintable(shown.text);
    EXPECT_EQ(shown.text.count(QStringLiteral("Espere unos segundos")), 1) << qPrintable(shown.text);
    if (GetParam() == db::Engine::Sqlite)
        EXPECT_FALSE(shown.text.contains(QStringLiteral("locked"), Qt::CaseInsensitive)) << qPrintable(shown.text);
    EXPECT_EQ(contents({QStringLiteral("mixers")}), before);
}

PELLAVO_BOTH_ENGINES(SaveKeptOut);

}  // namespace

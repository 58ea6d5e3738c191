#include <benchmark/benchmark.h>

#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/ui/ScriptedMessages.h"
#include "shell/CompanyCatalog.h"
#include "stock/StockBalance.h"

#include <QtCore/QUuid>

using namespace pellavo;

namespace {

// 300 feeds with 5 open lots each, 5 years of trips (about 220,000 loads).
bench::CompanyDataFile& empresa() {
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile();
    return *f;
}

// The same company on the private MariaDB server when the test script has
// started one (PELLAVO_TEST_MYSQL_PORT); null otherwise.
std::shared_ptr<db::Connection> empresaMySql() {
    static std::shared_ptr<db::Connection> conn = [] {
        std::shared_ptr<db::Connection> c;
        const QByteArray port = qgetenv("PELLAVO_TEST_MYSQL_PORT");
        if (port.isEmpty()) return c;
        db::MySqlParams p;
        p.host = QString::fromLocal8Bit(qgetenv("PELLAVO_TEST_MYSQL_HOST"));
        if (p.host.isEmpty()) p.host = QStringLiteral("127.0.0.1");
        p.port = port.toInt();
        p.user = QString::fromLocal8Bit(qgetenv("PELLAVO_TEST_MYSQL_USER"));
        p.password = QString::fromLocal8Bit(qgetenv("PELLAVO_TEST_MYSQL_PASSWORD"));
        const QString name = "b_" + QUuid::createUuid().toString(QUuid::Id128).left(16);
        db::openMySql(p)->execute("CREATE DATABASE " + name);
        // Dropped at exit.
        static struct Borrar {
            db::MySqlParams p;
            QString name;
            ~Borrar() {
                try {
                    db::openMySql(p)->execute("DROP DATABASE IF EXISTS " + name);
                } catch (...) {
                }
            }
        } borrar{p, name};
        p.database = name;
        c = db::openMySql(p);
        shell::installCompanyCatalog();
        schema::buildCompanySchema(*c, schema::companyCatalog());
        bench::fillCompanyData(*c);
        return c;
    }();
    return conn;
}

db::Connection* conexion(const benchmark::State& state) {
    if (state.range(0) == 0) return empresa().conn.get();
    return empresaMySql().get();
}

// The feed catalogue's balances: every feed at once, FIFO lots on (the pass
// finds every lot at the current balance, as between two catalogue loads).
void BM_SaldoTodosLosAlimentos(benchmark::State& state) {
    ui::ScopedScriptedMessages mensajes;
    db::Connection* c = conexion(state);
    if (!c) {
        state.SkipWithError("sin servidor MariaDB");
        return;
    }
    G().Stock_Fifo = true;
    size_t n = 0;
    for (auto _ : state) n = stock::Comprobar_Stock_Todos(*c).size();
    G().Stock_Fifo = false;
    state.counters["alimentos"] = double(n);
}

// One feed's balance through Comprobar_Stock (FIFO on).
void BM_ComprobarStockUnAlimento(benchmark::State& state) {
    ui::ScopedScriptedMessages mensajes;
    db::Connection* c = conexion(state);
    if (!c) {
        state.SkipWithError("sin servidor MariaDB");
        return;
    }
    G().Stock_Fifo = true;
    qint64 id = 2;
    for (auto _ : state) {
        double saldo = 0, precio = 0;
        stock::Comprobar_Stock(*c, double(id), 0, 0, saldo, {}, precio, false);
        benchmark::DoNotOptimize(saldo);
        id = 2 + (id - 1) % 300;
    }
    G().Stock_Fifo = false;
}

// The same after a trip loaded 1 kg of every plain feed: every feed's head
// lot moves (300 lot rows written in one transaction).
void BM_SaldoTodosConPasoFifo(benchmark::State& state) {
    ui::ScopedScriptedMessages mensajes;
    db::Connection* c = conexion(state);
    if (!c) {
        state.SkipWithError("sin servidor MariaDB");
        return;
    }
    G().Stock_Fifo = true;
    stock::Comprobar_Stock_Todos(*c);
    qint64 viaje = 10000000;
    for (auto _ : state) {
        state.PauseTiming();
        {
            db::Transaction tx(*c);
            ++viaje;
            c->execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, fecha, kg_tot_real) "
                                      "values (?, 1, 100, ?, 300)"),
                       {viaje, QDateTime(QDate(2024, 12, 31), QTime(22, 0))});
            for (qint64 id = 2; id <= 301; ++id)
                c->execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Kg_Sug, Kg_Real) "
                                          "values (?, ?, 1, 1)"),
                           {viaje, id});
            tx.commit();
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(stock::Comprobar_Stock_Todos(*c).size());
    }
    G().Stock_Fifo = false;
}

// The old way, for comparison: one Comprobar_Stock per feed of the catalogue.
void BM_SaldoTodosUnoPorUno(benchmark::State& state) {
    ui::ScopedScriptedMessages mensajes;
    db::Connection* c = conexion(state);
    if (!c) {
        state.SkipWithError("sin servidor MariaDB");
        return;
    }
    G().Stock_Fifo = true;
    for (auto _ : state) {
        for (qint64 id = 2; id <= 301; ++id) {
            double saldo = 0, precio = 0;
            stock::Comprobar_Stock(*c, double(id), 0, 0, saldo, {}, precio, false);
            benchmark::DoNotOptimize(saldo);
        }
    }
    G().Stock_Fifo = false;
}

}  // namespace

// Argument: 0 SQLite, 1 MariaDB.
BENCHMARK(BM_SaldoTodosLosAlimentos)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ComprobarStockUnAlimento)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SaldoTodosConPasoFifo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SaldoTodosUnoPorUno)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
    ->ReportAggregatesOnly(true);

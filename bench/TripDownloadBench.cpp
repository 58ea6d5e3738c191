// The download screen and the store of downloaded trips on a company of
// realistic size (five years of trips with 8 loads and 4 unloads with
// positions, 120 users of whom 12 operators, 80 herds, one prescription per
// day with every feed's snapshot), each against bare SQL doing the same
// database work in the same run; the counters give the medians and ratios.
// Targets: the screen opens under 300 ms, a day's store (15 trips with
// their breakdowns, the planned herds and Completar_Kg_Prescriptos) under
// 300 ms, SincroCab over 80 herds under 200 ms. The bare SQL of the store
// writes the same rows and runs the breakdown queries, without the
// planning services.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <chrono>
#include <vector>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/Upgrade.h"
#include "core/ui/grid/ReportGrid.h"
#include "exchange/FrmSucesos.h"
#include "exchange/TripDownload.h"
#include "exchange/TripStore.h"

using namespace pellavo;

namespace {

using Clock = std::chrono::steady_clock;
double msTripDownload(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
// Built in a function-local static, so the first benchmark to call this builds the data before its
// timed loop and later calls get the same database. Rows that one benchmark leaves behind are
// therefore seen by the next.
bench::CompanyDataFile& company() {
    static std::unique_ptr<bench::CompanyDataFile> f = [] {
        bench::CompanyDataOptions o;
        o.unloadsPerTrip = 4;
        o.unloadGps = true;
        o.users = 120;
        o.operators = 12;
        o.herds = 80;
        o.spreadUnloads = true;
        o.prescriptionsPerDay = 1;
        o.corrections = 0;
        // The callback adds the table that bareDay reads; the test lets the same code run where
        // the schema already has it.
        auto file = bench::makeCompanyDataFile(o, [](db::Connection& c) {
            // The compositions the prescriptions recorded (declared by their owner on newer databases).
            if (!c.tableExists(QStringLiteral("prescripcion_detalle_concentrado"))) {
                c.execute(QStringLiteral("create table prescripcion_detalle_concentrado (id_prescripcion integer, "
                                         "id_con integer, id_ali integer, prop double, orden integer)"));
                c.execute(QStringLiteral("create index pdc_pres on prescripcion_detalle_concentrado "
                                         "(id_prescripcion, id_con)"));
            }
        });
        // Runs with the one-time construction, not on each call. The global then shares the
        // connection that the benchmarks take from company().conn, so code that reads the global
        // and the bare SQL work on the same database.
        G().Conexion_Principal = file->conn;
        return file;
    }();
    return *f;
}

using Values = QMap<QString, QVariant>;
// The returned function holds a reference to the map, not a copy, so the map has to outlive it;
// fillDay meets this with a named local for each row. A key absent from the map yields an invalid
// QVariant, not an error.
exchange::RowValue of(const Values& v) {
    return [&v](const QString& k) { return v.value(k); };
}

// A day of 15 trips of the last prescription: 8 loads (2 of them
// concentrates) and 4 unloads each, as a download leaves them in the grid.
void fillDay(ui::ReportGrid& grid, const exchange::OperatorNames& names, qint64 pres) {
    exchange::prepararGrillaDescarga(grid);
    // Trip ids run from 900000 to 900014. They have to stay at or above the limit in forgetDay and
    // match the ids in bareDay, so that both timed stores handle the same trips.
    for (int t = 0; t < 15; ++t) {
        const Values trip{{"id_viaje", 900000 + t}, {"fecha", "2025-01-01"}, {"des_receta", "Receta"},
                          {"cab_tot", 120},         {"kg_tot_sug", 8000},    {"kg_tot_real", 7990},
                          {"id_receta", 101},        {"turno", 1 + t % 3},    {"id_prg", t + 1},
                          {"id_pres", pres}};
        ui::ReportRecord* r = exchange::addTripRow(grid, of(trip), exchange::TripSource::Web);
        for (int k = 0; k < 8; ++k) {
            // The first two loads take feed ids from 1001 up, the others from 2 up. For t = 3, k =
            // 1 gives 1001 + 7 = 1008 and k = 2 gives 2 + 26 = 28. With 15 trips neither remainder
            // wraps: the highest ids are 1030 and 121, so no feed occurs twice in the day.
            const Values load{{"hora", QStringLiteral("06:%1:00").arg(10 + k)},
                              {"des_alim", "Alimento"},
                              {"operario", 1 + t % 12},
                              {"kg_sug", 1005},
                              {"kg_real", 999},
                              {"id_tablet", "T1"},
                              {"nom_tablet", "Tablet"},
                              {"id_alim", k < 2 ? 1001 + (t * 2 + k) % 80 : 2 + (t * 8 + k) % 300},
                              {"suceso", "M"}};
            exchange::addLoadRow(r, of(load), names);
        }
        for (int k = 0; k < 4; ++k) {
            // Herd ids go from 1 to 60 without repeats, since t * 4 + k ends at 59; trip t = 2
            // unloads at herds 9 to 12. The id is text here, while bareDay binds a number.
            const Values unload{{"hora", QStringLiteral("07:%1:00").arg(10 + k)},
                                {"nom_rodeo", "Rodeo"},
                                {"operario", 1 + t % 12},
                                {"kg_sug", 2000},
                                {"kg_real", 1990},
                                {"categoria", 1},
                                {"actividad", 1},
                                {"corral", k + 1},
                                {"cabezas", 100},
                                {"id_tablet", "T1"},
                                {"nom_tablet", "Tablet"},
                                {"id_rodeo", QString::number(1 + (t * 4 + k) % 80)},
                                {"gps", "-33.1,-60.2"},
                                {"suceso", ""}};
            exchange::addUnloadRow(r, of(unload), names);
        }
    }
}

// The same rows written by plain bound statements in one transaction, with
// the breakdown query of each load.
void bareDay(db::Connection& c, qint64 pres) {
    db::Transaction tx(c);
    for (int t = 0; t < 15; ++t) {
        const int id = 900000 + t;
        c.execute(QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                                 "kg_tot_sug, kg_tot_real, id_prg, id_pres) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, 1 + t % 3, 101, QStringLiteral("Receta"), QDate(2025, 1, 1), 120.0, 8000.0, 7990.0, t + 1, pres});
        for (int k = 0; k < 8; ++k) {
            // Has to stay the same formula as id_alim in fillDay; otherwise the bare run would
            // look up the breakdowns of other feeds.
            const int alim = k < 2 ? 1001 + (t * 2 + k) % 80 : 2 + (t * 8 + k) % 300;
            c.execute(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Kg_Sug, Kg_Real, "
                                     "Hora, Operario, id_tablet, nom_tablet, estado) values (?, ?, ?, ?, ?, ?, ?, ?, "
                                     "?, ?)"),
                      {id, alim, QStringLiteral("Alimento"), 1005.0, 999.0, QTime(6, 10 + k), 1 + t % 12,
                       QStringLiteral("T1"), QStringLiteral("Tablet"), QStringLiteral("M")});
            // Read straight after the load's insert, because the inserts of the breakdown rows
            // below would change it.
            const qint64 idMod = c.lastInsertId();
            // Runs for all 8 loads of a trip, 120 times a day. A feed that the prescription does
            // not record as 'Concentrado' gives no rows and so no breakdown. The prescription id
            // is bound twice, first for the name lookup and then for the main filter.
            auto rs = c.open(QStringLiteral("select d.Id_Ali, (select nombre from prescripcion_alimentos pd where "
                                            "pd.id_prescripcion = ? and pd.id_alim = d.id_ali), d.prop from "
                                            "prescripcion_detalle_concentrado d, prescripcion_alimentos a where "
                                            "a.id_prescripcion = d.id_prescripcion and a.id_alim = d.id_con and "
                                            "a.tipo = 'Concentrado' and d.id_prescripcion = ? and d.id_con = ?"),
                             {pres, pres, alim}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext())
                c.execute(QStringLiteral("insert into lectura_carga_detalle_conc (Id_Mod, Id_Viaje, Id_conc, id_alim, "
                                         "Nom_Alim, porc, kg_sug, kg_real) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {idMod, id, alim, rs->value(0), rs->value(1), rs->value(2), 500, 500});
        }
        for (int k = 0; k < 4; ++k)
            c.execute(QStringLiteral("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, "
                                     "Categoria, Actividad, Corral, Kg_Sug, Kg_Real, Hora, Operario, id_tablet, "
                                     "nom_tablet, gps, estado) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {id, 1 + (t * 4 + k) % 80, QStringLiteral("Rodeo"), 100.0, 1, 1, k + 1, 2000.0, 1990.0,
                       QTime(7, 10 + k), 1 + t % 12, QStringLiteral("T1"), QStringLiteral("Tablet"),
                       QStringLiteral("-33.1,-60.2"), QString()});
        // Replaces the 8000 and 7990 of the header with the sums of the loads: 8 x 1005 = 8040 and
        // 8 x 999 = 7992.
        c.execute(QStringLiteral("update lectura_viajes set kg_tot_sug = ?, kg_tot_real = ? where id = ?"),
                  {8040.0, 7992.0, id});
    }
    tx.commit();
}

// Deletes by id range, so the company's own trips must all have ids below 900000; a data set grown
// past that would lose trips here.
void forgetDay(db::Connection& c) {
    c.execute(QStringLiteral("delete from lectura_viajes where id >= 900000"));
}

void BM_SucesosAbre(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no application");
    db::Connection& c = *company().conn;
    std::vector<double> screen, bare;
    for (auto _ : state) {
        // The inner block ends before t1 is taken, so the timed opening also covers closing and
        // destroying the screen.
        const auto t0 = Clock::now();
        {
            exchange::FrmSucesos s;
            s.show();
            // show() leaves work such as the first paint to the event queue; processing it here
            // brings it into the measured time.
            QCoreApplication::processEvents();
            s.close();
        }
        const auto t1 = Clock::now();
        // The main window's date of the range: the newest stored trip.
        benchmark::DoNotOptimize(c.scalar(QStringLiteral("select max(Fecha) from lectura_viajes")));
        const auto t2 = Clock::now();
        screen.push_back(msTripDownload(t1 - t0));
        bare.push_back(msTripDownload(t2 - t1));
        // The library expects seconds, while the vectors hold milliseconds. Only the screen's time
        // is passed on; the SQL time reaches the output through its counter alone.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["abre_ms"] = bench::median(screen);
    state.counters["sql_ms"] = bench::median(bare);
}

void BM_GrabarUnDia(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no application");
    db::Connection& c = *company().conn;
    // Both the grid rows and the bare queries use this prescription, so the two sides look up the
    // same compositions.
    const qint64 pres = c.scalar(QStringLiteral("select max(id) from prescripcion")).toLongLong();
    const exchange::OperatorNames names(c);
    ui::ReportGrid grid;
    std::vector<double> store, bare, complete;
    int breakdowns = 0;
    for (auto _ : state) {
        fillDay(grid, names, pres);
        const auto t0 = Clock::now();
        const exchange::StoreResult r = exchange::Grabar_Viajes(c, grid, false);
        // Splits the store in two: grabar_ms runs from t0 to t1 and so already contains
        // completar_ms. With 200 ms up to tc and 50 ms after it, the counters would show 250 and
        // 50.
        const auto tc = Clock::now();
        // After the commit, as "Grabar" does.
        schema::hooks::Completar_Kg_Prescriptos(c);
        const auto t1 = Clock::now();
        complete.push_back(msTripDownload(t1 - tc));
        breakdowns = r.breakdownRows;
        // Marks the run as failed but does not leave the loop body, so the deletes below still
        // run.
        if (r.trips != 15) state.SkipWithError("not stored");
        // The bare run inserts the same ids, so the stored trips have to go first. The delete
        // falls between t1 and t2 and is counted on neither side.
        forgetDay(c);
        const auto t2 = Clock::now();
        bareDay(c, pres);
        const auto t3 = Clock::now();
        forgetDay(c);
        store.push_back(msTripDownload(t1 - t0));
        bare.push_back(msTripDownload(t3 - t2));
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["desgloses"] = breakdowns;
    state.counters["grabar_ms"] = bench::median(store);
    state.counters["completar_ms"] = bench::median(complete);
    state.counters["sql_ms"] = bench::median(bare);
    // A ratio of two medians, not a median of the ratios of each iteration: 150 ms against 60 ms
    // gives 2.5. A bare median of 0 gives 0 in place of a division by zero.
    state.counters["ratio"] = bench::median(bare) > 0 ? bench::median(store) / bench::median(bare) : 0;
}

void BM_SincroCab(benchmark::State& state) {
    db::Connection& c = *company().conn;
    std::vector<double> sincro, bare;
    int herds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        herds = exchange::SincroCab(c).herds;
        const auto t1 = Clock::now();
        // Numbers each herd's unloads from the newest trip date back, the higher id_mod first
        // within a date, and keeps number 1, which leaves one row per herd. Of two unloads on the
        // same newest date with id_mod 7 and 9, the one with 9 is kept.
        auto rs = c.open(QStringLiteral(
                             "select id_rodeo, Cabezas, fecha, Hora from (select d.id_rodeo, d.Cabezas, v.fecha, "
                             "d.Hora, row_number() over (partition by d.id_rodeo order by v.fecha desc, d.id_mod desc) "
                             "as n from lectura_viajes v inner join lectura_descarga d on v.id = d.id_viaje) x where n = 1"),
                         {}, db::LockType::ReadOnly);
        int rows = 0;
        // Stepping through the whole result makes fetching the rows part of the bare time.
        for (; !rs->eof(); rs->moveNext()) ++rows;
        benchmark::DoNotOptimize(rows);
        const auto t2 = Clock::now();
        sincro.push_back(msTripDownload(t1 - t0));
        bare.push_back(msTripDownload(t2 - t1));
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["rodeos"] = herds;
    state.counters["sincro_ms"] = bench::median(sincro);
    state.counters["sql_ms"] = bench::median(bare);
    state.counters["ratio"] = bench::median(bare) > 0 ? bench::median(sincro) / bench::median(bare) : 0;
}

}  // namespace

// Manual time is needed because each iteration also runs the bare SQL and, for the day's store,
// the deletes, which the library's own clock would count. Eleven is odd, so each set of samples
// has a single middle value.
BENCHMARK(BM_SucesosAbre)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_GrabarUnDia)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_SincroCab)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

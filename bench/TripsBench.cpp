// The trip window on the five-year company (60 planned trips unloading at
// 15 of its 300 herds): opening it with its list, opening the editor with
// "Agregar", and saving ten trips. Each is timed with the bare SQL it needs,
// run in the same iterations; the counters give that time and the ratio.
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/grid/ReportGrid.h"
#include "trips/planning/FrmViajes.h"
#include "trips/planning/TripSave.h"

using namespace pellavo;

namespace {

// One database serves the three benchmarks of the trip window, so each has to leave the trips as
// it found them; BM_ViajesGrabarDiez does this with limpiar.
bench::CompanyDataFile& empresaTrips() {
    static QTemporaryDir programDir;
    // Stands outside the static initialization and so runs on every call, which points the
    // variable back at this directory even if another benchmark has changed it.
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile();
    return *f;
}
// What the editor and the list read: recipes with their lines, feeds,
// prices and compositions, herds, readings, leftovers and operators.
void leerEntradas(db::Connection& c) {
    bench::readAll(c, QStringLiteral("select id_dieta, descripcion, fecha, ms, nominal from dietas order by descripcion"));
    bench::readAll(c, QStringLiteral("select d.id_dieta, d.id_alim, d.cantidad, d.ctc, a.concentrado, d.no_modif "
                           "from detalle_dieta d, alimentos a where a.id = d.id_alim order by d.id_dieta, d.orden"));
    bench::readAll(c, QStringLiteral("select id, descripcion, ms, concentrado, adicionado from alimentos"));
    bench::readAll(c, QStringLiteral("select id_ali, precio from precio_x_alimento where vigente <> 0"));
    bench::readAll(c, QStringLiteral("select id_con, id_ali, prop from detalle_concentrado order by id_con, orden"));
    bench::readAll(c, QStringLiteral("select id, descripcion, cabezas, Prioridad from rodeos"));
    bench::readAll(c, QStringLiteral("select id_cor, escenario, kgcab, porc from lectura_comederos"));
    bench::readAll(c, QStringLiteral("select id, descripcion, ms from alimentos where sobrante <> 0 order by descripcion"));
    bench::readAll(c, QStringLiteral("select id, nombre, apellido from usuario where operario <> 0 order by apellido, nombre"));
    bench::readAll(c, QStringLiteral("select id, descripcion from escenarios"));
}

void BM_ViajesAbrir(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    bench::CompanyDataFile& e = empresaTrips();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    int viajes = 0;
    bench::timeAgainstSql(
        state,
        [&] {
            // The form is local to the lambda, so each run builds and destroys one, and the count
            // is copied out before it goes.
            planning::FrmViajes f;
            f.T1_Timer();
            viajes = f.Report->recordCount();
        },
        [&] {
            bench::readAll(c, QStringLiteral("select id, descripcion from rodeos order by descripcion"));
            bench::readAll(c, QStringLiteral("select distinct descripcion from viajes order by descripcion"));
            bench::readAll(c, QStringLiteral("select distinct turno from viajes order by turno"));
            bench::readAll(c, QStringLiteral("select id, descripcion from escenarios order by descripcion"));
            // These reads are the same ones that BM_ViajesAgregar needs; the queries before and
            // after them are what opening the window adds.
            leerEntradas(c);
            bench::readAll(c, QStringLiteral("select v.id, v.descripcion, v.fecha, v.hora, v.turno, v.receta, v.escenario "
                                   "from viajes v where v.id > 0 order by v.hora"));
            bench::readAll(c, QStringLiteral("select id_via, id_corral, porc from viajes_descarga order by id_via, orden"));
            bench::readAll(c, QStringLiteral("select id_viaje, id_sobrante, porc from viajes_sobrantes"));
            bench::readAll(c, QStringLiteral("select id_viaje, ID_OPE from viajes_operarios"));
        });
    state.counters["viajes"] = viajes;
    G().Conexion_Principal.reset();
}
// Each of the five repetitions calls the function anew with 3 iterations. The static company
// survives between them, so its construction is not repeated, and only the aggregates over the
// repetitions are printed.
BENCHMARK(BM_ViajesAbrir)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ViajesAgregar(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    bench::CompanyDataFile& e = empresaTrips();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    // One form serves all iterations and is loaded before the measurement, so the clicks are timed
    // on a window that is already open.
    planning::FrmViajes f;
    f.T1_Timer();
    int recetas = 0;
    bench::timeAgainstSql(
        state,
        [&] {
            f.cmdagregar_Click();
            recetas = f.ReportR->recordCount();
        },
        [&] {
            leerEntradas(c);
            bench::readAll(c, QStringLiteral("select id, descripcion from turnos"));
        });
    state.counters["recetas"] = recetas;
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_ViajesAgregar)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Ten new trips of 15 unloads, a leftover and an operator each.
void BM_ViajesGrabarDiez(benchmark::State& state) {
    // Neither an application object nor the global connection is set up here, because the save
    // gets its connection as an argument.
    bench::CompanyDataFile& e = empresaTrips();
    db::Connection& c = *e.conn;
    planning::ViajeARegistrar v;
    v.fecha = QDate(2025, 1, 2);
    v.hora = QStringLiteral("06:00");
    v.turno = QStringLiteral("Mañana");
    v.receta = QStringLiteral("Receta 001");
    v.kilos = QStringLiteral("5.000");
    v.idEscenario = 1;
    v.idReceta = 1;
    // Fifteen shares of 6.67 add up to 100.05. The values are text with a decimal comma, as
    // opposed to the bare insert below, which writes the number 6.67.
    for (int k = 1; k <= 15; ++k)
        v.descargas.push_back({QString::number(k), QStringLiteral("Rodeo"), QStringLiteral("6,67"),
                               QStringLiteral("300"), QString::number(k)});
    v.sobrantes.push_back({QStringLiteral("2"), QStringLiteral("Sobrante"), QStringLiteral("5,00")});
    v.operarios.push_back({QStringLiteral("1"), QStringLiteral("Perez, Juan")});
    const std::vector<planning::ViajeARegistrar> diez(10, v);
    // The highest id before any trip is added; limpiar deletes whatever lies above it. If the
    // highest is 60, the new trips from 61 on are removed and the first 60 stay. On an empty table
    // the null becomes 0, so the limit still lies below the new ids.
    const qint64 tope = c.scalar(QStringLiteral("select max(id) from viajes")).toLongLong();
    auto limpiar = [&] {
        // The rows that refer to a trip go before the trip itself, an order that also holds where
        // foreign keys are enforced.
        c.execute(QStringLiteral("delete from viajes_descarga where id_via > ?"), {tope});
        c.execute(QStringLiteral("delete from viajes_sobrantes where id_viaje > ?"), {tope});
        c.execute(QStringLiteral("delete from viajes_operarios where id_viaje > ?"), {tope});
        c.execute(QStringLiteral("delete from viajes where id > ?"), {tope});
    };
    bench::timeAgainstSql(
        state,
        [&] {
            // Both lambdas end with limpiar, so the deletes weigh on both sides and each run
            // starts from the same set of trips.
            planning::grabarViajesNuevos(c, diez);
            limpiar();
        },
        [&] {
            db::Transaction tx(c);
            // Each trip takes 1 header, 1 leftover, 15 unloads and 1 operator, which is 18
            // inserts, so 180 in one transaction.
            for (int i = 0; i < 10; ++i) {
                // The date is bound with an invalid QTime, which QDateTime turns into midnight.
                // The hour is bound as 06:00 on 30 December 1899, day zero of OLE dates. The loop
                // index gives orden the values 0 to 9.
                c.execute(QStringLiteral("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, "
                                         "libre) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {v.receta, QDateTime(v.fecha, QTime()), QDateTime(QDate(1899, 12, 30), QTime(6, 0)), v.turno,
                           1, i, 1, 0});
                // Taken before the next insert changes it, since the leftover, unload and operator
                // rows all need the trip's id.
                const qint64 id = c.lastInsertId();
                c.execute(QStringLiteral("insert into viajes_sobrantes (id_viaje, id_sobrante, porc) values (?, 2, 5)"),
                          {id});
                for (int k = 1; k <= 15; ++k)
                    c.execute(QStringLiteral("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) "
                                             "values (?, ?, 6.67, ?, -1)"),
                              {id, QString::number(k), k});
                c.execute(QStringLiteral("insert into viajes_operarios (id_viaje, ID_OPE) values (?, 1)"), {id});
            }
            // Committed before limpiar, so the inserts bear the cost of a commit and the deletes
            // come after the transaction.
            tx.commit();
            limpiar();
        });
}
BENCHMARK(BM_ViajesGrabarDiez)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

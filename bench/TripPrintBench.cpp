// "Imprimir" of the trip window on the five-year company with a listed
// programme of 40 trips (4 herds, 2 leftovers and 2 operators each, recipes
// of 10 lines, 80 herds read in 3 scenarios, 12 operators): both sheets
// built and shown in their grids, the previews left out. Timed beside the
// bare SQL that reads the programme the sheets show.
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/ui/grid/ReportGrid.h"
#include "trips/dispatch/program/TripPrint.h"
#include "trips/planning/FrmViajes.h"

using namespace pellavo;

namespace {

// BM_ViajesImprimir checks the sheet against these 40 planned trips, so the two numbers have to
// change together.
bench::CompanyDataOptions programa() {
    bench::CompanyDataOptions o;
    o.plannedTrips = 40;
    o.unloadsPerPlannedTrip = 4;
    o.herds = 80;
    o.scenarios = 3;
    o.users = 12;
    o.operators = 12;
    o.leftovers = 10;
    o.recipeLines = 10;
    o.leftoversPerPlannedTrip = 2;
    o.operatorsPerPlannedTrip = 2;
    return o;
}

bench::CompanyDataFile& empresaTripPrint() {
    static QTemporaryDir programDir;
    // Set on every call, and before the data is first built. The directory is a static initialized
    // ahead of f, so at exit it is destroyed after the company's database object.
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile(programa());
    return *f;
}

void BM_ViajesImprimir(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    bench::CompanyDataFile& e = empresaTripPrint();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    // The form is built and its T1_Timer run before the measurement, so only the printing is
    // timed.
    planning::FrmViajes f;
    f.T1_Timer();
    // Has to be replaced before the first click, since each timed run goes through
    // CmdImprimir_Click.
    f.vistaPrevia = [](ui::ReportGrid&) {};
    int filas = 0, rodeos = 0;
    bench::timeAgainstSql(
        state,
        [&] {
            program::CmdImprimir_Click(f);
            filas = program::grillaViajes(f).recordCount();
            rodeos = program::grillaRodeos(f).recordCount();
        },
        [&] {
            bench::readAll(c, QStringLiteral("select v.id, v.descripcion, v.fecha, v.hora, v.turno, v.receta, v.escenario "
                                             "from viajes v where v.id > 0 order by v.hora"));
            // The subselect limits the recipe lines to recipes that some trip uses.
            bench::readAll(c, QStringLiteral("select d.id_dieta, d.id_alim, a.descripcion, d.ctc, d.orden "
                                             "from detalle_dieta d, alimentos a where a.id = d.id_alim and d.id_dieta in "
                                             "(select receta from viajes) order by d.id_dieta, d.orden"));
            bench::readAll(c, QStringLiteral("select d.id_via, d.id_corral, r.descripcion, r.cabezas, d.porc "
                                             "from viajes_descarga d, rodeos r where r.id = d.id_corral "
                                             "order by d.id_via, d.orden"));
        });
    state.counters["viajes"] = filas;
    state.counters["rodeos"] = rodeos;
    // Rejects the run if the count is off, since the time of an incomplete sheet could not be
    // compared with the SQL.
    if (filas != 40) state.SkipWithError("the sheet does not list the 40 trips");
    // Only the global lets go of the connection; the static company still holds it, so the next
    // repetition works on the same data.
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_ViajesImprimir)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

// The herd screen on the five-year company: opening it, showing a herd
// (the recipe list with the dry matter of every recipe, its readings and its
// distribution), saving it, listing every trip and taking the head counts
// from five years of milkings. Each is timed together with the bare SQL it
// needs, run in the same iterations; the counters give that time and the
// ratio.
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/grid/ReportGrid.h"
#include "herds/FrmRodeos.h"
#include "herds/HeadCount.h"
#include "herds/HerdSave.h"

using namespace pellavo;

namespace {

// Made on the first call and shared by every benchmark here, so what one of them writes is there
// for the next. PELLAVO_DIR is set before the company file is made, and the directory, being the
// older static, outlives the file.
bench::CompanyDataFile& empresaHerds() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile();
    return *f;
}
// The herd list with its three names, and the two combos.
void sqlLista(db::Connection& c) {
    // Left joins keep a herd whose category, activity or pen has no match. VAL orders the text ids
    // as numbers: as text, 10 would come before 9.
    bench::readAll(c, QStringLiteral("select r.id, r.descripcion, c.categoria, a.descripcion, co.descripcion, r.cabezas, "
                           "r.Prioridad, r.consumo, r.produce, r.entrega, r.id_cat from rodeos r "
                           "left join categorias_hacienda c on c.id_cat = r.id_cat "
                           "left join actividad a on a.id = r.actividad "
                           "left join corral co on co.id_corral = r.corral order by VAL(r.id)"));
    bench::readAll(c, QStringLiteral("select id_cat, categoria from categorias_hacienda order by categoria"));
    bench::readAll(c, QStringLiteral("select id, descripcion from actividad order by descripcion"));
}

// A herd shown: the herd, its pens, readings, every recipe with its lines,
// the grid lists and its unloads.
void sqlMostrar(db::Connection& c, const QString& id) {
    bench::readAll(c, QStringLiteral("select * from rodeos where id = ?"), {id});
    bench::readAll(c, QStringLiteral("select id_corral, descripcion from corral where id_actividad = 1 order by descripcion"));
    bench::readAll(c, QStringLiteral("select l.id_cor, l.escenario, l.kgcab, l.porc, e.descripcion from lectura_comederos l "
                           "left join escenarios e on e.id = l.escenario where l.id_cor = ?"),
         {id});
    bench::readAll(c, QStringLiteral("select id_dieta, descripcion, nominal from dietas order by descripcion"));
    // The lines of all the recipes with their feeds' dry matter come in one pass, ordered by
    // recipe, instead of one query per recipe.
    bench::readAll(c, QStringLiteral("select d.id_dieta, d.id_alim, d.cantidad, a.ms from detalle_dieta d, alimentos a "
                           "where a.id = d.id_alim order by d.id_dieta, d.orden"));
    bench::readAll(c, QStringLiteral("select descripcion from escenarios order by descripcion"));
    bench::readAll(c, QStringLiteral("select descripcion from turnos order by descripcion"));
    // Binds the herd's id as id_corral: in viajes_descarga that column holds the herd, as its join
    // to rodeos.id in BM_RodeosVerTodos shows.
    bench::readAll(c, QStringLiteral("select d.porc, v.receta, di.descripcion, v.turno, v.escenario, v.hora, d.id_via, d.agrupa "
                           "from viajes_descarga d, viajes v, dietas di where d.id_via = v.id and "
                           "di.id_dieta = v.receta and id_corral = ? order by v.hora"),
         {id});
}

// Selects the herd's row and shows it as a click does.
void mostrar(herds::FrmRodeos& f, const QString& id) {
    // Clearing first leaves the wanted herd as the only selected row when Report_Click() runs.
    f.Report->clearSelection();
    // Rows with no record behind them are passed over before their text is read. If no row has the
    // id, the loop ends with nothing selected and Report_Click() still runs.
    for (int i = 0; i < f.Report->rowCount(); ++i)
        if (f.Report->row(i).record() && f.Report->row(i).text(herds::FrmRodeos::ColId) == id) {
            f.Report->row(i).setSelected(true);
            break;
        }
    f.Report_Click();
}

void BM_RodeosAbrir(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    bench::CompanyDataFile& e = empresaHerds();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    int filas = 0;
    bench::timeAgainstSql(
        state,
        [&] {
            // The form lives inside the timed part, so building and destroying it count along with
            // Form_Load().
            herds::FrmRodeos f;
            f.Form_Load();
            filas = f.Report->recordCount();
        },
        [&] { sqlLista(c); });
    state.counters["rodeos"] = filas;
    // Drops the global's share only; the company file keeps the connection for the next benchmark.
    G().Conexion_Principal.reset();
}
// Manual time reports the time that timeAgainstSql() hands over, not that of the whole loop, which
// also runs the bare SQL. Three iterations by five repetitions open the screen 15 times.
BENCHMARK(BM_RodeosAbrir)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RodeosMostrar(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    bench::CompanyDataFile& e = empresaHerds();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    herds::FrmRodeos f;
    // The form is loaded once outside the timing; an iteration finds the herd's row and shows it.
    f.Form_Load();
    int recetas = 0;
    bench::timeAgainstSql(
        state,
        [&] {
            mostrar(f, QStringLiteral("5"));
            recetas = int(f.Lista_Recetas.recetas.size());
        },
        [&] { sqlMostrar(c, QStringLiteral("5")); });
    state.counters["recetas"] = recetas;
    state.counters["filas_dist"] = f.ReportDist->recordCount();
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_RodeosMostrar)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A modify of a herd with its readings and unloads, nothing changed: every
// row keeps its trip.
void BM_RodeosGrabar(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    bench::CompanyDataFile& e = empresaHerds();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    herds::FrmRodeos f;
    f.Form_Load();
    mostrar(f, QStringLiteral("5"));
    // The herd, readings and unloads are taken from the form once, after the modify button, and
    // every iteration saves these same values, so repeated saves are alike.
    f.CmdModificar_Click();
    const herds::RodeoEditado r = f.rodeoEditado();
    const auto lect = f.lecturas();
    const auto filas = f.distribucion();
    bench::timeAgainstSql(
        state, [&] { herds::Grabar(c, r, lect, filas, f.Lista_Recetas); },
        [&] {
            db::Transaction tx(c);
            // Columns set to themselves make the database write the row while its data stay as
            // they were for the next iteration.
            c.execute(QStringLiteral("update rodeos set descripcion = descripcion, cabezas = cabezas where id = '5'"));
            // The readings are rewritten whole, as the save does.
            c.execute(QStringLiteral("delete from lectura_comederos where id_cor = '5'"));
            // Puts back the readings just deleted from the values captured above, with the
            // scenario's id as a number and the two texts turned into numbers by numeroDe().
            for (const auto& l : lect)
                c.execute(QStringLiteral("insert into lectura_comederos (id_cor, escenario, kgcab, porc) "
                                         "values ('5', ?, ?, ?)"),
                          {l.idEscenario.toLongLong(), *herds::numeroDe(l.kg), *herds::numeroDe(l.lectura)});
            for (const auto& fila : filas) {
                // A row with no trip id has no stored unload to read or update.
                if (fila.idVia.isEmpty()) continue;
                bench::readAll(c, QStringLiteral("select v.hora, v.receta, v.turno, v.escenario from viajes_descarga d, viajes v "
                                       "where d.id_via = v.id and d.id_corral = '5' and d.id_via = ?"),
                     {fila.idVia.toLongLong()});
                c.execute(QStringLiteral("update viajes_descarga set porc = porc where id_via = ? and id_corral = '5'"),
                          {fila.idVia.toLongLong()});
            }
            bench::readAll(c, QStringLiteral("select id_via from viajes_descarga where id_corral = '5'"));
            // Clears the trips with libre = 0 that no unload points to; one with any other libre
            // stays even when empty. It comes after the unloads are settled, since a trip counts
            // as used only while viajes_descarga names it.
            c.execute(QStringLiteral("delete from viajes where libre = 0 and not exists "
                                     "(select d.id_via from viajes_descarga d where d.id_via = viajes.id)"));
            // Committing inside the lambda makes the cost of the commit part of the SQL time.
            tx.commit();
        });
    state.counters["filas_dist"] = double(filas.size());
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_RodeosGrabar)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RodeosVerTodos(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    bench::CompanyDataFile& e = empresaHerds();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    herds::FrmRodeos f;
    f.Form_Load();
    mostrar(f, QStringLiteral("5"));
    // Pressed once before the timing, so only CmdVerTo_Click() is measured.
    f.PushButton1_Click();
    bench::timeAgainstSql(
        state, [&] { f.CmdVerTo_Click(); },
        [&] {
            // No filter by herd: every unload that has both its trip and its herd comes back, one
            // row each, by trip hour and then orden.
            bench::readAll(c, QStringLiteral("select d.id_corral, v.receta, v.descripcion, v.turno, v.escenario, v.hora, d.id_via, "
                                   "d.porc, r.descripcion, d.orden, r.cabezas from viajes_descarga d, viajes v, rodeos r "
                                   "where d.id_via = v.id and r.id = d.id_corral order by v.hora, d.orden"));
            bench::readAll(c, QStringLiteral("select l.id_cor, l.escenario, e.descripcion, l.kgcab, l.porc from "
                                   "lectura_comederos l, escenarios e where e.id = l.escenario"));
        });
    state.counters["viajes"] = f.ReportVia->recordCount();
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_RodeosVerTodos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RodeosSincronizarCabezas(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    bench::CompanyDataFile& e = empresaHerds();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    int rodeos = 0;
    bench::timeAgainstSql(
        state, [&] { rodeos = int(herds::sincronizarCabezas(c).rodeos.size()); },
        [&] {
            // Takes the latest milking that has lines: if the newest date has milkings 7 and 9, 9
            // wins when it has lines, else 7.
            const QVariant id = c.scalar(QStringLiteral(
                "select p.Id from Produccion_Lactea p where exists (select d.Id from Detalle_Produccion_Lactea d "
                "where d.Id = p.Id) order by p.Fecha desc, p.Id desc"));
            bench::readAll(c, QStringLiteral("select Rodeo, Cabezas from Detalle_Produccion_Lactea where Id = ?"), {id});
            bench::readAll(c, QStringLiteral("select id, cabezas, Descripcion from rodeos"));
            db::Transaction tx(c);
            // Writes herds 1 to 30 one by one in a single transaction, each to its own value; the
            // id is bound as text, the type rodeos.id has.
            for (int h = 1; h <= 30; ++h)
                c.execute(QStringLiteral("update rodeos set cabezas = cabezas where id = ?"), {QString::number(h)});
            tx.commit();
        });
    state.counters["rodeos"] = rodeos;
    // Lines of every milking in the company, although the bare SQL reads only those of the newest
    // one that has lines.
    state.counters["lineas"] = double(e.counts.milkingLines);
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_RodeosSincronizarCabezas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

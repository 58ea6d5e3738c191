// The recipe screen on the five-year company: opening it (every recipe with
// its lines, nested components and prices), its history panel over six months
// and over five years, and a recipe save that updates the bunk readings.
// Each is timed together with the bare SQL it needs, run in the same
// iterations; the counters give that time and the ratio.
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "recipes/FrmRecetas.h"
#include "recipes/RecipeSave.h"

using namespace pellavo;

namespace {

bench::CompanyDataFile& empresaRecipes() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile();
    return *f;
}

// The feeds, current prices and compositions every list reads.
void leerAlimentos(db::Connection& c) {
    bench::readAll(c, QStringLiteral("select id, descripcion, ms, concentrado, adicionado from alimentos"));
    bench::readAll(c, QStringLiteral("select p.id_ali, p.precio from alimentos a, precio_x_alimento p "
                           "where a.id = p.id_ali and p.vigente <> 0"));
    bench::readAll(c, QStringLiteral("select id_con, id_ali, prop from detalle_concentrado order by id_con, orden"));
}

void BM_RecetasAbrir(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    bench::CompanyDataFile& e = empresaRecipes();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    int filas = 0;
    bench::timeAgainstSql(
        state,
        [&] {
            recipes::FrmRecetas f;
            f.Form_Load();
            filas = f.Report->recordCount();
        },
        [&] {
            leerAlimentos(c);
            bench::readAll(c, QStringLiteral("select d.id_dieta, d.id_alim, d.cantidad, d.CTC, a.concentrado from detalle_dieta d, "
                                   "alimentos a where a.id = d.id_alim order by d.id_dieta, d.orden"));
            bench::readAll(c, QStringLiteral("select id_dieta, descripcion, fecha, ms, nominal from dietas order by Descripcion"));
            bench::readAll(c, QStringLiteral("select id, descripcion from Alimentos where alimento = -1 or "
                                   "(concentrado = -1 and inactivo = 0) order by descripcion "));
        });
    state.counters["recetas"] = filas;
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_RecetasAbrir)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The history panel over the last six months (arg 6) or five years (arg 60).
void BM_RecetasHistorial(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    bench::CompanyDataFile& e = empresaRecipes();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    const QDate hasta(2024, 12, 31);
    const QDate desde = hasta.addMonths(-int(state.range(0)));
    recipes::FrmRecetas f;
    f.Form_Load();
    f.Crear_Historial();
    f.DTdesde->setValue(desde);
    f.DThasta->setValue(hasta);
    const QString filtro = QStringLiteral("fecha between ? and ?");
    bench::timeAgainstSql(
        state, [&] { f.Cargar_H_Recetas(); },
        [&] {
            bench::readAll(c, "select Id, Id_Dieta, Descripcion, Fecha, Ms, Nominal from H_dietas where " + filtro +
                        " order by Descripcion",
                 {desde, hasta});
            bench::readAll(c, "select d.ID, d.Id_Alim, d.Cantidad, d.CTC, a.concentrado from Detalle_H_dieta d, alimentos a "
                    "where a.id = d.Id_Alim and d.ID in (select Id from H_dietas where " + filtro + ") order by d.ID, d.orden",
                 {desde, hasta});
            leerAlimentos(c);
        });
    state.counters["versiones"] = f.ReportH->recordCount();
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_RecetasHistorial)->Arg(6)->Arg(60)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)
    ->Repetitions(5)->ReportAggregatesOnly(true);

// A modification of a recipe that planned trips of every scenario unload,
// with the bunk readings recomputed.
void BM_RecetaGrabarConLectura(benchmark::State& state) {
    bench::CompanyDataFile& e = empresaRecipes();
    db::Connection& c = *e.conn;
    const qint64 id = 1;
    recipes::RecetaEditada r;
    r.descripcion = QStringLiteral("Receta 001");
    r.nominal = QStringLiteral("0");
    auto rs = c.open(QStringLiteral("select id_alim, cantidad, porc, orden, CTC, ptc from detalle_dieta where id_dieta = ? "
                                    "order by orden"),
                     {id}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        r.lineas.push_back({CStr(rs->value(0)), QString(), CStr(rs->value(1)), CStr(rs->value(2)), CStr(rs->value(4)),
                            CStr(rs->value(5)), CStr(rs->value(3)), false});
    rs->close();
    bench::timeAgainstSql(
        state, [&] { recipes::Grabar_Receta(c, r, id, true); },
        [&] {
            // The same statements in one transaction.
            db::Transaction tx(c);
            bench::readAll(c, QStringLiteral("select id_dieta, descripcion, fecha, ms, nominal from dietas where id_dieta = ?"), {id});
            c.execute(QStringLiteral("insert into H_dietas (Id_Dieta, Descripcion, Fecha, Ms, Nominal) "
                                     "select id_dieta, descripcion, fecha, ms, 0 from dietas where id_dieta = ?"),
                      {id});
            const qint64 h = c.lastInsertId();
            c.execute(QStringLiteral("insert into Detalle_H_dieta (ID, Id_Dieta, DesAli, Id_Alim, Cantidad, Porc, orden, "
                                     "CTC, PTC) select ?, id_dieta, 'x', id_alim, cantidad, porc, orden, CTC, ptc "
                                     "from detalle_dieta where id_dieta = ?"),
                      {h, id});
            c.execute(QStringLiteral("update dietas set descripcion = ?, fecha = ? where id_dieta = ?"),
                      {r.descripcion, QDate::currentDate(), id});
            c.execute(QStringLiteral("delete from detalle_dieta where id_dieta = ?"), {id});
            for (const recipes::LineaReceta& l : r.lineas)
                c.execute(QStringLiteral("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, "
                                         "no_modif) values (?, ?, ?, ?, ?, ?, ?, 0)"),
                          {id, l.cod.toLongLong(), CDbl(l.kgMs), CDbl(l.pctMs), l.orden.toInt(), CDbl(l.kgTc),
                           CDbl(l.pctTc)});
            bench::readAll(c, QStringLiteral("select dt.id_dieta, sum(dt.cantidad) from dietas d, detalle_dieta dt "
                                   "where d.id_dieta = dt.id_dieta and dt.id_dieta in (select receta from viajes) "
                                   "group by dt.id_dieta"));
            bench::readAll(c, QStringLiteral("select v.escenario, d.id_corral, v.receta from escenarios e, viajes v, "
                                   "viajes_descarga d where v.id = d.id_via and v.escenario = e.id"));
            std::vector<std::pair<QVariant, QVariant>> pens;
            auto rp = c.open(QStringLiteral("select distinct v.escenario, d.id_corral from viajes v, viajes_descarga d "
                                            "where v.id = d.id_via and v.receta = ?"),
                             {id}, db::LockType::ReadOnly);
            for (; !rp->eof(); rp->moveNext()) pens.push_back({rp->value(0), rp->value(1)});
            rp->close();
            for (const auto& [esc, pen] : pens)
                c.execute(QStringLiteral("update lectura_comederos set kgcab = ? where id_cor = ? and escenario = ?"),
                          {9.5, pen, esc});
            tx.commit();
        });
}
BENCHMARK(BM_RecetaGrabarConLectura)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

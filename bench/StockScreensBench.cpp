// The stock screens on five years of a feedlot: the main window's stock
// alarm pass (SQLite and MariaDB), the projection screen's opening and a
// recompute, the per-feed ledger of a month and of five years and the
// all-feeds listing of five years, each beside the bare SQL it needs.
#include <benchmark/benchmark.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "StockSql.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "shell/CompanyCatalog.h"
#include "stock/StockBalance.h"
#include "stock/ledger/FrmConStock.h"
#include "stock/projection/FrmProyStk.h"
#include "stock/projection/StockAlarm.h"

using namespace pellavo;

namespace {

bench::CompanyDataOptions opcionesStockScreens() {
    bench::CompanyDataOptions o;
    o.feeds = 50;
    o.concentrates = 10;
    o.componentsPerConcentrate = 8;
    o.mixes = 4;
    o.lotsPerFeed = 3;
    o.prescriptionsPerDay = 1;
    o.prescribedUnloadsPerTrip = 2;
    o.snapshotHerds = 5;
    o.weeklyStockMovements = true;
    return o;
}

bench::CompanyDataFile& empresaStockScreens() {
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile(opcionesStockScreens());
    return *f;
}

const bench::MySqlCompany& empresaMySqlStockScreens() {
    static const bench::MySqlCompany e = bench::makeMySqlCompany(false, [](db::Connection& c) {
        shell::installCompanyCatalog();
        schema::buildCompanySchema(c, schema::companyCatalog());
        bench::fillCompanyData(c, opcionesStockScreens());
    });
    return e;
}

db::Connection* conexionStockScreens(benchmark::State& state) {
    db::Connection* c = state.range(0) == 0 ? empresaStockScreens().conn.get() : empresaMySqlStockScreens().conn.get();
    if (!c) state.SkipWithError("no MariaDB server (PELLAVO_TEST_MYSQL_*)");
    return c;
}

void BM_AlarmPass(benchmark::State& state) {
    bench::ensureApp();
    db::Connection* c = conexionStockScreens(state);
    if (!c) return;
    G().Alarma_Stock_Real = false;
    ui::ReportGrid grid;
    bench::timeAgainstSql(
        state, [&] { stock::projection::llenarGrillaAlarma(grid, stock::projection::calcularAlarma(*c)); },
        [&] { bench::sqlProyeccion(*c); });
}
BENCHMARK(BM_AlarmPass)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ProjectionOpens(benchmark::State& state) {
    bench::ensureApp();
    db::Connection* c = conexionStockScreens(state);
    if (!c) return;
    G().Conexion_Principal = empresaStockScreens().conn;
    bench::timeAgainstSql(
        state,
        [&] {
            stock::projection::FrmProyStk s;
            s.Form_Load();
        },
        [&] { bench::sqlProyeccion(*c); });
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_ProjectionOpens)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ProjectionRecompute(benchmark::State& state) {
    bench::ensureApp();
    db::Connection* c = conexionStockScreens(state);
    if (!c) return;
    G().Conexion_Principal = empresaStockScreens().conn;
    stock::projection::FrmProyStk s;
    s.Form_Load();
    bench::timeAgainstSql(state, [&] { s.ChInc_Click(); }, [&] { bench::sqlProyeccion(*c); });
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_ProjectionRecompute)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Argument 1: days of the period (31 or five years); argument 2: 1 for the
// per-feed ledger with consumption, 0 for the all-feeds listing.
void BM_Ledger(benchmark::State& state) {
    bench::ensureApp();
    db::Connection* c = conexionStockScreens(state);
    if (!c) return;
    G().Conexion_Principal = empresaStockScreens().conn;
    const QDate hasta = opcionesStockScreens().lastDay;
    const QDate desde = hasta.addDays(-int(state.range(1)) + 1);
    const bool porAlimento = state.range(2) == 1;
    stock::ledger::FrmConStock s;
    s.Form_Load();
    s.DTdesde->setValue(desde);
    s.DThasta->setValue(hasta);
    s.ChAlim->setChecked(porAlimento);
    s.ChAlim_Click();
    s.ChConsu->setChecked(true);
    s.CmbAlimentos->setCurrentIndex(s.CmbAlimentos->findData(qint64(2)));
    const db::Params periodo{QDateTime(desde, QTime(0, 0)), QDateTime(hasta.addDays(1), QTime(0, 0))};
    bench::timeAgainstSql(
        state, [&] { s.Cargar(); },
        [&] {
            QString filtro = porAlimento ? QStringLiteral(" and d.id_alim = 2") : QString();
            bench::readAll(*c,
                           QStringLiteral("select m.id, m.compra, m.produccion, m.recuento, m.Fecha, m.N_operacion, "
                                          "m.descripcion, m.ingreso, m.egreso, m.totkg, m.totpre, d.Nombre, d.cantidad, "
                                          "d.precio_uni, d.total from movimientos_stock m, detalle_movimiento_stock d "
                                          "where m.id = d.id and m.fecha >= ? and m.fecha < ?") +
                               filtro,
                           periodo);
            if (porAlimento) {
                bench::readAll(*c, QStringLiteral("select m.id, m.Fecha, d.descripcion, d.Kg_Real from Lectura_viajes m, "
                                                  "lectura_carga d where m.id = d.id_viaje and m.fecha >= ? and "
                                                  "m.fecha < ? and d.id_alim = 2"),
                               periodo);
                bench::readAll(*c, QStringLiteral("select sum(Kg_Real) from lectura_carga d, lectura_viajes p where "
                                                  "p.id = d.id_viaje and d.id_alim = 2 and p.fecha < ?"),
                               {periodo[0]});
            }
        });
    state.counters["rows"] = s.Report->rowCount();
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_Ledger)
    ->Args({0, 31, 1})
    ->Args({0, 1827, 1})
    ->Args({0, 1827, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

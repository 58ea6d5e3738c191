// Feeding outflows on the five-year company (150 recipes, 300 feeds, 300
// herds, 4 unloads a trip, 20 daily templates): "Agregar" filling the
// frame, a save of three outflows with its full prescription snapshot (also
// on MariaDB), and the consumption per herd over all herds for a month and
// for five years. Each is timed beside the bare SQL it needs.
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"
#include "core/schema/CompanyDatabase.h"
#include "outflows/Consumption.h"
#include "outflows/FrmEgresoxAlim.h"
#include "outflows/Outflows.h"
#include "shell/CompanyCatalog.h"
#include "trips/planning/TripInputs.h"

using namespace pellavo;

namespace {

bench::CompanyDataOptions opcionesOutflows() {
    bench::CompanyDataOptions o;
    o.recipes = 150;
    o.feeds = 300;
    o.unloadsPerTrip = 4;
    o.automaticTemplates = 20;
    return o;
}

bench::CompanyDataFile& empresaOutflows() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile(opcionesOutflows());
    return *f;
}

const bench::MySqlCompany& empresaMySqlOutflows() {
    static const bench::MySqlCompany e = bench::makeMySqlCompany(true, [](db::Connection& c) {
        shell::installCompanyCatalog();
        schema::buildCompanySchema(c, schema::companyCatalog());
        bench::fillCompanyData(c, opcionesOutflows());
    });
    return e;
}

void BM_AgregarEgreso(benchmark::State& state) {
    bench::ensureApp();
    bench::CompanyDataFile& e = empresaOutflows();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    outflows::FrmEgresoxAlim s;
    s.cmdagregar_Click();  // the first opening stores the recipes' fixed marks and water
    bench::timeAgainstSql(state, [&] { s.cmdagregar_Click(); },
                          [&] {
                              bench::readAll(c, QStringLiteral("select * from dietas order by descripcion"));
                              bench::readAll(c, QStringLiteral("select * from detalle_dieta"));
                              bench::readAll(c, QStringLiteral("select d.id_dieta, d.id_alim, d.cantidad, d.ctc, "
                                                               "a.concentrado, d.no_modif from detalle_dieta d, "
                                                               "alimentos a where a.id = d.id_alim "
                                                               "order by d.id_dieta, d.orden"));
                              bench::readAll(c, QStringLiteral("select * from alimentos"));
                              bench::readAll(c, QStringLiteral("select * from precio_x_alimento where vigente <> 0"));
                              bench::readAll(c, QStringLiteral("select * from detalle_concentrado"));
                              bench::readAll(c, QStringLiteral("select * from rodeos"));
                          });
    state.counters["recetas"] = double(s.recetas.size());
    state.counters["rodeos"] = double(s.rodeos.size());
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_AgregarEgreso)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Three outflows (two manual, one daily) of a recipe to four herds.
std::vector<outflows::Egreso> tresEgresos(db::Connection& c) {
    const std::vector<planning::RecetaEditor> recetas = outflows::leerRecetasEgreso(c);
    std::vector<outflows::RodeoEgreso> rodeos = outflows::leerRodeosEgreso(c);
    for (size_t i = 0; i < 4 && i < rodeos.size(); ++i) {
        rodeos[i].marcado = true;
        outflows::ponerKgCab(rodeos[i], 2.5);
    }
    std::vector<outflows::Egreso> out;
    for (int k = 0; k < 3; ++k)
        out.push_back(*outflows::componerEgreso(&recetas.at(size_t(k)), rodeos, QDate(2024, 12, 31), QTime(6, 0), k == 1)
                           .egreso);
    return out;
}

void grabar(benchmark::State& state, db::Connection& c) {
    const std::vector<outflows::Egreso> egresos = tresEgresos(c);
    std::vector<QVariantList> cargas, descargas;
    for (const auto& e : egresos) {
        for (const auto& k : e.cargas) cargas.push_back({-1, k.idAlim, k.nombre, k.porcentaje, k.kgTc, k.kgTc});
        for (const auto& d : e.descargas) descargas.push_back({-1, 1, d.nombre, d.cabezas, d.kgTotal, d.kgTotal});
    }
    const auto multi = [&](const QString& cabeza, int ancho, const std::vector<QVariantList>& filas) {
        if (filas.empty()) return;
        QString marcas = QStringLiteral("(?");
        for (int i = 1; i < ancho; ++i) marcas += QStringLiteral(", ?");
        marcas += QLatin1Char(')');
        QString sql = cabeza;
        db::Params p;
        for (size_t i = 0; i < filas.size(); ++i) {
            sql += (i ? QStringLiteral(", ") : QString()) + marcas;
            p += filas[i];
        }
        c.execute(sql, p);
    };
    bool grabado = true;
    outflows::OpcionesGrabado o;
    bench::timeAgainstSql(
        state, [&] { grabado = outflows::grabarEgresos(c, egresos, std::nullopt, o).grabado && grabado; },
        [&] {
            db::Transaction tx(c);
            c.scalar(QStringLiteral("select min(id) from lectura_viajes where id < 0"));
            c.execute(QStringLiteral("insert into prescripcion (fecha, hora, precio_leche) values (?, ?, 0)"),
                      {QDateTime(QDate::currentDate(), QTime()), QDateTime(db::vbZeroDate(), QTime(6, 0))});
            const qint64 id = c.lastInsertId();
            c.execute(QStringLiteral("insert into prescripcion_detalle_concentrado select ?, d.id_con, d.id_ali, d.prop, "
                                     "d.orden from detalle_concentrado d, alimentos a where a.id = d.id_ali"),
                      {id});
            bench::readAll(c, QStringLiteral("select id, descripcion, ms, alimento, mezcla, concentrado, sobrante "
                                             "from alimentos"));
            bench::readAll(c, QStringLiteral("select id_ali, precio from precio_x_alimento where vigente <> 0"));
            bench::readAll(c, QStringLiteral("select id_con, id_ali, prop from detalle_concentrado"));
            c.execute(QStringLiteral("insert into prescripcion_alimentos select ?, id, descripcion, 'Alimento', 0, ms "
                                     "from alimentos"),
                      {id});
            c.execute(QStringLiteral("insert into Prescripcion_Rodeos select ?, id, id_cat, descripcion, produce, consumo, "
                                     "entrega, cabezas, produccion, actividad, corral from rodeos"),
                      {id});
            c.execute(QStringLiteral("insert into Prescripcion_lectura_Comederos select ?, id_cor, escenario, kgcab, porc, "
                                     "kgcab * porc / 100 from lectura_comederos"),
                      {id});
            multi(QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Porcentaje, Kg_Sug, Kg_Real) "
                                 "values "),
                  6, cargas);
            multi(QStringLiteral("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, Kg_Sug, "
                                 "Kg_Real) values "),
                  6, descargas);
            tx.commit();
        });
    if (!grabado) state.SkipWithError("the outflows were not stored");
}

void BM_GrabarEgresos(benchmark::State& state) {
    bench::ensureApp();
    bench::CompanyDataFile& e = empresaOutflows();
    G().Conexion_Principal = e.conn;
    grabar(state, *e.conn);
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_GrabarEgresos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_GrabarEgresosMySql(benchmark::State& state) {
    bench::ensureApp();
    const bench::MySqlCompany& e = empresaMySqlOutflows();
    if (!e.conn) {
        state.SkipWithError("no MariaDB server (PELLAVO_TEST_MYSQL_*)");
        return;
    }
    G().Conexion_Principal = e.conn;
    grabar(state, *e.conn);
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_GrabarEgresosMySql)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(3)
    ->ReportAggregatesOnly(true);

void consumo(benchmark::State& state, int dias) {
    bench::ensureApp();
    bench::CompanyDataFile& e = empresaOutflows();
    db::Connection& c = *e.conn;
    outflows::FiltroConsumo f;
    f.rodeos = outflows::leerRodeosConsumo(c);
    f.hasta = opcionesOutflows().lastDay;
    f.desde = f.hasta.addDays(-dias + 1);
    size_t corrales = 0;
    bench::timeAgainstSql(
        state, [&] { corrales = outflows::consultarConsumo(c, f, false, false).corrales.size(); },
        [&] {
            // The trips of the range, their loads and their ticked herds'
            // unloads (each found by trip), and the milk per day and herd.
            const db::Params rango{QDateTime(f.desde, QTime()), QDateTime(f.hasta.addDays(1), QTime())};
            const QString viajes =
                QStringLiteral("select id from lectura_viajes where fecha >= ? and fecha < ? and kg_tot_real <> 0");
            bench::readAll(c,
                           QStringLiteral("select id, fecha, kg_tot_real from lectura_viajes where fecha >= ? and "
                                          "fecha < ? and kg_tot_real <> 0"),
                           rango);
            bench::readAll(c,
                           "select c.id_viaje, c.Descripcion, c.Kg_real, a.ms from lectura_carga c left join alimentos a "
                           "on a.id = c.id_alim where c.id_viaje in (" +
                               viajes + ')',
                           rango);
            db::Params p = rango;
            QString marcas;
            for (qsizetype i = 0; i < f.rodeos.size(); ++i) {
                marcas += i ? QStringLiteral(", ?") : QStringLiteral("?");
                p << f.rodeos[i];
            }
            bench::readAll(c,
                           "select d.id_viaje, d.Corral, d.id_rodeo, d.Kg_real, d.Cabezas from lectura_descarga d "
                           "where d.id_viaje in (" +
                               viajes + ") and d.descripcion in (" + marcas + ')',
                           p);
            bench::readAll(c,
                           QStringLiteral("select p.Fecha, d.Rodeo, sum(d.Litros) from Produccion_Lactea p inner join "
                                          "Detalle_Produccion_Lactea d on d.Id = p.Id where p.Fecha >= ? and "
                                          "p.Fecha < ? group by p.Fecha, d.Rodeo"),
                           rango);
        });
    state.counters["corrales"] = double(corrales);
    state.counters["rodeos"] = double(f.rodeos.size());
}

void BM_ConsumoMes(benchmark::State& state) { consumo(state, 30); }
void BM_Consumo5Anios(benchmark::State& state) { consumo(state, 5 * 365); }
BENCHMARK(BM_ConsumoMes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Consumo5Anios)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

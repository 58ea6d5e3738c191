// The main window's dashboard panels on five years of trips (15 a day, 8
// loads and 4 unloads each, one prescription a day with its copies, loads
// spread over 5 operators, feeds of every strictness): each refresh timed
// beside the bare queries it needs, with the medians and their ratio.
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vector>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/ui/ScriptedMessages.h"
#include "shell/CompanyCatalog.h"
#include "shell/MdiPrincipal.h"
#include "shell/ShellHooks.h"
#include "shell/dashboard/Dashboard.h"

using namespace pellavo;
namespace dash = pellavo::shell::dashboard;

namespace {

bench::CompanyDataOptions opciones() {
    bench::CompanyDataOptions o;
    o.unloadsPerTrip = 4;
    o.prescriptionsPerDay = 1;
    o.operators = 5;
    o.operatorScores = true;
    return o;
}

bench::CompanyDataFile& empresa() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> e = bench::makeCompanyDataFile(opciones());
    return *e;
}

std::shared_ptr<db::Connection> empresaMySql() {
    static bench::MySqlCompany m = bench::makeMySqlCompany(true, [](db::Connection& c) {
        shell::installCompanyCatalog();
        schema::buildCompanySchema(c, schema::companyCatalog());
        bench::fillCompanyData(c, opciones());
    });
    return m.conn;
}

// The bare queries of each panel.
void sqlPuntajes(db::Connection& c, const dash::Ventana& v) {
    bench::readAll(c, QStringLiteral("select * from usuario where operario <> 0 order by id"));
    bench::readAll(c,
                   QStringLiteral("select c.Operario, c.Kg_Sug, c.Kg_Real, a.rigurosidad from lectura_viajes v "
                                  "inner join lectura_carga c on c.id_viaje = v.id inner join alimentos a on a.id = "
                                  "c.id_alim where v.fecha >= ? and v.fecha < ? and c.Kg_Real <> 0 and c.Kg_Sug > 0 "
                                  "and a.rigurosidad > 0"),
                   {v.desde, v.hasta.addDays(1)});
}

void sqlComparativo(db::Connection& c, const dash::Ventana& v) {
    bench::readAll(c,
                   QStringLiteral("select v.fecha, v.kg_tot_pres, (select sum(c.Kg_Real) from lectura_carga c where "
                                  "c.id_viaje = v.id), (select sum(d.Kg_Real) from lectura_descarga d where d.id_viaje "
                                  "= v.id) from lectura_viajes v where v.fecha >= ? and v.fecha < ?"),
                   {v.desde, v.hasta.addDays(1)});
}

void sqlPrescriptoReal(db::Connection& c, const dash::Ventana& v) {
    const db::Params w{v.desde, v.hasta.addDays(1)};
    bench::readAll(c, QStringLiteral("select id, fecha from prescripcion where fecha >= ? and fecha < ?"), w);
    const QVariant antes = c.scalar(QStringLiteral("select max(id) from prescripcion where fecha < ?"), {v.desde});
    const qint64 hasta = c.scalar(QStringLiteral("select max(id) from prescripcion where fecha < ?"), {w[1]}).toLongLong();
    const qint64 desde = antes.isNull() ? hasta - 7 : antes.toLongLong();
    QStringList ids;
    for (qint64 id = desde; id <= hasta; ++id) ids << QStringLiteral("?");
    db::Params p;
    for (qint64 id = desde; id <= hasta; ++id) p << id;
    bench::readAll(c,
                   QStringLiteral("select p.id_prescripcion, p.descripcion, d.Alimento, d.Kilos from prescripcion_viajes "
                                  "p inner join prescripcion_detalle_alimentos d on d.id_prescripcion = "
                                  "p.id_prescripcion and d.id_viaje = p.id_viaje where p.id_escenario = 1 and "
                                  "p.id_prescripcion in (") +
                       ids.join(QStringLiteral(", ")) + QStringLiteral(")"),
                   p);
    bench::readAll(c,
                   QStringLiteral("select v.fecha, v.des_receta, c.Descripcion, c.Kg_Real from lectura_viajes v inner "
                                  "join lectura_carga c on c.id_viaje = v.id where v.fecha >= ? and v.fecha < ?"),
                   w);
}

// range(0): 0 scores, 1 daily comparison, 2 prescribed against real;
// range(1): 1 = MariaDB.
void BM_Dashboard(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    std::shared_ptr<db::Connection> c = state.range(1) == 0 ? empresa().conn : empresaMySql();
    if (!c) {
        state.SkipWithError("no MariaDB server (source scripts/mariadb-test-server.sh)");
        return;
    }
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = c;
    shell::MdiPrincipal w;
    w.resize(1024, 768);
    w.Cargar_Barra_Estado();
    const dash::Ventana v = dash::ventanaDe(G().Fecha_Datos_Reales);
    const int panel = int(state.range(0));
    // The ratio compares the panel's figures with the bare SQL; the whole
    // refresh (figures, grid or chart drawn) is reported beside it.
    std::vector<double> sql, datos, refresco;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (panel == 0) sqlPuntajes(*c, v);
        else if (panel == 1) sqlComparativo(*c, v);
        else sqlPrescriptoReal(*c, v);
        sql.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        if (panel == 0) benchmark::DoNotOptimize(dash::puntajesOperarios(*c, v));
        else if (panel == 1) benchmark::DoNotOptimize(dash::comparativoDiario(*c, v));
        else benchmark::DoNotOptimize(dash::prescriptoReal(*c, v));
        datos.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        if (panel == 0) dash::Buscar_Puntaje_OP(w);
        else if (panel == 1) dash::Grafico_Comparativo(w);
        else dash::Grafico_Prescripto_Real(w);
        refresco.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    bench::reportMedians(state, sql, datos);
    state.counters["refresco_ms"] = bench::median(refresco);
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
    G().Conexion_Principal.reset();
}

}  // namespace

BENCHMARK(BM_Dashboard)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"panel", "mysql"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

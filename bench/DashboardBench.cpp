// The main window's dashboard panels on five years of trips (15 a day, 8
// loads and 4 unloads each, one prescription a day with its copies, loads
// spread over 5 operators, feeds of every strictness): each refresh (scores,
// both charts, the stock alarm pass) timed beside the bare queries it needs,
// with the medians and their ratio; and an accepted login to the main window
// shown with its ribbon and panels filled, up to its first T2 tick.
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vector>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "StockSql.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/login/Credentials.h"
#include "core/schema/CompanyDatabase.h"
#include "core/settings/SettingsFiles.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/grid/ReportGrid.h"
#include "shell/CompanyCatalog.h"
#include "shell/MdiPrincipal.h"
#include "shell/ShellHooks.h"
#include "shell/StockScreens.h"
#include "shell/TripHelpers.h"
#include "shell/UpdateCheck.h"
#include "shell/dashboard/Dashboard.h"
#include "stock/projection/StockAlarm.h"

using namespace pellavo;
namespace dash = pellavo::shell::dashboard;

namespace {

bench::CompanyDataOptions opcionesDashboard() {
    bench::CompanyDataOptions o;
    o.unloadsPerTrip = 4;
    o.prescriptionsPerDay = 1;
    o.operators = 5;
    o.operatorScores = true;
    return o;
}

// The program folder of the run (settings files of the main window).
void carpetaPrograma() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
}

bench::CompanyDataFile& empresaDashboard() {
    carpetaPrograma();
    static std::unique_ptr<bench::CompanyDataFile> e = bench::makeCompanyDataFile(opcionesDashboard());
    return *e;
}

std::shared_ptr<db::Connection> empresaMySqlDashboard() {
    carpetaPrograma();
    static const std::shared_ptr<db::Connection> c = bench::makeMySqlCompanyData(opcionesDashboard());
    return c;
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

void sqlComparativoDashboard(db::Connection& c, const dash::Ventana& v) {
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

// range(0): 0 scores, 1 daily comparison, 2 prescribed against real, 3 the
// stock alarm pass; range(1): 1 = MariaDB.
void BM_Dashboard(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    std::shared_ptr<db::Connection> c = state.range(1) == 0 ? empresaDashboard().conn : empresaMySqlDashboard();
    if (!c) {
        state.SkipWithError("no MariaDB server (source scripts/mariadb-test-server.sh)");
        return;
    }
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = c;
    G().Alarma_Stock_Real = false;
    shell::registerStockScreens();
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
        else if (panel == 1) sqlComparativoDashboard(*c, v);
        else if (panel == 2) sqlPrescriptoReal(*c, v);
        else bench::sqlProyeccion(*c);
        sql.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        if (panel == 0) benchmark::DoNotOptimize(dash::puntajesOperarios(*c, v));
        else if (panel == 1) benchmark::DoNotOptimize(dash::comparativoDiario(*c, v));
        else if (panel == 2) benchmark::DoNotOptimize(dash::prescriptoReal(*c, v));
        else benchmark::DoNotOptimize(stock::projection::calcularAlarma(*c));
        datos.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        if (panel == 0) dash::Buscar_Puntaje_OP(w);
        else if (panel == 1) dash::Grafico_Comparativo(w);
        else if (panel == 2) dash::Grafico_Prescripto_Real(w);
        else w.Pasada_Alarma();
        refresco.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    bench::reportMedians(state, sql, datos);
    state.counters["refresco_ms"] = bench::median(refresco);
    if (panel == 3 && w.Report->recordCount() == 0) state.SkipWithError("empty stock alarm");
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
    G().Conexion_Principal.reset();
    shell::shellHooks() = shell::ShellHooks{};
}

// An accepted login to the main window shown: load (upgrade check, company
// settings, ribbon, scores), activation (background, the stock alarm pass)
// and the first T2 tick (status bar, comparison chart), with the milk sync,
// the update check and the automatic download off and no maker's site set.
// Timed from the hook the login calls once the credentials pass, as the
// start-up bench does; beside it the bare SQL of the three panels.
// range(0): 1 = MariaDB.
void BM_LoginToDashboard(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    std::shared_ptr<db::Connection> c = state.range(0) == 0 ? empresaDashboard().conn : empresaMySqlDashboard();
    if (!c) {
        state.SkipWithError("no MariaDB server (source scripts/mariadb-test-server.sh)");
        return;
    }
    c->execute(QStringLiteral("update mi_empresa set ala_stk = -1, ala_punt = -1, ala_suc = -1, descauto = 0, "
                              "Sinc_Prod_Lac = 0, Ala_Stock_Real = 0, alasucgraf = 'PCD'"));
    ui::ScopedScriptedMessages mensajes;
    shell::installCompanyCatalog();
    shell::installTripHelpers();
    shell::registerStockScreens();
    shell::registerUpdateCheck();
    dash::installDashboard();
    writeUpdateCheck(false);
    std::vector<double> sql, obra;
    int filasAlarma = 0, puntajes = 0;
    for (auto _ : state) {
        G() = Globals();
        G().Conexion_Principal = c;
        login::LoggedUser u;
        u.profile = 1;
        u.displayName = QStringLiteral("Nombre 1, Apellido 1");
        login::setCurrentUser(u);
        QElapsedTimer t;
        t.start();
        shell::MdiPrincipal* w = shell::showMdiPrincipal();
        QCoreApplication::processEvents();
        w->T2_Timer();
        QCoreApplication::processEvents();
        obra.push_back(double(t.nsecsElapsed()) / 1e6);
        filasAlarma = w->Report->recordCount();
        puntajes = w->ReportOP->recordCount();
        delete w;
        t.restart();
        const dash::Ventana v = dash::ventanaDe(G().Fecha_Datos_Reales);
        sqlPuntajes(*c, v);
        bench::sqlProyeccion(*c);
        sqlComparativoDashboard(*c, v);
        sql.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    bench::reportMedians(state, sql, obra);
    if (filasAlarma == 0 || puntajes == 0) state.SkipWithError("a panel left empty");
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
    G() = Globals();
    shell::shellHooks() = shell::ShellHooks{};
}

}  // namespace

BENCHMARK(BM_LoginToDashboard)->Arg(0)->Arg(1)->ArgName("mysql")->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK(BM_Dashboard)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"panel", "mysql"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

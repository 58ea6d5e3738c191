// The report window on the five-year company (15 trips a day, 8 loads
// each): opening "Consumo real y sugerido" (columns prepared, filter lists
// filled), and running it over a month and over the five years, grouped by
// month with its chart; "Kilos por receta y alimento" over a month and over
// the five years, merged by its grouping entries and grouped by recipe with
// total rows and chart, and its drill-down to the loads. Each run times the
// bare final SQL read to the end beside it and reports the medians and their
// ratio. Arg 0 of the runs: 0 SQLite, 1 MariaDB (skipped without the test
// server).
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <benchmark/benchmark.h>
#include <vector>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "reports/viewer/FrmReportes.h"
#include "shell/CompanyCatalog.h"

using namespace pellavo;

namespace {

const QString kReporte = QStringLiteral("Consumo real y sugerido");

bench::CompanyDataOptions opcionesReportViewer() {
    bench::CompanyDataOptions o;
    o.tripsPerDay = 15;
    o.loadsPerTrip = 8;
    o.viewerReport = true;
    o.viewerGroupedReport = true;
    // Every trip unloads four herds, each trip other ones: the unloads'
    // report lists a different herd on every row.
    o.unloadsPerTrip = 4;
    o.spreadUnloads = true;
    o.viewerUnloadsReport = true;
    return o;
}

void carpeta() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
}

std::shared_ptr<db::Connection> empresaReportViewer() {
    carpeta();
    static std::unique_ptr<bench::CompanyDataFile> e = bench::makeCompanyDataFile(opcionesReportViewer());
    return e->conn;
}

std::shared_ptr<db::Connection> empresaMySqlReportViewer() {
    carpeta();
    static const std::shared_ptr<db::Connection> c = bench::makeMySqlCompanyData(opcionesReportViewer());
    return c;
}

std::shared_ptr<db::Connection> conexionReportViewer(benchmark::State& state) {
    if (state.range(0) == 0) {
        setConnectionKind(QStringLiteral("Acces"));
        return empresaReportViewer();
    }
    setConnectionKind(QStringLiteral("Mysql"));
    auto c = empresaMySqlReportViewer();
    if (!c) state.SkipWithError("no MariaDB server (source scripts/mariadb-test-server.sh)");
    return c;
}

// Opening: the start-up of a new window, up to its columns and filter lists.
void BM_ReporteAbre(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    auto conn = conexionReportViewer(state);
    if (!conn) return;
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = conn;
    G().Fecha_Datos_Reales = QDate(2024, 12, 31);
    std::vector<double> abre;
    int columnas = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        reports::FrmReportes w;
        w.abrir(kReporte);
        abre.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(abre.back() / 1000);
        columnas = w.Report()->columnCount();
    }
    state.counters["abre_ms"] = bench::median(abre);
    state.counters["columnas"] = columnas;
    if (!mensajes->calls().isEmpty() || columnas != 7)
        state.SkipWithError(mensajes->messageTexts().join(u'\n').toUtf8().constData());
    G().Conexion_Principal.reset();
    setConnectionKind(QStringLiteral("Acces"));
}
BENCHMARK(BM_ReporteAbre)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A report window over the bench company (arg 0 the engine), shown at
// 1024x768 with report `nombre` open, its messages scripted; the company
// connection and kind are given back when it goes.
struct VentanaReporte {
    std::shared_ptr<db::Connection> conn;
    ui::ScopedScriptedMessages mensajes;
    reports::FrmReportes w;
    ~VentanaReporte() {
        G().Conexion_Principal.reset();
        setConnectionKind(QStringLiteral("Acces"));
    }
    // Skips the run when a message was shown or `bien` is false.
    void comprobar(benchmark::State& state, bool bien) {
        if (!mensajes->calls().isEmpty() || !bien)
            state.SkipWithError(mensajes->messageTexts().join(u'\n').toUtf8().constData());
    }
};

// Null (the run skipped) without an application or a server.
std::unique_ptr<VentanaReporte> abrirVentana(benchmark::State& state, const QString& nombre) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return nullptr;
    }
    auto conn = conexionReportViewer(state);
    if (!conn) return nullptr;
    G().Conexion_Principal = conn;
    G().Fecha_Datos_Reales = QDate(2024, 12, 31);
    auto v = std::make_unique<VentanaReporte>();
    v->conn = conn;
    v->w.resize(1024, 768);
    v->w.show();
    v->w.abrir(nombre);
    return v;
}

// Runs report `nombre` from `desde` to the end of 2024, option `opcion`
// (its drill-down rows expanded when `expandir`), against its bare final
// SQL read to the end; with the group-total pass its timer would run 300 ms
// later. Counts the records and, when expanded, their drill-down rows.
void correrReporte(benchmark::State& state, const QString& nombre, QDate desde, int opcion, bool expandir) {
    const std::unique_ptr<VentanaReporte> v = abrirVentana(state, nombre);
    if (!v) return;
    db::Connection& conn = *v->conn;
    reports::FrmReportes& w = v->w;
    if (opcion != 0) w.Op(opcion)->setChecked(true);
    if (expandir) w.ChExp()->setChecked(true);
    w.DTdesde()->setValue(desde);
    w.DThasta()->setValue(QDate(2024, 12, 31));
    const QString sql = w.sqlFinal();
    std::vector<double> bare, obra;
    int filas = 0, hijos = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bench::readAll(conn, sql);
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        w.CmdVer_Click();
        if (w.T1()->isActive()) w.T1_Timer();
        obra.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(obra.back() / 1000);
        filas = w.Report()->recordCount();
        hijos = 0;
        if (expandir)
            for (int r = 0; r < filas; ++r) hijos += w.Report()->record(r)->childCount();
    }
    bench::reportMedians(state, bare, obra);
    state.counters["filas"] = filas;
    if (expandir) state.counters["cargas"] = hijos;
    v->comprobar(state, filas > 0 && (!expandir || hijos > 0));
}

QDate desdeSegun(const benchmark::State& state) {
    return state.range(1) == 0 ? QDate(2024, 12, 1) : QDate(2020, 1, 1);
}

// A run over a month (range(1) 0) or the five years (1), grouped by month
// with the chart, against the bare final SQL.
void BM_ReporteCorre(benchmark::State& state) { correrReporte(state, kReporte, desdeSegun(state), 0, false); }
BENCHMARK(BM_ReporteCorre)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// "Kilos por receta y alimento" over a month (range(1) 0) or the five years
// (1): range(2) 0 the merged option grouped by recipe with its total rows
// and chart, 1 the option with the drill-down to the loads (expanded).
void BM_ReporteAgrupado(benchmark::State& state) {
    const bool detalle = state.range(2) == 1;
    correrReporte(state, QStringLiteral("Kilos por receta y alimento"), desdeSegun(state), detalle ? 1 : 0, detalle);
}
BENCHMARK(BM_ReporteAgrupado)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"mysql", "anios", "detalle"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// "Descargas por rodeo" from 6 November 2023 to the end of 2024, 25,320
// unloads whose herd changes on every row: the load with the chart drawn at
// its end (its page not shown) against the same load without a chart type
// (nothing drawn), alternated, each up to the window's idle after it (the
// chart lays itself out from the event loop), and the bare SQL; then the
// time to show and paint the chart's page. Reports the medians, the chart's
// ratio and the chart's x positions.
void BM_ReporteDescargas(benchmark::State& state) {
    const std::unique_ptr<VentanaReporte> v = abrirVentana(state, QStringLiteral("Descargas por rodeo"));
    if (!v) return;
    reports::FrmReportes& w = v->w;
    w.DTdesde()->setValue(QDate(2023, 11, 6));
    w.DThasta()->setValue(QDate(2024, 12, 31));
    const QString sql = w.sqlFinal();
    const int lineas = w.CmbTipo()->findText(QStringLiteral("Lineas"));
    const auto cargar = [&](int tipo) {
        w.CmbTipo()->setCurrentIndex(tipo);
        QElapsedTimer t;
        t.start();
        w.CmdVer_Click();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        return double(t.nsecsElapsed()) / 1e6;
    };
    std::vector<double> bare, sin, con, pagina;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bench::readAll(*v->conn, sql);
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
        sin.push_back(cargar(-1));
        con.push_back(cargar(lineas));
        state.SetIterationTime(con.back() / 1000);
        // Then the chart's page shown and painted, and back to the rows.
        t.restart();
        w.Tabb()->setCurrentIndex(1);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        w.Chart()->repaint();
        pagina.push_back(double(t.nsecsElapsed()) / 1e6);
        w.Tabb()->setCurrentIndex(0);
        QCoreApplication::processEvents();
    }
    bench::reportMedians(state, bare, con);
    const double s = bench::median(sin), c = bench::median(con);
    state.counters["sin_grafico_ms"] = s;
    state.counters["con_grafico_ms"] = c;
    state.counters["grafico_ratio"] = s > 0 ? c / s : 0;
    state.counters["pagina_grafico_ms"] = bench::median(pagina);
    state.counters["filas"] = w.Report()->recordCount();
    state.counters["etiquetas_x"] = w.Chart()->xLabels().size();
    v->comprobar(state, w.Report()->recordCount() > 0 && w.Chart()->seriesCount() == 1);
}
BENCHMARK(BM_ReporteDescargas)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The recipe comparison and the feeding-times windows on five years of
// trips (15 a day, 8 loads each, one prescription a day with its copies, 60
// herds fed 2 or 3 times a day: ~275,000 unloads). Each benchmark times, in
// the same run, the bare queries the work needs and reports the medians and
// their ratio.
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <benchmark/benchmark.h>
#include <vector>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "prescriptions/FrmGrafHor.h"
#include "prescriptions/Frminfter.h"
#include "shell/CompanyCatalog.h"

using namespace pellavo;

namespace {

bench::CompanyDataOptions opcionesAnalyses() {
    bench::CompanyDataOptions o;
    o.tripsPerDay = 15;
    o.loadsPerTrip = 8;
    o.prescriptionsPerDay = 1;
    o.feedingHerds = 60;
    return o;
}

bench::CompanyDataFile& empresaAnalyses() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> e = bench::makeCompanyDataFile(opcionesAnalyses());
    return *e;
}

// The same company on the private MariaDB server (null without one).
std::shared_ptr<db::Connection> empresaMySqlAnalyses() {
    static const std::shared_ptr<db::Connection> c = bench::makeMySqlCompanyData(opcionesAnalyses());
    return c;
}

std::shared_ptr<db::Connection> conexionAnalyses(benchmark::State& state, int engineArg) {
    if (state.range(engineArg) == 0) return empresaAnalyses().conn;
    auto c = empresaMySqlAnalyses();
    if (!c) state.SkipWithError("no MariaDB server (source scripts/mariadb-test-server.sh)");
    return c;
}

const QDate kUltimo(2024, 12, 31);

// The bare queries of a comparison: the prescriptions, the prescribed half
// of the ones in force, the real half of the range.
void sqlComparativoAnalyses(db::Connection& c, const QDate& desde, const QDate& hasta, bool porDia) {
    bench::readAll(c, QStringLiteral("select id, fecha from prescripcion where fecha < ?"), {hasta.addDays(1)});
    bench::readAll(c,
                   QStringLiteral("select p.id_prescripcion, p.descripcion, d.Alimento, sum(d.Kilos) from "
                                  "prescripcion_viajes p inner join prescripcion_detalle_alimentos d on "
                                  "p.id_prescripcion = d.id_prescripcion and p.id_viaje = d.id_viaje where "
                                  "p.id_escenario = 1 and p.id_prescripcion in (select id from prescripcion where "
                                  "fecha >= ? and fecha < ?) group by p.id_prescripcion, p.descripcion, d.Alimento"),
                   {desde.addDays(-1), hasta.addDays(1)});
    const QString f = porDia ? QStringLiteral("v.fecha, ") : QString();
    bench::readAll(c,
                   QStringLiteral("select ") + (porDia ? QStringLiteral("date(v.fecha), ") : QString()) +
                       QStringLiteral("v.des_receta, c.Descripcion, sum(c.Kg_Real) from lectura_viajes v inner join "
                                      "lectura_carga c on c.id_viaje = v.id where v.fecha >= ? and v.fecha < ? group by ") +
                       f + QStringLiteral("v.des_receta, c.Descripcion"),
                   {desde, hasta.addDays(1)});
}

// Frminfter: range(0) days up to the last one, range(1) 1 = date mode (with
// the day totals and the chart), range(2) 1 = MariaDB.
void BM_Comparativo(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    auto c = conexionAnalyses(state, 2);
    if (!c) return;
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = c;
    const QDate hasta = kUltimo, desde = hasta.addDays(-int(state.range(0)) + 1);
    const bool porDia = state.range(1) != 0;
    prescriptions::Frminfter w;
    w.resize(1024, 768);
    w.show();
    w.DTdesde->setValue(desde);
    w.DThasta->setValue(hasta);
    w.ChFec->setChecked(porDia);
    w.ChFec_Click();
    std::vector<double> sql, obra, carga, totales, grafico;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        sqlComparativoAnalyses(*c, desde, hasta, porDia);
        sql.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        w.Cargar();
        carga.push_back(double(t.nsecsElapsed()) / 1e6);
        if (porDia) {
            // The timer's work without its wait: the totals, then the chart.
            QElapsedTimer p;
            p.start();
            w.ChFec->setChecked(false);
            w.T1_Timer();
            totales.push_back(double(p.nsecsElapsed()) / 1e6);
            p.restart();
            w.ChFec->setChecked(true);
            w.Graficar_Prescripto_Real();
            grafico.push_back(double(p.nsecsElapsed()) / 1e6);
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        obra.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["carga_ms"] = bench::median(carga);
    state.counters["totales_ms"] = bench::median(totales);
    state.counters["grafico_ms"] = bench::median(grafico);
    state.counters["filas"] = w.Report->recordCount();
    w.close();
    G().Conexion_Principal.reset();
    bench::reportMedians(state, sql, obra);
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
}

// FrmGrafHor: one herd over the five years, grid and chart; range(0) 1 = MariaDB.
void BM_Horarios(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    auto c = conexionAnalyses(state, 0);
    if (!c) return;
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = c;
    const QDate hasta = kUltimo, desde = hasta.addYears(-5).addDays(1);
    prescriptions::FrmGrafHor w;
    w.resize(1024, 768);
    w.show();
    w.DTdesde->setValue(desde);
    w.DThasta->setValue(hasta);
    w.CmbFiltro->setEditText(QStringLiteral("Rodeo 7"));
    std::vector<double> sql, obra;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bench::readAll(*c,
                       QStringLiteral("select date(v.fecha), d.Hora, d.Descripcion from lectura_viajes v inner join "
                                      "lectura_descarga d on v.id = d.id_viaje where d.Descripcion = ? and v.fecha >= ? "
                                      "and v.fecha < ? order by v.fecha, d.Hora"),
                       {QStringLiteral("Rodeo 7"), desde, hasta.addDays(1)});
        sql.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        w.Cargar();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        obra.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["descargas"] = w.Report->recordCount();
    w.close();
    G().Conexion_Principal.reset();
    bench::reportMedians(state, sql, obra);
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
}

// Opening: range(0) 0 = Frminfter (its recipe list), 1 = FrmGrafHor (its
// herd list over the unloads); range(1) 1 = MariaDB.
void BM_AbrirAnalisis(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    auto c = conexionAnalyses(state, 1);
    if (!c) return;
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = c;
    const bool horarios = state.range(0) != 0;
    std::vector<double> sql, obra;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bench::readAll(*c, horarios ? QStringLiteral("select distinct descripcion from lectura_descarga ")
                                    : QStringLiteral("select distinct descripcion from prescripcion_viajes "));
        sql.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        std::unique_ptr<prescriptions::AnalysisFrame> w;
        if (horarios) w = std::make_unique<prescriptions::FrmGrafHor>();
        else w = std::make_unique<prescriptions::Frminfter>();
        w->show();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        obra.push_back(ms);
        state.SetIterationTime(ms / 1000);
        w->close();
    }
    G().Conexion_Principal.reset();
    bench::reportMedians(state, sql, obra);
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
}

}  // namespace

BENCHMARK(BM_Comparativo)
    ->Args({31, 1, 0})
    ->Args({1827, 0, 0})
    ->Args({1827, 1, 0})
    ->Args({31, 1, 1})
    ->Args({1827, 1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Horarios)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AbrirAnalisis)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

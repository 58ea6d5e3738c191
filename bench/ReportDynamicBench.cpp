// The dynamic report window on a day's unloads (the query the missing-trips
// analysis hands over) over five years of readings (15 trips a day, 8 loads
// and 10 unloads each, spread over the herds, one prescription a day): the
// window's load with its "TOTAL GENERAL" footer, and the group totals by
// herd, against the bare query stepped to its end in the same run, on
// SQLite and on MariaDB.
#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <vector>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/grid/ReportGrid.h"
#include "prescriptions/MissingTrips.h"
#include "reports/viewer/FrmReportD.h"
#include "shell/CompanyCatalog.h"

using namespace pellavo;

namespace {

bench::CompanyDataOptions opcionesReportDynamic() {
    bench::CompanyDataOptions o;
    o.tripsPerDay = 15;
    o.loadsPerTrip = 8;
    o.unloadsPerTrip = 10;
    o.spreadUnloads = true;
    o.prescriptionsPerDay = 1;
    o.herds = 60;
    // Trip days as the download writes them, unloads naming their herds.
    o.auditReadings = true;
    return o;
}

bench::CompanyDataFile& empresaReportDynamic() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> e = bench::makeCompanyDataFile(opcionesReportDynamic());
    return *e;
}

std::shared_ptr<db::Connection> empresaMySqlReportDynamic() {
    static const std::shared_ptr<db::Connection> c = bench::makeMySqlCompanyData(opcionesReportDynamic());
    return c;
}

const QDate kDia(2024, 12, 30);

// range(0): 0 SQLite, 1 MariaDB.
void BM_ReporteDinamico(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    const bool mysql = state.range(0) != 0;
    std::shared_ptr<db::Connection> c = mysql ? empresaMySqlReportDynamic() : empresaReportDynamic().conn;
    if (!c) {
        state.SkipWithError("no MariaDB server (source scripts/mariadb-test-server.sh)");
        return;
    }
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = c;
    G().Separador_Decimal = QStringLiteral(",");
    G().Tipo_Conexion = mysql ? QStringLiteral("Mysql") : QStringLiteral("Acces");
    setConnectionKind(G().Tipo_Conexion);
    G().SQL_Reporte = prescriptions::sqlDescargaRealVsSugerida(kDia, 0);
    std::vector<double> sql, obra, grupos;
    int filas = 0, totales = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bench::readAll(*c, G().SQL_Reporte);
        sql.push_back(double(t.nsecsElapsed()) / 1e6);

        t.restart();
        reports::FrmReportD w;
        w.setWindowTitle(QStringLiteral("30/12/2024: Descarga Real Vs Descarga Sugerida"));
        w.Form_Load();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        obra.push_back(ms);
        state.SetIterationTime(ms / 1000);
        filas = w.Report->recordCount();

        // Grouped by herd: the notification and the pass without its wait.
        t.restart();
        w.Report->addGroupColumn(w.Report->columnByItemIndex(1));
        w.Report_Notificacion(1, ui::reportreason::ColumnGrouped);
        w.T1_Timer();
        grupos.push_back(double(t.nsecsElapsed()) / 1e6);
        totales = w.Report->recordCount() - filas;
    }
    state.counters["filas"] = filas;
    state.counters["totales"] = totales;
    state.counters["grupos_ms"] = bench::median(grupos);
    G().Conexion_Principal.reset();
    G().SQL_Reporte.clear();
    G().Tipo_Conexion = QStringLiteral("Acces");
    setConnectionKind(G().Tipo_Conexion);
    bench::reportMedians(state, sql, obra);
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
}

}  // namespace

BENCHMARK(BM_ReporteDinamico)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

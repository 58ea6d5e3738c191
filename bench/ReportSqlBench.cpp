// The SQL tester on the five-year company (15 trips a day, 8 loads each:
// 219,000 loads): a month of loads grouped by feed, five years grouped by
// feed and month, and every load shown with its totals. Each run also times
// the bare query read through the recordset layer and reports the medians
// and their ratio.
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vector>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/grid/ReportGrid.h"
#include "reports/designer/FrmSQL.h"

using namespace pellavo;

namespace {

bench::CompanyDataFile& empresaReportSql() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> e = [] {
        bench::CompanyDataOptions o;
        o.tripsPerDay = 15;
        o.loadsPerTrip = 8;
        return bench::makeCompanyDataFile(o);
    }();
    return *e;
}

QString consulta(int kind) {
    switch (kind) {
    case 0:  // a month grouped by feed
        return QStringLiteral(
            "select c.id_alim, c.Descripcion, sum(c.Kg_Real) as [Kilos'], count(*) as [Cargas'] from lectura_viajes v "
            "inner join lectura_carga c on c.id_viaje = v.id where v.fecha >= #12/01/2024# and v.fecha < "
            "#01/01/2025# group by c.id_alim, c.Descripcion");
    case 1:  // five years grouped by feed and month
        return QStringLiteral(
            "select c.id_alim, c.Descripcion, year(v.fecha) as Anio, month(v.fecha) as Mes, sum(c.Kg_Real) as "
            "[Kilos'] from lectura_viajes v inner join lectura_carga c on c.id_viaje = v.id group by c.id_alim, "
            "c.Descripcion, year(v.fecha), month(v.fecha)");
    default:  // every load
        return QStringLiteral(
            "select v.fecha, v.des_receta, c.Descripcion, c.Kg_Sug as [Sugerido'], c.Kg_Real as [Kilos'] from "
            "lectura_viajes v inner join lectura_carga c on c.id_viaje = v.id");
    }
}

// range(0): 0 month by feed, 1 five years by feed and month, 2 every load.
void BM_ProbadorSql(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    auto& e = empresaReportSql();
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = e.conn;
    const QString sql = consulta(int(state.range(0)));
    reports::FrmSQL w(sql, e.conn);
    w.resize(1024, 768);
    w.show();
    std::vector<double> bare, obra;
    int filas = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bench::readAll(*e.conn, sql);
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        w.Listar_Reporte(sql);
        obra.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(obra.back() / 1000);
        filas = w.Report()->rowCount();
    }
    bench::reportMedians(state, bare, obra);
    state.counters["filas"] = filas;
    state.counters["cargas"] = double(e.conn->scalar(QStringLiteral("select count(*) from lectura_carga")).toLongLong());
    if (w.Resultado_Prueba() != QStringLiteral("EXITOSA") || !mensajes->calls().isEmpty())
        state.SkipWithError(mensajes->messageTexts().join(u'\n').toUtf8().constData());
    w.reject();
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_ProbadorSql)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The bunk readings screen on a large company: 300 herds with their
// activities and pens, their readings in 4 scenarios. Each iteration times,
// in the same run, the bare query of the readings shown (with each herd's
// name and activity) and the screen opening (built, shown, scenarios and
// grid loaded), the grid load alone and the screen's readings query; the
// counters give the medians and their ratios to the bare query.
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/grid/ReportGrid.h"
#include "herds/FrmComederos.h"
#include "herds/LecturaComederos.h"

using namespace pellavo;

namespace {
void BM_ComederosAbre(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> empresa = bench::makeCompanyDataFile();
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = empresa->conn;
    db::Connection& conn = *empresa->conn;

    std::vector<double> sql, pantalla, carga, lectura;
    int filas = 0, filasSql = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        {
            const qint64 escenario = conn.scalar(QStringLiteral("select id from escenarios order by descripcion")).toLongLong();
            auto rs = conn.open(QStringLiteral("select l.escenario, l.id_cor, r.descripcion, l.kgcab, l.porc, "
                                               "a.descripcion from lectura_comederos l "
                                               "left join rodeos r on r.id = l.id_cor "
                                               "left join actividad a on a.id = r.actividad "
                                               "where l.escenario = ? order by VAL(l.id_cor)"),
                                {escenario}, db::LockType::ReadOnly);
            filasSql = 0;
            for (; !rs->eof(); rs->moveNext(), ++filasSql)
                for (int i = 0; i < rs->fieldCount(); ++i) benchmark::DoNotOptimize(rs->value(i));
        }
        sql.push_back(double(t.nsecsElapsed()) / 1e6);

        t.restart();
        herds::FrmComederos f;
        f.show();
        filas = f.Report->rowCount();
        const double abre = double(t.nsecsElapsed()) / 1e6;
        pantalla.push_back(abre);
        state.SetIterationTime(abre / 1000.0);

        // The grid load alone, on the open screen; and the readings query
        // the screen runs.
        t.restart();
        f.Cargar_DATOS();
        carga.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        benchmark::DoNotOptimize(herds::Leer_Lecturas(conn, f.Escenario_Elegido));
        lectura.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    G().Conexion_Principal.reset();
    const double s = bench::median(sql), p = bench::median(pantalla), l = bench::median(carga), q = bench::median(lectura);
    state.counters["filas"] = filas;
    state.counters["filas_sql"] = filasSql;
    state.counters["sql_ms"] = s;
    state.counters["pantalla_ms"] = p;
    state.counters["ratio"] = s > 0 ? p / s : 0;
    state.counters["carga_ms"] = l;
    state.counters["ratio_carga"] = s > 0 ? l / s : 0;
    state.counters["lectura_ms"] = q;
    state.counters["ratio_lectura"] = s > 0 ? q / s : 0;
}

}  // namespace

BENCHMARK(BM_ComederosAbre)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The change-history viewer on a large company: five years of trips and
// 20,000 logged corrections. Each iteration times, in the same run, the bare
// query the viewer needs, the viewer opening on the same line (built, shown,
// list loaded) and its list load alone; the counters give the medians and
// their ratios to the bare query.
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
#include "recipes/FrmHistorialModif.h"

using namespace pellavo;

namespace {
void BM_HistorialModifAbre(benchmark::State& state) {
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
    const QString tabla = QStringLiteral("lectura_carga");
    const QString id = QString::number(empresa->counts.mostCorrectedLoad);

    std::vector<double> sql, pantalla, carga;
    int filas = 0, filasSql = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        {
            auto rs = conn.open(QStringLiteral("select fecha, hora, usuario, descripcion, val_ant, val_act "
                                               "from historial_modificaciones where tabla = ? and id_tabla = ? "
                                               "order by fecha desc, Id"),
                                {tabla, id.toLongLong()}, db::LockType::ReadOnly);
            filasSql = 0;
            for (; !rs->eof(); rs->moveNext(), ++filasSql)
                for (int i = 0; i < rs->fieldCount(); ++i) benchmark::DoNotOptimize(rs->value(i));
        }
        sql.push_back(double(t.nsecsElapsed()) / 1e6);

        // Opening: built, shown, its list loaded.
        t.restart();
        recipes::FrmHistorialModif f;
        f.Tabla = tabla;
        f.Id = id;
        f.show();
        filas = f.Report->rowCount();
        const double abre = double(t.nsecsElapsed()) / 1e6;
        pantalla.push_back(abre);
        state.SetIterationTime(abre / 1000.0);

        // The list load alone, on the open screen.
        t.restart();
        f.Cargar_Historial();
        carga.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    G().Conexion_Principal.reset();
    const double s = bench::median(sql), p = bench::median(pantalla), l = bench::median(carga);
    state.counters["filas"] = filas;
    state.counters["filas_sql"] = filasSql;
    state.counters["historial"] = double(empresa->counts.corrections);
    state.counters["sql_ms"] = s;
    state.counters["pantalla_ms"] = p;
    state.counters["ratio"] = s > 0 ? p / s : 0;
    state.counters["carga_ms"] = l;
    state.counters["ratio_carga"] = s > 0 ? l / s : 0;
}

}  // namespace

BENCHMARK(BM_HistorialModifAbre)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

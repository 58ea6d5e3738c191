// Feed catalogue load on a large company: 300 feeds with their lots and
// five years of trips (about 220,000 loads).
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/FrmAlimentos.h"
#include "shell/FeedScreens.h"

using namespace pellavo;

namespace {

void BM_CatalogoAlimentosCarga(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    static QTemporaryDir programDir;
    // Runs on each call, while the two statics are made once; set ahead of makeCompanyDataFile().
    // The directory, made first, is destroyed last, after the company file.
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> empresa = bench::makeCompanyDataFile();
    ui::ScopedScriptedMessages mensajes;
    shell::registerFeedScreens();
    G().Conexion_Principal = empresa->conn;
    G().Stock_Fifo = true;
    int filas = 0;
    for (auto _ : state) {
        // The form is built, loaded and destroyed in each iteration, so all three count in the
        // time.
        feeds::FrmAlimentos f;
        f.Form_Load();
        filas = f.Report->recordCount();
    }
    G().Stock_Fifo = false;
    // Lets go of the global's share of the connection; empresa keeps its own until the process
    // ends.
    G().Conexion_Principal.reset();
    state.counters["alimentos"] = filas;
}

}  // namespace

BENCHMARK(BM_CatalogoAlimentosCarga)->Unit(benchmark::kMillisecond)->Iterations(5);

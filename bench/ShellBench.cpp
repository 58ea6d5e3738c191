#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "shell/CompanyCatalog.h"
#include "shell/MdiPrincipal.h"
#include "shell/Ribbon.h"
#include "shell/ShellHooks.h"

using namespace pellavo;

namespace {

}  // namespace

// From an accepted login to the main window on screen with its ribbon, on an
// up-to-date company database: load (upgrade check, settings, ribbon, status
// bar), show, first paint.
static void BM_MainWindowFromLogin(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    QTemporaryDir dir;
    const QByteArray previous = qgetenv("PELLAVO_DIR");
    qputenv("PELLAVO_DIR", dir.path().toLocal8Bit());
    shell::installCompanyCatalog();
    const QString path = dir.filePath(QStringLiteral("empresa.mdb"));
    schema::buildBlankDatabase(path, schema::companyCatalog());
    G().Conexion_Principal = db::openSqlite(path);
    G().Ruta_Base = path;
    G().Perfil_Usuario = 1;
    shell::shellHooks().Terminar = [] {};
    int entries = 0;
    for (auto _ : state) {
        auto* w = new shell::MdiPrincipal;
        w->Form_Load();
        w->show();
        QCoreApplication::processEvents();
        entries = static_cast<int>(w->CommandBars->commandActions().size());
        state.PauseTiming();
        w->T2->stop();
        delete w;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["ribbon_controls"] = entries;
    G().Conexion_Principal->close();
    G() = Globals();
    shell::shellHooks() = shell::ShellHooks{};
    if (previous.isEmpty()) qunsetenv("PELLAVO_DIR");
    else qputenv("PELLAVO_DIR", previous);
}
BENCHMARK(BM_MainWindowFromLogin)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The options dialog opening ("Tablero de Control", control 508) on the
// 5-year generator company: the dialog built and filled from the settings
// globals, permisos.ini and proximo_bk. Beside it, the bare SQL the load
// needs: the settings row and the backup row read whole. Target: under
// 300 ms. The company file's size is reported as "mb".
#include <benchmark/benchmark.h>

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <memory>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "settings/CompanySettings.h"
#include "settings/FrmTablero.h"
#include "shell/Dispatch.h"
#include "shell/SettingsScreens.h"

using namespace pellavo;

namespace {

bench::CompanyDataFile& empresaOptions() {
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile();
    return *f;
}

void BM_OptionsDialogOpens(benchmark::State& state) {
    bench::ensureApp();
    QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toUtf8());
    G().Conexion_Principal = empresaOptions().conn;
    G().Tipo_Conexion = QStringLiteral("Acces");
    settings::loadCompanySettings(*empresaOptions().conn);
    shell::registerSettingsScreens();
    const shell::ScreenRegistration* reg = shell::registeredScreen(508);
    bench::timeAgainstSql(
        state,
        [&] {
            std::unique_ptr<QWidget> w(reg->factory(nullptr));
            benchmark::DoNotOptimize(w.get());
        },
        [&] {
            bench::readAll(*empresaOptions().conn, QStringLiteral("Select * from mi_empresa ;"));
            bench::readAll(*empresaOptions().conn, QStringLiteral("select * from proximo_bk"));
        });
    state.counters["mb"] = double(QFileInfo(empresaOptions().path).size()) / (1024.0 * 1024.0);
    G().Conexion_Principal.reset();
    qunsetenv("PELLAVO_DIR");
}
BENCHMARK(BM_OptionsDialogOpens)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

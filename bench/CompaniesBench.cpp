// The company chooser listing a catalogue of 50 companies (the lock file of
// every company looked up on disk), timed with the bare SQL it needs.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QTableWidget>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/settings/SettingsFiles.h"
#include "users/CompanyCatalogue.h"
#include "users/FrmEmpresas.h"

using namespace pellavo;

namespace {

constexpr int kCompanies = 50;

// The program folder with a catalogue of 50 companies, each with its
// folder and database file; every fifth one in use.
const QString& catalogue() {
    static QTemporaryDir programDir;
    static const QString path = [] {
        qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
        const QString file = programDir.filePath(QStringLiteral("Sistema.mdb"));
        users::createCatalogue(file);
        writeConnectionPath(QString::fromLatin1(kCatalogueConnectionFile), file);
        auto c = users::openCatalogue(file);
        db::Transaction tx(*c);
        for (int i = 1; i <= kCompanies; ++i) {
            const QString empresa = QStringLiteral("Empresa %1").arg(i, 2, 10, QLatin1Char('0'));
            QDir(programDir.path()).mkdir(empresa);
            const QString db = programDir.filePath(empresa + QStringLiteral("/Base_Velnor.mdb"));
            for (const QString& f : {db, i % 5 == 0 ? lockFilePath(db) : QString()}) {
                QFile file(f);
                if (!f.isEmpty() && !file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(f));
            }
            c->execute(QStringLiteral("insert into empresas (empresa, ruta, fecha) values (?, ?, ?)"),
                       {QVariant(empresa),
                        QVariant(QStringLiteral("C:\\Velnor\\") + empresa + QStringLiteral("\\Base_Velnor.mdb")),
                        QVariant(QDateTime(QDate(2020, 1, 1).addDays(i), QTime(0, 0)))});
        }
        tx.commit();
        c->close();
        return file;
    }();
    return path;
}

void BM_ElegirEmpresaListar(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    catalogue();
    users::FrmEmpresas w;
    w.load();
    int filas = 0;
    bench::timeAgainstSql(
        state,
        [&] {
            w.Cargar_Empresas();
            filas = w.Report()->rowCount();
        },
        [&] { bench::readAll(*G().Conexion_Secundaria, QStringLiteral("select * from empresas")); });
    state.counters["empresas"] = filas;
    w.hide();
    if (G().Conexion_Secundaria) G().Conexion_Secundaria->close();
    G().Conexion_Secundaria.reset();
}
BENCHMARK(BM_ElegirEmpresaListar)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

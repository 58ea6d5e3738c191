#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "shell/CompanyCatalog.h"

using namespace pellavo;

// A blank company database made from the catalog: every table, seed rows,
// every upgrade step.
static void BM_BlankCompanyDatabase(benchmark::State& state) {
    shell::installCompanyCatalog();
    const schema::Catalog& catalog = schema::companyCatalog();
    QTemporaryDir dir;
    int n = 0;
    for (auto _ : state) {
        schema::buildBlankDatabase(dir.filePath(QStringLiteral("b%1.mdb").arg(n++)), catalog);
    }
}
BENCHMARK(BM_BlankCompanyDatabase)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Comprobar_Tablas on a database already at the program's version.
static void BM_ComprobarTablasUpToDate(benchmark::State& state) {
    shell::installCompanyCatalog();
    const schema::Catalog& catalog = schema::companyCatalog();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empresa.mdb"));
    schema::buildBlankDatabase(path, catalog);
    auto conn = db::openSqlite(path);
    for (auto _ : state) {
        schema::Comprobar_Tablas(*conn, catalog, false);
    }
}
BENCHMARK(BM_ComprobarTablasUpToDate)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

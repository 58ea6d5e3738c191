// "Importar" of the report designer: a report definition text file read by
// importarReportes into a local company database, as the screen calls it.
// The file is written once per input; the reports it saved are rolled back
// afterwards so the database stays small.
#include <QtCore/QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/schema/FoundationTables.h"
#include "core/schema/Schema.h"
#include "core/vb/VbError.h"
#include "reports/designer/ReportTables.h"
#include "reports/designer/ReportTextFile.h"

using namespace pellavo;

namespace {
std::shared_ptr<db::Connection> g_company;
QString g_file;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static int qtArgc = *argc;
    static QCoreApplication app(qtArgc, *argv);
    g_company = db::openSqlite(fuzz::scratch().filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
    g_company->execute(QStringLiteral("PRAGMA synchronous = OFF"));
    // Every input's saves are rolled back: no journal file made and removed
    // per save.
    g_company->execute(QStringLiteral("PRAGMA journal_mode = MEMORY"));
    schema::Catalog catalog;
    schema::declareFoundationTables(catalog);
    reports::declareReportTables(catalog);
    schema::buildCompanySchema(*g_company, catalog);
    g_company->setAccessSql(true);
    g_file = fuzz::scratch().filePath(QStringLiteral("reportes.txt"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::writeInput(g_file, data, size);
    // The input's saves run inside a transaction rolled back afterwards: each
    // report's own transaction is then a savepoint, saved whole or not at all
    // as before, and nothing is left to delete row by row.
    g_company->beginTrans();
    reports::Importacion res;
    try {
        res = reports::importarReportes(*g_company, g_file);
    } catch (const VbError& e) {
        res.completa = false;
        res.numero = e.number();
        res.descripcion = e.description();
    }
    (void)res.mensaje();
    (void)res.titulo();
    // A report is saved whole or not at all: three option rows each; and the
    // import leaves no transaction of its own open.
    if (g_company->transactionLevel() != 1) abort();
    const qint64 reportes = g_company->scalar(QStringLiteral("select count(*) from reportes")).toLongLong();
    const qint64 opciones = g_company->scalar(QStringLiteral("select count(*) from detalle_reporte")).toLongLong();
    if (reportes != res.ids.size() || opciones != 3 * reportes) abort();
    g_company->rollbackTrans();
    return 0;
}

// "Importar" of the report designer: a report definition text file read by
// importarReportes into a local company database, as the screen calls it.
// The file is written once per input; the reports it saved are rolled back
// afterwards so the database stays small.
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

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
    // A folder in memory when there is one: the inputs are written to files.
    static QTemporaryDir dir((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
                             QStringLiteral("/fuzz_report_text-XXXXXX"));
    g_company = db::openSqlite(dir.filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
    g_company->execute(QStringLiteral("PRAGMA synchronous = OFF"));
    // The reports saved are deleted after each input: no journal file made
    // and removed per save.
    g_company->execute(QStringLiteral("PRAGMA journal_mode = MEMORY"));
    schema::Catalog catalog;
    schema::declareFoundationTables(catalog);
    reports::declareReportTables(catalog);
    schema::buildCompanySchema(*g_company, catalog);
    g_company->setAccessSql(true);
    g_file = dir.filePath(QStringLiteral("reportes.txt"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        // Unbuffered: written at once, without a fresh 16 KB buffer per input.
        QFile f(g_file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
            f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            abort();
    }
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

// "Servidor" of the report designer against the cloud's web service
// standing in on 127.0.0.1 (its tables on the private MariaDB server;
// skipped without it): 200 shared reports of two companies, each with two
// child reports, listed into ReportWeb (account check, the list, one child
// statement per report). Each iteration also sends the same statements
// bare on one request object and reads their replies.
#include <benchmark/benchmark.h>

#include <QtWidgets/QGroupBox>
#include <memory>

#include "BenchSupport.h"
#include "CloudBenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/ui/grid/ReportGrid.h"
#include "exchange/CloudChannel.h"
#include "exchange/CloudSql.h"
#include "exchange/WebRequest.h"
#include "reports/designer/FrmCreacion.h"
#include "reports/sharing/ReportCatalogue.h"

using namespace pellavo;
using namespace pellavo::reports::sharing;

namespace {

// Measures how long the designer's form takes to list the cloud's shared reports, against the same
// requests sent without it. The benchmark points the program at the test cloud, fills that cloud's
// tables over a direct connection, opens the form on a generated company and hands two lambdas to
// timeAgainstSql: one calls the catalogue, the other drives a WebRequest. The global connection is
// set before the form is built and cleared once it is closed.
constexpr int kReportes = 200;

// Built on the first call and shared afterwards. The listed reports live in the cloud's tables, so
// one year of company data is enough here.
bench::CompanyDataFile& empresaReportCatalogue() {
    static std::unique_ptr<bench::CompanyDataFile> f = [] {
        bench::CompanyDataOptions o;
        o.years = 1;
        o.tripsPerDay = 2;
        o.corrections = 0;
        o.historyVersions = 10;
        o.milkingYears = 0;
        return bench::makeCompanyDataFile(o);
    }();
    return *f;
}

void BM_CatalogoServidor(benchmark::State& state) {
    bench::NubeDePrueba* nube = bench::nubeDePrueba();
    if (!nube) {
        state.SkipWithError(bench::kSinServidorMariaDb);
        return;
    }
    G().Conexion_Principal = empresaReportCatalogue().conn;
    bench::usarNube(*nube);
    db::Connection& c = nube->web.db();
    // Deleting first lets the insert succeed on a server that still holds company 18 from an
    // earlier run.
    c.execute(QStringLiteral("delete from clientes where id = 18"));
    c.execute(QStringLiteral("insert into clientes (id, password, Empresa) values (18, 'otra', 'Feedlot Sur')"));
    // Emptied so that the check against kReportes counts only the rows inserted below.
    for (const char* t : {"reportes", "detalle_reporte", "detalle_reporte_agrupa", "detalle_reporte_grafico",
                          "detalle_reporte_totaliza"})
        c.execute(QStringLiteral("delete from ") + t);
    c.beginTrans();
    for (int i = 1; i <= kReportes; ++i) {
        // Odd ids go to company 17 and even ones to 18, a hundred reports each.
        const int cli = i % 2 ? 17 : 18;
        c.execute(QStringLiteral("insert into reportes (id_cli, id, Nombre, Icono, Hijo) values (?, ?, ?, '7', '')"),
                  {cli, i, QStringLiteral("Reporte %1").arg(i)});
        // Child ids stay clear of the parents' 1 to 200 and of each other: report 1 gets 1003 and
        // 1004, report 2 gets 1005 and 1006, report 200 gets 1401 and 1402. Hijo holds the
        // parent's id as text and is empty in a top-level report.
        for (int h = 1; h <= 2; ++h)
            c.execute(QStringLiteral("insert into reportes (id_cli, id, Nombre, Icono, Hijo) values (?, ?, ?, '3', ?)"),
                      {cli, 1000 + i * 2 + h, QStringLiteral("Hijo %1.%2").arg(i).arg(h), QString::number(i)});
    }
    c.commitTrans();

    auto form = std::make_unique<reports::FrmCreacion>();
    form->Form_Load();
    form->show();
    ReportCatalogue& catalogo = ReportCatalogue::of(*form);
    const settings::CloudAccount cuenta = settings::readCloudAccount();
    bench::timeAgainstSql(
        state,
        [&] {
            catalogo.Cargar_Reportes_Web();
            if (form->ReportWeb->recordCount() != kReportes) state.SkipWithError("no se listaron los reportes");
        },
        [&] {
            exchange::WebRequest r;
            r.setProxy(exchange::ProxySetting::Direct);
            r.open(QStringLiteral("http://") + cuenta.host + QStringLiteral("/vremoto.php?"));
            r.send(exchange::accountCheckSql(17, QStringLiteral("secreto")));
            r.send(listSql());
            // Read before the loop sends again on the same object. The account check's reply is
            // not parsed.
            const exchange::CloudReply lista = exchange::readCloudReply(r.status(), r.responseText());
            qint64 n = 0;
            for (const JsonValue& row : lista.records) {
                r.send(childrenSql(row.item(QStringLiteral("id")).toString().toLongLong(),
                                   row.item(QStringLiteral("id_cli")).toString().toLongLong()));
                n += exchange::readCloudReply(r.status(), r.responseText()).records.size();
            }
            benchmark::DoNotOptimize(n);
        });
    form->close();
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_CatalogoServidor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

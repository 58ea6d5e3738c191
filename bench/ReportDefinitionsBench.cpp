// The report designer's data side on the reports company (100 top-level
// reports with 400 children, three options of ten filters each, chart,
// grouping and totals): loading a definition, saving it again and pasting
// a copy, each timed with the bare SQL it needs in the same iterations, on
// SQLite (0) and on the private MariaDB server (1). The load lists the
// option columns through a callback standing for the statement's prepare.
#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/schema/CompanyDatabase.h"
#include "reports/designer/FrmCreacion.h"
#include "reports/designer/ReportCopy.h"
#include "reports/designer/ReportDefinition.h"
#include "shell/CompanyCatalog.h"

using namespace pellavo;

namespace {

// Times four operations of the report designer, load, save, paste and list, each beside
// hand-written SQL over the same tables. These options size the generated company, which is built
// once per engine and then shared by the benchmarks, so what one of them writes is there for the
// next. Each benchmark takes its connection from the engine argument, gives up if there is none,
// and passes the program's work and the bare SQL as two lambdas to timeAgainstSql. The list also
// needs a QApplication and the global connection, since it goes through the real form.
bench::CompanyDataOptions opcionesReportDefinitions() {
    bench::CompanyDataOptions o;
    o.years = 1;
    o.tripsPerDay = 2;
    o.corrections = 0;
    o.historyVersions = 10;
    o.milkingYears = 0;
    o.reports = 100;
    o.childReportsPerReport = 4;
    return o;
}

// Each engine's company is a static inside its own branch, so it is built only when that engine is
// first asked for. A null result from the MariaDB side is kept as well: later calls return null
// again without another try.
std::shared_ptr<db::Connection> empresaReportDefinitions(int engine) {
    if (engine == 0) {
        static QTemporaryDir programDir;
        // Set before the company is generated. The directory is declared ahead of the company and
        // so outlives it at exit.
        qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
        static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile(opcionesReportDefinitions());
        return f->conn;
    }
    static const std::shared_ptr<db::Connection> c = bench::makeMySqlCompanyData(opcionesReportDefinitions());
    return c;
}

// Stands in for preparing the statement: it picks the column names from the text alone and runs
// nothing. The month test comes first, so a statement holding both "month(" and "des_receta" gets
// the four monthly columns. Both matches are case-sensitive, and any other text gets the last
// list.
QStringList columnas(const QString& sql) {
    if (sql.contains(QLatin1String("month("))) return {"Alimento", "Mes", "Kilos'", "~Promedio"};
    if (sql.contains(QLatin1String("des_receta"))) return {"Receta", "Kilos'"};
    return {"Alimento", "Kilos'", "^Cargas"};
}

// A child report in the middle of the list.
constexpr qint64 kReporte = 252;

// Ten reads in all: the detail row, then chart, totals and grouping for each of the options 0 to
// 2.
void sqlCargar(db::Connection& c, qint64 id) {
    bench::readAll(c, QStringLiteral("select * from detalle_reporte where id = ?"), {id});
    for (int k = 0; k < 3; ++k) {
        bench::readAll(c, QStringLiteral("select Tipo_Grafico, Eje, Campo from detalle_reporte_grafico "
                                         "where Id = ? and Opcion = ?"), {id, k});
        bench::readAll(c, QStringLiteral("select campo, operacion from detalle_reporte_totaliza "
                                         "where Id = ? and Opcion = ?"), {id, k});
        bench::readAll(c, QStringLiteral("select campo, operacion from detalle_reporte_agrupa "
                                         "where Id = ? and Opcion = ? order by orden"), {id, k});
    }
}

// On null the benchmark is already marked as skipped, and the caller only has to return before
// using the connection.
std::shared_ptr<db::Connection> conexionReportDefinitions(benchmark::State& state) {
    auto conn = empresaReportDefinitions(int(state.range(0)));
    if (!conn) state.SkipWithError("no MariaDB server (source scripts/mariadb-test-server.sh)");
    return conn;
}

void BM_ReporteCargar(benchmark::State& state) {
    auto conn = conexionReportDefinitions(state);
    if (!conn) return;
    int opciones = 0;
    bench::timeAgainstSql(
        state,
        [&] {
            const auto d = reports::cargarReporte(*conn, kReporte, QStringLiteral("Reporte"), 1, &columnas);
            // Column count of the third option, shown as a counter. Indexing it relies on the
            // definition having at least three options.
            opciones = int(d.opciones[2].columnas.size());
        },
        [&] { sqlCargar(*conn, kReporte); });
    state.counters["columnas"] = opciones;
}
// Runs once per engine, 10 iterations repeated 5 times, with only the aggregates of the
// repetitions printed.
BENCHMARK(BM_ReporteCargar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)
    ->Repetitions(5)->ReportAggregatesOnly(true);

// The save rewrites the report whole ("modificar"); the bare SQL deletes the
// same detail rows and inserts them back, read beforehand, in one
// transaction.
struct Filas {
    QString insert;
    // One entry per row, each holding the parameters for one execution of insert. It stays empty
    // when the report has no rows in that table, and the replay then inserts nothing there.
    std::vector<db::Params> filas;
};
// Takes a copy of the report's detail rows in memory, one Filas per table, so that the bare save
// can put them back without reading during the timing.
std::vector<Filas> detalle(db::Connection& c, qint64 id) {
    std::vector<Filas> out;
    for (const char* t : {"detalle_reporte", "detalle_reporte_grafico", "detalle_reporte_agrupa",
                          "detalle_reporte_totaliza"}) {
        auto rs = c.open(QStringLiteral("select * from %1 where id = ?").arg(QLatin1String(t)), {id},
                         db::LockType::ReadOnly);
        QStringList cols, marks;
        for (int i = 0; i < rs->fieldCount(); ++i)
            if (rs->fieldName(i).compare(QLatin1String("orden"), Qt::CaseInsensitive) != 0) {
                cols << rs->fieldName(i);
                marks << QStringLiteral("?");
            }
        Filas f;
        f.insert = QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(QLatin1String(t), cols.join(u','), marks.join(u','));
        for (; !rs->eof(); rs->moveNext()) {
            db::Params p;
            for (int i = 0; i < int(cols.size()); ++i) p << rs->value(i);
            f.filas.push_back(p);
        }
        out.push_back(std::move(f));
    }
    return out;
}

void BM_ReporteGuardar(benchmark::State& state) {
    auto conn = conexionReportDefinitions(state);
    if (!conn) return;
    // The definition and the rows are both read once, before timing starts, because each side
    // deletes the stored rows when it runs. Saving under the same id leaves the report in place
    // for the next iteration.
    auto d = reports::cargarReporte(*conn, kReporte, QStringLiteral("Reporte"), 1, &columnas);
    const std::vector<Filas> filas = detalle(*conn, kReporte);
    bench::timeAgainstSql(
        state, [&] { reports::guardarReporte(*conn, d, reports::ModoEdicion::Modificar); },
        [&] {
            // One transaction spans the update, the four deletes and the inserts, so there is a
            // single commit per iteration.
            db::Transaction tx(*conn);
            conn->execute(QStringLiteral("update reportes set Nombre = ?, Icono = ? where Id = ?"),
                          {d.nombre, QString::number(d.icono), kReporte});
            // The old rows go before the saved ones return; otherwise each iteration would add to
            // the report's detail.
            for (const char* t : {"detalle_reporte", "detalle_reporte_grafico", "detalle_reporte_agrupa",
                                  "detalle_reporte_totaliza"})
                conn->execute(QStringLiteral("delete from %1 where id = ?").arg(QLatin1String(t)), {kReporte});
            for (const Filas& f : filas)
                for (const db::Params& p : f.filas) conn->execute(f.insert, p);
            tx.commit();
        });
}
BENCHMARK(BM_ReporteGuardar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)
    ->Repetitions(5)->ReportAggregatesOnly(true);

// A paste as a child of another report; the bare SQL reads the rows the
// copy takes.
void BM_ReportePegar(benchmark::State& state) {
    auto conn = conexionReportDefinitions(state);
    if (!conn) return;
    // The two sides are not alike: the paste also writes the copy, while the bare side makes five
    // reads and no writes. Nothing in this loop deletes the copies, so the shared company can grow
    // from one iteration to the next.
    bench::timeAgainstSql(
        state, [&] { reports::pegarReporte(*conn, kReporte, 1); },
        [&] {
            bench::readAll(*conn, QStringLiteral("select * from reportes where Id = ?"), {kReporte});
            for (const char* t : {"detalle_reporte", "detalle_reporte_grafico", "detalle_reporte_agrupa",
                                  "detalle_reporte_totaliza"})
                bench::readAll(*conn, QStringLiteral("select * from %1 where id = ?").arg(QLatin1String(t)),
                               {kReporte});
        });
}
BENCHMARK(BM_ReportePegar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)
    ->Repetitions(5)->ReportAggregatesOnly(true);


// The designer's list: every report with its children in the tree, from one
// query; the bare SQL reads the same rows.
void BM_ReporteListado(benchmark::State& state) {
    // Widgets can't be created without a QApplication, so this comes before the form and before
    // any company is generated.
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    auto conn = conexionReportDefinitions(state);
    if (!conn) return;
    // Cargar_Reportes takes no connection as an argument, so the global one is set before the form
    // is constructed.
    G().Conexion_Principal = conn;
    reports::FrmCreacion form;
    form.show();
    int filas = 0;
    bench::timeAgainstSql(
        state,
        [&] {
            form.Cargar_Reportes();
            // Handles the events the load has queued inside the timed part, so their cost counts
            // as the program's.
            QCoreApplication::processEvents();
            filas = form.Report->rowCount();
        },
        [&] { bench::readAll(*conn, QStringLiteral("select Id, Nombre, Icono, Hijo from reportes order by Nombre, Id")); });
    state.counters["filas"] = filas;
    // Drops only the global reference; the static in empresaReportDefinitions still holds the
    // connection for later runs.
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_ReporteListado)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)
    ->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

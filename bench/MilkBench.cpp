// The milk screen over 5 years of milkings (two a day up to today, a line
// for each of 25 milked herds over 3 activities: 3,652 milkings, 91,300
// lines): the screen opening (a month's list and its chart), the list of a
// month, and the list of the 5 years ("Por Fechas" unticked, chart
// included), on SQLite and on MariaDB; and the Excel import of a workbook
// of 1,825 rows by 20 herds into an empty company. Each beside the bare SQL
// it needs in the same run. Targets: opening < 300 ms, a month < 200 ms, 5
// years < 1 s, the import < 1 s; each within 3x of its bare SQL. Also the
// scan of a milking-parlour export folder of 20 files of 150 rows (stored,
// logged and renamed) beside the same rows stored bare: target < 1 s.
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/ui/ScriptedMessages.h"
#include "milk/FrmCabProd.h"
#include "milk/MilkExcel.h"
#include "milk/MilkImport.h"
#include "shell/CompanyCatalog.h"

using namespace pellavo;

namespace {

bench::CompanyDataOptions opcionesMilk() {
    bench::CompanyDataOptions o;
    o.feeds = 20;
    o.concentrates = 0;
    o.mixes = 0;
    o.years = 1;
    o.tripsPerDay = 1;
    o.corrections = 0;
    o.recipes = 20;
    o.historyVersions = 0;
    o.herds = 60;
    o.activities = 3;
    o.pens = 3;
    o.plannedTrips = 0;
    o.milkingYears = 5;
    o.milkedHerds = 25;
    o.lastDay = QDate::currentDate();
    return o;
}

bench::CompanyDataFile& empresaMilk() {
    static std::unique_ptr<bench::CompanyDataFile> e = bench::makeCompanyDataFile(opcionesMilk());
    return *e;
}

std::shared_ptr<db::Connection> empresaMySqlMilk() {
    static const std::shared_ptr<db::Connection> c = bench::makeMySqlCompanyData(opcionesMilk());
    return c;
}

std::shared_ptr<db::Connection> conexionMilk(benchmark::State& state) {
    if (state.range(0) == 0) return empresaMilk().conn;
    auto c = empresaMySqlMilk();
    if (!c) state.SkipWithError("no MariaDB server (source scripts/mariadb-test-server.sh)");
    return c;
}

// What the list reads: the activities, the herds and the milkings' lines of
// the range (all of them without one).
void sqlListado(db::Connection& c, const QDate& desde, const QDate& hasta, bool porFechas) {
    bench::readAll(c, QStringLiteral("select id, descripcion from actividad"));
    bench::readAll(c, QStringLiteral("select id, descripcion, actividad, produce from rodeos"));
    QString sql = QStringLiteral(
        "select p.Id, p.Fecha, p.Turno, p.Usuario, p.Actualizado, d.Rodeo, d.Cabezas, d.Litros "
        "from Produccion_Lactea p inner join Detalle_Produccion_Lactea d on p.Id = d.Id");
    db::Params params;
    if (porFechas) {
        sql += QStringLiteral(" where p.Fecha >= ? and p.Fecha < ?");
        params << QDateTime(desde, QTime(0, 0)) << QDateTime(hasta.addDays(1), QTime(0, 0));
    }
    bench::readAll(c, sql + QStringLiteral(" order by p.Fecha, p.Id"), params);
}

void BM_AbrirCabProd(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    auto c = empresaMilk().conn;
    G().Conexion_Principal = c;
    const QDate hoy = QDate::currentDate();
    bench::timeAgainstSql(
        state,
        [] {
            milk::FrmCabProd s;
            s.resize(1024, 768);
            s.show();
        },
        [&] { sqlListado(*c, hoy.addMonths(-1), hoy, true); });
    state.counters["lineas"] = double(empresaMilk().counts.milkingLines);
}

// range(0): 0 SQLite, 1 MariaDB; range(1): 1 a month, 0 the 5 years.
void BM_ListadoOrdenies(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    auto c = conexionMilk(state);
    if (!c) return;
    G().Conexion_Principal = c;
    const bool mes = state.range(1) != 0;
    const QDate hoy = QDate::currentDate();
    milk::FrmCabProd s;
    s.resize(1024, 768);
    s.show();
    s.ChFec->setChecked(mes);
    bench::timeAgainstSql(state, [&] { s.Cargar_Ordene(); }, [&] { sqlListado(*c, hoy.addMonths(-1), hoy, mes); });
    // The list's data alone, without the grid and the chart.
    std::vector<double> datos;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        milk::ListFilters f;
        f.byDate = mes;
        f.from = hoy.addMonths(-1);
        f.to = hoy;
        milk::MilkingList lista;
        milk::loadMilkingList(*c, f, lista);
        datos.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["datos_ms"] = bench::median(datos);
}

// The workbook: codes 1 .. herds in row 3 (heads columns B, D, ...), a date
// a day from 01/01/2020 in column 1 from row 4 down.
QString libroExcel(QTemporaryDir& dir, int filas, int rodeos) {
    const QString path = dir.filePath(QStringLiteral("ordenes.xlsx"));
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "VELNOR");
    lxw_format* fecha = workbook_add_format(wb);
    format_set_num_format(fecha, "dd/mm/yyyy");
    for (int h = 0; h < rodeos; ++h) worksheet_write_number(ws, 2, lxw_col_t(1 + 2 * h), h + 1, nullptr);
    const QDate desde(2020, 1, 1);
    for (int r = 0; r < filas; ++r) {
        const QDate d = desde.addDays(r);
        lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
        worksheet_write_datetime(ws, lxw_row_t(3 + r), 0, &dt, fecha);
        for (int h = 0; h < rodeos; ++h) {
            worksheet_write_number(ws, lxw_row_t(3 + r), lxw_col_t(1 + 2 * h), 60 + (r + h) % 40, nullptr);
            worksheet_write_number(ws, lxw_row_t(3 + r), lxw_col_t(2 + 2 * h), 1500.5 + h, nullptr);
        }
    }
    workbook_close(wb);
    return path;
}

void BM_ImportarExcel(benchmark::State& state) {
    constexpr int kFilas = 1825, kRodeos = 20;
    bench::CompanyDataOptions o = opcionesMilk();
    o.milkingYears = 0;
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile(o);
    db::Connection& c = *f->conn;
    c.execute(QStringLiteral("update rodeos set consumo = ''"));
    for (int h = 1; h <= kRodeos; ++h)
        c.execute(QStringLiteral("update rodeos set consumo = ? where id = ?"), {QString::number(h), QString::number(h)});
    QTemporaryDir dir;
    const QString libro = libroExcel(dir, kFilas, kRodeos);
    const auto vaciar = [&] {
        c.execute(QStringLiteral("delete from Detalle_Produccion_Lactea"));
        c.execute(QStringLiteral("delete from Produccion_Lactea"));
    };
    vaciar();
    ui::ScopedScriptedMessages mensajes;
    std::vector<double> sql, obra;
    int guardados = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        guardados = milk::importMilkWorkbook(c, libro, QStringLiteral("Operario 1")).stored;
        obra.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(obra.back() / 1000);
        vaciar();
        // Bare: the same rows stored with two prepared inserts in one
        // transaction.
        t.restart();
        db::Transaction tx(c);
        const QDate desde(2020, 1, 1);
        for (int r = 0; r < kFilas; ++r) {
            c.execute(QStringLiteral("insert into Produccion_Lactea (Fecha, Usuario, Turno, Total_Cabezas, "
                                     "Total_Litros, Actualizado, Proceso) values (?, ?, ?, ?, ?, ?, 'AGREGAR')"),
                      {QDateTime(desde.addDays(r), QTime(0, 0)), QStringLiteral("Operario 1"),
                       QStringLiteral("Archivo Excel"), 1500, 30000, false});
            const qint64 id = c.lastInsertId();
            for (int h = 1; h <= kRodeos; ++h)
                c.execute(QStringLiteral("insert into Detalle_Produccion_Lactea (Id, Rodeo, Cabezas, Litros) "
                                         "values (?, ?, ?, ?)"),
                          {id, QString::number(h), 60 + (r + h) % 40, 1500 + h});
        }
        tx.commit();
        sql.push_back(double(t.nsecsElapsed()) / 1e6);
        vaciar();
    }
    bench::reportMedians(state, sql, obra);
    state.counters["ordenies"] = guardados;
    if (!mensajes->calls().isEmpty()) state.SkipWithError(mensajes->messageTexts().join('\n').toUtf8().constData());
}

// Writes 20 parlour export files of 150 rows each (herd codes 1 to 20).
void carpetaDelpro(const QString& carpeta) {
    for (int f = 1; f <= 20; ++f) {
        QByteArray text = "Grupo,Nombre,Vacas,Litros,x,Fosa";
        for (int i = 0; i < 150; ++i) text += "\r\n" + QByteArray::number(i % 20 + 1) + ",n,40,812.5,x,120.5";
        QFile out(QStringLiteral("%1/Ordenes_202403%2.csv").arg(carpeta).arg(f, 2, 10, QLatin1Char('0')));
        if (out.open(QIODevice::WriteOnly)) out.write(text);
    }
}

void BM_CarpetaOrdenies(benchmark::State& state) {
    bench::CompanyDataOptions o = opcionesMilk();
    o.milkingYears = 0;
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile(o);
    db::Connection& c = *f->conn;
    G().Conexion_Principal = f->conn;  // the event log's lines
    c.execute(QStringLiteral("update rodeos set consumo = '', produce = 0"));
    for (int h = 1; h <= 20; ++h)
        c.execute(QStringLiteral("update rodeos set consumo = ?, produce = -1 where id = ?"),
                  {QString::number(h), QString::number(h)});
    const auto vaciar = [&] {
        c.execute(QStringLiteral("delete from Detalle_Produccion_Lactea"));
        c.execute(QStringLiteral("delete from Produccion_Lactea"));
    };
    vaciar();
    milk::HerdFileSettings ajustes;
    ajustes.kind = QStringLiteral("delpro");
    ajustes.stem = QStringLiteral("Ordenes");
    milk::FolderImportSteps pasos;
    pasos.pitTrip = [](db::Connection&, const QDate&, const std::vector<milk::ExportRow>&) { return QString(); };
    ui::ScopedScriptedMessages mensajes;
    std::vector<double> sql, obra;
    qsizetype guardados = 0;
    QString rechazo;
    for (auto _ : state) {
        QTemporaryDir dir;
        carpetaDelpro(dir.path());
        ajustes.folder = dir.path();
        QElapsedTimer t;
        t.start();
        const milk::FolderScan scan = milk::Abrir_Sincro(c, ajustes, pasos);
        guardados = scan.stored.size();
        if (guardados != 20) rechazo = scan.message + scan.refused.join(QLatin1Char(' '));
        obra.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(obra.back() / 1000);
        vaciar();
        // Bare: the same 20 milkings of 20 herd lines with two prepared
        // inserts, one transaction a file, as the scan commits them.
        t.restart();
        for (int fi = 1; fi <= 20; ++fi) {
            db::Transaction tx(c);
            c.execute(QStringLiteral("insert into Produccion_Lactea (Fecha, Usuario, Turno, Total_Cabezas, "
                                     "Total_Litros, Actualizado, Proceso) values (?, ?, ?, ?, ?, ?, 'AGREGAR')"),
                      {QDateTime(QDate(2024, 3, fi), QTime(0, 0)), QStringLiteral("Operario 1"),
                       QStringLiteral("Archivo"), 6000, 121875, false});
            const qint64 id = c.lastInsertId();
            for (int h = 1; h <= 20; ++h)
                c.execute(QStringLiteral("insert into Detalle_Produccion_Lactea (Id, Rodeo, Cabezas, Litros) "
                                         "values (?, ?, ?, ?)"),
                          {id, QString::number(h), 300, 6093.75});
            tx.commit();
        }
        sql.push_back(double(t.nsecsElapsed()) / 1e6);
        vaciar();
    }
    bench::reportMedians(state, sql, obra);
    state.counters["archivos"] = double(guardados);
    if (guardados != 20) {
        const QString ultimo = c.scalar(QStringLiteral("select max(descripcion) from sucesos")).toString();
        const QString porque = QStringLiteral("the scan stored %1 files: %2 %3").arg(guardados).arg(rechazo, ultimo);
        state.SkipWithError(porque.toUtf8().constData());
    }
}

}  // namespace

BENCHMARK(BM_AbrirCabProd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListadoOrdenies)
    ->ArgNames({"mysql", "mes"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_ImportarExcel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CarpetaOrdenies)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

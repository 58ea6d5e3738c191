// The SQL tester on the five-year company (15 trips a day, 8 loads each:
// 219,000 loads): a month of loads grouped by feed, five years grouped by
// feed and month (the kilos, and the prescribed kilos of a Currency column,
// which the local file adds exactly), every load shown with its totals, the
// users with the menu entries their profile restricts, if any, and the users
// with their profile's name (statements naming usuario, whose copy the
// server's report session makes again for each run). Each run also times the bare query
// read through the recordset layer and reports the medians and their ratio.
// Arg 1: 0 SQLite, 1 MariaDB (skipped without the test server).
// On MariaDB, the statements the report session sends the server (its
// Questions count) beside the time of opening it, of a plain statement, of
// one naming usuario and of a report of December's 31 days with a
// drill-down read per day, each against the bare statements on the
// company's own connection. Questions leaves out the preparing of a
// statement, which is a round trip of its own: a prepared read costs one
// round trip more than it counts.
// BM_TextoMasLargo: report texts as long as a report's text may be, each of
// a kind that makes the dialect rewrites, the sums of Currency columns and the
// server's check work hardest (the tests' LongTexts.h), read as the tester
// reads them, on both engines: the time to a result or a refusal, and which
// it was.
// BM_RevisionDelServidor: the server check's reading of those texts (as the
// MySQL rewrite leaves them), against the bare tokenizing of the same text
// that the rewrites share: the medians and their ratio.
// BM_TipoDeTexto: report texts of 65,536 characters of each kind whose
// preparing once grew faster than the text (the tests' ReportTextKinds.h),
// read as the report window reads them on the engines of the kind: the
// program's own work (the reading thread's processor time, the engine's
// own left out) beside the bare tokenizing of the same text, and their
// ratio; the engine's own time (on the local file, its preparing and
// running on the reading thread; on the server, the rest of the wall time),
// the wall time, and whether the text was refused.
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <vector>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "LongTexts.h"
#include "ReportTextKinds.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/MySqlConnection.h"
#include "core/db/AccessSql.h"
#include "core/db/ReadOnly.h"
#include "core/db/ReportSql.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/ui/ScriptedMessages.h"
#include "core/vb/VbError.h"
#include "core/ui/grid/ReportGrid.h"
#include "reports/designer/FrmSQL.h"
#include "reports/designer/ReadOnlySql.h"

using namespace pellavo;

namespace {

bench::CompanyDataOptions opcionesReportSql() {
    bench::CompanyDataOptions o;
    o.tripsPerDay = 15;
    o.loadsPerTrip = 8;
    return o;
}

void carpeta() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
}

// The company on the MariaDB server; a null connection without the server.
const bench::MySqlCompany& empresaMySqlReportSql() {
    static const bench::MySqlCompany c = bench::makeMySqlCompanyDataWithParams(opcionesReportSql());
    return c;
}

// The company on the engine range(1) names; null without the MariaDB server.
std::shared_ptr<db::Connection> empresaReportSql(const benchmark::State& state) {
    carpeta();
    if (state.range(1) == 0) {
        setConnectionKind(QStringLiteral("Acces"));
        static std::unique_ptr<bench::CompanyDataFile> e = bench::makeCompanyDataFile(opcionesReportSql());
        return e->conn;
    }
    setConnectionKind(QStringLiteral("Mysql"));
    return empresaMySqlReportSql().conn;
}

// The company on the engine range(1) names, with the application the
// screens need; null (the benchmark skipped) without either.
std::shared_ptr<db::Connection> empresaLista(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return nullptr;
    }
    auto conn = empresaReportSql(state);
    if (!conn) state.SkipWithError("no MariaDB server (source scripts/mariadb-test-server.sh)");
    return conn;
}

QString consulta(int kind) {
    switch (kind) {
    case 0:  // a month grouped by feed
        return QStringLiteral(
            "select c.id_alim, c.Descripcion, sum(c.Kg_Real) as [Kilos'], count(*) as [Cargas'] from lectura_viajes v "
            "inner join lectura_carga c on c.id_viaje = v.id where v.fecha >= #12/01/2024# and v.fecha < "
            "#01/01/2025# group by c.id_alim, c.Descripcion");
    case 1:  // five years grouped by feed and month
        return QStringLiteral(
            "select c.id_alim, c.Descripcion, year(v.fecha) as Anio, month(v.fecha) as Mes, sum(c.Kg_Real) as "
            "[Kilos'] from lectura_viajes v inner join lectura_carga c on c.id_viaje = v.id group by c.id_alim, "
            "c.Descripcion, year(v.fecha), month(v.fecha)");
    case 2:  // every load
        return QStringLiteral(
            "select v.fecha, v.des_receta, c.Descripcion, c.Kg_Sug as [Sugerido'], c.Kg_Real as [Kilos'] from "
            "lectura_viajes v inner join lectura_carga c on c.id_viaje = v.id");
    case 5:  // five years grouped by feed and month, adding the prescribed kilos (Currency, added exactly)
        return QStringLiteral(
            "select c.id_alim, c.Descripcion, year(v.fecha) as Anio, month(v.fecha) as Mes, sum(c.Kg_Prescriptos) as "
            "[Prescriptos'] from lectura_viajes v inner join lectura_carga c on c.id_viaje = v.id group by c.id_alim, "
            "c.Descripcion, year(v.fecha), month(v.fecha)");
    case 3:  // the users and the entries their profile restricts
        return QStringLiteral(
            "select u.nick, m.descripcion from (usuario u left join detalleperfil p on p.Id_Tipo_Usuario = "
            "u.Id_Tipo_Usuario) left join detalle_menue m on m.clave = p.id_Detalle_menu");
    default:  // the users and their profile
        return QStringLiteral(
            "select u.nick, t.nombre_tipo from usuario u left join Tipo_De_Usuario t on t.id_tipo_usuario = "
            "u.Id_Tipo_Usuario");
    }
}

// range(0): 0 month by feed, 1 five years by feed and month, 2 every load,
// 3 the users with their restricted entries, 4 the users with their
// profile, 5 as 1 over a Currency column; range(1): the engine.
void BM_ProbadorSql(benchmark::State& state) {
    const auto conn = empresaLista(state);
    if (!conn) return;
    ui::ScopedScriptedMessages mensajes;
    G().Conexion_Principal = conn;
    const QString sql = consulta(int(state.range(0)));
    reports::FrmSQL w(sql, conn);
    w.resize(1024, 768);
    w.show();
    std::vector<double> bare, obra;
    int filas = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bench::readAll(*conn, sql);
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        w.Listar_Reporte(sql);
        obra.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(obra.back() / 1000);
        filas = w.Report()->rowCount();
    }
    bench::reportMedians(state, bare, obra);
    state.counters["filas"] = filas;
    state.counters["cargas"] = double(conn->scalar(QStringLiteral("select count(*) from lectura_carga")).toLongLong());
    if (w.Resultado_Prueba() != QStringLiteral("EXITOSA") || !mensajes->calls().isEmpty())
        state.SkipWithError(mensajes->messageTexts().join(u'\n').toUtf8().constData());
    w.reject();
    G().Conexion_Principal.reset();
    setConnectionKind(QStringLiteral("Acces"));
}
BENCHMARK(BM_ProbadorSql)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->ArgNames({"consulta", "mysql"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Dates counted as Access counts them over the five years: range(0) 0
// every trip with the day after it and its days since 1/1/2020, 1 the trips
// of the data's last thirty days (through the index on fecha), 2 the trips
// per day number, grouped and ordered by it, 3 every load with its trip's
// day joined into a text, 4 every load's day under a date pattern (on the
// server a column it holds as a date, read as a date), 5 every trip's plain
// date column and 6 every load's hour with its trip's date (no arithmetic:
// the bare SQL is the same text, read on the company's connection);
// range(1) the engine.
// The report's text through the report session (read whole, every value
// read), against the same work in the engine's own SQL on the company's
// connection.
QString consultaFechas(int kind) {
    const QString cargas = QStringLiteral(" from lectura_viajes v inner join lectura_carga c on c.id_viaje = v.id");
    switch (kind) {
    case 0:
        return QStringLiteral("select v.id, v.fecha + 1 as Siguiente, v.fecha - #01/01/2020# as [Dias'] from "
                              "lectura_viajes v");
    case 1:
        return QStringLiteral("select v.id, v.des_receta from lectura_viajes v where v.fecha >= #12/31/2024# - 30");
    case 2:
        return QStringLiteral("select v.fecha - #01/01/2020# as Dia, count(*) as [Viajes'] from lectura_viajes v "
                              "group by v.fecha - #01/01/2020# order by 1");
    case 3: return QStringLiteral("select c.id_alim, 'Cargado el ' & v.fecha as Texto") + cargas;
    case 5: return QStringLiteral("select v.id, v.fecha from lectura_viajes v");
    case 6: return QStringLiteral("select c.id_alim, c.Hora, v.fecha") + cargas;
    default: return QStringLiteral("select Format(v.fecha, 'dd/mm/yyyy') as Dia, c.Kg_Real") + cargas;
    }
}

QString fechasDesnudas(int kind, bool mysql) {
    if (kind >= 5) return consultaFechas(kind);
    const QString cargas = QStringLiteral(" from lectura_viajes v inner join lectura_carga c on c.id_viaje = v.id");
    switch (kind) {
    case 0:
        return mysql ? QStringLiteral("select v.id, v.fecha + interval 1 day, (to_seconds(v.fecha) - "
                                      "to_seconds('2020-01-01')) / 86400e0 from lectura_viajes v")
                     : QStringLiteral("select v.id, datetime(v.fecha, '+1 day'), julianday(v.fecha) - "
                                      "julianday('2020-01-01') from lectura_viajes v");
    case 1:
        return mysql ? QStringLiteral("select v.id, v.des_receta from lectura_viajes v where v.fecha >= "
                                      "'2024-12-31' - interval 30 day")
                     : QStringLiteral("select v.id, v.des_receta from lectura_viajes v where v.fecha >= "
                                      "date('2024-12-31', '-30 day')");
    case 2:
        return mysql ? QStringLiteral("select (to_seconds(v.fecha) - to_seconds('2020-01-01')) / 86400e0 as d, "
                                      "count(*) from lectura_viajes v group by d order by 1")
                     : QStringLiteral("select julianday(v.fecha) - julianday('2020-01-01') as d, count(*) from "
                                      "lectura_viajes v group by d order by 1");
    case 3:
        return (mysql ? QStringLiteral("select c.id_alim, concat('Cargado el ', date_format(v.fecha, '%d/%m/%Y'))")
                      : QStringLiteral("select c.id_alim, 'Cargado el ' || strftime('%d/%m/%Y', v.fecha)")) +
               cargas;
    default:
        return (mysql ? QStringLiteral("select date_format(v.fecha, '%d/%m/%Y'), c.Kg_Real")
                      : QStringLiteral("select strftime('%d/%m/%Y', v.fecha), c.Kg_Real")) +
               cargas;
    }
}

void BM_FechasReporte(benchmark::State& state) {
    const auto conn = empresaLista(state);
    if (!conn) return;
    const int kind = int(state.range(0));
    const QString sql = consultaFechas(kind);
    const QString bareSql = fechasDesnudas(kind, state.range(1) != 0);
    reports::ReadOnlySql runner(*conn);
    std::vector<double> bare, obra;
    qint64 filas = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bench::readAll(*conn, bareSql);
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        const db::ReadRows rows = runner.read(sql);
        qint64 cells = 0;
        filas = 0;
        for (; !rows.rows->eof(); rows.rows->moveNext(), ++filas)
            for (int i = 0; i < rows.rows->fieldCount(); ++i) cells += rows.rows->value(i).isValid();
        obra.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(obra.back() / 1000);
        benchmark::DoNotOptimize(cells);
    }
    bench::reportMedians(state, bare, obra);
    state.counters["filas"] = double(filas);
    setConnectionKind(QStringLiteral("Acces"));
}
BENCHMARK(BM_FechasReporte)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}})
    ->ArgNames({"consulta", "mysql"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// A plain statement that costs the server little: one trip.
const QString kUnViaje = QStringLiteral("select v.fecha, v.des_receta from lectura_viajes v where v.id = 1000");

// December's days, and one day's trips with their kilos: the drill-down's
// "columna0" is the day.
const QString kDias = QStringLiteral(
    "select day(v.fecha) as Dia, count(*) as [Viajes'] from lectura_viajes v where v.fecha >= #12/01/2024# and "
    "v.fecha < #01/01/2025# group by day(v.fecha) order by 1");
const QString kViajesDelDia = QStringLiteral(
    "select v.id, v.des_receta, sum(c.Kg_Real) as [Kilos'] from lectura_viajes v inner join lectura_carga c on "
    "c.id_viaje = v.id where v.fecha >= #12/01/2024# and v.fecha < #01/01/2025# and day(v.fecha) = columna0 "
    "group by v.id, v.des_receta");

// range(0): 0 opening the report session, 1 a plain statement (one trip),
// 2 a statement naming usuario (the users and their profile), 3 the
// days' report and its 31 drill-down reads, read as the report window reads
// them. Counters: the statements sent ("sentencias"), the medians of the
// work and of the bare statements on the company's connection (for the
// opening, a plain connection opened), and their ratio.
void BM_SesionReporte(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    carpeta();
    setConnectionKind(QStringLiteral("Mysql"));
    const bench::MySqlCompany& empresa = empresaMySqlReportSql();
    const auto conn = empresa.conn;
    if (!conn) {
        state.SkipWithError("no MariaDB server (source scripts/mariadb-test-server.sh)");
        return;
    }
    const int caso = int(state.range(0));
    reports::ReadOnlySql runner(*conn);
    const QString sql = caso == 1 ? kUnViaje : consulta(4);
    // The work, and the bare statements it stands for.
    const auto informe = [&](auto&& leer) {
        const auto dias = leer(kDias, false);
        int lecturas = 1;
        for (dias->moveFirst(); !dias->eof(); dias->moveNext(), ++lecturas) {
            QString detalle = kViajesDelDia;
            leer(detalle.replace(QStringLiteral("columna0"), dias->value(0).toString()), true);
        }
        return lecturas;
    };
    const auto enSesion = [&](const QString& q, bool despues) {
        db::ReadBudget budget;
        budget.laterRead = despues;
        return runner.read(q, budget).rows;
    };
    const auto desnudo = [&](const QString& q, bool) { return conn->open(q); };
    std::vector<double> bare, obra;
    qint64 sentencias = 0;
    int lecturas = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        switch (caso) {
        case 0:
            db::openMySql(empresa.params);
            break;
        case 3:
            informe(desnudo);
            break;
        default:
            bench::readAll(*conn, sql);
        }
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
        qint64 antes = 0;
        std::shared_ptr<db::Connection> sesion;
        t.restart();
        switch (caso) {
        case 0:
            sesion = db::openReadOnlyTwin(*conn);
            break;
        case 3:
            antes = db::mysql::sessionQuestions(runner.connection());
            t.restart();
            lecturas = informe(enSesion);
            break;
        default:
            antes = db::mysql::sessionQuestions(runner.connection());
            t.restart();
            enSesion(sql, false);
        }
        obra.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(obra.back() / 1000);
        // The reading counts itself.
        sentencias = caso == 0 ? db::mysql::sessionQuestions(*sesion) - 1
                               : db::mysql::sessionQuestions(runner.connection()) - antes - 1;
    }
    bench::reportMedians(state, bare, obra);
    state.counters["sentencias"] = double(sentencias);
    if (caso == 3) state.counters["lecturas"] = lecturas;
    setConnectionKind(QStringLiteral("Acces"));
}
BENCHMARK(BM_SesionReporte)
    ->DenseRange(0, 3)
    ->ArgName("caso")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// A small company for the long texts: what costs is preparing the text.
std::shared_ptr<db::Connection> empresaTextos(const benchmark::State& state) {
    const auto llenar = [](db::Connection& c) {
        c.execute(QStringLiteral("create table grande (id integer primary key, kilos %1, nombre varchar(50))")
                      .arg(c.engine() == db::Engine::Sqlite ? QStringLiteral("currency") : QStringLiteral("decimal(19,4)")));
        for (int i = 1; i <= 10; ++i)
            c.execute(QStringLiteral("insert into grande values (?, ?, ?)"), {i, i * 1.25, QStringLiteral("n%1").arg(i)});
    };
    carpeta();
    if (state.range(1) == 0) {
        setConnectionKind(QStringLiteral("Acces"));
        static QTemporaryDir dir;
        static std::shared_ptr<db::Connection> c = [&] {
            auto conn = db::openSqlite(dir.filePath(QStringLiteral("textos.mdb")), db::OpenMode::Create);
            conn->setAccessSql(true);
            llenar(*conn);
            return conn;
        }();
        return c;
    }
    setConnectionKind(QStringLiteral("Mysql"));
    static const bench::MySqlCompany e = bench::makeMySqlCompany(true, llenar);
    return e.conn;
}

// The same, with the application the screens need; null (the benchmark
// skipped) without either.
std::shared_ptr<db::Connection> empresaTextosLista(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return nullptr;
    }
    auto conn = empresaTextos(state);
    if (!conn) state.SkipWithError("no MariaDB server (source scripts/mariadb-test-server.sh)");
    return conn;
}

// Reads `sql` as the report window does; true, with the refusal in the
// label after the kind's name, when it was refused or failed.
bool rechazada(benchmark::State& state, reports::ReadOnlySql& runner, const QString& sql, const char* tipo) {
    try {
        runner.read(sql);
        return false;
    } catch (const VbError& e) {
        state.SetLabel(std::string(tipo) + ": " + e.description().left(60).toStdString());
        return true;
    }
}

// range(0): the kind of text; range(1): the engine. Counters: the medians
// of the read and whether it was refused or failed ("rechazo").
void BM_TextoMasLargo(benchmark::State& state) {
    const auto conn = empresaTextosLista(state);
    if (!conn) return;
    const test::LongTextCase& tipo = test::longTextKinds().at(size_t(state.range(0)));
    const QString sql = test::longText(tipo.kind, db::kLongestReportText);
    std::vector<double> obra;
    int rechazo = 0;
    for (auto _ : state) {
        // A session of its own each time: none has the text's rewrite at hand.
        reports::ReadOnlySql runner(*conn);
        QElapsedTimer t;
        t.start();
        rechazo = rechazada(state, runner, sql, tipo.name) ? 1 : 0;
        obra.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(obra.back() / 1000);
    }
    if (!rechazo) state.SetLabel(tipo.name);
    state.counters["obra_ms"] = bench::median(obra);
    state.counters["rechazo"] = rechazo;
    state.counters["caracteres"] = double(sql.size());
    setConnectionKind(QStringLiteral("Acces"));
}
BENCHMARK(BM_TextoMasLargo)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(test::longTextKinds().size()) - 1, 1), {0, 1}})
    ->ArgNames({"tipo", "mysql"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// range(0): the kind of text.
void BM_RevisionDelServidor(benchmark::State& state) {
    const test::LongTextCase& tipo = test::longTextKinds().at(size_t(state.range(0)));
    QString sql = test::longText(tipo.kind, db::kLongestReportText);
    try {
        sql = db::rewriteAccessSql(sql, db::Engine::MySql, db::Backslash::Plain);
    } catch (const VbError&) {
        // Refused by the rewrite: the check reads the text as typed.
    }
    std::vector<double> revision, desnudo;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const db::reportsql::Scan scan = db::reportsql::scanMySql(sql, false);
        benchmark::DoNotOptimize(db::reportsql::formatCalls(scan));
        benchmark::DoNotOptimize(db::reportsql::exclusiveOrLeft(scan));
        benchmark::DoNotOptimize(db::reportsql::rowsWithTies(scan));
        revision.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(revision.back() / 1000);
        t.start();
        benchmark::DoNotOptimize(db::sqltext::tokenize(sql, false).size());
        desnudo.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.SetLabel(tipo.name);
    state.counters["revision_ms"] = bench::median(revision);
    state.counters["tokens_ms"] = bench::median(desnudo);
    state.counters["razon"] = bench::median(revision) / std::max(1e-6, bench::median(desnudo));
    state.counters["caracteres"] = double(sql.size());
}
BENCHMARK(BM_RevisionDelServidor)
    ->DenseRange(0, int(test::longTextKinds().size()) - 1, 1)
    ->ArgName("tipo")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The kinds on the engines each is read on: range(0) the kind, range(1) the
// engine.
void tiposDeTexto(benchmark::internal::Benchmark* b) {
    b->ArgNames({"tipo", "mysql"});
    const auto& kinds = test::reportTextKinds();
    for (size_t k = 0; k < kinds.size(); ++k)
        for (const int mysql : {0, 1})
            if ((mysql ? kinds[k].onServer : kinds[k].onFile) != 0) b->Args({int64_t(k), mysql});
}

void BM_TipoDeTexto(benchmark::State& state) {
    const auto conn = empresaTextosLista(state);
    if (!conn) return;
    const test::ReportTextKind& tipo = test::reportTextKinds().at(size_t(state.range(0)));
    const QString sql = tipo.text(65'536);
    std::vector<double> obra, motor, pared, desnudo;
    int rechazo = 0;
    for (auto _ : state) {
        // A session of its own each time: none has the text's rewrite at hand.
        reports::ReadOnlySql runner(*conn);
        const db::TextWorkDone antes = db::textWorkDone();
        const qint64 cpu = db::threadCpuNs();
        QElapsedTimer t;
        t.start();
        rechazo = rechazada(state, runner, sql, tipo.name) ? 1 : 0;
        const double wall = double(t.nsecsElapsed()) / 1e6;
        const double engine = double(db::textWorkDone().engineNs - antes.engineNs) / 1e6;
        const double own = double(db::threadCpuNs() - cpu) / 1e6 - engine;
        obra.push_back(own);
        // On the server its work is off this thread: what the wall time
        // holds besides the program's.
        motor.push_back(state.range(1) ? std::max(0.0, wall - own) : engine);
        pared.push_back(wall);
        state.SetIterationTime(wall / 1000);
        t.restart();
        benchmark::DoNotOptimize(db::sqltext::tokenize(sql, false).size());
        desnudo.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    if (!rechazo) state.SetLabel(tipo.name);
    state.counters["obra_ms"] = bench::median(obra);
    state.counters["tokens_ms"] = bench::median(desnudo);
    state.counters["razon"] = bench::median(obra) / std::max(1e-6, bench::median(desnudo));
    state.counters["motor_ms"] = bench::median(motor);
    state.counters["pared_ms"] = bench::median(pared);
    state.counters["rechazo"] = rechazo;
    setConnectionKind(QStringLiteral("Acces"));
}
BENCHMARK(BM_TipoDeTexto)->Apply(tiposDeTexto)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

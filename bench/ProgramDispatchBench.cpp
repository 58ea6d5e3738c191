// The programme send of the trip window on the five-year company with a
// listed programme of 40 trips (4 pens, 2 leftovers and 2 operators each,
// recipes of 10 lines), 3 scenarios of readings for 80 herds, 12 operators:
// - building all fourteen batches;
// - a whole "Nube" send against the cloud's web stand-in (our own time:
//   the send less the time spent waiting on the server).
// Each is timed with the bare SQL it needs in the same iterations.
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CloudStandIns.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/settings/TextFile.h"
#include "core/ui/ScriptedMessages.h"
#include "trips/dispatch/program/Dispatch.h"
#include "trips/dispatch/program/ProgramRecords.h"
#include "trips/planning/FrmViajes.h"
#include "trips/planning/TripList.h"

using namespace pellavo;

namespace {

bench::CompanyDataFile& empresaProgramDispatch() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> f = [] {
        bench::CompanyDataOptions o;
        o.plannedTrips = 40;
        o.unloadsPerPlannedTrip = 4;
        o.leftoversPerPlannedTrip = 2;
        o.operatorsPerPlannedTrip = 2;
        o.recipeLines = 10;
        o.herds = 80;
        o.scenarios = 3;
        o.users = 12;
        o.operators = 12;
        o.feeds = 240;
        return bench::makeCompanyDataFile(o);
    }();
    return *f;
}

// What the batches read besides the list.
void leerMaestros(db::Connection& c) {
    bench::readAll(c, QStringLiteral("select id, descripcion, cabezas, id_cat, actividad, corral, produce from rodeos"));
    bench::readAll(c, QStringLiteral("select id, descripcion from actividad"));
    bench::readAll(c, QStringLiteral("select id_usuario, clave from usuario_tableta"));
    bench::readAll(c, QStringLiteral("select id, nick, apellido, nombre from usuario where operario = -1"));
    bench::readAll(c, QStringLiteral("select id_ali, precio from precio_x_alimento where vigente <> 0"));
    bench::readAll(c, QStringLiteral("select id, adicionado from alimentos"));
    bench::readAll(c, QStringLiteral("select id_con, id_ali, prop from detalle_concentrado order by id_con, orden"));
    bench::readAll(c, QStringLiteral("select id, descripcion, ms, alimento from alimentos"));
    bench::readAll(c, QStringLiteral("select id, descripcion, mezcla, total from alimentos where concentrado = -1 and inactivo = 0"));
    bench::readAll(c, QStringLiteral("select d.id_con, d.id_ali, a.id, a.descripcion, d.prop, d.orden "
                                     "from detalle_concentrado d left join alimentos a on a.id = d.id_ali"));
    bench::readAll(c, QStringLiteral("select id, descripcion from escenarios"));
    bench::readAll(c, QStringLiteral("select id_cor, escenario, kgcab, porc from lectura_comederos"));
}

void BM_ProgramaLotes(benchmark::State& state) {
    bench::CompanyDataFile& e = empresaProgramDispatch();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    const planning::EntradasViajes ent = planning::EntradasViajes::leer(c);
    const planning::ListadoViajes lista = planning::cargarViajes(c, ent, {});
    std::vector<program::FilaPrograma> filas;
    for (size_t i = 0; i < lista.viajes.size(); ++i) filas.push_back({int(i), &lista.viajes[i]});
    size_t filasEnviadas = 0;
    bench::timeAgainstSql(
        state,
        [&] {
            const program::Programa p = program::armarPrograma(c, filas, {17, 1});
            filasEnviadas = 0;
            for (const program::Lote& l : p.lotes) filasEnviadas += l.filas.size();
            benchmark::DoNotOptimize(p.lote(program::Tabla::Viajes).sentencia());
        },
        [&] { leerMaestros(c); });
    state.counters["viajes"] = double(lista.viajes.size());
    state.counters["filas"] = double(filasEnviadas);
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_ProgramaLotes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The whole send from the menu item "Nube" to its end message; the snapshot
// is the other half of the send and is timed on its own.
void BM_ProgramaEnviarNube(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    if (qEnvironmentVariableIsEmpty("PELLAVO_TEST_MYSQL_PORT"))
        return state.SkipWithError("the cloud stand-in needs the test MariaDB server (scripts/mariadb-test-server.sh)");
    bench::CompanyDataFile& e = empresaProgramDispatch();
    G().Conexion_Principal = e.conn;
    db::Connection& c = *e.conn;
    test::CloudWebStandIn web;
    web.addClient(17, QStringLiteral("secreto"));
    const QString dir = QString::fromLocal8Bit(qgetenv("PELLAVO_DIR"));
    writeFileBytes(dir + QStringLiteral("/Seteos_Nube.ini"),
                   (QStringLiteral("Servidor: ") + web.hostPort() + QStringLiteral("\r\nPuerto: 3306\r\n")).toUtf8());
    G().Tipo_Conexion_Nube = QStringLiteral("WEB");
    G().Id_Cliente_Nube = QStringLiteral("17");
    G().Password_Nube = QStringLiteral("secreto");
    G().Servidor_Nube = web.hostPort() + QStringLiteral("/datos");
    G().Sinc_Produccion_Auto = false;

    ui::ScopedScriptedMessages messages;
    planning::FrmViajes f;
    f.T1_Timer();
    program::Despacho& d = program::Despacho::de(f);
    d.guardar = [](db::Connection&, const planning::ListadoViajes&, const planning::EntradasViajes&) {
        return program::ResultadoInstantanea{true, 1, {}};
    };
    double propio = 0, red = 0, sql = 0;
    int n = 0;
    for (auto _ : state) {
        messages->clear();
        d.nube_Click();
        if (messages->messageTexts() != QStringList{program::kEnvioExitoso}) {
            state.SkipWithError(messages->messageTexts().join('\n').toUtf8().constData());
            break;
        }
        const double a = double(d.tiempos().propio());
        state.SetIterationTime(a / 1000);
        QElapsedTimer t;
        t.start();
        planning::EntradasViajes::leer(c);  // what the send reads for the snapshot
        leerMaestros(c);
        sql += double(t.nsecsElapsed()) / 1e6;
        propio += a;
        red += double(d.tiempos().red);
        ++n;
    }
    if (n > 0) {
        state.counters["sql_ms"] = sql / n;
        state.counters["ratio"] = propio / sql;
        state.counters["red_ms"] = red / n;
        state.counters["viajes"] = double(f.listado().viajes.size());
    }
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_ProgramaEnviarNube)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

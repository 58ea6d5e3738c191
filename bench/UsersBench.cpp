// User accounts on the users company of the generator (200 users, 60 of
// them mixer operators, 20 profiles, 500 planned trips): the users list of the user screen (one
// joined query) and a new operator linked to every trip. Each is timed with
// the bare SQL it needs in the same run; the counters give that time and
// the ratio.
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QTreeWidget>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "users/FrmCrearUsuario.h"
#include "users/UserAccounts.h"

using namespace pellavo;

namespace {

bench::CompanyDataFile& empresaUsers() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile(bench::usersAndProfiles());
    G().Conexion_Principal = f->conn;
    return *f;
}

const QString kListaSql = QStringLiteral(
    "select u.id, u.dni, u.apellido, u.nombre, t.nombre_tipo from usuario u "
    "left join Tipo_De_Usuario t on t.id_tipo_usuario = u.Id_Tipo_Usuario order by u.apellido");

// "Ver Todos": the list filled on the screen.
void BM_ListaUsuarios(benchmark::State& state) {
    if (!bench::ensureApp()) {
        state.SkipWithError("no application");
        return;
    }
    db::Connection& c = *empresaUsers().conn;
    users::FrmCrearUsuario screen;
    bench::timeAgainstSql(
        state,
        [&] {
            screen.Listar_Usuarios();
            benchmark::DoNotOptimize(screen.ListCli->topLevelItemCount());
        },
        [&] { benchmark::DoNotOptimize(bench::readAll(c, kListaSql)); });
    state.counters["filas"] = screen.ListCli->topLevelItemCount();
    state.counters["viajes"] = double(c.scalar(QStringLiteral("select count(*) from viajes")).toLongLong());
}
BENCHMARK(BM_ListaUsuarios)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A new operator (no login password: its hashing is a fixed cost apart)
// with his tablet password, linked to every trip; removed again untimed.
void BM_NuevoOperario(benchmark::State& state) {
    db::Connection& c = *empresaUsers().conn;
    std::vector<double> sql, work;
    int n = 0;
    for (auto _ : state) {
        ++n;
        users::Usuario u;
        u.idTipo = 2;
        u.nombre = QStringLiteral("Nuevo");
        u.apellido = QStringLiteral("Operario");
        u.dni = 30000000 + n;
        u.nick = QStringLiteral("nuevo%1").arg(n);
        u.operario = true;
        QElapsedTimer t;
        t.start();
        const QString refusal = users::guardarUsuario(c, u, {{}, QStringLiteral("1234")});
        work.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!refusal.isEmpty()) state.SkipWithError(refusal.toUtf8().constData());
        state.SetIterationTime(work.back() / 1000);
        state.PauseTiming();
        users::eliminarUsuario(c, u.id);
        // The bare statements of the same save.
        t.restart();
        {
            db::Transaction tx(c);
            c.execute(QStringLiteral("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, nick, operario, defa) "
                                     "values (2, 'N', 'O', ?, ?, -1, 0)"),
                      {40000000 + n, QStringLiteral("bare%1").arg(n)});
            const qint64 id = c.lastInsertId();
            c.execute(QStringLiteral("insert into viajes_operarios (id_viaje, ID_OPE) select id, ? from viajes"), {id});
            c.execute(QStringLiteral("insert into usuario_tableta (id_usuario, clave) values (?, '1234')"), {id});
            tx.commit();
            sql.push_back(double(t.nsecsElapsed()) / 1e6);
            c.execute(QStringLiteral("delete from viajes_operarios where ID_OPE = ?"), {id});
            c.execute(QStringLiteral("delete from usuario_tableta where id_usuario = ?"), {id});
            c.execute(QStringLiteral("delete from usuario where id = ?"), {id});
        }
        state.ResumeTiming();
    }
    bench::reportMedians(state, sql, work);
}
BENCHMARK(BM_NuevoOperario)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

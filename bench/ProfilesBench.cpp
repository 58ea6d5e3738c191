// The profiles screen's search on the users company (20 profiles of 40
// restrictions each, 200 users): the profile's name and its restricted
// entries shown, timed with the bare SQL it needs in the same iterations,
// on SQLite (0) and on the private MariaDB server (1).
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "shell/CompanyCatalog.h"
#include "users/FrmTipoUsuario.h"

using namespace pellavo;

namespace {

bench::CompanyDataFile& empresaProfiles() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<bench::CompanyDataFile> f = bench::makeCompanyDataFile(bench::usersAndProfiles());
    return *f;
}

std::shared_ptr<db::Connection> empresaMySqlProfiles() {
    static const std::shared_ptr<db::Connection> c = bench::makeMySqlCompanyData(bench::usersAndProfiles());
    return c;
}

void sqlBuscar(db::Connection& c, qint64 id) {
    bench::readAll(c, QStringLiteral("select nombre_tipo from Tipo_De_Usuario where id_tipo_usuario = ?"), {id});
    bench::readAll(c, QStringLiteral("select P.id_Detalle_menu, D.nombre, M.Descripción_Menue, P.id_sub, D.id_ico, "
                                     "S.nombre from DetallePerfil P inner join detalle_menue D on "
                                     "P.id_Detalle_menu = D.clave inner join menue M on D.menue = M.id_menu "
                                     "left join submenu S on S.id_submenu = P.id_sub where P.Id_Tipo_Usuario = ?"),
                   {id});
}

void BM_PerfilBuscar(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    std::shared_ptr<db::Connection> conn;
    if (state.range(0) == 0) {
        conn = empresaProfiles().conn;
    } else {
        conn = empresaMySqlProfiles();
        if (!conn) return state.SkipWithError("no MariaDB server (source scripts/mariadb-test-server.sh)");
    }
    G().Conexion_Principal = conn;
    users::FrmTipoUsuario f;
    int filas = 0;
    bench::timeAgainstSql(
        state,
        [&] {
            f.txtTipo->setText(QStringLiteral("11"));
            f.CmdBuscardoc_Click();
            filas = f.lisMenu->topLevelItemCount();
        },
        [&] { sqlBuscar(*conn, 11); });
    state.counters["restringidos"] = filas;
    G().Conexion_Principal.reset();
}
BENCHMARK(BM_PerfilBuscar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)
    ->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

// A desk killed inside the user save: no half-made operator (user without
// his trip links or tablet password, the default flag taken from the old
// default user and given to nobody), on both engines.
#include <gtest/gtest.h>

#include "CrashCompany.h"
#include "feeds/FeedsDb.h"
#include "users/UserAccounts.h"

using namespace pellavo;

namespace {

// A new default operator with a tablet password: the old default loses the
// flag, the operator drives both planned trips.
void saveOperator(db::Connection& conn) {
    users::Usuario u;
    u.idTipo = 1;
    u.nombre = QStringLiteral("Ana");
    u.apellido = QStringLiteral("D'Amico");
    u.dni = 30111222;
    u.nick = QStringLiteral("ana");
    u.operario = true;
    u.defa = true;
    const QString refusal = users::guardarUsuario(conn, u, {QStringLiteral("clave"), QStringLiteral("1234")});
    if (!refusal.isEmpty()) throw std::runtime_error(refusal.toStdString());
}

const test::ChildRoleRegistration desk("crash-user", [](const QStringList& args) {
    return test::crashDesk(args, test::plainSave(saveOperator));
});

class UserCrash : public ::testing::TestWithParam<db::Engine> {};

}  // namespace

TEST_P(UserCrash, KilledSaveLeavesNoHalfMadeOperator) {
    test::CrashCompany co(GetParam());
    {
        auto c = co.connect();
        c->execute("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, clave, nick, operario, defa) "
                   "values (1, 'Juan', 'Perez', 20111222, '', 'juan', 0, -1)");
        for (int i = 0; i < 2; ++i) c->execute("insert into viajes (descripcion) values ('v')");
    }
    co.keep();
    const test::CrashRun run = test::killAtEveryPointThenSave(co, "crash-user", test::plainSave(saveOperator));
    EXPECT_GE(run.writes, 4);  // default flag, user, trip links, tablet password
    EXPECT_EQ(run.changed, (test::Tables{"usuario", "usuario_tableta", "viajes_operarios"}));
    auto c = co.connect();
    EXPECT_EQ(c->scalar("select count(*) from viajes_operarios").toInt(), 2);
    EXPECT_EQ(c->scalar("select nick from usuario where defa <> 0").toString(), "ana");
}

PELLAVO_BOTH_ENGINES(UserCrash);

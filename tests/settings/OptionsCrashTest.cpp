// A desk killed inside the options save: the company row and the next
// backup's row stay as they were together, on both engines.
#include <gtest/gtest.h>

#include "CrashCompany.h"
#include "core/Globals.h"
#include "feeds/FeedsDb.h"
#include "settings/CompanySettings.h"
#include "settings/OptionsDialog.h"

using namespace pellavo;
using namespace pellavo::settings;

namespace {

// The dialog opened, a new name, days between backups and backup folder.
void saveOptions(db::Connection& conn) {
    // The global kind follows the connection that was passed in, so the same function serves both
    // engines. It sets every global it needs itself because it runs both in the crash desk's role
    // and in the test's own call.
    G().Tipo_Conexion = conn.engine() == db::Engine::Sqlite ? QStringLiteral("Acces") : QStringLiteral("Mysql");
    G().Separador_Decimal = QStringLiteral(",");
    loadCompanySettings(conn, SettingsReload::OptionsDialog);
    OptionsForm f = loadOptionsForm(conn);
    f.TxtDen = QStringLiteral("La Aurora");
    // The company row starts with 7 days, so 10 is a change. That makes the save replace the
    // next-backup row and not just its folder, which gives the delete and the insert counted in
    // the test.
    f.TxtDias = QStringLiteral("10");
    f.TxtRuta = QStringLiteral("/respaldos/aurora");
    const OptionsSave r = saveOptionsForm(conn, f);
    // A refused or failed save comes back as a result and not as an exception. Without this throw,
    // a save that wrote nothing would count as done.
    if (!r.ok()) throw std::runtime_error(r.message.toStdString());
}

// A namespace-scope object is built before main runs, so the role is registered before a test can
// ask for it. Its name must equal the one given to killAtEveryPointThenSave.
const test::ChildRoleRegistration desk("crash-options", [](const QStringList& args) {
    return test::crashDesk(args, test::plainSave(saveOptions));
});

class OptionsCrash : public ::testing::TestWithParam<db::Engine> {
protected:
    test::ProgramDir m_dir;  // permisos.ini goes there
};

}  // namespace

TEST_P(OptionsCrash, KilledSaveLeavesTheOptionsAndNextBackupAsTheyWere) {
    test::CrashCompany co(GetParam());
    {
        // The inner braces drop this connection before keep() and the killed saves, so the setup's
        // handle is not held open across them.
        auto c = co.connect();
        c->execute(
            "insert into mi_empresa (denominacion, direccion, telefono, mail, sin_stk, stk_muy_bajo, stk_bajo, stk_ok, "
            "fifo, usa_umbral_stk, ala_stk, ala_punt, punt_hor, punt_kg, dias_bk, ala_suc, punt_bien, punt_reg_desde, "
            "punt_reg_hasta, punt_mal, cli_nube, serv_nube, pass_nube, conexion, backup, NoRepara, DelCamp, DelMil, "
            "no_inc_rod, Sinc_Prod_Lac, Ala_Stock_Real, act_cab_nub, act_cab_del, apertura) values ('Mi Empresa', '', "
            "'', '', 2, 5, 7, 10, 0, -1, 0, 0, -1, 0, 7, 0, 9, 5, 8.9, 4.9, '', '', '', 'WEB', -1, 0, ',', '.', 0, 1, "
            "0, 0, 0, ?)",
            {QDate(2020, 5, 4)});
        c->execute("insert into proximo_bk values ('01/01/2024', '/respaldos')");
    }
    co.keep();
    const test::CrashRun run = test::killAtEveryPointThenSave(co, "crash-options", test::plainSave(saveOptions));
    EXPECT_EQ(run.writes, 3);  // the company row, the old next backup, the new one
    EXPECT_EQ(run.changed, (test::Tables{"mi_empresa", "proximo_bk"}));
    auto c = co.connect();
    EXPECT_EQ(c->scalar("select denominacion from mi_empresa").toString(), "La Aurora");
    // Exactly one row shows that the delete and the insert took effect together: two would mean an
    // insert without its delete, none the reverse.
    EXPECT_EQ(c->scalar("select count(*) from proximo_bk").toInt(), 1);
    EXPECT_EQ(c->scalar("select dias_bk from mi_empresa").toInt(), 10);
}

PELLAVO_BOTH_ENGINES(OptionsCrash);

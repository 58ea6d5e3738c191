// The hidden "Migrar al web" buttons of the herds, feeds and recipes screens,
// opened from their keys.
#include <QtWidgets/QPushButton>

#include "CloudStandIns.h"
#include "exchange/WebEditionUpload.h"
#include "feeds/FrmAlimentos.h"
#include "feeds/ScreenFixture.h"
#include "feeds/WebUploadHook.h"
#include "herds/FrmRodeos.h"
#include "recipes/FrmRecetas.h"
#include "shell/ExchangeScreens.h"
#include "shell/HerdScreen.h"

using namespace pellavo;

namespace {

// Opens the herds, feeds and recipes screens and checks that the migration button shows only when
// a web address is set, and that one click gets the group to the server. SetUp points the settings
// file and the globals at an account held by m_cloud and adds one recipe and one herd. Then check
// opens a screen twice, without and with the address of m_web, and looks at the boxes shown and
// the rows that arrived.
class WebEditionScreens : public test::FeedScreenTest {
protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerHerdScreen();
        shell::registerExchangeScreens();
        m_dir.write("Seteos_Nube.ini", ("Servidor: " + m_cloud.hostPort() +
                                        "\r\nPuerto: 3306\r\nEsperaConexion: 2\r\nEsperaRespuesta: 5\r\n")
                                           .toUtf8());
        m_cloud.addClient(17, "secreto");
        G().Id_Cliente_Nube = "17";
        G().Password_Nube = "secreto";
        G().Tipo_Conexion_Nube = "WEB";
        conn().execute("insert into dietas (id_dieta, descripcion, ms, nominal, delpro) values (10, 'Engorde', 0, 0, 0)");
        conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral, produce) "
                       "values ('07', 1, 'Siete', 60, 1, 1, 1, 0)");
    }
    void TearDown() override {
        // An empty hook is set before the base teardown, so no upload callback outlives the test.
        feeds::setMigrarWeb({});
        FeedScreenTest::TearDown();
    }

    // Opens the screen with and without the web-edition address: hidden
    // without it; with it, shown, and a click sends the group.
    template <class Screen>
    void check(const QString& key, const QString& table) {
        G().Direccion_Migracion.clear();
        openModal<Screen>(key, [&](Screen& s) {
            // Changing the width makes Qt deliver a resize event, so the button is looked at after
            // the screen has reacted to it, not just as first opened.
            s.resize(s.width() + 10, s.height());
            QCoreApplication::processEvents();
            EXPECT_FALSE(s.CmdMigrar->isVisible()) << key.toStdString();
        });
        G().Direccion_Migracion = m_web.hostPort() + "/sql.php";
        messages->clear();
        openModal<Screen>(key, [&](Screen& s) {
            s.resize(s.width() + 10, s.height());
            QCoreApplication::processEvents();
            // ASSERT_TRUE leaves only this lambda: a hidden button is not clicked, and the checks
            // after openModal still run.
            ASSERT_TRUE(s.CmdMigrar->isVisible()) << key.toStdString();
            EXPECT_EQ(s.CmdMigrar->text(), "Migrar al web");
            s.CmdMigrar->click();
        });
        EXPECT_EQ(messages->messageTexts(), QStringList{exchange::kWebExitoso}) << key.toStdString();
        // The count is exact, so the herd and the recipe of SetUp and the water feed must be the
        // only rows sent.
        EXPECT_EQ(m_web.db().scalar("select count(*) from " + table).toInt(), 1) << key.toStdString();
    }

    test::CloudWebStandIn m_cloud;
    test::WebEditionStandIn m_web;
};

}  // namespace

TEST_F(WebEditionScreens, HerdsFeedsAndRecipesSendTheirGroupOnlyWithAnAddress) {
    check<herds::FrmRodeos>("hac", "corrales");
    EXPECT_EQ(m_web.db().scalar("select id from corrales").toString(), "7");
    check<feeds::FrmAlimentos>("carali", "productos");  // water
    check<recipes::FrmRecetas>("diet", "recetas");
}

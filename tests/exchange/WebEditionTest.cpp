// The web-edition upload: operators, herds, feeds and recipes sent to the
// web edition's stand-in, on both company database engines; the hidden
// "Migrar al web" buttons of the herds, feeds and recipes screens.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtWidgets/QPushButton>

#include "CloudStandIns.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/WaitFrame.h"
#include "exchange/WebEditionUpload.h"
#include "exchange/WebRequest.h"
#include "feeds/FeedsDb.h"
#include "users/UsersTables.h"

using namespace pellavo;
using namespace pellavo::exchange;
using test::WebFault;

namespace {

class WebEdition : public test::FeedsDbTest {
public:
    static void SetUpTestSuite() {
        s_cloud = new test::CloudWebStandIn();
        s_web = new test::WebEditionStandIn();
    }
    // This hides the base class's static function of the same name, so the base version has to be
    // called by hand. The pointers are nulled so that nothing refers to the deleted servers.
    static void TearDownTestSuite() {
        delete s_web;
        delete s_cloud;
        s_web = nullptr;
        s_cloud = nullptr;
        FeedsDbTest::TearDownTestSuite();
    }

protected:
    void SetUp() override {
        FeedsDbTest::SetUp();
        // Rows that refer to others go first: viajes_descarga holds the id_via of viajes, and
        // rodeos holds an id_cat. In this order a foreign key, where the engine enforces one, does
        // not refuse the delete.
        for (const char* t : {"usuario_tableta", "usuario", "lectura_comederos", "viajes_descarga", "viajes", "rodeos",
                              "categorias_hacienda", "actividad"})
            conn().execute(QStringLiteral("delete from ") + t);
        cloud().clearFaults();
        cloud().db().execute("delete from clientes");
        cloud().addClient(17, "secreto");
        // Emptied so that a test can count the account requests of its own run, as the
        // second-start test does when it expects exactly one.
        cloud().clearRequests();
        web().clearFaults();
        for (const char* t : {"users", "corrales", "lectura_comederos", "categorias", "actividades", "mixers",
                              "productos", "detalle_premezcla", "recetas", "detalle_receta"})
            web().db().execute(QStringLiteral("delete from ") + t);
        web().clearRequests();
        m_dir.write("Seteos_Nube.ini", ("Servidor: " + cloud().hostPort() +
                                        "\r\nPuerto: 3306\r\nEsperaConexion: 2\r\nEsperaRespuesta: 5\r\n")
                                           .toUtf8());
        G().Id_Cliente_Nube = "17";
        G().Password_Nube = "secreto";
        G().Tipo_Conexion_Nube = "WEB";
        G().Direccion_Migracion = web().hostPort() + "/sql.php";
        // Under this locale 2.5 is written 2,5 wherever a number goes through the default QLocale.
        // The statements expected with '2.5' or '12.5' would then no longer match, which is how
        // such formatting gets caught.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));  // decimal comma
    }
    void TearDown() override {
        // The default locale and the address belong to the whole process, so both are reset for
        // the tests of other suites.
        QLocale::setDefault(QLocale::c());
        G().Direccion_Migracion.clear();
        FeedsDbTest::TearDown();
    }

    static test::CloudWebStandIn& cloud() { return *s_cloud; }
    static test::WebEditionStandIn& web() { return *s_web; }

    // The frame lives only for this call, so its maximum and value are copied out for the test to
    // check afterwards. It must be hidden again after a failed or refused run as well as after a
    // good one.
    void run(MiembroWeb m) {
        ui::WaitFrame frame;
        migrarWeb(m, frame);
        EXPECT_FALSE(frame.isVisible());
        m_progressMax = frame.maximum();
        m_progressValue = frame.value();
    }
    // The statement sent that starts with the head, "" when none.
    QString sent(const QString& head) const {
        // Only the first match is returned, so a table sent in several statements would show just
        // its first. Tests also use the empty result to prove that a statement was not sent.
        for (const QString& s : web().statements())
            if (s.startsWith(head)) return s;
        return {};
    }
    // Rows come in the order the query gives; the tests add an order by wherever they expect more
    // than one row.
    QStringList webColumn(const QString& sql) {
        QStringList out;
        for (auto rs = web().db().open(sql); !rs->eof(); rs->moveNext()) out << rs->value(0).toString();
        return out;
    }
    QStringList boxes() const { return m_msgs->messageTexts(); }
    // The whole list is compared, so a warning shown beside the success box fails the test too.
    void successOnly() { EXPECT_EQ(boxes(), QStringList{kWebExitoso}); }

    // Category 1 and activity 2 are fixed here, so tests that upload herds insert those two rows
    // themselves. True is written as -1, as in the other yes/no columns filled by these tests.
    void herd(const QString& id, const QString& name, int heads, int prio, bool produce = true) {
        conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral, produce, "
                       "entrega) values (?, 1, ?, ?, ?, 2, 1, ?, 0)",
                       {id, name, heads, prio, produce ? -1 : 0});
    }

    test::ProgramDir m_dir;
    int m_progressMax = 0, m_progressValue = 0;
    static test::CloudWebStandIn* s_cloud;
    static test::WebEditionStandIn* s_web;
};
test::CloudWebStandIn* WebEdition::s_cloud = nullptr;
test::WebEditionStandIn* WebEdition::s_web = nullptr;

}  // namespace

// Member A: operators only, newest first, surname in First_Name, the peer
// password (never the hashed clave); other web users stay.
TEST_P(WebEdition, OperatorsGoWithTheirPeerPasswordsInReverseOrder) {
    conn().execute("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, direccion, telefono, clave, nick, "
                   "operario, defa) values (1, 'Ana', 'O''Neil', 1, '', '', 'pbkdf2$sha256$1$AAAA$BBBB', 'ana', -1, 0)");
    const qint64 ana = conn().scalar("select id from usuario where nick = 'ana'").toLongLong();
    // The quote has to be doubled in the statement ('12''34') and single again once stored, so
    // both forms are checked below.
    users::guardarClaveTableta(conn(), ana, "12'34");
    conn().execute("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, direccion, telefono, clave, nick, "
                   "operario, defa) values (1, 'Beto', 'Paz', 2, '', '', 'x', 'beto', -1, 0)");
    // Has operario 0 and must stay out of the upload, which is also why the progress ends at 2 and
    // not at 3.
    conn().execute("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, direccion, telefono, clave, nick, "
                   "operario, defa) values (1, 'Jefe', 'Admin', 3, '', '', 'y', 'jefe', 0, 0)");
    // One row on each side of the delete's condition: viejo, with operario 1, has to go, and
    // admin, with 0, has to survive.
    web().db().execute("insert into users (Username, operario) values ('viejo', 1), ('admin', 0)");
    // An empty peer password must still send the operator, with '' as the password.
    users::guardarClaveTableta(conn(), conn().scalar("select id from usuario where nick = 'beto'").toLongLong(), "");

    run(MiembroWeb::Operarios);

    successOnly();
    EXPECT_EQ(sent("INSERT INTO `users`"),
              "INSERT INTO `users`(`Username`, `Password`, `First_Name`, `Last_Name`, `Email`, `User_Level`, "
              "`Activated`, `Locked`, `operario`) VALUES "
              "('beto','','Paz','Beto','operario@velnor.local','1','Y','N','1'),"
              "('ana','12''34','O''Neil','Ana','operario@velnor.local','1','Y','N','1')");
    EXPECT_EQ(webColumn("select Username from users order by Username"), (QStringList{"admin", "ana", "beto"}));
    EXPECT_EQ(webColumn("select Password from users where Username = 'ana'"), QStringList{"12'34"});
    EXPECT_EQ(webColumn("select First_Name from users where Username = 'ana'"), QStringList{"O'Neil"});
    EXPECT_EQ(m_progressMax, 2);
    EXPECT_EQ(m_progressValue, 2);
    // The condition is what protects the web edition's other users; a delete of the whole table
    // would take admin with it.
    EXPECT_EQ(web().statements().first(), "delete from users where operario = 1 ");
}

// Member B: 07 -> 7, readings, recipe shares, decimals with a point under a
// comma locale; the default mixer only while the web edition has none.
TEST_P(WebEdition, HerdsGoAsPensWithReadingsAndSharesAndOneDefaultMixer) {
    conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (1, 'Vacas ''A''', 0)");
    conn().execute("insert into actividad (id, descripcion) values (2, 'Tambo')");
    herd("07", "Rodeo 7", 60, 3);
    herd("8", "Sin lectura", 45, 1, false);
    herd("9", "Sin descargas", 10, 2);
    // Only escenario 1 counts. Herd 8 has its reading of 99 in escenario 2, so its kgxcab and
    // total are sent as 0 and it gets no row in lectura_comederos.
    conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('07', 1, 20, 12.5), "
                   "('9', 1, 10, 50), ('8', 2, 99, 99)");
    conn().execute("insert into viajes (id, receta, escenario) values (1, 4, 1), (2, 4, 1), (3, 5, 2)");
    // Trips 1 and 2 both take recipe 4 to herd 07, so their shares add up: 30.5 + 20 = 50.5. Trip
    // 3 belongs to escenario 2, so herd 9 is sent with recipe 0 and share 0.
    conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden) values (1, '07', 30.5, 1), "
                   "(2, '07', 20, 1), (3, '9', 100, 1)");

    QElapsedTimer t;
    t.start();
    run(MiembroWeb::Rodeos);
    successOnly();

    // The four deletes have to be the first statements received, so no insert runs while old rows
    // remain in another of these tables.
    EXPECT_EQ(web().statements().mid(0, 4),
              (QStringList{"delete from corrales ", "delete from lectura_comederos ", "delete from categorias ",
                           "delete from actividades "}));
    // 20 * 12.5 / 100 = 2.5 kg per head, 150 in all; recipe 4 with 50.5.
    EXPECT_EQ(sent("INSERT INTO `corrales`"),
              "INSERT INTO `corrales`(`id`, `nombre`, `cabezas`, `categoria`, `kgxcab`, `prioridad`, `total`, "
              "`Produce`, `Entrega`,`turno1`,`portur1`,`actividad` ) VALUES "
              "('9','Sin descargas','10','1','5','2','50','Y','N','0','0','2'),"
              "('8','Sin lectura','45','1','0','1','0','N','N','0','0','2'),"
              "('7','Rodeo 7','60','1','2.5','3','150','Y','N','4','50.5','2')");
    // Here orden is the herd's own number, not a running count, and herd 8 is absent because it
    // has no reading that counts.
    EXPECT_EQ(sent("INSERT INTO `lectura_comederos`"),
              "INSERT INTO `lectura_comederos`(`id_corral`, `porc`, `orden`) VALUES ('9','50','9'),('7','12.5','7')");
    EXPECT_EQ(webColumn("select descripcion from categorias"), QStringList{"Vacas 'A'"});
    EXPECT_EQ(webColumn("select descripcion from actividades"), QStringList{"Tambo"});
    EXPECT_EQ(sent("INSERT INTO `mixers`"),
              "INSERT INTO `mixers`(`cliente`, `dir_caja`, `nombre`, `calibracion`, `pesocon`, `tara`, `defecto`,  "
              "`capacidad`, `capacidad_m3`, `operario`)  VALUES ('17','0','MIXER','0','0','0','0','3500','0','0')");

    // Second run: the web edition has a mixer now, so none is added.
    web().clearRequests();
    // Without clearing the boxes and the requests, successOnly would see two boxes and sent would
    // still find the mixer insert of the first run.
    m_msgs->clear();
    run(MiembroWeb::Rodeos);
    successOnly();
    EXPECT_TRUE(sent("INSERT INTO `mixers`").isEmpty());
    EXPECT_EQ(web().db().scalar("select count(*) from mixers").toInt(), 1);
    // Still three pens after two runs: the delete makes a repeated upload replace the rows instead
    // of adding to them.
    EXPECT_EQ(web().db().scalar("select count(*) from corrales").toInt(), 3);
}

// A rejected insert: one box naming it (no success), the other tables still sent.
TEST_P(WebEdition, RejectedPensInsertIsNamedAndTheRestStillGoes) {
    conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (1, 'Vacas', 0)");
    conn().execute("insert into actividad (id, descripcion) values (2, 'Tambo')");
    herd("1", "Uno", 10, 1);
    conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('1', 1, 10, 100)");
    // The delete goes through and only the insert is refused, so this old pen is gone as well and
    // the table ends with 0 rows; nothing puts it back.
    web().db().execute("insert into corrales (id, nombre) values ('5', 'viejo')");
    web().addFault("^INSERT INTO `corrales`", WebFault::withStatus(500, "Error: no"));

    run(MiembroWeb::Rodeos);

    // ASSERT rather than EXPECT, because boxes()[0] below must not be read from an empty list.
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes()[0].startsWith("ERROR carga Rodeos\n")) << boxes()[0].toStdString();
    EXPECT_TRUE(boxes()[0].contains("corrales"));
    EXPECT_EQ(m_msgs->calls().back().title, "Error");
    EXPECT_EQ(web().db().scalar("select count(*) from corrales").toInt(), 0);
    EXPECT_EQ(web().db().scalar("select count(*) from lectura_comederos").toInt(), 1);
    EXPECT_EQ(web().db().scalar("select count(*) from categorias").toInt(), 1);
    EXPECT_EQ(web().db().scalar("select count(*) from actividades").toInt(), 1);
}

// The web edition refuses the read of its mixers: no default mixer is added
// beside the ones it may hold, and the box says the read failed.
TEST_P(WebEdition, RefusedMixerReadAddsNoDefaultMixer) {
    conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (1, 'Vacas', 0)");
    conn().execute("insert into actividad (id, descripcion) values (2, 'Tambo')");
    herd("1", "Uno", 10, 1);
    conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('1', 1, 10, 100)");
    web().addFault("^select \\* from mixers", WebFault::withStatus(500, "Too many connections"));

    run(MiembroWeb::Rodeos);

    EXPECT_TRUE(sent("INSERT INTO `mixers`").isEmpty());
    EXPECT_EQ(web().db().scalar("select count(*) from mixers").toInt(), 0);
    ASSERT_EQ(boxes().size(), 1);
    // The box repeats the status and the body of the fault set above, so the user sees the
    // server's own reason.
    EXPECT_EQ(boxes()[0], "ERROR carga MIXERS: El servidor respondió 500 a la lectura de los mixers: Too many "
                          "connections");
    EXPECT_EQ(m_msgs->calls().back().title, "Error");
    EXPECT_EQ(web().db().scalar("select count(*) from corrales").toInt(), 1);
}

// Member C: leftovers out, inactive in, strictness 5 for empty, concentrate
// priced from its components (15.400), prices of 1,000 or more, a failed
// look-up sends 0 and is reported once.
TEST_P(WebEdition, FeedsGoWithTheirPricesAndStrictness) {
    feed(10, "Maíz 'dulce'", 0.88);
    feed(11, "Soja", 0.9);
    feed(12, "Nucleo", 0.95, true, false, 10.0);
    feed(13, "Sin componentes", 0.5, true);
    feed(14, "Caro", 1.0);
    feed(15, "Roto A", 1.0, true);
    feed(16, "Roto B", 1.0, true);
    // Null and 0 must not be mixed up: the missing strictness of feed 10 is sent as 5, while the 0
    // of feed 11 is a value of its own and stays 0.
    conn().execute("update alimentos set rigurosidad = null where id = 10");
    conn().execute("update alimentos set rigurosidad = 0 where id = 11");
    conn().execute("update alimentos set inactivo = -1 where id = 14");
    conn().execute("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, sobrante, rigurosidad, "
                   "Total, inactivo) values (20, 'Sobrante', 0.5, 0, 0, 0, -1, 10, 0, 0)");
    auto price = [&](qint64 id, double p) {
        conn().execute("insert into precio_x_alimento (id_ali, fecha, precio, vigente) values (?, ?, ?, -1)",
                       {id, QDate(2024, 1, 1), p});
    };
    price(10, 10);
    price(11, 20);
    // Feed 13 is a concentrate without components, so its own price is the one sent, as 7.250.
    price(13, 7.25);
    price(14, 1234.5);
    // The parts average (60 * 10 + 40 * 20) / 100 = 14, and 14 raised by 10 percent, the 10.0
    // given when feed 12 was created, makes the 15.400 expected below.
    comp(12, 10, 60, 1);
    comp(12, 11, 40, 2);
    comp(15, 10, 0, 1);  // proportions adding up to 0: the look-up fails
    comp(16, 10, 0, 1);

    run(MiembroWeb::Alimentos);

    const QString ins = sent("INSERT INTO productos");
    // Feeds go out from the highest id down. The list opens with 16 and not with 20 because the
    // leftover feed is skipped.
    EXPECT_TRUE(ins.startsWith("INSERT INTO productos (id, descripcion, ms, precio, rigurosidad) values ('16',"))
        << ins.toStdString();
    EXPECT_TRUE(ins.contains("('12','Nucleo','0.95','15.400','10')")) << ins.toStdString();
    EXPECT_TRUE(ins.contains("('10','Maíz ''dulce''','0.88','10.000','5')"));
    EXPECT_TRUE(ins.contains("('11','Soja','0.9','20.000','0')"));
    EXPECT_TRUE(ins.contains("('13','Sin componentes','0.5','7.250','10')"));
    // Prices carry three decimals, a point and no thousands separator; the default locale would
    // group this one as 1.234,500.
    EXPECT_TRUE(ins.contains("('14','Caro','1','1234.500','10')"));
    EXPECT_TRUE(ins.contains("('15','Roto A','1','0.000','10')"));
    EXPECT_TRUE(ins.contains("('1','Agua','0','0.000','10')"));
    EXPECT_FALSE(ins.contains("Sobrante"));
    // The components of 15 and 16 are sent too: a failed price look-up sets the price to 0 but
    // drops neither the feed nor its make-up.
    EXPECT_EQ(sent("INSERT INTO detalle_premezcla"),
              "INSERT INTO detalle_premezcla (id_premezcla, id_producto, proporcion, orden) values "
              "('16','10','0','1'),('15','10','0','1'),('12','11','40','2'),('12','10','60','1')");
    // The failed look-ups: one report, before anything is deleted; then success.
    ASSERT_EQ(boxes().size(), 2);
    // Feeds 15 and 16 both fail, yet they share one report, so there are two boxes in all and the
    // success box is the last.
    EXPECT_EQ(boxes()[1], kWebExitoso);
    EXPECT_EQ(web().db().scalar("select precio from productos where id = '12'").toDouble(), 15.4);
    // Feeds 10 to 16 and water make 8.
    EXPECT_EQ(web().db().scalar("select count(*) from productos").toInt(), 8);
}

// Member D: porms from the lines, 0 without lines, tope 3500, orden = id,
// kg_tc 12.5 under a comma locale; then with nothing, both tables emptied.
TEST_P(WebEdition, RecipesGoWithTheirDryMatterAndLines) {
    feed(10, "Maíz", 0.5);
    feed(11, "Silo", 0.25);
    recipe(3, "Engorde 'A'", true, 48.5);
    recipe(4, "Vacía", false, 0);
    // The dry matter is weighted by ptc, not by porc: 60 * 0.5 + 40 * 0.25 = 40, where the 50/50
    // of porc would give 37.5. The same ptc is sent as porcentaje, cantidad as kg_ms and CTC as
    // kg_tc.
    conn().execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif) values "
                   "(3, 10, 6.25, 50, 1, 12.5, 60, 0), (3, 11, 2, 50, 2, 8, 40, 0)");

    run(MiembroWeb::Recetas);
    successOnly();
    EXPECT_EQ(web().statements().mid(0, 2), (QStringList{"delete from recetas ", "delete from detalle_receta "}));
    EXPECT_EQ(sent("INSERT INTO recetas"),
              "INSERT INTO recetas (id_receta, descripcion, porms, orden, tope, ms_nominal) values "
              "('4','Vacía','0','4','3500','0'),('3','Engorde ''A''','40','3','3500','48.5')");
    EXPECT_EQ(sent("INSERT INTO detalle_receta"),
              "INSERT INTO detalle_receta(id_receta, id_alim, porcentaje, orden, kg_ms, kg_tc) VALUES "
              "('3','11','40','2','2','8'),('3','10','60','1','6.25','12.5')");

    // Lines go before the recipes they point to by id_dieta. With no rows left there is nothing to
    // insert, so the second run sends just the two deletes and still counts as a success.
    conn().execute("delete from detalle_dieta");
    conn().execute("delete from dietas");
    web().clearRequests();
    m_msgs->clear();
    run(MiembroWeb::Recetas);
    successOnly();
    EXPECT_EQ(web().statements(), (QStringList{"delete from recetas ", "delete from detalle_receta "}));
    EXPECT_EQ(web().db().scalar("select count(*) from recetas").toInt(), 0);
    EXPECT_EQ(web().db().scalar("select count(*) from detalle_receta").toInt(), 0);
}

// Stops: a refused account, a local read that fails, the web server gone.
// Nothing is deleted before every batch is built.
TEST_P(WebEdition, RefusalsAndFailuresLeaveTheWebEditionAsItWas) {
    recipe(3, "Engorde", true, 48.5);
    // This old row is the witness: it has to be there still after the first two stops.
    web().db().execute("insert into recetas (id_receta, descripcion) values ('1', 'vieja')");

    // The cloud account holds 'secreto', so the refusal comes from the account check, before a
    // single statement reaches the web edition.
    G().Password_Nube = "otra";
    run(MiembroWeb::Recetas);
    EXPECT_EQ(boxes(), QStringList{"Los datos de usuario o password remotos, no son correctos"});
    EXPECT_TRUE(web().statements().isEmpty());
    G().Password_Nube = "secreto";

    // A company database without the tables: the read fails before any delete.
    m_msgs->clear();
    QTemporaryDir dir;
    // The global connection is pointed at a new, empty SQLite file, whichever engine the test runs
    // on, so reading the recipes fails for lack of tables. m_conn keeps the fixture's database
    // meanwhile.
    G().Conexion_Principal = db::openSqlite(dir.filePath("vacia.mdb"), db::OpenMode::Create);
    run(MiembroWeb::Recetas);
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes()[0].endsWith(" en Procedimiento CmdMigrar_Click de Formulario FrmAlimentos"));
    EXPECT_TRUE(m_msgs->calls().back().title.startsWith("Error "));
    EXPECT_TRUE(web().statements().isEmpty());
    EXPECT_EQ(web().db().scalar("select count(*) from recetas").toInt(), 1);
    // The next stop needs recipe 3 again, since without a recipe no insert would be sent for the
    // fault to hit.
    G().Conexion_Principal = m_conn;

    // The web server stops answering at the first insert.
    m_msgs->clear();
    // No reply at all ends the run with the error box and the network error number. An insert
    // answered with status 500 is different: its table is named and the others are still sent.
    web().addFault("^INSERT INTO recetas", WebFault::noReply());
    run(MiembroWeb::Recetas);
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes()[0].endsWith(" en Procedimiento CmdMigrar_Click de Formulario FrmAlimentos"));
    EXPECT_EQ(m_msgs->calls().back().title, "Error " + QString::number(kNetFail));
}

// A second start while a run yields does nothing.
TEST_P(WebEdition, SecondStartWhileRunningIsRefused) {
    conn().execute("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, direccion, telefono, clave, nick, "
                   "operario, defa) values (1, 'Ana', 'Lopez', 1, '', '', 'x', 'ana', -1, 0)");
    bool tried = false;
    // A zero timer fires once the upload lets the event loop run, so the second start happens
    // inside the first one, on the same thread. The flag tried proves that it fired; otherwise the
    // checks in the lambda could be skipped unnoticed.
    QTimer::singleShot(0, [&] {
        tried = true;
        EXPECT_TRUE(migracionWebEnCurso());
        ui::WaitFrame other;
        // Another group is used so that its statements, had any been sent, could be told from
        // those of the operators.
        migrarWeb(MiembroWeb::Recetas, other);
    });
    run(MiembroWeb::Operarios);
    EXPECT_TRUE(tried);
    EXPECT_FALSE(migracionWebEnCurso());
    successOnly();
    // One request means the refused start did not even get as far as checking the account.
    EXPECT_EQ(cloud().requests().size(), 1);
    EXPECT_TRUE(sent("delete from recetas").isEmpty());
}

// Hundreds of herds and feeds: every herd takes its own reading and share
// from the grouped look-ups, every concentrate its own price (the time is
// measured by the benchmark).
TEST_P(WebEdition, BatchesOfHundredsOfRowsTakeEachRowsOwnValues) {
    // A single transaction holds the roughly 1,500 inserts, so the engine does not commit them one
    // by one.
    db::Transaction tx(conn());
    for (int i = 0; i < 300; ++i) {
        feed(100 + i, QStringLiteral("F%1").arg(i), 0.5, i % 3 == 0);
        conn().execute("insert into precio_x_alimento (id_ali, fecha, precio, vigente) values (?, ?, ?, -1)",
                       {100 + i, QDate(2024, 1, 1), 1.0 + i});
        // Each third feed is a concentrate made wholly of the next feed, which is never a
        // concentrate itself. Feed 397 has a price of 298 of its own but must go out at 299, the
        // price of feed 398, so a look-up that mixes up rows shows at once.
        if (i % 3 == 0) comp(100 + i, 101 + i, 100, 1);
    }
    for (int i = 0; i < 200; ++i) {
        herd(QString::number(i + 1), QStringLiteral("R%1").arg(i), 50, i);
        conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values (?, 1, 10, 100)",
                       {QString::number(i + 1)});
        conn().execute("insert into viajes (id, receta, escenario) values (?, 1, 1)", {i + 1});
        conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden) values (?, ?, 100, 1)",
                       {i + 1, QString::number(i + 1)});
    }
    tx.commit();
    // The batch is built straight from the local database, without either server, so its rows can
    // be checked as text.
    const LoteWeb rodeos = armarLote(MiembroWeb::Rodeos, conn());
    ASSERT_EQ(rodeos.tablas[0].filas.size(), 200);
    // Herd 200 is the one with i = 199: 10 * 100 / 100 = 10 kg per head, 500 for its 50 heads, and
    // the whole share of 100 from its single trip with recipe 1.
    EXPECT_TRUE(rodeos.tablas[0].filas.contains("('200','R199','50','1','10','199','500','Y','N','1','100','2')"));
    EXPECT_EQ(rodeos.tablas[1].filas.size(), 200);
    const LoteWeb alimentos = armarLote(MiembroWeb::Alimentos, conn());
    // The 300 feeds created above plus water.
    ASSERT_EQ(alimentos.tablas[0].filas.size(), 301);
    // Concentrate 397 is made of feed 398 alone, priced 299.
    EXPECT_TRUE(alimentos.tablas[0].filas.contains("('397','F297','0.5','299.000','10')"));
    // With no failed price look-up the optional report stays empty; a value here would mean that
    // some concentrate was sent at 0.
    EXPECT_FALSE(alimentos.avisoPrecios.has_value());
}

// The TEST_P cases above run only through an instantiation, which this line provides for the two
// database engines.
PELLAVO_BOTH_ENGINES(WebEdition);

TEST(WebEditionIds, HerdIdsAreReadByTheirLeadingNumber) {
    // Leading spaces are skipped and reading stops at the first character that is not a digit.
    // Text without a leading number gives 0, and herds named 5 and 5a would share the number 5.
    const std::pair<const char*, qint64> cases[] = {{"07", 7}, {"12", 12}, {" 3", 3}, {"5a", 5}, {"abc", 0}, {"", 0}};
    for (const auto& [text, n] : cases) EXPECT_EQ(numeroDeRodeo(QString::fromUtf8(text)), n) << text;
}

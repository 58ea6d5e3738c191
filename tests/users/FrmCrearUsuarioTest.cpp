// The user accounts screen, driven offscreen, and its ways in.
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include "CellFit.h"
#include "RealInput.h"
#include "core/login/Credentials.h"
#include "core/ui/DraggableFrame.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/MaskedEdit.h"
#include "exchange/WebEditionUpload.h"
#include "shell/MainWindowSupport.h"
#include "shell/TripScreens.h"
#include "shell/UserScreens.h"
#include "trips/planning/FrmViajes.h"
#include "users/FrmCrearUsuario.h"
#include "users/UserAccounts.h"
#include "users/UsersTables.h"

using namespace pellavo;
using pellavo::users::FrmCrearUsuario;
using pellavo::ui::Answer;

namespace {

class UserScreen : public test::MainWindowTest {
protected:
    qint64 count(const QString& sql, const db::Params& p = {}) { return conn().scalar(sql, p).toLongLong(); }
    qint64 addUser(const QString& nick, qint64 dni, bool operario = false) {
        users::Usuario u;
        u.idTipo = 1;
        u.nombre = nick;
        u.apellido = QStringLiteral("Apellido");
        u.dni = dni;
        u.nick = nick;
        u.operario = operario;
        EXPECT_EQ(users::guardarUsuario(conn(), u, {}), "");
        return u.id;
    }
    // Runs open() and closes every users screen it shows; how many showed.
    int opened(const std::function<void()>& open) {
        int shown = 0;
        QTimer probe;
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<FrmCrearUsuario*>(top); s && s->isVisible()) {
                    ++shown;
                    s->close();
                }
        });
        probe.start();
        open();
        return shown;
    }
    void restrictUsers() {
        conn().execute("insert into Tipo_De_Usuario values (2, 'Operador')");
        conn().execute("insert into DetallePerfil select 2, clave, 0 from detalle_menue where comando = 'creus'");
        G().Perfil_Usuario = 2;
    }
};

}  // namespace

// "creus" from the ribbon and the trip editor's operators button open the
// screen; a profile without the entry is refused on both ways.
TEST_F(UserScreen, OpensFromTheRibbonAndTheTripEditorUnlessRestricted) {
    shell::MdiPrincipal& w = load();
    shell::registerUserScreens();
    shell::registerTripScreens();
    shell::Command c;
    c.key = "creus";
    EXPECT_EQ(opened([&] { w.Execute(c); }), 1);
    std::unique_ptr<QWidget> trips(shell::registeredScreen("pres")->factory(&w));
    auto* editor = qobject_cast<planning::FrmViajes*>(trips.get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(opened([&] { editor->abrirLateral(planning::FrmViajes::Lateral::Operarios); }), 1);
    EXPECT_TRUE(messages->calls().isEmpty()) << messages->messageTexts().join("|").toStdString();

    restrictUsers();
    EXPECT_EQ(opened([&] { w.Execute(c); }), 0);
    EXPECT_EQ(opened([&] { editor->abrirLateral(planning::FrmViajes::Lateral::Operarios); }), 0);
    EXPECT_EQ(messages->messageTexts(), QStringList(2, "No tiene acceso a este proceso"));
}

// Add an operator through the screen: mismatched passwords refused, then
// stored hashed, with his tablet password apart; what the web upload sends
// is the tablet password, never the hash.
TEST_F(UserScreen, AddsAnOperatorWithHisTabletPassword) {
    conn().execute("insert into viajes (descripcion) values ('v1')");
    conn().execute("insert into viajes (descripcion) values ('v2')");
    FrmCrearUsuario s;
    s.Form_Load();
    EXPECT_FALSE(s.FrDatos->isEnabled());
    EXPECT_FALSE(s.CmdMigrar->isVisibleTo(&s));
    s.CmdAp_Click();
    EXPECT_EQ(s.Modo, 1);
    EXPECT_TRUE(s.FrPerfil->isEnabled());
    s.TxtDni->setText("30111222");
    s.txtApellido->setText("Juan");
    s.txtNombre->setText("O'Neil");
    s.TxtNick->setText("jo'n");
    EXPECT_FALSE(s.TxtTableta->isVisibleTo(&s));
    s.ChOp->setChecked(true);
    EXPECT_TRUE(s.TxtTableta->isVisibleTo(&s));
    EXPECT_EQ(s.TxtTableta->echoMode(), QLineEdit::Password);
    EXPECT_EQ(s.TxtTableta->maxLength(), 10);

    s.TxtClave->setText("abc");
    s.Txtclave2->setText("abC");
    s.cmdGP_Click();
    EXPECT_EQ(messages->messageTexts(), QStringList{"Los pasword que escribio no son iguales.Reiterelos?"});
    EXPECT_TRUE(s.TxtClave->text().isEmpty());
    s.TxtClave->setText("abc");
    s.Txtclave2->setText("abc");
    s.TxtTableta->setText("t'1");
    s.TxtTableta2->setText("t'2");
    messages->clear();
    s.cmdGP_Click();
    EXPECT_EQ(messages->calls().size(), 1);
    EXPECT_EQ(messages->calls()[0].title, "Clave Tableta");
    EXPECT_EQ(count("select count(*) from usuario"), 0);

    s.TxtTableta->setText("t'1");
    s.TxtTableta2->setText("t'1");
    messages->clear();
    messages->pushAnswer(Answer::No);
    s.cmdGP_Click();
    EXPECT_EQ(messages->calls()[0].text, "Esta seguro de agregar el Usuario");
    EXPECT_EQ(count("select count(*) from usuario"), 0);
    EXPECT_EQ(s.Modo, 1);
    messages->pushAnswer(Answer::Yes);
    s.cmdGP_Click();
    ASSERT_TRUE(s.Id_Usuario);
    const qint64 id = *s.Id_Usuario;
    EXPECT_EQ(s.Modo, 2);
    EXPECT_TRUE(s.CmdEp->isEnabled());
    EXPECT_FALSE(s.cmdGP->isEnabled());
    EXPECT_EQ(count("select count(*) from viajes_operarios where ID_OPE = ?", {id}), 2);
    EXPECT_EQ(users::claveTableta(conn(), id), "t'1");
    EXPECT_TRUE(login::checkCredentials(conn(), "jo'n", "abc", nullptr));
    EXPECT_FALSE(login::checkCredentials(conn(), "jo'n", "t'1", nullptr));
    EXPECT_TRUE(s.TxtTableta->text().isEmpty());

    const QString sent = exchange::armarOperarios(conn()).tablas.at(0).sentencia();
    EXPECT_TRUE(sent.contains("t''1") || sent.contains("t\\'1")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("pbkdf2")) << sent.toStdString();
}

// Ticking "Operario Mixer" shows "Clave Tableta" in room kept for it:
// "Grabar" and "Cancelar" stay where they were, and a click aimed at
// "Grabar" before the tick saves after it.
TEST_F(UserScreen, TabletPasswordRowKeepsItsRoomSoGrabarStaysUnderThePointer) {
    FrmCrearUsuario s;
    s.Form_Load();
    test::showActive(&s);
    s.CmdAp_Click();
    s.TxtDni->setText("30111222");
    s.txtApellido->setText("Juan");
    s.txtNombre->setText("Perez");
    s.TxtNick->setText("jperez");
    s.TxtClave->setText("abc");
    s.Txtclave2->setText("abc");
    QCoreApplication::processEvents();
    const QSize size = s.size();
    const QRect grabar(s.cmdGP->mapTo(&s, QPoint(0, 0)), s.cmdGP->size());
    const QRect cancelar(s.CmdCp->mapTo(&s, QPoint(0, 0)), s.CmdCp->size());
    const QPoint tick = s.ChOp->mapTo(&s, QPoint(8, s.ChOp->height() / 2));
    for (const bool ticked : {true, false, true}) {
        test::clickAt(&s, tick);
        ASSERT_EQ(s.ChOp->isChecked(), ticked);
        EXPECT_EQ(s.TxtTableta->isVisible(), ticked);
        EXPECT_EQ(QRect(s.cmdGP->mapTo(&s, QPoint(0, 0)), s.cmdGP->size()), grabar) << ticked;
        EXPECT_EQ(QRect(s.CmdCp->mapTo(&s, QPoint(0, 0)), s.CmdCp->size()), cancelar) << ticked;
        EXPECT_EQ(s.size(), size) << ticked;
    }
    test::saveShot(&s, "frmCrearUsuario_operario");
    s.TxtTableta->setText("t1");
    s.TxtTableta2->setText("t1");
    messages->pushAnswer(Answer::Yes);
    test::clickAt(&s, grabar.center());
    EXPECT_EQ(messages->messageTexts(), QStringList{"Esta seguro de agregar el Usuario"});
    EXPECT_EQ(count("select count(*) from usuario where nick = 'jperez' and operario <> 0"), 1);
}

// Search, modify and delete by the screen: bad DNIs refused before any
// query, "Modificar" reloads the row it opens and the save and the delete
// work on that row's id.
TEST_F(UserScreen, SearchModifyAndDeleteWorkOnTheRowShown) {
    const qint64 ana = addUser("ana", 111);
    const qint64 beto = addUser("beto", 222);
    FrmCrearUsuario s;
    s.Form_Load();

    for (const char* bad : {"0 or 1=1", "1,5", "-"}) {
        messages->clear();
        s.TxtDni->setText(bad);
        s.CmdBuscar_Click();
        EXPECT_EQ(messages->messageTexts(), QStringList{"Solo Puede Ingresar Numeros"}) << bad;
    }
    messages->clear();
    s.TxtDni->clear();
    s.CmdBuscar_Click();
    EXPECT_EQ(messages->messageTexts(), QStringList{"Debe ingresar un Numero para poder concretar la busqueda"});
    messages->clear();
    s.TxtDni->setText("999");
    s.CmdBuscar_Click();
    EXPECT_EQ(messages->messageTexts(), QStringList{"El Usuario no existe"});
    EXPECT_FALSE(s.CmdMp->isEnabled());

    s.TxtDni->setText("111");
    s.CmdBuscar_Click();
    EXPECT_EQ(s.TxtNick->text(), "ana");
    EXPECT_TRUE(s.TxtClave->text().isEmpty());
    EXPECT_EQ(s.Id_Usuario, ana);
    // The box now names beto: "Modificar" opens beto's row and shows it.
    s.TxtDni->setText("222");
    s.CmdMp_Click();
    EXPECT_EQ(s.Modo, 0);
    EXPECT_EQ(s.TxtNick->text(), "beto");
    EXPECT_EQ(s.Id_Usuario, beto);
    s.txtApellido->setText("Roberto");
    s.TxtDni->setText("111");  // ana's DNI: refused
    messages->clear();
    messages->pushAnswer(Answer::Yes);
    s.cmdGP_Click();
    EXPECT_EQ(messages->messageTexts(),
              (QStringList{"Esta seguro de Modificar el Usuario", "Ya existe otro Usuario con ese DNI"}));
    s.TxtDni->setText("223");
    messages->pushAnswer(Answer::Yes);
    s.cmdGP_Click();
    EXPECT_EQ(users::buscarPorId(conn(), beto)->nombre, "Roberto");
    EXPECT_EQ(users::buscarPorId(conn(), beto)->dni, 223);
    EXPECT_EQ(users::buscarPorId(conn(), ana)->nombre, "ana");

    // A DNI with no row: nothing to modify.
    messages->clear();
    s.TxtDni->setText("555");
    s.CmdMp_Click();
    EXPECT_EQ(messages->messageTexts(), QStringList{"El Usuario a modificar no existe"});

    // The delete takes the user shown (beto), whatever the box says.
    s.TxtDni->setText("223");
    s.CmdBuscar_Click();
    s.TxtDni->setText("111");
    messages->clear();
    messages->pushAnswer(Answer::Yes);
    s.CmdEp_Click();
    EXPECT_EQ(messages->calls()[0].text, " Desea eliminar el Usuario223 ");
    EXPECT_FALSE(users::buscarPorId(conn(), beto));
    EXPECT_TRUE(users::buscarPorId(conn(), ana));
    EXPECT_FALSE(s.CmdEp->isEnabled());

    // Closing while adding asks; No keeps the screen.
    s.show();
    s.CmdAp_Click();
    messages->clear();
    messages->pushAnswer(Answer::No);
    s.close();
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(messages->messageTexts(), QStringList{"Esta seguro de salir sin guardar los cambios???"});
    messages->pushAnswer(Answer::Yes);
    s.close();
    EXPECT_FALSE(s.isVisible());
}

// The users list, the anonymous operator, the pick by the formatted DNI,
// "Migrar al web", and the screen at 1024x768.
TEST_F(UserScreen, ListAnonymousOperatorAndLayout) {
    addUser("ana", 30111222);
    G().Direccion_Migracion = "127.0.0.1:1";
    int uploads = 0;
    FrmCrearUsuario::migrarOperarios() = [&](ui::WaitFrame&, QWidget*) { ++uploads; };
    FrmCrearUsuario s;
    s.resize(1024, 768);
    s.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.CmdMigrar->isVisible());
    s.CmdMigrar->click();
    EXPECT_EQ(uploads, 1);
    FrmCrearUsuario::migrarOperarios() = {};

    s.CmdVer_Click();
    EXPECT_TRUE(s.frtod->isVisible());
    EXPECT_TRUE(s.cmdAnonimo->isVisible());
    EXPECT_EQ(s.ListCli->topLevelItemCount(), 1);
    s.cmdAnonimo->click();
    EXPECT_EQ(messages->messageTexts(), QStringList{"El usuario Anonimo se creo correctamente"});
    EXPECT_FALSE(s.cmdAnonimo->isVisible());
    EXPECT_FALSE(s.LblNotif->isVisible());
    ASSERT_EQ(s.ListCli->topLevelItemCount(), 2);
    QTreeWidgetItem* anon = s.ListCli->topLevelItem(0);
    EXPECT_EQ(anon->text(0), "099");
    EXPECT_EQ(anon->text(1), "-, Anonimo");
    EXPECT_EQ(anon->text(2), "");  // profile 2 is missing
    EXPECT_TRUE(test::cutCells(*s.ListCli).isEmpty()) << test::cutCells(*s.ListCli).join("|").toStdString();
    test::saveShot(&s, "frmCrearUsuario_lista");

    s.ListCli->setCurrentItem(anon);
    s.ListCli_DblClick();
    EXPECT_FALSE(s.frtod->isVisible());
    EXPECT_EQ(s.Id_Usuario, 0);
    EXPECT_TRUE(s.ChOp->isChecked());
    EXPECT_TRUE(s.TxtTableta->isVisible());

    s.CmdAp_Click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::overlappingControls(&s).isEmpty()) << test::overlappingControls(&s).join("|").toStdString();
    EXPECT_LE(s.frameGeometry().height(), 768);
    EXPECT_LE(s.frameGeometry().width(), 1024);
    test::saveShot(&s, "frmCrearUsuario");
    messages->pushAnswer(Answer::Yes);
    s.close();
}

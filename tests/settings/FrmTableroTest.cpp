// The options dialog as the main window opens it (control 508): its load,
// enabling rules, time and score boxes, save, installers and look.
#include <gtest/gtest.h>

#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include "CellFit.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/services/DownloadPage.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/ScriptedMessages.h"
#include "feeds/FeedsDb.h"
#include "settings/CompanySettings.h"
#include "settings/FrmTablero.h"
#include "shell/Dispatch.h"
#include "shell/MdiPrincipal.h"
#include "shell/Panels.h"
#include "shell/SettingsScreens.h"

using namespace pellavo;
using namespace pellavo::settings;

namespace {

// The tests share one SQLite company database, held in a static pointer for the whole suite, while
// the global settings are rebuilt for each test. Whatever a test changes in the globals is undone
// by SetUp and TearDown; rows in the database last until SetUp rewrites them.
class FrmTableroTest : public ::testing::Test {
protected:
    // release() hands ownership to the raw static pointer, so TearDownTestSuite has to delete it.
    static void SetUpTestSuite() { s_db = test::CompanyDb::create(db::Engine::Sqlite).release(); }
    static void TearDownTestSuite() {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override {
        // The reset comes first, since it would wipe the connection and separator set below.
        // loadCompanySettings runs after the update so that it reads the restored row.
        G() = Globals();
        G().Conexion_Principal = s_db->conn;
        G().Tipo_Conexion = "Acces";
        G().Separador_Decimal = ",";
        // SaveFromTheDialog leaves a backup date here; emptying the table makes the date a test
        // reads its own.
        s_db->conn->execute("delete from proximo_bk");
        s_db->conn->execute("update mi_empresa set denominacion = 'Mi Empresa', dias_bk = 7, ala_suc = 0, "
                            "pass_nube = 'secreta', PassBd = 'otra', conexion = 'WEB'");
        loadCompanySettings(*s_db->conn);
        shell::registerSettingsScreens();
    }
    void TearDown() override { G() = Globals(); }

    // Builds the dialog through its registration, as the program does. It gets no parent, so the
    // unique_ptr is its sole owner, and the cast yields null if the factory returns another class.
    std::unique_ptr<FrmTablero> open() {
        const shell::ScreenRegistration* reg = shell::registeredScreen(508);
        EXPECT_NE(reg, nullptr);
        return std::unique_ptr<FrmTablero>(qobject_cast<FrmTablero*>(reg->factory(nullptr)));
    }

    test::ProgramDir m_dir;
    ui::ScopedScriptedMessages m_msgs;
    static test::CompanyDb* s_db;
};
test::CompanyDb* FrmTableroTest::s_db = nullptr;

TEST_F(FrmTableroTest, LoadsWithRulesAndMaskedPasswords) {
    m_dir.write("permisos.ini", "Forzar:No");
    auto f = open();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), "Tablero de Control");
    EXPECT_EQ(f->TabControl1->count(), 6);
    EXPECT_EQ(f->TxtDen->text(), "Mi Empresa");
    EXPECT_EQ(f->TxtDias->text(), "7");
    EXPECT_TRUE(f->ChImp->isChecked());
    EXPECT_EQ(f->TxtBien->text(), "9");
    EXPECT_EQ(f->TxtReg2->text(), "8,9");
    EXPECT_EQ(f->TxtPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f->TxtPassBd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f->TxtPass->text(), "secreta");
    EXPECT_TRUE(f->OptWeb->isChecked());
    EXPECT_FALSE(f->FrOdbc->isEnabled());
    // isHidden() reads the widget's own hidden flag. isVisible() would be false for every control
    // here because the dialog is never shown.
    EXPECT_TRUE(f->Label17->isHidden());
    EXPECT_TRUE(f->CmdProceder->isEnabled());
    EXPECT_EQ(f->DtHasta->date(), QDate::currentDate().addMonths(-6));

    // The score scale follows "Mostrar Alarma de Sucesos", the ODBC frame its option.
    EXPECT_FALSE(f->FrPunt->isEnabled());
    // The fixture stores ala_suc = 0, so neither scale is chosen while the alarm is off.
    EXPECT_FALSE(f->OptPC->isChecked() || f->OptPCD->isChecked());
    f->ChSuc->click();
    EXPECT_TRUE(f->FrPunt->isEnabled());
    f->OptOdbc->click();
    EXPECT_TRUE(f->FrOdbc->isEnabled());
    EXPECT_FALSE(f->Label17->isHidden());
    // setChecked() does not emit clicked, unlike click(), so the handler is called by hand.
    f->ChBack->setChecked(false);
    f->ChBack_Click();
    EXPECT_FALSE(f->GroupBox5->isEnabled());

    // On a server company the space release cannot start.
    G().Tipo_Conexion = "Mysql";
    auto m = open();
    EXPECT_FALSE(m->CmdProceder->isEnabled());
}

TEST_F(FrmTableroTest, TimeAndScoreBoxes) {
    auto f = open();
    struct Case {
        QString typed, shown;
        bool warned;
    };
    // The last two digits are minutes and the rest hours: 930 becomes 09:30 and 45 becomes 00:45.
    // Minute 60 and hour 24 are out of range, so both give 00:00 and a warning, while an empty box
    // stays empty without one.
    for (const Case& c : {Case{"930", "09:30", false}, Case{"45", "00:45", false}, Case{"2460", "00:00", true},
                          Case{"2400", "00:00", true}, Case{"", "", false}}) {
        m_msgs->clear();
        f->DT->setText(c.typed);
        f->DT_LostFocus();
        EXPECT_EQ(f->DT->text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(m_msgs->messageTexts(), c.warned ? QStringList({"Ingrese una Hora Valida"}) : QStringList());
        if (c.warned) EXPECT_EQ(m_msgs->calls()[0].title, "Hora Invalida");
    }
    f->DT->setText("09:30");
    // Entering the box strips the colon and limits it to four digits. Leaving it must lift that
    // limit, since setText cuts text to maxLength and 09:30 needs five characters.
    f->DT_GotFocus();
    EXPECT_EQ(f->DT->text(), "0930");
    EXPECT_EQ(f->DT->maxLength(), 4);

    f->TxtReg1->clear();
    f->scoreBox_LostFocus(f->TxtReg1);
    EXPECT_EQ(f->TxtReg1->text(), "0");
}

TEST_F(FrmTableroTest, SaveFromTheDialog) {
    auto f = open();
    // A bad box: the message, its tab shown, the dialog stays.
    f->TxtDias->setText("abc");
    EXPECT_FALSE(f->cmdgrabar_Click());
    // Tab indexes start at 0, so this is the fourth tab.
    EXPECT_EQ(f->TabControl1->currentIndex(), 3);
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_TRUE(m_msgs->calls()[0].text.contains("Dias:"));
    // 0 is QDialog::Rejected and also the starting value, so it shows that the dialog was not
    // accepted.
    EXPECT_EQ(f->result(), 0);

    f->TxtDias->setText("10");
    // With the comma as decimal separator this is saved as 2.5.
    f->TxtSinST->setText("2,5");
    f->TxtDen->setText("La Aurora");
    f->ChSuc->click();
    EXPECT_TRUE(f->cmdgrabar_Click());
    EXPECT_EQ(f->result(), QDialog::Accepted);
    EXPECT_EQ(G().Nombre_Empresa.toString(), "La Aurora");
    EXPECT_DOUBLE_EQ(G().Dias_Sin_Stock, 2.5);
    EXPECT_EQ(G().Dias_Backup, 10);
    EXPECT_TRUE(G().Mostrar_Grafico);
    // The test picks no scale itself; switching the alarm on is enough for PC to be saved.
    EXPECT_EQ(G().Grafico_Sucesos, "PC");
    // The next backup is today plus the days just typed, kept as text: saved on 5 March with 10
    // days, it reads 15/03 and the year.
    EXPECT_EQ(s_db->conn->scalar("select fecha_bk from proximo_bk").toString(),
              QDate::currentDate().addDays(10).toString("dd/MM/yyyy"));
}

TEST_F(FrmTableroTest, InstallersAndCloudHost) {
    QList<QUrl> opened;
    // Takes the place of the real page opener while in scope, so no browser starts. It is declared
    // after the list it fills and is therefore destroyed before it.
    ScopedPageOpener rec([&](const QUrl& u) {
        opened << u;
        return true;
    });
    // Descargas supplies the host of the installer page, Servidor the one put into the server box.
    m_dir.write("Seteos_Nube.ini", "Servidor: nube.test\r\nDescargas: bajadas.test\r\n");
    auto f = open();

    f->CmdInstODBC_Click();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList({kMySqlClientBuiltIn}));

    // Installed: said, nothing opened even with the installer beside it.
    m_dir.write("Dorvane.exe", "x");
    m_dir.write("Dorvane.msi", "x");
    m_msgs->clear();
    f->CmdSincrio_Click();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList({"Dorvane ya esta instalado en esta pc"}));
    // The .msi stays in the folder, so the .exe alone decides whether the program counts as
    // installed.
    QFile::remove(m_dir.file("Dorvane.exe"));
    // Not installed: the question; No opens nothing, Yes the https page.
    m_msgs->pushAnswer(ui::Answer::No);
    f->CmdSincrio_Click();
    m_msgs->pushAnswer(ui::Answer::Yes);
    f->CmdSincrio_Click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), "https://bajadas.test/actualizaciones/Dorvane.msi");

    // The cloud host into the server box after Yes; asked nothing once there.
    f->TxtServ->setText("otro.test");
    m_msgs->clear();
    m_msgs->pushAnswer(ui::Answer::Yes);
    f->cmdserv_Click();
    EXPECT_EQ(f->TxtServ->text(), "nube.test");
    // No answer is queued for this second click; the box already holds the host, so the count
    // stays at one.
    f->cmdserv_Click();
    EXPECT_EQ(m_msgs->calls().size(), 1);
    EXPECT_EQ(G().Servidor_Nube, "") << "nothing saved";
}

// "Datos Remotos": choosing ODBC or Web Service shows or hides the driver
// note in a room kept for it, so the database boxes stay under the pointer.
TEST_F(FrmTableroTest, ChoosingOdbcMovesNothing) {
    auto f = open();
    f->resize(f->sizeHint().expandedTo(f->size()));
    test::showActive(f.get());
    f->TabControl1->setCurrentIndex(5);
    QApplication::processEvents();
    // Positions are taken relative to the dialog, not the direct parent, so a shift of an
    // enclosing frame shows up too.
    auto where = [&] {
        QList<QRect> out;
        for (QWidget* w : std::initializer_list<QWidget*>{f->FrOdbc, f->TxtNomBd, f->TxtUsBd, f->TxtPassBd,
                                                          f->CmdInstODBC, f->CmdSincrio, f->OptOdbc, f->OptWeb})
            out << QRect(w->mapTo(f.get(), QPoint(0, 0)), w->size());
        return out;
    };
    const QList<QRect> before = where();
    ASSERT_TRUE(f->Label17->isHidden());
    // Clicks near the left end, where a radio button has its indicator.
    test::clickAt(f->OptOdbc, QPoint(8, f->OptOdbc->height() / 2));
    QApplication::processEvents();
    ASSERT_TRUE(f->OptOdbc->isChecked());
    EXPECT_TRUE(f->Label17->isVisible());
    EXPECT_EQ(where(), before);
    // The next click lands in the box under the pointer.
    const QPoint nombre = f->TxtNomBd->mapTo(f.get(), QPoint(10, f->TxtNomBd->height() / 2));
    test::clickAt(f.get(), nombre);
    EXPECT_EQ(QApplication::focusWidget(), f->TxtNomBd);
    test::saveShot(f.get(), QStringLiteral("FrmTablero-6-odbc"));
    test::clickAt(f->OptWeb, QPoint(8, f->OptWeb->height() / 2));
    QApplication::processEvents();
    EXPECT_TRUE(f->Label17->isHidden());
    EXPECT_EQ(where(), before);
    f->close();
}

// Each tab at 1024x768: nothing overlapping.
TEST_F(FrmTableroTest, FitsAt1024x768) {
    auto f = open();
    f->resize(f->sizeHint().expandedTo(f->size()));
    EXPECT_LE(f->width(), 1024);
    EXPECT_LE(f->height(), 768);
    f->show();
    QApplication::processEvents();
    // A tab bar wider than its widget would hide some tabs behind scroll arrows.
    EXPECT_LE(f->TabControl1->tabBar()->sizeHint().width(), f->TabControl1->width()) << "every tab shown";
    for (int i = 0; i < f->TabControl1->count(); ++i) {
        // Each page is made current and its events processed first, so its layout is settled
        // before overlaps are measured.
        f->TabControl1->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_EQ(test::overlappingControls(f->TabControl1->currentWidget()), QStringList()) << i;
        test::saveShot(f.get(), QStringLiteral("FrmTablero-%1").arg(i + 1));
    }
    f->close();
}

}  // namespace

namespace {

// After the dialog closes the main window's panels follow the settings.
TEST_F(FrmTableroTest, MainWindowPanelsFollowTheSettings) {
    shell::MdiPrincipal w;
    w.resize(1024, 768);
    // The window owns the dialog as its parent and deletes it at the end of the test.
    auto* f = new FrmTablero(&w);
    G().Mostrar_Puntaje_Operarios = true;
    G().Mostrar_Alarma_Stock = true;
    G().Mostrar_Grafico = false;
    // Runs the step registered for after closing by hand; the flags come straight from the
    // globals, with no save.
    shell::registeredScreen(508)->after(f);
    EXPECT_FALSE(w.FrAlaPunt->isHidden());
    EXPECT_FALSE(w.FrAlaStock->isHidden());
    EXPECT_TRUE(w.FrAlaGra->isHidden());
    // The right side is the last pixel row of the scores panel: at y 10 and height 100 it is 109,
    // so the stock panel must start at 110 or lower.
    EXPECT_GT(w.FrAlaStock->y(), w.FrAlaPunt->y() + w.FrAlaPunt->height() - 1) << "the stock panel below the scores";
    G().Mostrar_Puntaje_Operarios = false;
    shell::registeredScreen(508)->after(f);
    EXPECT_TRUE(w.FrAlaPunt->isHidden());
    // With the scores hidden, the stock panel moves up into the freed place near the top.
    EXPECT_LT(w.FrAlaStock->y(), 20);
}

}  // namespace

/*
 * Drives the milk production screen end to end: it writes small CSV files, clicks the import
 * buttons or triggers the scan menu, and checks the messages, the stored milkings, the file names
 * and the list. The fixture points the global settings at a temporary folder before a screen is
 * opened, and the screen works from those globals and the fixture's database. Dialogs are
 * scripted, so a path has to be queued before the click that asks for it, and recorded messages
 * pile up until they are cleared.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include "MilkDb.h"
#include "core/ui/DraggableFrame.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "milk/FrmCabProd.h"
#include "shell/Dispatch.h"
#include "shell/MilkScreens.h"
#include "support/CellFit.h"

using namespace pellavo;
using namespace pellavo::milk;
using db::Engine;
using Kind = ui::ScriptedMessages::Kind;

namespace {

// GoogleTest builds a new fixture for each test, so each one gets its own empty folder, which
// QTemporaryDir removes at the end.
class MilkImportScreen : public test::MilkDbTest {
protected:
    void SetUp() override {
        MilkDbTest::SetUp();
        conn().execute("delete from sucesos");
        activity(1, "Tambo");
        // The consumo value '5' is the code that ties this herd to the rows starting with "5" in
        // the files below.
        conn().execute("insert into rodeos (id, descripcion, produce, actividad, cabezas, consumo) "
                       "values ('7', 'Vacas 1', -1, 1, 0, '5')");
        saved = G();
        G().Tipo_Delpo = "delpro";
        G().Ruta_Delpo = folder.path();
        G().Archivo_Delpo = "Ordenes";
        G().Delimitador_Campo = ",";
        G().Delimitador_Decimal = ".";
        G().Actualizar_Cabezas_Delpo = false;
        // A DelPro file is dated by its name, so the test files carry the current day in the form
        // the name rule reads.
        today = QDate::currentDate().toString("yyyyMMdd");
    }
    void TearDown() override {
        G().Tipo_Delpo = saved.Tipo_Delpo;
        G().Ruta_Delpo = saved.Ruta_Delpo;
        G().Archivo_Delpo = saved.Archivo_Delpo;
        MilkDbTest::TearDown();
    }
    std::unique_ptr<FrmCabProd> open() {
        shell::registerMilkScreens();
        const shell::ScreenRegistration* reg = shell::registeredScreen(QStringLiteral("cabprod"));
        EXPECT_TRUE(reg);
        // The factory gets a null parent, so the returned unique_ptr is the screen's only owner.
        // It runs before the unregistering below because reg points to the registration being
        // removed.
        auto* s = qobject_cast<FrmCabProd*>(reg->factory(nullptr));
        shell::unregisterScreen(QStringLiteral("cabprod"));
        return std::unique_ptr<FrmCabProd>(s);
    }
    QString write(const QString& name, const QByteArray& text) {
        QFile f(QDir(folder.path()).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }

    QTemporaryDir folder;
    Globals saved;
    QString today;
};

}  // namespace

// "Importar" shows the frame; "Abrir" without a kind asks for one; a picked
// CSV is read by the company's kind (DelPro here, whichever button), stored
// as the user's milking, the frame hidden and the sync menu popped up, the
// list left as it was; a cancelled dialog ends quietly; a bad file says why.
TEST_P(MilkImportScreen, ImportFrameReadsAPickedFile) {
    auto s = open();
    s->resize(1024, 768);
    // isVisible() is false for any child of a window not yet shown, so without this the checks on
    // the frame would mean nothing.
    s->show();
    EXPECT_FALSE(s->FrDesFin->isVisible());
    s->CmdImportar->click();
    ASSERT_TRUE(s->FrDesFin->isVisible());
    EXPECT_EQ(s->FrDesFin->title(), "Importar Archivo");

    s->CmdAb->click();
    EXPECT_EQ(messages(), QStringList({"Seleccione un tipo de archivo"}));
    EXPECT_TRUE(s->FrDesFin->isVisible());

    s->RadioButton1->click();
    EXPECT_EQ(s->Tipo_Archivo, "Dairy");
    // An empty path stands for a cancelled dialog.
    m_msgs->pushPath(QString());
    s->CmdAb->click();
    EXPECT_FALSE(s->FrDesFin->isVisible());
    EXPECT_EQ(count("Produccion_Lactea"), 0);
    const auto dialogs = m_msgs->calls(Kind::OpenFile);
    // One call, not two: the earlier click without a kind stopped at its message and opened no
    // dialog.
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].text, "Seleccione el Archivo");
    EXPECT_TRUE(dialogs[0].filter.contains("*.csv"));

    // Both rows belong to herd code 5 and are summed: 250.5 + 20 = 270.5, stored as 270 because
    // halves go to the even number. The first row ends in a comma and the last has no line end;
    // both are accepted.
    const QString path = write("Ordenes_" + today + ".csv", "h\r\n5,a,10,250.5,\r\n5,a,2,20");
    m_msgs->pushPath(path);
    s->CmdImportar->click();
    // The kind chosen before the cancelled dialog is still "Dairy", yet the milking is stored as
    // "Delpro", since Tipo_Delpo decides.
    s->CmdAb->click();
    EXPECT_FALSE(s->FrDesFin->isVisible());
    ASSERT_EQ(count("Produccion_Lactea"), 1);
    EXPECT_EQ(scalar("select Turno from Produccion_Lactea").toString(), "Delpro");
    EXPECT_EQ(scalar("select Usuario from Produccion_Lactea").toString(), "Perez, Juan");
    EXPECT_EQ(scalar("select Litros from Detalle_Produccion_Lactea").toInt(), 270);
    EXPECT_TRUE(s->mnu->isVisible());
    s->mnu->hide();
    EXPECT_EQ(s->Report->recordCount(), 0);  // the list waits for "Cargar"
    EXPECT_FALSE(s->FrEspere->isVisible());

    const QString bad = write("Ordenes_" + today + "b.csv", "h\r\n5,a,abc,1\r\n");
    // Cleared so that the single message expected below can only come from this import.
    m_msgs->clear();
    m_msgs->pushPath(bad);
    s->CmdImportar->click();
    s->RadioButton2->click();
    s->CmdAb->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains("línea 2, campo 3 (Cabezas)"));
    EXPECT_EQ(count("Produccion_Lactea"), 1);
    s->mnu->hide();

    // The Excel option offers workbooks and hands the file to the Excel reader.
    const QString notExcel = write("libro.xls", "no es un libro");
    m_msgs->clear();
    m_msgs->pushPath(notExcel);
    s->CmdImportar->click();
    s->RadioButton3->click();
    EXPECT_EQ(s->Tipo_Archivo, "Excel");
    s->CmdAb->click();
    ASSERT_EQ(m_msgs->calls(Kind::OpenFile).size(), 1);
    EXPECT_TRUE(m_msgs->calls(Kind::OpenFile)[0].filter.contains("*.xlsx"));
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(count("Produccion_Lactea"), 1);
    s->mnu->hide();
    s->close();
}

// "Leer Archivo Externo" scans the export folder, renames what it read,
// logs it and reloads the list; a missing folder gives its message and
// leaves the list.
TEST_P(MilkImportScreen, ReadExternalFileScansTheFolder) {
    // The folder scan needs six fields, the last being the pit kilograms, where a picked file
    // needs four.
    write("Ordenes_" + today + ".csv", "h\r\n5,a,10,250,x,1\r\n");
    auto s = open();
    EXPECT_EQ(s->Report->recordCount(), 0);
    s->mnudelP->trigger();
    EXPECT_EQ(count("Produccion_Lactea"), 1);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"--leido--Ordenes_" + today + ".csv"}));
    EXPECT_EQ(scalar("select count(*) from sucesos").toInt(), 1);
    ASSERT_EQ(s->Report->recordCount(), 1);
    EXPECT_EQ(s->Report->record(0)->text(4), "250");

    // A pit recipe in no prescription warns after the file; the head counts
    // report after the scan.
    conn().execute("delete from dietas");
    conn().execute("insert into dietas (descripcion, delpro) values ('Fosa', -1)");
    // Changed with the screen already open: the settings are read at each scan, not once when the
    // screen is built.
    G().Actualizar_Cabezas_Delpo = true;
    write("Ordenes_" + today + "b.csv", "h\r\n5,a,12,300,x,1\r\n");
    s->mnudelP->trigger();
    // Two, not three: the first file now starts with "--leido--" and is passed over.
    EXPECT_EQ(count("Produccion_Lactea"), 2);
    ASSERT_EQ(messages().size(), 2);
    EXPECT_EQ(messages()[0], "No se pudo importar la lectura de racion en fosa por no estar presente la receta en "
                             "una prescripcion");
    EXPECT_EQ(m_msgs->calls()[0].title, "Racion de fosa");
    EXPECT_TRUE(messages()[1].startsWith("Se Actualizaron las cabezas correctamente")) << messages()[1].toStdString();
    // The herd began with 0 heads and takes the 12 of the second file, not the 10 of the first.
    EXPECT_EQ(scalar("select cabezas from rodeos where id = '7'").toInt(), 12);
    G().Actualizar_Cabezas_Delpo = false;
    m_msgs->clear();

    G().Ruta_Delpo = folder.filePath("falta");
    s->mnudelP->trigger();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("no pudo encontrar la ruta de importacion de archivos de Delpro"));

    // The folder is still missing here, yet the message is about the kind, so the kind is checked
    // first.
    G().Tipo_Delpo = QString();
    s->mnudelP->trigger();
    EXPECT_EQ(messages().last(), "No se encontro la definicion de lectura de archivos externos");
}

// The import frame fits over the list at 1024x768.
TEST_P(MilkImportScreen, ImportFrameFitsAt1024x768) {
    if (GetParam() != Engine::Sqlite) GTEST_SKIP() << "one engine is enough for the look";
    auto s = open();
    s->resize(1024, 768);
    s->show();
    s->CmdImportar_Click();
    // Lets pending layout and paint events run before the positions are measured.
    QApplication::processEvents();
    EXPECT_EQ(test::overlappingControls(s->FrDesFin), QStringList());
    const QRect r = s->FrDesFin->geometry();
    EXPECT_TRUE(s->rect().contains(r));
    test::saveShot(s.get(), QStringLiteral("FrmCabProd-import"));
    s->close();
}

// TEST_P bodies run only for the parameters a suite is instantiated with, here the database
// engines.
PELLAVO_BOTH_ENGINES(MilkImportScreen);

/*
 * Drives the modal screen of feed readings per herd and scenario, opened by the key "lec", and
 * compares what the grid shows with what lectura_comederos holds. Three figures are tied together:
 * final = base x reading / 100, so editing one works out another and writes the row. SetUp stores
 * the scenarios and herds, and each test adds its readings before opening the screen, whose grid
 * is loaded at that point. The cloud exchange is a replaceable function shared between tests, so
 * it is emptied before and after each one.
 */
#include <QtCore/QFileInfo>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtTest/QTest>

#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/ScreenFixture.h"
#include "CellFit.h"
#include "Desktop.h"
#include "RealInput.h"
#include "WindowInput.h"
#include "herds/FrmComederos.h"
#include "shell/CatalogueScreens.h"

using namespace pellavo;
using herds::FrmComederos;
using K = FrmComederos;
using ui::Answer;

namespace {

// The doubled quotes belong to the message itself, and the comparison is exact.
const QString kPregunta = QStringLiteral("¿Desea actualizar los ''Kgms/cab'' con los ''Kgms/cab final''?");

class FrmComederosTest : public test::FeedScreenTest {
protected:
    void SetUp() override {
        // The base prepares the company database, so it has to run before the inserts.
        FeedScreenTest::SetUp();
        shell::registerCatalogueScreens();
        herds::sincronizarLecturas() = nullptr;
        conn().execute("insert into actividad (id, descripcion) values (1, 'Feedlot')");
        // Ids and names sort in opposite ways: Verano is 1 and Invierno is 2, which tells ordering
        // by name from ordering by id.
        conn().execute("insert into escenarios (id, descripcion) values (1, 'Verano')");
        conn().execute("insert into escenarios (id, descripcion) values (2, 'Invierno')");
        // Inserted in neither numeric order (9, 10, 100) nor text order (10, 100, 9), so a sorted
        // grid cannot come from the insert order.
        for (const char* id : {"100", "9", "10"})
            conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, actividad) values (?, 1, ?, 50, 1)",
                           {QString::fromLatin1(id), QString(QStringLiteral("Rodeo ") + QString::fromLatin1(id))});
    }
    void TearDown() override {
        // A test may have left a lambda here that refers to its own locals; it must not be called
        // once that test has ended.
        herds::sincronizarLecturas() = nullptr;
        FeedScreenTest::TearDown();
    }
    // The figures are QVariant so that a test can store null, as an empty QVariant().
    void lectura(const QString& id, int escenario, const QVariant& kgcab, const QVariant& porc) {
        conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values (?, ?, ?, ?)",
                       {id, escenario, kgcab, porc});
    }
    // The id is spliced into the SQL, so a caller has to double any quote in it. A missing row
    // gives an empty string, a row of two nulls "/", and numbers come with a point and no padding,
    // as in "12.5/90".
    QString stored(const QString& id, int escenario) {
        const QVariantList r = test::firstRow(
            conn(), "select kgcab, porc from lectura_comederos where id_cor = '" + id + "' and escenario = " +
                        QString::number(escenario));
        return r.isEmpty() ? QString() : r[0].toString() + "/" + r[1].toString();
    }
    static QStringList column(ui::ReportGrid& g, int c) {
        QStringList out;
        for (int i = 0; i < g.rowCount(); ++i) out << g.row(i).text(c);
        return out;
    }
    static QString figures(FrmComederos& s, int row) {
        // Base, reading and final as displayed, with a comma and two decimals; blank cells give
        // "//".
        return s.Report->row(row).text(K::ColKgCab) + "/" + s.Report->row(row).text(K::ColLectura) + "/" +
               s.Report->row(row).text(K::ColFinal);
    }
};

}  // namespace

TEST_F(FrmComederosTest, OpensOnTheFirstScenarioByNameWithHerdsInNumericOrder) {
    // Herd 55 does not exist in rodeos; its reading must still be listed, with the substitute
    // texts for name and activity.
    for (const char* id : {"100", "9", "10", "55"}) lectura(QString::fromLatin1(id), 2, 10.0, 90.0);
    // Belongs to the other scenario, so it must stay out of the grid until that one is chosen.
    lectura(QStringLiteral("9"), 1, 20.0, 100.0);
    // An ASSERT that fails in here leaves only the lambda; openModal then closes the screen and
    // the test goes on.
    openModal<FrmComederos>(QStringLiteral("lec"), [&](FrmComederos& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Lectura de Comederos"));
        ASSERT_EQ(s.CmbEscenario->count(), 2);
        // Invierno comes before Verano by name, so scenario 2 is the one opened.
        EXPECT_EQ(s.CmbEscenario->currentText(), QStringLiteral("Invierno"));
        EXPECT_EQ(s.Escenario_Elegido, 2);
        QStringList captions;
        for (int i = 0; i < s.Report->columnCount(); ++i) captions << s.Report->column(i)->caption();
        EXPECT_EQ(captions, (QStringList{"escenario", "id rodeo", "Rodeo", "KgMS/Cab", "Lectura", "KgMS/Cab/Final",
                                         "Actividad"}));
        EXPECT_FALSE(s.Report->column(K::ColEscenario)->visible());
        // A hidden column still holds its text, which is read through column() below.
        EXPECT_FALSE(s.Report->column(K::ColActividad)->visible());
        for (int c : {K::ColKgCab, K::ColLectura, K::ColFinal}) EXPECT_TRUE(s.Report->column(c)->editable());
        EXPECT_FALSE(s.Report->column(K::ColRodeo)->editable());
        // As text, "10" and "100" would come before "9".
        EXPECT_EQ(column(*s.Report, K::ColIdRodeo), (QStringList{"9", "10", "55", "100"}));
        EXPECT_EQ(column(*s.Report, K::ColRodeo), (QStringList{"Rodeo 9", "Rodeo 10", "Inexistente", "Rodeo 100"}));
        EXPECT_EQ(column(*s.Report, K::ColActividad), (QStringList{"Feedlot", "Feedlot", "Sin Actividad", "Feedlot"}));
        // 10 x 90 / 100 = 9.
        EXPECT_EQ(figures(s, 0), QStringLiteral("10,00/90,00/9,00"));
        // Sorting by name compares text, so "Rodeo 100" lands before "Rodeo 9".
        s.Arrange(K::ColRodeo, s.Report);
        EXPECT_EQ(column(*s.Report, K::ColRodeo), (QStringList{"Inexistente", "Rodeo 10", "Rodeo 100", "Rodeo 9"}));

        // Choosing the other scenario shows its readings only.
        s.CmbEscenario->setCurrentIndex(1);
        s.CmbEscenario_Click();
        EXPECT_EQ(s.Escenario_Elegido, 1);
        EXPECT_EQ(column(*s.Report, K::ColIdRodeo), QStringList{"9"});
        EXPECT_EQ(figures(s, 0), QStringLiteral("20,00/100,00/20,00"));
    });
    // The readings stay in their table, yet the grid must come up empty, since with no scenario
    // the chosen id is 0.
    conn().execute("delete from escenarios");
    openModal<FrmComederos>(QStringLiteral("lec"), [&](FrmComederos& s) {
        EXPECT_EQ(s.CmbEscenario->currentText(), QStringLiteral("No Existen Escenarios"));
        EXPECT_EQ(s.Escenario_Elegido, 0);
        EXPECT_EQ(s.Report->rowCount(), 0);
    });
    EXPECT_TRUE(messages->messageTexts().isEmpty());
}

// A herd with a long name, in either look and at either desktop: the grid
// does not scroll sideways, the three figures and their headings lie inside
// it and only names are cut; a final typed into the long-named herd's row
// through the keyboard is worked out and written.
TEST_F(FrmComederosTest, LongHerdNameLeavesTheFiguresInside) {
    conn().execute("update rodeos set descripcion = 'Novillos pesados lote de terminación norte' where id = '9'");
    lectura(QStringLiteral("9"), 2, 20.0, 100.0);
    lectura(QStringLiteral("10"), 2, 12.5, 100.0);
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect&, const QString& donde) {
        // The same database serves every pass, and the edit below leaves herd 9 at 20/90, so each
        // pass first puts back 20/100.
        conn().execute("update lectura_comederos set kgcab = 20, porc = 100 where id_cor = '9'");
        openModal<FrmComederos>(QStringLiteral("lec"), [&](FrmComederos& s) {
            // Widths and cell positions are only meaningful once the layouts have settled.
            test::settleLayouts();
            test::saveShot(&s, QStringLiteral("FrmComederos-") + donde);
            ASSERT_EQ(s.Report->row(0).text(K::ColIdRodeo), QStringLiteral("9"));
            EXPECT_EQ(test::columnsNotInside(*s.Report), QStringList());
            for (const QString& cut : test::cutCells(*s.Report))
                EXPECT_TRUE(cut.contains(QStringLiteral("/Rodeo: "))) << cut.toStdString();
            ASSERT_TRUE(test::activate(&s));  // the keys go where the focus is
            QTreeView* v = s.Report->view();
            // The click puts the focus on the cell, F2 opens its editor, and Return commits the
            // typed text.
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, test::cellRect(*s.Report, 0, K::ColFinal).center());
            test::systemKey(Qt::Key_F2);
            test::typeText(QStringLiteral("18"));
            test::systemKey(Qt::Key_Return);
            // 18 out of a base of 20 is a reading of 90; the base itself stays.
            EXPECT_EQ(figures(s, 0), QStringLiteral("20,00/90,00/18,00"));
            EXPECT_EQ(stored(QStringLiteral("9"), 2), QStringLiteral("20/90"));
        });
    });
}

TEST_F(FrmComederosTest, EditingOneFigureWorksOutTheOthersAndWritesTheRow) {
    lectura(QStringLiteral("9"), 2, QVariant(), QVariant());
    lectura(QStringLiteral("10"), 2, 20.0, 100.0);
    lectura(QStringLiteral("100"), 2, 0.0, 100.0);
    openModal<FrmComederos>(QStringLiteral("lec"), [&](FrmComederos& s) {
        // Null figures show as blanks, not as 0,00.
        EXPECT_EQ(figures(s, 0), QStringLiteral("//"));
        // A final with no base becomes the base at 100.
        ASSERT_TRUE(s.Report->applyEdit(0, K::ColFinal, QStringLiteral("18")));
        EXPECT_EQ(figures(s, 0), QStringLiteral("18,00/100,00/18,00"));
        EXPECT_EQ(stored("9", 2), QStringLiteral("18/100"));

        // 20 at 90 gives 18; 18 back from 20 gives 90.
        ASSERT_TRUE(s.Report->applyEdit(1, K::ColLectura, QStringLiteral("90")));
        EXPECT_EQ(figures(s, 1), QStringLiteral("20,00/90,00/18,00"));
        EXPECT_EQ(stored("10", 2), QStringLiteral("20/90"));
        // Moves the final to 10 first; otherwise it would already be 18 and the next edit would
        // change nothing.
        ASSERT_TRUE(s.Report->applyEdit(1, K::ColLectura, QStringLiteral("50")));
        ASSERT_TRUE(s.Report->applyEdit(1, K::ColFinal, QStringLiteral("18")));
        EXPECT_EQ(figures(s, 1), QStringLiteral("20,00/90,00/18,00"));
        EXPECT_EQ(stored("10", 2), QStringLiteral("20/90"));

        // A point is the decimal mark; the figure keeps two decimals; a
        // word counts as 0.
        ASSERT_TRUE(s.Report->applyEdit(1, K::ColKgCab, QStringLiteral("12.5")));
        EXPECT_EQ(stored("10", 2), QStringLiteral("12.5/90"));
        ASSERT_TRUE(s.Report->applyEdit(1, K::ColKgCab, QStringLiteral("12,346")));
        // 12.346 is cut to 12,35 on screen, and the table gets the same rounded figure, so the two
        // agree.
        EXPECT_EQ(figures(s, 1), QStringLiteral("12,35/90,00/11,11"));
        EXPECT_EQ(stored("10", 2), QStringLiteral("12.35/90"));
        ASSERT_TRUE(s.Report->applyEdit(1, K::ColLectura, QStringLiteral("mucho")));
        // Only the reading was typed: it becomes 0 and takes the final with it, while the base
        // stays at 12,35.
        EXPECT_EQ(figures(s, 1), QStringLiteral("12,35/0,00/0,00"));
        EXPECT_EQ(stored("10", 2), QStringLiteral("12.35/0"));

        // No final from a base of 0: reported, nothing written or shown.
        EXPECT_FALSE(s.Report->applyEdit(2, K::ColFinal, QStringLiteral("5")));
        ASSERT_EQ(messages->calls().size(), 1);
        EXPECT_TRUE(messages->calls()[0].text.contains(QStringLiteral("report_ValueChanging")));
        EXPECT_EQ(messages->calls()[0].icon, ui::Icon::None);
        EXPECT_EQ(messages->calls()[0].buttons, ui::Buttons::Ok);
        EXPECT_EQ(figures(s, 2), QStringLiteral("0,00/100,00/0,00"));
        EXPECT_EQ(stored("100", 2), QStringLiteral("0/100"));
        messages->clear();
        // A final of 0 keeps the reading and writes the row.
        ASSERT_TRUE(s.Report->applyEdit(2, K::ColFinal, QStringLiteral("0")));
        EXPECT_EQ(figures(s, 2), QStringLiteral("0,00/100,00/0,00"));
        EXPECT_TRUE(messages->calls().isEmpty());

        // A quote in a herd id is bound, not spliced.
        conn().execute("update lectura_comederos set id_cor = 'x''y' where id_cor = '100'");
        // The grid was loaded before the update, so its cell has to be given the new id too; the
        // write finds the row by that id.
        s.Report->record(2)->item(K::ColIdRodeo)->setValue(QStringLiteral("x'y"));
        ASSERT_TRUE(s.Report->applyEdit(2, K::ColKgCab, QStringLiteral("7")));
        EXPECT_EQ(stored("x''y", 2), QStringLiteral("7/100"));
    });
}

TEST_F(FrmComederosTest, FoldTurnsEveryFinalIntoItsBaseWhenAskedYes) {
    lectura(QStringLiteral("9"), 2, 20.0, 90.0);
    // The final is 12.345 x 50 / 100 = 6.1725, which the fold stores as 6.17.
    lectura(QStringLiteral("10"), 2, 12.345, 50.0);
    lectura(QStringLiteral("9"), 1, 30.0, 50.0);
    openModal<FrmComederos>(QStringLiteral("lec"), [&](FrmComederos& s) {
        // The answer is queued before the click, because the message box takes it from the script
        // while the handler runs.
        messages->pushAnswer(Answer::No);
        s.CmdVer_Click();
        ASSERT_EQ(messages->calls().size(), 1);
        EXPECT_EQ(messages->calls()[0].text, kPregunta);
        EXPECT_EQ(messages->calls()[0].buttons, ui::Buttons::YesNo);
        EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Question);
        EXPECT_EQ(figures(s, 0), QStringLiteral("20,00/90,00/18,00"));
        EXPECT_EQ(stored("9", 2), QStringLiteral("20/90"));

        messages->pushAnswer(Answer::Yes);
        s.CmdVer_Click();
        // The final of 18 becomes the base and the reading returns to 100, so the final shown does
        // not move.
        EXPECT_EQ(figures(s, 0), QStringLiteral("18,00/100,00/18,00"));
        EXPECT_EQ(figures(s, 1), QStringLiteral("6,17/100,00/6,17"));
        EXPECT_EQ(stored("9", 2), QStringLiteral("18/100"));
        EXPECT_EQ(stored("10", 2), QStringLiteral("6.17/100"));
        EXPECT_EQ(stored("9", 1), QStringLiteral("30/50"));  // other scenarios untouched
        // The fold must leave no transaction open, as that would keep other users of the database
        // waiting.
        EXPECT_EQ(conn().transactionLevel(), 0);
    });
}

TEST_F(FrmComederosTest, EnterMovesDownAndOpensTheRememberedColumn) {
    for (const char* id : {"9", "10", "100"}) lectura(QString::fromLatin1(id), 2, 20.0, 100.0);
    openModal<FrmComederos>(QStringLiteral("lec"), [&](FrmComederos& s) {
        // Taking the focus records the column in Columna_Actual, which Enter uses afterwards to
        // choose the cell on the next row.
        s.Report_FocusChanged(0, K::ColLectura);
        EXPECT_EQ(s.Columna_Actual, K::ColLectura);
        s.Report->row(0).setSelected(true);
        s.Report_KeyUp(Qt::Key_Tab);  // any other key: nothing
        EXPECT_EQ(s.Report->selectedRows(), QList<int>{0});
        // Selection and focus both pass from row 0 to row 1, in the remembered column.
        s.Report_KeyUp(Qt::Key_Return);
        EXPECT_EQ(s.Report->selectedRows(), QList<int>{1});
        EXPECT_EQ(s.Report->focusedRow(), 1);
        EXPECT_EQ(s.Report->focusedColumn(), K::ColLectura);
        // Row 1 is still selected from the step before, so it is cleared to leave the last row as
        // the only one selected.
        s.Report->clearSelection();
        s.Report->row(2).setSelected(true);
        s.Report_KeyUp(Qt::Key_Enter);  // the last row: only unselected
        EXPECT_TRUE(s.Report->selectedRows().isEmpty());
    });
    EXPECT_TRUE(messages->messageTexts().isEmpty());
}

TEST_F(FrmComederosTest, PrintsTheGridToPdfAndTheCloudCheckReloads) {
    lectura(QStringLiteral("9"), 2, 20.0, 90.0);
    // These four fields are joined with " - " to form the right footer checked below.
    G().Nombre_Empresa = QStringLiteral("La Estancia");
    G().Direccion_Empresa = QStringLiteral("Ruta 5");
    G().Telefono_Empresa = QStringLiteral("123");
    G().Mail_Empresa = QStringLiteral("a@b.c");
    const QString pdf = m_dir.file(QStringLiteral("lecturas.pdf"));
    openModal<FrmComederos>(QStringLiteral("lec"), [&](FrmComederos& s) {
        bool shown = false;
        // The print handler hands its grid to this function, so the test can write a PDF in place
        // of a preview.
        s.vistaPrevia = [&](ui::ReportGrid& g) {
            shown = true;
            EXPECT_TRUE(g.printToPdf(pdf));
        };
        s.CmdImprimir_Click();
        EXPECT_TRUE(shown);
        // The header carries the name of the chosen scenario after the title.
        EXPECT_EQ(s.Report->printHeader(), QStringLiteral("Lectura de Comederos - Invierno"));
        EXPECT_TRUE(s.Report->printHeaderFont().bold());
        EXPECT_EQ(s.Report->printHeaderFont().pointSize(), 12);
        EXPECT_EQ(s.Report->printFooterLeft(), QStringLiteral("Velnor"));
        EXPECT_EQ(s.Report->printFooterRight(), QStringLiteral("La Estancia - Ruta 5 - 123 - a@b.c"));

        // Without the cloud exchange: not available. With it: run quietly,
        // then the grid shows the table again.
        s.cmdLectores_Click();
        EXPECT_EQ(messages->messageTexts(), QStringList{"Pantalla no disponible en esta versión"});
        QList<bool> llamadas;
        herds::sincronizarLecturas() = [&](bool quiet) {
            llamadas << quiet;
            // The wait frame has to be up while the exchange runs and hidden again once it
            // returns.
            EXPECT_TRUE(s.pic->isVisible());
            EXPECT_EQ(s.pic->caption(), QStringLiteral("Sincronizando Lectura de Comederos... Por Favor Espere"));
            // Changes the table behind the screen's back, so the new base appears only if the grid
            // is read again: 30 x 90 / 100 = 27.
            conn().execute("update lectura_comederos set kgcab = 30");
        };
        s.cmdLectores_Click();
        EXPECT_EQ(llamadas, QList<bool>{true});
        EXPECT_FALSE(s.pic->isVisible());
        EXPECT_EQ(figures(s, 0), QStringLiteral("30,00/90,00/27,00"));
    });
    // Shows that the PDF was written with some content; its pages are not examined.
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

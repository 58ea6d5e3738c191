/*
 * Drives the feed catalogue screen against a seeded database and checks both what the grid shows
 * and what ends up stored. Tests open the screen with openModal, act on it inside a callback by
 * editing cells or calling click handlers, and read the tables there or after it closes. Message
 * boxes are scripted: an answer is pushed before the action that asks for it, and the texts shown
 * are read back afterwards. The tests share the feeds, recipe and concentrate laid down by SetUp,
 * so a change to that seed alters expected rows, colours and ids throughout.
 */
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include "CellFit.h"
#include "OtherDesk.h"
#include "ScreenFixture.h"
#include "core/settings/ProgramDir.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "feeds/FeedHistoryPanel.h"
#include "feeds/FrmAlimentos.h"

using namespace pellavo;
using feeds::FrmAlimentos;
using ui::Answer;

namespace {

// Adds feeds with different uses to the feed screen fixture, and helpers that find grid rows by
// description instead of by number, since filters, deletions and added rows shift the numbers.
class FrmAlimentosTest : public test::FeedScreenTest {
protected:
    // Seeds one feed for each kind of use beside water, which is feed 1: Maiz (2) is in the recipe
    // and in the concentrate, Soja (3) in the concentrate alone, Heno (4) in neither. Balanceado
    // (5) is the concentrate itself, with alimento 0, and so stays out of the list of plain feeds.
    void SetUp() override {
        FeedScreenTest::SetUp();
        conn().execute(QStringLiteral("insert into alimentos (id, descripcion, ms, pb, alimento, rigurosidad) values "
                                      "(2, 'Maiz', 0.88, 9, -1, 10), (3, 'Soja', 0.9, 40, -1, 10), "
                                      "(4, 'Heno', 0.85, 12, -1, 10), (5, 'Balanceado', 0.9, 0, 0, 10)"));
        conn().execute(QStringLiteral("update alimentos set concentrado = -1 where id = 5"));
        // Turns the nulls left by the short inserts above into 0, in every row of the table. The
        // where clause keeps values already given, such as Maiz's pb of 9. The column name goes in
        // through arg() because a bound placeholder cannot stand for an identifier.
        for (const char* c : {"pb", "pb_deg", "pb_by", "fda", "fdn", "ee", "tnd", "ed", "em", "eni", "enm", "ca", "p",
                              "mg", "cod_mixer", "adicionado", "Total"})
            conn().execute(QStringLiteral("update alimentos set %1 = 0 where %1 is null").arg(QLatin1String(c)));
        // Recipe 1 holds Maiz as its single line. That one line is what colours Maiz as a recipe
        // feed and what later blocks its deletion.
        conn().execute(QStringLiteral("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) "
                                      "values (1, 'Engorde', ?, 0, 0, 0)"), {QDate(2026, 1, 1)});
        conn().execute(QStringLiteral("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, "
                                      "no_modif) values (1, 2, 5, 100, 1, 4.4, 100, 0)"));
        // Balanceado is half Maiz and half Soja, 50 + 50 = 100, which makes both of them
        // concentrate ingredients.
        conn().execute(QStringLiteral("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values "
                                      "(5, 2, 50, 1, 0), (5, 3, 50, 2, 0)"));
    }
    // Compares the text on display, so a feed renamed in the grid is no longer found under its old
    // name and one that is filtered out gives -1. The index holds only until rows are next removed
    // or reordered.
    static int rowOf(FrmAlimentos& s, const QString& desc) {
        for (int i = 0; i < s.Report->rowCount(); ++i)
            if (s.Report->row(i).text(FrmAlimentos::ColDescripcion) == desc) return i;
        return -1;
    }
    // Keeps the grid's order, so comparing the result with a list checks sorting and filtering at
    // once.
    static QStringList shown(FrmAlimentos& s) {
        QStringList out;
        for (int i = 0; i < s.Report->rowCount(); ++i) out << s.Report->row(i).text(FrmAlimentos::ColDescripcion);
        return out;
    }
    // Replaces the selection instead of adding to it. Each name must be on display, because
    // rowOf's -1 would go straight to row().
    static void select(FrmAlimentos& s, const QStringList& descs) {
        s.Report->clearSelection();
        for (const QString& d : descs) s.Report->row(rowOf(s, d)).setSelected(true);
    }
    // The column is pasted into the statement and has to be a plain column name; the id is bound.
    // A row that does not exist gives an invalid QVariant, which the delete test uses to tell
    // whether a feed is still there.
    QVariant stored(const QString& column, qint64 id) {
        return conn().scalar(QStringLiteral("select ") + column + QStringLiteral(" from alimentos where id = ?"), {id});
    }
};

TEST_F(FrmAlimentosTest, ListsPlainFeedsColouredByUseAndFilters) {
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        EXPECT_EQ(shown(s), (QStringList{"Agua", "Heno", "Maiz", "Soja"}));
        EXPECT_EQ(s.Report->columnCount(), 24);
        // No price row has been seeded for Maiz, and the cell then reads zero with three decimals
        // rather than staying blank.
        EXPECT_EQ(s.Report->row(rowOf(s, "Maiz")).text(FrmAlimentos::ColPrecio), QStringLiteral("0,000"));
        // Takes the colour from the first item of the row's record and converts it to the BGR
        // number in which the screen's colour constants are written.
        auto color = [&](const char* d) {
            return ui::bgrFromColor(s.Report->row(rowOf(s, d)).record()->item(0)->backColor());
        };
        EXPECT_EQ(color("Maiz"), FrmAlimentos::kColorReceta);  // recipe wins over concentrate
        EXPECT_EQ(color("Soja"), FrmAlimentos::kColorConcentrado);
        EXPECT_TRUE(s.cmdagregar->isEnabled());
        EXPECT_FALSE(s.cmdgrabar->isEnabled());
        EXPECT_EQ(s.List->count(), 22);

        struct Case {
            bool diet, mez;
            QStringList rows;
        };
        // The two boxes add up: recipe alone gives Maiz, both give Maiz and Soja, none gives the
        // full list. Concentrate alone gives just Soja although Maiz is an ingredient too, so that
        // filter follows the same precedence as the colours, where use in a recipe comes first.
        for (const Case& c : {Case{true, false, {"Maiz"}}, Case{false, true, {"Soja"}},
                              Case{true, true, {"Maiz", "Soja"}}, Case{false, false, {"Agua", "Heno", "Maiz", "Soja"}}}) {
            s.ChDiet->setChecked(c.diet);
            s.ChMez->setChecked(c.mez);
            s.Filtrar_Alimentos();
            EXPECT_EQ(shown(s), c.rows) << c.diet << c.mez;
        }
    });
}

TEST_F(FrmAlimentosTest, CellChecksMarkRowsAndSaveStoresThem) {
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        const int maiz = rowOf(s, "Maiz");
        struct Case {
            const char* typed;
            const char* shown;
        };
        // Dry matter is kept as a fraction. 85 is taken as a percentage and becomes 0,850, while 1
        // stays 1,000 and is not read as one percent. Point and comma are both accepted as the
        // decimal mark. The last case leaves 0,850 in the cell, the value the refusal below must
        // preserve and the save must store.
        for (const Case& c : {Case{"85", "0,850"}, Case{"0.85", "0,850"}, Case{"1", "1,000"}, Case{"0,85", "0,850"}}) {
            EXPECT_TRUE(s.Report->applyEdit(maiz, FrmAlimentos::ColMs, QString::fromLatin1(c.typed)));
            EXPECT_EQ(s.Report->row(maiz).text(FrmAlimentos::ColMs), QString::fromLatin1(c.shown)) << c.typed;
        }
        // ColGraba is the row's own mark for the save: "1" once an edit has been accepted, "0"
        // while nothing changed. The save button follows from accepted edits too.
        EXPECT_EQ(s.Report->row(maiz).text(FrmAlimentos::ColGraba), QStringLiteral("1"));
        EXPECT_TRUE(s.cmdgrabar->isEnabled());

        // Refused values keep the old one.
        EXPECT_FALSE(s.Report->applyEdit(maiz, FrmAlimentos::ColMs, QStringLiteral("x")));
        EXPECT_EQ(s.Report->row(maiz).text(FrmAlimentos::ColMs), QStringLiteral("0,850"));
        EXPECT_FALSE(s.Report->applyEdit(maiz, FrmAlimentos::ColPb, QStringLiteral("abc")));
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("Solo puede ingresar numeros"));
        // The values on either side of the range, 11 and -1, are refused and 7 is taken; the
        // seeded feeds stand at 10, which is therefore still a legal value.
        EXPECT_FALSE(s.Report->applyEdit(maiz, FrmAlimentos::ColRigurosidad, QStringLiteral("11")));
        EXPECT_FALSE(s.Report->applyEdit(maiz, FrmAlimentos::ColRigurosidad, QStringLiteral("-1")));
        EXPECT_TRUE(s.Report->applyEdit(maiz, FrmAlimentos::ColRigurosidad, QStringLiteral("7")));
        // The comma typed here does not reach the table: the check after the save expects "Maiz
        // partido".
        EXPECT_TRUE(s.Report->applyEdit(maiz, FrmAlimentos::ColDescripcion, QStringLiteral("Maiz, partido")));
        EXPECT_TRUE(s.Report->applyEdit(maiz, FrmAlimentos::ColPrecio, QStringLiteral("120.5")));

        // Water keeps its name and stays unmarked.
        const int agua = rowOf(s, "Agua");
        EXPECT_FALSE(s.Report->applyEdit(agua, FrmAlimentos::ColDescripcion, QStringLiteral("Otra")));
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("No se puede modificar la descripcion del agua"));
        EXPECT_EQ(s.Report->row(agua).text(FrmAlimentos::ColGraba), QStringLiteral("0"));

        // The save asks for confirmation, so the answer has to be waiting before the click handler
        // runs.
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("Datos guardados correctamente"))
            << messages->messageTexts().last().toStdString();
        EXPECT_FALSE(s.cmdgrabar->isEnabled());
    });
    EXPECT_EQ(stored("descripcion", 2).toString(), QStringLiteral("Maiz partido"));
    EXPECT_NEAR(stored("ms", 2).toDouble(), 0.85, 1e-9);
    // The refused "abc" must have left the seeded 9 in the cell, since the save writes the row
    // after that attempt.
    EXPECT_EQ(stored("pb", 2).toDouble(), 9.0);
    EXPECT_EQ(stored("rigurosidad", 2).toInt(), 7);
    // Prices live in their own table, where vigente marks the current one. The typed 120.5 has to
    // arrive there as the current price of feed 2.
    EXPECT_EQ(conn().scalar(QStringLiteral("select precio from precio_x_alimento where id_ali = 2 and vigente <> 0"))
                  .toDouble(), 120.5);
}

TEST_F(FrmAlimentosTest, NewFeedNeedsDryMatterAndFailedSaveLeavesTheGrid) {
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        s.CmdAgregar_Click();
        // The new row goes to the end of the grid. Its id of 0 marks it as not stored yet, and it
        // starts already marked for saving.
        const int nuevo = s.Report->rowCount() - 1;
        EXPECT_EQ(s.Report->row(nuevo).text(FrmAlimentos::ColId), QStringLiteral("0"));
        EXPECT_EQ(s.Report->row(nuevo).text(FrmAlimentos::ColGraba), QStringLiteral("1"));
        EXPECT_FALSE(s.cmdgrabar->isEnabled());  // adding alone enables nothing
        // ASSERT_TRUE leaves only the enclosing lambda when it fails, not the test body; whatever
        // follows openModal would still run.
        ASSERT_TRUE(s.Report->applyEdit(nuevo, FrmAlimentos::ColDescripcion, QStringLiteral("Afrechillo")));
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts().last(),
                  QStringLiteral("El alimento Afrechillo no tiene valor de Materia Seca, este dato es requerido para continuar"));
        // After the refusal the button stays enabled, so the user can fill in the missing value
        // and save again without another edit to wake it up.
        EXPECT_TRUE(s.cmdgrabar->isEnabled());

        // A save that fails rolls back and keeps the grid as it was.
        ASSERT_TRUE(s.Report->applyEdit(nuevo, FrmAlimentos::ColMs, QStringLiteral("50")));
        // With the price table renamed, the save fails on the database side after confirmation.
        // The message then carries the name of the procedure, which sets it apart from a refusal
        // by validation.
        conn().execute(QStringLiteral("alter table precio_x_alimento rename to precio_aparte"));
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_TRUE(messages->messageTexts().last().contains(QStringLiteral("CmdGrabar_Click")));
        // The id must still be 0 after the rollback. Had the grid kept an id handed out by the
        // failed run, the next save would treat the row as an existing feed and find nothing to
        // update.
        EXPECT_EQ(s.Report->row(nuevo).text(FrmAlimentos::ColId), QStringLiteral("0"));
        EXPECT_TRUE(s.cmdgrabar->isEnabled());
        EXPECT_TRUE(s.cmdagregar->isEnabled());
        // The saving flag has to be cleared on the error path as well as on success, and both
        // buttons come back with it.
        EXPECT_FALSE(s.saving());
        EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from alimentos where descripcion = 'Afrechillo'")).toInt(), 0);

        // The same row is saved again without retyping, which works only because the failed run
        // left the grid untouched.
        conn().execute(QStringLiteral("alter table precio_aparte rename to precio_x_alimento"));
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("Datos guardados correctamente"));
        const qint64 id = s.Report->row(nuevo).text(FrmAlimentos::ColId).toLongLong();
        // Feed 5 is the highest id seeded, so a greater one shows that the row was inserted and
        // that the grid took over its new id.
        EXPECT_GT(id, 5);
        EXPECT_EQ(stored("descripcion", id).toString(), QStringLiteral("Afrechillo"));
        // Typed as 50, stored as 0.5 by the same percentage rule as for existing feeds. The new
        // feed also gets alimento -1, the value that plain feeds carry.
        EXPECT_NEAR(stored("ms", id).toDouble(), 0.5, 1e-9);
        EXPECT_EQ(stored("alimento", id).toInt(), -1);
    });
}

TEST_F(FrmAlimentosTest, DeleteGuardsWaterAndFeedsInUse) {
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        // Water in the selection stops the whole request: Heno, which nothing uses, must survive
        // as well.
        select(s, {"Agua", "Heno"});
        messages->pushAnswer(Answer::Yes);
        s.cmdBorrar_Click();
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("No se puede eliminar el Agua"));
        EXPECT_TRUE(stored("id", 4).isValid());

        // A feed in use does not hold back the others. Heno goes, Maiz stays because of recipe 1,
        // and the box names the recipe in its text and the feed in its title.
        select(s, {"Heno", "Maiz"});
        messages->pushAnswer(Answer::Yes);
        s.cmdBorrar_Click();
        EXPECT_TRUE(messages->messageTexts().last().startsWith(
            QStringLiteral("No se puede eliminar el alimento por que pertenece a la Receta: ")));
        EXPECT_EQ(messages->calls().last().title, QStringLiteral("No se puede eliminar el alimento Maiz"));
        EXPECT_FALSE(stored("id", 4).isValid());
        EXPECT_EQ(shown(s), (QStringList{"Agua", "Maiz", "Soja"}));
    });
    // Shows that both deletions asked for confirmation; a refusal given before the question would
    // leave a Yes in the queue.
    EXPECT_EQ(messages->unusedAnswers(), 0);
}

TEST_F(FrmAlimentosTest, VisibleColumnsSurviveAReopen) {
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        // The settings file is already there when the screen has just opened, before any column
        // has been switched.
        EXPECT_TRUE(QFile::exists(programFile(QStringLiteral("Seteos_Alimentos.ini"))));
        // Items are looked up by caption because the list's positions differ from the grid's
        // column numbers. Unchecking one hides its column at once, without a separate apply step.
        for (int i = 0; i < s.List->count(); ++i)
            if (s.List->item(i)->text() == QLatin1String("Stock") || s.List->item(i)->text() == QLatin1String("PB"))
                s.List->item(i)->setCheckState(Qt::Unchecked);
        EXPECT_FALSE(s.Report->column(FrmAlimentos::ColStock)->visible());
        EXPECT_FALSE(s.Report->column(FrmAlimentos::ColPb)->visible());
    });
    QFile f(programFile(QStringLiteral("Seteos_Alimentos.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file lists hidden columns by caption, one per line. It is opened without
    // QIODevice::Text, so the CRLF line ends are compared byte for byte.
    EXPECT_EQ(f.readAll(), QByteArray("Stock\r\nPB\r\n"));
    f.close();
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        EXPECT_FALSE(s.Report->column(FrmAlimentos::ColStock)->visible());
        EXPECT_FALSE(s.Report->column(FrmAlimentos::ColPb)->visible());
        EXPECT_TRUE(s.Report->column(FrmAlimentos::ColMs)->visible());
        EXPECT_EQ(s.List->item(1)->checkState(), Qt::Unchecked);  // Stock
        EXPECT_EQ(s.List->item(0)->checkState(), Qt::Checked);    // Precio $
        // A filter reloads the grid and keeps them hidden.
        s.ChDiet->setChecked(true);
        s.Filtrar_Alimentos();
        EXPECT_FALSE(s.Report->column(FrmAlimentos::ColStock)->visible());
    });
    // A file whose first line names no column hides nothing.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Stock is named in the second line on purpose to be ignored: with an unknown caption in front
    // of it, the column must stay visible.
    f.write("Nada\r\nStock\r\n");
    f.close();
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        EXPECT_TRUE(s.Report->column(FrmAlimentos::ColStock)->visible());
    });
}

TEST_F(FrmAlimentosTest, ExportPrintAndPriceDate) {
    const QString xlsx = m_dir.file(QStringLiteral("alimentos.xlsx"));
    const QString pdf = m_dir.file(QStringLiteral("alimentos.pdf"));
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        // No path has been pushed, which stands for a cancelled dialog. The call still records the
        // suggested name, Alimentos.xlsx in the program folder, and the screen reports through its
        // error message instead of writing a file.
        s.CmdExportar_Click();  // cancelled dialog
        EXPECT_EQ(messages->calls(ui::ScriptedMessages::Kind::SaveFile).last().defaultText,
                  programFile(QStringLiteral("Alimentos.xlsx")));
        EXPECT_TRUE(messages->messageTexts().last().contains(QStringLiteral("CmdExportar_Click")));
        messages->pushPath(xlsx);
        s.CmdExportar_Click();
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral(" Datos exportados en ") + xlsx);

        // Takes the place of the preview window: the grid that CmdImprimir_Click has prepared is
        // printed to a file, and its header and footer can be checked afterwards.
        s.vistaPrevia = [&](ui::ReportGrid& g) { EXPECT_TRUE(g.printToPdf(pdf)); };
        s.CmdImprimir_Click();
        EXPECT_EQ(s.Report->printHeader(), QStringLiteral("Alimentos"));
        EXPECT_TRUE(s.Report->printFooterLeft().startsWith(QStringLiteral("Velnor - ")));

        const int heno = rowOf(s, "Heno");
        QDate shownDate;
        // A calendar that returns 0 counts as cancelled. Heno has no price date, so the calendar
        // is offered today, and the cell must keep its "0".
        s.Mostrar_Calendario = [&](QDate& d) {
            shownDate = d;
            return 0;
        };
        s.Report_ItemButtonClick(heno, FrmAlimentos::ColPrecio);
        EXPECT_EQ(shownDate, QDate::currentDate());
        EXPECT_EQ(s.Report->row(heno).text(FrmAlimentos::ColFecha), QStringLiteral("0"));
        // Returning 1 accepts the date written through the reference. It shows as day/month/year,
        // and the row becomes marked for saving although no cell was typed in.
        s.Mostrar_Calendario = [](QDate& d) {
            d = QDate(2026, 1, 15);
            return 1;
        };
        s.Report_ItemButtonClick(heno, FrmAlimentos::ColPrecio);
        EXPECT_EQ(s.Report->row(heno).text(FrmAlimentos::ColFecha), QStringLiteral("15/01/2026"));
        EXPECT_EQ(s.Report->row(heno).text(FrmAlimentos::ColGraba), QStringLiteral("1"));
        ASSERT_TRUE(s.Report->applyEdit(heno, FrmAlimentos::ColPrecio, QStringLiteral("30")));
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
    });
    // Read after the screen has closed. Sheets count from 0 but rows and columns from 1, so both
    // loops include their upper bound. Heno is searched in every cell, which leaves the test
    // independent of the sheet's layout.
    ui::excel::XlsxReader reader(xlsx);
    const ui::excel::XlsxSheet sheet = reader.sheet(0);
    bool found = false;
    for (int r = 1; r <= sheet.rowCount(); ++r)
        for (int c = 1; c <= sheet.columnCount(); ++c) found = found || sheet.value(r, c).toString() == QLatin1String("Heno");
    EXPECT_TRUE(found);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    // The price of 30 is stored under the date chosen in the calendar, not under the day of the
    // save.
    EXPECT_EQ(conn().scalar(QStringLiteral("select fecha from precio_x_alimento where id_ali = 4 and vigente <> 0")).toDate(),
              QDate(2026, 1, 15));
}

TEST_F(FrmAlimentosTest, HistoryPanelListsAndCorrectsPrescriptionCopies) {
    const QDate hoy = QDate::currentDate();
    // The three dates set up the panel's range: ten and two days ago fall inside it, two years ago
    // falls outside.
    conn().execute(QStringLiteral("insert into prescripcion (id, fecha) values (1, ?), (2, ?), (3, ?)"),
                   {hoy.addDays(-10), hoy.addDays(-2), hoy.addYears(-2)});
    // Prescription 2 holds feed id 2 twice, once as Alimento and once as Mezcla. The second copy
    // shares the id but must be neither listed nor corrected, hence its very different price of
    // 99.
    conn().execute(QStringLiteral("insert into prescripcion_alimentos (id_prescripcion, id_alim, nombre, Tipo, precio, MS) "
                                  "values (1, 2, 'Maiz', 'Alimento', 10, 0.88), (2, 2, 'Maiz', 'Alimento', 11, 0.88), "
                                  "(3, 2, 'Maiz', 'Alimento', 9, 0.88), (2, 2, 'Maiz', 'Mezcla', 99, 0.5)"));
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        select(s, {"Maiz"});
        s.CmdHistorial_Click();
        feeds::FeedHistoryPanel& p = *s.FRMatSec;
        EXPECT_TRUE(p.isVisible());
        EXPECT_EQ(G().Id_Alimento_Historial, 2);
        EXPECT_EQ(p.LblAlim->text(), QStringLiteral("Alimento: Maiz"));
        // Two of the four copies remain: the one from two years ago and the Mezcla one are left
        // out.
        ASSERT_EQ(p.ReportH->rowCount(), 2);
        EXPECT_EQ(p.ReportH->row(0).text(0), QStringLiteral("2"));  // newest first
        EXPECT_EQ(p.ReportH->row(0).text(2), QStringLiteral("11,00"));
        EXPECT_FALSE(p.ReportH->allowEdit());

        // The grid turns 85 into 0,85, but this panel refuses it and asks for a fraction.
        p.TxtMs->setText(QStringLiteral("85"));  // not a fraction
        messages->pushAnswer(Answer::Yes);
        p.cmdModif_Click();
        EXPECT_TRUE(messages->messageTexts().last().startsWith(QStringLiteral("La materia seca debe ser")));

        // One correction goes to every copy listed, not just to the top one: row 0 is checked for
        // the price and row 1 for the dry matter, and the table is checked for prescription 1
        // below.
        p.txtPrecio->setText(QStringLiteral("12,5"));
        p.TxtMs->setText(QStringLiteral("0,8"));
        messages->pushAnswer(Answer::Yes);
        p.cmdModif_Click();
        EXPECT_EQ(p.ReportH->row(0).text(2), QStringLiteral("12,50"));
        EXPECT_EQ(p.ReportH->row(1).text(3), QStringLiteral("0,80"));
    });
    // Tipo is part of the look-up because prescription 2 has two rows for the same feed, and the
    // prescription number alone would not say which price comes back.
    auto copia = [&](int presc, const char* tipo) {
        return conn().scalar(QStringLiteral("select precio from prescripcion_alimentos where id_prescripcion = ? and Tipo = ?"),
                             {presc, QString::fromLatin1(tipo)}).toDouble();
    };
    EXPECT_EQ(copia(1, "Alimento"), 12.5);
    EXPECT_EQ(copia(3, "Alimento"), 9.0);  // out of range
    EXPECT_EQ(copia(2, "Mezcla"), 99.0);
}

}  // namespace

namespace {

TEST_F(FrmAlimentosTest, PurchaseBatchesHangUnderTheirFeedAndCannotBeEdited) {
    // Supplies the stock figures directly, keyed by feed id, so no movements need to be seeded.
    // Soja gets a balance of 1500 and two purchases: the first has nothing left, the second 1500
    // of 2000, which adds up to the balance.
    feeds::setStockCatalogo([](db::Connection&) {
        std::unordered_map<qint64, feeds::StockVista> out;
        out[3].saldo = 1500;
        out[3].lotes = {{QDate(2026, 1, 2), 1000, 0, 10.5}, {QDate(2026, 2, 3), 2000, 1500, 11}};
        return out;
    });
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        const int soja = rowOf(s, "Soja");
        ui::ReportRecord* rec = s.Report->row(soja).record();
        EXPECT_EQ(rec->text(FrmAlimentos::ColStock), QStringLiteral("1.500"));
        // Two batches give three children, because child 0 is a heading row with its own captions
        // and grey background. The batches follow in the order supplied.
        ASSERT_EQ(rec->childCount(), 3);
        EXPECT_EQ(rec->child(0)->text(1), QStringLiteral("Cantidad Restante"));
        EXPECT_EQ(ui::bgrFromColor(rec->child(0)->item(1)->backColor()), 0xE0E0E0);
        EXPECT_EQ(rec->child(1)->text(1), QStringLiteral("0 Kg"));
        EXPECT_EQ(rec->child(2)->text(2), QStringLiteral("11,000 $"));
        EXPECT_EQ(rec->child(2)->text(4), QStringLiteral("03/02/2026"));
        s.Report->row(soja).setExpanded(true);
        // Expanding the record gives its children row numbers of their own: soja + 1 is the
        // heading and soja + 2 the first batch. Without the expansion this index would not point
        // at a batch.
        EXPECT_FALSE(s.Report->applyEdit(soja + 2, 1, QStringLiteral("5")));
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("No se pueden modificar estos datos"));
        // The refused edit on a child must not mark the parent feed for saving.
        EXPECT_EQ(rec->text(FrmAlimentos::ColGraba), QStringLiteral("0"));

        // Leaving with unsaved edits asks; No keeps the screen open.
        ASSERT_TRUE(s.Report->applyEdit(soja, FrmAlimentos::ColPb, QStringLiteral("41")));
        // Both ways out have to ask, close() as well as reject(), so each one gets its own No.
        messages->pushAnswer(Answer::No);
        EXPECT_FALSE(s.close());
        messages->pushAnswer(Answer::No);
        s.reject();  // the close box's way out
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("¿Esta seguro de salir sin guardar los cambios?"));
        // Left for the moment the callback returns and the screen is closed with the edit still
        // pending. The check for unused answers confirms that this third question was asked.
        messages->pushAnswer(Answer::Yes);
    });
    EXPECT_EQ(messages->unusedAnswers(), 0);
    // Leaving with Yes drops the typed 41, and the seeded 40 remains.
    EXPECT_EQ(conn().scalar(QStringLiteral("select pb from alimentos where id = 3")).toDouble(), 40.0);
}

}  // namespace

namespace {

// The catalogue shows the price the FIFO pass leaves current: saving the row
// then keeps it. Feed Heno at 10, its head lot at 15 used up by a balance of
// 380 (500 at the last pass, 100 left in the head lot, 300 in the next).
TEST_F(FrmAlimentosTest, PriceIsReadAfterTheFifoPassAndASaveKeepsIt) {
    // Set before the screen opens, because the catalogue's stock and prices are worked out while
    // it loads.
    G().Stock_Fifo = true;
    conn().execute(QStringLiteral("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) "
                                  "values (4, ?, 3, 10, -1)"),
                   {QDate(2026, 1, 1)});
    conn().execute(QStringLiteral("insert into Movimientos_Stock (Descripcion, N_Operacion, Fecha, Ingreso, Egreso, "
                                  "Compra, Produccion, Recuento, TotKg, TotPre) "
                                  "values ('x', '00000001', ?, -1, 0, -1, 0, 0, '', '')"),
                   {QDate(2026, 1, 2)});
    // lastInsertId() refers to the movement inserted just above; another insert in between would
    // tie this line to the wrong parent. The total agrees with its parts: 380 x 11 = 4180.
    conn().execute(QStringLiteral("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, Total, "
                                  "Nombre) values (?, 4, 380, 11, 4180, 'x')"),
                   {conn().lastInsertId()});
    // Between the last pass and now the stock fell by 500 - 380 = 120, more than the 100 left in
    // the first lot. The lot prices, 15 and 18, differ from the stored 10 and from the movement's
    // 11, so the price on display tells where it came from.
    conn().execute(QStringLiteral("insert into stock_compra (id_compra, id_alim, fecha_compra, STK_FECHA, "
                                  "STOCK_COMPRA, restante, precio_uni) values (0, 4, ?, 500, 100, 100, 15), "
                                  "(0, 4, ?, 500, 300, 300, 18)"),
                   {QDate(2026, 1, 2), QDate(2026, 1, 3)});
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        const int heno = rowOf(s, "Heno");
        EXPECT_EQ(s.Report->row(heno).text(FrmAlimentos::ColStock), QStringLiteral("380"));
        EXPECT_EQ(s.Report->row(heno).text(FrmAlimentos::ColPrecio), QStringLiteral("15,000"));
        // Only pb is edited, yet saving the row also deals with its price. A price of 10 read
        // before the pass would be written back here over the 15.
        ASSERT_TRUE(s.Report->applyEdit(heno, FrmAlimentos::ColPb, QStringLiteral("13")));
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("Datos guardados correctamente"));
    });
    EXPECT_EQ(conn().scalar(QStringLiteral("select precio from precio_x_alimento where id_ali = 4 and vigente <> 0"))
                  .toDouble(),
              15.0);
    // The seeded row at 10 stays as history beside the one at 15, and no further row is added for
    // a price that did not change.
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from precio_x_alimento where id_ali = 4")).toInt(), 2);
}

// A number typed in a price cell under either decimal mark: "." is a decimal
// mark where "," is the locale's, the cell's own grouping reads back, and
// anything else is refused with the cell's message, the old value kept.
TEST_F(FrmAlimentosTest, TypedPricesReadOneWayUnderBothDecimalMarks) {
    // One row per typed text, with the outcome under each decimal mark. 1234,5 is fine under the
    // comma but refused under the point, where dropping the comma as grouping would turn it into
    // 12345.
    struct Case {
        const char* typed;
        const char* comma;  // cell shown afterwards; nullptr: refused
        const char* point;
    };
    const Case cases[] = {
        {"1234.5", "1.234,500", "1,234.500"},
        {"1234,5", "1.234,500", nullptr},
        {"1.234,5", "1.234,500", nullptr},
        {"abc12.5x-", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const char* mark : {",", "."}) {
        SCOPED_TRACE(mark);
        // Set before the screen opens, so the cells are formatted and read under the same mark
        // from the start.
        G().Separador_Decimal = QString::fromLatin1(mark);
        openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
            const int maiz = rowOf(s, "Maiz");
            for (const Case& c : cases) {
                const char* shown = *mark == ',' ? c.comma : c.point;
                // Every case starts from a price of 7, so a refused text is compared with a known
                // old value and not with what the case before it left behind.
                ASSERT_TRUE(s.Report->applyEdit(maiz, FrmAlimentos::ColPrecio, QStringLiteral("7")));
                const QString before = s.Report->row(maiz).text(FrmAlimentos::ColPrecio);
                // Clearing the messages lets the comparison below cover this edit alone: an
                // accepted text must say nothing and a refused one must give exactly one message.
                messages->clear();
                const bool taken = s.Report->applyEdit(maiz, FrmAlimentos::ColPrecio, QString::fromLatin1(c.typed));
                EXPECT_EQ(taken, shown != nullptr) << c.typed;
                EXPECT_EQ(s.Report->row(maiz).text(FrmAlimentos::ColPrecio),
                          shown ? QString::fromLatin1(shown) : before)
                    << c.typed;
                EXPECT_EQ(messages->messageTexts(),
                          shown ? QStringList() : QStringList{QStringLiteral("Solo puede ingresar numeros")})
                    << c.typed;
                // The cell as shown is what a save stores.
                if (shown) {
                    EXPECT_DOUBLE_EQ(CDbl(s.Report->row(maiz).text(FrmAlimentos::ColPrecio)), 1234.5);
                }
            }
            // The last case was refused and left 7 in the cell, so the price is typed once more
            // before saving. The point is used because it is accepted under both marks.
            ASSERT_TRUE(s.Report->applyEdit(maiz, FrmAlimentos::ColPrecio, QStringLiteral("1234.5")));
            messages->pushAnswer(Answer::Yes);
            s.CmdGrabar_Click();
            EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("Datos guardados correctamente"));
        });
        EXPECT_EQ(conn().scalar(QStringLiteral("select precio from precio_x_alimento where id_ali = 2 and vigente <> 0"))
                      .toDouble(),
                  1234.5);
    }
}

// A feed deleted by another desk after the catalogue was loaded is not
// stored again as a new feed: the whole save is refused.
TEST_F(FrmAlimentosTest, FeedDeletedElsewhereIsNotInsertedAgain) {
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        // Two rows are marked for saving, of which only Heno will be missing. Soja shows whether
        // the save is all or nothing.
        ASSERT_TRUE(s.Report->applyEdit(rowOf(s, "Heno"), FrmAlimentos::ColPb, QStringLiteral("13")));
        ASSERT_TRUE(s.Report->applyEdit(rowOf(s, "Soja"), FrmAlimentos::ColPb, QStringLiteral("41")));
        // Runs after the grid has loaded, so Heno's row still carries id 4 while the table no
        // longer has it.
        conn().execute(QStringLiteral("delete from alimentos where id = 4"));  // another desk
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("El alimento a modificar ya no existe"));
        EXPECT_TRUE(s.cmdgrabar->isEnabled());
        EXPECT_FALSE(s.saving());
    });
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from alimentos where descripcion = 'Heno'")).toInt(), 0);
    EXPECT_EQ(stored("pb", 3).toDouble(), 40.0);  // nothing written
    // Prices belong to the same transaction as the feeds, so the refused save leaves no price row
    // either.
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from precio_x_alimento")).toInt(), 0);
}

// Boxes come after the transaction: the delete says its refusals before it
// begins, and what the save's recalculations report waits for the commit.
TEST_F(FrmAlimentosTest, NoBoxIsUpWhileATransactionIsOpen) {
    QStringList insideTransaction;
    // Called for each message box. A level other than 0 means that the box appeared while the
    // transaction was open, holding its locks until the user answered; the text is kept to name
    // the culprit if the test fails.
    messages->setOnMsgBox([&](const ui::ScriptedMessages::Call& c) {
        if (conn().transactionLevel() != 0) insideTransaction << c.text;
    });
    // A recipe of fixed dry matter with a nominal, one of whose lines has no
    // amount: recalculating it after Soja's dry matter changes reports an error.
    conn().execute(QStringLiteral("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) "
                                  "values (2, 'Lecheras', ?, -1, 40, 0)"), {QDate(2026, 1, 1)});
    conn().execute(QStringLiteral("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, "
                                  "no_modif) values (2, 3, 5, 50, 1, 5.5, 50, 0), (2, 1, null, 50, 2, 4, 50, 0)"));
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        // Heno can be deleted and Maiz cannot, so the request involves both a real deletion and a
        // refusal box, the mix in which a box could come up at the wrong moment.
        select(s, {"Heno", "Maiz"});
        messages->pushAnswer(Answer::Yes);
        s.cmdBorrar_Click();
        EXPECT_TRUE(messages->messageTexts().last().startsWith(
            QStringLiteral("No se puede eliminar el alimento por que pertenece a la Receta: ")));

        ASSERT_TRUE(s.Report->applyEdit(rowOf(s, "Soja"), FrmAlimentos::ColMs, QStringLiteral("80")));
        messages->pushAnswer(Answer::Yes);
        const qsizetype before = messages->messageTexts().size();
        s.CmdGrabar_Click();
        // The first new text is the save's own question, so before + 1 skips it. What remains must
        // begin with the recalculation's report and end with the success message.
        const QStringList shown = messages->messageTexts().mid(before + 1);
        ASSERT_GE(shown.size(), 2) << shown.join(u'|').toStdString();
        EXPECT_TRUE(shown.first().contains(QStringLiteral("Calcular"))) << shown.first().toStdString();
        EXPECT_EQ(shown.last(), QStringLiteral("Datos guardados correctamente"));
    });
    // Checked once at the end, so it covers the boxes of the deletion and of the save alike.
    EXPECT_TRUE(insideTransaction.isEmpty()) << insideTransaction.join(u'|').toStdString();
    // The error reported by the recalculation does not undo the save: 80 is stored as 0.8.
    EXPECT_NEAR(stored("ms", 3).toDouble(), 0.8, 1e-9);
}

// A save another desk keeps out through every run: the error alone is said.
// What a recalculation reported in the last run, rolled back with it, is
// dropped, and nothing is stored.
TEST_F(FrmAlimentosTest, ASaveKeptOutSaysItsErrorAlone) {
    // Recalculating this recipe after Soja's dry matter changes reports an
    // error (a line without amount), held for the end of the transaction.
    conn().execute(QStringLiteral("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) "
                                  "values (2, 'Lecheras', ?, -1, 40, 0)"), {QDate(2026, 1, 1)});
    conn().execute(QStringLiteral("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, "
                                  "no_modif) values (2, 3, 5, 50, 1, 5.5, 50, 0), (2, 1, null, 50, 2, 4, 50, 0)"));
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        ASSERT_TRUE(s.Report->applyEdit(rowOf(s, "Soja"), FrmAlimentos::ColMs, QStringLiteral("80")));
        // Works through two more connections to the same database file, so the lock met by the
        // save is a real one between connections.
        test::KeptOutOnce desks(db::openSqlite(m_path), db::openSqlite(m_path));
        desks.hold({}, false);
        messages->pushAnswer(Answer::Yes);
        const qsizetype before = messages->calls().size();
        // The screen saves through the global main connection, which is swapped for the blocked
        // one during this single call and put back before anything else uses it.
        const std::shared_ptr<db::Connection> own = G().Conexion_Principal;
        G().Conexion_Principal = desks.shared();
        s.CmdGrabar_Click();
        G().Conexion_Principal = own;
        // Each permitted attempt was used up before the save gave in; the count comes from the
        // default RetryPolicy, so a change there needs no change here.
        EXPECT_EQ(desks.runs(), db::RetryPolicy{}.attempts);
        const QStringList shown = messages->messageTexts().mid(before + 1);
        // One text after the question: the report from recalculating Lecheras, repeated in each
        // run, must not come out along with the lock error.
        ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
        EXPECT_TRUE(shown[0].contains(db::lockGiveUpText(db::Engine::Sqlite, db::RetryPolicy{}.attempts)))
            << shown[0].toStdString();
        EXPECT_TRUE(shown[0].endsWith(QStringLiteral(" en procedimiento CmdGrabar_Click de Formulario FrmAlimentos")))
            << shown[0].toStdString();
        EXPECT_TRUE(s.cmdgrabar->isEnabled());
    });
    EXPECT_NEAR(stored("ms", 3).toDouble(), 0.9, 1e-9);

    // Rolled back for a row without dry matter after Soja: its reason alone.
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        ASSERT_TRUE(s.Report->applyEdit(rowOf(s, "Soja"), FrmAlimentos::ColMs, QStringLiteral("80")));
        s.CmdAgregar_Click();
        // The new row comes after Soja in the grid, so Soja has been handled, recalculation
        // included, by the time the missing dry matter stops the save.
        const int nuevo = s.Report->rowCount() - 1;
        ASSERT_TRUE(s.Report->applyEdit(nuevo, FrmAlimentos::ColDescripcion, QStringLiteral("Afrechillo")));
        messages->pushAnswer(Answer::Yes);
        const qsizetype before = messages->calls().size();
        s.CmdGrabar_Click();
        const QStringList shown = messages->messageTexts().mid(before + 1);
        EXPECT_EQ(shown, QStringList{QStringLiteral("El alimento Afrechillo no tiene valor de Materia Seca, este dato "
                                                    "es requerido para continuar")});
    });
    EXPECT_NEAR(stored("ms", 3).toDouble(), 0.9, 1e-9);
}

}  // namespace

namespace {

// The history panel's price under either decimal mark: "." is a decimal
// mark where "," is the locale's; anything else is refused, nothing stored.
TEST_F(FrmAlimentosTest, HistoryPanelPriceReadsOneWayUnderBothDecimalMarks) {
    conn().execute(QStringLiteral("insert into prescripcion (id, fecha) values (1, ?)"),
                   {QDate::currentDate().addDays(-2)});
    conn().execute(QStringLiteral("insert into prescripcion_alimentos (id_prescripcion, id_alim, nombre, Tipo, precio, MS) "
                                  "values (1, 2, 'Maiz', 'Alimento', 10, 0.88)"));
    // Here the accepted texts all mean 1234.5, so a yes or no per decimal mark is enough, unlike
    // the grid test that also compares the formatted cell.
    struct Case {
        const char* typed;
        bool comma;  // taken as 1234.5
        bool point;
    };
    const Case cases[] = {
        {"1234.5", true, true}, {"1234,5", true, false}, {"1.234,5", true, false},
        {"abc12.5x-", false, false}, {"", false, false},
    };
    auto precio = [&] {
        return conn().scalar(QStringLiteral("select precio from prescripcion_alimentos where id_prescripcion = 1"))
            .toDouble();
    };
    for (const char* mark : {",", "."}) {
        SCOPED_TRACE(mark);
        G().Separador_Decimal = QString::fromLatin1(mark);
        openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
            select(s, {"Maiz"});
            s.CmdHistorial_Click();
            feeds::FeedHistoryPanel& p = *s.FRMatSec;
            for (const Case& c : cases) {
                const bool taken = *mark == ',' ? c.comma : c.point;
                // Puts the price back to 10 before each case. Otherwise a refused text would find
                // the 1234.5 of an earlier case and look as if it had been accepted.
                conn().execute(QStringLiteral("update prescripcion_alimentos set precio = 10"));
                p.txtPrecio->setText(QString::fromLatin1(c.typed));
                messages->pushAnswer(Answer::Yes);
                p.cmdModif_Click();
                EXPECT_EQ(precio(), taken ? 1234.5 : 10.0) << c.typed;
                if (!taken) {
                    // Both refusals leave the price alone but say different things: text that is
                    // not a number is called invalid, while an empty box counts as nothing to
                    // change.
                    EXPECT_TRUE(messages->messageTexts().last().startsWith(
                        *c.typed ? QStringLiteral("El precio ingresado no es válido")
                                 : QStringLiteral("No se modifico nada")))
                        << c.typed;
                }
            }
        });
    }
}

}  // namespace

TEST_F(FrmAlimentosTest, EveryCellShowsWholeAt1024x768AndWhenPrinted) {
    // Fills Soja's row with a long description and numbers that use many decimals, so the columns
    // are tested with wide contents instead of the short seeded ones.
    conn().execute(QStringLiteral(
        "update alimentos set descripcion = 'Expeller de soja de alta proteina', ms = 0.8765, pb = 44.125, "
        "pb_deg = 61.25, pb_by = 38.75, fda = 12.5, fdn = 24.375, ee = 1.875, tnd = 81.5, ed = 3.5875, em = 2.9375, "
        "eni = 1.9875, enm = 2.0125, ca = 0.3125, p = 0.6875, mg = 0.2875, Consumo = 'EXP-SOJA-01' where id = 3"));
    // A price in the millions needs two grouping marks and three decimals, which makes it a
    // demanding value for the price column.
    conn().execute(QStringLiteral("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) values "
                                  "(3, ?, 3, 1234567.5, -1)"),
                   {QDate(2026, 1, 2)});
    const QString pdf = m_dir.file("alimentos.pdf");
    QStringList texts;
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        s.resize(1024, 768);
        // The new size takes effect through events, so they are processed before widths are
        // measured. The same holds after each later resize.
        QCoreApplication::processEvents();
        s.Report->expandAll();
        test::saveShot(&s, QStringLiteral("FrmAlimentos"));
        EXPECT_EQ(test::cutCells(*s.Report), QStringList());
        // Taken at the smaller size with all records expanded, and kept outside the callback to be
        // compared with the printed text at the end. The assertion after it makes sure that the
        // long description is among them.
        texts = test::shownTexts(*s.Report);
        ASSERT_TRUE(texts.contains(QStringLiteral("Expeller de soja de alta proteina")));

        // A larger window shows more: the columns fill the grid.
        s.resize(1400, 768);
        QCoreApplication::processEvents();
        QHeaderView* h = s.Report->view()->header();
        // The columns together must reach the width of the visible area; one pixel is allowed for
        // rounding.
        EXPECT_GE(h->length(), s.Report->view()->viewport()->width() - 1);
        EXPECT_EQ(test::cutCells(*s.Report), QStringList());

        // The user's own width stays while the screen is open, reloads included.
        const int desc = FrmAlimentos::ColDescripcion;
        // Stands for the user dragging the column edge; 333 is easy to recognise if it survives.
        // The resize and the reload that follow both redistribute widths and must leave this one
        // alone.
        h->resizeSection(desc, 333);
        QCoreApplication::processEvents();
        s.resize(1024, 768);
        QCoreApplication::processEvents();
        EXPECT_EQ(h->sectionSize(desc), 333);
        // No edit is pending, so the cancel button is enabled by hand before its handler is called
        // to reload the grid.
        s.cmdcancelar->setEnabled(true);
        s.CmdCancelar_Click();
        QCoreApplication::processEvents();
        EXPECT_EQ(s.Report->view()->header()->sectionSize(desc), 333);

        s.CmdHistorial->click();
        QCoreApplication::processEvents();
        test::saveShot(&s, QStringLiteral("FrmAlimentos-historial"));
        EXPECT_EQ(test::cutCells(*s.FRMatSec->ReportH), QStringList());

        s.vistaPrevia = [&](ui::ReportGrid& g) { EXPECT_TRUE(g.printToPdf(pdf)); };
        s.CmdImprimir->click();
    });
    // Each text seen on the screen has to turn up in the PDF, so a cell cut off in print shows up
    // here even if it was whole in the window.
    EXPECT_EQ(test::missingFromPrint(texts, test::pdfText(pdf)), QStringList());
}

// The nutrient columns (width 40 each) share the grid's room alike: "PB",
// whose caption is the narrowest, opens as wide as the others of short
// caption at both desktop sizes, every time the screen opens; none of them
// takes the spare room for itself.
TEST_F(FrmAlimentosTest, NutrientColumnsOpenAlikeAtBothSizes) {
    // Columns are addressed by their distance from PB and Mg, so a nutrient column inserted or
    // moved between them shifts these offsets. The captions in the failure text show which columns
    // were really measured.
    const int cortas[] = {FrmAlimentos::ColPb, FrmAlimentos::ColPb + 5 /* EE */, FrmAlimentos::ColPb + 7 /* ED */,
                          FrmAlimentos::ColPb + 8 /* EM */, FrmAlimentos::ColMg - 2 /* Ca */,
                          FrmAlimentos::ColMg - 1 /* P */, FrmAlimentos::ColMg};
    // 1366 comes twice to open the screen again at an unchanged size: widths left by the previous
    // opening must not alter the result.
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
            s.resize(size);
            QCoreApplication::processEvents();
            const QHeaderView* h = s.Report->view()->header();
            QStringList anchos;
            // Starting from opposite extremes lets the first column set both values. Their
            // difference is the spread across the short captions.
            int menor = INT_MAX, mayor = 0;
            for (int c : cortas) {
                anchos << s.Report->column(c)->caption() + QLatin1Char('=') + QString::number(h->sectionSize(c));
                menor = std::min(menor, h->sectionSize(c));
                mayor = std::max(mayor, h->sectionSize(c));
            }
            // One pixel of difference is allowed, since the shared room need not divide evenly
            // among the columns.
            EXPECT_LE(mayor - menor, 1) << anchos.join(u' ').toStdString();
            // Runs over all columns from PB to Mg, long captions included. They may be wider than
            // PB but not narrower by more than a pixel, which also catches PB taking the spare
            // room.
            for (int c = FrmAlimentos::ColPb; c <= FrmAlimentos::ColMg; ++c)
                EXPECT_GE(h->sectionSize(c) + 1, h->sectionSize(FrmAlimentos::ColPb)) << s.Report->column(c)->caption().toStdString();
            EXPECT_EQ(test::cutCells(*s.Report), QStringList());
            test::saveShot(&s, QStringLiteral("FrmAlimentos-%1").arg(size.width()));
        });
    }
}

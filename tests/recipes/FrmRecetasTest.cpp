/*
 * Exercises the recipe screen: its list, the line editor, saving, deleting, the history panel,
 * printing and the fit of texts and controls. The fixture stores a small set of feeds with chosen
 * dry matter and prices; tests add recipes and lines on top and drive the screen inside
 * openModal's callback. Expected prices, kilograms and percentages follow from those figures, so
 * changing a feed in the fixture shifts results in several tests. Answers and file paths are
 * queued before the action that asks for them, and the tables are read back to confirm what was or
 * was not written.
 */
#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtTest/QTest>

#include "core/settings/ProgramDir.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/ui/grid/ReportGrid.h"
#include "CellFit.h"
#include "Desktop.h"
#include "feeds/ScreenFixture.h"
#include "recipes/FrmRecetas.h"
#include "recipes/RecipeEditor.h"
#include "trips/dispatch/TripNames.h"

using namespace pellavo;
using recipes::FrmRecetas;
using ui::Answer;
using K = FrmRecetas;
using namespace pellavo::recipes;  // grid columns

namespace {

const QString kDiet = QStringLiteral("diet");

// Feeds Maiz (dry matter 0,50, price 100), Soja (0,90, 200), "Heno d'alfalfa"
// (0,85, 50), Paja (no dry matter, 10), an inactive plain feed and an
// inactive concentrate; the concentrate Nucleo (5 % added) of Maiz and Soja
// half each, and Engorde (10 % added) of Nucleo 60 and Heno 40.
class FrmRecetasTest : public test::FeedScreenTest {
protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        // Yes/no columns hold -1 for yes and 0 for no. Ids start at 2 because feed 1 is the water,
        // Agua, which the tests use without inserting it here.
        conn().execute(QStringLiteral(
            "insert into alimentos (id, descripcion, ms, adicionado, alimento, concentrado, mezcla, sobrante, "
            "rigurosidad, Total, inactivo) values "
            "(2, 'Maiz', 0.5, 0, -1, 0, 0, 0, 10, 0, 0), (3, 'Soja', 0.9, 0, -1, 0, 0, 0, 10, 0, 0), "
            "(4, 'Heno d''alfalfa', 0.85, 0, -1, 0, 0, 0, 10, 0, 0), (5, 'Paja', 0, 0, -1, 0, 0, 0, 10, 0, 0), "
            "(6, 'Rastrojo', 0.4, 0, -1, 0, 0, 0, 10, 0, -1), (10, 'Nucleo', 0.7, 5, 0, -1, 0, 0, 10, 0, 0), "
            "(11, 'Engorde', 0.8, 10, 0, -1, 0, 0, 10, 0, 0), (12, 'Viejo', 0.8, 0, 0, -1, 0, 0, 10, 0, -1)"));
        // The four active plain feeds get a current price. Nucleo and Engorde get none, so what
        // the list shows for them has to come from their components.
        const QDate d(2024, 1, 1);
        conn().execute(QStringLiteral("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) values "
                                      "(2, ?, 3, 100, -1), (3, ?, 3, 200, -1), (4, ?, 3, 50, -1), (5, ?, 3, 10, -1)"),
                       {d, d, d, d});
        // Proportions are percentages of the concentrate. Engorde contains Nucleo, itself a
        // concentrate, which gives the tests two levels: Nucleo and Heno under Engorde, then Maiz
        // and Soja under Nucleo.
        conn().execute(QStringLiteral("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values "
                                      "(10, 2, 50, 1, 0), (10, 3, 50, 2, 0), (11, 10, 60, 1, 0), (11, 4, 40, 2, 0)"));
    }
    // Turns back the settings that tests here switch on, so a later test does not open the screen
    // with the parlour box, the upload button or the update of readings on saving.
    void TearDown() override {
        G().Direccion_Migracion.clear();
        G().Importar_Delpo = false;
        G().Actualizar_Lectura = false;
        FeedScreenTest::TearDown();
    }
    // With ms set, the kilograms as fed are worked out again from dry matter when the recipe is
    // read; without it the stored amounts count. nominal is the percentage of dry matter that the
    // recipe aims at.
    void recipe(qint64 id, const QString& name, bool ms, double nominal, const QDate& fecha = QDate(2024, 3, 1)) {
        conn().execute(QStringLiteral("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) "
                                      "values (?, ?, ?, ?, ?, 0)"),
                       {id, name, fecha, ms ? -1 : 0, nominal});
    }
    // kgMs goes to cantidad and kgTc to CTC: kilograms of dry matter and as fed. Nothing is worked
    // out here, so a test can store amounts that disagree with each other and see which of them
    // the screen uses.
    void line(qint64 id, qint64 ali, double kgMs, double kgTc, int orden, double porc = 0, double ptc = 0) {
        conn().execute(QStringLiteral("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, "
                                      "no_modif) values (?, ?, ?, ?, ?, ?, ?, 0)"),
                       {id, ali, kgMs, porc, orden, kgTc, ptc});
    }
    // "Vacas": Maiz 5 kg DM / 10 as fed, Soja 2 / 0, Engorde 1 / 2.
    void vacas() {
        // The flag is off, so the amounts as fed stay as stored, including the 0 of Soja. The
        // percentages belong to 8 kg of dry matter (5 / 8 = 62,5) and 12 kg as fed (10 / 12 =
        // 83,33).
        recipe(100, QStringLiteral("Vacas"), false, 0);
        line(100, 2, 5, 10, 1, 62.5, 83.33);
        line(100, 3, 2, 0, 2, 25, 0);
        line(100, 11, 1, 2, 3, 12.5, 16.67);
    }
    QVariant stored(const QString& sql, const db::Params& p = {}) { return conn().scalar(sql, p); }
    QStringList texts() const { return messages->messageTexts(); }
    QString lastText() const { return texts().isEmpty() ? QString() : texts().last(); }
    // Texts of the columns from and to, both included. It reads a record and not a grid row, so it
    // serves nested lines as well.
    static QStringList cells(const ui::ReportRecord* r, int from = 0, int to = 5) {
        QStringList out;
        for (int i = from; i <= to; ++i) out << r->text(i);
        return out;
    }
    // First row with that name among those in the grid, expanded lines included, or -1. Expanding
    // a recipe pushes the rows below it down, so tests look rows up by name instead of keeping
    // numbers.
    static int rowOf(ui::ReportGrid& g, const QString& name) {
        for (int i = 0; i < g.rowCount(); ++i)
            if (g.row(i).text(K::ColNombre) == name) return i;
        return -1;
    }
    // Clears first, so the named row ends up as the one selected. If the name is missing, the
    // ASSERT leaves just this helper: the failure is recorded, but the calling test goes on with
    // nothing selected.
    static void select(FrmRecetas& s, const QString& name) {
        s.Report->clearSelection();
        const int r = rowOf(*s.Report, name);
        ASSERT_GE(r, 0) << name.toStdString();
        s.Report->row(r).setSelected(true);
    }
    static QStringList column(FrmRecetas& s, int c) {
        QStringList out;
        for (int i = 0; i < s.ReportA->rowCount(); ++i) out << s.ReportA->row(i).text(c);
        return out;
    }
    // Totals under the lines: kilograms and percentage of dry matter, then kilograms and
    // percentage as fed.
    static QStringList footers(FrmRecetas& s) {
        QStringList out;
        for (int c : {AKgMs, APctMs, AKgTc, APctTc}) out << s.ReportA->column(c)->footerText();
        return out;
    }
    // The recipe's stored lines as "feed:orden".
    QStringList storedOrder(qint64 id) {
        QStringList out;
        // Sorted by orden and with orden in the text, so both a wrong sequence and a gap in the
        // numbers show up in a comparison.
        auto rs = conn().open(QStringLiteral("select id_alim, orden from detalle_dieta where id_dieta = ? order by orden"),
                              {id}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString() + u':' + rs->value(1).toString();
        return out;
    }
};

}  // namespace

// A line of a feed without dry matter in a recalculating recipe cannot be
// worked out: reported when the recipe is expanded, with the cells it got,
// and left out of the price.
TEST_F(FrmRecetasTest, ListReportsALineThatCannotBeWorkedOut) {
    // The recipe recalculates, so kilograms as fed are dry matter divided by the share of dry
    // matter in the feed. For Maiz that is 5 / 0,50 = 10; for Paja the share is 0 and the division
    // fails.
    recipe(100, QStringLiteral("Con paja"), true, 0);
    line(100, 2, 5, 10, 1);
    line(100, 5, 1, 3, 2);
    openModal<FrmRecetas>(kDiet, [&](FrmRecetas& s) {
        ASSERT_EQ(s.Report->recordCount(), 1);
        // The Maiz line alone: 10 x 100 / 10 kg as fed. Paja costs 10, so its line would pull the
        // price down if it counted.
        EXPECT_EQ(s.Report->record(0)->text(K::ColPrecio), QStringLiteral("$ 100,00"));
        // Filling the list stays silent about the line; the error appears when the recipe is
        // expanded.
        EXPECT_TRUE(texts().isEmpty());
        s.Report_RowExpanded(0);
        EXPECT_EQ(lastText(), vbErrorDescription(err::DivisionByZero) +
                                  QStringLiteral(" en procedimiento Insertar_Alim of Formulario FrmRecetas"));
        EXPECT_EQ(messages->calls().last().title, QStringLiteral("Error: 11"));
        const ui::ReportRecord* paja = s.Report->record(0)->child(1);
        EXPECT_EQ(cells(paja, 0, 2), (QStringList{"5", "Paja", "1,00"}));
        EXPECT_EQ(paja->text(3), QString());
    });
}

TEST_F(FrmRecetasTest, ListShowsLinesComponentsAndPricePerKgAsFed) {
    vacas();
    recipe(101, QStringLiteral("Alfa sin lineas"), true, 45.5);
    openModal<FrmRecetas>(kDiet, [&](FrmRecetas& s) {
        EXPECT_FALSE(s.FrReceta->isVisible());
        EXPECT_EQ(s.FrHistorial, nullptr);  // made when first opened
        EXPECT_FALSE(s.FrEspere->isVisible());
        ASSERT_EQ(s.Report->recordCount(), 2);
        // Recipes are listed by name: Alfa comes first although it was stored second and has the
        // higher id.
        const ui::ReportRecord* alfa = s.Report->record(0);
        EXPECT_EQ(cells(alfa, 1, 5), (QStringList{"Alfa sin lineas", "01/03/2024", "SI", "45,5", "$ 0,00"}));
        EXPECT_EQ(alfa->childCount(), 0);
        const ui::ReportRecord* v = s.Report->record(1);
        // (10 x 100 + 2 x 22) / 12 kg as fed.
        EXPECT_EQ(cells(v, 1, 5), (QStringList{"Vacas", "01/03/2024", "NO", "0", "$ 87,00"}));
        EXPECT_EQ(v->text(K::ColBorrar), QString());  // the recipe mark does not show
        EXPECT_TRUE(v->item(K::ColNombre)->bold());
        // Expanding the recipe puts its lines under it, the selection kept.
        select(s, QStringLiteral("Alfa sin lineas"));
        s.Report_RowExpanded(rowOf(*s.Report, QStringLiteral("Vacas")));
        // The two recipes and the three lines of Vacas. The components of Engorde exist as records
        // but stay folded.
        EXPECT_EQ(s.Report->rowCount(), 5);
        ASSERT_EQ(s.Report->selectedRows(), QList<int>{0});
        ASSERT_EQ(v->childCount(), 3);
        EXPECT_EQ(cells(v->child(0)), (QStringList{"2", "Maiz", "5,00", "10,00", "0,50", "$ 100,00"}));
        // No as fed: price x kg DM / 100, plus 7 %.
        EXPECT_EQ(cells(v->child(1)), (QStringList{"3", "Soja", "2,00", "0,00", "0,90", "$ 4,28"}));
        const ui::ReportRecord* engorde = v->child(2);
        EXPECT_EQ(cells(engorde), (QStringList{"11", "Engorde", "1,00", "2,00", "0,80", "$ 22,00"}));
        ASSERT_EQ(engorde->childCount(), 2);
        // The nested concentrate: its 5 % added and its own composed price.
        const ui::ReportRecord* nucleo = engorde->child(0);
        // Half of 100 and half of 200 make 150, and 5 % more gives 157,50. In a component row the
        // third column is its percentage in the concentrate and the fourth its own added
        // percentage.
        EXPECT_EQ(cells(nucleo), (QStringList{"10", "Nucleo", "60,00", "5,00", "0,70", "$ 157,50"}));
        ASSERT_EQ(nucleo->childCount(), 2);
        EXPECT_EQ(cells(nucleo->child(0)), (QStringList{"2", "Maiz", "50,00", "0,00", "0,50", "$ 53,50"}));
        EXPECT_EQ(cells(engorde->child(1)), (QStringList{"4", "Heno d'alfalfa", "40,00", "0,00", "0,85", "$ 21,40"}));
        EXPECT_TRUE(texts().isEmpty()) << texts().join('\n').toStdString();

        // Nothing selected, or a line: modify and delete refuse.
        s.Report->clearSelection();
        s.CmdModificar_Click();
        EXPECT_EQ(lastText(), QStringLiteral("no puede modificar parte de la receta desde este item, seleccione "
                                                 "la receta que contiene los alimentos"));
        s.Report->clearSelection();
        s.Report->row(rowOf(*s.Report, QStringLiteral("Maiz"))).setSelected(true);
        s.cmdborrar_Click();
        EXPECT_EQ(lastText(), QStringLiteral("no puede Eliminar parte de la receta desde este item, seleccione "
                                                 "la receta que contiene los alimentos"));
        // A refusal leaves no trace: no kind of selection is noted, the editor stays closed and,
        // as checked after closing, both recipes are still stored.
        EXPECT_TRUE(s.Tipo_Seleccion.isEmpty());
        EXPECT_FALSE(s.FrReceta->isVisible());
    });
    EXPECT_EQ(stored(QStringLiteral("select count(*) from dietas")).toInt(), 2);
}

TEST_F(FrmRecetasTest, AddRecipeFromFeedsWaterToTheNominalAndSelectItById) {
    G().Mensajes_Exito = QStringLiteral("Si");
    openModal<FrmRecetas>(kDiet, [&](FrmRecetas& s) {
        EXPECT_EQ(s.Report->recordCount(), 0);  // an empty list
        s.cmdagregar_Click();
        EXPECT_TRUE(s.FrReceta->isVisible());
        // Modo_Edicion is the state of the editor: agregar for a new recipe, modificar for a
        // stored one, and empty again once a save or a cancel has closed it.
        EXPECT_EQ(s.Modo_Edicion, QStringLiteral("agregar"));
        EXPECT_TRUE(s.ChMs->isChecked());
        EXPECT_EQ(s.TxtMs->text(), QStringLiteral("0,00"));
        EXPECT_EQ(s.DT->value(), QDate::currentDate());
        ASSERT_EQ(s.ReportA->rowCount(), 1);
        EXPECT_EQ(s.ReportA->row(0).text(AOrden), QStringLiteral("1"));
        // Rastrojo and Viejo are both inactive and differ in being a plain feed and a concentrate,
        // so the two checks below test the rule for each kind.
        QStringList offered;
        for (const ui::ReportChoice& c : s.ReportA->column(AAlimento)->choices()) offered << c.caption;
        EXPECT_TRUE(offered.contains(QStringLiteral("Rastrojo")));  // an inactive plain feed is offered
        EXPECT_FALSE(offered.contains(QStringLiteral("Viejo")));    // an inactive concentrate is not
        s.TxtDes->setText(QStringLiteral("Recría d'engorde"));
        // Without lines the save refuses.
        s.ReportA_ItemButtonClick(0, ABorrar);
        ASSERT_EQ(s.ReportA->rowCount(), 0);
        s.CmdGrabar_Click();
        EXPECT_EQ(lastText(), QStringLiteral("No Puede guardar una receta sin alimentos"));
        s.CmdAdd_Click();
        EXPECT_EQ(s.ReportA->row(0).text(AOrden), QStringLiteral("1"));

        // A feed and its kg of dry matter; "." typed is the decimal comma.
        ASSERT_TRUE(s.ReportA->applyEdit(0, AAlimento, QStringLiteral("Maiz")));
        EXPECT_EQ(s.ReportA->row(0).text(ACod), QStringLiteral("2"));
        EXPECT_EQ(s.ReportA->row(0).text(AMs), QStringLiteral("0,50"));
        // The cell edited keeps the digits typed, while the cells worked out from it get two
        // decimals: 12,5 / 0,50 = 25,00 kg as fed. The recipe then has 12,5 / 25 = 50,00 % of dry
        // matter.
        ASSERT_TRUE(s.ReportA->applyEdit(0, AKgMs, QStringLiteral("12.5")));
        EXPECT_EQ(s.ReportA->row(0).text(AKgMs), QStringLiteral("12,5"));
        EXPECT_EQ(s.ReportA->row(0).text(AKgTc), QStringLiteral("25,00"));
        EXPECT_EQ(footers(s), (QStringList{"12,50 Kg", "% 100,00", "25,00 Kg", "% 100,00"}));
        EXPECT_EQ(s.TxtMsA->text(), QStringLiteral("50,00"));

        // The same feed twice is refused and the line emptied.
        s.CmdAdd_Click();
        ASSERT_EQ(s.ReportA->rowCount(), 2);
        EXPECT_EQ(s.ReportA->row(1).text(AOrden), QStringLiteral("2"));
        // applyEdit returns false when the screen turns the edit down. The code is emptied
        // together with the name, so the row does not pass for a second Maiz.
        EXPECT_FALSE(s.ReportA->applyEdit(1, AAlimento, QStringLiteral("Maiz")));
        EXPECT_EQ(messages->calls().last().title, QStringLiteral("Alimento ya esta agregado"));
        EXPECT_EQ(s.ReportA->row(1).text(AAlimento), QString());
        EXPECT_EQ(s.ReportA->row(1).text(ACod), QString());

        // A feed without dry matter takes kg as fed only.
        ASSERT_TRUE(s.ReportA->applyEdit(1, AAlimento, QStringLiteral("Paja")));
        EXPECT_FALSE(s.ReportA->applyEdit(1, AKgMs, QStringLiteral("3")));
        EXPECT_EQ(lastText(), QStringLiteral("El Alimento seleccionado no posee materia seca, no puede ingresar un "
                                                 "valor en tal columna"));
        EXPECT_EQ(column(s, AKgMs), (QStringList{"12,5", "0,00"}));
        // A text that is no number counts 0.
        ASSERT_TRUE(s.ReportA->applyEdit(1, AKgTc, QStringLiteral("cuatro")));
        EXPECT_EQ(s.ReportA->column(AKgTc)->footerText(), QStringLiteral("25,00 Kg"));
        ASSERT_TRUE(s.ReportA->applyEdit(1, AKgTc, QStringLiteral("4")));
        EXPECT_EQ(s.ReportA->row(1).text(AKgMs), QStringLiteral("0,00"));
        // 25 and 4 make 29 kg as fed: 25 / 29 = 86,21 % and 4 / 29 = 13,79 %. Dry matter still
        // totals 12,50, since Paja adds none.
        EXPECT_EQ(column(s, APctTc), (QStringList{"86,21", "13,79"}));
        EXPECT_EQ(footers(s), (QStringList{"12,50 Kg", "% 100,00", "29,00 Kg", "% 100,00"}));
        s.ReportA_ItemButtonClick(1, ABorrar);
        ASSERT_EQ(s.ReportA->rowCount(), 1);
        EXPECT_EQ(s.ReportA->column(AKgTc)->footerText(), QStringLiteral("25,00 Kg"));

        // 12,345 computes as 12,35 and stays as typed.
        s.ReportA_ItemButtonClick(0, AInsertar);
        ASSERT_EQ(s.ReportA->rowCount(), 2);
        ASSERT_TRUE(s.ReportA->applyEdit(1, AAlimento, QStringLiteral("Soja")));
        ASSERT_TRUE(s.ReportA->applyEdit(1, AKgMs, QStringLiteral("12,345")));
        EXPECT_EQ(s.ReportA->row(1).text(AKgMs), QStringLiteral("12,345"));
        // The rounded amount is the one used: 12,5 / 24,85 = 50,30 % and 12,35 / 24,85 = 49,70 %.
        // With 12,345 the first would come to 50,31.
        EXPECT_EQ(column(s, APctMs), (QStringList{"50,30", "49,70"}));

        // Water on a blank line takes the as-fed kilograms that reach 45,00.
        s.TxtMs->setText(QStringLiteral("45,00"));
        s.CmdAdd_Click();
        ASSERT_TRUE(s.ReportA->applyEdit(2, AAlimento, QStringLiteral("Agua")));
        // Dry matter is 12,5 + 12,345 = 24,845 kg, which at 45 % makes 55,21 kg as fed. Less 25,00
        // of Maiz and 13,72 of Soja, 16,49 is left for the water.
        EXPECT_EQ(column(s, AKgTc), (QStringList{"25,00", "13,72", "16,49"}));
        EXPECT_EQ(s.TxtMsA->text(), QStringLiteral("45,00"));
        EXPECT_TRUE(s.FrReceta->isVisible());

        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->calls(ui::ScriptedMessages::Kind::MsgBox).last().title, QStringLiteral("Nueva Dieta"));
        // The table held no recipe before, so this single id is the one just saved; the list has
        // to select that same id.
        const qint64 id = stored(QStringLiteral("select id_dieta from dietas")).toLongLong();
        ASSERT_GT(id, 0);
        EXPECT_EQ(s.Id_Dieta_Actual, id);
        EXPECT_FALSE(s.FrReceta->isVisible());
        EXPECT_TRUE(s.Modo_Edicion.isEmpty());
        // The saved recipe is selected and shown in the editor.
        const QList<int> sel = s.Report->selectedRows();
        ASSERT_EQ(sel.size(), 1);
        EXPECT_EQ(s.Report->row(sel[0]).text(K::ColId).toLongLong(), id);
        EXPECT_EQ(s.TxtDes->text(), QStringLiteral("Recría d'engorde"));
        EXPECT_EQ(s.ReportA->rowCount(), 3);
        EXPECT_EQ(s.TxtMsA->text(), QStringLiteral("45,00"));
    });
    // Read from the table after the screen has closed. ms is -1 because the box for recalculating
    // stayed ticked.
    const QVariantList cab = test::firstRow(conn(), QStringLiteral("select descripcion, ms, nominal, fecha from dietas"));
    ASSERT_EQ(cab.size(), 4);
    EXPECT_EQ(cab[0].toString(), QStringLiteral("Recría d'engorde"));
    EXPECT_EQ(cab[1].toInt(), -1);
    EXPECT_DOUBLE_EQ(cab[2].toDouble(), 45);
    EXPECT_EQ(CDate(cab[3]).date(), QDate::currentDate());
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("select cantidad from detalle_dieta where id_alim = 2")).toDouble(), 12.5);
    // Stored as typed, not as the 12,35 used for the percentages.
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("select cantidad from detalle_dieta where id_alim = 3")).toDouble(), 12.345);
    // Feed 1 is Agua. The kilograms worked out for it are stored like typed ones, and its place is
    // the third line.
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("select CTC from detalle_dieta where id_alim = 1")).toDouble(), 16.49);
    EXPECT_EQ(stored(QStringLiteral("select orden from detalle_dieta where id_alim = 1")).toInt(), 3);
    EXPECT_EQ(stored(QStringLiteral("select count(*) from H_dietas")).toInt(), 0);  // an addition has no history
}

TEST_F(FrmRecetasTest, LinesInsertDeleteAndMoveAreStoredInTheOrderShown) {
    // The codes 2, 3, 4, 11 and 1 identify the lines through the moves below; the water, without
    // dry matter, comes last.
    recipe(100, QStringLiteral("Cinco"), false, 0);
    line(100, 2, 5, 10, 1);
    line(100, 3, 9, 10, 2);
    line(100, 4, 8.5, 10, 3);
    line(100, 11, 1, 1.25, 4);
    line(100, 1, 0, 4, 5);
    openModal<FrmRecetas>(kDiet, [&](FrmRecetas& s) {
        s.Report_ItemButtonClick(rowOf(*s.Report, QStringLiteral("Cinco")), K::ColEditar);
        EXPECT_EQ(s.Modo_Edicion, QStringLiteral("modificar"));
        EXPECT_TRUE(s.FrReceta->isVisible());
        ASSERT_EQ(s.ReportA->rowCount(), 5);
        // The ends do not move.
        s.ReportA->row(0).setSelected(true);
        // PushButton1 moves the selected line up and PushButton2 moves it down. The first line
        // going up and the last going down must leave the sequence as it was.
        s.PushButton1_Click();
        s.ReportA->clearSelection();
        s.ReportA->row(4).setSelected(true);
        s.PushButton2_Click();
        EXPECT_EQ(column(s, ACod), (QStringList{"2", "3", "4", "11", "1"}));
        // The third moves up to second.
        s.ReportA->clearSelection();
        // The selection was cleared just before, so the button acts on this line alone.
        s.ReportA->row(2).setSelected(true);
        s.PushButton1_Click();
        EXPECT_EQ(column(s, ACod), (QStringList{"2", "4", "3", "11", "1"}));
        // The codes changed places, yet the order column still runs from 1 to 5: the numbers
        // belong to the positions and not to the lines.
        EXPECT_EQ(column(s, AOrden), (QStringList{"1", "2", "3", "4", "5"}));
        // A blank line inserted below the first, then deleted: numbered as shown.
        s.ReportA_ItemButtonClick(0, AInsertar);
        EXPECT_EQ(column(s, ACod), (QStringList{"2", "", "4", "3", "11", "1"}));
        EXPECT_EQ(column(s, AOrden), (QStringList{"1", "2", "3", "4", "5", "6"}));
        // Row 1 is the blank line just inserted; the numbers close up again once it is gone.
        s.ReportA_ItemButtonClick(1, ABorrar);
        EXPECT_EQ(column(s, AOrden), (QStringList{"1", "2", "3", "4", "5"}));
        // Deleting after a move removes the line clicked.
        s.ReportA_ItemButtonClick(3, ABorrar);
        EXPECT_EQ(column(s, ACod), (QStringList{"2", "4", "3", "1"}));
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_TRUE(s.Modo_Edicion.isEmpty());
    });
    // The table gets the sequence last shown, numbered from 1 without gaps: Heno, code 4, now
    // stands before Soja, code 3.
    EXPECT_EQ(storedOrder(100), (QStringList{"2:1", "4:2", "3:3", "1:4"}));
}

TEST_F(FrmRecetasTest, LoadingNumbersLinesRecalculatesAsFedAndReloadsOnTheFlag) {
    // Stored with gaps in the order (2, 5, 9) and with amounts as fed of 11, 9 and 7, which do not
    // follow from the dry matter. That lets the test tell renumbering and recalculation from a
    // plain copy of the table.
    recipe(100, QStringLiteral("Tres"), true, 0);
    line(100, 2, 5, 11, 2, 22.99, 40);
    line(100, 3, 9, 9, 5, 41.38, 33);
    line(100, 4, 8.5, 7, 9, 39.08, 27);
    openModal<FrmRecetas>(kDiet, [&](FrmRecetas& s) {
        select(s, QStringLiteral("Tres"));
        s.CmdModificar_Click();
        EXPECT_EQ(s.Modo_Edicion, QStringLiteral("modificar"));
        EXPECT_EQ(s.Id_Dieta_Actual, 100);
        EXPECT_TRUE(s.ChMs->isChecked());
        EXPECT_FALSE(s.ChMs->isVisible());
        EXPECT_EQ(column(s, AOrden), (QStringList{"1", "2", "3"}));
        // Equal as-fed amounts from dry matter: a third each, 99,999 in all.
        EXPECT_EQ(column(s, AKgTc), (QStringList{"10,00", "10,00", "10,00"}));
        EXPECT_EQ(column(s, APctTc), (QStringList{"33,33", "33,33", "33,33"}));
        // The percentages of dry matter are still the stored ones, 22,99 + 41,38 + 39,08 = 103,45,
        // while those as fed were worked out again. The 75,00 below is 22,5 / 30.
        EXPECT_EQ(footers(s), (QStringList{"22,50 Kg", "% 103,45", "30,00 Kg", "% 100,00"}));
        EXPECT_EQ(s.TxtMsA->text(), QStringLiteral("75,00"));

        // "Recalcula KGTC" off reloads the stored as-fed amounts.
        s.ChMs->setChecked(false);
        // The handler reads the lines again, now without recalculating, so 11, 9 and 7 and their
        // stored percentages come back and total 27.
        s.ChMs_Click();
        EXPECT_EQ(column(s, AKgTc), (QStringList{"11,00", "9,00", "7,00"}));
        EXPECT_EQ(column(s, APctTc), (QStringList{"40,00", "33,00", "27,00"}));
        EXPECT_EQ(s.ReportA->column(AKgTc)->footerText(), QStringLiteral("27,00 Kg"));

        // F5 in the name box shows the flag and the "Fijo" column.
        QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QApplication::sendEvent(s.TxtDes, &f5);
        EXPECT_TRUE(s.ChMs->isVisible());
        EXPECT_TRUE(s.ReportA->column(AFijo)->visible());
        EXPECT_EQ(s.ReportA->column(AFijo)->displayPosition(), 2);

        // The nominal box takes numbers, "." as the comma, and recalculates on Enter.
        s.TxtMs->clear();
        // Key code 0 leaves the text of the event to identify the key. The a is refused with a
        // message, and the point turns into a comma, so the box ends with 80,5.
        for (const QString& k : {QStringLiteral("a"), QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("."),
                                 QStringLiteral("5")}) {
            QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, k);
            QApplication::sendEvent(s.TxtMs, &e);
        }
        EXPECT_EQ(s.TxtMs->text(), QStringLiteral("80,5"));
        EXPECT_EQ(messages->calls().last().text, QStringLiteral("Solo Puede Ingresar Numeros"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        // Enter writes the number with two decimals, 80,50, and runs the calculation.
        QApplication::sendEvent(s.TxtMs, &enter);
        EXPECT_EQ(s.TxtMs->text(), QStringLiteral("80,50"));
        // Calcular works the as-fed kilograms out from dry matter; no water line to move.
        EXPECT_EQ(s.TxtMsA->text(), QStringLiteral("75,00"));

        // Cancel leaves the list state and writes nothing.
        s.cmdcancelar_Click();
        EXPECT_FALSE(s.FrReceta->isVisible());
        EXPECT_TRUE(s.Modo_Edicion.isEmpty());
        EXPECT_EQ(s.Id_Dieta_Actual, 100);  // the selection is shown again
    });
    // 11 is the amount stored at the start. Neither the 10,00 first shown in the editor nor the
    // later calculation reached the table.
    EXPECT_EQ(stored(QStringLiteral("select CTC from detalle_dieta where id_alim = 2")).toDouble(), 11);
}

// A recalculating recipe with a feed no longer stored stops loading there.
TEST_F(FrmRecetasTest, LoadingStopsAtAFeedThatNoLongerExists) {
    recipe(100, QStringLiteral("Rota"), true, 0);
    line(100, 2, 5, 10, 1);
    // No feed has id 77, as if it had been removed after the recipe was made. Without a dry matter
    // to divide by, the recalculation ends in error 11. The line stands second so that a good
    // third line can show where loading stops.
    line(100, 77, 2, 4, 2);
    line(100, 3, 9, 10, 3);
    openModal<FrmRecetas>(kDiet, [&](FrmRecetas& s) {
        s.Report_ItemButtonClick(0, K::ColEditar);
        EXPECT_EQ(lastText(), QStringLiteral("Error 11 (") + vbErrorDescription(err::DivisionByZero) +
                                  QStringLiteral(") en procedimiento Buscar_Det de Formulario FrmRecetas"));
        EXPECT_EQ(messages->calls().last().title, QStringLiteral(" Error FrmRecetas"));
        // Maiz and the failing line are there; Soja is not. The totals come after the lines and
        // are not reached, so the footer has no text.
        ASSERT_EQ(s.ReportA->rowCount(), 2);
        EXPECT_EQ(s.ReportA->row(1).text(AAlimento), QStringLiteral("No Existe"));
        EXPECT_EQ(s.ReportA->column(AKgTc)->footerText(), QString());
    });
}

TEST_F(FrmRecetasTest, ModifyChecksAsksAndKeepsTheReplacedVersion) {
    vacas();
    // Switches on the update of readings when a recipe is saved. The rows below tie recipe 100
    // through trip 1 to id_cor 4 in lectura_comederos, where kgcab starts at 0 and has to change
    // with the save.
    G().Actualizar_Lectura = true;
    conn().execute(QStringLiteral("insert into escenarios (id, descripcion) values (1, 'Normal')"));
    conn().execute(QStringLiteral("insert into viajes (id, descripcion, receta, escenario, libre) "
                                  "values (1, 'Vacas', 100, 1, 0)"));
    conn().execute(QStringLiteral("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) "
                                  "values (1, '4', 100, 1, -1)"));
    conn().execute(QStringLiteral("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('4', 1, 0, 100)"));
    openModal<FrmRecetas>(kDiet, [&](FrmRecetas& s) {
        s.Report_ItemButtonClick(rowOf(*s.Report, QStringLiteral("Vacas")), K::ColEditar);
        ASSERT_EQ(s.ReportA->rowCount(), 3);
        // Tries to save and expects exactly one message more than before, so a refusal followed by
        // the question would fail too. The editor has to stay open in the same mode, which lets
        // the next case carry on from there.
        const auto refused = [&](const QString& text) {
            const int before = int(messages->calls().size());
            s.CmdGrabar_Click();
            ASSERT_EQ(int(messages->calls().size()), before + 1) << text.toStdString();
            EXPECT_EQ(messages->calls().last().text, text);
            EXPECT_EQ(messages->calls().last().title, QStringLiteral("Guardar Receta"));
            EXPECT_TRUE(s.FrReceta->isVisible());
            EXPECT_EQ(s.Modo_Edicion, QStringLiteral("modificar"));
        };
        s.TxtDes->clear();
        refused(QStringLiteral("El campo Descripcion no puede ser nulo"));
        s.TxtDes->setText(QStringLiteral("Vacas en ordeñe"));

        // A fourth line with a feed but no kilograms of either kind.
        s.CmdAdd_Click();
        ASSERT_TRUE(s.ReportA->applyEdit(3, AAlimento, QStringLiteral("Heno d'alfalfa")));
        refused(QStringLiteral("No Puede guardar una receta con alimentos sin proporcionar kg tc o ms"));
        // Written straight into the item and not applied as an edit, so the row has dry matter
        // while its kilograms as fed stay empty.
        s.ReportA->row(3).record()->item(AKgMs)->setValue(QStringLiteral("2,00"));
        refused(QStringLiteral("La fila 4 (Heno d'alfalfa) tiene KgMS/Cab pero no tiene KgTC/Cab: complete los Kg tal "
                               "cual de esa fila antes de guardar"));
        // Takes the incomplete line out again, so that the refusals below come from their own
        // cause.
        s.ReportA_ItemButtonClick(3, ABorrar);

        // Three lines break the rule of one feed for this box. It is unticked afterwards to let
        // the next case through.
        s.ChDelpro->setChecked(true);
        refused(QStringLiteral("La receta de fosa en delpro solo puede contener un alimento"));
        s.ChDelpro->setChecked(false);
        // 120 lies above the limit of 100. The 0,00 set afterwards is accepted by the saves below.
        s.TxtMs->setText(QStringLiteral("120"));
        refused(QStringLiteral("El campo MS Nominal debe ser un número entre 0 y 100"));
        s.TxtMs->setText(QStringLiteral("0,00"));

        // No at the question writes nothing and keeps the editor.
        messages->pushAnswer(Answer::No);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->calls().last().text, QStringLiteral("Desea modificar la Receta actual"));
        EXPECT_TRUE(s.FrReceta->isVisible());

        // A step that fails takes back the whole save.
        conn().execute(QStringLiteral("create trigger falla before update on lectura_comederos "
                                      "begin select raise(abort, 'lectura bloqueada'); end"));
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_TRUE(lastText().contains(QStringLiteral("lectura bloqueada")));
        EXPECT_TRUE(lastText().endsWith(QStringLiteral("in procedure CmdGrabar_Click of Formulario FrmRecetas")));
        EXPECT_EQ(messages->calls().last().title, QStringLiteral("Velnor"));
        EXPECT_TRUE(s.FrReceta->isVisible());
        EXPECT_EQ(s.Modo_Edicion, QStringLiteral("modificar"));
        EXPECT_EQ(stored(QStringLiteral("select count(*) from H_dietas")).toInt(), 0);
        EXPECT_EQ(stored(QStringLiteral("select descripcion from dietas")).toString(), QStringLiteral("Vacas"));
        EXPECT_EQ(stored(QStringLiteral("select count(*) from detalle_dieta")).toInt(), 3);
        // With the trigger gone, the same click from the editor that stayed open has to succeed.
        conn().execute(QStringLiteral("drop trigger falla"));

        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_FALSE(s.FrReceta->isVisible());
        EXPECT_EQ(s.Id_Dieta_Actual, 100);
    });
    // The replaced version with its date and lines; the recipe saved today.
    EXPECT_EQ(stored(QStringLiteral("select Descripcion from H_dietas where Id_Dieta = 100")).toString(),
              QStringLiteral("Vacas"));
    // The default date of recipe(), so the history keeps the day of the replaced version and not
    // the day of the save.
    EXPECT_EQ(CDate(stored(QStringLiteral("select Fecha from H_dietas"))).date(), QDate(2024, 3, 1));
    EXPECT_EQ(stored(QStringLiteral("select count(*) from Detalle_H_dieta")).toInt(), 3);
    EXPECT_EQ(stored(QStringLiteral("select descripcion from dietas")).toString(), QStringLiteral("Vacas en ordeñe"));
    EXPECT_EQ(CDate(stored(QStringLiteral("select fecha from dietas"))).date(), QDate::currentDate());
    // The dry matter of the three lines, 5 + 2 + 1 = 8 kg; both percentages set above are 100.
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("select kgcab from lectura_comederos")).toDouble(), 8);
}

TEST_F(FrmRecetasTest, DeleteTakesLinesLeavesTripsAndReportsFailures) {
    vacas();
    recipe(101, QStringLiteral("Alfa"), false, 0);
    line(101, 2, 1, 2, 1);
    // A trip that uses recipe 100 and has to outlive it.
    conn().execute(QStringLiteral("insert into viajes (id, descripcion, receta, escenario, libre) "
                                  "values (1, 'Vacas', 100, 1, 0)"));
    openModal<FrmRecetas>(kDiet, [&](FrmRecetas& s) {
        // The row's own button, whatever is selected; No keeps it.
        select(s, QStringLiteral("Vacas"));
        messages->pushAnswer(Answer::No);
        s.Report_ItemButtonClick(rowOf(*s.Report, QStringLiteral("Alfa")), K::ColBorrar);
        EXPECT_EQ(messages->calls().last().text, QStringLiteral("Desea eliminar la receta Alfa"));
        EXPECT_EQ(s.Report->recordCount(), 2);
        messages->pushAnswer(Answer::Yes);
        s.Report_ItemButtonClick(rowOf(*s.Report, QStringLiteral("Alfa")), K::ColBorrar);
        EXPECT_EQ(s.Report->recordCount(), 1);

        // A failing delete is reported and takes nothing.
        conn().execute(QStringLiteral("create trigger falla before delete on dietas "
                                      "begin select raise(abort, 'receta bloqueada'); end"));
        select(s, QStringLiteral("Vacas"));
        messages->pushAnswer(Answer::Yes);
        s.cmdborrar_Click();
        EXPECT_TRUE(lastText().contains(QStringLiteral("en procedimiento cmdBorrar_Click de Formulario FrmRecetas")));
        EXPECT_EQ(messages->calls().last().title, QStringLiteral(" Error FrmRecetas"));
        EXPECT_EQ(stored(QStringLiteral("select count(*) from detalle_dieta where id_dieta = 100")).toInt(), 3);
        conn().execute(QStringLiteral("drop trigger falla"));

        // Selected anew, so the second attempt does not depend on what the failed one left
        // selected.
        select(s, QStringLiteral("Vacas"));
        messages->pushAnswer(Answer::Yes);
        s.cmdborrar_Click();
        // This button asks about the current record, while the button in a row names its recipe.
        EXPECT_EQ(messages->calls().last().text, QStringLiteral("Desea eliminar el registro actual"));
        EXPECT_EQ(s.Report->recordCount(), 0);
    });
    EXPECT_EQ(stored(QStringLiteral("select count(*) from dietas")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("select count(*) from detalle_dieta")).toInt(), 0);
    // The trip stays and still refers to recipe 100; Buscar_Dieta then answers ELIMINADA for that
    // id.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from viajes")).toInt(), 1);
    EXPECT_EQ(dispatch::Buscar_Dieta(conn(), 100), QStringLiteral("ELIMINADA"));
}

TEST_F(FrmRecetasTest, HistoryFiltersExpandsExportsAndPrints) {
    // Taken once, so that the entries and the expected filter dates are counted from the same day.
    const QDate hoy = QDate::currentDate();
    // Chosen around the filters: one entry at either end of the default six months, one far
    // outside, and two names that begin with 50, one of them with a percent sign.
    const struct {
        const char* name;
        QDate fecha;
    } entries[] = {{"Vacas", QDate(2020, 3, 1)},
                   {"Vacas", hoy.addMonths(-1)},
                   {"50% grano", hoy.addDays(-10)},
                   {"50 y 50", hoy},
                   {"Terneros", hoy.addMonths(-6)}};
    for (const auto& e : entries) {
        conn().execute(QStringLiteral("insert into H_dietas (Id_Dieta, Descripcion, Fecha, Ms, Nominal) "
                                      "values (100, ?, ?, -1, 45)"),
                       {QString::fromUtf8(e.name), e.fecha});
        // Read right after the insert, because the lines need the id of their own entry: the
        // entries share Id_Dieta 100 and cannot be told apart by it.
        const qint64 id = conn().lastInsertId();
        conn().execute(QStringLiteral("insert into Detalle_H_dieta (ID, Id_Dieta, DesAli, Id_Alim, Cantidad, Porc, orden, "
                                      "CTC, PTC) values (?, 100, 'Maiz', 2, 5, 50, 1, 10, 50), "
                                      "(?, 100, 'Engorde', 11, 1, 50, 2, 2, 50)"),
                       {id, id});
    }
    const QString xlsx = m_dir.file(QStringLiteral("historial.xlsx"));
    const QString pdfH = m_dir.file(QStringLiteral("historial.pdf"));
    const QString pdfL = m_dir.file(QStringLiteral("recetas.pdf"));
    openModal<FrmRecetas>(kDiet, [&](FrmRecetas& s) {
        s.CmdHistorial_Click();
        EXPECT_TRUE(s.FrHistorial->isVisible());
        // The default range is six months up to today. Both ends count, since Terneros and 50 y 50
        // are listed, while the Vacas of 2020 falls outside. Names set the sequence: Terneros
        // precedes the more recent Vacas.
        EXPECT_EQ(s.DTdesde->value(), hoy.addMonths(-6));
        EXPECT_EQ(s.DThasta->value(), hoy);
        QStringList names;
        for (int i = 0; i < s.ReportH->recordCount(); ++i) names << s.ReportH->record(i)->text(K::ColNombre);
        EXPECT_EQ(names, (QStringList{"50 y 50", "50% grano", "Terneros", "Vacas"}));
        const ui::ReportRecord* e = s.ReportH->record(0);
        EXPECT_EQ(cells(e, 2, 4), (QStringList{hoy.toString(QStringLiteral("dd/MM/yyyy")), "SI", "45"}));
        // Expanding an entry puts its lines under it.
        s.ReportH_RowExpanded(0);
        EXPECT_TRUE(e->expanded());
        // Four entries plus the two lines of the one expanded; the components of Engorde stay
        // folded.
        EXPECT_EQ(s.ReportH->rowCount(), 4 + 2);
        ASSERT_EQ(e->childCount(), 2);
        EXPECT_EQ(e->child(1)->childCount(), 2);  // the concentrate's components
        // Recalculated lines: kg DM / dry matter.
        EXPECT_EQ(cells(e->child(0), 1, 4), (QStringList{"Maiz", "5,00", "10,00", "0,50"}));

        // The name filter is a literal prefix.
        s.TxtRec->setText(QStringLiteral("50%"));
        s.CmdCargar_Hist->click();
        ASSERT_EQ(s.ReportH->recordCount(), 1);
        EXPECT_EQ(s.ReportH->record(0)->text(K::ColNombre), QStringLiteral("50% grano"));
        s.TxtRec->clear();
        // Reaches back to 2020 and ends a month ago: both Vacas and Terneros remain, while the two
        // entries beginning with 50 are too recent.
        s.DTdesde->setValue(QDate(2020, 1, 1));
        s.DThasta->setValue(hoy.addMonths(-1));
        s.CmdCargar_Hist->click();
        EXPECT_EQ(s.ReportH->recordCount(), 3);

        const int folded = s.ReportH->rowCount();
        s.ChExp->setChecked(true);
        s.ChExp_Click();
        // The 3 entries become 21 rows. The four components are Nucleo and Heno under Engorde, and
        // Maiz and Soja under Nucleo.
        EXPECT_EQ(s.ReportH->rowCount(), folded * 7);  // each entry, two lines, a concentrate's four components

        // Queued as the answer to the save dialog. The default text checked below is the file the
        // dialog proposes, in the program folder.
        messages->pushPath(xlsx);
        s.CmdExportar_Click();
        EXPECT_EQ(messages->calls(ui::ScriptedMessages::Kind::SaveFile).last().defaultText,
                  programFile(QStringLiteral("Historial.xlsx")));
        EXPECT_EQ(lastText(), QStringLiteral(" Datos exportados en ") + xlsx);

        // One hook serves both grids and tells them apart by address, so the history and the
        // recipe list go to separate files.
        s.vistaPrevia = [&](ui::ReportGrid& g) { EXPECT_TRUE(g.printToPdf(&g == s.ReportH ? pdfH : pdfL)); };
        s.PushButton4_Click();
        EXPECT_EQ(s.ReportH->printHeader(), QStringLiteral("Historial de Recetas "));
        EXPECT_EQ(s.ReportH->printFooterLeft(),
                  QStringLiteral("Velnor - ") + hoy.toString(QStringLiteral("dd/MM/yyyy")));
        s.CmdImprimir_Click();
        EXPECT_EQ(s.Report->printHeader(), QStringLiteral("Recetas"));
        EXPECT_EQ(s.Report->printFooterRight(), s.ReportH->printFooterRight());

        s.PushButton3_Click();
        EXPECT_FALSE(s.FrHistorial->isVisible());
        // Reopened: the same filters, the rows read again.
        s.TxtRec->setText(QStringLiteral("Ter"));
        s.CmdHistorial_Click();
        EXPECT_EQ(s.TxtRec->text(), QStringLiteral("Ter"));
        EXPECT_EQ(s.DTdesde->value(), QDate(2020, 1, 1));
        ASSERT_EQ(s.ReportH->recordCount(), 1);
        EXPECT_EQ(s.ReportH->record(0)->text(K::ColNombre), QStringLiteral("Terneros"));
        // A cancelled export dialog is reported as an error.
        messages->pushPath(QString());
        s.CmdExportar_Click();
        EXPECT_EQ(messages->calls().last().title, QStringLiteral("Error en CmdExportar_Click "));
    });
    ui::excel::XlsxReader reader(xlsx);
    const ui::excel::XlsxSheet sheet = reader.sheet(0);
    QStringList nombres;  // after the hidden id
    // Rows and columns of the sheet count from 1. Row 1 holds the captions, which is why the first
    // name read is NOMBRE.
    for (int r = 1; r <= sheet.rowCount(); ++r) nombres << sheet.value(r, 2).toString();
    EXPECT_EQ(nombres.first(), QStringLiteral("NOMBRE"));
    EXPECT_TRUE(nombres.contains(QStringLiteral("Terneros")));
    EXPECT_TRUE(nombres.contains(QStringLiteral("Maiz")));
    // The caption row and three entries of seven rows each: the export takes the expanded lines
    // and components along.
    EXPECT_EQ(sheet.rowCount(), 1 + 3 * 7);
    EXPECT_GT(QFileInfo(pdfH).size(), 0);
    EXPECT_GT(QFileInfo(pdfL).size(), 0);
}

TEST_F(FrmRecetasTest, ParlourPitBoxAndWebUploadFollowTheCompanySettings) {
    openModal<FrmRecetas>(kDiet, [&](FrmRecetas& s) {
        // isHidden asks about the box itself. isVisible would also be false just because a frame
        // around the box is closed, and would not tell the two settings apart.
        EXPECT_TRUE(s.ChDelpro->isHidden());
        EXPECT_FALSE(s.CmdMigrar->isVisible());
    });
    // The settings change while the screen is closed, and it is opened again to take them up.
    G().Importar_Delpo = true;
    G().Direccion_Migracion = QStringLiteral("http://127.0.0.1:9/velnor");
    openModal<FrmRecetas>(kDiet, [&](FrmRecetas& s) {
        EXPECT_FALSE(s.ChDelpro->isHidden());
        EXPECT_TRUE(s.CmdMigrar->isVisible());
        s.CmdMigrar->click();
        EXPECT_EQ(lastText(), QStringLiteral("Pantalla no disponible en esta versión"));
    });
}

TEST_F(FrmRecetasTest, EveryCellShowsWholeAt1024x768AndWhenPrinted) {
    // Feed 4 gets a long name and a large price. The recipes and history entries below all use it,
    // so long cells turn up in the list, the editor and the history.
    conn().execute(QStringLiteral("update alimentos set descripcion = 'Silaje de maiz planta entera picado fino' "
                                  "where id = 4"));
    conn().execute(QStringLiteral("update precio_x_alimento set precio = 123456.75 where id_ali = 4"));
    for (int r = 0; r < 14; ++r) {
        // r % 2 alternates recipes that keep the stored kilograms with ones that recalculate them,
        // so both kinds are measured.
        recipe(200 + r, QStringLiteral("Terminacion novillos pesados lote %1 d'invierno").arg(r), r % 2, 45.75);
        line(200 + r, 2, 6.5, 13, 1);
        line(200 + r, 4, 4.25, 5, 2);
        line(200 + r, 11, 1, 1.25, 3);
        line(200 + r, 1, 0, 12.5, 4);
        conn().execute(QStringLiteral("insert into H_dietas (Id_Dieta, Descripcion, Fecha, Ms, Nominal) "
                                      "values (?, ?, ?, -1, 45)"),
                       {200 + r, QStringLiteral("Terminacion novillos pesados lote %1 d'invierno").arg(r),
                        QDate::currentDate()});
        // lastInsertId is evaluated before this statement runs, so it is still the id of the
        // H_dietas row inserted just above.
        conn().execute(QStringLiteral("insert into Detalle_H_dieta (ID, Id_Dieta, DesAli, Id_Alim, Cantidad, Porc, "
                                      "orden, CTC, PTC) values (?, ?, 'x', 4, 4.25, 50, 1, 12.14, 50)"),
                       {conn().lastInsertId(), 200 + r});
    }
    G().Direccion_Migracion = QStringLiteral("http://127.0.0.1:9/velnor");
    G().Importar_Delpo = true;
    const QString pdf = m_dir.file(QStringLiteral("recetas.pdf"));
    QStringList texts;
    openModal<FrmRecetas>(kDiet, [&](FrmRecetas& s) {
        s.resize(1024, 768);
        // Lets the new size reach the layouts before anything is measured.
        QCoreApplication::processEvents();
        // Every recipe opened as a click on it does, then every level shown.
        for (int i = 0; i < s.Report->recordCount(); ++i)
            s.Report_RowExpanded(s.Report->rowOfRecord(s.Report->record(i)).index());
        // The loop finds each row through its record, because recipes already opened push the
        // later ones down. This call then opens the deeper levels, such as the components of
        // Engorde.
        s.Report->expandAll();
        QCoreApplication::processEvents();
        test::saveShot(&s, QStringLiteral("FrmRecetas"));
        EXPECT_EQ(test::cutCells(*s.Report), QStringList());
        EXPECT_EQ(test::overlappingControls(&s), QStringList());
        // Kept for the end of the test, where they are looked for in the text of the PDF.
        texts = test::shownTexts(*s.Report);
        // Makes sure that the comparison with the print includes the long name; without it the
        // check would prove less.
        ASSERT_TRUE(texts.contains(QStringLiteral("Silaje de maiz planta entera picado fino")));

        s.Report_ItemButtonClick(0, K::ColEditar);
        ASSERT_TRUE(s.FrReceta->isVisible());
        // F5 brings up the flag and the Fijo column, so the editor is measured with its extra
        // column and not just in its usual, roomier state.
        QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QApplication::sendEvent(s.TxtDes, &f5);
        QCoreApplication::processEvents();
        test::saveShot(&s, QStringLiteral("FrmRecetas-editor"));
        EXPECT_EQ(test::cutCells(*s.ReportA), QStringList());
        EXPECT_EQ(test::cutCells(*s.Report), QStringList());
        EXPECT_EQ(test::overlappingControls(&s), QStringList());
        // The row buttons are theme pictures and fit their cells.
        const QTreeView* v = s.ReportA->view();
        for (int col : {int(ABorrar), int(AInsertar)}) {
            const ui::ReportItem* it = s.ReportA->itemAt(0, col);
            ASSERT_TRUE(it && it->buttonCount() == 1);
            // The column has to be at least as wide as the button drawn in it. The line after
            // checks that the current icon theme knows the picture by name.
            EXPECT_GE(v->header()->sectionSize(col), it->button(0).width);
            EXPECT_TRUE(QIcon::hasThemeIcon(s.ReportA->icon(it->button(0).icon).name()));
        }

        // The history is opened while the editor is still open; both are closed again before the
        // list is printed.
        s.CmdHistorial_Click();
        s.ChExp->setChecked(true);
        s.ChExp_Click();
        QCoreApplication::processEvents();
        test::saveShot(&s, QStringLiteral("FrmRecetas-historial"));
        EXPECT_EQ(test::cutCells(*s.ReportH), QStringList());
        s.PushButton3_Click();
        s.cmdcancelar_Click();

        s.vistaPrevia = [&](ui::ReportGrid& g) { EXPECT_TRUE(g.printToPdf(pdf)); };
        s.CmdImprimir_Click();
    });
    // An empty list means that each text collected from the expanded list was found in the PDF.
    EXPECT_EQ(test::missingFromPrint(texts, test::pdfText(pdf)), QStringList());
}

// A person at 1024x768 or 1366x768, in the offscreen desktop's look and in a
// VNC desktop's, clicks a recipe of six lines and "Modificar", then
// "Cancelar", "Agregar" and four times "Agregar Fila": the editor's feeds
// grid shows at least three whole lines each time, and every button of the
// screen lies inside the desktop.
TEST_F(FrmRecetasTest, EditorShowsThreeWholeLinesAtBothDesktops) {
    // A long name: the lines' columns need more than the grid's width.
    conn().execute(QStringLiteral("update alimentos set descripcion = 'Silaje de maiz planta entera picado fino' "
                                  "where id = 4"));
    for (int r = 0; r < 8; ++r) {
        recipe(300 + r, QStringLiteral("Receta %1").arg(r), false, 0);
        // 2 + l % 4 runs through feeds 2, 3, 4, 5, 2, 3. A feed can occur twice here because the
        // rows go straight into the table, past the check the editor makes when a feed is chosen.
        for (int l = 0; l < 6; ++l) line(300 + r, 2 + l % 4, 1 + l, 2 + l, l + 1);
    }
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect& room, const QString& donde) {
        openModal<FrmRecetas>(kDiet, [&](FrmRecetas& s) {
            QCoreApplication::processEvents();
            // frameGeometry includes the title bar and borders, so the whole window has to fit the
            // room given for this desktop.
            EXPECT_TRUE(room.contains(s.frameGeometry()));
            QTreeView* lista = s.Report->view();
            // From here the test uses mouse clicks and not handler calls, so a control that is
            // covered or out of place can make it fail. The row is found by name and clicked at
            // the centre of its name cell.
            QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                              test::cellRect(*s.Report, rowOf(*s.Report, "Receta 3"), K::ColNombre).center());
            QTest::mouseClick(s.CmdModificar, Qt::LeftButton);
            ASSERT_TRUE(s.FrReceta->isVisible());
            ASSERT_EQ(s.ReportA->recordCount(), 6);
            QCoreApplication::processEvents();
            test::saveShot(&s, QStringLiteral("FrmRecetas-modificar-") + donde);
            // Six lines are loaded, so showing three whole ones depends on the room the grid gets
            // and not on how many lines there are.
            EXPECT_GE(test::wholeRowsShown(*s.ReportA), 3);
            EXPECT_EQ(test::buttonsOutside(&s, room), QStringList());
            EXPECT_EQ(test::overlappingControls(&s), QStringList());
            // Leaves the stored recipe without saving, so that the add starts from a closed
            // editor.
            QTest::mouseClick(s.cmdcancelar, Qt::LeftButton);
            QTest::mouseClick(s.cmdagregar, Qt::LeftButton);
            for (int i = 0; i < 4; ++i) QTest::mouseClick(s.CmdAdd, Qt::LeftButton);
            QCoreApplication::processEvents();
            // The blank line a new recipe starts with and the four added by the clicks.
            ASSERT_EQ(s.ReportA->recordCount(), 5);
            test::saveShot(&s, QStringLiteral("FrmRecetas-agregar-") + donde);
            EXPECT_GE(test::wholeRowsShown(*s.ReportA), 3);
        });
    });
}

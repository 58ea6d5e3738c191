/*
 * Exercises the trip window in its two halves: the list of stored trips with its filters, order
 * and groups, and the editor that works out kilograms from scenario, recipe and herd shares. The
 * fixture stores a small company with round figures, so expected weights can be worked out by
 * hand. In the editor a scenario and a recipe have to be chosen before ticked herds give
 * kilograms; inserted trips then wait in a grid until the save is confirmed. Closing the window
 * writes the list's order, which is why several checks stand after openModal. Other tests use real
 * clicks and keys, or measure the layout on several desktops.
 */
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QTreeView>
#include <QtGui/QScreen>

#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/controls/TimePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "CellFit.h"
#include "Desktop.h"
#include "RealInput.h"
#include "WindowInput.h"
#include "feeds/ScreenFixture.h"
#include "shell/Dispatch.h"
#include "shell/TripScreens.h"
#include "trips/planning/FrmViajes.h"

using namespace pellavo;
using planning::FrmViajes;
using ui::Answer;
using Fila = FrmViajes::Fila;

namespace {

// The company of the trip list tests: two herds read in scenario 1 "Base",
// a recipe "Vacas" at 50 % dry matter (30 and 10 kg as fed and a fixed
// line of 2 kg a head), a leftover and an operator.
class FrmViajesTest : public test::FeedScreenTest {
protected:
    // The screens are registered here so that the key "pres" can open the trip window. The comma
    // as decimal separator leaves the point for thousands, hence expected texts such as 1.710 and
    // 11,40.
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerTripScreens();
        G().Separador_Decimal = QStringLiteral(",");
    }
    // The dry matter is a fraction of one, so 0.5 is 50 %. A row is flagged either as a plain feed
    // or as a concentrate, with -1 for yes, and starts with the leftover flag at 0.
    void feed(qint64 id, const QString& name, double ms, bool concentrado = false) {
        conn().execute("insert into alimentos (id, descripcion, ms, adicionado, alimento, concentrado, mezcla, sobrante, "
                       "rigurosidad, Total, inactivo) values (?, ?, ?, 0, ?, ?, 0, 0, 10, 0, 0)",
                       {id, name, ms, concentrado ? 0 : -1, concentrado ? -1 : 0});
    }
    // The tests that need data call this first and add their own rows after it. The order inside
    // matters too: scenarios come before herds, whose readings point at scenario 1, and trips
    // stored later copy their operators from usuario.
    void company() {
        feed(10, "Maiz", 0.5);
        feed(11, "Nucleo", 0.5, true);
        feed(12, "Sal", 0.5);
        feed(13, "Soja", 0.5);
        conn().execute("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values (11, 13, 1, 1, 0)");
        feed(40, "Rechazo", 0.25);
        // The helper stores each feed with sobrante at 0, so the leftover is flagged afterwards;
        // other tests that add leftovers repeat the same two steps.
        conn().execute("update alimentos set sobrante = -1 where id = 40");
        conn().execute("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) values (1, 'Vacas', ?, 0, 0, 0)",
                       {QDate(2024, 3, 1)});
        int orden = 0;
        // The pairs are feed id and kilograms as fed. Feed 12 alone gets no_modif = 1, which makes
        // it the recipe's fixed line.
        for (auto [ali, ctc] : std::vector<std::pair<int, double>>{{10, 30}, {11, 10}, {12, 2}})
            conn().execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif) "
                           "values (1, ?, 1, 0, ?, ?, 0, ?)",
                           {ali, ++orden, ctc, ali == 12 ? 1 : 0});
        // The ids follow the order of insertion: "Base" becomes 1, the scenario that the readings
        // and most helpers' defaults refer to, and "Verano" becomes 2 and stays without readings.
        conn().execute("insert into escenarios (descripcion) values ('Base')");
        conn().execute("insert into escenarios (descripcion) values ('Verano')");
        conn().execute("insert into turnos (descripcion) values ('Mañana')");
        herd("7", "Vacas", 100, 10, 100);
        herd("8", "Toros", 40, 8.33, 100);
        herd("9", "Terneros", 150, 12, 95);
        conn().execute("insert into usuario (nombre, apellido, operario, defa) values ('Juan', 'Perez', -1, 0)");
    }
    // Stores a herd and its reading for scenario 1. The dry matter for the herd is heads ×
    // kilograms a head × percentage: herd 9 has 150 × 12 × 95 % = 1710 kg.
    void herd(const QString& id, const QString& name, int heads, double kgcab, double porc) {
        conn().execute("insert into rodeos (id, descripcion, cabezas, Prioridad) values (?, ?, ?, 1)", {id, name, heads});
        conn().execute("insert into lectura_comederos values (?, 1, ?, ?)", {id, kgcab, porc});
    }
    // Writes a complete trip straight into the tables: herd 7 at 50 %, leftover 40 at 10 % and the
    // stored users as operators. It needs company() before it, or there would be no operator to
    // copy. The shift is stored as text, so "Tarde" can be used although turnos holds only
    // "Mañana". The place in the order starts at 0.
    qint64 trip(const QString& turno, const QTime& hora, int escenario = 1, int receta = 1) {
        conn().execute("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                       "values ('Vacas', ?, ?, ?, ?, 0, ?, 0)",
                       {QDateTime(QDate::currentDate(), QTime()), QDateTime(QDate(1899, 12, 30), hora), turno, receta,
                        escenario});
        // The highest id is that of the trip just inserted; the rows for herds, leftovers and
        // operators below hang on it.
        const qint64 id = conn().scalar("select max(id) from viajes").toLongLong();
        conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) values (?, '7', 50, 1, -1)",
                       {id});
        conn().execute("insert into viajes_sobrantes values (?, 40, 10)", {id});
        conn().execute("insert into viajes_operarios select ?, id from usuario", {id});
        return id;
    }
    int count(const QString& sql) { return conn().scalar(sql).toInt(); }

    // Searches the records and not the visible rows, so a hidden or scrolled record is found as
    // well. The null result for a missing id is used as a check after a herd has been deleted.
    static ui::ReportRecord* rec(ui::ReportGrid* g, const QString& id) {
        for (int i = 0; i < g->recordCount(); ++i)
            if (g->record(i)->text(0) == id) return g->record(i);
        return nullptr;
    }
    // Ticks a pen as the user does: its box, then the handler.
    void tickPen(FrmViajes& s, const QString& id, const QString& share) {
        // The handler takes a row number, not a record, so the record's present row is looked up.
        // The share has to be queued before the call, because the handler asks for it while it
        // runs. A null share queues nothing.
        ui::ReportRecord* r = rec(s.ReportC, id);
        ASSERT_TRUE(r);
        r->item(0)->setChecked(true);
        if (!share.isNull()) messages->pushText(share);
        s.ReportC_ItemCheck(s.ReportC->rowOfRecord(r).index(), 0);
    }
    // Works like tickPen without a queued text, since ticking a recipe asks for no share.
    void tickRecipe(FrmViajes& s, const QString& id) {
        ui::ReportRecord* r = rec(s.ReportR, id);
        r->item(0)->setChecked(true);
        s.ReportR_ItemCheck(s.ReportR->rowOfRecord(r).index(), 0);
    }
    // No handler is called here: the window reacts to the change of the combo itself. Choosing the
    // entry that is already current changes nothing, so it would not start a new calculation.
    void chooseScenario(FrmViajes& s, const QString& name) { s.CmbEscenario->setCurrentIndex(s.CmbEscenario->findText(name)); }
    // Gives the row in the grid as shown, which differs from the record's number as soon as rows
    // are moved, grouped or unfolded; -1 when the trip is not shown.
    static int row(FrmViajes& s, const QString& id) {
        for (int i = 0; i < s.Report->rowCount(); ++i)
            if (s.Report->row(i).record() && s.Report->row(i).text(0) == id) return i;
        return -1;
    }
    // The old selection is cleared first so that one trip alone is selected, and the window is
    // then told by hand, as its other actions work on the trip it took from the selection.
    static void select(FrmViajes& s, const QString& id) {
        s.Report->clearSelection();
        s.Report->row(row(s, id)).setSelected(true);
        s.Seleccionar_Viaje();
    }
};

}  // namespace

// Without company() the tables are empty, and the filters hold a text saying so in place of
// entries. T1_Timer is called by hand to load the list at once; every test here but the last one
// begins that way.
TEST_F(FrmViajesTest, EmptyCompanyShowsTheEmptyTexts) {
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        EXPECT_EQ(s.windowTitle(), "Viajes");
        EXPECT_EQ(s.CmbRodeos->currentText(), "No Existen Rodeos");
        EXPECT_EQ(s.CmbRodeos->count(), 1);
        EXPECT_EQ(s.CmbDieta->currentText(), "No Existen Recetas Cargadas");
        EXPECT_EQ(s.CmbTur->currentText(), "");
        EXPECT_EQ(s.Cmbesce->currentText(), "No Existen Escenarios Cargados");
        EXPECT_EQ(s.Report->recordCount(), 0);
        // The messages are cleared before each press, so that each button has to give its own
        // notice.
        for (QPushButton* b : {s.CmdEnviar, s.CmdVerPres}) {
            messages->clear();
            b->click();
            EXPECT_EQ(messages->messageTexts(), QStringList{"Pantalla no disponible en esta versión"});
        }
    });
}

// With nothing stored, each filter's text shows whole in its box at both
// desktop sizes ("No Existen Recetas Cargadas" in "Por Recetas" the longest).
TEST_F(FrmViajesTest, EmptyFilterTextsShowWholeAtBothSizes) {
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
            s.T1_Timer();
            s.resize(size);
            // The resize reaches the child controls through events, so these have to run before
            // widths are measured.
            QCoreApplication::processEvents();
            for (QComboBox* c : {s.CmbRodeos, s.CmbDieta, s.Cmbesce}) {
                // Stops here if a combo holds another text, since measuring a shorter one would
                // prove nothing about the long ones.
                ASSERT_TRUE(c->currentText().startsWith("No Existen")) << c->objectName().toStdString();
                EXPECT_TRUE(test::comboShowsWhole(*c)) << c->currentText().toStdString() << " in " << c->width();
            }
            EXPECT_EQ(test::overlappingControls(s.FrFiltro), QStringList());
            test::saveShot(&s, QStringLiteral("FrmViajes-vacio-%1").arg(size.width()));
        });
    }
}

// The recipes grid of the editor shows "ID", "Nombre" and "MS Real"; the
// hidden columns keep what the list and the calculation read by position,
// and the footers name what a feed row holds.
TEST_F(FrmViajesTest, RecipesGridShowsIdNameAndDryMatter) {
    company();
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        s.cmdagregar_Click();
        ui::ReportGrid* g = s.ReportR;
        QStringList shown, footers;
        // The loop goes by column position and gathers the footers of hidden columns too, while
        // the captions are kept for the visible ones only.
        for (int p = 0; p < g->columnCount(); ++p) {
            const ui::ReportColumn* c = g->column(p);
            if (c->visible()) shown << c->caption();
            footers << c->footerText();
        }
        EXPECT_EQ(shown, (QStringList{"ID", "Nombre", "MS Real"}));
        EXPECT_EQ(footers, (QStringList{"", "Alimento", "KG MS", "Kg TC", "MS", "", "", ""}));
        // The numbers are item indexes, the same ones used with text() on a record. Item 2 is
        // hidden as well, as the list of visible captions above shows.
        EXPECT_EQ(g->columnByItemIndex(2)->caption(), "Fecha Modificacion");
        for (int i : {3, 5, 6, 7}) EXPECT_FALSE(g->columnByItemIndex(i)->visible()) << i;
        const ui::ReportRecord* vacas = rec(g, "1");
        ASSERT_TRUE(vacas);
        // The same item means different things on the two levels: item 3 is "NO" on the recipe and
        // the kilograms as fed, 30,00, on its first feed. Moving a column therefore affects both
        // kinds of row.
        EXPECT_EQ(vacas->text(3), "NO");
        EXPECT_EQ(vacas->text(4), "50,00");
        EXPECT_EQ(vacas->text(7), "1");  // the fixed line of salt
        ASSERT_EQ(vacas->childCount(), 3);
        EXPECT_EQ(vacas->child(1)->text(6), "Concentrado");
        EXPECT_EQ(vacas->child(0)->text(3), "30,00");
        EXPECT_EQ(test::cutHeadings(*g), QStringList());
        // The trip still works out from the hidden values.
        chooseScenario(s, "Base");
        // The recipe is ticked before the herd, because a herd ticked without a recipe gives a
        // message and no kilograms.
        tickRecipe(s, "1");
        tickPen(s, "8", "100");
        EXPECT_GT(rec(s.ReportC, "8")->item(6)->value().toDouble(), 0);
        for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
            s.resize(size);
            QCoreApplication::processEvents();
            EXPECT_EQ(test::cutHeadings(*g), QStringList()) << size.width();
            test::saveShot(&s, QStringLiteral("FrmViajes-editor-%1").arg(size.width()));
        }
    });
}

// Three trips that differ in one respect each: the first is complete, the second belongs to a
// scenario without readings and to herd 8, and the third names a recipe that does not exist. The
// filters are tried one by one on this set, and last comes a load that is cancelled halfway.
TEST_F(FrmViajesTest, ListFiltersRowsAndCancel) {
    company();
    const qint64 a = trip("Mañana", QTime(6, 0));
    const qint64 b = trip("Tarde", QTime(7, 0), 2);
    const qint64 c = trip("Tarde", QTime(8, 0), 1, 99);  // recipe gone
    // The doubled quote is SQL for a single one, so the stored name is Vaca's; the recipe filter
    // below has to cope with the apostrophe.
    conn().execute("update viajes set descripcion = 'Vaca''s' where id = ?", {b});
    conn().execute("update viajes_descarga set id_corral = '8' where id_via = ?", {b});
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        EXPECT_EQ(s.CmbRodeos->itemText(0), "Todos...");
        // The three trips hold two different recipe names, Vacas twice and Vaca's once, so the
        // combo has one entry besides the names.
        EXPECT_EQ(s.CmbDieta->count(), 3);
        ASSERT_EQ(s.Report->recordCount(), 3);
        EXPECT_EQ(s.Report->column(0)->footerText(), "3");
        // The total is 1000 kg of the first trip, 0 of the second and an empty cell of the third.
        EXPECT_EQ(s.Report->columnByItemIndex(FrmViajes::ColKg)->footerText(), "1.000");
        ui::ReportRecord* ra = s.Report->record(0);
        EXPECT_EQ(ra->text(FrmViajes::ColKg), "1.000");
        // The first child is a heading row and not a feed, so code that walks the children has to
        // ask for their kind.
        EXPECT_EQ(FrmViajes::tipo(ra->child(0)), Fila::Encabezado);
        EXPECT_EQ(ra->child(0)->text(2), "ALIMENTOS");
        EXPECT_EQ(s.Report->record(1)->text(FrmViajes::ColKg), "0");  // no reading in "Verano"
        // A missing recipe leaves the kilograms empty, whereas a missing reading gives 0: the two
        // cases can be told apart in the list.
        EXPECT_EQ(s.Report->record(2)->text(FrmViajes::ColReceta), "ELIMINADA");
        EXPECT_EQ(s.Report->record(2)->text(FrmViajes::ColKg), "");

        // Herd by its id as the entry's data; recipe by stored name; shift; scenario.
        s.ChRod->setChecked(true);
        // Each filter counts only while its box is ticked, so the box is cleared before the next
        // filter is tried. Herd 8 is in the second trip alone.
        s.CmbRodeos->setCurrentIndex(s.CmbRodeos->findText("Toros"));
        s.CmbRodeos_Click();
        ASSERT_EQ(s.Report->recordCount(), 1);
        EXPECT_EQ(s.Report->record(0)->text(0), QString::number(b));
        s.ChRod->setChecked(false);
        s.ChDiet->setChecked(true);
        s.CmbDieta->setCurrentIndex(s.CmbDieta->findText("Vaca's"));
        s.CmbDieta_Click();
        ASSERT_EQ(s.Report->recordCount(), 1);
        s.ChDiet->setChecked(false);
        s.ChTur->setChecked(true);
        // "Tarde" matches the second and third trips. The second is of "Verano", so the count of
        // two also shows that no scenario filter is at work yet.
        s.CmbTur->setCurrentIndex(s.CmbTur->findText("Tarde"));
        s.CmbTur_Click();
        EXPECT_EQ(s.Report->recordCount(), 2);
        s.ChTur->setChecked(false);
        s.ChEsce->setChecked(true);
        // "Base" matches the first and third trips; a missing recipe does not keep a trip from
        // being found by its scenario.
        s.Cmbesce->setCurrentIndex(s.Cmbesce->findText("Base"));
        s.Cmbesce_Click();
        EXPECT_EQ(s.Report->recordCount(), 2);
        s.ChEsce->setChecked(false);
        s.ChFec->setChecked(true);
        // The stored trips are dated today, so a range from tomorrow to the day after finds none.
        s.DTdesde->setValue(QDate::currentDate().addDays(1));
        s.DThasta->setValue(QDate::currentDate().addDays(2));
        s.CmdVer_Click();
        EXPECT_EQ(s.Report->recordCount(), 0);
        s.ChFec->setChecked(false);

        // Cancel during a load: one more trip, then the load ends.
        QTimer::singleShot(0, &s, [&] { s.CmdCancela_Click(); });
        // The zero-delay timer can fire only when events are processed, so a count below three
        // shows that the load lets events through between trips. Without that the cancel button
        // could not act until the end.
        s.CmdVer_Click();
        EXPECT_LT(s.Report->recordCount(), 3);
        EXPECT_FALSE(s.FrEspere->isVisible());
    });
    Q_UNUSED(a);
    Q_UNUSED(c);
}

// Follows new trips from the empty editor to the tables: scenario, herds, recipe, a refused share,
// typed kilograms, a leftover, three insertions and the save. The steps build on each other, so
// the weights expected later depend on what was ticked or cleared before.
TEST_F(FrmViajesTest, EditorComputesInsertsAndSavesThreeTrips) {
    company();
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        s.cmdagregar_Click();
        EXPECT_TRUE(s.FrViajes->isVisible());
        EXPECT_TRUE(s.FrRegistrar->isVisible());
        EXPECT_EQ(s.Modo_Edicion, "agregar");
        EXPECT_EQ(s.TxTtot->text(), "0");
        EXPECT_EQ(rec(s.ReportC, "9")->text(3), "¿Escenario?");  // no scenario chosen yet
        chooseScenario(s, "Base");
        // The reading of 12 kg a head at 95 % gives 11,40, and 150 heads make 1.710 kg of dry
        // matter.
        EXPECT_EQ(rec(s.ReportC, "9")->text(3), "11,40");
        EXPECT_EQ(rec(s.ReportC, "9")->text(5), "1.710");
        EXPECT_EQ(rec(s.ReportR, "1")->text(4), "50,00");

        // Pens without a recipe: the calculation message.
        tickPen(s, "7", "50");
        EXPECT_EQ(messages->messageTexts().last(),
                  "no se puede realizar el calculo, revise los datos seleccionados en ESCENARIO, RECETAS Y RODEOS");
        tickRecipe(s, "1");
        tickPen(s, "8", "100");
        // Herd 7 needs 100 × 10 = 1000 kg of dry matter, which is 2000 kg as fed at 50 %, and half
        // of that is 1000. Herd 8 needs 40 × 8.33 = 333.2 kg, or 666.4 as fed, cut to 666. Herd 7
        // was ticked before the recipe and gets its kilograms now.
        EXPECT_EQ(rec(s.ReportC, "7")->item(6)->value().toDouble(), 1000);
        EXPECT_EQ(rec(s.ReportC, "8")->item(6)->value().toDouble(), 666);
        EXPECT_EQ(s.TxTtot->text(), "1.666");
        // The footer adds the shares of different herds, 50 and 100, so it may well exceed 100.
        EXPECT_EQ(s.ReportC->columnByItemIndex(4)->footerText(), "% 150,00");

        // A cancelled share prompt leaves the share empty.
        messages->clear();
        // The record is kept in a variable because it is ticked, read and cleared again below.
        ui::ReportRecord* r9 = rec(s.ReportC, "9");
        r9->item(0)->setChecked(true);
        messages->pushText("");
        s.ReportC_ItemCheck(s.ReportC->rowOfRecord(r9).index(), 0);
        ASSERT_EQ(messages->messageTexts().size(), 1);
        EXPECT_TRUE(messages->messageTexts()[0].contains("in procedure ReportC_ItemCheck of Formulario FrmViajes"));
        EXPECT_EQ(r9->text(4), "");
        // Herd 9 is taken out again so that it does not end up in the inserted trips; the count of
        // unload rows at the end relies on this.
        r9->item(0)->setChecked(false);

        // Kilograms typed: the share follows (500 of 2000 kg is 25 %).
        ui::ReportRecord* r7 = rec(s.ReportC, "7");
        // Share and tick are cleared first, so the 25,00 can come only from the kilograms typed.
        // The edit also has to bring the herd back into the trip, as the total of each insertion
        // shows.
        r7->item(4)->setValue(QString());
        r7->item(0)->setChecked(false);
        s.ReportC->applyEdit(s.ReportC->rowOfRecord(r7).index(), 6, "500");
        EXPECT_EQ(r7->text(4), "25,00");
        EXPECT_EQ(r7->item(6)->value().toDouble(), 500);

        // A leftover percentage typed with a point.
        ui::ReportRecord* sb = rec(s.ReportSB, "40");
        // The point is accepted as decimal sign and shown as a comma, and typing a percentage
        // ticks the leftover without a separate click.
        s.ReportSB->applyEdit(s.ReportSB->rowOfRecord(sb).index(), 2, "12.5");
        EXPECT_EQ(sb->text(2), "12,50");
        EXPECT_TRUE(sb->item(0)->checked());

        // The form keeps its contents after an insertion, so three presses in a row give three
        // equal pending trips.
        s.DtHora->setTime(QTime(6, 30));
        s.CmdInsert_Click();
        s.CmdInsert_Click();
        s.CmdInsert_Click();
        ASSERT_EQ(s.ReportV->recordCount(), 3);
        // The total is 500 kg of herd 7 and 666 kg of herd 8.
        EXPECT_EQ(s.ReportV->record(0)->text(5), "1.166");
        // The remaining shares count the pending trips: 25 % three times.
        bool found = false;
        // Of the 100 % of herd 7, three pending trips of 25 % leave 25 %. The flag makes the test
        // fail if herd 7 is missing from the list, where the loop alone would pass without a
        // check.
        for (const auto& p : s.porcentajesRestantes())
            if (p.idRodeo == "7") {
                EXPECT_DOUBLE_EQ(p.porcentaje, 25);
                found = true;
            }
        EXPECT_TRUE(found);

        // No at the question stores nothing.
        messages->pushAnswer(Answer::No);
        // The answer is queued before the press, since the question comes up during the save.
        // After "No" the pending trips are still there, and the next press stores the same three.
        s.cmdgrabar_Click();
        EXPECT_EQ(count("select count(*) from viajes"), 0);
        messages->pushAnswer(Answer::Yes);
        s.cmdgrabar_Click();
        EXPECT_FALSE(s.FrViajes->isVisible());
        EXPECT_EQ(s.Report->recordCount(), 3);
        // Stored in their order from 0; closing writes the list's places.
        EXPECT_EQ(count("select count(*) from viajes where orden in (0, 1, 2) and libre = 0"), 3);
        EXPECT_EQ(count("select count(distinct orden) from viajes"), 3);
    });
    // Read after closing, when the places 0, 1, 2 given by the save have become 1, 2, 3. The six
    // unload rows are three trips with two herds each.
    EXPECT_EQ(count("select count(*) from viajes"), 3);
    EXPECT_EQ(count("select count(*) from viajes where orden in (1, 2, 3)"), 3);
    EXPECT_EQ(count("select count(*) from viajes_descarga where agrupa <> 0"), 6);
    EXPECT_EQ(count("select count(*) from viajes_sobrantes where porc = 12.5"), 3);
}

// Takes one stored trip through a change that is refused, the same change put right, and a reuse.
// The checks at the end tell the two saves apart: the first rewrites the trip under its id, the
// second adds another.
TEST_F(FrmViajesTest, ModifyReuseAndTheirRefusals) {
    company();
    const qint64 a = trip("Mañana", QTime(6, 0));
    // The place 4 fits no list of one or two trips, so finding 1 at the end proves that closing
    // wrote it anew.
    conn().execute("update viajes set orden = 4 where id = ?", {a});
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        select(s, QString::number(a));
        EXPECT_TRUE(s.CmdModificar->isEnabled());
        s.CmdModificar_Click();
        EXPECT_TRUE(s.FrViajes->isVisible());
        // The pane for pending trips stays hidden, because a change concerns a single trip that is
        // already stored.
        EXPECT_FALSE(s.FrRegistrar->isVisible());
        EXPECT_EQ(s.Id_Viaje_Actual, a);
        EXPECT_EQ(s.CmbEscenario->currentText(), "Base");
        EXPECT_TRUE(rec(s.ReportR, "1")->item(0)->checked());
        EXPECT_EQ(rec(s.ReportC, "7")->text(4), "50,00");
        // Worked out again from the stored share: half of the 2000 kg as fed of herd 7.
        EXPECT_EQ(s.TxTtot->text(), "1.000");
        // Show-all boxes: only the trip's recipe and pen until ticked.
        EXPECT_TRUE(rec(s.ReportR, "1")->visible());
        EXPECT_FALSE(rec(s.ReportC, "8")->visible());
        s.ChRo->setChecked(true);
        s.ChRo_Click();
        EXPECT_TRUE(rec(s.ReportC, "8")->visible());
        s.ChRo->setChecked(false);
        s.ChRo_Click();
        EXPECT_FALSE(rec(s.ReportC, "8")->visible());

        // An empty leftover percentage: the message, nothing changes.
        rec(s.ReportSB, "40")->item(2)->setValue(QString());
        messages->pushAnswer(Answer::Yes);
        s.cmdgrabar_Click();
        EXPECT_EQ(messages->messageTexts().last(), "Indique los porcentajes asignados a los sobrantes seleccionados");
        // The stored 10 % is still there and the editor stays open, so the refusal comes before
        // anything is written and the user can correct the entry.
        EXPECT_EQ(count("select count(*) from viajes_sobrantes where porc = 10"), 1);
        EXPECT_TRUE(s.FrViajes->isVisible());

        rec(s.ReportSB, "40")->item(2)->setValue("20,00");
        // Herd 8 is hidden while the box is clear, and tickPen hands the handler a row of the
        // grid, so the herds are all shown first.
        s.ChRo->setChecked(true);
        s.ChRo_Click();
        tickPen(s, "8", "100");
        messages->pushAnswer(Answer::Yes);
        s.cmdgrabar_Click();
        EXPECT_FALSE(s.FrViajes->isVisible());

        // Reuse: a new trip, the first unchanged.
        select(s, QString::number(a));
        s.CmdReut_Click();
        // An id of 0 marks a trip that is not stored yet; with the old id kept, the save would
        // overwrite the trip it was copied from.
        EXPECT_EQ(s.Id_Viaje_Actual, 0);
        EXPECT_EQ(s.Modo_Edicion, "reutilizar");
        s.DT->setValue(QDate::currentDate().addDays(1));
        messages->pushAnswer(Answer::Yes);
        s.cmdgrabar_Click();
        EXPECT_NE(s.Id_Viaje_Actual, a);
    });
    EXPECT_EQ(count("select count(*) from viajes"), 2);
    EXPECT_EQ(conn().scalar("select orden from viajes where id = ?", {a}).toInt(), 1);  // the list's place on closing
    // The helper trip() stored one unload row with agrupa = -1. Two rows with 0 show that the save
    // replaced it and added herd 8.
    EXPECT_EQ(conn().scalar("select count(*) from viajes_descarga where id_via = ? and agrupa = 0", {a}).toInt(), 2);
    EXPECT_EQ(conn().scalar("select porc from viajes_sobrantes where id_viaje = ?", {a}).toDouble(), 20);
    // Two rows belong to the changed trip and two to its reuse, which copied both herds.
    EXPECT_EQ(count("select count(*) from viajes_descarga"), 4);
}

// The list's order is changed on the screen and read from the tables after closing, and the
// deletion is tried in a second window on the same trips. In between, grouping by shift adds
// summary rows that have to disappear again.
TEST_F(FrmViajesTest, UpDownDeleteAndGroups) {
    company();
    const qint64 a = trip("Mañana", QTime(6, 0));
    const qint64 b = trip("Tarde", QTime(7, 0));
    const qint64 c = trip("Tarde", QTime(8, 0));
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        select(s, QString::number(c));
        // The third trip changes places with the second, giving a, c, b; the first keeps its
        // place.
        s.CmdUp_Click();
        EXPECT_EQ(s.Report->row(0).text(0), QString::number(a));
        EXPECT_EQ(s.Report->row(1).text(0), QString::number(c));
        EXPECT_EQ(s.Report->row(2).text(0), QString::number(b));
        // The first trip cannot go up.
        select(s, QString::number(a));
        // The queue is emptied so that the check below speaks of this press alone: at the top the
        // button does nothing and says nothing.
        messages->clear();
        s.CmdUp_Click();
        EXPECT_EQ(s.Report->row(0).text(0), QString::number(a));
        EXPECT_TRUE(messages->messageTexts().isEmpty());

        // Grouping by shift: a summary row per shift.
        s.Report->addGroupColumn(s.Report->columnByItemIndex(FrmViajes::ColTurno));
        s.Report->populate();
        // The notification and the timer handler are both called by hand, in this order, as the
        // summary rows are looked for after the second.
        s.Report_Notificacion(FrmViajes::ColTurno, ui::reportreason::ColumnGrouped);
        s.T2_Timer();
        QStringList resumen;
        // Summaries are records of the grid like the trips, so they are picked out by their kind.
        // The lines are sorted because their order in the grid is not what is tested: one trip of
        // 1000 kg for "Mañana" and two for "Tarde".
        for (int i = 0; i < s.Report->recordCount(); ++i)
            if (FrmViajes::tipo(s.Report->record(i)) == Fila::Resumen)
                resumen << s.Report->record(i)->text(0) + "|" + s.Report->record(i)->text(FrmViajes::ColKg);
        resumen.sort();
        EXPECT_EQ(resumen, (QStringList{"1 viajes|1.000", "2 viajes|2.000"}));
        s.Report->clearGroupColumns();
        s.Report_Notificacion(FrmViajes::ColTurno, ui::reportreason::ColumnUngrouped);
        s.T2_Timer();
        s.Report->populate();
        // Back at three records: the summaries have gone and no trip was lost with them.
        EXPECT_EQ(s.Report->recordCount(), 3);
    });
    // The places count from 1 in the order seen on the screen at closing, so the move made above
    // is kept without a save button.
    EXPECT_EQ(conn().scalar("select orden from viajes where id = ?", {a}).toInt(), 1);
    EXPECT_EQ(conn().scalar("select orden from viajes where id = ?", {c}).toInt(), 2);
    EXPECT_EQ(conn().scalar("select orden from viajes where id = ?", {b}).toInt(), 3);

    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        select(s, QString::number(b));
        // "No" has to leave the three trips in the list; the same press with "Yes" removes one.
        messages->pushAnswer(Answer::No);
        s.cmdborrar_Click();
        EXPECT_EQ(s.Report->recordCount(), 3);
        messages->pushAnswer(Answer::Yes);
        s.cmdborrar_Click();
        EXPECT_EQ(s.Report->recordCount(), 2);
    });
    EXPECT_EQ(count("select count(*) from viajes"), 2);
    // The rows that hang on the trip have to go with it, or they would stay behind with the id of
    // a trip that no longer exists.
    EXPECT_EQ(conn().scalar("select count(*) from viajes_descarga where id_via = ?", {b}).toInt(), 0);
    EXPECT_EQ(conn().scalar("select count(*) from viajes_operarios where id_viaje = ?", {b}).toInt(), 0);
}

// The editor stays open while other windows change the data it shows. The test replaces the
// function that opens those windows, so each call can change the tables or simply be noted, and
// then looks at which ticks and choices survived the reload.
TEST_F(FrmViajesTest, SideEditorsKeepTicksAndScenarioChoice) {
    company();
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        s.cmdagregar_Click();
        chooseScenario(s, "Base");
        tickRecipe(s, "1");
        tickPen(s, "7", "50");
        tickPen(s, "8", "100");
        EXPECT_EQ(s.TxTtot->text(), "1.666");
        // The herds window deletes herd 8.
        std::vector<FrmViajes::Lateral> abiertos;
        // Stands in for the herds window: it notes which editor was asked for and removes herd 8
        // while the trip editor has it ticked.
        s.abrirLateral = [&](FrmViajes::Lateral cual) {
            abiertos.push_back(cual);
            conn().execute("delete from rodeos where id = '8'");
        };
        s.Lateral_Click(FrmViajes::Lateral::Rodeos);
        ASSERT_EQ(abiertos.size(), 1u);
        // The grid was loaded again, yet herd 7 keeps its tick and its share, while the record of
        // herd 8 is gone. The recipe's tick in the other grid is not touched.
        EXPECT_TRUE(rec(s.ReportC, "7")->item(0)->checked());
        EXPECT_EQ(rec(s.ReportC, "7")->text(4), "50,00");
        EXPECT_FALSE(rec(s.ReportC, "8"));
        EXPECT_TRUE(rec(s.ReportR, "1")->item(0)->checked());
        // From here on the replacement only notes the call, so later reloads find the data
        // unchanged.
        s.abrirLateral = [&](FrmViajes::Lateral cual) { abiertos.push_back(cual); };
        s.Lateral_Click(FrmViajes::Lateral::Recetas);
        EXPECT_TRUE(rec(s.ReportR, "1")->item(0)->checked());
        // The 666 kg of herd 8 have left the total of 1.666, and the 1000 kg of herd 7 remain.
        EXPECT_EQ(s.TxTtot->text(), "1.000");

        // Scenarios: the combo is reloaded and nothing is chosen.
        s.Lateral_Click(FrmViajes::Lateral::Escenarios);
        EXPECT_EQ(G().Tabla_Catalogo, "Escenarios");
        // The choice is dropped even though the scenarios did not change, so one has to be chosen
        // again before kilograms can be worked out.
        EXPECT_EQ(s.Id_Escenario_Actual, 0);
        EXPECT_EQ(s.CmbEscenario->currentIndex(), -1);
        // "Verano" has no readings: every herd shows "¿Escenario?".
        chooseScenario(s, "Verano");
        EXPECT_EQ(rec(s.ReportC, "7")->text(3), "¿Escenario?");
        EXPECT_EQ(rec(s.ReportC, "7")->text(5), "0");
        // Operators: the users screen, then the operators grid is reloaded.
        messages->clear();
        s.Lateral_Click(FrmViajes::Lateral::Operarios);
        EXPECT_TRUE(messages->messageTexts().isEmpty());
        // The four calls are herds, recipes, scenarios and operators, in that order.
        ASSERT_EQ(abiertos.size(), 4u);
        EXPECT_EQ(abiertos.back(), FrmViajes::Lateral::Operarios);

        // "Cancelar" hides the editor; "Agregar" again reloads everything.
        s.cmdcancelar_Click();
        EXPECT_FALSE(s.FrViajes->isVisible());
        // Hiding does not clear the editor; the fresh start is the work of "Agregar", which is why
        // ticks and pending trips are looked at after it.
        s.cmdagregar_Click();
        EXPECT_FALSE(rec(s.ReportC, "7")->item(0)->checked());
        EXPECT_EQ(s.ReportV->recordCount(), 0);
    });
}

// "Inicio": one click in the box, then the digits as typed, is the trip's
// start time.
TEST_F(FrmViajesTest, StartTimeTypedAfterOneClick) {
    company();
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        s.cmdagregar_Click();
        // Scenario, recipe and herd are set first because the insertion needs a complete trip; the
        // time is what is tested.
        chooseScenario(s, "Base");
        tickRecipe(s, "1");
        tickPen(s, "7", "50");
        // Typed keys go to the widget with the focus, and that needs an active window.
        test::showActive(&s);
        QWidget* hora = s.DtHora;
        // Clicked on the hours, then on the minutes: either way the hours come first.
        for (int x : {6, hora->width() / 2}) {
            test::clickAt(hora, QPoint(x, hora->height() / 2));
            EXPECT_EQ(QApplication::focusWidget(), hora);
            // Four digits fill hours and minutes without a separator or an arrow key: 08 goes to
            // the hours, and 30 to the minutes.
            test::typeText(QStringLiteral("0830"));
            EXPECT_EQ(s.DtHora->time(), QTime(8, 30));
            s.CmdInsert_Click();
            ASSERT_GE(s.ReportV->recordCount(), 1);
            // The last record is the one just inserted, as the second round finds that of the
            // first still in the grid.
            EXPECT_EQ(s.ReportV->record(s.ReportV->recordCount() - 1)->text(1), "08:30");
            // Back to midnight, so the second round cannot pass on the 8:30 left by the first.
            s.DtHora->setTime(QTime(0, 0));
        }
    });
}

// At 1024 × 768 every button of the list and of the editor is whole inside
// the window. PELLAVO_GRAB_DIR, when set, receives pictures of both.
TEST_F(FrmViajesTest, FitsAt1024x768) {
    company();
    trip("Mañana", QTime(6, 0));
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        s.resize(1024, 768);
        QCoreApplication::processEvents();
        // If the contents needed more room, the window would refuse this size and the checks below
        // would measure a larger one.
        EXPECT_EQ(s.size(), QSize(1024, 768));
        // The position is translated into the window's coordinates, because the buttons sit in
        // nested frames. A button may also be inside the window and yet squeezed, so its width has
        // to reach the preferred one, with two pixels of tolerance.
        const auto dentro = [&](QWidget* w) {
            const QRect r(w->mapTo(&s, QPoint(0, 0)), w->size());
            EXPECT_TRUE(s.rect().contains(r)) << w->objectName().toStdString();
            EXPECT_GE(w->width(), w->sizeHint().width() - 2) << w->objectName().toStdString();
        };
        for (QPushButton* b : {s.cmdagregar, s.cmdborrar, s.CmdModificar, s.CmdReut, s.PushButton1, s.CmdEnviar,
                               s.CmdVerPres, s.CmdImprimir, s.cmdsalir, s.CmdVer, s.CmdUp, s.CmdDown})
            dentro(b);
        // The variable is empty when it is not set, and then no picture is written.
        const QString dir = qEnvironmentVariable("PELLAVO_GRAB_DIR");
        if (!dir.isEmpty()) s.grab().save(dir + "/viajes.png");
        s.cmdagregar_Click();
        chooseScenario(s, "Base");
        QCoreApplication::processEvents();
        for (QPushButton* b : {s.cmdgrabar, s.cmdcancelar, s.CmdInsert, s.CmdRest1, s.CmdRecetas, s.CmdCor,
                               s.CmdSobrantes, s.CmdOp, s.CmdES, s.CmdTur})
            dentro(b);
        if (!dir.isEmpty()) s.grab().save(dir + "/editor.png");
        // The short layout of a saved trip.
        s.cmdcancelar_Click();
        // The id is read from the grid, since the trip was stored above without keeping it.
        select(s, s.Report->record(0)->text(0));
        s.CmdModificar_Click();
        QCoreApplication::processEvents();
        for (QPushButton* b : {s.cmdgrabar, s.cmdcancelar, s.CmdRecetas, s.CmdOp}) dentro(b);
        // With the pane for pending trips hidden its button is not shown either, so it is left out
        // of the buttons measured here.
        EXPECT_FALSE(s.CmdInsert->isVisible());
        if (!dir.isEmpty()) s.grab().save(dir + "/modificar.png");
    });
}

// A person at 1024x768 or 1366x768, in the offscreen desktop's look and in
// a VNC desktop's: the trip window opens maximised with every button inside
// the desktop, and each of the editor's grids shows at least three whole
// rows, opened with "Agregar" for new trips (three of them inserted in
// "Viajes a registrar") and with "Modificar" for a stored one (its
// "Recetas" and "Rodeos" boxes ticked to show every row).
TEST_F(FrmViajesTest, MaximisedWithThreeWholeRowsInEachEditorGrid) {
    company();
    // Six more herds, with the recipes, leftovers and operators added below, give each grid more
    // than three rows. With fewer rows the demand for three whole ones could not be met whatever
    // the height.
    for (int h = 20; h < 26; ++h) herd(QString::number(h), QStringLiteral("Rodeo %1").arg(h), 50 + h, 10, 100);
    for (int r = 2; r <= 5; ++r)
        conn().execute("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) values (?, ?, ?, 0, 0, 0)",
                       {r, QStringLiteral("Receta %1").arg(r), QDate(2024, 3, 1)});
    for (int f = 41; f <= 44; ++f) {
        feed(f, QStringLiteral("Sobrante %1").arg(f), 0.3);
        conn().execute("update alimentos set sobrante = -1 where id = ?", {f});
    }
    for (const char* n : {"Ana", "Luis", "Marta", "Pedro"})
        conn().execute("insert into usuario (nombre, apellido, operario, defa) values (?, 'Gomez', -1, 0)",
                       {QString::fromUtf8(n)});
    trip("Mañana", QTime(6, 0));
    // Counts rows seen in full; a row cut by the lower edge does not help. The grid's name goes
    // into the failure text because one call covers several grids.
    const auto filas = [](std::initializer_list<ui::ReportGrid*> grillas) {
        for (ui::ReportGrid* g : grillas) EXPECT_GE(test::wholeRowsShown(*g), 3) << g->objectName().toStdString();
    };
    // The body runs once for each desktop, with its own window each time. The text donde tells the
    // cases apart in the names of the pictures.
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect& room, const QString& donde) {
        openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
            s.T1_Timer();
            QCoreApplication::processEvents();
            EXPECT_TRUE(s.isMaximized());
            EXPECT_TRUE(room.contains(s.frameGeometry()));
            EXPECT_EQ(test::buttonsOutside(&s, room), QStringList());

            // A real click on the button, unlike the direct calls in other tests, so a button that
            // is covered or disabled makes the test fail.
            QTest::mouseClick(s.cmdagregar, Qt::LeftButton);
            ASSERT_TRUE(s.FrViajes->isVisible());
            chooseScenario(s, "Base");
            tickRecipe(s, "1");
            tickPen(s, "8", "100");
            for (int i = 0; i < 3; ++i) QTest::mouseClick(s.CmdInsert, Qt::LeftButton);
            ASSERT_EQ(s.ReportV->recordCount(), 3);
            // Grids and panes get their final heights through pending layout events, so these are
            // worked off before measuring.
            test::settleLayouts();
            test::saveShot(&s, QStringLiteral("FrmViajes-agregar-") + donde);
            // The editor covers the whole window, which gives its grids all the height there is.
            EXPECT_EQ(s.FrViajes->geometry(), s.rect());
            EXPECT_EQ(test::buttonsOutside(s.FrViajes, room), QStringList());
            EXPECT_EQ(test::overlappingControls(s.FrViajes), QStringList());
            filas({s.ReportR, s.ReportC, s.ReportSB, s.ReportOP, s.ReportV});
            QTest::mouseClick(s.cmdcancelar, Qt::LeftButton);

            QTreeView* lista = s.Report->view();
            // The stored trip is selected by a click in its first row, as "Modificar" works on the
            // selected trip.
            QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, test::cellRect(*s.Report, 0, 1).center());
            QTest::mouseClick(s.CmdModificar, Qt::LeftButton);
            ASSERT_EQ(s.Modo_Edicion, "modificar");
            ASSERT_TRUE(s.FrViajes->isVisible());
            // Without these two ticks the grids show just the trip's own recipe and herd, too few
            // to count three rows.
            for (QCheckBox* c : {s.ChRe, s.ChRo}) QTest::mouseClick(c, Qt::LeftButton);
            ASSERT_TRUE(s.ChRe->isChecked() && s.ChRo->isChecked());
            test::settleLayouts();
            test::saveShot(&s, QStringLiteral("FrmViajes-modificar-") + donde);
            EXPECT_LE(s.FrViajes->height(), s.height());
            EXPECT_EQ(test::buttonsOutside(s.FrViajes, room), QStringList());
            EXPECT_EQ(test::overlappingControls(s.FrViajes), QStringList());
            // The grid of pending trips is left out, as it is not shown for a stored trip.
            filas({s.ReportR, s.ReportC, s.ReportSB, s.ReportOP});
        });
    });
}

// Long herd, recipe and scenario names, in either look and at either
// desktop, and in 10-point type at 1366: the editor's grids keep every
// column a person ticks, types in or presses inside, for new trips and for
// a stored one, and cut nothing but names. The share is typed into
// "% Descarga" through the keyboard and the recipe ticked by a click on its
// box; "Insertar Registro" gives a pending trip with its delete button.
TEST_F(FrmViajesTest, EditorGridsKeepTypedColumnsInsideWithLongNames) {
    company();
    // The names of herds 7 and 8 differ only in their last word, so a name cut at its end would
    // make the two read alike.
    conn().execute("update rodeos set descripcion = 'Novillos pesados lote de terminación norte' where id = '7'");
    conn().execute("update rodeos set descripcion = 'Novillos pesados lote de terminación sur' where id = '8'");
    conn().execute("update rodeos set descripcion = 'Vaquillonas de recría lote del bajo' where id = '9'");
    herd("10", "Novillos livianos lote de terminación norte", 80, 9, 100);
    conn().execute("update dietas set descripcion = 'Dieta de terminación con silo de maíz' where id_dieta = 1");
    conn().execute("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) "
                   "values (2, 'Dieta de terminación con grano húmedo', ?, 0, 0, 0)",
                   {QDate(2024, 3, 1)});
    conn().execute("update escenarios set descripcion = 'Escenario de Primavera con pasto' where id = 1");
    conn().execute("update alimentos set descripcion = 'Rechazo de comedero del lote de terminación' where id = 40");
    trip("Mañana", QTime(6, 0));
    // Only names may be cut; every grid's columns lie inside it.
    const QSet<QString> nombres{"Nombre", "Descripción", "Nombre y Apellido", "Receta", "Escenario"};
    // Three demands on each grid: its columns lie inside it, only name columns have cut cells, and
    // a cut name stays recognisable. The editor is measured this way for a new trip and for a
    // stored one.
    const auto dentro = [&](std::initializer_list<ui::ReportGrid*> grillas) {
        for (ui::ReportGrid* g : grillas) {
            SCOPED_TRACE(g->objectName().toStdString());
            EXPECT_EQ(test::columnsNotInside(*g), QStringList());
            // An entry holds a column heading between a slash and a colon; the two sections take
            // it out to compare it with the headings allowed to be cut.
            for (const QString& cut : test::cutCells(*g))
                EXPECT_TRUE(nombres.contains(cut.section(QLatin1Char('/'), 1).section(QStringLiteral(": "), 0, 0)))
                    << cut.toStdString();
            // Cut in the middle: a cut name keeps its end; no two read alike.
            EXPECT_EQ(test::cutTextsAlike(*g), QStringList());
            // Compares what each cell shows with the full text of its record. Rows without a
            // record are passed over.
            for (int r = 0; r < g->rowCount(); ++r) {
                const ui::ReportRecord* rec = g->row(r).record();
                for (int c = 0; rec && c < g->columnCount(); ++c) {
                    // Columns are walked by position, but records are read by item index, and the
                    // two need not agree.
                    const int item = g->column(c)->itemIndex();
                    const QString shown = g->cellShownText(r, item);
                    // Cells that are empty or shown whole need no check. For the others the last
                    // two characters have to be those of the full text, which holds if the middle
                    // is left out and not the end.
                    if (shown.isEmpty() || shown == rec->text(item)) continue;
                    EXPECT_EQ(shown.right(2), rec->text(item).right(2)) << shown.toStdString();
                }
            }
        }
    };
    const auto recorrer = [&](const QString& donde) {
        openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
            s.T1_Timer();
            QCoreApplication::processEvents();
            ASSERT_TRUE(test::activate(&s));  // the keys go where the focus is
            QTest::mouseClick(s.cmdagregar, Qt::LeftButton);
            ASSERT_TRUE(s.FrViajes->isVisible());
            // With nothing chosen yet, one press of the down key takes the first scenario, the one
            // with readings.
            s.CmbEscenario->setFocus();
            QTest::keyClick(s.CmbEscenario, Qt::Key_Down);
            ASSERT_EQ(s.Id_Escenario_Actual, 1);
            test::settleLayouts();
            QTreeView* recetas = s.ReportR->view();
            // The rectangle of the box is asked for and not the cell's, as a click on the text
            // beside it would not have to tick the recipe.
            const QRect caja = test::checkBoxRect(*s.ReportR, s.ReportR->rowOfRecord(rec(s.ReportR, "1")).index(), 0);
            QTest::mouseClick(recetas->viewport(), Qt::LeftButton, {}, caja.center());
            ASSERT_TRUE(rec(s.ReportR, "1")->item(0)->checked());
            QTreeView* rodeos = s.ReportC->view();
            const QRect celda = test::cellRect(*s.ReportC, s.ReportC->rowOfRecord(rec(s.ReportC, "7")).index(), 4);
            // A cell outside the visible part could not be clicked, so the test stops here and
            // does not type into some other cell.
            ASSERT_TRUE(rodeos->viewport()->rect().contains(celda));
            QTest::mouseClick(rodeos->viewport(), Qt::LeftButton, {}, celda.center());
            // F2 opens the cell for typing and Return closes it with the new value, so the share
            // comes in without the prompt that ticking a herd brings up.
            test::systemKey(Qt::Key_F2);
            test::typeText(QStringLiteral("50"));
            test::systemKey(Qt::Key_Return);
            EXPECT_EQ(rec(s.ReportC, "7")->text(4), "50,00");
            // The typed share has ticked the herd and filled in its kilograms, which needs the
            // scenario and the recipe chosen just before.
            EXPECT_TRUE(rec(s.ReportC, "7")->item(0)->checked());
            EXPECT_FALSE(rec(s.ReportC, "7")->text(6).isEmpty());
            QTest::mouseClick(s.CmdInsert, Qt::LeftButton);
            ASSERT_EQ(s.ReportV->recordCount(), 1);
            test::settleLayouts();
            test::saveShot(&s, QStringLiteral("FrmViajes-largos-agregar-") + donde);
            dentro({s.ReportR, s.ReportC, s.ReportSB, s.ReportOP, s.ReportV});
            QTest::mouseClick(s.cmdcancelar, Qt::LeftButton);

            QTest::mouseClick(s.Report->view()->viewport(), Qt::LeftButton, {}, test::cellRect(*s.Report, 0, 1).center());
            QTest::mouseClick(s.CmdModificar, Qt::LeftButton);
            ASSERT_EQ(s.Modo_Edicion, "modificar");
            for (QCheckBox* c : {s.ChRe, s.ChRo}) QTest::mouseClick(c, Qt::LeftButton);
            test::settleLayouts();
            test::saveShot(&s, QStringLiteral("FrmViajes-largos-modificar-") + donde);
            dentro({s.ReportR, s.ReportC, s.ReportSB, s.ReportOP});
        });
    };
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect&, const QString& donde) { recorrer(donde); });
    // Both settings are held in named variables because they last as long as the objects do; as
    // temporaries they would be undone before recorrer runs.
    const test::ScopedDesktopLook diez({"windows", 10, "vnc10"});
    const test::ScopedDesktop escritorio(QSize(1366, 768));
    recorrer(QStringLiteral("vnc10-1366"));
}

// The list's columns share its width by their relative widths while the
// trips are folded: the feed names of the folded child rows do not widen
// "Hora inicio" (30, against the 100 of "Receta"), nor push "Turno",
// "Escenario" and "Receta" sideways out of sight; unfolded, the rows shown
// count. The same holds for "Viajes a registrar" once a trip is inserted.
TEST_F(FrmViajesTest, FoldedChildRowsLeaveTheColumnsTheirShares) {
    company();
    // The long name belongs to a feed, so it appears only in the rows folded under a trip, in the
    // column that shows the start time on the trip itself.
    conn().execute("update alimentos set descripcion = 'Balanceado de terminación con núcleo vitamínico' where id = 10");
    trip("Mañana", QTime(6, 0));
    trip("Mañana", QTime(9, 0));
    const test::ScopedDesktopLook doce(test::kVncLook);
    const test::ScopedDesktop escritorio(QSize(1366, 768));
    const QString alimento = QStringLiteral("Balanceado de terminación con núcleo vitamínico");
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        test::settleLayouts();
        // Takes an item index and turns it into the column's position, which the header asks for.
        const auto ancho = [](const ui::ReportGrid* g, int item) {
            return g->view()->header()->sectionSize(g->columnByItemIndex(item)->position());
        };
        test::saveShot(&s, QStringLiteral("FrmViajes-lista-plegada-vnc-1366"));
        EXPECT_LT(ancho(s.Report, FrmViajes::ColHora), ancho(s.Report, FrmViajes::ColReceta));
        EXPECT_EQ(test::columnsNotInside(*s.Report), QStringList());
        QTest::mouseClick(s.ChExp, Qt::LeftButton);
        QCoreApplication::processEvents();
        // Two trips folded are two rows, so more than two proves that the click unfolded them.
        ASSERT_GT(s.Report->rowCount(), 2);
        // Once the feed rows are visible, the column has to be wide enough for the whole feed name
        // in the font of the list.
        EXPECT_GE(ancho(s.Report, FrmViajes::ColHora), s.Report->view()->fontMetrics().horizontalAdvance(alimento));
        QTest::mouseClick(s.ChExp, Qt::LeftButton);
        QCoreApplication::processEvents();
        // Folding has to undo the widening as well: with two rows left, the columns fit inside the
        // grid again.
        EXPECT_EQ(s.Report->rowCount(), 2);
        EXPECT_EQ(test::columnsNotInside(*s.Report), QStringList());

        QTest::mouseClick(s.cmdagregar, Qt::LeftButton);
        chooseScenario(s, "Base");
        tickRecipe(s, "1");
        tickPen(s, "8", "100");
        QTest::mouseClick(s.CmdInsert, Qt::LeftButton);
        ASSERT_EQ(s.ReportV->recordCount(), 1);
        test::settleLayouts();
        test::saveShot(&s, QStringLiteral("FrmViajes-registrar-vnc-1366"));
        // Column 1 of the pending trips holds the start time, which stays narrower than column 4
        // although the inserted trip has the same long feed name below it.
        EXPECT_LT(ancho(s.ReportV, 1), ancho(s.ReportV, 4));
        EXPECT_EQ(test::columnsNotInside(*s.ReportV), QStringList());
        EXPECT_EQ(test::cutCells(*s.ReportV), QStringList());
    });
}

// The window opened from "pres" reaches each side editor by the key its
// owner registers it under; one not registered says it is not available.
TEST_F(FrmViajesTest, SideEditorsOpenByTheirOwnersKeys) {
    // Cleared at the start, so that a value left by an earlier step cannot show up beside the
    // first keys.
    G().Tabla_Catalogo.clear();
    QStringList abiertos;
    for (const char* key : {"diet", "hac", "escenarios", "turnos", "sobrantes"}) {
        // A copy for the lambda below, which keeps it by value because the loop variable is gone
        // by the time a screen is opened.
        const QString k = QLatin1String(key);
        shell::registerScreen(k, shell::ScreenRegistration{
                                     [&abiertos, k](QWidget* owner) -> QWidget* {
                                         // Notes the key together with the catalogue name at the
                                         // moment the screen is created, since the screen has to
                                         // find that name already set.
                                         abiertos << k + ":" + G().Tabla_Catalogo;
                                         return new QDialog(owner);
                                     },
                                     shell::ShowMode::Modal,
                                     [](QWidget* screen) { delete screen; }});  // closed before it shows
    }
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.cmdagregar_Click();
        for (auto cual : {FrmViajes::Lateral::Recetas, FrmViajes::Lateral::Rodeos, FrmViajes::Lateral::Escenarios,
                          FrmViajes::Lateral::Turnos, FrmViajes::Lateral::Sobrantes})
            s.Lateral_Click(cual);
    });
    // Scenarios and shifts are told which table to edit, while the others get an empty name. The
    // empty one after "turnos" shows that the name does not linger for the next window.
    EXPECT_EQ(abiertos, (QStringList{"diet:", "hac:", "escenarios:Escenarios", "turnos:turnos", "sobrantes:"}));
    EXPECT_EQ(messages->messageTexts(), QStringList());
    // The registrations hold a reference to the local list abiertos, so they are removed before it
    // goes out of scope.
    for (const char* key : {"diet", "hac", "escenarios", "turnos", "sobrantes"})
        shell::unregisterScreen(QLatin1String(key));
}

/*
 * Drives the concentrates screen against a seeded database: listing mixes with prices worked out
 * from their components, editing a composition, saving, deleting, the price history, printing and
 * layout. Each test opens the screen through openModal, and the lambda calls the handlers and
 * reads the widgets; the stored rows are mostly checked after it returns. Questions and file
 * dialogs are answered from a script, so pushAnswer or pushPath has to come before the handler
 * that asks. Composition lines are changed through ReportA_ItemButtonClick, where column AKgTc
 * inserts a line below and AMs deletes the line. A failed ASSERT leaves just the lambda or helper
 * it stands in, so the statements after openModal still run.
 */
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include "CellFit.h"
#include "Desktop.h"
#include "RealInput.h"
#include "WindowInput.h"
#include "ScreenFixture.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "feeds/FeedHistoryPanel.h"
#include "feeds/FrmConcentrados.h"

using namespace pellavo;
using feeds::FrmConcentrados;
using ui::Answer;
using K = FrmConcentrados;

namespace {

// Feeds Maiz (ms 0,90, price 100), Soja (0,50, 100) and "Afrechillo d'trigo"
// (0,88, 80); the concentrate Nucleo (ms 0,50, 0 % added) of Maiz and Soja
// half each, and Engorde (10 % added) made of Nucleo.
class FrmConcentradosTest : public test::FeedScreenTest {
protected:
    // Seeds the rows described above once the base fixture has done its own setup. The ids start
    // at 2 and end at 6, which later checks rely on: a newly saved concentrate must get an id
    // above 6, and tests that add a feed of their own use 7.
    void SetUp() override {
        FeedScreenTest::SetUp();
        // Flags hold -1 for yes and 0 for no, so a plain feed has alimento -1 and a mix has
        // concentrado and mezcla -1. The doubled quote in one name puts an apostrophe in the data,
        // so code that builds SQL from a feed name meets one.
        conn().execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, adicionado) "
                                      "values (2, 'Maiz', 0.9, -1, 0, 0, 0), (3, 'Soja', 0.5, -1, 0, 0, 0), "
                                      "(4, 'Afrechillo d''trigo', 0.88, -1, 0, 0, 0), (5, 'Nucleo', 0.5, 0, -1, -1, 0), "
                                      "(6, 'Engorde', 0.5, 0, -1, -1, 10)"));
        // Only the three plain feeds get a price. Nucleo and Engorde have none, so whatever price
        // the list shows for them has to be worked out from detalle_concentrado.
        conn().execute(QStringLiteral("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) values "
                                      "(2, ?, 3, 100, -1), (3, ?, 3, 100, -1), (4, ?, 3, 80, -1)"),
                       {QDate(2026, 1, 1), QDate(2026, 1, 1), QDate(2026, 1, 1)});
        // The shares of each concentrate add up to 100. A prop_ms of 0 means the line was entered
        // as a share and not as kilos of dry matter. Engorde containing Nucleo is what the nested
        // price, the cycle check and the refused delete depend on.
        conn().execute(QStringLiteral("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values "
                                      "(5, 2, 50, 1, 0), (5, 3, 50, 2, 0), (6, 5, 100, 1, 0)"));
    }
    // Finds the first row whose text equals desc, or gives -1. Component lines count as rows once
    // their concentrate is expanded, so with an expanded list the first match may be a component
    // and not the concentrate itself.
    static int rowOf(ui::ReportGrid& g, const QString& desc, int col = K::ColDescripcion) {
        for (int i = 0; i < g.rowCount(); ++i)
            if (g.row(i).text(col) == desc) return i;
        return -1;
    }
    // Selects a concentrate and loads its details by calling Mostrar_Detalles directly. The result
    // of rowOf is used unchecked, so desc must name a row the list shows at that moment, with no
    // component of the same name above it.
    static void pick(FrmConcentrados& s, const QString& desc) {
        s.Report->clearSelection();
        s.Report->row(rowOf(*s.Report, desc)).setSelected(true);
        s.Mostrar_Detalles();
    }
    // Types a component and its share on a line of the composition grid.
    static void linea(FrmConcentrados& s, int row, const QString& ali, const QString& col, int column) {
        // The feed goes in before the number, because the price and dry matter that the number is
        // worked with come from the chosen feed. ASSERT needs a function returning void; if it
        // fails here, the calling test goes on.
        ASSERT_TRUE(s.ReportA->applyEdit(row, K::AAlimento, ali));
        ASSERT_TRUE(s.ReportA->applyEdit(row, column, col));
    }
    // Reads one value straight from the database, past the screen, so that a check sees what was
    // saved and not what a widget still shows.
    QVariant stored(const QString& sql, const db::Params& p = {}) { return conn().scalar(sql, p); }
};

// Checks the list as first opened, then the details of a selected concentrate, then what selecting
// one of its components does to the buttons. Engorde is expected first although its id is the
// higher one, so the list is not in id order.
TEST_F(FrmConcentradosTest, ListShowsPriceDryMatterStateAndComponents) {
    openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
        ASSERT_EQ(s.Report->recordCount(), 2);
        EXPECT_EQ(s.Report->record(0)->text(K::ColDescripcion), QStringLiteral("Engorde"));
        ui::ReportRecord* nucleo = s.Report->record(1);
        // Half of Maiz at 100 and half of Soja at 100 give 100, with nothing added on top.
        EXPECT_EQ(nucleo->text(K::ColPrecio), QStringLiteral("100,00"));
        EXPECT_EQ(nucleo->text(K::ColMs), QStringLiteral("0,500"));
        EXPECT_EQ(nucleo->text(K::ColEstado), QStringLiteral("ACTIVO"));
        // Where each column puts its text in the cells the list shows.
        const struct {
            int column;
            Qt::Alignment align;
        } alignments[] = {{K::ColDescripcion, Qt::AlignLeft}, {K::ColStock, Qt::AlignRight},
                          {K::ColPrecio, Qt::AlignRight},      {K::ColMs, Qt::AlignRight},
                          {K::ColAdicionado, Qt::AlignRight},  {K::ColFecMod, Qt::AlignRight},
                          {K::ColConsumo, Qt::AlignRight},     {K::ColObservacion, Qt::AlignRight},
                          {K::ColEstado, Qt::AlignHCenter}};
        const QAbstractItemModel* shown = s.Report->view()->model();
        for (const auto& a : alignments) {
            // The view's model is addressed by the column's present position, not by its item
            // index, so the index is translated first. The mask in the comparison drops the
            // vertical part of the alignment, which is not under test.
            const QModelIndex cell = shown->index(0, s.Report->columnByItemIndex(a.column)->position());
            EXPECT_EQ(Qt::Alignment(cell.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask, a.align)
                << s.Report->columnByItemIndex(a.column)->caption().toStdString();
        }
        for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
            s.resize(size);
            // The resize only reaches the layout once the pending events are handled; without this
            // the picture could show the earlier size.
            QCoreApplication::processEvents();
            test::saveShot(&s, QStringLiteral("FrmConcentrados-lista-%1").arg(size.width()));
        }
        // Components hang below their concentrate as child records, so they can be read here
        // although the row is not expanded yet.
        ASSERT_EQ(nucleo->childCount(), 2);
        EXPECT_EQ(nucleo->child(0)->text(1), QStringLiteral("Maiz"));
        EXPECT_EQ(nucleo->child(0)->text(4), QStringLiteral("0,900"));
        // A nested concentrate is priced from its own composition, plus 10 %.
        EXPECT_EQ(s.Report->record(0)->text(K::ColPrecio), QStringLiteral("110,00"));
        // Nothing has been selected so far, so there is no concentrate that modify or delete could
        // act on.
        EXPECT_FALSE(s.CmdModificar->isEnabled());
        EXPECT_FALSE(s.cmdborrar->isEnabled());
        EXPECT_FALSE(s.FrConcentrado->isVisible());

        pick(s, QStringLiteral("Nucleo"));
        EXPECT_EQ(s.Id_Concentrado, 5);
        EXPECT_FALSE(s.ChInactivo->isChecked());
        EXPECT_EQ(s.TxtDes->text(), QStringLiteral("Nucleo"));
        // The details show the price with three decimals, while the list shows the same price with
        // two.
        EXPECT_EQ(s.txtPre->text(), QStringLiteral("100,000"));
        ASSERT_EQ(s.ReportA->recordCount(), 2);
        EXPECT_EQ(s.ReportA->record(1)->text(K::AOrden), QStringLiteral("2"));
        EXPECT_EQ(s.ReportA->column(K::AProp)->footerText(), QStringLiteral("100,00"));
        EXPECT_TRUE(s.CmdModificar->isEnabled());

        // A component row keeps the current concentrate and turns modify and delete off.
        s.Report->row(rowOf(*s.Report, QStringLiteral("Nucleo"))).setExpanded(true);
        s.Report->clearSelection();
        s.Report->row(rowOf(*s.Report, QStringLiteral("Maiz"))).setSelected(true);
        s.Mostrar_Detalles();
        EXPECT_EQ(s.Id_Concentrado, 5);
        EXPECT_FALSE(s.CmdModificar->isEnabled());
        EXPECT_FALSE(s.cmdborrar->isEnabled());
    });
}

// Builds a new mix by typing shares as fed, saves it, and saves it once more unchanged. The
// apostrophe in its name passes through the save and the reselection, and the second save must
// neither shift the dry matter nor double the detail lines.
TEST_F(FrmConcentradosTest, AddAsFedFromFeedAndConcentrateSavesDryMatterAndSelectsById) {
    openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
        s.cmdagregar_Click();
        EXPECT_TRUE(s.FrConcentrado->isVisible());
        EXPECT_EQ(s.Modo_Edicion, QStringLiteral("agregar"));
        ASSERT_EQ(s.ReportA->recordCount(), 1);
        EXPECT_EQ(s.ReportA->record(0)->text(K::AOrden), QStringLiteral("1"));
        // The six choices are the five seeded feeds and water. Concentrates are offered too, since
        // a mix may be made of other mixes.
        EXPECT_EQ(s.ReportA->column(K::AAlimento)->choices().size(), 6u);  // water too
        // A new concentrate starts with 7 % added, which is where the 107 in the prices below
        // comes from.
        EXPECT_EQ(s.TxtPor->text(), QStringLiteral("7"));
        for (QPushButton* b : {s.cmdagregar, s.CmdImprimir, s.CmdModificar, s.cmdborrar}) EXPECT_FALSE(b->isEnabled());

        s.TxtDes->setText(QStringLiteral("Mezcla d'engorde"));
        linea(s, 0, QStringLiteral("Maiz"), QStringLiteral("60"), K::AProp);
        s.ReportA_ItemButtonClick(0, K::AKgTc);  // insert below
        ASSERT_EQ(s.ReportA->rowCount(), 2);
        EXPECT_EQ(s.ReportA->row(1).text(K::AOrden), QStringLiteral("2"));
        linea(s, 1, QStringLiteral("Nucleo"), QStringLiteral("40"), K::AProp);
        EXPECT_EQ(s.ReportA->row(1).text(K::APrecio), QStringLiteral("100,00"));
        EXPECT_EQ(s.ReportA->column(K::AProp)->footerText(), QStringLiteral("100,00"));
        // The total is the sum of share times price, not yet divided by 100: 60 x 100 + 40 x 100 =
        // 10000. Divided by 100 and raised by 7 % it gives the 107,000 shown in txtPre.
        EXPECT_DOUBLE_EQ(s.Total_Costo, 10000);
        EXPECT_EQ(s.txtPre->text(), QStringLiteral("107,000"));

        // The same feed twice is refused and the line emptied.
        s.ReportA_ItemButtonClick(1, K::AKgTc);
        // The refusal shows twice, as a false result and as a message. The price must stay at
        // 107,000, so the refused line adds nothing to the total.
        EXPECT_FALSE(s.ReportA->applyEdit(2, K::AAlimento, QStringLiteral("Maiz")));
        EXPECT_EQ(messages->calls(ui::ScriptedMessages::Kind::MsgBox).last().title,
                  QStringLiteral("Alimento ya esta agregado"));
        EXPECT_EQ(s.txtPre->text(), QStringLiteral("107,000"));
        s.ReportA_ItemButtonClick(2, K::AMs);  // delete it again
        ASSERT_EQ(s.ReportA->rowCount(), 2);

        // The save asks for confirmation while CmdGrabar_Click is running, so the answer has to be
        // waiting before the call.
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_FALSE(s.FrConcentrado->isVisible());
        EXPECT_TRUE(s.Modo_Edicion.isEmpty());
        const qint64 id = stored(QStringLiteral("select id from alimentos where descripcion = ?"),
                                 {QStringLiteral("Mezcla d'engorde")}).toLongLong();
        // An id above 6 shows that a row was added and that none of the seeded feeds was
        // overwritten.
        ASSERT_GT(id, 6);
        EXPECT_EQ(s.Id_Concentrado, id);
        const QList<int> sel = s.Report->selectedRows();
        // The list is loaded again after a save and the saved concentrate has to be the one
        // selected. The size is asserted first because sel[0] on an empty list would be out of
        // range.
        ASSERT_EQ(sel.size(), 1);
        EXPECT_EQ(s.Report->row(sel[0]).text(K::ColId).toLongLong(), id);
        EXPECT_TRUE(s.CmdModificar->isEnabled());
        EXPECT_TRUE(s.cmdborrar->isEnabled());
        EXPECT_EQ(s.Report->row(sel[0]).text(K::ColPrecio), QStringLiteral("107,00"));

        // Modify straight away: the same dry matter is stored again.
        s.Mostrar_Detalles();
        s.CmdModificar_Click();
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_EQ(s.Id_Concentrado, id);
    });
    // The dry matter is weighted by share: 0.60 x 0.9 for Maiz plus 0.40 x 0.5 for Nucleo is 0.54
    // + 0.20 = 0.74. It is read after two saves, so it also shows that the second one left it
    // alone.
    EXPECT_NEAR(stored(QStringLiteral("select ms from alimentos where descripcion = 'Mezcla d''engorde'")).toDouble(),
                0.74, 1e-9);
    // Two lines after two saves: the modify replaces the old lines and does not add to them.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from detalle_concentrado d, alimentos a where a.id = d.id_con and "
                                    "a.descripcion = 'Mezcla d''engorde'")).toInt(), 2);
    EXPECT_EQ(stored(QStringLiteral("select adicionado from alimentos where descripcion = 'Mezcla d''engorde'")).toDouble(), 7.0);
}

// Works the composition from kilos of dry matter. Each entry is turned into kilos as fed by
// dividing by the feed's dry matter, and the shares of all lines are then worked out again from
// the kilos as fed.
TEST_F(FrmConcentradosTest, DryMatterModeSharesFromKgMs) {
    openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
        s.cmdagregar_Click();
        s.TxtDes->setText(QStringLiteral("Seco"));
        linea(s, 0, QStringLiteral("Afrechillo d'trigo"), QStringLiteral("44"), K::AKgMs);
        // 44 kg of dry matter at 0.88 are 44 / 0.88 = 50 kg as fed. As the only line it takes the
        // whole 100 %.
        EXPECT_EQ(s.ReportA->row(0).text(K::AKgTc), QStringLiteral("50,00"));
        EXPECT_EQ(s.ReportA->row(0).text(K::AProp), QStringLiteral("100,00"));
        s.ReportA_ItemButtonClick(0, K::AKgTc);
        linea(s, 1, QStringLiteral("Maiz"), QStringLiteral("135"), K::AKgMs);
        // 135 / 0.9 = 150 kg as fed, so the mix weighs 200 kg. The first line falls from 100 % to
        // 50 / 200 = 25 % although it was not touched, and the new one takes 150 / 200 = 75 %.
        EXPECT_EQ(s.ReportA->row(1).text(K::AKgTc), QStringLiteral("150,00"));
        EXPECT_EQ(s.ReportA->row(0).text(K::AProp), QStringLiteral("25,00"));
        EXPECT_EQ(s.ReportA->row(1).text(K::AProp), QStringLiteral("75,00"));
        // The footer adds up dry matter, 44 + 135 = 179, and not the 200 kg as fed.
        EXPECT_EQ(s.ReportA->column(K::AKgMs)->footerText(), QStringLiteral("179,00"));

        // Typing 50 over a share of 25 doubles its Kg MS.
        ASSERT_TRUE(s.ReportA->applyEdit(0, K::AProp, QStringLiteral("50")));
        // The new share is taken as a ratio to the old one: 50 / 25 = 2, so 44 kg become 88 kg.
        EXPECT_EQ(s.ReportA->row(0).text(K::AKgMs), QStringLiteral("88,00"));

        // Deleting a line with Kg MS shares the rest out again.
        s.ReportA_ItemButtonClick(0, K::AMs);
        ASSERT_EQ(s.ReportA->rowCount(), 1);
        EXPECT_EQ(s.ReportA->row(0).text(K::AProp), QStringLiteral("100,00"));
        EXPECT_EQ(s.ReportA->row(0).text(K::AOrden), QStringLiteral("1"));
        // The line keeps the cost of its last own edit (share 75).
        EXPECT_EQ(s.txtPre->text(), QStringLiteral("80,250"));

        s.TxtPor->clear();
        // Leaving the box is simulated by calling its handler. It fills the empty box with 0 and
        // works the price out again, so the 7 % goes and 75,000 remains.
        s.TxtPor_LostFocus();
        EXPECT_EQ(s.TxtPor->text(), QStringLiteral("0"));
        EXPECT_EQ(s.txtPre->text(), QStringLiteral("75,000"));

        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
    });
    // Maiz is the only line left at 100 %, so the mix has the dry matter of Maiz. The kilos typed
    // for it are stored in prop_ms, which tells this line from one entered as a share.
    EXPECT_NEAR(stored(QStringLiteral("select ms from alimentos where descripcion = 'Seco'")).toDouble(), 0.9, 1e-9);
    EXPECT_EQ(stored(QStringLiteral("select d.prop_ms from detalle_concentrado d, alimentos a where a.id = d.id_con and "
                                    "a.descripcion = 'Seco'")).toDouble(), 135.0);
}

// Takes one open editor through the refusals of a save, one after another, undoing each cause
// before the next. The editor has to stay open after each of them, and in the end the database
// must still hold Nucleo as it was seeded.
TEST_F(FrmConcentradosTest, SaveRefusesCyclesEmptyNamesBlankLinesAndDeactivationInUse) {
    conn().execute(QStringLiteral("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) "
                                  "values (1, 'Recria', ?, 0, 0, 0)"), {QDate(2026, 1, 1)});
    // Puts Nucleo, id 5, into a recipe, which is what blocks its deactivation further down.
    conn().execute(QStringLiteral("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, "
                                  "no_modif) values (1, 5, 5, 100, 1, 4.4, 100, 0)"));
    openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
        pick(s, QStringLiteral("Nucleo"));
        s.CmdModificar_Click();
        EXPECT_EQ(s.Modo_Edicion, QStringLiteral("modificar"));
        // Engorde already contains Nucleo, so adding it to Nucleo closes a loop over two levels;
        // adding Nucleo to itself closes it at once. The check therefore has to follow components
        // downwards and not just compare ids with the edited one.
        for (const char* ciclo : {"Engorde", "Nucleo"}) {  // through another, and directly
            s.ReportA_ItemButtonClick(1, K::AKgTc);
            linea(s, 2, QString::fromLatin1(ciclo), QStringLiteral("10"), K::AProp);
            s.CmdGrabar_Click();
            EXPECT_TRUE(messages->messageTexts().last().startsWith(QStringLiteral("Un concentrado no puede contenerse")))
                << ciclo;
            EXPECT_TRUE(s.FrConcentrado->isVisible());
            // Takes the offending line out again, so that the next round starts from the two
            // seeded lines and row 2 is free once more.
            s.ReportA_ItemButtonClick(2, K::AMs);
        }

        // A blank line fails the save and changes nothing.
        s.ReportA_ItemButtonClick(1, K::AKgTc);
        s.CmdGrabar_Click();
        // This failure is reported with the name of the handler in its text, unlike the refusals
        // around it, which have a message of their own. The check looks for that name only, since
        // the rest of the text is not fixed here.
        EXPECT_TRUE(messages->messageTexts().last().contains(QStringLiteral("CmdGrabar_Click")));
        s.ReportA_ItemButtonClick(2, K::AMs);

        // Used by a recipe: cannot be deactivated.
        s.ChInactivo->setChecked(true);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts().last(),
                  QStringLiteral("no puede guardar esta mezcla como desactivada, ya que es parte de una receta"));
        // The box has to be cleared again, or the next saves would stop at the recipe check and
        // never reach the question.
        s.ChInactivo->setChecked(false);

        // No at the question keeps the editor as it is.
        s.TxtDes->setText(QStringLiteral("Nucleo nuevo"));
        messages->pushAnswer(Answer::No);
        s.CmdGrabar_Click();
        EXPECT_TRUE(s.FrConcentrado->isVisible());

        s.TxtDes->clear();
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("El campo Descripcion no puede ser nulo"));

        // Cancel closes the editor and empties the added percentage, but does not reload the
        // composition grid. Modify is off afterwards although Nucleo was being edited.
        s.cmdcancelar_Click();
        EXPECT_FALSE(s.FrConcentrado->isVisible());
        EXPECT_TRUE(s.Modo_Edicion.isEmpty());
        EXPECT_TRUE(s.TxtPor->text().isEmpty());
        EXPECT_TRUE(s.cmdagregar->isEnabled());
        EXPECT_FALSE(s.CmdModificar->isEnabled());
        EXPECT_EQ(s.ReportA->recordCount(), 2);  // the grid keeps its lines
    });
    // The No given at the question was taken, so the save did get as far as asking in that round.
    EXPECT_EQ(messages->unusedAnswers(), 0);
    EXPECT_EQ(stored(QStringLiteral("select descripcion from alimentos where id = 5")).toString(), QStringLiteral("Nucleo"));
    EXPECT_EQ(stored(QStringLiteral("select count(*) from detalle_concentrado where id_con = 5")).toInt(), 2);
}

// Tries a delete that must be refused, one answered with No and one that goes through. The
// handlers are called directly, so the enabled state of the buttons does not stand in their way.
TEST_F(FrmConcentradosTest, DeleteIsGuardedAndTakesTheCompositionAlong) {
    openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
        pick(s, QStringLiteral("Nucleo"));
        // The Yes shows that agreeing is not enough: Nucleo is part of Engorde, and the refusal
        // names the concentrate that uses it.
        messages->pushAnswer(Answer::Yes);
        s.cmdborrar_Click();
        const auto last = messages->calls(ui::ScriptedMessages::Kind::MsgBox).last();
        EXPECT_EQ(last.title, QStringLiteral("No se puede eliminar el Concentrado Nucleo"));
        EXPECT_TRUE(last.text.contains(QStringLiteral("Engorde"))) << last.text.toStdString();

        pick(s, QStringLiteral("Engorde"));
        s.CmdModificar_Click();  // deleting from the open editor closes it
        messages->pushAnswer(Answer::No);
        s.cmdborrar_Click();
        // After the No both concentrates are still listed. Only the Yes that follows removes
        // Engorde and closes the editor that was open on it.
        EXPECT_EQ(s.Report->recordCount(), 2);
        messages->pushAnswer(Answer::Yes);
        s.cmdborrar_Click();
        EXPECT_EQ(s.Report->recordCount(), 1);
        EXPECT_FALSE(s.cmdborrar->isEnabled());
        EXPECT_FALSE(s.FrConcentrado->isVisible());
        EXPECT_TRUE(s.Modo_Edicion.isEmpty());
    });
    EXPECT_EQ(stored(QStringLiteral("select count(*) from alimentos where id = 6")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("select count(*) from detalle_concentrado where id_con = 6")).toInt(), 0);
    // Deleting Engorde removes its own line, which pointed at Nucleo, but must leave the two lines
    // that make up Nucleo itself.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from detalle_concentrado where id_con = 5")).toInt(), 2);
}

// Prescriptions keep their own copy of a mix's price and dry matter. The panel lists these copies
// for the selected concentrate and rewrites the listed ones; copies outside its list must keep
// their price.
TEST_F(FrmConcentradosTest, HistoryPanelListsAndRewritesMixCopies) {
    const QDate hoy = QDate::currentDate();
    // The dates are counted from today because the panel shows a recent period: ten days ago and
    // today fall inside it, two years ago outside. Fixed dates would drop out of the period as
    // time passes.
    conn().execute(QStringLiteral("insert into prescripcion (id, fecha) values (1, ?), (2, ?), (3, ?)"),
                   {hoy.addDays(-10), hoy, hoy.addYears(-2)});
    // Four copies of feed 5, of which two should be listed. The one on prescription 3 is too old,
    // and the last has Tipo Concentrado instead of Mezcla although it shares feed and prescription
    // with a listed one.
    conn().execute(QStringLiteral("insert into prescripcion_alimentos (id_prescripcion, id_alim, nombre, Tipo, precio, MS) "
                                  "values (1, 5, 'Nucleo', 'Mezcla', 10, 0.5), (2, 5, 'Nucleo', 'Mezcla', 12.3456, 0.5), "
                                  "(3, 5, 'Nucleo', 'Mezcla', 9, 0.5), (2, 5, 'Nucleo', 'Concentrado', 99, 0.5)"));
    openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
        pick(s, QStringLiteral("Nucleo"));
        s.CmdHistorial_Click();
        feeds::FeedHistoryPanel& p = *s.FRMatSec;
        EXPECT_TRUE(p.isVisible());
        EXPECT_EQ(G().Id_Alimento_Historial, 5);
        ASSERT_EQ(p.ReportH->rowCount(), 2);
        // The newest copy comes first, so row 0 is today's at 12.3456, shown rounded to two
        // decimals.
        EXPECT_EQ(p.ReportH->row(0).text(2), QStringLiteral("12,35"));

        p.txtPrecio->setText(QStringLiteral("abc"));
        messages->pushAnswer(Answer::Yes);
        p.cmdModif_Click();
        // A price that is no number changes nothing, even with a Yes waiting for the question.
        EXPECT_EQ(p.ReportH->row(0).text(2), QStringLiteral("12,35"));

        p.txtPrecio->setText(QStringLiteral("20"));
        // An empty dry matter box does not hold up the new price, which is written to both listed
        // copies; row 1 is the older one.
        p.TxtMs->clear();
        messages->pushAnswer(Answer::Yes);
        p.cmdModif_Click();
        EXPECT_EQ(p.ReportH->row(1).text(2), QStringLiteral("20,00"));

        // Another concentrate while the panel is up reloads it.
        s.Report->clearSelection();
        // No call to Mostrar_Detalles here: the change of selection alone has to reload the panel.
        // Engorde is in no prescription, so the list ends up empty.
        s.Report->row(rowOf(*s.Report, QStringLiteral("Engorde"))).setSelected(true);
        EXPECT_EQ(p.ReportH->rowCount(), 0);
    });
    auto precio = [&](int presc, const char* tipo) {
        return stored(QStringLiteral("select precio from prescripcion_alimentos where id_prescripcion = ? and Tipo = ?"),
                      {presc, QString::fromLatin1(tipo)}).toDouble();
    };
    // Prescription 1 was in the list and takes the 20. The other two prices are the seeded ones,
    // which shows that the rewrite keeps to the same period and the same Tipo as the list.
    EXPECT_EQ(precio(1, "Mezcla"), 20.0);
    EXPECT_EQ(precio(3, "Mezcla"), 9.0);
    EXPECT_EQ(precio(2, "Concentrado"), 99.0);
}

// Exports the list to a workbook and prints it to a PDF, both in the fixture's directory, and
// opens the results to see that they hold something.
TEST_F(FrmConcentradosTest, ListPrintsToPdfAndExportsToXlsx) {
    const QString xlsx = m_dir.file(QStringLiteral("concentrados.xlsx"));
    const QString pdf = m_dir.file(QStringLiteral("concentrados.pdf"));
    openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
        // The path stands in for the file dialog that the export brings up, and must be queued
        // before the click.
        messages->pushPath(xlsx);
        s.CmdExportar_Click();
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral(" Datos exportados en ") + xlsx);
        // vistaPrevia receives the grid when the screen would show its preview. Here it prints to
        // a file, so the print runs without a window waiting for the user.
        s.vistaPrevia = [&](ui::ReportGrid& g) { EXPECT_TRUE(g.printToPdf(pdf)); };
        s.CmdImprimir_Click();
        EXPECT_EQ(s.Report->printHeader(), QStringLiteral("Concentrados"));
        EXPECT_TRUE(s.Report->printFooterLeft().startsWith(QStringLiteral("Velnor - ")));
    });
    ui::excel::XlsxReader reader(xlsx);
    const ui::excel::XlsxSheet sheet = reader.sheet(0);
    bool found = false;
    // Rows and columns of the sheet count from 1. The whole sheet is searched, so the check holds
    // wherever headings or columns are placed.
    for (int r = 1; r <= sheet.rowCount(); ++r)
        for (int c = 1; c <= sheet.columnCount(); ++c) found = found || sheet.value(r, c).toString() == QLatin1String("Nucleo");
    EXPECT_TRUE(found);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

// Follows the order of the lines through inserting, moving and saving. The shares 10, 20, 40 and
// 30 add up to 100 and differ from each other, and the orden stored in the end must be the order
// on screen.
TEST_F(FrmConcentradosTest, LinesInsertMoveAndRenumber) {
    openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
        s.cmdagregar_Click();
        linea(s, 0, QStringLiteral("Maiz"), QStringLiteral("10"), K::AProp);
        s.ReportA_ItemButtonClick(0, K::AKgTc);
        linea(s, 1, QStringLiteral("Soja"), QStringLiteral("20"), K::AProp);
        s.ReportA_ItemButtonClick(1, K::AKgTc);
        linea(s, 2, QStringLiteral("Nucleo"), QStringLiteral("30"), K::AProp);
        // Inserting below the second of three: four lines, the new one third.
        s.ReportA_ItemButtonClick(1, K::AKgTc);
        ASSERT_EQ(s.ReportA->rowCount(), 4);
        EXPECT_TRUE(s.ReportA->row(2).text(K::AAlimento).isEmpty());
        // The line that was third is pushed down to fourth, so the numbers have to be given out
        // again and run from 1 to 4 without a gap or a double.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s.ReportA->row(i).text(K::AOrden), QString::number(i + 1));
        linea(s, 2, QStringLiteral("Engorde"), QStringLiteral("40"), K::AProp);

        // Up on the first line changes nothing; up on the third swaps it with the second.
        s.ReportA->clearSelection();
        s.ReportA->row(0).setSelected(true);
        s.Mover(true);
        EXPECT_EQ(s.ReportA->row(0).text(K::AAlimento), QStringLiteral("Maiz"));
        s.ReportA->clearSelection();
        s.ReportA->row(2).setSelected(true);
        s.Mover(true);
        QStringList orden;
        for (int i = 0; i < 4; ++i) orden << s.ReportA->row(i).text(K::AAlimento);
        EXPECT_EQ(orden, (QStringList{"Maiz", "Engorde", "Soja", "Nucleo"}));
        s.ReportA->clearSelection();
        s.ReportA->row(3).setSelected(true);
        s.Mover(false);  // the last line stays last
        EXPECT_EQ(s.ReportA->row(3).text(K::AAlimento), QStringLiteral("Nucleo"));
        // Moving lines changes neither their shares nor the total: 10 + 40 + 20 + 30 = 100.
        EXPECT_EQ(s.ReportA->column(K::AProp)->footerText(), QStringLiteral("100,00"));

        // A line with a feed and no share fails the save.
        s.TxtDes->setText(QStringLiteral("Cuatro"));
        // The refused text leaves the last line with its 30, so this line does not cause the
        // failure below.
        ASSERT_TRUE(s.ReportA->applyEdit(3, K::AProp, QStringLiteral("x")) == false);
        s.ReportA_ItemButtonClick(3, K::AKgTc);
        ASSERT_TRUE(s.ReportA->applyEdit(4, K::AAlimento, QStringLiteral("Afrechillo d'trigo")));
        // A feed chosen without a share costs nothing yet. That is accepted while typing, and only
        // the save refuses it.
        EXPECT_EQ(s.ReportA->row(4).text(K::ACosto), QStringLiteral("0,00"));
        s.CmdGrabar_Click();
        EXPECT_TRUE(messages->messageTexts().last().contains(QStringLiteral("CmdGrabar_Click")));
        s.ReportA_ItemButtonClick(4, K::AMs);
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
    });
    // Engorde, id 6, was moved from third to second place, and that place is what was stored. The
    // count of four below shows that the failed save left no lines behind.
    EXPECT_EQ(stored(QStringLiteral("select d.orden from detalle_concentrado d, alimentos a where a.id = d.id_con and "
                                    "a.descripcion = 'Cuatro' and d.id_ali = 6")).toInt(), 2);
    EXPECT_EQ(stored(QStringLiteral("select count(*) from detalle_concentrado d, alimentos a where a.id = d.id_con and "
                                    "a.descripcion = 'Cuatro'")).toInt(), 4);
}

// The dry matter of a chosen feed is taken as read, not rounded to three
// decimals: 44 kg of dry matter at 0.8765 are 50.20 kg as fed (not 50.17).
TEST_F(FrmConcentradosTest, ChosenFeedKeepsItsDryMatterAsRead) {
    conn().execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, adicionado) "
                                  "values (7, 'Melaza', 0.8765, -1, 0, 0, 0)"));
    openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
        s.cmdagregar_Click();
        linea(s, 0, QStringLiteral("Melaza"), QStringLiteral("44"), K::AKgMs);
        // The cell shows all four decimals, so what the user reads is the number the kilos are
        // worked out with.
        EXPECT_EQ(s.ReportA->row(0).text(K::AMs), QStringLiteral("0,8765"));
        EXPECT_EQ(s.ReportA->row(0).text(K::AKgTc), QStringLiteral("50,20"));
    });
}

// A share typed under either decimal mark: "." is a decimal mark where ","
// is the locale's, and anything else is refused with the grid's message,
// the old share kept. The share shown is the share stored.
TEST_F(FrmConcentradosTest, TypedSharesReadOneWayUnderBothDecimalMarks) {
    struct Case {
        const char* typed;
        const char* comma;  // share shown afterwards; nullptr: refused
        const char* point;
    };
    const Case cases[] = {
        {"1234.5", "1.234,50", "1,234.50"},
        {"1234,5", "1.234,50", nullptr},
        {"1.234,5", "1.234,50", nullptr},
        {"abc12.5x-", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const char* mark : {",", "."}) {
        SCOPED_TRACE(mark);
        // Set before the screen opens, so that the list, the editor and the formatting work with
        // the same mark from the start.
        G().Separador_Decimal = QString::fromLatin1(mark);
        // Both rounds save into the same database, so each needs a name of its own for its share
        // to be read back.
        const QString nombre = QStringLiteral("Mezcla ") + QString::fromLatin1(mark);
        openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
            s.cmdagregar_Click();
            s.TxtDes->setText(nombre);
            ASSERT_TRUE(s.ReportA->applyEdit(0, K::AAlimento, QStringLiteral("Maiz")));
            for (const Case& c : cases) {
                const char* shown = *mark == ',' ? c.comma : c.point;
                // Each case starts again from a share of 10. Otherwise a refused text could pass
                // only because the share left by the case before happened to be the one expected.
                ASSERT_TRUE(s.ReportA->applyEdit(0, K::AProp, QStringLiteral("10")));
                const QString before = s.ReportA->row(0).text(K::AProp);
                // Empties the record, so that the comparison of message texts below sees this edit
                // only and an accepted text must leave none.
                messages->clear();
                EXPECT_EQ(s.ReportA->applyEdit(0, K::AProp, QString::fromLatin1(c.typed)), shown != nullptr) << c.typed;
                EXPECT_EQ(s.ReportA->row(0).text(K::AProp), shown ? QString::fromLatin1(shown) : before) << c.typed;
                EXPECT_EQ(messages->messageTexts(),
                          shown ? QStringList() : QStringList{QStringLiteral("Solo puede ingresar numeros")})
                    << c.typed;
            }
            // The last case is refused and leaves 10, so the share to be stored is typed once
            // more, in the one spelling that both marks accept. The save takes it although the
            // shares do not add up to 100.
            ASSERT_TRUE(s.ReportA->applyEdit(0, K::AProp, QStringLiteral("1234.5")));
            // The boxes below the grid refuse a text that is no number instead of storing 0.
            s.TxtPor->setText(QStringLiteral("1-2"));
            s.CmdGrabar_Click();
            EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("El % Adicionado no es un número válido: 1-2"));
            EXPECT_TRUE(s.FrConcentrado->isVisible());
            s.TxtPor->setText(QStringLiteral("7"));
            messages->pushAnswer(Answer::Yes);
            s.CmdGrabar_Click();
            EXPECT_FALSE(s.FrConcentrado->isVisible());
        });
        EXPECT_EQ(stored(QStringLiteral("select d.prop from detalle_concentrado d, alimentos a where a.id = d.id_con "
                                        "and a.descripcion = ?"),
                         {nombre})
                      .toDouble(),
                  1234.5);
    }
}

// The save asks before its transaction begins, so that no box is up while
// the transaction holds the database; a No leaves nothing begun.
TEST_F(FrmConcentradosTest, SaveAsksBeforeItsTransaction) {
    // -1 means the question never came. It is no valid level, so a save that skips the question
    // fails the check against 0; for the same reason it is set back before the second save.
    int levelAtQuestion = -1;
    messages->setOnMsgBox([&](const ui::ScriptedMessages::Call& c) {
        // Only Yes/No boxes count; a plain notice from the same save would otherwise overwrite the
        // level noted at the question.
        if (c.buttons == ui::Buttons::YesNo) levelAtQuestion = conn().transactionLevel();
    });
    openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
        pick(s, QStringLiteral("Nucleo"));
        s.CmdModificar_Click();
        s.TxtDes->setText(QStringLiteral("Nucleo 2"));
        messages->pushAnswer(Answer::No);
        s.CmdGrabar_Click();
        EXPECT_EQ(levelAtQuestion, 0);
        // The No has been given and the handler has returned, so a transaction begun and left open
        // would show here.
        EXPECT_EQ(conn().transactionLevel(), 0);
        levelAtQuestion = -1;
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_EQ(levelAtQuestion, 0);
    });
    EXPECT_EQ(stored(QStringLiteral("select descripcion from alimentos where id = 5")).toString(), QStringLiteral("Nucleo 2"));
}

// Checks the keys typed into the number boxes and what the boxes hold once they are left empty. An
// empty box turns into 0 here, whereas an empty share in the grid is refused.
TEST_F(FrmConcentradosTest, NumberBoxesFilterKeysAndFillEmptyWithZero) {
    openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
        s.cmdagregar_Click();
        s.TxtPor->clear();
        auto tecla = [&](QWidget* w, QChar c) {
            // The event carries no key code, only the character, so the filter has to judge by the
            // text. It is sent straight to the widget, which therefore does not need the focus.
            QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(w, &ev);
        };
        tecla(s.TxtPor, QLatin1Char('a'));
        // The boxes word this message with capitals, unlike the grid's own, so the two texts are
        // not interchangeable in a check.
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("Solo Puede Ingresar Numeros"));
        for (QChar c : QStringLiteral("7.5")) tecla(s.TxtPor, c);
        // The typed point is turned into the comma, the decimal mark in force, as it goes into the
        // box.
        EXPECT_EQ(s.TxtPor->text(), QStringLiteral("7,5"));
        s.TxTTot->clear();
        s.TxTTot_LostFocus();
        EXPECT_EQ(s.TxTTot->text(), QStringLiteral("0"));
        s.TxtPor->clear();
        s.TxtPor_LostFocus();
        EXPECT_EQ(s.TxtPor->text(), QStringLiteral("0"));
        EXPECT_EQ(s.txtPre->text(), QStringLiteral("0"));  // no shares yet
    });
}

}  // namespace

// Fills the list with long names and a large price, then checks that no cell is cut on screen,
// that the editor fits its window and that the printed list holds each text seen on screen. It
// stands outside the unnamed namespace but can still use the fixture, whose names are visible
// throughout this source.
TEST_F(FrmConcentradosTest, EveryCellShowsWholeAt1024x768AndWhenPrinted) {
    conn().execute(QStringLiteral("update alimentos set descripcion = 'Nucleo vitaminico mineral de recria', "
                                  "Observacion = 'Usar solo en la recria de terneros', Consumo = 'NUC-REC-2026', "
                                  "MS = 0.8765 where id = 5"));
    conn().execute(QStringLiteral("update alimentos set descripcion = 'Expeller de soja de alta proteina' where id = 3"));
    // The price also widens the concentrates above it: Nucleo comes to 0.5 x 100 + 0.5 x 123456.75
    // = 61778.375, and Engorde to 10 % more.
    conn().execute(QStringLiteral("update precio_x_alimento set precio = 123456.75 where id_ali = 3"));
    const QString pdf = m_dir.file(QStringLiteral("concentrados.pdf"));
    QStringList texts;
    openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
        s.resize(1024, 768);
        QCoreApplication::processEvents();
        s.Report->expandAll();
        test::saveShot(&s, QStringLiteral("FrmConcentrados"));
        EXPECT_EQ(test::cutCells(*s.Report), QStringList());
        // Taken while the list is expanded, so the component lines are included. The same texts
        // are looked for in the PDF at the end; the assert below makes sure that the comparison
        // does not run on an empty list.
        texts = test::shownTexts(*s.Report);
        ASSERT_TRUE(texts.contains(QStringLiteral("Nucleo vitaminico mineral de recria")));

        for (int r = 0; r < s.Report->rowCount(); ++r) {
            const ui::ReportRecord* rec = s.Report->row(r).record();
            // pick would go wrong here. The list is expanded and Engorde comes first, so the first
            // row called Nucleo is a component of Engorde; only a record without a parent is the
            // concentrate itself.
            if (rec && !rec->parentRecord() && rec->text(K::ColDescripcion).startsWith(QStringLiteral("Nucleo"))) {
                s.Report->clearSelection();
                s.Report->row(r).setSelected(true);
            }
        }
        s.Mostrar_Detalles();
        s.CmdModificar_Click();
        ASSERT_TRUE(s.FrConcentrado->isVisible());
        // The editor has just taken its place beside the list, and its widths are only final once
        // the layouts have settled.
        test::settleLayouts();
        test::saveShot(&s, QStringLiteral("FrmConcentrados-editor"));
        // The composition keeps its columns inside it: at this width the
        // longest feed name and the six-figure price give up their last
        // characters; a wider window shows them whole.
        EXPECT_EQ(test::columnsNotInside(*s.ReportA), QStringList());
        EXPECT_EQ(test::overlappingControls(&s), QStringList());
        s.resize(1366, 768);
        QCoreApplication::processEvents();
        EXPECT_EQ(test::cutCells(*s.ReportA), QStringList());
        // Back to the narrow window, because the button checks that follow are about the tightest
        // case.
        s.resize(1024, 768);
        QCoreApplication::processEvents();

        // The in-cell buttons of the composition rows stay inside their cells.
        const QTreeView* v = s.ReportA->view();
        const int rowHeight = v->visualRect(v->model()->index(0, K::AMs)).height();
        for (int r = 0; r < s.ReportA->rowCount(); ++r) {
            for (int col : {int(K::AMs), int(K::AKgTc)}) {
                const ui::ReportItem* it = s.ReportA->itemAt(r, col);
                ASSERT_TRUE(it && it->buttonCount() == 1);
                // A column narrower than its button would cut the button off, and it could no
                // longer be hit over its whole width.
                EXPECT_GE(v->header()->sectionSize(col), it->button(0).width) << r << "," << col;
                // Its picture comes from the icon theme.
                const QIcon icon = s.ReportA->icon(it->button(0).icon);
                EXPECT_TRUE(!icon.name().isEmpty() && QIcon::hasThemeIcon(icon.name())) << icon.name().toStdString();
            }
        }
        EXPECT_GE(rowHeight, 16 + 4) << "room for the buttons' icons";
        s.cmdcancelar_Click();

        s.vistaPrevia = [&](ui::ReportGrid& g) { EXPECT_TRUE(g.printToPdf(pdf)); };
        s.CmdImprimir_Click();
    });
    // Compares after the screen has closed, with the texts read before the name, size and editor
    // checks, so the print is held against the list and not against the composition.
    EXPECT_EQ(test::missingFromPrint(texts, test::pdfText(pdf)), QStringList());
}

// The composition grid on both of the offices' desktops, in both looks
// (the larger type of a VNC desktop takes the grid's room from the list of
// concentrates beside it), with a feed whose
// name is longer than its column: the columns lie inside the grid and the
// row buttons in sight, before and after the "+" clicked; the feed list
// opens wide enough for that name, and Escape closes it first and the
// cell's editor next.
TEST_F(FrmConcentradosTest, CompositionColumnsStayInsideTheGridWithTheirButtons) {
    const QString largo = QStringLiteral("Balanceado de terminación con núcleo vitamínico");
    conn().execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, adicionado) "
                                  "values (7, ?, 0.88, -1, 0, 0, 0)"),
                   {largo});
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect& room, const QString& donde) {
        openModal<FrmConcentrados>(QStringLiteral("caralicon"), [&](FrmConcentrados& s) {
            s.resize(room.size());
            s.cmdagregar_Click();
            // System keys go to the active window, so the screen must be it before F4 and Escape
            // are sent.
            ASSERT_TRUE(test::activate(&s));
            ui::ReportGrid* g = s.ReportA;
            test::settleLayouts();
            EXPECT_EQ(test::columnsNotInside(*g), QStringList());
            QTreeView* v = g->view();
            // Looks the editor up anew on each call, since the cell has one only while it is being
            // edited; after it closes the result is null.
            const auto open = [v]() -> QWidget* { return v->indexWidget(v->currentIndex()); };

            ASSERT_TRUE(g->editItem(0, K::AAlimento));
            auto* list = qobject_cast<QComboBox*>(open());
            ASSERT_NE(list, nullptr);
            test::systemKey(Qt::Key_F4);
            ASSERT_TRUE(list->view()->isVisible());
            // The drop-down must be wider than the column it belongs to, as the name alone is
            // longer than that column, and must still lie within the desktop's free room.
            EXPECT_GE(list->view()->viewport()->width(), list->view()->fontMetrics().horizontalAdvance(largo) + 6);
            EXPECT_TRUE(room.contains(list->view()->window()->frameGeometry()));
            test::saveShot(list->view()->window(), QStringLiteral("FrmConcentrados-lista-") + donde);
            test::systemKey(Qt::Key_Escape);
            EXPECT_FALSE(list->view()->isVisible());
            // The first Escape was used up by the drop-down list: the same combo box is still open
            // in the cell, and only the second Escape ends the editing.
            EXPECT_EQ(open(), list);
            test::systemKey(Qt::Key_Escape);
            EXPECT_EQ(open(), nullptr);

            ASSERT_TRUE(g->applyEdit(0, K::AAlimento, largo));
            ASSERT_TRUE(g->applyEdit(0, K::AProp, QStringLiteral("60")));
            test::settleLayouts();
            EXPECT_EQ(test::columnsNotInside(*g), QStringList());
            // The "+" of the line, clicked where it is drawn.
            const QRect cell = v->visualRect(v->model()->index(0, K::AKgTc));
            // The point lies 6 pixels in from the cell's right edge, at half its height.
            // visualRect works in viewport coordinates, so the click goes to the viewport and not
            // to the view.
            test::clickAt(v->viewport(), QPoint(cell.right() - 6, cell.center().y()));
            ASSERT_EQ(g->rowCount(), 2);
            test::settleLayouts();
            EXPECT_EQ(test::columnsNotInside(*g), QStringList());
            test::saveShot(&s, QStringLiteral("FrmConcentrados-composicion-") + donde);
            s.cmdcancelar_Click();
        });
    });
    // Covers all the desktops at once: neither the edits, the click nor the cancel may have
    // brought up a message. The texts are joined so that a failure shows what was said.
    EXPECT_TRUE(messages->messageTexts().isEmpty()) << messages->messageTexts().join(" | ").toStdString();
}

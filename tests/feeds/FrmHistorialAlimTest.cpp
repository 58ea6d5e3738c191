/*
 * Drives the feed price history screen through its public controls and slots, then checks the
 * result twice: in the list the user sees and in the tables behind it. SetUp seeds prices for two
 * items and sets the global that preselects one, so that must be in place before openModal builds
 * the form. Inside each modal callback a test selects a row by its date text, queues answers for
 * the questions a click will raise, and clicks. The later tests send the list to a PDF and compare
 * it with what was on screen.
 */
#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include "CellFit.h"
#include "ScreenFixture.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "feeds/FrmHistorialAlim.h"
#include "printing/PrintListView.h"
#include "printing/PrintSurface.h"

using namespace pellavo;
using feeds::FrmHistorialAlim;
using ui::Answer;
using Kind = ui::ScriptedMessages::Kind;

namespace {

// Keeps the seeded price ids in m_ids so a test can reach a row directly in the table, past the
// form and its possibly outdated list.
class FrmHistorialAlimTest : public test::FeedScreenTest {
protected:
    // The base SetUp runs first because the inserts below already need conn().
    void SetUp() override {
        FeedScreenTest::SetUp();
        conn().execute(QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado) values "
                                      "(2, 'Maiz', 0.88, -1, 0), (3, 'Concentrado A', 0.9, 0, -1)"));
        // Later tests index m_ids by this order: [0] is 10 January 2026, [1] is 1 December 2025
        // and the only current one, [2] is 1 February 2026. The dates are out of order on purpose
        // for the test, since a list in insertion order would then fail the date-order check.
        m_ids << addPrice(2, QDate(2026, 1, 10), 3, 10000, false)   // Kg
              << addPrice(2, QDate(2025, 12, 1), 3, 9500, true)     // current
              << addPrice(2, QDate(2026, 2, 1), 99, 12000, false);  // unit with no row
        // A current price of another item, left out of m_ids. It must never show up in the list of
        // item 2, nor lose its flag when that item's current price changes.
        addPrice(3, QDate(2026, 1, 5), 3, 50, true);
        G().Id_Alimento_Historial = 2;
    }
    // Returns the new row's id, which has to be read on the same connection straight after the
    // insert. True is stored as -1, so readers test for "<> 0" and not for 1.
    qint64 addPrice(qint64 ali, const QDate& d, int med, double precio, bool vigente) {
        conn().execute(QStringLiteral("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) "
                                      "values (?, ?, ?, ?, ?)"),
                       {ali, d, med, precio, vigente ? -1 : 0});
        return conn().lastInsertId();
    }
    static QStringList column(const FrmHistorialAlim& s, int col) {
        QStringList out;
        for (int i = 0; i < s.ListPre->topLevelItemCount(); ++i) out << s.ListPre->topLevelItem(i)->text(col);
        return out;
    }
    // Finds the row by its displayed dd/MM/yyyy text, so the date must be unique in the list. With
    // no match it fails silently and leaves nothing selected; the caller's own expectations have
    // to catch that. The explicit setSelected makes the row selected whatever the selection mode
    // does with setCurrentItem.
    static void select(FrmHistorialAlim& s, const QString& fecha) {
        s.ListPre->clearSelection();
        for (int i = 0; i < s.ListPre->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = s.ListPre->topLevelItem(i);
            if (it->text(FrmHistorialAlim::ColFecha) == fecha) {
                s.ListPre->setCurrentItem(it);
                it->setSelected(true);
            }
        }
    }
    // Reads the table, not the list, so it also shows whether an item ended up with no current
    // price or with more than one.
    QList<qint64> current(qint64 ali) {
        QList<qint64> out;
        auto rs = conn().open(QStringLiteral("select id_pre from precio_x_alimento where id_ali = ? and vigente <> 0"),
                              {ali});
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toLongLong();
        return out;
    }
    QList<qint64> m_ids;
};

// Opens with item 2 preselected and follows the list through sorting, date filtering and free
// text, expecting no message at all.
TEST_F(FrmHistorialAlimTest, OpensPreselectedListsInDateOrderAndSortsByHeader) {
    openModal<FrmHistorialAlim>(QStringLiteral("hispre"), [&](FrmHistorialAlim& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Historial de Precios X Alimentos"));
        QStringList combo;
        for (int i = 0; i < s.CmbAlim->count(); ++i) combo << s.CmbAlim->itemText(i);
        EXPECT_EQ(combo, (QStringList{"Agua", "Concentrado A", "Maiz"}));
        EXPECT_EQ(s.CmbAlim->currentText(), QStringLiteral("Maiz"));
        EXPECT_EQ(s.Id_Alimento_Seleccionado, 2);
        // ASSERT leaves only this callback when it fails; the statements after openModal still
        // run. It guards topLevelItem(0) below, which would be null in an empty list.
        ASSERT_EQ(s.ListPre->topLevelItemCount(), 3) << messages->messageTexts().join(QStringLiteral(" | ")).toStdString();
        // Chronological, not alphabetical: sorted as text, "01/02/2026" would come before
        // "01/12/2025".
        EXPECT_EQ(column(s, FrmHistorialAlim::ColFecha), (QStringList{"01/12/2025", "10/01/2026", "01/02/2026"}));
        // The third price has unit 99, which has no row, and must still be listed with a fallback
        // text. A query that dropped prices without a unit would return two rows.
        EXPECT_EQ(column(s, FrmHistorialAlim::ColMedida), (QStringList{"Kg", "Kg", "No Definido"}));
        EXPECT_EQ(column(s, FrmHistorialAlim::ColPrecio), (QStringList{"9.500,000", "10.000,000", "12.000,000"}));
        EXPECT_EQ(column(s, FrmHistorialAlim::ColVigente), (QStringList{"Vigente Actualmente", "No", "No"}));
        EXPECT_EQ(s.ListPre->topLevelItem(0)->foreground(FrmHistorialAlim::ColPrecio).color(), QColor(255, 0, 0));
        EXPECT_FALSE(s.FrEspere->isVisible());

        // The first click sorts descending, the second ascending. The order is numeric: as text,
        // "9.500,000" would rank above "12.000,000".
        s.ListPre_ColumnClick(FrmHistorialAlim::ColPrecio);
        EXPECT_EQ(column(s, FrmHistorialAlim::ColPrecio), (QStringList{"12.000,000", "10.000,000", "9.500,000"}));
        s.ListPre_ColumnClick(FrmHistorialAlim::ColPrecio);
        EXPECT_EQ(column(s, FrmHistorialAlim::ColPrecio), (QStringList{"9.500,000", "10.000,000", "12.000,000"}));

        // A date range includes both ends.
        s.ChFec->setChecked(true);
        s.DtDesde->setValue(QDate(2025, 12, 1));
        s.DtHasta->setValue(QDate(2026, 1, 10));
        // The filter takes effect on listing. Both limits equal stored dates, so an exclusive
        // bound at either end would lose a row; 1 February falls outside.
        s.CmdListar_Click();
        EXPECT_EQ(column(s, FrmHistorialAlim::ColFecha), (QStringList{"01/12/2025", "10/01/2026"}));

        // Free text chooses nothing and keeps the list.
        s.CmbAlim->setEditText(QStringLiteral("Nada"));
        s.CmbAlim_Click();
        EXPECT_EQ(s.Id_Alimento_Seleccionado, 0);
        EXPECT_EQ(s.ListPre->topLevelItemCount(), 2);
    });
    EXPECT_TRUE(messages->messageTexts().isEmpty());
}

// Item 77 does not exist, so the combo falls back to its prompt and the list stays empty.
TEST_F(FrmHistorialAlimTest, MissingPreselectionOpensEmpty) {
    G().Id_Alimento_Historial = 77;
    openModal<FrmHistorialAlim>(QStringLiteral("hispre"), [&](FrmHistorialAlim& s) {
        EXPECT_EQ(s.CmbAlim->currentText(), QStringLiteral("Seleccione..."));
        EXPECT_EQ(s.ListPre->topLevelItemCount(), 0);
        s.CmdModificar_Click();  // empty list: nothing
        EXPECT_FALSE(s.FRMod->isVisibleTo(&s));
    });
}

// Tries a bad price, then a bad date, then a valid correction in the same open panel, and finally
// checks the tables once the form has closed.
TEST_F(FrmHistorialAlimTest, CorrectsPriceAndRepricesSheetsInOneTransaction) {
    // Sheet 1 is dated 20 January, the last day of the range used below, so it also tests the
    // upper bound. Sheet 2 lies well before it. The detail prices start at 1, which makes an
    // unwanted repricing visible.
    conn().execute(QStringLiteral("insert into planilla_Mixer (id_planilla, fecha) values (1, ?), (2, ?)"),
                   {QDate(2026, 1, 20), QDate(2025, 6, 1)});
    conn().execute(QStringLiteral("insert into detalle_planilla (id_planilla, id_alim, precio) values "
                                  "(1, 2, 1), (1, 3, 1), (2, 2, 1)"));
    openModal<FrmHistorialAlim>(QStringLiteral("hispre"), [&](FrmHistorialAlim& s) {
        select(s, QStringLiteral("10/01/2026"));
        s.CmdModificar_Click();
        EXPECT_TRUE(s.FRMod->isVisibleTo(&s));
        EXPECT_EQ(s.TxtFec->text(), QStringLiteral("10/01/2026"));
        EXPECT_EQ(s.TxtPre->text(), QStringLiteral("10.000,000"));

        // A price that is not a number is refused and nothing changes.
        s.TxtPre->setText(QStringLiteral("12;5"));
        // The answer is queued before the click because the handler runs through its question
        // before returning.
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_TRUE(messages->messageTexts().last().startsWith(QStringLiteral("El precio ingresado no es válido")));
        EXPECT_TRUE(s.FRMod->isVisibleTo(&s));
        // A bad date likewise.
        s.TxtPre->setText(QStringLiteral("11000,5"));
        s.TxtFec->setText(QStringLiteral("32/01/2026"));
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_TRUE(messages->messageTexts().last().startsWith(QStringLiteral("La fecha ingresada no es válida")));

        s.TxtFec->setText(QStringLiteral("15/01/2026"));
        s.ChMod->setChecked(true);
        s.DtD->setValue(QDate(2026, 1, 1));
        s.DtH->setValue(QDate(2026, 1, 20));
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("El precio se modifico Correctamente"));
        EXPECT_FALSE(s.FRMod->isVisibleTo(&s));
        // The corrected row stays second after the reload, as 15 January still lies between the
        // other two; the next checks rely on that index.
        EXPECT_EQ(column(s, FrmHistorialAlim::ColFecha), (QStringList{"01/12/2025", "15/01/2026", "01/02/2026"}));
        EXPECT_EQ(column(s, FrmHistorialAlim::ColPrecio)[1], QStringLiteral("11.000,500"));
        EXPECT_EQ(column(s, FrmHistorialAlim::ColVigente)[1], QStringLiteral("No"));
    });
    EXPECT_EQ(conn().scalar(QStringLiteral("select precio from precio_x_alimento where id_pre = ?"), {m_ids[0]}).toDouble(),
              11000.5);
    // Exactly one row carries the new date, so the correction did not spill over to other prices.
    EXPECT_EQ(conn().scalar(QStringLiteral("select count(*) from precio_x_alimento where fecha = ?"),
                            {QDate(2026, 1, 15)}).toInt(), 1);
    auto sheet = [&](int planilla, int alim) {
        return conn().scalar(QStringLiteral("select precio from detalle_planilla where id_planilla = ? and id_alim = ?"),
                             {planilla, alim}).toDouble();
    };
    EXPECT_EQ(sheet(1, 2), 11000.5);  // in range
    EXPECT_EQ(sheet(1, 3), 1.0);      // another item
    EXPECT_EQ(sheet(2, 2), 1.0);      // out of range
}

// A corrected price typed under either decimal mark: "." is a decimal mark
// where "," is the locale's; anything else is refused, nothing stored. A
// price deleted meanwhile is said once the transaction has ended.
TEST_F(FrmHistorialAlimTest, CorrectedPriceReadsOneWayUnderBothDecimalMarks) {
    // One typed text and whether it is accepted under each decimal mark. "1.234,5" reads as 1234.5
    // under "," because the point then groups thousands, and is refused under ".".
    struct Case {
        const char* typed;
        bool comma;  // taken as 1234.5
        bool point;
    };
    const Case cases[] = {
        {"1234.5", true, true}, {"1234,5", true, false}, {"1.234,5", true, false},
        {"abc12.5x-", false, false}, {"", false, false},
    };
    // Looks up m_ids[0] at each call, so it follows the replacement id stored at the end of a
    // round.
    auto precio = [&] {
        return conn().scalar(QStringLiteral("select precio from precio_x_alimento where id_pre = ?"), {m_ids[0]}).toDouble();
    };
    for (const char* mark : {",", "."}) {
        SCOPED_TRACE(mark);
        G().Separador_Decimal = QString::fromLatin1(mark);
        openModal<FrmHistorialAlim>(QStringLiteral("hispre"), [&](FrmHistorialAlim& s) {
            for (const Case& c : cases) {
                const bool taken = *mark == ',' ? c.comma : c.point;
                // Puts the stored price back to 10000, so a refused text is told apart from one
                // accepted in the previous case. The list may still show the old price, but rows
                // are selected by date.
                conn().execute(QStringLiteral("update precio_x_alimento set precio = 10000 where id_pre = ?"), {m_ids[0]});
                select(s, QStringLiteral("10/01/2026"));
                s.CmdModificar_Click();
                s.TxtPre->setText(QString::fromLatin1(c.typed));
                messages->pushAnswer(Answer::Yes);
                s.CmdGrabar_Click();
                if (taken)
                    EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("El precio se modifico Correctamente")) << c.typed;
                else
                    EXPECT_TRUE(messages->messageTexts().last().startsWith(QStringLiteral("El precio ingresado no es válido")))
                        << c.typed;
                EXPECT_EQ(precio(), taken ? 1234.5 : 10000.0) << c.typed;
            }
            select(s, QStringLiteral("10/01/2026"));
            s.CmdModificar_Click();
            // Deleted after the panel was opened, so the form still holds a row that no longer
            // exists when it saves.
            conn().execute(QStringLiteral("delete from precio_x_alimento where id_pre = ?"), {m_ids[0]});  // another desk
            messages->pushAnswer(Answer::Yes);
            s.CmdGrabar_Click();
            EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("Error no se ha encontrado el precio a modificar"));
            // The failed save must not leave its transaction open, or later work on this
            // connection would run inside it.
            EXPECT_EQ(conn().transactionLevel(), 0);
        });
        // Gives the next mark its 10 January row again, under a new id. Without it the second
        // round would find nothing to select.
        m_ids[0] = addPrice(2, QDate(2026, 1, 10), 3, 10000, false);
    }
}

// Moves the current flag, deletes with and without final consent, then acts on a row that has
// vanished from the table.
TEST_F(FrmHistorialAlimTest, MakesCurrentAndDeletesInOneTransactionWithWarning) {
    G().Mensajes_Exito = QStringLiteral("Si");
    openModal<FrmHistorialAlim>(QStringLiteral("hispre"), [&](FrmHistorialAlim& s) {
        select(s, QStringLiteral("01/02/2026"));
        messages->pushAnswer(Answer::Yes);
        s.CmdVigente_Click();
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("Se ha modificado con exito el Precio Vigente "));
        // The list must hold just this id: the December price, current until now, has to lose its
        // flag.
        EXPECT_EQ(current(2), QList<qint64>{m_ids[2]});
        EXPECT_EQ(current(3).size(), 1);  // other items untouched
        EXPECT_EQ(column(s, FrmHistorialAlim::ColVigente), (QStringList{"No", "No", "Vigente Actualmente"}));

        // Deleting the current price asks again; No keeps everything.
        s.ListPre->selectAll();
        messages->pushAnswer(Answer::Yes);
        // The first answer accepts the deletion, the second declines the extra warning raised
        // because the current price is among the selected rows.
        messages->pushAnswer(Answer::No);
        s.CmdEliminar_Click();
        EXPECT_TRUE(messages->messageTexts().last().startsWith(QStringLiteral("Entre los registros seleccionados")));
        EXPECT_EQ(s.ListPre->topLevelItemCount(), 3);

        select(s, QStringLiteral("01/02/2026"));
        // Adds the December row to the selection made by select(), so two rows go at once, the
        // current one included. No remaining price is promoted in its place.
        s.ListPre->topLevelItem(0)->setSelected(true);
        messages->pushAnswer(Answer::Yes);
        messages->pushAnswer(Answer::Yes);
        s.CmdEliminar_Click();
        EXPECT_EQ(column(s, FrmHistorialAlim::ColFecha), QStringList{"10/01/2026"});
        EXPECT_TRUE(current(2).isEmpty());

        // A price gone meanwhile: the previous current price stays.
        conn().execute(QStringLiteral("update precio_x_alimento set vigente = -1 where id_pre = ?"), {m_ids[0]});
        conn().execute(QStringLiteral("delete from precio_x_alimento where id_pre = ?"), {m_ids[0]});
        // Written straight to the table without relisting, so the form still shows the deleted 10
        // January row and knows nothing of this new current price. Clearing the old flag before
        // noticing the missing row, without undoing it, would leave no current price.
        addPrice(2, QDate(2026, 3, 1), 3, 1, true);
        select(s, QStringLiteral("10/01/2026"));
        messages->pushAnswer(Answer::Yes);
        s.CmdVigente_Click();
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("No Existe el Precio Seleccionado"));
        EXPECT_EQ(current(2).size(), 1);
        EXPECT_FALSE(s.FrEspere->isVisible());
    });
    // All six queued answers were used, which proves that both deletions asked their second
    // question.
    EXPECT_EQ(messages->unusedAnswers(), 0);
}

// Replaces the printer chooser with a function that first refuses and then accepts; the refusal
// must be reported once and must not block the next attempt.
TEST_F(FrmHistorialAlimTest, PrintsToPdfAndReportsACancelledDialog) {
    const QString pdf = m_dir.file(QStringLiteral("historial.pdf"));
    {
        printing::ScopedPrinter printer(std::make_unique<printing::PdfSurface>(pdf));
        openModal<FrmHistorialAlim>(QStringLiteral("hispre"), [&](FrmHistorialAlim& s) {
            s.elegirImpresora = [](QWidget*) { return false; };
            s.CmdImprimir_Click();
            ASSERT_EQ(messages->calls(Kind::MsgBox).size(), 1);
            EXPECT_TRUE(messages->messageTexts()[0].contains(QStringLiteral("32755")));
            EXPECT_EQ(messages->calls()[0].title, QStringLiteral(" Error FrmHistorialAlim"));

            s.elegirImpresora = [](QWidget*) { return true; };
            s.CmdImprimir_Click();
            // Still one message in total, so the accepted print added none.
            EXPECT_EQ(messages->calls(Kind::MsgBox).size(), 1);
            EXPECT_EQ(s.listPrinter().TextEncabezado1(),
                      QString(16, QLatin1Char(' ')) + QStringLiteral("Historial de Precios del Alimento: Maiz"));
            EXPECT_TRUE(s.listPrinter().TextPiePagina().contains(QStringLiteral("por el usuario: ")));
        });
    }
    // Checked after the inner block, once the scoped printer is gone.
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

}  // namespace

// Checks the layout with the edit panel closed and open, then that the printed text holds the
// listed cells.
TEST_F(FrmHistorialAlimTest, EditPanelFitsBesideTheListAndEveryCellShowsWhole) {
    // A seven-digit price makes the widest amount in the list, the likeliest to be cut.
    addPrice(2, QDate(2026, 3, 1), 3, 1234567.5, false);
    const QString pdf = m_dir.file(QStringLiteral("historial.pdf"));
    QStringList texts;
    {
        printing::ScopedPrinter printer(std::make_unique<printing::PdfSurface>(pdf));
        openModal<FrmHistorialAlim>(QStringLiteral("hispre"), [&](FrmHistorialAlim& s) {
            // Lets pending layout and paint events run, since the geometry measured next depends
            // on them.
            QCoreApplication::processEvents();
            test::saveShot(&s, QStringLiteral("FrmHistorialAlim"));
            EXPECT_EQ(test::cutCells(*s.ListPre), QStringList());
            EXPECT_EQ(test::overlappingControls(&s), QStringList());
            select(s, QStringLiteral("10/01/2026"));
            s.CmdModificar_Click();
            ASSERT_TRUE(s.FRMod->isVisible());
            QCoreApplication::processEvents();
            test::saveShot(&s, QStringLiteral("FrmHistorialAlim-modificar"));
            EXPECT_EQ(test::overlappingControls(&s), QStringList());
            // With the edit panel open, the window including its frame must fit a 1024 by 768
            // screen.
            EXPECT_LE(s.frameGeometry().height(), 768);
            EXPECT_LE(s.frameGeometry().width(), 1024);
            // Cell texts are collected while the form is alive and compared after it closes;
            // column 0 is left out.
            for (int i = 0; i < s.ListPre->topLevelItemCount(); ++i)
                for (int c = 1; c < s.ListPre->columnCount(); ++c) texts << s.ListPre->topLevelItem(i)->text(c);
            s.elegirImpresora = [](QWidget*) { return true; };
            s.CmdImprimir_Click();
        });
    }
    // Blank cells leave nothing to look for in the PDF.
    texts.removeAll(QString());
    const QString printed = test::pdfText(pdf);
    EXPECT_EQ(test::missingFromPrint(texts, printed), QStringList()) << printed.toStdString();
}

/*
 * Drives the mixer register screen against a test database and scripted message boxes, checking
 * both what the grid shows and what the mixers table holds. Tests that need rows insert them
 * first, then open the screen through openModal and act inside its callback by calling handlers,
 * sending key events, applying cell edits or clicking with the mouse. An answer to a question has
 * to be queued before the action that asks it. One helper reads the table and another a grid row,
 * giving five values in the same order, so their results compare directly. Failures are provoked
 * by dropping the table while the screen is open.
 */
#include <QtCore/QFileInfo>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <QtTest/QTest>

#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/ScreenFixture.h"
#include "CellFit.h"
#include "Desktop.h"
#include "recipes/FrmMixers.h"
#include "shell/MixerScreens.h"

using namespace pellavo;
using recipes::FrmMixers;
using ui::Answer;
using Kind = ui::ScriptedMessages::Kind;
using K = FrmMixers;

namespace {

// Compared whole with the message text, so a change of wording on the screen has to be made here
// too.
const QString kRequeridos = QStringLiteral("Todos los campos son requeridos, completelos antes de Guardar");
const QString kPregunta = QStringLiteral("Desea Agregar el Mixer actual");

class FrmMixersTest : public test::FeedScreenTest {
protected:
    void SetUp() override {
        // The base fixture is set up first. The mixer screens are then registered, which has to
        // happen before openModal asks for one by its key or by a ribbon command.
        FeedScreenTest::SetUp();
        shell::registerMixerScreens();
    }
    // The parameters follow the screen, name before address, while the insert names dir_caja
    // first. The bound list therefore puts dir ahead of nombre; keep the two in step when a column
    // is added.
    void mixer(const QString& nombre, const QString& dir, const QString& cal, const QString& peso, const QString& tara) {
        conn().execute(QStringLiteral("insert into mixers (dir_caja, nombre, calibracion, peso_con, tara) "
                                      "values (?, ?, ?, ?, ?)"),
                       {dir, nombre, cal, peso, tara});
    }
    // Stored mixers in id order: name, address, calibration, known weight, tare.
    QList<QStringList> stored() {
        QList<QStringList> out;
        // Reading by Id gives the order in which the tests insert, so stored()[0] is the mixer
        // added first and stored().value(1) the second.
        auto rs = conn().open(QStringLiteral("select nombre, dir_caja, calibracion, peso_con, tara from mixers order by Id"));
        for (; !rs->eof(); rs->moveNext()) {
            QStringList r;
            for (int i = 0; i < 5; ++i) r << rs->value(i).toString();
            out << r;
        }
        return out;
    }
    // Walks the columns from ColNombre to ColTara, which leaves out the id and the delete button.
    // That yields the same five values in the same order as stored().
    static QStringList rowTexts(FrmMixers& s, int row) {
        QStringList r;
        for (int c = K::ColNombre; c <= K::ColTara; ++c) r << s.Report->row(row).text(c);
        return r;
    }
    // Sends one key press per character with key code 0, so the text of the event is what tells
    // the box which character was typed. sendEvent delivers at once, so the box already holds its
    // new text when the helper returns.
    static void type(QWidget* w, const QString& text) {
        for (QChar c : text) {
            QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(w, &ev);
        }
    }
    // A command as the ribbon button passes it; opening with it has to lead to the same screen as
    // the key does.
    static shell::Command boton510() {
        shell::Command c;
        c.id = 510;
        c.caption = QStringLiteral("Mixers");
        return c;
    }
};

TEST_F(FrmMixersTest, OpensFromTheKeyAndFromTheRibbonButtonWithTheStoredMixers) {
    mixer(QStringLiteral("Mixer Sur"), QStringLiteral("00:11:22"), QStringLiteral("1.5"), QStringLiteral("1"),
          QStringLiteral("8000"));
    mixer(QStringLiteral("Mixer Norte"), QStringLiteral("33:44:55"), QStringLiteral("2"), QStringLiteral("500"),
          QStringLiteral("7000"));
    // Kept as one lambda so that both ways of opening are held to the same expectations.
    const auto check = [&](FrmMixers& s) {
        EXPECT_EQ(s.windowTitle(), QStringLiteral("Mixers Pertenecientes a su Empresa"));
        QStringList captions;
        for (int i = 0; i < s.Report->columnCount(); ++i) captions << s.Report->column(i)->caption();
        EXPECT_EQ(captions, (QStringList{"ID", "Descripción", "Direccion Bluetooth", "Calibracion", "Peso Conocido",
                                         "Tara", "Eliminar"}));
        // The index is streamed so that a failure tells which column refuses edits. The id lies
        // outside the loop and is checked for the opposite.
        for (int i = K::ColNombre; i <= K::ColTara; ++i) EXPECT_TRUE(s.Report->column(i)->editable()) << i;
        EXPECT_FALSE(s.Report->column(K::ColId)->editable());
        // The name before the address, rows in the table's order.
        ASSERT_EQ(s.Report->rowCount(), 2);
        EXPECT_EQ(rowTexts(s, 0), (QStringList{"Mixer Sur", "00:11:22", "1.5", "1", "8000"}));
        EXPECT_EQ(rowTexts(s, 1), (QStringList{"Mixer Norte", "33:44:55", "2", "500", "7000"}));
        // The expected id is read from the table instead of being written as a number, so the test
        // does not rest on where the numbering starts.
        EXPECT_EQ(s.Report->row(0).text(K::ColId),
                  conn().scalar(QStringLiteral("select Id from mixers where nombre = 'Mixer Sur'")).toString());
        EXPECT_EQ(s.Report->itemAt(0, K::ColEliminar)->buttonCount(), 1);
        // The picture is looked up in the grid through the button's own icon reference, so a
        // button that points to no picture fails here.
        EXPECT_FALSE(s.Report->icon(s.Report->itemAt(0, K::ColEliminar)->button(0).icon).isNull());
        // The add frame, the download panel and the wait frame have to be closed on opening. The
        // wait caption is already set although its frame is hidden.
        EXPECT_FALSE(s.FrAg->isVisible());
        EXPECT_FALSE(s.FrDesFin->isVisible());
        EXPECT_FALSE(s.FrEspere->isVisible());
        EXPECT_EQ(s.FrEspere->caption(), QStringLiteral("Cargando... Espere!!!"));
    };
    openModal<FrmMixers>(QStringLiteral("mixers"), check);
    openModal<FrmMixers>(boton510(), check);

    // An emptied table must still open, with no rows and without a message.
    conn().execute(QStringLiteral("delete from mixers"));
    openModal<FrmMixers>(boton510(), [&](FrmMixers& s) { EXPECT_EQ(s.Report->rowCount(), 0); });
    EXPECT_TRUE(messages->messageTexts().isEmpty());
}

TEST_F(FrmMixersTest, AddTakesTheDefaultsAndRefusesAnEmptyField) {
    openModal<FrmMixers>(QStringLiteral("mixers"), [&](FrmMixers& s) {
        s.cmdagregar_Click();
        EXPECT_TRUE(s.FrAg->isVisible());
        EXPECT_EQ(s.FrAg->title(), QStringLiteral("Nuevo Mixer"));
        // Reads the five boxes afresh on each call, in the order used by stored(). The same lambda
        // checks the defaults, the texts kept after a No and the defaults of the next add.
        const auto boxes = [&] {
            return QStringList{s.TxtNom->text(), s.txtdir->text(), s.txtcal->text(), s.txtpeso->text(),
                               s.txttara->text()};
        };
        EXPECT_EQ(boxes(), (QStringList{"", "", "1", "1", "8000"}));

        s.TxtNom->setText(QStringLiteral("Mixer Norte"));
        s.cmdgrabar_Click();  // no address
        // Exactly one call means that the notice about required fields came alone and the question
        // about adding was not reached.
        ASSERT_EQ(messages->calls().size(), 1);
        EXPECT_EQ(messages->calls()[0].text, kRequeridos);
        EXPECT_EQ(messages->calls()[0].title, QStringLiteral("Guardar Mixer"));
        EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Information);
        EXPECT_TRUE(s.FrAg->isVisible());
        EXPECT_EQ(s.TxtNom->text(), QStringLiteral("Mixer Norte"));
        s.txtdir->setText(QStringLiteral("00:1A:7D"));
        // The tare starts with a default, so it has to be emptied by hand to show that it is
        // required too.
        s.txttara->clear();
        s.cmdgrabar_Click();
        EXPECT_EQ(messages->messageTexts().last(), kRequeridos);
        EXPECT_TRUE(stored().isEmpty());

        // No at the question: nothing stored, the frame and its texts stay.
        s.txttara->setText(QStringLiteral("8000"));
        // Drops the two notices so far, so the counts and indexes below start from zero. The
        // answer is queued ahead because the question is put while cmdgrabar_Click runs.
        messages->clear();
        messages->pushAnswer(Answer::No);
        s.cmdgrabar_Click();
        ASSERT_EQ(messages->calls().size(), 1);
        EXPECT_EQ(messages->calls()[0].text, kPregunta);
        EXPECT_EQ(messages->calls()[0].title, QStringLiteral("Agregar"));
        EXPECT_EQ(messages->calls()[0].buttons, ui::Buttons::YesNo);
        EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Question);
        EXPECT_TRUE(stored().isEmpty());
        EXPECT_TRUE(s.FrAg->isVisible());
        EXPECT_EQ(boxes(), (QStringList{"Mixer Norte", "00:1A:7D", "1", "1", "8000"}));

        messages->pushAnswer(Answer::Yes);
        s.cmdgrabar_Click();
        EXPECT_EQ(stored(), (QList<QStringList>{{"Mixer Norte", "00:1A:7D", "1", "1", "8000"}}));
        EXPECT_FALSE(s.FrAg->isVisible());
        ASSERT_EQ(s.Report->rowCount(), 1);
        // Compares the grid with the table, so a row shown differently from what was stored would
        // fail.
        EXPECT_EQ(rowTexts(s, 0), stored()[0]);
        // Two calls since the clear: the question answered No and the one answered Yes.
        EXPECT_EQ(messages->calls().size(), 2);  // no success message

        // The next add starts again from the defaults.
        s.cmdagregar_Click();
        EXPECT_EQ(boxes(), (QStringList{"", "", "1", "1", "8000"}));
        s.cmdcancelar_Click();
        EXPECT_FALSE(s.FrAg->isVisible());
        EXPECT_EQ(stored().size(), 1);

        // A failing insert is reported; the frame stays open with its texts.
        s.cmdagregar_Click();
        s.TxtNom->setText(QStringLiteral("Mixer Oeste"));
        s.txtdir->setText(QStringLiteral("AA"));
        // The table goes after the boxes are filled, so the check for empty fields passes and the
        // question is still asked; the insert is the step that fails. Call 0 is then the question
        // and call 1 the error.
        conn().execute(QStringLiteral("drop table mixers"));
        messages->clear();
        messages->pushAnswer(Answer::Yes);
        s.cmdgrabar_Click();
        ASSERT_EQ(messages->calls().size(), 2);
        EXPECT_TRUE(messages->calls()[1].text.contains(QStringLiteral("cmdgrabar_Click")));
        EXPECT_TRUE(messages->calls()[1].text.contains(QStringLiteral("FrmMixers")));
        EXPECT_EQ(messages->calls()[1].title, QStringLiteral("Error en cmdgrabar_Click "));
        EXPECT_EQ(messages->calls()[1].icon, ui::Icon::Critical);
        EXPECT_TRUE(s.FrAg->isVisible());
        EXPECT_EQ(s.TxtNom->text(), QStringLiteral("Mixer Oeste"));
        // A failed insert must not leave a transaction open, or later work on this connection
        // would run inside it.
        EXPECT_EQ(conn().transactionLevel(), 0);
    });
}

TEST_F(FrmMixersTest, AddBoxesFilterKeysAndTakeAPointForTheComma) {
    openModal<FrmMixers>(QStringLiteral("mixers"), [&](FrmMixers& s) {
        s.cmdagregar_Click();
        // Emptied first because the add frame fills in 1 and the typed keys would be joined to it.
        s.txtcal->clear();
        // The calibration keeps decimals: the comma becomes a point as it is typed, so 1,25 reads
        // 1.25. A letter is dropped with a message and leaves the text as it was.
        type(s.txtcal, QStringLiteral("1,25"));
        EXPECT_EQ(s.txtcal->text(), QStringLiteral("1.25"));
        type(s.txtcal, QStringLiteral("a"));
        EXPECT_EQ(s.txtcal->text(), QStringLiteral("1.25"));
        EXPECT_EQ(messages->messageTexts(), QStringList{"Solo Puede Ingresar Numeros"});
        s.txtpeso->clear();
        // In these two boxes point and comma are dropped, not converted: 8.000 becomes 8000 and
        // 7,5 becomes 75.
        type(s.txtpeso, QStringLiteral("8.000"));
        EXPECT_EQ(s.txtpeso->text(), QStringLiteral("8000"));
        s.txttara->clear();
        type(s.txttara, QStringLiteral("7,5"));
        EXPECT_EQ(s.txttara->text(), QStringLiteral("75"));
        EXPECT_EQ(messages->messageTexts().size(), 1);  // dropped marks say nothing
        // Name and address take any key.
        type(s.TxtNom, QStringLiteral("M. d'Ana, 2"));
        type(s.txtdir, QStringLiteral("x.y"));
        EXPECT_EQ(s.TxtNom->text(), QStringLiteral("M. d'Ana, 2"));
        EXPECT_EQ(s.txtdir->text(), QStringLiteral("x.y"));
        messages->pushAnswer(Answer::Yes);
        s.cmdgrabar_Click();
        // The apostrophe in the name would end a quoted SQL text early if the statement were
        // pieced together from it; here it has to reach the table unchanged.
        EXPECT_EQ(stored(), (QList<QStringList>{{"M. d'Ana, 2", "x.y", "1.25", "8000", "75"}}));

        // Pasted text follows the same rules; shortcuts pass untouched.
        s.cmdagregar_Click();
        messages->clear();
        s.TxtNom->setText(QStringLiteral("Otro"));
        s.txtdir->setText(QStringLiteral("B"));
        // Pastes with the keyboard. selectAll makes the new text replace the default, and the
        // Ctrl+V event carries the control character \x16 as its text, which the number filter has
        // to let through for the paste to happen.
        const auto pegar = [](QLineEdit* e, const QString& texto) {
            QGuiApplication::clipboard()->setText(texto);
            e->selectAll();
            QKeyEvent v(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
            QCoreApplication::sendEvent(e, &v);
        };
        // 2,5x gives 2.5: the comma is converted and the x dropped, which accounts for the one
        // message checked below. 1.500 gives 1500 and 7,5 gives 75 in silence.
        pegar(s.txtcal, QStringLiteral("2,5x"));
        pegar(s.txtpeso, QStringLiteral("1.500"));
        pegar(s.txttara, QStringLiteral("7,5"));
        EXPECT_EQ(s.txtcal->text(), QStringLiteral("2.5"));
        EXPECT_EQ(s.txtpeso->text(), QStringLiteral("1500"));
        EXPECT_EQ(s.txttara->text(), QStringLiteral("75"));
        EXPECT_EQ(messages->messageTexts(), QStringList{"Solo Puede Ingresar Numeros"});
        messages->pushAnswer(Answer::Yes);
        s.cmdgrabar_Click();
        // This is the second mixer in id order. value() returns an empty list if the row is
        // missing, so the comparison fails without an index out of range.
        EXPECT_EQ(stored().value(1), (QStringList{"Otro", "B", "2.5", "1500", "75"}));
    });
}

TEST_F(FrmMixersTest, InPlaceEditsStoreEachCellAtOnceAndAFailedOneIsPutBack) {
    mixer(QStringLiteral("Mixer Sur"), QStringLiteral("00:11:22"), QStringLiteral("1"), QStringLiteral("1"),
          QStringLiteral("8000"));
    openModal<FrmMixers>(QStringLiteral("mixers"), [&](FrmMixers& s) {
        // applyEdit plays the edit of one cell and returns whether it was accepted. The
        // calibration has to read 1.25 in the cell and in the table before another cell is
        // touched.
        ASSERT_TRUE(s.Report->applyEdit(0, K::ColCal, QStringLiteral("1,25")));
        EXPECT_EQ(s.Report->row(0).text(K::ColCal), QStringLiteral("1.25"));
        EXPECT_EQ(stored()[0][2], QStringLiteral("1.25"));
        // A name is no number: its comma, its apostrophe and its .0 stay as typed.
        ASSERT_TRUE(s.Report->applyEdit(0, K::ColNombre, QStringLiteral("Mixer d'Juan, 2.0")));
        ASSERT_TRUE(s.Report->applyEdit(0, K::ColDir, QStringLiteral("AA:BB")));
        // In the grid the weight keeps its decimals, 9,5 being stored as 9.5, whereas the box of
        // the add frame drops the mark.
        ASSERT_TRUE(s.Report->applyEdit(0, K::ColPeso, QStringLiteral("9,5")));
        ASSERT_TRUE(s.Report->applyEdit(0, K::ColTara, QStringLiteral("7500")));
        EXPECT_EQ(stored(), (QList<QStringList>{{"Mixer d'Juan, 2.0", "AA:BB", "1.25", "9.5", "7500"}}));
        EXPECT_EQ(rowTexts(s, 0), stored()[0]);
        EXPECT_TRUE(messages->messageTexts().isEmpty());

        // The table is gone: the update fails, the cell shows its old text.
        conn().execute(QStringLiteral("drop table mixers"));
        EXPECT_FALSE(s.Report->applyEdit(0, K::ColNombre, QStringLiteral("Otro")));
        EXPECT_EQ(s.Report->row(0).text(K::ColNombre), QStringLiteral("Mixer d'Juan, 2.0"));
        // No message had come up to here, so this one call is the report of the failed edit.
        ASSERT_EQ(messages->calls().size(), 1);
        EXPECT_TRUE(messages->calls()[0].text.contains(QStringLiteral("Report_ValueChanging")));
        EXPECT_TRUE(messages->calls()[0].text.contains(QStringLiteral("FrmMixers")));
        EXPECT_EQ(messages->calls()[0].buttons, ui::Buttons::Ok);
        EXPECT_EQ(messages->calls()[0].icon, ui::Icon::None);
    });
}

TEST_F(FrmMixersTest, DeleteButtonRemovesTheMixerAtOnce) {
    mixer(QStringLiteral("Mixer Sur"), QStringLiteral("00:11"), QStringLiteral("1"), QStringLiteral("1"),
          QStringLiteral("8000"));
    mixer(QStringLiteral("Mixer Norte"), QStringLiteral("00:22"), QStringLiteral("1"), QStringLiteral("1"),
          QStringLiteral("8000"));
    openModal<FrmMixers>(QStringLiteral("mixers"), [&](FrmMixers& s) {
        s.Report_ItemButtonClick(0, K::ColNombre);  // not the delete column
        EXPECT_EQ(stored().size(), 2);
        s.Report_ItemButtonClick(0, K::ColEliminar);
        EXPECT_TRUE(messages->calls().isEmpty());  // no question
        EXPECT_EQ(stored(), (QList<QStringList>{{"Mixer Norte", "00:22", "1", "1", "8000"}}));
        ASSERT_EQ(s.Report->rowCount(), 1);
        EXPECT_EQ(s.Report->row(0).text(K::ColNombre), QStringLiteral("Mixer Norte"));
    });
    // Opened a second time to show that the deletion reached the table: the grid is filled afresh
    // and holds one row.
    openModal<FrmMixers>(QStringLiteral("mixers"), [&](FrmMixers& s) {
        ASSERT_EQ(s.Report->rowCount(), 1);
        // A failing delete is reported and the row stays.
        conn().execute(QStringLiteral("drop table mixers"));
        s.Report_ItemButtonClick(0, K::ColEliminar);
        ASSERT_EQ(messages->calls().size(), 1);
        EXPECT_EQ(messages->calls()[0].title, QStringLiteral("Error en Report_ItemButtonClick "));
        EXPECT_EQ(s.Report->rowCount(), 1);
    });
}

// The window keeps its fixed size in either look and at either desktop,
// and its grid keeps the cells typed in and the delete buttons inside it,
// with a long name and address in the list: a click on the last row's
// delete button removes that mixer.
TEST_F(FrmMixersTest, FixedWindowKeepsTypedCellsAndDeleteButtonsInside) {
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect&, const QString& donde) {
        // The body runs once for each desktop on the same database, and a pass leaves one mixer
        // behind. Emptying the table keeps two rows at known positions.
        conn().execute(QStringLiteral("delete from mixers"));
        mixer(QStringLiteral("Mixer de autodescarga del tambo norte"), QStringLiteral("00:1A:7D:DA:71:01:FF:EE:10"),
              QStringLiteral("1.25"), QStringLiteral("1"), QStringLiteral("8000"));
        mixer(QStringLiteral("Mixer Sur"), QStringLiteral("00:22"), QStringLiteral("1"), QStringLiteral("1"),
              QStringLiteral("8000"));
        openModal<FrmMixers>(QStringLiteral("mixers"), [&](FrmMixers& s) {
            // Sizes and cell positions are read below, so the layouts have to come to rest first.
            test::settleLayouts();
            test::saveShot(&s, QStringLiteral("FrmMixers-") + donde);
            EXPECT_EQ(s.size(), QSize(780, 440));
            EXPECT_EQ(test::columnsNotInside(*s.Report), QStringList());
            // Cut text is accepted in the name and address columns, which hold the long values. A
            // cut cell in another column fails and is named in the output.
            for (const QString& cut : test::cutCells(*s.Report))
                EXPECT_TRUE(cut.contains(QStringLiteral("/Descripción: ")) ||
                            cut.contains(QStringLiteral("/Direccion Bluetooth: ")))
                    << cut.toStdString();
            // Row 1 is Mixer Sur, the second in id order. The click lands 6 pixels inside the
            // right edge of the cell, halfway down, where the delete button sits. If the column
            // ran past the grid, the check on the rectangle would stop the test before the click.
            const QRect boton = test::cellRect(*s.Report, 1, K::ColEliminar);
            ASSERT_TRUE(s.Report->view()->viewport()->rect().contains(boton));
            QTest::mouseClick(s.Report->view()->viewport(), Qt::LeftButton, {},
                              QPoint(boton.right() - 6, boton.center().y()));
            EXPECT_EQ(stored().size(), 1);
            EXPECT_EQ(stored().value(0).value(0), QStringLiteral("Mixer de autodescarga del tambo norte"));
        });
    });
}

TEST_F(FrmMixersTest, PrintsTheListToPdf) {
    mixer(QStringLiteral("Mixer Sur"), QStringLiteral("00:11"), QStringLiteral("1.5"), QStringLiteral("1"),
          QStringLiteral("8000"));
    // Set before the screen opens. The right footer is expected to join these four values with a
    // dash between spaces.
    G().Nombre_Empresa = QStringLiteral("La Estancia");
    G().Direccion_Empresa = QStringLiteral("Ruta 5");
    G().Telefono_Empresa = QStringLiteral("123");
    G().Mail_Empresa = QStringLiteral("a@b.c");
    const QString pdf = m_dir.file(QStringLiteral("mixers.pdf"));
    openModal<FrmMixers>(QStringLiteral("mixers"), [&](FrmMixers& s) {
        bool shown = false;
        // Takes the place of the preview: the grid is written to a PDF, and the flag proves that
        // the print button got as far as calling it.
        s.vistaPrevia = [&](ui::ReportGrid& g) {
            shown = true;
            EXPECT_TRUE(g.printToPdf(pdf));
        };
        s.CmdImprimir_Click();
        EXPECT_TRUE(shown);
        EXPECT_EQ(s.Report->printHeader(), QStringLiteral("Mixers"));
        EXPECT_TRUE(s.Report->printHeaderFont().bold());
        EXPECT_EQ(s.Report->printHeaderFont().pointSize(), 12);
        EXPECT_EQ(s.Report->printFooterLeft(),
                  QStringLiteral("Velnor - ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        EXPECT_EQ(s.Report->printFooterRight(), QStringLiteral("La Estancia - Ruta 5 - 123 - a@b.c"));
    });
    // A size above zero shows that a document was written; the header and footer texts were
    // checked on the grid itself.
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_TRUE(messages->messageTexts().isEmpty());
}

TEST_F(FrmMixersTest, CloudButtonsArePlacedAndCancelReloadsTheRegister) {
    mixer(QStringLiteral("Mixer Sur"), QStringLiteral("00:11"), QStringLiteral("1"), QStringLiteral("1"),
          QStringLiteral("8000"));
    openModal<FrmMixers>(QStringLiteral("mixers"), [&](FrmMixers& s) {
        EXPECT_EQ(s.CmdDescargar->text(), QStringLiteral("Descargar"));
        EXPECT_EQ(s.CmdEnviar->text(), QStringLiteral("Subir"));
        // isVisible is true only if the frames around a button are shown as well, so this covers
        // FRb too.
        for (QPushButton* b : {s.cmdagregar, s.CmdDescargar, s.CmdEnviar}) {
            EXPECT_EQ(b->parentWidget(), s.FRb);
            EXPECT_TRUE(b->isVisible() && b->isEnabled());
        }
        EXPECT_EQ(s.CmdGua->parentWidget(), s.FrDesFin);
        EXPECT_EQ(s.CmdGua->text(), QStringLiteral("Guardar"));
        EXPECT_EQ(s.FrDesFin->title(), QStringLiteral("Descarga finalizada"));
        EXPECT_EQ(s.Label6->text(), QStringLiteral("¿Desea guardar estos datos en su base de datos local?"));

        // Without a cloud account "Descargar" stops before the cloud.
        s.CmdDescargar->click();
        EXPECT_EQ(messages->messageTexts(), QStringList{QStringLiteral("El número de cliente de la nube no es válido")});
        EXPECT_FALSE(s.FrDesFin->isVisible());
        // Loading into a grid that is already filled has to rebuild it, not add to it: seven
        // columns and one row remain. The panel is then shown by hand, since the refused download
        // did not open it.
        s.Cargar_DATOS();
        s.FrDesFin->show();
        EXPECT_EQ(s.Report->columnCount(), 7);
        EXPECT_EQ(s.Report->rowCount(), 1);
        EXPECT_EQ(stored().size(), 1);
        // Its "Cancelar" hides the panel and reloads the register.
        s.Report->applyEdit(0, K::ColNombre, QStringLiteral("Mixer Este"));
        s.CmdCan->click();
        EXPECT_FALSE(s.FrDesFin->isVisible());
        EXPECT_EQ(s.Report->row(0).text(K::ColNombre), QStringLiteral("Mixer Este"));
    });
}

}  // namespace

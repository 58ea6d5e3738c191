// The stock-in and stock-out screens opened from their ribbon keys and from a
// stored voucher, driven offscreen.
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>

#include "CellFit.h"
#include "core/ui/SessionEnd.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/controls/MaskedEdit.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/ScreenFixture.h"
#include "shell/VoucherScreens.h"
#include "stock/vouchers/FrmStockIn.h"
#include "stock/vouchers/FrmStockOut.h"

using namespace pellavo;
using namespace pellavo::stock::vouchers;
using Kind = ui::ScriptedMessages::Kind;

namespace {

// Fixture for the voucher screens. feed() and stored() put rows straight into the database,
// count(), footer() and shown() read back what the database and the grid hold, and driveModal()
// handles screens that a test opens with its own call instead of a ribbon key. Rows a screen needs
// when it opens, such as the feeds it offers or the numbers already taken, have to be written
// before opening it.
class VoucherScreens : public test::FeedScreenTest {
protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerVoucherScreens();
        // The expected texts below use a decimal comma, as in 12,50.
        G().Separador_Decimal = QStringLiteral(",");
    }
    // A negative precio, the default, writes no price row at all, which differs from a current
    // price of 0.
    void feed(qint64 id, const QString& name, double precio = -1) {
        conn().execute("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, sobrante, "
                       "rigurosidad, Total, inactivo) values (?, ?, 0.9, -1, 0, 0, 0, 10, 0, 0)",
                       {id, name});
        if (precio >= 0)
            conn().execute("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) "
                           "values (?, ?, 3, ?, -1)",
                           {id, QDate(2026, 1, 1), precio});
    }
    // Stores a voucher with one line and returns its id. With egreso true the compra argument has
    // no effect: the voucher becomes a stock-out recount. With egreso false, compra chooses
    // between a purchase and a recount. The line price is fixed at 2, so 12.4 kg gives a total of
    // 24.8.
    qint64 stored(bool egreso, const QString& numero, const QDate& fecha, double kg, qint64 idAlim = 2,
                  bool compra = true) {
        conn().execute("insert into Movimientos_Stock (Descripcion, N_Operacion, Fecha, Ingreso, Egreso, Compra, "
                       "Produccion, Recuento, TotKg, TotPre) values ('Guardado', ?, ?, ?, ?, ?, 0, ?, '', '')",
                       {numero, fecha, egreso ? 0 : -1, egreso ? -1 : 0, compra && !egreso ? -1 : 0,
                        compra && !egreso ? 0 : -1});
        // Read before the line is inserted, since a further insert may change what the connection
        // reports as its last id.
        const qint64 id = conn().lastInsertId();
        conn().execute("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, Total, Nombre) "
                       "values (?, ?, ?, 2, ?, 'Maíz')",
                       {id, idAlim, kg, kg * 2});
        return id;
    }
    // The text is joined to the query as it stands, so a caller can add a condition after the
    // table name, as BalanceErrorRollsTheSaveBack does.
    int count(const QString& table) { return conn().scalar("select count(*) from " + table).toInt(); }
    static QString footer(const FrmComprobante& s, int item) {
        return s.Report->columnByItemIndex(item)->footerText();
    }
    // Returns the formatted caption, not the value behind it: a quantity of 2,5 reads as 2,50
    // here.
    static QString shown(const FrmComprobante& s, int row, int item) {
        return s.Report->record(row)->item(item)->caption();
    }
    // Runs open() and drives the modal screen it shows; closed afterwards.
    template <class Screen>
    void driveModal(const std::function<void()>& open, const std::function<void(Screen&)>& drive) {
        bool driven = false;
        QTimer poll;
        poll.setInterval(5);
        // open() holds the caller while its modal screen is up, so the driving happens in a timer
        // that ticks inside the screen's event loop. It has to be started before open() is called.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* s = qobject_cast<Screen*>(QApplication::activeModalWidget());
            // The screen is not up yet, or another kind of window is the active modal one: try
            // again at the next tick.
            if (!s || !s->isVisible()) return;
            // Stopped before drive() runs, because drive() may process events itself and a further
            // tick would then enter it a second time.
            poll.stop();
            driven = true;
            // Becomes null if the screen is destroyed while being driven, so the check below does
            // not touch a dead object.
            QPointer<Screen> p(s);
            drive(*s);
            if (p && p->isVisible()) {
                // Clears the changed mark so that closing does not stop at the question about
                // unsaved changes.
                p->Modifico = 0;
                p->close();
            }
        });
        poll.start();
        open();
        // Covers an open() that returned without showing the screen; the expectation below then
        // fails instead of the test hanging.
        poll.stop();
        EXPECT_TRUE(driven);
    }
    // Keeps the event loop running while it waits, so the screen's own timers can fire; a plain
    // sleep would hold them back.
    static void waitMs(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

}  // namespace

TEST_F(VoucherScreens, KeysOpenTheirScreenAndKind) {
    // A stock-out recount numbered 5, so the next number is 6 for recounts in either direction.
    stored(true, QStringLiteral("00000005"), QDate::currentDate(), 10);
    openModal<FrmStockIn>(QStringLiteral("compra"), [](FrmStockIn& s) {
        EXPECT_EQ(s.windowTitle(), "Ingreso de Stock");
        EXPECT_TRUE(s.OptCompra->isChecked());
        EXPECT_EQ(s.Label6->text(), "Remito N°:");
        // A purchase carries the supplier's delivery note number, so nothing is proposed and the
        // mask of four and eight digits stays blank.
        EXPECT_EQ(s.TxtComp->value(), "____-________");
        EXPECT_EQ(s.DT->value(), QDate::currentDate());
        EXPECT_EQ(s.Report->recordCount(), 1);
    });
    // Recounts in and out share one sequence.
    openModal<FrmStockIn>(QStringLiteral("recuento"), [](FrmStockIn& s) {
        EXPECT_TRUE(s.OptRec->isChecked());
        EXPECT_EQ(s.Label6->text(), "N de Operacion:");
        EXPECT_EQ(s.TxtComp->value(), "00000006");
    });
    openModal<FrmStockIn>(QStringLiteral("produccion"), [](FrmStockIn& s) {
        EXPECT_TRUE(s.OptProd->isChecked());
        // Production counts on its own: the stored recount 5 does not move it from 1.
        EXPECT_EQ(s.TxtComp->value(), "00000001");
    });
    openModal<FrmStockOut>(QStringLiteral("merma"), [](FrmStockOut& s) {
        EXPECT_EQ(s.windowTitle(), "Egreso de Stock por Recuento");
        EXPECT_EQ(s.Label6->text(), "N° de Operacion:");
        EXPECT_EQ(s.TxtComp->value(), "00000006");
    });
    // The total matches the four screens opened above.
    EXPECT_EQ(alarmPasses, 4);
}

TEST_F(VoucherScreens, FeedChoiceArithmeticAndFooters) {
    // The apostrophe checks that looking a feed up by name copes with a quote inside the text. The
    // price of 12.5 is what choosing the feed must fill in.
    feed(2, QStringLiteral("O'Higgins maíz"), 12.5);
    feed(3, QStringLiteral("Soja"));
    openModal<FrmStockIn>(QStringLiteral("compra"), [&](FrmStockIn& s) {
        ASSERT_TRUE(s.Report->applyEdit(0, ColDescripcion, QStringLiteral("O'Higgins maíz")));
        EXPECT_EQ(s.Report->record(0)->item(ColId)->value().toLongLong(), 2);
        EXPECT_EQ(shown(s, 0, ColPrecio), "12,50");
        EXPECT_EQ(shown(s, 0, ColCantidad), "0,00");
        EXPECT_EQ(shown(s, 0, ColTotal), "0,00");
        EXPECT_EQ(s.Modifico, 1);
        // Typed with a dot although the separator is a comma: the value is kept as 2,5 and the
        // caption fills it up to two decimals.
        s.Report->applyEdit(0, ColCantidad, QStringLiteral("2.5"));
        EXPECT_EQ(s.Report->record(0)->item(ColCantidad)->value().toString(), "2,5");
        s.Report->applyEdit(0, ColPrecio, QStringLiteral("10"));
        EXPECT_EQ(shown(s, 0, ColCantidad), "2,50");
        // 2.5 kg at 10 gives 25; the price typed by hand has replaced the 12,50 that came with the
        // feed.
        EXPECT_EQ(shown(s, 0, ColTotal), "25,00");

        // Insert a line after the first; price 20 there.
        s.Report_ItemButtonClick(0, ColInsertar);
        ASSERT_EQ(s.Report->recordCount(), 2);
        s.Report->applyEdit(1, ColDescripcion, QStringLiteral("Soja"));
        EXPECT_EQ(shown(s, 1, ColPrecio), "0,00");  // no current price
        s.Report->applyEdit(1, ColPrecio, QStringLiteral("20"));
        // Text that is no number counts as zero and leaves the cell usable.
        s.Report->applyEdit(1, ColCantidad, QStringLiteral("abc"));
        EXPECT_EQ(shown(s, 1, ColCantidad), "0,00");
        // The footers add up both lines: prices 10 + 20, quantities 2.5 + 0, totals 25 + 0.
        EXPECT_EQ(footer(s, ColPrecio), "$ 30,00");
        EXPECT_EQ(footer(s, ColCantidad), "2,50 Kg");
        EXPECT_EQ(footer(s, ColTotal), "$ 25,00");

        // A feed gone since the list was built is refused.
        conn().execute("delete from alimentos where id = 3");
        EXPECT_FALSE(s.Report->applyEdit(1, ColDescripcion, QStringLiteral("Soja")));
        EXPECT_EQ(messages->messageTexts().last(), "El alimento seleccionado acaba de ser eliminado");

        // Removing the first line: the footers follow about 100 ms later,
        // when the screen's timer fires (later on a busy machine).
        s.Report_ItemButtonClick(0, ColQuitar);
        ASSERT_EQ(s.Report->recordCount(), 1);
        ASSERT_TRUE(s.Timer1->isActive());
        waitMs(150);
        // After the first 150 ms this allows 500 more waits of at least 10 ms, some five seconds,
        // and ends as soon as the timer has stopped.
        for (int i = 0; i < 500 && s.Timer1->isActive(); ++i) waitMs(10);
        ASSERT_FALSE(s.Timer1->isActive());
        // What remains is the soy line, with price 20 and quantity 0.
        EXPECT_EQ(footer(s, ColPrecio), "$ 20,00");
        EXPECT_EQ(footer(s, ColCantidad), "0,00 Kg");
        s.Report_ItemButtonClick(0, ColQuitar);
        EXPECT_EQ(s.Report->recordCount(), 0);
        // Cancelling brings back one blank line, even from a grid emptied by hand.
        s.CmdCancelar_Click();
        EXPECT_EQ(s.Report->recordCount(), 1);
    });
}

TEST_F(VoucherScreens, NumberBoxCases) {
    // Each case gives the ribbon key, the text typed and what leaving the box makes of it.
    // Purchases have two groups: 12 fills the first as 0012 and the second becomes zeros. The
    // other kinds have eight digits, padded on the left: 12-345 loses its dash and becomes
    // 00012345, while the nine digits 123456789 lose the first one.
    struct Caso {
        const char* key;
        const char* typed;
        const char* left;
    } casos[] = {{"compra", "12", "0012-00000000"},        {"compra", "", "0000-00000000"},
                 {"compra", "123456789012", "1234-56789012"}, {"recuento", "15", "00000015"},
                 {"recuento", "123456789", "23456789"},      {"merma", "12-345", "00012345"},
                 {"merma", "", "00000000"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.key) + " " + c.typed);
        auto check = [&](FrmComprobante& s) {
            s.TxtComp->setValue(QString::fromLatin1(c.typed));
            // Called directly, because setting the value from code does not move the focus out of
            // the box.
            s.TxtComp_LostFocus();
            EXPECT_EQ(s.TxtComp->value(), QString::fromLatin1(c.left));
        };
        // The screen type is a template argument, so it must be chosen in code; check() takes the
        // common base and serves both.
        if (QLatin1String(c.key) == QLatin1String("merma"))
            openModal<FrmStockOut>(QString::fromLatin1(c.key), [&](FrmStockOut& s) { check(s); });
        else
            openModal<FrmStockIn>(QString::fromLatin1(c.key), [&](FrmStockIn& s) { check(s); });
    }
}

TEST_F(VoucherScreens, SaveChecksRefusalsAndDuplicateQuestion) {
    feed(2, QStringLiteral("Maíz"), 2);
    stored(false, QStringLiteral("0001-00000099"), QDate(2026, 1, 1), 5);
    const int antes = count("Movimientos_Stock");
    // Leaving the number box may also warn about the number (focus moves as
    // the checks send it to their box): the boxes are looked for in order.
    auto shownInOrder = [&](const QStringList& texts) {
        qsizetype from = 0;
        const QStringList all = messages->messageTexts();
        for (const QString& t : texts) {
            const qsizetype at = all.indexOf(t, from);
            if (at < 0) return false;
            // The search goes on after the match, so a text listed twice would need two boxes.
            from = at + 1;
        }
        return true;
    };
    openModal<FrmStockIn>(QStringLiteral("compra"), [&](FrmStockIn& s) {
        s.CmdGrabar_Click();
        EXPECT_TRUE(shownInOrder({"Debe ingresar el Remito N°:"}));
        EXPECT_EQ(messages->calls().first().title, "Sin Remito N°:");
        s.TxtComp->setValue(QStringLiteral("0001-00000099"));
        s.CmdGrabar_Click();
        // The messages were not cleared, so the list spans both clicks: the number is refused
        // first and, once it is filled in, the description.
        EXPECT_TRUE(shownInOrder({"Debe ingresar el Remito N°:", "Debe ingresar una descripcion por el ingreso"}));
        s.TxtDesc->setPlainText(QStringLiteral("Compra"));
        // The blank line: refused before anything is written, naming it.
        messages->clear();
        s.CmdGrabar_Click();
        ASSERT_FALSE(messages->calls().isEmpty());
        // The message counts lines from 1, so the blank line at index 0 is named línea 1.
        EXPECT_TRUE(messages->messageTexts().filter("línea 1").size() == 1) << messages->messageTexts().join('|').toStdString();
        EXPECT_EQ(count("Movimientos_Stock"), antes);
        s.Report->applyEdit(0, ColDescripcion, QStringLiteral("Maíz"));
        // 12.4 is not a whole number on purpose: the query at the end checks that it was stored
        // unrounded.
        s.Report->applyEdit(0, ColCantidad, QStringLiteral("12.4"));
        messages->clear();
        // A purchase number already used: its warning, then the question
        // (answered with the defaults, OK and Yes).
        s.CmdGrabar_Click();
        EXPECT_TRUE(shownInOrder(
            {"Ya existe una compra con el mismo numero",
             "recuerde que si continua duplicar este numero, ¿Desea guardar los datos de todo modos?",
             "Comprobante Registrado Correctamente"}))
            << messages->messageTexts().join('|').toStdString();
        EXPECT_EQ(s.Modifico, 0);
        // Ready for the next voucher.
        EXPECT_EQ(s.TxtComp->value(), "____-________");
        EXPECT_EQ(s.Report->recordCount(), 1);
        EXPECT_TRUE(s.TxtDesc->toPlainText().isEmpty());
        // A grid without lines is a different case from one with a blank line. The number and the
        // description are empty again too, yet the last box is about the missing lines.
        s.Report_ItemButtonClick(0, ColQuitar);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts().last(), "Debe ingresar los detalles de la compra");
        s.Modifico = 0;
    });
    // Of all the clicks on save, just the confirmed duplicate wrote a voucher.
    EXPECT_EQ(count("Movimientos_Stock"), antes + 1);
    EXPECT_DOUBLE_EQ(conn().scalar("select Cantidad from detalle_Movimiento_Stock d, Movimientos_Stock m "
                                   "where m.id = d.id and m.Descripcion = 'Compra'")
                         .toDouble(),
                     12.4);
}

// The number proposed when the screen opened was stored meanwhile by another
// desk: the save takes the next one and says so; a number typed over the
// proposal is stored as typed.
TEST_F(VoucherScreens, ProposedNumberTakenMeanwhileIsStoredAsTheNextOne) {
    feed(2, QStringLiteral("Maíz"), 2);
    openModal<FrmStockOut>(QStringLiteral("merma"), [&](FrmStockOut& s) {
        // No voucher is stored yet, so the sequence starts at 1.
        EXPECT_EQ(s.TxtComp->value(), "00000001");
        // Written while the screen is open, which makes the number it already shows out of date.
        stored(true, QStringLiteral("00000001"), QDate(2026, 1, 1), 3);  // the other desk
        auto fill = [&](const QString& desc) {
            s.TxtDesc->setPlainText(desc);
            s.Report->applyEdit(0, ColDescripcion, QStringLiteral("Maíz"));
            s.Report->applyEdit(0, ColCantidad, QStringLiteral("4"));
        };
        fill(QStringLiteral("Merma"));
        messages->clear();
        // A logout while the notice is up: the voucher is saved, nothing is
        // asked about unsaved changes.
        bool logoutCancelled = true;
        // The hook runs while a box is up, so the logout is attempted in the middle of the save.
        // The variable starts as true, so the test also fails if the notice about the other desk
        // does not appear.
        messages->setOnMsgBox([&](const ui::ScriptedMessages::Call& call) {
            if (call.text.startsWith(QStringLiteral("Otro puesto"))) logoutCancelled = ui::logoutCancelled(true);
        });
        s.CmdGrabar_Click();
        // The hook refers to a local variable of this lambda, so it is removed before that
        // variable goes out of scope.
        messages->setOnMsgBox({});
        EXPECT_FALSE(logoutCancelled);
        // The whole list is compared, so an extra question about unsaved changes would fail here.
        EXPECT_EQ(messages->messageTexts(),
                  (QStringList{"¿Desea guardar los datos?",
                               "Otro puesto grabó antes un comprobante con el número 00000001: este quedó grabado "
                               "con el número 00000002.",
                               "Comprobante Registrado Correctamente"}));
        // The voucher was stored as 2, so the screen now proposes 3.
        EXPECT_EQ(s.TxtComp->value(), "00000003");
        fill(QStringLiteral("Tipeado"));
        // Far from the proposed 3, so a save that put the next number in place of the typed one
        // would show up in the last query.
        s.TxtComp->setValue(QStringLiteral("00000050"));
        s.CmdGrabar_Click();
        s.Modifico = 0;
    });
    EXPECT_EQ(conn().scalar("select N_Operacion from Movimientos_Stock where Descripcion = 'Merma'").toString(),
              "00000002");
    EXPECT_EQ(conn().scalar("select N_Operacion from Movimientos_Stock where Descripcion = 'Tipeado'").toString(),
              "00000050");
}

// A stored voucher opened from its id: the right screen, quantities shown in
// whole kilograms but saved as stored, the kind changed to one flag only.
TEST_F(VoucherScreens, CorrectionKeepsValuesAndWritesOneKind) {
    feed(2, QStringLiteral("Maíz"), 2);
    const qint64 in = stored(false, QStringLiteral("0001-00000001"), QDate(2026, 2, 1), 12.4);
    const qint64 out = stored(true, QStringLiteral("00000003"), QDate(2026, 2, 2), 7.6);
    driveModal<FrmStockIn>([&] { EXPECT_TRUE(abrirComprobante(&window(), in)); }, [&](FrmStockIn& s) {
        EXPECT_EQ(s.VarAm, "modificar");
        EXPECT_TRUE(s.OptCompra->isChecked());
        EXPECT_EQ(s.Label6->text(), "Remito N°:");
        EXPECT_EQ(s.TxtComp->value(), "0001-00000001");
        EXPECT_EQ(s.DT->value(), QDate(2026, 2, 1));
        // The caption rounds 12.4 to 12, while the total in the footer still comes from the full
        // value: 12.4 x 2 = 24.80.
        EXPECT_EQ(shown(s, 0, ColCantidad), "12");
        EXPECT_EQ(footer(s, ColTotal), "$ 24,80");
        // Turns the purchase into a recount, to see that the old flag is cleared when the new one
        // is set.
        s.elegirClase(Clase::Recuento);
        messages->pushAnswer(ui::Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts().last(), "¿Desea modificar los datos?");
        // Saving a correction closes the screen, whereas a new voucher leaves it open and blank
        // for the next one.
        EXPECT_FALSE(s.isVisible());
    });
    // Reading 12 here would mean the save had taken the rounded caption in place of the value
    // behind it.
    EXPECT_DOUBLE_EQ(conn().scalar("select Cantidad from detalle_Movimiento_Stock where id = ?", {in}).toDouble(), 12.4);
    // Each flag is 0 or -1, so a sum of -1 means exactly one is set; the next query shows that it
    // is Recuento.
    EXPECT_EQ(conn().scalar("select Compra + Produccion + Recuento from Movimientos_Stock where id = ?", {in}).toInt(),
              -1);
    EXPECT_EQ(conn().scalar("select Recuento from Movimientos_Stock where id = ?", {in}).toInt(), -1);

    driveModal<FrmStockOut>([&] { EXPECT_TRUE(abrirComprobante(&window(), out)); }, [&](FrmStockOut& s) {
        EXPECT_EQ(s.TxtComp->value(), "00000003");
        // 7.6 is shown rounded up to 8, and must still be 7.6 in the table after the screen
        // closes.
        EXPECT_EQ(shown(s, 0, ColCantidad), "8");
        // Closing with changes asks; No keeps the screen and its mode.
        s.Modifico = 1;
        messages->pushAnswer(ui::Answer::No);
        s.close();
        EXPECT_TRUE(s.isVisible());
        // The id must survive the refused close: without it the screen would no longer know which
        // voucher it is correcting. It goes back to 0 once the close is accepted.
        EXPECT_EQ(s.IdMod, out);
        messages->pushAnswer(ui::Answer::Yes);
        s.close();
        EXPECT_FALSE(s.isVisible());
        EXPECT_EQ(s.IdMod, 0);
    });
    EXPECT_DOUBLE_EQ(conn().scalar("select Cantidad from detalle_Movimiento_Stock where id = ?", {out}).toDouble(), 7.6);
    // No voucher has this id, so the call reports false.
    EXPECT_FALSE(abrirComprobante(&window(), out + 1000));
}

// A balance that fails inside the save: the whole voucher is rolled back and
// no success is reported.
TEST_F(VoucherScreens, BalanceErrorRollsTheSaveBack) {
    // With lots in use the save also works on stock_compra, the table taken away below.
    G().Stock_Fifo = true;
    feed(2, QStringLiteral("Maíz"), 2);
    openModal<FrmStockIn>(QStringLiteral("recuento"), [&](FrmStockIn& s) {
        s.TxtDesc->setPlainText(QStringLiteral("Recuento"));
        s.Report->applyEdit(0, ColDescripcion, QStringLiteral("Maíz"));
        s.Report->applyEdit(0, ColCantidad, QStringLiteral("10"));
        // Renamed after the screen is filled in, so the input checks pass and the error comes from
        // inside the save.
        conn().execute("alter table stock_compra rename to stock_compra_aparte");
        messages->clear();
        messages->pushAnswer(ui::Answer::Yes);
        s.CmdGrabar_Click();
        // Put back before the assertions, because a failing ASSERT leaves the lambda at once and
        // the table would keep its other name.
        conn().execute("alter table stock_compra_aparte rename to stock_compra");
        // The two boxes are the question before saving and the error, which leaves no room for a
        // success message.
        ASSERT_EQ(messages->messageTexts().size(), 2);
        EXPECT_TRUE(messages->messageTexts().last().endsWith(" en Procedimiento CmdGrabar_Click"));
        // The changed mark stays set, so the screen still treats the input as unsaved.
        EXPECT_EQ(s.Modifico, 1);
        s.Modifico = 0;
    });
    EXPECT_EQ(count("Movimientos_Stock"), 0);
    // The feed still has its single current price of 2.
    EXPECT_EQ(count("precio_x_alimento where vigente = -1 and precio = 2"), 1);
}

TEST_F(VoucherScreens, LayoutAt1024x768) {
    feed(2, QStringLiteral("Alimento de nombre bastante largo"), 1234.5);
    window().resize(1024, 768);
    openModal<FrmStockIn>(QStringLiteral("compra"), [&](FrmStockIn& s) {
        s.Report->applyEdit(0, ColDescripcion, QStringLiteral("Alimento de nombre bastante largo"));
        // Chosen to stretch the cells: 123456,75 kg at 1234,5 gives a total above 152 million,
        // next to a long feed name.
        s.Report->applyEdit(0, ColCantidad, QStringLiteral("123456,75"));
        // Lets pending layout and paint events run, so the controls are measured where they end
        // up.
        QCoreApplication::processEvents();
        EXPECT_EQ(test::overlappingControls(&s), QStringList());
        EXPECT_EQ(test::cutCells(*s.Report), QStringList());
        test::saveShot(&s, QStringLiteral("FrmStockIn"));
        // The edits above marked the screen as changed; without this, closing it would ask about
        // them.
        s.Modifico = 0;
    });
    openModal<FrmStockOut>(QStringLiteral("merma"), [&](FrmStockOut& s) {
        QCoreApplication::processEvents();
        EXPECT_EQ(test::overlappingControls(&s), QStringList());
        test::saveShot(&s, QStringLiteral("FrmStockOut"));
    });
}

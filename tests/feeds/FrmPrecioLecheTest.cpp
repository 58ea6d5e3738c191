/*
 * Drives the milk price screen, opened by its ribbon key "prelec", by calling its handlers
 * directly or by sending keys to its price box. Results are read back from the table Precio_Leche
 * and from the scripted messages. Rows are put in before the screen opens, as the offered list is
 * checked straight after. A successful save reports kOk and the screen goes away, while a refused
 * or failed one leaves it open with one message.
 */
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>
#include <optional>
#include <QtWidgets/QComboBox>

#include "ScreenFixture.h"
#include "core/ui/controls/DatePicker.h"
#include "feeds/FrmPrecioLeche.h"

using namespace pellavo;
using feeds::FrmPrecioLeche;
using Kind = ui::ScriptedMessages::Kind;

namespace {

class FrmPrecioLecheTest : public test::FeedScreenTest {
protected:
    // Writes the row directly, past the screen, so a test can start from known prices.
    void addPrice(const QDate& d, double p) {
        conn().execute(QStringLiteral("insert into Precio_Leche (fecha, precio) values (?, ?)"), {d, p});
    }
    // Sorted by day, so index 0 is the oldest date whatever the order of the inserts.
    QList<std::pair<QDate, double>> prices() {
        QList<std::pair<QDate, double>> out;
        auto rs = conn().open(QStringLiteral("select fecha, precio from Precio_Leche order by fecha"));
        for (; !rs->eof(); rs->moveNext()) out.append({rs->value(0).toDate(), rs->value(1).toDouble()});
        return out;
    }
    const QString kOk = QStringLiteral("El Precio se Modificó Correctamente");
};

TEST_F(FrmPrecioLecheTest, EmptyTableSavesZeroForTheDay) {
    // QPointer turns null if the screen is deleted, so the check after the save holds whether
    // closing hides the screen or destroys it.
    QPointer<FrmPrecioLeche> s = openModeless<FrmPrecioLeche>(QStringLiteral("prelec"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Precio Leche"));
    EXPECT_EQ(s->txtpre->count(), 0);
    EXPECT_EQ(s->txtpre->currentText(), QString());
    EXPECT_EQ(s->DT->value(), QDate::currentDate());
    // The box is still empty here and counts as 0, so today gets a row with 0.0.
    s->CmdGrabar_Click();
    const auto stored = prices();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].first, QDate::currentDate());
    EXPECT_EQ(stored[0].second, 0.0);
    EXPECT_EQ(messages->messageTexts(), QStringList{kOk});
    EXPECT_EQ(messages->calls().last().title, QStringLiteral("Precio Leche"));
    EXPECT_FALSE(s && s->isVisible());
}

TEST_F(FrmPrecioLecheTest, OffersStoredPricesAndSavesTheChosenOneForThePickedDay) {
    addPrice(QDate(2026, 3, 1), 5.5);
    addPrice(QDate(2026, 3, 10), 6.25);
    FrmPrecioLeche* s = openModeless<FrmPrecioLeche>(QStringLiteral("prelec"));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->txtpre->count(), 2);
    // Newest day first: 10 March leads although it was inserted last.
    EXPECT_EQ(s->txtpre->itemText(0), QStringLiteral("10/03/2026 | $ 6,25"));
    EXPECT_EQ(s->txtpre->itemText(1), QStringLiteral("01/03/2026 | $ 5,5"));
    EXPECT_EQ(s->txtpre->currentText(), QStringLiteral("6,25"));
    EXPECT_EQ(s->Precio_Actual, 6.25);

    // Choosing an entry leaves only what follows the "$", leading space included: "01/03/2026 | $
    // 5,5" becomes " 5,5". The save below has to read that as 5.5.
    s->txtpre_Click(1);
    EXPECT_EQ(s->txtpre->currentText(), QStringLiteral(" 5,5"));
    s->DT->setValue(QDate(2026, 2, 1));  // older than the latest day
    s->CmdGrabar_Click();
    // 1 February had no row, so a third one is added, and as the oldest day it comes first.
    EXPECT_EQ(prices().size(), 3);
    EXPECT_EQ(prices()[0], std::make_pair(QDate(2026, 2, 1), 5.5));

    // The next opening still offers the latest day's price.
    FrmPrecioLeche* again = openModeless<FrmPrecioLeche>(QStringLiteral("prelec"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->txtpre->currentText(), QStringLiteral("6,25"));
    // A day that has a row keeps one row with the new price.
    again->DT->setValue(QDate(2026, 3, 10));
    again->txtpre->setEditText(QStringLiteral("7"));
    again->CmdGrabar_Click();
    const auto stored = prices();
    ASSERT_EQ(stored.size(), 3);
    // Index 2 is 10 March, after 1 February and 1 March; its 6.25 was replaced by 7 and the count
    // stayed at three.
    EXPECT_EQ(stored[2], std::make_pair(QDate(2026, 3, 10), 7.0));
}

TEST_F(FrmPrecioLecheTest, KeyFilterAndFocusLossFormat) {
    FrmPrecioLeche* s = openModeless<FrmPrecioLeche>(QStringLiteral("prelec"));
    ASSERT_TRUE(s);
    // The filter answers with the key to use, or 0 to drop it. The point comes back as a comma,
    // and 8, the backspace, must pass or the text could not be corrected.
    EXPECT_EQ(s->txtpre_KeyPress('.'), ',');
    EXPECT_EQ(s->txtpre_KeyPress(','), ',');
    EXPECT_EQ(s->txtpre_KeyPress('7'), '7');
    EXPECT_EQ(s->txtpre_KeyPress(8), 8);
    EXPECT_EQ(s->txtpre_KeyPress('a'), 0);
    EXPECT_EQ(s->txtpre_KeyPress('-'), 0);

    // Leaving the box parses the text and shows it again with grouping and three decimals, while
    // Precio_Actual holds the plain number.
    s->txtpre->setEditText(QStringLiteral("1234,5"));
    EXPECT_TRUE(s->txtpre_LostFocus());
    EXPECT_EQ(s->txtpre->currentText(), QStringLiteral("1.234,500"));
    EXPECT_EQ(s->Precio_Actual, 1234.5);
    EXPECT_TRUE(s->txtpre_LostFocus());  // reading the shown text back
    // The point in "1.234,500" is now a grouping mark, so a second pass must not shrink or refuse
    // the value.
    EXPECT_EQ(s->Precio_Actual, 1234.5);

    s->txtpre->setEditText(QString());
    EXPECT_TRUE(s->txtpre_LostFocus());
    EXPECT_EQ(s->txtpre->currentText(), QStringLiteral("0,000"));
    EXPECT_EQ(s->Precio_Actual, 0.0);
    EXPECT_TRUE(messages->messageTexts().isEmpty());
}

// The milk price under either decimal mark, typed key by key (the box drops
// what is not a number and turns "." into the locale's mark) and as the box
// may hold it: "." is a decimal mark where "," is the locale's, a misplaced
// mark is refused with the screen's message and nothing is stored, an empty
// box stores 0.
TEST_F(FrmPrecioLecheTest, PriceReadsOneWayUnderBothDecimalMarks) {
    struct Case {
        const char* text;
        std::optional<double> typedComma, typedPoint;  // nullopt: refused
        std::optional<double> heldComma, heldPoint;
    };
    const std::nullopt_t no = std::nullopt;
    // The key filter accounts for the differences between typed and held: "abc12.5x-" typed leaves
    // 12.5, but held whole it is no number. Under the point mark a comma is not silently dropped,
    // so "1234,5" is refused and not stored as 12345.
    const Case cases[] = {
        {"1234.5", 1234.5, 1234.5, 1234.5, 1234.5},
        {"1234,5", 1234.5, no, 1234.5, no},
        {"1.234,5", no, no, 1234.5, no},  // typed, its "." became a second ","
        {"abc12.5x-", 12.5, 12.5, no, no},
        {"", 0.0, 0.0, 0.0, 0.0},
    };
    for (const char* mark : {",", "."}) {
        G().Separador_Decimal = QString::fromLatin1(mark);
        for (const Case& c : cases) {
            for (bool typed : {true, false}) {
                SCOPED_TRACE(std::string(mark) + " " + c.text + (typed ? " typed" : " held"));
                // Table and messages start empty for each combination, so the counts below belong
                // to this one alone.
                conn().execute(QStringLiteral("delete from Precio_Leche"));
                messages->clear();
                QPointer<FrmPrecioLeche> s = openModeless<FrmPrecioLeche>(QStringLiteral("prelec"));
                ASSERT_TRUE(s);
                s->txtpre->setEditText(QString());
                if (typed) {
                    for (QChar ch : QString::fromLatin1(c.text)) {
                        // The key code is 0, so only the event's text tells which character was
                        // typed.
                        QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                        // The inner line edit is what receives typing in an editable combo box.
                        // sendEvent returns after delivery, so the text is complete before the
                        // save.
                        QCoreApplication::sendEvent(s->txtpre->lineEdit(), &ev);
                    }
                } else {
                    s->txtpre->setEditText(QString::fromLatin1(c.text));
                }
                s->CmdGrabar_Click();
                // The mark chooses the pair of columns, and typed or held the member of it.
                const std::optional<double> want =
                    *mark == ',' ? (typed ? c.typedComma : c.heldComma) : (typed ? c.typedPoint : c.heldPoint);
                const auto stored = prices();
                if (want) {
                    ASSERT_EQ(stored.size(), 1);
                    // Exact comparison works because 1234.5, 12.5 and 0 have exact binary forms.
                    EXPECT_EQ(stored[0].second, *want);
                    EXPECT_EQ(messages->messageTexts(), QStringList{kOk});
                } else {
                    EXPECT_TRUE(stored.isEmpty());
                    ASSERT_EQ(messages->messageTexts().size(), 1);
                    EXPECT_TRUE(messages->messageTexts()[0].startsWith(
                        QStringLiteral("El precio ingresado no es un número válido")));
                    EXPECT_TRUE(s && s->isVisible());
                    // A refused save leaves the screen up, so it is closed before the next case
                    // opens another.
                    if (s) s->close();
                }
            }
        }
    }
}

TEST_F(FrmPrecioLecheTest, BadPriceOrDatabaseErrorKeepsTheScreenOpen) {
    addPrice(QDate(2026, 3, 10), 6.25);
    QPointer<FrmPrecioLeche> s = openModeless<FrmPrecioLeche>(QStringLiteral("prelec"));
    ASSERT_TRUE(s);
    // Two decimal marks cannot form a number, so the price check stops the save before the table
    // is touched.
    s->txtpre->setEditText(QStringLiteral("1,2,3"));
    s->CmdGrabar_Click();
    ASSERT_EQ(messages->calls(Kind::MsgBox).size(), 1);
    EXPECT_TRUE(messages->messageTexts()[0].startsWith(QStringLiteral("El precio ingresado no es un número válido")));
    EXPECT_TRUE(s && s->isVisible());
    EXPECT_EQ(prices().size(), 1);

    messages->clear();
    s->txtpre->setEditText(QStringLiteral("8"));
    // With a valid price in the box, dropping the table makes the write itself fail, which takes
    // the error path and not the price check.
    conn().execute(QStringLiteral("drop table Precio_Leche"));
    s->CmdGrabar_Click();
    ASSERT_EQ(messages->calls(Kind::MsgBox).size(), 1);
    EXPECT_TRUE(messages->messageTexts()[0].contains(QStringLiteral("CmdGrabar_Click")));
    EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Critical);
    EXPECT_FALSE(messages->messageTexts().contains(kOk));
    EXPECT_TRUE(s && s->isVisible());
}

TEST_F(FrmPrecioLecheTest, CancelStoresNothing) {
    QPointer<FrmPrecioLeche> s = openModeless<FrmPrecioLeche>(QStringLiteral("prelec"));
    ASSERT_TRUE(s);
    // 9 would be a valid price, so the empty table shows that cancelling skipped the save.
    s->txtpre->setEditText(QStringLiteral("9"));
    s->CmdCancelar_Click();
    EXPECT_FALSE(s && s->isVisible());
    EXPECT_TRUE(prices().isEmpty());
    EXPECT_TRUE(messages->messageTexts().isEmpty());
}

}  // namespace

// The feeds grid driven from the keyboard, key by key, as a person types
// a new feed: its name, Tab, its price, Tab, its dry matter, Enter.
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include "ScreenFixture.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/FrmAlimentos.h"

using namespace pellavo;
using feeds::FrmAlimentos;
using ui::Answer;

namespace {

class FeedGridKeys : public test::FeedScreenTest {
protected:
    // Gives the editor open on the current cell, or null when none is open. Ask again after each
    // key: Tab moves to another cell, and the former pointer would belong to an editor already
    // closed.
    static QWidget* editor(FrmAlimentos& s) {
        QTreeView* view = s.Report->view();
        return view->indexWidget(view->currentIndex());
    }
    // Types into the open editor, replacing its text.
    static void type(FrmAlimentos& s, const QString& text) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on with its next key.
        QWidget* e = editor(s);
        ASSERT_NE(e, nullptr);
        // Selecting everything first makes the first character typed replace the old text; without
        // it the new text would be added to it.
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, text);
    }
};

}  // namespace

TEST_F(FeedGridKeys, TabCarriesTheTypingAlongTheNewRow) {
    openModal<FrmAlimentos>(QStringLiteral("carali"), [&](FrmAlimentos& s) {
        s.CmdAgregar_Click();
        const int nuevo = s.Report->rowCount() - 1;
        // Adding a row must itself put the focus on its name cell, since the typing below goes to
        // whatever cell is current.
        ASSERT_EQ(s.Report->focusedRow(), nuevo);
        ASSERT_EQ(s.Report->focusedColumn(), FrmAlimentos::ColDescripcion);
        type(s, QStringLiteral("Afrechillo"));
        QTest::keyClick(editor(s), Qt::Key_Tab);
        // The name stays; the price cell is the one open now.
        EXPECT_EQ(s.Report->row(nuevo).text(FrmAlimentos::ColDescripcion), QStringLiteral("Afrechillo"));
        EXPECT_EQ(s.Report->focusedColumn(), FrmAlimentos::ColPrecio);
        type(s, QStringLiteral("25"));
        QTest::keyClick(editor(s), Qt::Key_Tab);  // "Stock" is read-only: dry matter next
        EXPECT_EQ(s.Report->focusedColumn(), FrmAlimentos::ColMs);
        type(s, QStringLiteral("88"));
        QTest::keyClick(editor(s), Qt::Key_Return);
        // Lets the events posted by the Enter key run before the check that no editor is left
        // open.
        QCoreApplication::processEvents();
        EXPECT_EQ(editor(s), nullptr);
        EXPECT_EQ(s.Report->row(nuevo).text(FrmAlimentos::ColDescripcion), QStringLiteral("Afrechillo"));
        EXPECT_EQ(s.Report->row(nuevo).text(FrmAlimentos::ColPrecio), QStringLiteral("25,000"));
        // Dry matter is typed as a percentage and kept as a fraction: 88 becomes 0.88, shown with
        // three decimals and a comma.
        EXPECT_EQ(s.Report->row(nuevo).text(FrmAlimentos::ColMs), QStringLiteral("0,880"));
        EXPECT_TRUE(messages->messageTexts().isEmpty()) << messages->messageTexts().join(" | ").toStdString();

        // Shift+Tab goes back over the same cells.
        ASSERT_TRUE(s.Report->editItem(nuevo, FrmAlimentos::ColMs));
        QTest::keyClick(editor(s), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(s.Report->focusedColumn(), FrmAlimentos::ColPrecio);
        QTest::keyClick(editor(s), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(s.Report->focusedColumn(), FrmAlimentos::ColDescripcion);
        // Leaves the name cell without typing, so the save below starts with the values checked
        // above.
        QTest::keyClick(editor(s), Qt::Key_Escape);

        // The answer has to be queued before the click, because the question is asked while
        // CmdGrabar_Click runs.
        messages->pushAnswer(Answer::Yes);
        s.CmdGrabar_Click();
        EXPECT_EQ(messages->messageTexts().last(), QStringLiteral("Datos guardados correctamente"));
    });
    // The new feed's id is not known to the test, so the row is found by its name.
    const auto id = conn().scalar(QStringLiteral("select id from alimentos where descripcion = 'Afrechillo'"));
    ASSERT_TRUE(id.isValid());
    EXPECT_NEAR(conn().scalar(QStringLiteral("select ms from alimentos where id = ?"), {id}).toDouble(), 0.88, 1e-9);
    EXPECT_EQ(conn().scalar(QStringLiteral("select precio from precio_x_alimento where id_ali = ? and vigente <> 0"), {id})
                  .toDouble(),
              25.0);
}

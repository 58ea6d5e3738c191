// The milking entry grid driven key by key: heads typed and Enter carry the
// editing to the next line's heads; Tab goes on to the litres of the same
// line, and from the litres to the next line (the activity rows passed over).
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QTreeView>

#include "MilkDb.h"
#include "core/ui/grid/ReportGrid.h"
#include "milk/FrmCabProd.h"
#include "shell/Dispatch.h"
#include "shell/MilkScreens.h"

using namespace pellavo;
using namespace pellavo::milk;

namespace {

constexpr int kCabezas = 2;  // item indexes of the entry grid
constexpr int kLitros = 3;

class MilkEntryKeys : public test::MilkDbTest {
protected:
    // The base must run first: it opens the connection and empties the tables, and would delete
    // these herds if it came after them.
    void SetUp() override {
        MilkDbTest::SetUp();
        activity(1, "Tambo");
        activity(2, "Recria");
        herd("7", "Vacas 1", true, 1);
        herd("8", "Vacas 2", true, 1);
        herd("10", "Vaquillonas", true, 2);
    }
    // Builds the screen through its registered factory, as the shell would, with no parent, so the
    // returned pointer is its sole owner. The registration is removed only after the factory has
    // run, because reg points into it, and so that the next call can register again.
    std::unique_ptr<FrmCabProd> open() {
        shell::registerMilkScreens();
        const shell::ScreenRegistration* reg = shell::registeredScreen(QStringLiteral("cabprod"));
        EXPECT_TRUE(reg);
        auto* s = qobject_cast<FrmCabProd*>(reg->factory(nullptr));
        shell::unregisterScreen(QStringLiteral("cabprod"));
        return std::unique_ptr<FrmCabProd>(s);
    }
    // Rows without a record are passed over. A herd that is not listed gives -1, which the test's
    // check of the row order turns into a failure.
    static int rowOf(ui::ReportGrid* g, const QString& herd) {
        for (int i = 0; i < g->rowCount(); ++i)
            if (g->row(i).record() && g->row(i).record()->text(0) == herd) return i;
        return -1;
    }
    // The widget placed on the current cell, or null when that cell is not being edited. It must
    // be asked for again after each move, since the editing goes to another cell.
    static QWidget* editor(ui::ReportGrid* g) { return g->view()->indexWidget(g->view()->currentIndex()); }
    // Selects what the editor holds first, so that the typed text replaces it instead of being
    // added to it.
    static void type(ui::ReportGrid* g, const QString& text) {
        QWidget* e = editor(g);
        ASSERT_NE(e, nullptr);
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, text);
    }
};

}  // namespace

TEST_P(MilkEntryKeys, EnterMovesDownTheColumnTabAlongTheLine) {
    auto s = open();
    s->resize(1024, 768);
    s->show();
    s->cmdagregar_Click();
    ui::ReportGrid* g = s->ReportR;
    const int r10 = rowOf(g, "10"), r7 = rowOf(g, "7"), r8 = rowOf(g, "8");
    ASSERT_TRUE(r10 >= 0 && r7 > r10 + 1 && r8 == r7 + 1);  // an activity row between "10" and "7"
    g->clearSelection();
    g->row(r10).setSelected(true);
    ASSERT_TRUE(g->editItem(r10, kCabezas));
    type(g, QStringLiteral("40"));
    // Press and release are sent apart, with pending events handled in between. The release goes
    // to the view because by then the editing should have left the cell that took the press.
    QTest::keyPress(editor(g), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(g->row(r10).record()->text(kCabezas), QStringLiteral("40"));
    QTest::keyRelease(g->view(), Qt::Key_Return);
    EXPECT_EQ(g->focusedRow(), r7);
    EXPECT_EQ(g->focusedColumn(), kCabezas);
    ASSERT_NE(editor(g), nullptr);

    type(g, QStringLiteral("120"));
    QTest::keyClick(editor(g), Qt::Key_Tab);
    EXPECT_EQ(g->row(r7).record()->text(kCabezas), QStringLiteral("120"));
    EXPECT_EQ(g->focusedRow(), r7);
    EXPECT_EQ(g->focusedColumn(), kLitros);
    type(g, QStringLiteral("3000"));
    QTest::keyClick(editor(g), Qt::Key_Tab);
    EXPECT_EQ(g->focusedRow(), r8);
    EXPECT_EQ(g->focusedColumn(), kCabezas);
    // Escape leaves herd 8's heads without a figure, so the footers add up the typed ones alone:
    // 40 + 120 = 160 heads, and 3000 litres shown with the thousands mark as "3.000".
    QTest::keyClick(editor(g), Qt::Key_Escape);
    EXPECT_EQ(g->columnByItemIndex(kCabezas)->footerText(), QStringLiteral("160"));
    EXPECT_EQ(g->columnByItemIndex(kLitros)->footerText(), QStringLiteral("3.000"));
    s->close();
}

PELLAVO_BOTH_ENGINES(MilkEntryKeys);

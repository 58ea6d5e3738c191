// The herds list driven key by key: a head count typed and Enter is written
// without a question and the same column of the next herd opens; Tab leaves
// the cell another way, so the question comes first, then the priority opens.
// Escape closes an editor or a list, never the screen.
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeView>

#include "RealInput.h"
#include "WindowInput.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/ScreenFixture.h"
#include "herds/FrmRodeos.h"
#include "shell/HerdScreen.h"

using namespace pellavo;
using herds::FrmRodeos;
using ui::Answer;
using K = FrmRodeos;

namespace {

class HerdGridKeys : public test::FeedScreenTest {
protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerHerdScreen();
        herds::herdScreenHooks().Sincronizar_Produccion = [](bool) {};
        conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (1, 'Vacas', 0)");
        conn().execute("insert into actividad (id, descripcion) values (1, 'Tambo')");
        conn().execute("insert into corral (id_corral, descripcion, id_actividad) values (1, 'C1', 1)");
        conn().execute("insert into escenarios (id, descripcion) values (1, 'Normal')");
        for (int h = 7; h <= 9; ++h)
            conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral, produce) "
                           "values (?, 1, ?, 50, 1, 1, 1, 1)",
                           {QString::number(h), QStringLiteral("Rodeo %1").arg(h)});
    }
    void TearDown() override {
        herds::herdScreenHooks().Sincronizar_Produccion = nullptr;
        FeedScreenTest::TearDown();
    }
    static int rowOf(FrmRodeos& s, const QString& id) {
        for (int i = 0; i < s.Report->rowCount(); ++i)
            if (s.Report->row(i).record() && s.Report->row(i).text(K::ColId) == id) return i;
        return -1;
    }
    static QWidget* editor(FrmRodeos& s) {
        QTreeView* view = s.Report->view();
        return view->indexWidget(view->currentIndex());
    }
    static void type(FrmRodeos& s, const QString& text) {
        QWidget* e = editor(s);
        ASSERT_NE(e, nullptr);
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, text);
    }
    int heads(const char* id) { return conn().scalar("select cabezas from rodeos where id = ?", {id}).toInt(); }
};

}  // namespace

TEST_F(HerdGridKeys, EnterWritesAndMovesDownTabAsksAndMovesAlong) {
    openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
        const int r7 = rowOf(s, "7");
        ASSERT_GE(r7, 0);
        ASSERT_EQ(rowOf(s, "8"), r7 + 1);
        s.Report->clearSelection();
        s.Report->row(r7).setSelected(true);
        ASSERT_TRUE(s.Report->editItem(r7, K::ColCabezas));
        type(s, QStringLiteral("1200"));
        QTest::keyPress(editor(s), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(heads("7"), 1200);
        EXPECT_TRUE(messages->messageTexts().isEmpty()) << messages->messageTexts().join(" | ").toStdString();
        QTest::keyRelease(s.Report->view(), Qt::Key_Return);
        EXPECT_EQ(s.Report->focusedRow(), r7 + 1);
        EXPECT_EQ(s.Report->focusedColumn(), int(K::ColCabezas));
        ASSERT_NE(editor(s), nullptr);

        type(s, QStringLiteral("300"));
        messages->pushAnswer(Answer::Yes);
        QTest::keyClick(editor(s), Qt::Key_Tab);
        EXPECT_EQ(messages->messageTexts(), QStringList{"confirma la accion?"});
        EXPECT_EQ(heads("8"), 300);
        EXPECT_EQ(s.Report->focusedRow(), r7 + 1);
        EXPECT_EQ(s.Report->focusedColumn(), int(K::ColPrioridad));
        ASSERT_NE(editor(s), nullptr);
        QTest::keyClick(editor(s), Qt::Key_Escape);
    });
}

// Escape, pressed as the window system hands it, closes the open list or
// cell editor it is aimed at and never the screen: the herd half typed
// stays as it was.
TEST_F(HerdGridKeys, EscapeClosesTheListOrEditorAndNeverTheScreen) {
    openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
        ASSERT_TRUE(test::activate(&s));

        // A head count half typed in the list: Escape drops the edit only.
        const int r7 = rowOf(s, "7");
        ASSERT_GE(r7, 0);
        ASSERT_TRUE(s.Report->editItem(r7, K::ColCabezas));
        type(s, QStringLiteral("1200"));
        test::systemKey(Qt::Key_Escape);
        EXPECT_EQ(editor(s), nullptr);
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.Report->row(r7).text(K::ColCabezas), QStringLiteral("50"));
        EXPECT_EQ(heads("7"), 50);
        // A second Escape, on the list itself.
        test::systemKey(Qt::Key_Escape);
        EXPECT_TRUE(s.isVisible());

        // A new herd half typed; the category's list opened and closed.
        s.cmdagregar_Click();
        s.TxtDes->setFocus();
        test::typeText(QStringLiteral("Rodeo nuevo"));
        s.CmbCat->setFocus();
        test::systemKey(Qt::Key_F4);
        ASSERT_TRUE(s.CmbCat->view()->isVisible());
        test::systemKey(Qt::Key_Escape);
        EXPECT_FALSE(s.CmbCat->view()->isVisible());
        EXPECT_TRUE(s.isVisible());
        EXPECT_TRUE(s.CmbCat->hasFocus());
        // Escape again, the list closed: the screen and the text stay.
        test::systemKey(Qt::Key_Escape);
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.TxtDes->text(), QStringLiteral("Rodeo nuevo"));
        EXPECT_TRUE(messages->calls().isEmpty()) << messages->messageTexts().join(" | ").toStdString();
    });
}

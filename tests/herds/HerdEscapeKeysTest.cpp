// Escape on the herd screen, pressed as the window system hands it: it
// closes the open list or cell editor it is aimed at and never the screen,
// whose herd half typed stays as it was.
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

namespace {

class HerdEscapeKeys : public test::FeedScreenTest {
protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerHerdScreen();
        herds::herdScreenHooks().Sincronizar_Produccion = [](bool) {};
        conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (1, 'Vacas', 0)");
        conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (2, 'Vaquillonas', 0)");
        conn().execute("insert into actividad (id, descripcion) values (1, 'Tambo')");
        conn().execute("insert into corral (id_corral, descripcion, id_actividad) values (1, 'C1', 1)");
        conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral, produce) "
                       "values (7, 1, 'Rodeo 7', 50, 1, 1, 1, 1)");
    }
    void TearDown() override {
        herds::herdScreenHooks().Sincronizar_Produccion = nullptr;
        FeedScreenTest::TearDown();
    }
    static QWidget* editor(FrmRodeos& s) {
        QTreeView* view = s.Report->view();
        return view->indexWidget(view->currentIndex());
    }
};

}  // namespace

TEST_F(HerdEscapeKeys, EscapeClosesTheListOrEditorAndNeverTheScreen) {
    openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
        ASSERT_TRUE(test::activate(&s));

        // A head count half typed in the list: Escape drops the edit only.
        int row = -1;
        for (int i = 0; i < s.Report->rowCount(); ++i)
            if (s.Report->row(i).record() && s.Report->row(i).text(FrmRodeos::ColId) == QStringLiteral("7")) row = i;
        ASSERT_GE(row, 0);
        ASSERT_TRUE(s.Report->editItem(row, FrmRodeos::ColCabezas));
        ASSERT_NE(editor(s), nullptr);
        QTest::keyClick(editor(s), Qt::Key_A, Qt::ControlModifier);
        test::typeText(QStringLiteral("1200"));
        test::systemKey(Qt::Key_Escape);
        EXPECT_EQ(editor(s), nullptr);
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.Report->row(row).text(FrmRodeos::ColCabezas), QStringLiteral("50"));
        EXPECT_EQ(conn().scalar("select cabezas from rodeos where id = 7").toInt(), 50);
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

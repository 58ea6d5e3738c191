// The trip editor's pens grid driven key by key: a share typed and Tab goes
// on to the pen's kilograms (the read-only cells passed over); kilograms
// typed and Enter recompute the share; Tab from the kilograms opens the next
// pen's share, not its ticked id.
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTreeView>

#include "RealInput.h"
#include "WindowInput.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/ScreenFixture.h"
#include "shell/TripScreens.h"
#include "trips/planning/FrmViajes.h"

using namespace pellavo;
using planning::FrmViajes;

namespace {

class TripEditorKeys : public test::FeedScreenTest {
protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerTripScreens();
        G().Separador_Decimal = QStringLiteral(",");
        conn().execute("insert into alimentos (id, descripcion, ms, adicionado, alimento, concentrado, mezcla, sobrante, "
                       "rigurosidad, Total, inactivo) values (10, 'Maiz', 0.5, 0, -1, 0, 0, 0, 10, 0, 0)");
        conn().execute("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) values (1, 'Vacas', ?, 0, 0, 0)",
                       {QDate(2024, 3, 1)});
        conn().execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif) "
                       "values (1, 10, 1, 0, 1, 30, 0, 0)");
        conn().execute("insert into escenarios (descripcion) values ('Base')");
        conn().execute("insert into turnos (descripcion) values ('Mañana')");
        for (const QString h : {QStringLiteral("7"), QStringLiteral("8")}) {
            conn().execute("insert into rodeos (id, descripcion, cabezas, Prioridad) values (?, ?, 100, 1)",
                           {h, QString(QStringLiteral("Rodeo ") + h)});
            conn().execute("insert into lectura_comederos values (?, 1, 10, 100)", {h});
        }
    }
    static ui::ReportRecord* rec(ui::ReportGrid* g, const QString& id) {
        for (int i = 0; i < g->recordCount(); ++i)
            if (g->record(i)->text(0) == id) return g->record(i);
        return nullptr;
    }
    static int rowOf(ui::ReportGrid* g, const QString& id) { return g->rowOfRecord(rec(g, id)).index(); }
    static QWidget* editor(ui::ReportGrid* g) { return g->view()->indexWidget(g->view()->currentIndex()); }
    static void type(ui::ReportGrid* g, const QString& text) {
        QWidget* e = editor(g);
        ASSERT_NE(e, nullptr);
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, text);
    }
};

}  // namespace

TEST_F(TripEditorKeys, SharesAndKilogramsTypedAlongThePensGrid) {
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        s.T1_Timer();
        s.cmdagregar_Click();
        s.CmbEscenario->setCurrentIndex(s.CmbEscenario->findText(QStringLiteral("Base")));
        ui::ReportRecord* receta = rec(s.ReportR, "1");
        receta->item(0)->setChecked(true);
        s.ReportR_ItemCheck(rowOf(s.ReportR, "1"), 0);
        ui::ReportGrid* g = s.ReportC;
        ui::ReportRecord* r7 = rec(g, "7");
        ui::ReportRecord* r8 = rec(g, "8");
        ASSERT_TRUE(r7 && r8);

        // 50 % of pen 7's 2000 kg (100 head, 10 kg of dry matter at 50 %).
        ASSERT_TRUE(g->editItem(rowOf(g, "7"), 4));
        type(g, QStringLiteral("50"));
        QTest::keyClick(editor(g), Qt::Key_Tab);
        EXPECT_EQ(r7->text(4), QStringLiteral("50,00"));
        EXPECT_TRUE(r7->item(0)->checked());
        EXPECT_EQ(r7->item(6)->value().toDouble(), 1000);
        EXPECT_EQ(g->focusedRow(), rowOf(g, "7"));
        EXPECT_EQ(g->focusedColumn(), 6);

        // 500 kg typed: the share follows; Enter stays on the cell.
        type(g, QStringLiteral("500"));
        QTest::keyPress(editor(g), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(r7->text(4), QStringLiteral("25,00"));
        EXPECT_EQ(r7->item(6)->value().toDouble(), 500);
        EXPECT_EQ(editor(g), nullptr);
        EXPECT_EQ(g->focusedColumn(), 6);

        // From the kilograms, Tab opens the next pen's share.
        ASSERT_TRUE(g->editItem(rowOf(g, "7"), 6));
        QTest::keyClick(editor(g), Qt::Key_Tab);
        EXPECT_EQ(g->focusedRow(), rowOf(g, "8"));
        EXPECT_EQ(g->focusedColumn(), 4);
        QTest::keyClick(editor(g), Qt::Key_Escape);
        EXPECT_TRUE(messages->messageTexts().isEmpty()) << messages->messageTexts().join(" | ").toStdString();
    });
}

// The scenarios' remaining distribution is a panel over the trip window:
// Escape in its list hides the panel, and the window stays open.
TEST_F(TripEditorKeys, EscapeHidesTheRemainingPanelNotTheWindow) {
    openModal<FrmViajes>(QStringLiteral("pres"), [&](FrmViajes& s) {
        ASSERT_TRUE(test::activate(&s));
        s.T1_Timer();
        test::clickAt(s.PushButton1, s.PushButton1->rect().center());
        ASSERT_TRUE(s.frFalt->isVisible());
        s.ReportF->view()->setFocus();
        test::systemKey(Qt::Key_Escape);
        EXPECT_FALSE(s.frFalt->isVisible());
        EXPECT_TRUE(s.isVisible());
        test::systemKey(Qt::Key_Escape);
        EXPECT_TRUE(s.isVisible());
    });
}

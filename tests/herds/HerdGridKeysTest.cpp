// The herds list driven key by key: a head count typed and Enter is written
// without a question and the same column of the next herd opens; Tab leaves
// the cell another way, so the question comes first, then the priority opens.
// Escape closes an editor or a list, never the screen. The distribution grid
// keeps the user's place when a new scenario moves a row into another group.
#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeView>

#include "core/db/RecordsetBase.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/ScreenFixture.h"
#include "herds/FrmRodeos.h"
#include "CellFit.h"
#include "Desktop.h"
#include "RealInput.h"
#include "WindowInput.h"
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
    // Scenario 2 "Verano" and shift "Mañana"; herd 7 with a bunk reading in
    // both scenarios and half of its feeding in each of two trips of
    // "Normal", at 08:30 and 12:00, of the recipe named (id 10).
    void dosViajes(const QString& receta) {
        conn().execute("insert into escenarios (id, descripcion) values (2, 'Verano')");
        conn().execute("insert into turnos (id, descripcion) values (1, 'Mañana')");
        conn().execute("insert into dietas (id_dieta, descripcion, ms, nominal, delpro) values (10, ?, 0, 0, 0)",
                       {receta});
        for (int esc : {1, 2})
            conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('7', ?, 10, 100)",
                           {esc});
        for (const QTime hora : {QTime(8, 30), QTime(12, 0)}) {
            conn().execute("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                           "values ('Engorde', ?, ?, 'Mañana', 10, 1, 1, 0)",
                           {QDate(2026, 1, 1), QDateTime(db::vbZeroDate(), hora)});
            conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) "
                           "values (?, '7', 50, 1, 0)",
                           {conn().lastInsertId()});
        }
    }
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

// A scenario chosen in the distribution grid moves the row into its group
// when the 100 ms recalculation runs. Whatever the user is typing by then
// stays in its editor, now on the row where the trip stands, and Tab and
// Shift+Tab go on along that row.
TEST_F(HerdGridKeys, DistributionRowMovedByItsScenarioKeepsTheEditorAndWhatWasTyped) {
    dosViajes(QStringLiteral("Engorde"));
    openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
        s.Report->clearSelection();
        s.Report->row(rowOf(s, "7")).setSelected(true);
        s.Report_Click();
        s.CmdModificar_Click();
        ASSERT_TRUE(test::activate(&s));  // the keys go where the focus is
        ui::ReportGrid* g = s.ReportDist;
        ASSERT_EQ(g->recordCount(), 2);
        ui::ReportRecord* primero = g->record(0);
        ui::ReportRecord* segundo = g->record(1);
        ASSERT_EQ(primero->text(K::DHora), "08:30");
        // Waits for the tick after the one numbered `after` (counted before
        // the key that starts the timer).
        const auto waitForTheRecalculation = [&](int after) {
            QElapsedTimer t;
            t.start();
            while (s.T1_Ticks == after && t.elapsed() < 20000) QTest::qWait(10);
            ASSERT_GT(s.T1_Ticks, after);
        };
        const auto at = [&](const ui::ReportRecord* r, int column) {
            return std::make_pair(g->rowOfRecord(r).index(), column);
        };
        const auto focused = [&] { return std::make_pair(g->focusedRow(), g->focusedColumn()); };
        const auto open = [&] {
            QTreeView* v = g->view();
            QWidget* e = v->indexWidget(v->currentIndex());
            return e && QApplication::focusWidget() == e ? e : nullptr;
        };

        // The first trip to "Verano", Shift+Tab back to its time and the new
        // time typed while the rows regroup.
        ASSERT_TRUE(g->editItem(g->rowOfRecord(primero).index(), K::DEscenario));
        ASSERT_NE(open(), nullptr);
        test::key(Qt::Key_Down);
        int ticks = s.T1_Ticks;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(primero->text(K::DEscenario), "Verano");
        EXPECT_EQ(focused(), at(primero, K::DHora));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("09"));
        waitForTheRecalculation(ticks);
        EXPECT_EQ(g->rowOfRecord(primero).parentRow().groupCaption(), "Escenario: Verano");
        ASSERT_NE(open(), nullptr);
        EXPECT_EQ(focused(), at(primero, K::DHora));
        test::typeText(QStringLiteral("30"));
        test::key(Qt::Key_Tab);
        EXPECT_EQ(primero->text(K::DHora), "09:30");
        EXPECT_EQ(focused(), at(primero, K::DEscenario));
        test::key(Qt::Key_Tab);
        EXPECT_EQ(focused(), at(primero, K::DTurno));
        ASSERT_NE(open(), nullptr);
        QTest::keyClick(open(), Qt::Key_Escape);

        // The second one by Tab: its shift opens, and stays open after the move.
        ASSERT_TRUE(g->editItem(g->rowOfRecord(segundo).index(), K::DEscenario));
        test::key(Qt::Key_Down);
        ticks = s.T1_Ticks;
        test::key(Qt::Key_Tab);
        EXPECT_EQ(focused(), at(segundo, K::DTurno));
        waitForTheRecalculation(ticks);
        EXPECT_EQ(g->rowOfRecord(segundo).parentRow().groupCaption(), "Escenario: Verano");
        ASSERT_NE(open(), nullptr);
        EXPECT_EQ(focused(), at(segundo, K::DTurno));
        test::key(Qt::Key_Tab);
        EXPECT_EQ(focused(), at(segundo, K::DReceta));
        test::key(Qt::Key_Backtab);
        test::key(Qt::Key_Backtab);
        EXPECT_EQ(focused(), at(segundo, K::DEscenario));
        ASSERT_NE(open(), nullptr);
        for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
            s.resize(size);
            QCoreApplication::processEvents();
            test::saveShot(&s, QStringLiteral("FrmRodeos-distribucion-%1").arg(size.width()));
        }
        QTest::keyClick(open(), Qt::Key_Escape);
        EXPECT_TRUE(messages->messageTexts().isEmpty()) << messages->messageTexts().join(" | ").toStdString();
    });
}

// The distribution grid on both of the offices' desktops, in the offscreen
// look and a VNC desktop's larger type: its columns lie inside it ("Hora"
// at its width, the others sharing the rest, the row buttons in sight, no
// sideways scroll bar) with a long recipe name, after
// a new scenario regroups the rows and on a new herd, whose "Hora" editor
// opens as wide as the column's own width. The recipe list opens wide
// enough for its longest name; Escape closes it first and the editor next.
TEST_F(HerdGridKeys, DistributionColumnsStayInsideTheGridAndItsEditorsAreWhole) {
    const QString largo = QStringLiteral("Terminación con silo de maíz y balanceado de engorde");
    dosViajes(largo);
    conn().execute("insert into dietas (id_dieta, descripcion, ms, nominal, delpro) values (11, 'Recría', 0, 0, 0)");
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect& room, const QString& donde) {
        openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
            s.resize(room.size());
            s.Report->clearSelection();
            s.Report->row(rowOf(s, "7")).setSelected(true);
            s.Report_Click();
            s.CmdModificar_Click();
            ASSERT_TRUE(test::activate(&s));
            ui::ReportGrid* g = s.ReportDist;
            test::settleLayouts();
            EXPECT_EQ(test::columnsNotInside(*g), QStringList());
            test::saveShot(&s, QStringLiteral("FrmRodeos-distribucion-receta-larga-") + donde);
            const auto open = [&]() -> QWidget* {
                QTreeView* v = g->view();
                return v->indexWidget(v->currentIndex());
            };

            // The first trip to "Verano": the rows regroup 100 ms later.
            ui::ReportRecord* primero = g->record(0);
            ASSERT_TRUE(g->editItem(g->rowOfRecord(primero).index(), K::DEscenario));
            test::key(Qt::Key_Down);
            const int ticks = s.T1_Ticks;
            test::key(Qt::Key_Return);
            QElapsedTimer t;
            t.start();
            while (s.T1_Ticks == ticks && t.elapsed() < 20000) QTest::qWait(10);
            ASSERT_GT(s.T1_Ticks, ticks);
            EXPECT_EQ(g->rowOfRecord(primero).parentRow().groupCaption(), "Escenario: Verano");
            test::settleLayouts();
            EXPECT_EQ(test::columnsNotInside(*g), QStringList());
            test::saveShot(&s, QStringLiteral("FrmRodeos-distribucion-reagrupada-") + donde);

            // The recipe list: whole and on the desktop; Escape, Escape.
            ASSERT_TRUE(g->editItem(g->rowOfRecord(primero).index(), K::DReceta));
            auto* list = qobject_cast<QComboBox*>(open());
            ASSERT_NE(list, nullptr);
            test::systemKey(Qt::Key_F4);
            ASSERT_TRUE(list->view()->isVisible());
            EXPECT_GE(list->view()->viewport()->width(), list->view()->fontMetrics().horizontalAdvance(largo) + 6);
            EXPECT_TRUE(room.contains(list->view()->window()->frameGeometry()));
            test::systemKey(Qt::Key_Escape);
            EXPECT_FALSE(list->view()->isVisible());
            EXPECT_EQ(open(), list);
            test::systemKey(Qt::Key_Escape);
            EXPECT_EQ(open(), nullptr);
            EXPECT_EQ(primero->text(K::DReceta), largo);
            EXPECT_TRUE(s.isVisible());

            // A new herd: one blank row, its "Hora" opened from the keyboard.
            s.cmdcancelar_Click();
            s.cmdagregar_Click();
            test::settleLayouts();
            ASSERT_EQ(g->recordCount(), 1);
            EXPECT_EQ(test::columnsNotInside(*g), QStringList());
            const int blank = g->rowOfRecord(g->record(0)).index();
            g->setFocusedRow(blank, K::DHora);
            g->view()->setFocus();
            test::systemKey(Qt::Key_F2);
            QWidget* editor = open();
            ASSERT_NE(editor, nullptr);
            EXPECT_GE(editor->width(), 60);
            test::saveShot(&s, QStringLiteral("FrmRodeos-distribucion-nuevo-") + donde);
            test::typeText(QStringLiteral("830"));
            test::systemKey(Qt::Key_Return);
            EXPECT_EQ(g->record(0)->text(K::DHora), "08:30");
            EXPECT_TRUE(messages->messageTexts().isEmpty()) << messages->messageTexts().join(" | ").toStdString();
        });
    });
}

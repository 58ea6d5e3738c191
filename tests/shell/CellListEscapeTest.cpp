// Escape in a grid cell whose drop-down list is open, on the screens where
// a cell offers a list of names: F2 opens the cell, Alt+Down its list, and
// the keys come to the screen's window as a desktop hands them (the open
// list never becomes the window with the focus there). One Escape closes
// the list and leaves the cell's editor open; the next closes the editor,
// and the cell keeps its name.
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <functional>

#include "CellFit.h"
#include "RealInput.h"
#include "WindowInput.h"
#include "core/db/RecordsetBase.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/FrmConcentrados.h"
#include "feeds/ScreenFixture.h"
#include "herds/FrmRodeos.h"
#include "recipes/FrmRecetas.h"
#include "recipes/RecipeEditor.h"
#include "shell/HerdScreen.h"

using namespace pellavo;

namespace {

// Feeds Maiz and Soja, the concentrate Nucleo of both, the recipe Vacas of
// both, and herd 7 fed Vacas at 08:30 in scenario "Normal", shift "Mañana".
class CellListEscape : public test::FeedScreenTest {
protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerHerdScreen();
        herds::herdScreenHooks().Sincronizar_Produccion = [](bool) {};
        conn().execute("insert into alimentos (id, descripcion, ms, adicionado, alimento, concentrado, mezcla, "
                       "sobrante, rigurosidad, Total, inactivo) values "
                       "(2, 'Maiz', 0.5, 0, -1, 0, 0, 0, 10, 0, 0), (3, 'Soja', 0.9, 0, -1, 0, 0, 0, 10, 0, 0), "
                       "(5, 'Nucleo', 0.7, 0, 0, -1, -1, 0, 10, 0, 0)");
        conn().execute("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values "
                       "(5, 2, 50, 1, 0), (5, 3, 50, 2, 0)");
        conn().execute("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro) "
                       "values (100, 'Vacas', ?, 0, 0, 0), (101, 'Recría', ?, 0, 0, 0)",
                       {QVariant(QDate(2026, 1, 1)), QVariant(QDate(2026, 1, 1))});
        conn().execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif) "
                       "values (100, 2, 5, 50, 1, 10, 50, 0), (100, 3, 5, 50, 2, 5.56, 50, 0)");
        conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values (1, 'Vacas', 0)");
        conn().execute("insert into actividad (id, descripcion) values (1, 'Tambo')");
        conn().execute("insert into corral (id_corral, descripcion, id_actividad) values (1, 'C1', 1)");
        conn().execute("insert into escenarios (id, descripcion) values (1, 'Normal')");
        conn().execute("insert into turnos (id, descripcion) values (1, 'Mañana')");
        conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral, produce) "
                       "values ('7', 1, 'Rodeo 7', 50, 1, 1, 1, 0)");
        conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('7', 1, 10, 100)");
        conn().execute("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                       "values ('Vacas', ?, ?, 'Mañana', 100, 1, 1, 0)",
                       {QDate(2026, 1, 1), QDateTime(db::vbZeroDate(), QTime(8, 30))});
        conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) values (?, '7', 50, 1, 0)",
                       {conn().lastInsertId()});
    }
    void TearDown() override {
        herds::herdScreenHooks().Sincronizar_Produccion = nullptr;
        FeedScreenTest::TearDown();
    }
};

// The first row of the list whose column shows that text, clicked.
void clickRow(ui::ReportGrid& list, int column, const QString& text) {
    for (int i = 0; i < list.rowCount(); ++i) {
        if (list.row(i).record() && list.row(i).text(column) == text) {
            test::clickAt(list.view()->viewport(), test::cellRect(list, i, column).center());
            return;
        }
    }
    ADD_FAILURE() << "no row " << text.toStdString();
}

// The cell to open: its grid, its record and its column.
struct Cell {
    ui::ReportGrid* grid = nullptr;
    ui::ReportRecord* record = nullptr;
    int column = -1;
};

}  // namespace

TEST_F(CellListEscape, OneEscapeClosesTheListTheNextTheEditorOnEveryScreenWithCellLists) {
    const struct {
        const char* grid;
        const char* key;
        std::function<Cell(QWidget&)> open;  // shows the cell's row ready to edit
    } cases[] = {
        {"the herd screen's distribution", "hac",
         [](QWidget& w) {
             auto& s = static_cast<herds::FrmRodeos&>(w);
             clickRow(*s.Report, herds::FrmRodeos::ColNombre, QStringLiteral("Rodeo 7"));
             test::clickAt(s.cmdmodificar, s.cmdmodificar->rect().center());
             return Cell{s.ReportDist, s.ReportDist->record(0), herds::FrmRodeos::DReceta};
         }},
        {"the recipe editor's feeds", "diet",
         [](QWidget& w) {
             auto& s = static_cast<recipes::FrmRecetas&>(w);
             clickRow(*s.Report, recipes::FrmRecetas::ColNombre, QStringLiteral("Vacas"));
             test::clickAt(s.CmdModificar, s.CmdModificar->rect().center());
             return Cell{s.ReportA, s.ReportA->record(0), recipes::AAlimento};
         }},
        {"the concentrate's composition", "caralicon",
         [](QWidget& w) {
             auto& s = static_cast<feeds::FrmConcentrados&>(w);
             clickRow(*s.Report, feeds::FrmConcentrados::ColDescripcion, QStringLiteral("Nucleo"));
             test::clickAt(s.CmdModificar, s.CmdModificar->rect().center());
             return Cell{s.ReportA, s.ReportA->record(0), feeds::FrmConcentrados::AAlimento};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid);
        openModal<QWidget>(QString::fromLatin1(c.key), [&](QWidget& s) {
            ASSERT_TRUE(test::activate(&s));
            const Cell cell = c.open(s);
            ASSERT_TRUE(cell.grid && cell.record);
            ui::ReportGrid& g = *cell.grid;
            const QString before = cell.record->text(cell.column);
            ASSERT_FALSE(before.isEmpty());
            QTreeView* v = g.view();
            const auto editor = [v] { return v->indexWidget(v->currentIndex()); };

            g.setFocusedRow(g.rowOfRecord(cell.record).index(), cell.column);
            v->setFocus();
            test::systemKey(Qt::Key_F2);
            // The editor goes when it closes.
            const QPointer<QComboBox> list = qobject_cast<QComboBox*>(editor());
            ASSERT_NE(list, nullptr);
            test::systemKey(Qt::Key_Down, Qt::AltModifier);
            ASSERT_TRUE(list->view()->isVisible());
            ASSERT_NE(QApplication::activeWindow(), list->view()->window());
            test::systemKey(Qt::Key_Down);  // moves in the list, chooses nothing

            test::systemKey(Qt::Key_Escape);
            ASSERT_TRUE(list) << "the editor closed with its list";
            EXPECT_EQ(editor(), list.data());
            EXPECT_FALSE(list->view()->isVisible());
            EXPECT_TRUE(s.isVisible());

            test::systemKey(Qt::Key_Escape);
            EXPECT_EQ(editor(), nullptr);
            EXPECT_EQ(cell.record->text(cell.column), before);
            EXPECT_TRUE(s.isVisible());
            EXPECT_TRUE(messages->messageTexts().isEmpty()) << messages->messageTexts().join(" | ").toStdString();
        });
    }
}

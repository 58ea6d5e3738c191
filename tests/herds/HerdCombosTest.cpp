// The herd screen's "Categoria", "Actividad" and "Corral" boxes with the
// long names farms give, on both of the offices' desktops in both looks: a
// herd shown shows each name from its beginning, and each open list shows
// its names whole, inside the desktop. PELLAVO_SHOTS_DIR, when set,
// receives pictures of the screen and of each open list.
#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include "CellFit.h"
#include "Desktop.h"
#include "RealInput.h"
#include "WindowInput.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/ScreenFixture.h"
#include "herds/FrmRodeos.h"
#include "shell/HerdScreen.h"

using namespace pellavo;
using herds::FrmRodeos;

namespace {

// Each constant is bound as the row with id 1 in its table, and herd 7 refers to id 1 in all
// three, so the same texts serve as stored data and as the expected contents of the boxes.
const QString kCategoria = QStringLiteral("Novillos de terminación pesados");
const QString kActividad = QStringLiteral("Vacas en ordeñe de alta producción");
const QString kCorral = QStringLiteral("Corral norte del molino de la loma");

// Puts one herd with the long names into the company's data and registers the herd screen, so that
// a test can open it by its key and work with real rows.
class HerdCombos : public test::FeedScreenTest {
protected:
    // The base SetUp comes first because the inserts need its connection. The production sync hook
    // gets a function that does nothing, and TearDown clears it again so that it does not reach
    // other tests.
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerHerdScreen();
        herds::herdScreenHooks().Sincronizar_Produccion = [](bool) {};
        // Names that begin alike and names that end alike.
        conn().execute("insert into categorias_hacienda (id_cat, categoria, engorde_diario) values "
                       "(1, ?, 0), (2, 'Novillos de recría livianos', 0), (3, 'Vaquillonas pesados', 0)",
                       {kCategoria});
        conn().execute("insert into actividad (id, descripcion) values "
                       "(1, ?), (2, 'Vacas en ordeñe de baja producción'), (3, 'Tambo')",
                       {kActividad});
        conn().execute("insert into corral (id_corral, descripcion, id_actividad) values "
                       "(1, ?, 1), (2, 'Corral norte del molino del bajo', 1)",
                       {kCorral});
        // The id is stored as the text '7', which is what the test looks for in the list's id
        // column. Category, activity and pen all point to id 1, the rows with the long names.
        conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral, produce) "
                       "values ('7', 1, 'Novillos pesados lote de terminación norte', 50, 1, 1, 1, 0)");
        conn().execute("insert into escenarios (id, descripcion) values (1, 'Escenario de Primavera con pasto')");
        conn().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('7', 1, 10, 100)");
    }
    void TearDown() override {
        herds::herdScreenHooks().Sincronizar_Produccion = nullptr;
        FeedScreenTest::TearDown();
    }
};

// Measures with the font of the open list, not that of the closed box, since the two may differ.
// An empty box gives 0.
int widestEntry(const QComboBox* box) {
    int most = 0;
    for (int i = 0; i < box->count(); ++i)
        most = std::max(most, box->view()->fontMetrics().horizontalAdvance(box->itemText(i)));
    return most;
}

}  // namespace

TEST_F(HerdCombos, LongNamesShowTheirBeginningInTheBoxesAndWholeInTheLists) {
    // The body runs once for each desktop look; room is the rectangle the open lists must stay
    // inside, and donde ends the picture names so that one look does not overwrite another.
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect& room, const QString& donde) {
        openModal<FrmRodeos>(QStringLiteral("hac"), [&](FrmRodeos& s) {
            // A failed ASSERT returns from this lambda only, so the steps below it are skipped for
            // the screen that is open.
            ASSERT_TRUE(test::activate(&s));
            test::settleLayouts();
            // The herd clicked in the list, then "Modificar".
            int fila = -1;
            // Rows without a record are passed over before their text is read. If no row holds
            // herd 7, fila stays at -1 and the next check stops the test.
            for (int i = 0; i < s.Report->rowCount(); ++i)
                if (s.Report->row(i).record() && s.Report->row(i).text(FrmRodeos::ColId) == "7") fila = i;
            ASSERT_GE(fila, 0);
            // Focusing the name cell first makes it the view's current index, which gives the
            // click below its position.
            s.Report->setFocusedRow(fila, FrmRodeos::ColNombre);
            QTreeView* v = s.Report->view();
            test::clickAt(v->viewport(), v->visualRect(v->currentIndex()).center());
            test::clickAt(s.cmdmodificar, s.cmdmodificar->rect().center());
            // An enabled category box shows that the click on the button really put the herd into
            // editing; the later clicks on the arrows depend on it.
            ASSERT_TRUE(s.CmbCat->isEnabled());

            const struct {
                QComboBox* box;
                QString name;
            } boxes[] = {{s.CmbCat, kCategoria}, {s.CmbAct, kActividad}, {s.CmbCorral, kCorral}};
            for (const auto& b : boxes) {
                SCOPED_TRACE(b.box->objectName().toStdString());
                QLineEdit* edit = b.box->lineEdit();
                EXPECT_EQ(b.box->currentText(), b.name);
                EXPECT_EQ(edit->cursorPosition(), 0);
                // QLineEdit settles its sideways scroll while painting, so the grab forces a paint
                // before the cursor rectangle is read. With the cursor at 0, that rectangle must
                // start less than 8 pixels from the left edge.
                edit->grab();
                EXPECT_LT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), edit->contentsRect().left() + 8);
            }
            test::saveShot(&s, QStringLiteral("FrmRodeos-nombres-largos-") + donde);

            for (const auto& b : boxes) {
                SCOPED_TRACE(b.box->objectName().toStdString());
                test::clickArrow(b.box);
                const QAbstractItemView* list = b.box->view();
                ASSERT_TRUE(list->isVisible());
                // The viewport leaves out the frame and any scroll bar, so this is the width the
                // names really get; 6 pixels are kept for the margins around the text.
                EXPECT_GE(list->viewport()->width(), widestEntry(b.box) + 6);
                // The open list is a window of its own, so its frame is in screen coordinates and
                // can be compared with room directly.
                EXPECT_TRUE(room.contains(list->window()->frameGeometry()));
                test::saveShot(list->window(), QStringLiteral("FrmRodeos-lista-") + b.box->objectName() +
                                                   QLatin1Char('-') + donde);
                // The list must be closed before the next box is clicked. Escape may take only the
                // list with it: the screen stays open and the name chosen is unchanged.
                test::systemKey(Qt::Key_Escape);
                EXPECT_FALSE(list->isVisible());
                EXPECT_TRUE(s.isVisible());
                EXPECT_EQ(b.box->currentText(), b.name);
            }
        });
    });
}

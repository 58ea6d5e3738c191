/*
 * Tests AnalysisFrame by itself, with no database, through a subclass that counts redraws instead
 * of drawing. A single window is taken from opening to closing, and the steps build on each other:
 * the tab chosen in one is the starting point of the next, and visibility checks need the window
 * already shown.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include "CellFit.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/charts/Chart.h"
#include "prescriptions/AnalysisFrame.h"

using namespace pellavo;
using prescriptions::AnalysisFrame;

namespace {

class CountingFrame : public AnalysisFrame {
public:
    // The size is given in units of 1/15 pixel: 16740 / 15 = 1116 and 10380 / 15 = 692, the size
    // the test expects.
    CountingFrame() : AnalysisFrame(QStringLiteral("FrmPrueba"), QStringLiteral("Prueba"), 16740, 10380) {
        // Created without a parent; addFilter() places it inside the filter group, which then owns
        // it.
        combo = new QComboBox;
        combo->setObjectName(QStringLiteral("CmbFiltro"));
        addFilter(QStringLiteral("Receta:"), combo, QStringLiteral("LblFiltro"));
    }
    void graficar() override { ++dibujos; }
    QComboBox* combo = nullptr;
    int dibujos = 0;
};

}  // namespace

// The shared frame at 1024x768 with a filter of the window: nothing
// overlapping; the chart tab offered and withdrawn; the chart redrawn on
// resize; unset export and print say they are not available.
TEST(AnalysisFrame, LayoutTabsAndButtons) {
    ui::ScopedScriptedMessages msgs;
    CountingFrame w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Prueba"));
    EXPECT_EQ(w.size(), QSize(1116, 692));
    w.resize(1024, 768);
    w.show();
    // Show and resize events must be delivered before the redraw count and the layout mean
    // anything.
    QApplication::processEvents();
    EXPECT_GT(w.dibujos, 0);
    EXPECT_EQ(test::overlappingControls(&w), QStringList());
    EXPECT_TRUE(w.FrFiltro->isAncestorOf(w.combo));
    EXPECT_EQ(w.Tabb->tabText(AnalysisFrame::kTabDatos), QStringLiteral("Datos"));
    EXPECT_EQ(w.Tabb->tabText(AnalysisFrame::kTabGrafico), QStringLiteral("Grafico"));
    test::saveShot(&w, QStringLiteral("AnalysisFrame"));

    // The chart tab is in front on purpose: offering it must not change the tab, and withdrawing
    // it must fall back to the data tab.
    w.Tabb->setCurrentIndex(AnalysisFrame::kTabGrafico);
    w.setGraficoVisible(true);
    EXPECT_EQ(w.Tabb->currentIndex(), AnalysisFrame::kTabGrafico);
    w.setGraficoVisible(false);
    EXPECT_FALSE(w.graficoVisible());
    EXPECT_EQ(w.Tabb->currentIndex(), AnalysisFrame::kTabDatos);

    // Earlier events may have drawn any number of times, so the resize is judged against the count
    // so far.
    const int antes = w.dibujos;
    w.resize(900, 700);
    QApplication::processEvents();
    EXPECT_GT(w.dibujos, antes);

    w.mostrarEspera(5);
    EXPECT_TRUE(w.FrEspere->isVisible());
    EXPECT_EQ(w.FrEspere->caption(), QStringLiteral("Cargando... Espere!!!"));
    w.ocultarEspera();
    EXPECT_FALSE(w.FrEspere->isVisible());

    w.CmdExportar->click();
    w.CmdImprimir->click();
    EXPECT_EQ(msgs->messageTexts(), QStringList({ui::kScreenNotAvailable, ui::kScreenNotAvailable}));
    int exportados = 0;
    // Once set, the callback takes the place of the message. The comparison adds 1 only if the
    // frame passed is this window.
    w.exportar = [&](AnalysisFrame& f) { exportados += &f == &w; };
    w.CmdExportar->click();
    EXPECT_EQ(exportados, 1);

    w.cmdsalir->click();
    EXPECT_FALSE(w.isVisible());
}

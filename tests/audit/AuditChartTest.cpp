/*
 * Checks the audit chart at two levels. The first tests build a grid by hand with TripsGrid and
 * pass it to calcularGrafico, comparing labels, titles and series values. The later ones drive
 * FrmAuditoria over the rows of the database fixture: load picks a grouping and dates, runs the
 * query and then the timer step, after which the chart is read. Both levels tell a point of 0.0
 * from a point without a value.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>

#include "AuditDb.h"
#include "CellFit.h"
#include "audit/AuditChart.h"
#include "audit/FrmAuditoria.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using namespace pellavo::audit;
using pellavo::test::AuditDbTest;

namespace {

using Values = ui::ChartValues;
// Marks a point without a value in the expected series, as opposed to 0.0, which is a real point.
constexpr auto none = std::nullopt;

// A grid laid out as the trips view: trips and their group totals.
class TripsGrid {
public:
    TripsGrid() {
        const QStringList captions = {"Id Viaje", "Fecha", "Escenario", "Turno", "Receta", "Kg Prescriptos",
                                      "Kg Carga", "Kg Descarga", "Diferencia", "Diferencia %"};
        // The item index equals the position in captions, so tests can name columns by number: 4
        // is "Receta", and 5 to 7 are the three kilo columns.
        for (int i = 0; i < captions.size(); ++i) grid.addColumn(i, captions[i]);
    }
    void trip(int id, int day, const QString& receta, double pres, double carga, double descarga) {
        row(QVariant(id), day, receta, pres, carga, descarga);
    }
    // A total has the layout of a trip, but its first cell holds kTotalGrupal in place of the id.
    // Tests add it by hand after the trips it sums up.
    void total(int day, const QString& receta, double pres, double carga, double descarga) {
        row(kTotalGrupal, day, receta, pres, carga, descarga);
    }
    // Call it after the rows are added, as it also populates the grid. A test that wants no
    // grouping has to call grid.populate() itself.
    void groupBy(int column) {
        grid.addGroupColumn(grid.columnByItemIndex(column));
        grid.populate();
    }
    static QDate dia(int d) { return QDate(2024, 5, d); }

    ui::ReportGrid grid;

private:
    // The cells must follow the order of the captions. Scenario and shift stay empty, the
    // difference is load minus unload (90 and 80 give 10), and the percentage is a fixed 0.
    void row(const QVariant& first, int day, const QString& receta, double pres, double carga, double descarga) {
        ui::ReportRecord* r = grid.addRecord({first});
        r->addItem(dia(day))->setCaption(dia(day).toString("dd/MM/yyyy"));
        r->addItems({QString(), QString(), receta, pres, carga, descarga, carga - descarga, 0.0});
    }
};

}  // namespace

// Both kTodos and an empty text count as no filter. A chosen filter adds " - " and its text, which
// is why two blanks follow the colon.
TEST(AuditChart, TitleNamesTheChosenFiltersInOrder) {
    EXPECT_EQ(tituloGrafico({kTodos, kTodos, kTodos, kTodos, kTodos}), "Comparativo");
    EXPECT_EQ(tituloGrafico({"", kTodos, "", "", ""}), "Comparativo");
    EXPECT_EQ(tituloGrafico({kTodos, kTodos, kTodos, kTodos, "Perez, Juan"}), "Comparativo por:  - Perez, Juan");
    EXPECT_EQ(tituloGrafico({"Rodeo A", "Engorde", kTodos, kTodos, kTodos}), "Comparativo por:  - Rodeo A - Engorde");
}

// The range of 1 to 7 May has totals on days 2 and 5. Days 1, 3 and 4 therefore get 0.0, while
// days 6 and 7, after the last total, get no value.
TEST(AuditChart, PerDayPointsGetTheirTotalZeroBetweenAndNothingAfter) {
    TripsGrid t;
    t.trip(1, 2, "A", 100, 90, 80);
    t.total(2, "A", 100, 90, 80);
    t.trip(2, 5, "A", 200, 210, 205);
    t.total(5, "A", 200, 210, 205);
    t.groupBy(kColumnaFecha);
    const AuditChartData d = calcularGrafico(t.grid, AuditView::Viajes, kColumnaFecha, TripsGrid::dia(1),
                                             TripsGrid::dia(7), {kTodos, kTodos, kTodos, kTodos, kTodos});
    EXPECT_TRUE(d.perDay);
    EXPECT_EQ(d.title, "Comparativo");
    EXPECT_EQ(d.xTitle, "Fecha");
    EXPECT_EQ(d.yTitle, "Comparativo según lo seleccionado");
    // Both ends of the range are included: 1 to 7 May gives seven labels.
    ASSERT_EQ(d.labels.size(), 7);
    EXPECT_EQ(d.labels.front(), "01/05/2024");
    EXPECT_EQ(d.labels.back(), "07/05/2024");
    ASSERT_EQ(d.series.size(), 3u);
    EXPECT_EQ(d.series[0].name, "Kg Prescriptos");
    EXPECT_EQ(d.series[0].rgb, 0x0000FFu);
    EXPECT_EQ(d.series[1].name, "Kg Carga");
    EXPECT_EQ(d.series[1].rgb, 0xFF0000u);
    EXPECT_EQ(d.series[2].name, "Kg Descarga");
    EXPECT_EQ(d.series[2].rgb, 0x00FF00u);
    // Points count from 0, so day 2 is point 1 and day 5 is point 4.
    EXPECT_EQ(d.series[0].values, (Values{0.0, 100.0, 0.0, 0.0, 200.0, none, none}));
    EXPECT_EQ(d.series[1].values, (Values{0.0, 90.0, 0.0, 0.0, 210.0, none, none}));
    EXPECT_EQ(d.series[2].values, (Values{0.0, 80.0, 0.0, 0.0, 205.0, none, none}));
}

TEST(AuditChart, PerGroupPointsAreTheGroupsInRowOrder) {
    TripsGrid t;
    for (const auto& [receta, kg] : {std::pair{"Engorde", 100.0}, {"Recria", 50.0}, {"Vacas", 70.0}}) {
        t.trip(1, 3, receta, kg, kg, kg);
        // The total differs from its trip in the second and third kilo columns. The expected 102
        // for "Engorde" (100 + 2) thus shows that the value comes from the total and not from the
        // trip, which holds 100.
        t.total(3, receta, kg, kg + 1, kg + 2);
    }
    t.groupBy(4);
    const AuditChartData d = calcularGrafico(t.grid, AuditView::Viajes, 4, TripsGrid::dia(1), TripsGrid::dia(7),
                                             {kTodos, kTodos, kTodos, kTodos, kTodos});
    EXPECT_FALSE(d.perDay);
    EXPECT_EQ(d.labels, (QStringList{"Engorde", "Recria", "Vacas"}));
    EXPECT_EQ(d.xTitle, "Receta");
    EXPECT_EQ(d.series[0].values, (Values{100.0, 50.0, 70.0}));
    EXPECT_EQ(d.series[2].values, (Values{102.0, 52.0, 72.0}));
}

TEST(AuditChart, GridsThatCannotBeChartedRaise) {
    const QStringList filtros = {kTodos, kTodos, kTodos, kTodos, kTodos};
    {  // A total whose day lies after the range runs past the last label.
        TripsGrid t;
        // Day 9 is outside the seven labels of 1 to 7 May, so its total finds no point.
        t.trip(1, 9, "A", 1, 1, 1);
        t.total(9, "A", 1, 1, 1);
        t.groupBy(kColumnaFecha);
        EXPECT_THROW(calcularGrafico(t.grid, AuditView::Viajes, kColumnaFecha, TripsGrid::dia(1), TripsGrid::dia(7),
                                     filtros),
                     VbError);
    }
    {  // Per group, but not grouped: no labels.
        TripsGrid t;
        t.trip(1, 3, "A", 1, 1, 1);
        t.grid.populate();
        EXPECT_THROW(calcularGrafico(t.grid, AuditView::Viajes, kSinAgrupar, TripsGrid::dia(1), TripsGrid::dia(7),
                                     filtros),
                     VbError);
    }
    {  // A second total of a group whose label was passed runs past the last label.
        TripsGrid t;
        t.trip(1, 3, "A", 10, 10, 10);
        t.trip(2, 3, "B", 10, 10, 10);
        t.total(3, "A", 10, 10, 10);
        // The labels are "A" and "B". The first total fills "A"; this one has just "B" left to
        // look at, does not match it and runs out of labels. Its different day plays no part,
        // because the grouping is by recipe.
        t.total(4, "A", 10, 10, 10);
        t.groupBy(4);
        EXPECT_THROW(calcularGrafico(t.grid, AuditView::Viajes, 4, TripsGrid::dia(1), TripsGrid::dia(7), filtros),
                     VbError);
    }
}

// In the unloads view the three kilo columns sit three places further right than in the other two
// views.
TEST(AuditChart, SeriesColumnsOfEachView) {
    EXPECT_EQ(columnasGrafico(AuditView::Viajes), (std::array<int, 3>{5, 6, 7}));
    EXPECT_EQ(columnasGrafico(AuditView::Cargas), (std::array<int, 3>{5, 6, 7}));
    EXPECT_EQ(columnasGrafico(AuditView::Descargas), (std::array<int, 3>{8, 9, 10}));
}

// ---- On the screen ----------------------------------------------------------------

namespace {

class AuditChartScreen : public AuditDbTest {
protected:
    // The data date is fixed, so the results do not hang on the day the tests run.
    void SetUp() override {
        AuditDbTest::SetUp();
        G().Fecha_Datos_Reales = QDate(2024, 5, 6);
        fixture();
    }
    // The timer handler is called by hand, so the chart can be read at once without waiting for
    // the event loop. The default range of 1 to 7 May gives the seven points that most tests here
    // expect.
    static void load(FrmAuditoria& s, const QString& groupBy, int from = 1, int to = 7) {
        s.CmbColum->setCurrentIndex(s.CmbColum->findText(groupBy));
        s.DTdesde->setValue(day(from));
        s.DThasta->setValue(day(to));
        s.CmdVer_Click();
        s.T1_Timer();
    }
};

}  // namespace

TEST_P(AuditChartScreen, TripsPerDayAfterTheGroupTotals) {
    FrmAuditoria s;
    load(s, "Fecha");
    const ui::Chart& c = *s.Chart;
    EXPECT_EQ(c.title(), "Comparativo");
    EXPECT_EQ(c.xTitle(), "Fecha");
    ASSERT_EQ(c.xLabels().size(), 7);
    ASSERT_EQ(c.seriesCount(), 3);
    EXPECT_EQ(c.seriesName(1), "Kg Carga");
    // Day 3: trip 101; day 4: trips 102 and 103; day 5: trip 104 (no lines).
    EXPECT_EQ(c.seriesValues(0), (Values{0.0, 0.0, 3000.0, 0.0, 500.0, none, none}));
    // Day 5 is 0.0 and not empty: trip 104 has no loads, but its day has a group total, with 500
    // prescribed. The empty points start after it, at day 6.
    EXPECT_EQ(c.seriesValues(1), (Values{0.0, 0.0, 1265.0, 190.0, 0.0, none, none}));
    EXPECT_EQ(c.seriesValues(2), (Values{0.0, 0.0, 970.0, 300.0, 0.0, none, none}));
    // Series and points both count from 0: series 1 is "Kg Carga" and point 3 is 4 May.
    EXPECT_EQ(c.pointTip(1, 3), "[Kg Carga] Día 04/05/2024: 190");
    EXPECT_TRUE(s.FrEspere->isHidden());

    // A reload leaves the chart, and so does a resize of the ungrouped grid.
    s.CmbColum->setCurrentIndex(0);
    s.CmdVer_Click();
    s.resize(s.width() + 20, s.height());
    s.Graficar();
    EXPECT_EQ(c.seriesValues(1), (Values{0.0, 0.0, 1265.0, 190.0, 0.0, none, none}));
}

TEST_P(AuditChartScreen, UnloadsPerDayAndLoadsGroupedByTripAndFilterTitle) {
    FrmAuditoria s;
    s.OptDescargas_Click();
    // Stops here if the operator is not offered; findText would return -1 and the selection would
    // be cleared instead of filtered.
    ASSERT_GE(s.CmbOp->findText("Juan de la planilla"), 0);
    s.CmbOp->setCurrentIndex(s.CmbOp->findText("Juan de la planilla"));
    s.CmbOp_Click();
    load(s, "Fecha");
    const ui::Chart& c = *s.Chart;
    EXPECT_EQ(c.title(), "Comparativo por:  - Juan de la planilla");
    ASSERT_EQ(c.seriesCount(), 3);
    EXPECT_EQ(c.seriesName(0), "Kg Prescriptos");
    EXPECT_EQ(c.seriesName(1), "Kg Sugeridos");
    EXPECT_EQ(c.seriesName(2), "Kg Reales");
    // With this operator chosen just day 3 has unloads, so the empty points start at day 4, where
    // the unfiltered trips have 300.
    EXPECT_EQ(c.seriesValues(2), (Values{0.0, 0.0, 970.0, none, none, none, none}));

    // Loads grouped by trip: the totals carry their mark in the second cell,
    // so no point gets a value.
    s.OptCargas_Click();
    // Goes back to the first entry so that the operator chosen above does not carry over into the
    // loads.
    s.CmbOp->setCurrentIndex(0);
    s.CmbOp_Click();
    load(s, "Id Viaje");
    ASSERT_EQ(c.xLabels(), (QStringList{"101", "102"}));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.seriesValues(k), (Values{none, none}));
}

TEST_P(AuditChartScreen, APointOpensItsDayAndAGroupPointSaysItIsNoDay) {
    FrmAuditoria s;
    load(s, "Fecha");
    QList<QDate> opened;
    // The hook receives the form that the point opens. It must be a second form, asked for by
    // "boton", with both dates on the clicked day.
    auditoriaShowHook() = [&](FrmAuditoria& o) {
        EXPECT_NE(&o, &s);
        EXPECT_EQ(o.Quien_Pide, "boton");
        EXPECT_EQ(o.DTdesde->value(), o.DThasta->value());
        opened << o.DTdesde->value();
        EXPECT_EQ(o.Report->recordCount(), 2);  // trips 102 and 103
    };
    // Point 3 of a range starting on 1 May is 4 May, the day the hook should record.
    s.Chart->activatePoint(1, 3);
    EXPECT_EQ(opened, QList<QDate>{day(4)});

    load(s, "Receta");
    ASSERT_EQ(s.Chart->xLabels().size(), 2);
    // Grouped by recipe, the point's label is no date, so the click ends in the type mismatch
    // message and opens no form.
    s.Chart->activatePoint(0, 0);
    // The lambda holds references to locals of this test, so the hook is cleared before they go
    // out of scope.
    auditoriaShowHook() = nullptr;
    // Still the one day recorded by the first click, so the second one never reached the hook.
    EXPECT_EQ(opened.size(), 1);
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_EQ(m_msgs->calls()[0].text,
              "Error 13 (No coinciden los tipos) in procedure Chart_DblClickHotSpot of Formulario FrmAuditoria");
    EXPECT_EQ(m_msgs->calls()[0].title, "Error");
    EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::Critical);
}

// Uses the whole of May, 31 labels, to fill the chart at this window size.
TEST_P(AuditChartScreen, ChartTabFitsAt1024x768) {
    FrmAuditoria s;
    s.resize(1024, 768);
    s.show();
    load(s, "Fecha", 1, 31);
    s.Tabb->setCurrentIndex(1);
    // Lets the pending layout of the newly shown tab finish, so the sizes and overlaps checked
    // below are the final ones.
    QCoreApplication::processEvents();
    EXPECT_EQ(s.Chart->xLabels().size(), 31);
    test::saveShot(&s, QStringLiteral("FrmAuditoria-grafico"));
    EXPECT_EQ(test::overlappingControls(&s), QStringList());
    EXPECT_GE(s.Chart->width(), 700);
    s.close();
}

// Runs the screen tests with the Sqlite engine; engineName supplies the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Sqlite, AuditChartScreen, ::testing::Values(db::Engine::Sqlite), test::engineName);

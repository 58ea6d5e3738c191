/*
 * Checks the daily production chart at two levels. The plain tests hand rows of date, activity and
 * average text to productionChart and compare the title, labels and series it returns, with no
 * database behind them. The screen test stores milkings through MilkDbTest, loads them with
 * Cargar_Ordene and reads the series back from the chart widget, so it also covers the step from
 * heads and litres to an average. At both levels filled turns the optional values into plain
 * numbers for comparison.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QTabWidget>

#include "MilkDb.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/grid/ReportGrid.h"
#include "milk/FrmCabProd.h"
#include "milk/MilkChart.h"
#include "support/CellFit.h"

using namespace pellavo;
using namespace pellavo::milk;

namespace {

const QDate kMar1(2024, 3, 1);

// Keeps "no value" apart from a real 0, which the chart uses for a day without a row. The -1 works
// as a mark because no average in these tests is negative.
std::vector<double> filled(const ui::ChartValues& v) {
    std::vector<double> out;
    for (const auto& x : v) out.push_back(x.value_or(-1));  // -1: no value
    return out;
}

}  // namespace

// Days A 10.0, B 12.0 on day 1, A 11.0 on day 3: A gets 0 on day 2, B has
// nothing after its last row; the legend lists A then B; an activity that
// starts late gets 0 before it; shown averages keep their locale marks.
TEST(MilkChart, SeriesOverEveryDayOfTheRange) {
    // The averages arrive as text, so the decimal comma must be set before the call for "1.234,5"
    // to read as 1234.5. No fixture sets it for this test.
    G().Separador_Decimal = QStringLiteral(",");
    const ProductionChart c = productionChart({{kMar1, "A", "10,0"},
                                               {kMar1, "B", "12,0"},
                                               {kMar1.addDays(2), "A", "11,0"},
                                               {kMar1.addDays(2), "C", "1.234,5"}});
    EXPECT_EQ(c.title, "Promedio de Produccion Diaria desde 01/03/2024 hasta 03/03/2024");
    EXPECT_EQ(c.labels, QStringList({"01/03/2024", "02/03/2024", "03/03/2024"}));
    ASSERT_EQ(c.series.size(), 3u);
    EXPECT_EQ(c.series[0].activity, "A");
    EXPECT_EQ(c.series[1].activity, "B");
    EXPECT_EQ(filled(c.series[0].values), (std::vector<double>{10, 0, 11}));
    EXPECT_EQ(filled(c.series[1].values), (std::vector<double>{12, -1, -1}));
    EXPECT_EQ(filled(c.series[2].values), (std::vector<double>{0, 0, 1234.5}));

    const ProductionChart one = productionChart({{kMar1, "A", "7,5"}});
    EXPECT_EQ(one.labels.size(), 1);
    ASSERT_EQ(one.series.size(), 1u);
    EXPECT_EQ(filled(one.series[0].values), (std::vector<double>{7.5}));
    EXPECT_TRUE(productionChart({}).labels.isEmpty());
}

// More than 1,000 rows and 100 activities chart whole.
TEST(MilkChart, NoFixedLimitOfRowsOrActivities) {
    std::vector<ChartRow> rows;
    for (int d = 0; d < 20; ++d)
        for (int a = 0; a < 120; ++a) rows.push_back({kMar1.addDays(d), QStringLiteral("Act %1").arg(a), "3,0"});
    const ProductionChart c = productionChart(rows);
    EXPECT_EQ(c.labels.size(), 20);
    ASSERT_EQ(c.series.size(), 120u);
    EXPECT_EQ(c.series[119].values[19], 3.0);
}

class MilkChartScreen : public test::MilkDbTest {};

// The "Grafico" tab after a load: one line per activity, the title and the
// colours from the screen's source; a resize redraws with new colours.
TEST_P(MilkChartScreen, TabChartsTheListAndRedrawsOnResize) {
    activity(1, "Tambo");
    activity(2, "Recria");
    herd("7", "Vacas 1", true, 1);
    herd("10", "Vaquillonas", true, 2);
    const QDate d = QDate::currentDate().addDays(-4);
    // Litres over heads give the averages expected below: 20/2 = 10 and 12/1 = 12 on the first
    // day, 22/2 = 11 two days later. That last line is stored as "07" and must still count for
    // herd "7".
    stored(d, "Mañana", 0, "AGREGAR", QVariant(), {{"7", 2, 20}, {"10", 1, 12}});
    stored(d.addDays(2), "Mañana", 0, "AGREGAR", QVariant(), {{"07", 2, 22}});

    FrmCabProd s;
    quint32 next = 0x102030;
    s.colorAleatorio = [&next] { return next += 0x010101; };
    s.resize(1024, 768);
    s.Tabb->setCurrentWidget(s.Chart);
    s.show();
    QApplication::processEvents();
    s.Cargar_Ordene();

    ui::Chart& c = *s.Chart;
    EXPECT_EQ(c.title(), "Promedio de Produccion Diaria desde " + d.toString("dd/MM/yyyy") + " hasta " +
                             d.addDays(2).toString("dd/MM/yyyy"));
    EXPECT_EQ(c.yTitle(), "Comparativo");
    EXPECT_EQ(c.xLabels().size(), 3);
    ASSERT_EQ(c.seriesCount(), 2);
    EXPECT_EQ(c.seriesName(0), "Tambo");
    EXPECT_EQ(c.seriesName(1), "Recria");
    EXPECT_EQ(filled(c.seriesValues(0)), (std::vector<double>{10, 0, 11}));
    EXPECT_EQ(filled(c.seriesValues(1)), (std::vector<double>{12, -1, -1}));
    const QColor first = c.seriesColor(0);
    // Each colour asked for raises next by 0x010101, so with two series the first holds the colour
    // before the last one given. If the first drawing took 0x112131 and 0x122232, next is 0x122232
    // and the first line has 0x112131. The mask drops the alpha byte that rgb() includes.
    EXPECT_EQ(first.rgb() & 0xFFFFFF, next - 0x010101);
    EXPECT_FALSE(s.FrEspere->isVisible());
    test::saveShot(&s, QStringLiteral("milk_chart"));

    s.resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(c.seriesCount(), 2);
    EXPECT_NE(c.seriesColor(0), first);
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
}

PELLAVO_BOTH_ENGINES(MilkChartScreen);

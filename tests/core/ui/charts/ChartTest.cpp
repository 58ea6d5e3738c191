#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsTextItem>
#include <gtest/gtest.h>

#include <cmath>

#include "core/Globals.h"
#include "core/ui/charts/Chart.h"

using namespace pellavo::ui;

namespace {

const QStringList kDays = {QStringLiteral("01/03/2024"), QStringLiteral("02/03/2024"), QStringLiteral("03/03/2024"),
                           QStringLiteral("04/03/2024"), QStringLiteral("05/03/2024")};

// The daily comparison: three lines over five days, the last day without values.
void fillComparison(Chart& chart) {
    chart.setTitle(QStringLiteral("Sucesos desde 01/03/2024 hasta 05/03/2024"));
    chart.setYTitle(QStringLiteral("Comparativo"));
    chart.setXLabels(kDays);
    chart.addSeries(QStringLiteral("Prescripto"), ChartValues{12000, 0, 11000, 9000, std::nullopt}, 0x0000FF);
    chart.addSeries(QStringLiteral("Carga"), ChartValues{11800, 0, 10900, 9100, std::nullopt}, 0xFF0000);
    chart.addSeries(QStringLiteral("Descarga"), ChartValues{11700, 0, 10800, 9050, std::nullopt}, 0x00FF00);
    chart.setYRange(0, 14400);
}

int countPixels(const QImage& image, QRgb rgb) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF)) ++n;
    return n;
}

}  // namespace

TEST(Chart, SavesPngOfTheAskedSize) {
    Chart chart;
    fillComparison(chart);
    chart.render();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grafico.png"));
    ASSERT_TRUE(chart.savePng(path, QSize(640, 400)));
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 400));
    // White beyond the rounded corner, tinted frame, white plot area, and the three lines drawn.
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(4, 200) & 0xFFFFFF, 0xEEEEFFu);
    EXPECT_EQ(image.pixel(320, 100) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_GT(countPixels(image, 0x0000FF), 50);
    EXPECT_GT(countPixels(image, 0xFF0000), 50);
    EXPECT_GT(countPixels(image, 0x00FF00), 50);
}

TEST(Chart, EveryKindDraws) {
    struct Case {
        ChartKind kind;
        bool twoSeries;
    };
    for (const Case c : {Case{ChartKind::Bar, true}, Case{ChartKind::StackedBar, true}, Case{ChartKind::Area, false},
                         Case{ChartKind::Scatter, true}, Case{ChartKind::Pie, false}}) {
        Chart chart;
        chart.setTitle(QStringLiteral("Comparativo"));
        chart.setXLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")});
        chart.addSeries(QStringLiteral("Kg Prescriptos"), QList<double>{30, 20, 10}, 0x0000FF, c.kind);
        if (c.twoSeries) chart.addSeries(QStringLiteral("Kg Reales"), QList<double>{25, 22, 12}, 0xFF0000, c.kind);
        chart.setMarker(0, MarkerShape::Star);
        chart.setDataLabels(true);
        const QImage image = chart.toImage(QSize(700, 500));
        EXPECT_EQ(image.size(), QSize(700, 500));
        if (c.kind != ChartKind::Pie) {
            EXPECT_GT(countPixels(image, 0x0000FF), 20) << int(c.kind);
            if (c.twoSeries) {
                EXPECT_GT(countPixels(image, 0xFF0000), 20) << int(c.kind);
            }
        } else {
            EXPECT_GT(countPixels(image, 0xFF3333), 200);  // first sector
        }
    }
}

TEST(Chart, PointTipNamesSeriesDayAndValue) {
    Chart chart;
    fillComparison(chart);
    EXPECT_EQ(chart.pointTip(0, 0), QStringLiteral("[Prescripto] Día 01/03/2024: 12000"));
    EXPECT_EQ(chart.pointTip(1, 4), QStringLiteral("[Carga] Día 05/03/2024: "));
}

TEST(Chart, DoubleClickReportsTheXLabel) {
    Chart chart;
    fillComparison(chart);
    chart.render();
    QStringList got;
    QObject::connect(&chart, &Chart::pointDoubleClicked,
                     [&](const QString& label, const QString& series, int, int) { got << series + u'|' + label; });
    chart.activatePoint(2, 3);
    EXPECT_EQ(got, QStringList{QStringLiteral("Descarga|04/03/2024")});
    chart.activatePoint(7, 0);  // no such series: nothing
    EXPECT_EQ(got.size(), 1);
}

// A real double click on a bar of the shown chart.
TEST(Chart, DoubleClickOnABar) {
    Chart chart;
    chart.resize(700, 500);
    chart.setXLabels(kDays);
    chart.addSeries(QStringLiteral("Kilos Prescriptos'"), QList<double>{10, 20, 30, 40, 50}, 0x0000FF, ChartKind::Bar);
    chart.render();
    chart.show();
    QApplication::processEvents();

    QStringList got;
    QObject::connect(&chart, &Chart::pointDoubleClicked,
                     [&](const QString& label, const QString&, int, int) { got << label; });
    QChart* qc = chart.view()->chart();
    ASSERT_EQ(qc->series().size(), 1);
    const QPointF scenePos = qc->mapToPosition(QPointF(2, 15), qc->series().first());
    const QPoint at = chart.view()->mapFromScene(scenePos);
    QWidget* vp = chart.view()->viewport();
    const QPointF global = vp->mapToGlobal(QPointF(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(at), global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    EXPECT_EQ(got, QStringList{QStringLiteral("03/03/2024")});
}

TEST(Chart, PrintsToPdf) {
    Chart chart;
    fillComparison(chart);
    chart.render();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grafico.pdf"));
    ASSERT_TRUE(chart.printToPdf(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
}

TEST(Chart, RenderingTwiceGivesTheSamePicture) {
    Chart chart;
    fillComparison(chart);
    EXPECT_EQ(chart.toImage(QSize(500, 300)), chart.toImage(QSize(500, 300)));
    chart.clear();
    EXPECT_EQ(chart.seriesCount(), 0);
    EXPECT_TRUE(chart.xLabels().isEmpty());
}

// The dashboard's value axis ends at the largest value plus a fifth; its
// ticks still fall at round steps from 0, written without decimals.
TEST(Chart, ValueAxisTicksAtRoundStepsFromZeroUpToTheTopAsked) {
    struct Case {
        double top;
        double step;
    };
    const Case cases[] = {{4526.4, 1000}, {14400, 2000}, {1200, 200}, {120, 20}, {6, 1}, {54000, 10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        Chart chart;
        chart.resize(640, 400);
        chart.setXLabels(kDays);
        chart.addSeries(QStringLiteral("Prescripto"), QList<double>{1, 2, 3, 4, 5}, 0x0000FF);
        chart.setYRange(0, c.top);
        chart.render();
        const QList<QAbstractAxis*> axes = chart.view()->chart()->axes(Qt::Vertical);
        ASSERT_EQ(axes.size(), 1);
        auto* axis = qobject_cast<QValueAxis*>(axes.first());
        ASSERT_NE(axis, nullptr);
        EXPECT_DOUBLE_EQ(axis->min(), 0);
        EXPECT_DOUBLE_EQ(axis->max(), c.top);
        EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
        EXPECT_DOUBLE_EQ(axis->tickAnchor(), 0);
        EXPECT_DOUBLE_EQ(axis->tickInterval(), c.step);
        EXPECT_EQ(axis->labelFormat(), QStringLiteral("%.0f"));
    }
}

// Axis labels, point labels and tips write numbers with the program's marks
// (its decimal mark, the other one between thousands), as its grids do,
// whatever the desktop's or the C library's numbers are.
TEST(Chart, NumbersWrittenWithTheProgramsMarks) {
    struct Case {
        QString decimal;
        QString thousands;  // an axis label of a whole-step axis
        QString fraction;   // one of an axis with steps below 1
        QString tip;
    };
    const Case cases[] = {
        {QStringLiteral(","), QStringLiteral("8.000"), QStringLiteral("0,20"), QStringLiteral("[Prescripto] Día 01/03/2024: 0,5")},
        {QStringLiteral("."), QStringLiteral("8,000"), QStringLiteral("0.20"), QStringLiteral("[Prescripto] Día 01/03/2024: 0.5")},
    };
    const QString kept = pellavo::G().Separador_Decimal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decimal.toStdString());
        pellavo::G().Separador_Decimal = c.decimal;
        auto labels = [](Chart& chart) {
            chart.show();
            QApplication::processEvents();
            QStringList texts;
            for (QGraphicsItem* item : chart.view()->scene()->items())
                if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) texts << t->toPlainText();
            return texts;
        };
        Chart large;
        large.resize(640, 400);
        large.setXLabels(kDays);
        large.addSeries(QStringLiteral("Prescripto"), QList<double>{9513.6, 4000, 2000, 6000, 8000}, 0x0000FF);
        large.setYRange(0, 11416.32);
        large.render();
        EXPECT_TRUE(labels(large).contains(c.thousands)) << labels(large).join(u'|').toStdString();

        Chart small;
        small.resize(640, 400);
        small.setXLabels(kDays);
        small.addSeries(QStringLiteral("Prescripto"), QList<double>{0.5, 0.25, 0.75, 0.5, 0.5}, 0x0000FF);
        small.render();
        EXPECT_TRUE(labels(small).contains(c.fraction)) << labels(small).join(u'|').toStdString();
        EXPECT_EQ(small.pointTip(0, 0), c.tip);
    }
    pellavo::G().Separador_Decimal = kept;
}

// Day labels that do not fit side by side under the plot stand upright,
// whole; an angle asked for is kept.
TEST(Chart, DayLabelsThatDoNotFitStandUpright) {
    QStringList sixteen;
    for (int d = 0; d < 16; ++d) sixteen << QDate(2026, 11, 30).addDays(d).toString(QStringLiteral("dd/MM/yyyy"));
    struct Case {
        QStringList days;
        int asked;
        qreal angle;
    };
    const Case cases[] = {{kDays, 0, 0}, {sixteen, 0, -90}, {sixteen, 20, -20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.days.size() << " days, " << c.asked);
        Chart chart;
        chart.resize(800, 560);
        chart.show();
        QApplication::processEvents();
        chart.setXLabels(c.days);
        chart.addSeries(QStringLiteral("Viaje 1"), QList<double>(c.days.size(), 730.0), 0x0000FF, ChartKind::Scatter);
        if (c.asked) chart.setXLabelAngle(c.asked);
        chart.render();
        const QList<QAbstractAxis*> axes = chart.view()->chart()->axes(Qt::Horizontal);
        ASSERT_EQ(axes.size(), 1);
        EXPECT_EQ(axes.first()->labelsAngle(), c.angle);
        auto* days = qobject_cast<QBarCategoryAxis*>(axes.first());
        ASSERT_NE(days, nullptr);
        if (c.angle != 0) {
            EXPECT_FALSE(days->truncateLabels());
        }
    }
}

// An x axis of thousands of positions carries a label only every few
// positions, as many as its width shows apart at their angle (a line of type
// between two turned labels), chosen again when the chart is resized; every
// point still names its own label in its hint. While the plot has a line of
// type for each position, every one is labelled, as before.
TEST(Chart, AnAxisOfThousandsOfPositionsLabelsWhatItsWidthShows) {
    QStringList herds;
    ChartValues kilos;
    for (int i = 0; i < 25000; ++i) {
        herds << QStringLiteral("Novillos lote %1 de terminación").arg(i % 300);
        kilos << 100.0 + i % 7;
    }
    for (const ChartKind kind : {ChartKind::Line, ChartKind::Bar}) {
        SCOPED_TRACE(int(kind));
        Chart chart;
        chart.resize(800, 500);
        chart.show();
        QApplication::processEvents();
        chart.setXLabels(herds);
        chart.setXLabelAngle(20);
        chart.addSeries(QStringLiteral("Kilos"), kilos, 0x0000FF, kind);
        chart.render();
        QApplication::processEvents();
        QChart* qc = chart.view()->chart();
        const QList<QAbstractAxis*> axes = qc->axes(Qt::Horizontal);
        ASSERT_EQ(axes.size(), 1);
        auto* x = qobject_cast<QCategoryAxis*>(axes.first());
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->labelsAngle(), -20);
        // The labels stand apart: a line of type between two turned by 20
        // degrees; each is the one of its position.
        const auto apart = [&] {
            const QStringList shown = x->categoriesLabels();
            const qreal line = QFontMetrics(x->labelsFont()).height();
            EXPECT_GT(shown.size(), 3);
            // Spread over the whole axis, but for the ends where a turned
            // label would reach past the plot.
            const qreal step = x->endValue(shown[1]) - x->endValue(shown[0]);
            EXPECT_LE(x->endValue(shown.first()), 3 * step);
            EXPECT_GE(x->endValue(shown.last()) + 3 * step, herds.size() - 1);
            qreal last = -1e9;
            for (const QString& label : shown) {
                const int at = int(x->endValue(label));
                EXPECT_EQ(label.left(herds[at].size()), herds[at]) << at;
                const qreal px = qc->mapToPosition(QPointF(at, 0), qc->series().first()).x();
                EXPECT_GE((px - last) * std::sin(20 * M_PI / 180), line - 1) << at;
                last = px;
            }
            return shown.size();
        };
        const qsizetype at800 = apart();
        // Wider, more labels; narrower, fewer; always apart.
        chart.resize(1600, 500);
        QApplication::processEvents();
        EXPECT_GT(apart(), at800);
        chart.resize(500, 500);
        QApplication::processEvents();
        EXPECT_LT(apart(), at800);
        // Every value drawn, every point's own label in its hint.
        EXPECT_EQ(chart.pointTip(0, 12345), QStringLiteral("[Kilos] Día ") + herds[12345] + QStringLiteral(": 104"));
        const QAbstractSeries* drawn = qc->series().first();
        if (kind == ChartKind::Bar)
            EXPECT_EQ(static_cast<const QBarSeries*>(drawn)->barSets().first()->count(), 25000);
        else
            EXPECT_EQ(static_cast<const QLineSeries*>(drawn)->count(), 25000);
    }
    // A month of days at the same width: every day labelled.
    QStringList month;
    for (int d = 0; d < 31; ++d) month << QDate(2024, 12, 1).addDays(d).toString(QStringLiteral("dd/MM/yyyy"));
    Chart chart;
    chart.resize(800, 500);
    chart.show();
    QApplication::processEvents();
    chart.setXLabels(month);
    chart.setXLabelAngle(20);
    chart.addSeries(QStringLiteral("Kilos"), QList<double>(31, 5.0), 0x0000FF, ChartKind::Bar);
    chart.render();
    auto* days = qobject_cast<QBarCategoryAxis*>(chart.view()->chart()->axes(Qt::Horizontal).first());
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days->categories(), month);
}

// An axis of a few positions more than its width can label, no multiple of
// the labels that fit (one more than they, twice as many less one, three
// times less one): every other (or every third) position carries its label,
// and two labels stand at least a line of type apart, upright and turned.
TEST(Chart, LabelsStandALineApartWhereThePositionsAreNoMultipleOfThoseThatFit) {
    for (const int angle : {0, 40}) {
        Chart probe;
        probe.resize(800, 500);
        const qreal sine = angle == 0 ? 1.0 : std::sin(angle * M_PI / 180);
        // As many labels as the plot shows apart: a line of type each (the
        // axis's own type, as the chart sets it).
        probe.setXLabels({QStringLiteral("x")});
        probe.addSeries(QStringLiteral("Kilos"), ChartValues{1.0}, 0x0000FF, ChartKind::Line);
        probe.render();
        const QFont type = probe.view()->chart()->axes(Qt::Horizontal).first()->labelsFont();
        const int line = QFontMetrics(type).height();
        const int upright = (800 - 100) / line;
        const int fit = std::max(1, int(upright * sine));
        for (const int positions : {fit + 1, 2 * fit - 1, 3 * fit - 1}) {
            if (positions <= upright) continue;  // every position labelled
            SCOPED_TRACE(std::to_string(angle) + "°, " + std::to_string(positions) + " positions, " +
                         std::to_string(fit) + " fit");
            QStringList labels;
            ChartValues kilos;
            for (int i = 0; i < positions; ++i) {
                labels << QStringLiteral("Corral %1").arg(i + 1);
                kilos << 100.0 + i % 7;
            }
            Chart chart;
            chart.resize(800, 500);
            chart.show();
            QApplication::processEvents();
            chart.setXLabels(labels);
            if (angle != 0) chart.setXLabelAngle(angle);
            chart.addSeries(QStringLiteral("Kilos"), kilos, 0x0000FF, ChartKind::Line);
            chart.render();
            QApplication::processEvents();
            QChart* qc = chart.view()->chart();
            auto* x = qobject_cast<QCategoryAxis*>(qc->axes(Qt::Horizontal).first());
            ASSERT_NE(x, nullptr);
            const QStringList shown = x->categoriesLabels();
            ASSERT_GE(shown.size(), 2);
            qreal last = -1e9;
            for (const QString& label : shown) {
                const qreal px = qc->mapToPosition(QPointF(x->endValue(label), 0), qc->series().first()).x();
                EXPECT_GE((px - last) * sine, line - 1) << label.toStdString();
                last = px;
            }
        }
    }
}

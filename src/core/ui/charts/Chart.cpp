/*
 * Turns the series, labels and style held by a Chart widget into a QtCharts chart. Nothing reaches
 * the screen until render(), which has the Builder make a whole new FramedChart and puts it in the
 * view. Images, PDF, print and preview have the same Builder make another chart with no target
 * widget, and place it in a temporary scene. FramedChart places the title box, the thinned x
 * labels and the pie itself, again at each change of size. Double clicks and hovering come back to
 * the Chart as a series index and a point index, which it resolves against its own data.
 */
#include "core/ui/charts/Chart.h"

#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <QtCore/QFileInfo>
#include <QtGui/QCursor>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QGraphicsLayout>
#include <QtWidgets/QGraphicsRectItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsSimpleTextItem>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "core/ui/PrintPreview.h"
#include "core/vb/Format.h"
#include <cmath>

namespace pellavo::ui {

// Colours arrive as 0xRRGGBB. The top byte is masked off and replaced by full opacity, so 0xFF3333
// and 0x00FF3333 give the same solid red.
QColor chartColor(quint32 rgb) { return QColor::fromRgb(QRgb(0xFF000000u | (rgb & 0xFFFFFFu))); }

// The style hints matter where the named family is not installed: Qt then picks another serif or
// sans-serif face.
ChartStyle::ChartStyle() {
    titleFont = QFont(QStringLiteral("Times New Roman"), 15, QFont::Bold, true);
    titleFont.setStyleHint(QFont::Serif);
    legendFont = QFont(QStringLiteral("Arial"), 9, QFont::Bold);
    legendFont.setStyleHint(QFont::SansSerif);
    axisTitleFont = QFont(QStringLiteral("Arial"), 8);
    axisTitleFont.setStyleHint(QFont::SansSerif);
}

namespace {

// Sector colours of pies, in order.
constexpr quint32 kPiePalette[] = {0xFF3333, 0x33FF33, 0x6666FF, 0xFFFF00, 0xFF66FF, 0x99FFFF, 0xFFCC33, 0xCCCCCC,
                                   0xCC9999, 0x339966, 0x999900, 0xCC3300, 0x669999, 0x993333, 0x006600, 0x990099};

// Numbers on a chart carry the program's marks, as its grids write them:
// its decimal mark and the other one between thousands. The desktop's locale
// when it has those marks, else one that has them.
QLocale numbersLocale() {
    // Both marks must match. A desktop that shares only the decimal mark is passed over, and the
    // fallback writes 1.234,5 for a decimal comma or 1,234.5 otherwise.
    const QString decimal(decimalMark());
    const QString group(groupMark());
    const QLocale desktop;
    if (desktop.decimalPoint() == decimal && desktop.groupSeparator() == group) return desktop;
    return decimal == QLatin1String(",") ? QLocale(QLocale::Spanish, QLocale::Argentina)
                                         : QLocale(QLocale::English, QLocale::UnitedStates);
}

QString valueText(double v) {
    QLocale locale = numbersLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, 'g', 15);
}

// Draws the marker on a transparent square of 64 pixels, whatever the series' marker size. The 4
// pixel inset keeps the outline, itself 4 wide, within the image.
QImage markerImage(MarkerShape shape, const QColor& color) {
    const int s = 64;
    QImage img(s, s, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color.darker(160), 4));
    p.setBrush(color);
    const QRectF r(4, 4, s - 8, s - 8);
    const QPointF c = r.center();
    auto polygon = [&](int corners, qreal inner, qreal rotation) {
        QPolygonF poly;
        const int points = inner > 0 ? corners * 2 : corners;
        for (int i = 0; i < points; ++i) {
            // With an inner factor every second point falls on the shorter radius. The star asks
            // for 5 corners at 0.45, so 10 points stand 36 degrees apart, alternately 28 and 12.6
            // pixels from the centre.
            const qreal radius = (inner > 0 && i % 2 == 1) ? r.width() / 2 * inner : r.width() / 2;
            // Taking off 90 degrees puts the first corner at the top, since y grows downwards.
            // Four corners therefore make a diamond standing on its tip, and a rotation of 180
            // turns the triangle upside down.
            const qreal a = (rotation + 360.0 * i / points - 90) * M_PI / 180.0;
            poly << QPointF(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
        }
        p.drawPolygon(poly);
    };
    switch (shape) {
    case MarkerShape::Circle: p.drawEllipse(r); break;
    case MarkerShape::Square: p.drawRect(r.adjusted(4, 4, -4, -4)); break;
    case MarkerShape::Diamond: polygon(4, 0, 0); break;
    case MarkerShape::TriangleUp: polygon(3, 0, 0); break;
    case MarkerShape::TriangleDown: polygon(3, 0, 180); break;
    case MarkerShape::Star: polygon(5, 0.45, 0); break;
    case MarkerShape::Pentagon: polygon(5, 0, 0); break;
    case MarkerShape::Cross: {
        QPainterPath path;
        const qreal t = r.width() / 6;
        path.addRect(QRectF(c.x() - t, r.top(), 2 * t, r.height()));
        path.addRect(QRectF(r.left(), c.y() - t, r.width(), 2 * t));
        // The two bars overlap in the middle; simplified() joins them into one outline, so no
        // edges are drawn across the centre.
        p.drawPath(path.simplified());
        break;
    }
    }
    return img;
}

// Category names must be unique; repeated labels get invisible marks.
QStringList uniqueLabels(const QStringList& labels) {
    QStringList out;
    QHash<QString, int> seen;
    for (const QString& l : labels) {
        // A reference into the hash: the count read here for the label is the one raised below,
        // and a new label starts at 0.
        int& n = seen[l];
        // A label met for the third time gets two zero-width spaces, so it looks the same but
        // differs as a string. The axis would ignore a repeated name, and the labels after it
        // would then stand one position too far left.
        out << (n == 0 ? l : l + QString(n, QChar(0x200B)));
        ++n;
    }
    return out;
}

// The x positions whose labels the plot's width can show side by side: a
// label at least every line of the labels' type (closer than that, no angle
// keeps them apart). The plot leaves about 100 pixels of the chart's width
// to the value axis and the margins.
int labelsThatFit(qreal chartWidth, const QFont& font) {
    // At 800 pixels and a line height of 16 this gives (800 - 100) / 16 = 43 labels. A chart
    // narrower than the 100 pixels set aside still gets 1, so callers can divide by the result.
    const int line = std::max(1, QFontMetrics(font).height());
    return std::max(1, int((chartWidth - 100) / line));
}

// An x axis of more positions than its width can label: every k-th
// position carries its label, k chosen again whenever the chart's width
// changes, so that the labels measured and drawn are only those the plot
// shows apart: turned by their angle, two labels stand a line of type apart
// (a chart of thousands of positions measures some dozens). A label that
// would reach past either end of the plot is left out rather than cut. The
// other positions keep their labels in the points' hints.
class SparseXAxis {
public:
    SparseXAxis(QCategoryAxis* axis, QStringList labels, int angle)
        : m_axis(axis), m_labels(std::move(labels)) {
        // The angle's sign is dropped, as only the room a label takes matters here. The lower
        // limit of 1 degree keeps the sine above 0.
        const qreal radians = std::clamp(std::abs(angle), 1, 90) * M_PI / 180;
        m_sine = std::sin(radians);
        m_cosine = std::cos(radians);
        m_axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        // Positions are the whole numbers 0 to n - 1, and the axis runs half a position beyond
        // each end, so that points appended at x = i fall on their labels.
        m_axis->setStartValue(-0.5);
        m_axis->setRange(-0.5, m_labels.size() - 0.5);
    }

    // Chooses the step and rebuilds the labels. With 1000 positions, 800 pixels, a 16 pixel line
    // and upright labels, room is 43 and step is (1000 + 42) / 43 = 24, which labels positions 12,
    // 36, 60 and so on. At 30 degrees the sine halves the room, and the step grows to 48.
    void fit(qreal chartWidth) {
        const qsizetype n = m_labels.size();
        const QFontMetrics fm(m_axis->labelsFont());
        const qsizetype room = std::max(1, int(labelsThatFit(chartWidth, m_axis->labelsFont()) * m_sine));
        const qsizetype step = std::max<qsizetype>(1, (n + room - 1) / room);
        const int width = int(chartWidth);
        // The width is compared as well as the step: with the same step, a new width can still
        // change which labels fit at the ends. The first call always goes through, because m_step
        // starts at 0 and a step is at least 1.
        if (step == m_step && width == m_width) return;
        m_step = step;
        m_width = width;
        // categoriesLabels() hands back a list of its own, so taking labels off the axis does not
        // disturb this loop.
        for (const QString& label : m_axis->categoriesLabels()) m_axis->remove(label);
        // Centred: the first and the last labelled positions half a step in.
        const qreal plot = std::max<qreal>(1, chartWidth - 100);
        for (qsizetype i = step / 2; i < n; i += step) {
            // A turned label stands centred under its position.
            const qreal half = (fm.horizontalAdvance(m_labels[i]) * m_cosine + fm.height() * m_sine) / 2;
            // The position's centre in plot pixels. In the example above position 12 stands at
            // 12.5 * 700 / 1000 = 8.75; an upright label reaches 8 to either side and is kept,
            // while one reaching 9 would be left out.
            const qreal at = (i + 0.5) * plot / n;
            if (half > at || half > plot - at) continue;
            // The axis accepts a label only if its text is new and its value lies above the last
            // one. The unique labels and the rising i meet both conditions.
            m_axis->append(m_labels[i], qreal(i));
        }
        m_axis->setRange(-0.5, n - 0.5);
    }

private:
    // Not owned: the axis belongs to the chart it is added to, which also holds this object.
    QCategoryAxis* m_axis;
    QStringList m_labels;  // unique, one per position
    qreal m_sine = 1, m_cosine = 0;  // of the labels' angle
    // 0 stands for not fitted yet.
    qsizetype m_step = 0;
    int m_width = 0;
};

// The chart with the framed look: boxed title, legend and plot area placed
// from the chart's size whenever it changes.
class FramedChart : public QChart {
public:
    // Style and pie options are copied, so a chart already built keeps its look when the Chart's
    // settings change. The text is a child of the box, so hiding or moving the box takes the text
    // with it; the high z value keeps both above the plot.
    FramedChart(const ChartStyle& style, const PieOptions& pie) : m_style(style), m_pie(pie) {
        m_box = new QGraphicsRectItem(this);
        m_box->setZValue(10);
        m_text = new QGraphicsSimpleTextItem(m_box);
        m_text->setFont(style.titleFont);
        m_box->setPen(QPen(style.titleEdge, 1));
        m_box->setVisible(false);
    }

    // Sets only the text and whether the box shows. Its size and place come from relayout(), which
    // has to run afterwards.
    void setBoxedTitle(const QString& text) {
        m_text->setText(text);
        m_box->setVisible(!text.isEmpty());
    }

    void setSparseXAxis(std::unique_ptr<SparseXAxis> axis) { m_sparse = std::move(axis); }

    // The series takes its place as fractions of the plot area, so each change of that area needs
    // them worked out again to keep the pie at the same pixels.
    void setPieSeries(QPieSeries* pie) {
        m_pieSeries = pie;
        QObject::connect(this, &QChart::plotAreaChanged, this, [this] { placePie(); });
    }

    void relayout(const QSizeF& size) {
        const qreal w = size.width();
        if (m_sparse) m_sparse->fit(w);
        if (m_box->isVisible()) {
            // A title wider than the chart is set in a smaller size.
            QFont font = m_style.titleFont;
            // Starts again from the style's full size each time, so a title made smaller in a
            // narrow chart grows back when the chart widens.
            m_text->setFont(font);
            // The box adds 20 pixels to the text, so a limit of w - 30 leaves 5 free on each side.
            // The default 15 points go down one at a time and stop at 7, even if the title is
            // still too wide.
            while (m_text->boundingRect().width() > w - 30 && font.pointSizeF() > 7) {
                font.setPointSizeF(font.pointSizeF() - 1);
                m_text->setFont(font);
            }
            const QRectF tr = m_text->boundingRect();
            const QRectF box((w - tr.width() - 20) / 2, 4, tr.width() + 20, tr.height() + 6);
            m_box->setRect(box);
            QLinearGradient glass(box.topLeft(), box.bottomLeft());
            glass.setColorAt(0, m_style.titleBox.lighter(125));
            glass.setColorAt(0.5, m_style.titleBox);
            glass.setColorAt(1, m_style.titleBox.darker(110));
            m_box->setBrush(glass);
            m_text->setPos(box.left() + 10, box.top() + 3);
        }
        placePie();
    }

    // The pie's centre and radius are pixels of the chart; the series takes
    // them relative to the plot area.
    void placePie() {
        const QRectF area = plotArea();
        // Also reached for charts without a pie, and before the layout has given the plot area any
        // size, when the divisions below would have no meaning.
        if (!m_pieSeries || area.width() <= 0 || area.height() <= 0) return;
        m_pieSeries->setHorizontalPosition(std::clamp((m_pie.center.x() - area.left()) / area.width(), 0.0, 1.0));
        m_pieSeries->setVerticalPosition(std::clamp((m_pie.center.y() - area.top()) / area.height(), 0.0, 1.0));
        // The pie size is a share of the plot's shorter side: a radius of 100 in a plot of 400 by
        // 300 gives 200 / 300 = 0.67. The limits keep a pie visible and stop it from outgrowing
        // the plot.
        m_pieSeries->setPieSize(std::clamp(2 * m_pie.radius / std::min(area.width(), area.height()), 0.05, 1.0));
    }

protected:
    // The base class goes first, so that relayout() works from the new geometry.
    void resizeEvent(QGraphicsSceneResizeEvent* event) override {
        QChart::resizeEvent(event);
        relayout(size());
    }

private:
    ChartStyle m_style;
    PieOptions m_pie;
    QGraphicsRectItem* m_box;
    QGraphicsSimpleTextItem* m_text;
    QPieSeries* m_pieSeries = nullptr;
    std::unique_ptr<SparseXAxis> m_sparse;
};

// The view: white beyond the chart's rounded corners, hints on points.
class ChartView : public QChartView {
public:
    explicit ChartView(QWidget* parent) : QChartView(parent) {
        setRenderHint(QPainter::Antialiasing);
        setFrameShape(QFrame::NoFrame);
    }
};

// Puts a chart built off screen into a scene at that size, laid out now.
void placeInScene(QGraphicsScene& scene, QChart* chart, const QSizeF& size) {
    // The scene takes ownership, so the chart is deleted with it. There is no event loop turn to
    // wait for here: activate() does the pending layout at once, and relayout() then places the
    // title, labels and pie even if the size did not change. The cast relies on the chart having
    // come from Builder.
    scene.addItem(chart);
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    chart->layout()->activate();
    static_cast<FramedChart*>(chart)->relayout(size);
}

// A round distance between the ticks of a value axis spanning that much:
// 1, 2 or 5 times a power of ten, giving three to eight steps.
double roundTickStep(double span) {
    // Written as a negated test so that NaN is caught too. The result 0 tells the caller that no
    // step could be chosen.
    if (!(span > 0) || !std::isfinite(span)) return 0;
    const double least = span / 8;
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    // For a span of 100 the least step is 12.5 and the power 10: 10 is too small, 20 is taken, and
    // the axis gets 5 steps.
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= least) return m * power;
    // Reached when the least step lies above 5 times the power: a span of 60 needs 7.5, so it gets
    // 10.
    return 10 * power;
}

}  // namespace

// Builds one chart from a Chart's data, which it only reads. The Builder is gone once build()
// returns, so the handlers it connects capture the target and plain indexes, never the Builder
// itself.
class Chart::Builder {
public:
    Builder(const Chart& c, Chart* target) : m_c(c), m_target(target) {}

    // Returns a new chart that the caller has to own. The contents and margins come first, and the
    // size last, since the placing in relayout() depends on them.
    QChart* build(const QSizeF& size) {
        const ChartStyle& st = m_c.m_style;
        const Series* pie = nullptr;
        // One pie series makes the whole chart a pie, and series of other kinds are then not
        // drawn. Of several pies the last one is used.
        for (const Series& s : m_c.m_series)
            if (s.kind == ChartKind::Pie) pie = &s;

        auto* chart = new FramedChart(st, m_c.m_pie);
        // Set before the two build steps below, which add their axes and series through it.
        m_chart = chart;
        chart->setAnimationOptions(QChart::NoAnimation);
        QLocale numbers = numbersLocale();
        if (!st.thousandsMark) numbers.setNumberOptions(numbers.numberOptions() | QLocale::OmitGroupSeparator);
        chart->setLocale(numbers);
        chart->setLocalizeNumbers(true);
        chart->setDropShadowEnabled(false);
        chart->layout()->setContentsMargins(0, 0, 0, 0);
        chart->setBackgroundRoundness(st.cornerRadius);
        chart->setBackgroundPen(QPen(st.border, 1));
        if (st.metallicBackground) {
            // The gradient is in chart pixels and spans the height given to this build.
            QLinearGradient sheen(0, 0, 0, size.height());
            sheen.setColorAt(0, st.background.lighter(130));
            sheen.setColorAt(0.5, st.background);
            sheen.setColorAt(1, st.background.darker(115));
            chart->setBackgroundBrush(sheen);
        } else {
            chart->setBackgroundBrush(st.background);
        }
        chart->setBoxedTitle(m_c.m_title);

        QLegend* legend = chart->legend();
        legend->setFont(st.legendFont);
        legend->setBackgroundVisible(false);
        legend->setAlignment(Qt::AlignTop);
        // A pie goes without a legend: each slice carries its own label and value.
        legend->setVisible(m_c.m_legendVisible && !pie);

        if (pie) {
            buildPie(*pie);
        } else {
            chart->setPlotAreaBackgroundVisible(true);
            chart->setPlotAreaBackgroundBrush(st.plotBackground);
            // The grey frame round the plot is drawn only when there are no alternate bands.
            chart->setPlotAreaBackgroundPen(st.plotAlternate.isValid() ? QPen(Qt::NoPen) : QPen(QColor(0x80, 0x80, 0x80), 1));
            buildXY(size);
        }
        // Room for the title box is reckoned from the style's full font, even if relayout() sets
        // the title smaller.
        const qreal top = m_c.m_title.isEmpty() ? 4 : QFontMetricsF(st.titleFont).height() + 8;
        chart->setMargins(QMargins(8, int(top), 16, 6));
        chart->resize(size);
        chart->relayout(size);
        return chart;
    }

private:
    // The number of x positions is the longest of the label list and the series' value lists. With
    // 3 labels and 5 values there are 5 positions, and labelAt() names the last two 4 and 5.
    int labelCount() const {
        qsizetype n = m_c.m_labels.size();
        for (const Series& s : m_c.m_series) n = std::max(n, s.values.size());
        return int(n);
    }

    QString labelAt(int i) const { return i < m_c.m_labels.size() ? m_c.m_labels[i] : QString::number(i + 1); }

    // The text is asked of the target at the moment of hovering, so it comes from the data the
    // Chart holds then, not from a copy made at build time.
    static void hint(Chart* t, int series, int point) {
        QToolTip::showText(QCursor::pos(), t->pointTip(series, point), t->view());
    }

    void buildPie(const Series& s) {
        auto* series = new QPieSeries;
        series->setPieStartAngle(m_c.m_pie.startAngle);
        series->setPieEndAngle(m_c.m_pie.startAngle + 360);
        // Found by the distance from the start of the list, so s must be an element of m_series
        // itself and not a copy.
        const int seriesIndex = int(&s - m_c.m_series.data());
        int colorIndex = 0;
        for (int i = 0; i < labelCount(); ++i) {
            const double v = i < s.values.size() && s.values[i] ? *s.values[i] : 0.0;
            // Missing, zero and negative values get no slice, and use up no colour either. With 5,
            // 0 and 3 the slices take the first two colours, but the handlers keep the original
            // indexes 0 and 2.
            if (v <= 0) continue;
            auto* slice = series->append(labelAt(i), v);
            // The 17th slice starts the palette again.
            const QColor color = chartColor(kPiePalette[colorIndex++ % std::size(kPiePalette)]);
            slice->setColor(color);
            slice->setBorderColor(color);
            slice->setLabelVisible(true);
            slice->setLabelPosition(m_c.m_pie.labelsOutside ? QPieSlice::LabelOutside : QPieSlice::LabelInsideHorizontal);
            slice->setLabelFont(m_c.m_style.axisTitleFont);
            slice->setLabelArmLengthFactor(0.25);
            slice->setPen(QPen(color, 1));
            slice->setLabel(labelAt(i) + QStringLiteral(" (") + valueText(v) + u')');
            if (m_target) {
                Chart* t = m_target;
                // With the target as context the connection ends when either the slice or the
                // target is deleted.
                QObject::connect(slice, &QPieSlice::doubleClicked, t, [t, seriesIndex, i] { t->activatePoint(seriesIndex, i); });
                QObject::connect(slice, &QPieSlice::hovered, t, [t, seriesIndex, i](bool on) {
                    if (on) hint(t, seriesIndex, i);
                });
            }
        }
        m_chart->addSeries(series);
        static_cast<FramedChart*>(m_chart)->setPieSeries(series);
    }

    // Builds the two axes, then the series, and settles the value range last, because the
    // automatic one needs the lowest and highest values found on the way.
    void buildXY(const QSizeF& size) {
        const ChartStyle& st = m_c.m_style;
        const int n = labelCount();
        QStringList labels;
        for (int i = 0; i < n; ++i) labels << labelAt(i);
        // Every position labelled while the plot has a line of type for
        // each; past that, where they could not all be drawn apart at any
        // angle, a label every few positions (SparseXAxis), upright unless
        // an angle was asked for.
        QAbstractAxis* axisX;
        int angle = m_c.m_labelAngle;
        // Tested with the application's default font, before there is an axis to ask for its own.
        if (n <= labelsThatFit(size.width(), QFont())) {
            auto* categories = new QBarCategoryAxis;
            categories->append(uniqueLabels(labels));
            axisX = categories;
            // Level labels that do not fit side by side under the plot
            // stand upright rather than being cut.
            if (angle == 0 && n > 0) {
                const QFontMetrics metrics(axisX->labelsFont());
                int widest = 0;
                for (const QString& label : labels) widest = std::max(widest, metrics.horizontalAdvance(label));
                // With 10 positions on 800 pixels each has 70: a widest label of 60 plus 12 of
                // spacing does not fit, so all labels stand upright.
                if (widest + 12 > (size.width() - 100) / n) angle = 90;
            }
        } else {
            if (angle == 0) angle = 90;
            auto* sparse = new QCategoryAxis;
            auto fitter = std::make_unique<SparseXAxis>(sparse, uniqueLabels(labels), angle);
            // Fitted once now, so the axis has its labels before it joins the chart; the chart
            // then keeps the fitter and runs it again when resized.
            fitter->fit(size.width());
            static_cast<FramedChart*>(m_chart)->setSparseXAxis(std::move(fitter));
            axisX = sparse;
        }
        axisX->setLabelsAngle(-angle);
        // Turned labels take the room they need below the plot.
        if (angle != 0) axisX->setTruncateLabels(false);
        axisX->setTitleText(m_c.m_xTitle);
        axisX->setTitleFont(st.axisTitleFont);
        axisX->setGridLineColor(st.gridColor);
        axisX->setLinePen(QPen(Qt::black, st.axisLineWidth));
        auto* axisY = new QValueAxis;
        axisY->setTitleText(m_c.m_yTitle);
        axisY->setTitleFont(st.axisTitleFont);
        axisY->setLinePen(QPen(Qt::black, st.axisLineWidth));
        if (st.dashedGrid) {
            axisX->setGridLinePen(QPen(st.gridColor, 1, Qt::DashLine));
            axisY->setGridLinePen(QPen(st.gridColor, 1, Qt::DashLine));
        } else {
            axisY->setGridLineColor(st.gridColor);
        }
        if (st.plotAlternate.isValid()) {
            axisY->setShadesVisible(true);
            axisY->setShadesPen(Qt::NoPen);
            axisY->setShadesBrush(st.plotAlternate);
        }
        // The chart takes ownership of the axes. They have to be in the chart before any series
        // can be attached to them.
        m_chart->addAxis(axisX, Qt::AlignBottom);
        m_chart->addAxis(axisY, Qt::AlignLeft);

        // One group for each bar kind, made when first needed. Sets in the same group share each
        // position, side by side or stacked.
        QAbstractBarSeries* bars = nullptr;
        QAbstractBarSeries* stacked = nullptr;
        // Starting both at 0 keeps the zero line within the automatic range, even when all values
        // are well above or below it.
        double lo = 0, hi = 0;
        // Positive and negative values pile up apart, in opposite directions from 0: 5, -2 and 4
        // at one position reach up to 9 and down to -2.
        std::vector<double> stackUp(size_t(n), 0.0), stackDown(size_t(n), 0.0);

        for (size_t si = 0; si < m_c.m_series.size(); ++si) {
            const Series& s = m_c.m_series[si];
            const int seriesIndex = int(si);
            for (int i = 0; i < s.values.size() && i < n; ++i) {
                if (!s.values[i]) continue;
                const double v = *s.values[i];
                if (s.kind == ChartKind::StackedBar) {
                    (v >= 0 ? stackUp : stackDown)[size_t(i)] += v;
                    lo = std::min(lo, stackDown[size_t(i)]);
                    hi = std::max(hi, stackUp[size_t(i)]);
                } else {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            }
            switch (s.kind) {
            case ChartKind::Bar:
            case ChartKind::StackedBar: {
                // A reference to the pointer, so the group created below is stored in bars or
                // stacked and found again by the next series.
                QAbstractBarSeries*& group = s.kind == ChartKind::Bar ? bars : stacked;
                if (!group) {
                    group = s.kind == ChartKind::Bar ? static_cast<QAbstractBarSeries*>(new QBarSeries)
                                                     : static_cast<QAbstractBarSeries*>(new QStackedBarSeries);
                    group->setBarWidth(st.barWidth);
                }
                auto* set = new QBarSet(s.name);
                // A set has no gaps: a missing value goes in as 0, which keeps the later ones at
                // their own positions.
                for (int i = 0; i < n; ++i) set->append(i < s.values.size() && s.values[i] ? *s.values[i] : 0.0);
                if (st.barLighting) {
                    QLinearGradient light(0, 0, 1, 0);
                    // Coordinates from 0 to 1 refer to the shape being painted, so the light runs
                    // across each bar whatever its width.
                    light.setCoordinateMode(QGradient::ObjectBoundingMode);
                    light.setColorAt(0, s.color.darker(133));
                    light.setColorAt(0.5, s.color.lighter(140));
                    light.setColorAt(1, s.color);
                    set->setBrush(light);
                    set->setPen(Qt::NoPen);
                } else {
                    set->setColor(s.color);
                    set->setBorderColor(s.color.darker(130));
                }
                // Labels are switched on for the group, so one series that asks for them turns
                // them on for the others of its bar kind as well.
                if (s.dataLabels) {
                    group->setLabelsVisible(true);
                    group->setLabelsPosition(s.kind == ChartKind::Bar ? QAbstractBarSeries::LabelsOutsideEnd
                                                                      : QAbstractBarSeries::LabelsCenter);
                    set->setLabelColor(Qt::black);
                }
                group->append(set);
                if (m_target) {
                    Chart* t = m_target;
                    QObject::connect(set, &QBarSet::doubleClicked, t, [t, seriesIndex](int i) { t->activatePoint(seriesIndex, i); });
                    QObject::connect(set, &QBarSet::hovered, t, [t, seriesIndex](bool on, int i) {
                        if (on) hint(t, seriesIndex, i);
                    });
                }
                break;
            }
            case ChartKind::Scatter: {
                auto* sc = new QScatterSeries;
                sc->setName(s.name);
                sc->setMarkerSize(s.markerSize);
                sc->setColor(s.color);
                sc->setBorderColor(s.color.darker(160));
                sc->setLightMarker(markerImage(s.marker, s.color));
                // x is the position's index, so a missing value leaves its place empty without
                // moving the others.
                for (int i = 0; i < s.values.size() && i < n; ++i)
                    if (s.values[i]) sc->append(i, *s.values[i]);
                addXY(sc, s, seriesIndex, axisX, axisY);
                break;
            }
            case ChartKind::Line:
            case ChartKind::Area: {
                // One piece per run of values: missing values leave gaps.
                bool first = true;
                int i = 0;
                // Values 3, 4, missing, 6, missing give one piece for positions 0 and 1 and
                // another for position 3. The third pass finds nothing, and its line is deleted.
                // The first piece is kept even when empty, so a series without values still has
                // its legend entry.
                do {
                    while (i < n && i < s.values.size() && !s.values[i]) ++i;
                    auto* line = new QLineSeries;
                    for (; i < n && i < s.values.size() && s.values[i]; ++i) line->append(i, *s.values[i]);
                    if (!first && line->count() == 0) {
                        delete line;
                        break;
                    }
                    QAbstractSeries* piece = line;
                    if (s.kind == ChartKind::Area) {
                        auto* area = new QAreaSeries(line);
                        line->setParent(area);  // the area does not own its upper line
                        QColor fill = s.color;
                        area->setBrush(fill);
                        area->setPen(QPen(s.color.darker(130), 1));
                        area->setPointLabelsVisible(s.dataLabels);
                        area->setPointLabelsFormat(QStringLiteral("@yPoint"));
                        piece = area;
                    } else {
                        line->setPen(QPen(s.color, st.lineWidth));
                        // A value between two gaps is a line of a single point with no segment to
                        // draw; the visible point is what shows it.
                        line->setPointsVisible(true);
                        line->setMarkerSize(st.lineWidth + 3);
                        line->setPointLabelsVisible(s.dataLabels);
                        line->setPointLabelsFormat(QStringLiteral("@yPoint"));
                        line->setPointLabelsClipping(false);
                    }
                    piece->setName(s.name);
                    addXY(piece, s, seriesIndex, axisX, axisY);
                    // Only the first piece stays in the legend, so a series broken by gaps is
                    // listed once. The markers exist only after addXY() has added the piece.
                    if (!first)
                        for (QLegendMarker* m : m_chart->legend()->markers(piece)) m->setVisible(false);
                    first = false;
                } while (i < n && i < s.values.size());
                break;
            }
            // Not reached: build() sends any chart with a pie to buildPie().
            case ChartKind::Pie: break;
            }
        }
        // The groups join the chart once, with all their sets, and are attached to the axes only
        // after that, as Qt requires.
        for (QAbstractBarSeries* group : {bars, stacked}) {
            if (!group) continue;
            m_chart->addSeries(group);
            group->attachAxis(axisX);
            group->attachAxis(axisY);
        }

        // Stays 0 until a round step is chosen; the step is then worked out from the axis's own
        // ticks.
        double step = 0;
        if (m_c.m_yRange) {
            // The range asked for is kept (a top of the largest value plus a
            // fifth ends between two ticks); the ticks fall at round steps
            // counted from 0.
            const auto [from, to] = *m_c.m_yRange;
            // A largest value of 60 plus a fifth gives a range of 0 to 72: the step is 10, the
            // last tick is at 70 and the axis still ends at 72. If the range is empty or reversed
            // the step is 0 and the axis keeps its default kind of ticks.
            axisY->setRange(from, to);
            step = roundTickStep(to - from);
            if (step > 0) {
                axisY->setTickType(QValueAxis::TicksDynamic);
                axisY->setTickAnchor(0);
                axisY->setTickInterval(step);
            }
        } else {
            // Happens only when there are no values or all are 0; the axis then shows 0 to 1.
            if (hi <= lo) hi = lo + 1;
            axisY->setRange(lo, hi);
            // Widens the range to round ends and may change the number of ticks, so the step below
            // is read from the axis afterwards.
            axisY->applyNiceNumbers();
        }
        if (step <= 0) step = (axisY->max() - axisY->min()) / std::max(axisY->tickCount() - 1, 1);
        // Decimals are dropped only if both the step and the bottom of the axis are whole numbers:
        // a step of 2.5 needs them, or its ticks would be labelled with rounded values. The small
        // tolerance absorbs division errors.
        const bool whole = std::abs(step - std::round(step)) < 1e-9 && std::abs(axisY->min() - std::round(axisY->min())) < 1e-9;
        axisY->setLabelFormat(whole ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
    }

    // Adds a line, area or scatter series, then attaches it to the axes, in that order, since a
    // series outside the chart cannot be attached. Without a target it stops there, and the series
    // gets no handlers.
    void addXY(QAbstractSeries* series, const Series& s, int seriesIndex, QAbstractAxis* x, QAbstractAxis* y) {
        m_chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
        if (!m_target) return;
        Chart* t = m_target;
        const int count = int(s.values.size());
        // Turns a place on the chart back into a point index. A click on an area can fall between
        // two points: x = 3.6 gives point 4. The limits keep the index within the series, or at 0
        // if it has no values.
        auto pointIndex = [count](const QPointF& p) { return std::clamp(int(std::lround(p.x())), 0, std::max(count - 1, 0)); };
        auto onDouble = [t, seriesIndex, pointIndex](const QPointF& p) { t->activatePoint(seriesIndex, pointIndex(p)); };
        auto onHover = [t, seriesIndex, pointIndex](const QPointF& p, bool on) {
            if (on) hint(t, seriesIndex, pointIndex(p));
        };
        // An area series is not a QXYSeries, although its edge is, so its signals have to be
        // connected separately.
        if (auto* area = qobject_cast<QAreaSeries*>(series)) {
            QObject::connect(area, &QAreaSeries::doubleClicked, t, onDouble);
            QObject::connect(area, &QAreaSeries::hovered, t, onHover);
        } else if (auto* xy = qobject_cast<QXYSeries*>(series)) {
            QObject::connect(xy, &QXYSeries::doubleClicked, t, onDouble);
            QObject::connect(xy, &QXYSeries::hovered, t, onHover);
        }
    }

    // A reference, not a copy: the Chart must outlive the Builder, which lives only for one call
    // of Chart::build().
    const Chart& m_c;
    // Null for images and printing, where nobody can point at the chart.
    Chart* m_target;
    QChart* m_chart = nullptr;
};

Chart::Chart(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ChartView(this);
    m_view->setBackgroundBrush(m_style.outside);
    layout->addWidget(m_view);
}

Chart::~Chart() = default;

// Forgets the data, titles and range but keeps the style and the pie options. The view goes on
// showing the last chart until the next render().
void Chart::clear() {
    m_title.clear();
    m_xTitle.clear();
    m_yTitle.clear();
    m_labels.clear();
    m_series.clear();
    m_yRange.reset();
    m_labelAngle = 0;
    m_legendVisible = true;
}

// The index returned is what setMarker(), setDataLabels() and the signals use for this series; it
// holds until clear().
int Chart::addSeries(const QString& name, const ChartValues& values, quint32 rgb, ChartKind kind) {
    Series s;
    s.name = name;
    s.values = values;
    s.color = chartColor(rgb);
    s.kind = kind;
    m_series.push_back(std::move(s));
    return int(m_series.size()) - 1;
}

int Chart::addSeries(const QString& name, const QList<double>& values, quint32 rgb, ChartKind kind) {
    ChartValues v;
    v.reserve(values.size());
    for (double d : values) v << d;
    return addSeries(name, v, rgb, kind);
}

QString Chart::seriesName(int series) const {
    return series >= 0 && series < seriesCount() ? m_series[size_t(series)].name : QString();
}

ChartKind Chart::seriesKind(int series) const {
    return series >= 0 && series < seriesCount() ? m_series[size_t(series)].kind : ChartKind::Line;
}

QColor Chart::seriesColor(int series) const {
    return series >= 0 && series < seriesCount() ? m_series[size_t(series)].color : QColor();
}

// An unknown index gets a shared empty list, so there is always something to refer to. For a real
// series the reference is good only until the list of series changes.
const ChartValues& Chart::seriesValues(int series) const {
    static const ChartValues none;
    return series >= 0 && series < seriesCount() ? m_series[size_t(series)].values : none;
}

// An unknown index is ignored. The marker shows from the next render() on, and only for scatter
// series.
void Chart::setMarker(int series, MarkerShape shape, int size) {
    if (series < 0 || series >= seriesCount()) return;
    m_series[size_t(series)].marker = shape;
    m_series[size_t(series)].markerSize = size;
}

void Chart::setDataLabels(int series, bool on) {
    if (series >= 0 && series < seriesCount()) m_series[size_t(series)].dataLabels = on;
}

void Chart::setDataLabels(bool on) {
    for (Series& s : m_series) s.dataLabels = on;
}

// Kept as given until clearYRange() or clear(), and used in place of the range worked out from the
// values.
void Chart::setYRange(double min, double max) { m_yRange = std::make_pair(min, max); }

void Chart::clearYRange() { m_yRange.reset(); }

QChart* Chart::build(const QSizeF& size, Chart* target) const { return Builder(*this, target).build(size); }

// Has to be called after changing data or style. setChart() does not delete the chart it replaces
// but leaves it to the caller, so the old one is remembered first and deleted once the view has
// let go of it.
void Chart::render() {
    m_view->setBackgroundBrush(m_style.outside);
    QChart* old = m_view->chart();
    m_view->setChart(build(QSizeF(chartSize()), this));
    delete old;
}

QSize Chart::chartSize() const {
    // A chart on a page not shown yet has the size its screen gave the panel
    // (the view inside is laid out only when shown).
    const QSize s = isVisible() ? m_view->viewport()->size() : size();
    // A panel under 50 pixels either way is taken as not laid out yet, and the chart is built at
    // 800 by 500.
    return s.width() >= 50 && s.height() >= 50 ? s : QSize(800, 500);
}

// Draws at exactly the size asked for, with its own layout, rather than scaling what is on screen.
// The local scene deletes the chart on return.
QImage Chart::toImage(const QSize& size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(m_style.outside);
    if (size.isEmpty()) return image;
    QGraphicsScene scene;
    QChart* chart = build(QSizeF(size), nullptr);
    placeInScene(scene, chart, QSizeF(size));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    scene.render(&p, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// False if the file could not be written, and also for an empty size, which gives an image with
// nothing to save.
bool Chart::savePng(const QString& path, const QSize& size) const { return toImage(size).save(path, "PNG"); }

// Lays the chart out at its screen size and then scales it, so paper shows the same arrangement as
// the screen. A chart of 1000 by 500 on a target of 2000 by 1400 is enlarged twice, not 2.8 times,
// to keep its proportions. The caller's painter gets its settings back.
void Chart::paint(QPainter& painter, const QRectF& target) const {
    const QSizeF size(chartSize());
    QGraphicsScene scene;
    QChart* chart = build(size, nullptr);
    placeInScene(scene, chart, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, target, QRectF(QPointF(0, 0), size), Qt::KeepAspectRatio);
    painter.restore();
}

void Chart::print(QPrinter* printer) const {
    // Set before the painter starts, because the orientation cannot be changed for a page already
    // being painted.
    printer->setPageOrientation(QPageLayout::Landscape);
    QPainter painter(printer);
    // Only the size of the printable area is used: the painter's origin already stands at that
    // area's corner.
    const QRectF page(QPointF(0, 0), QSizeF(printer->pageLayout().paintRectPixels(printer->resolution()).size()));
    paint(painter, page);
}

bool Chart::printToPdf(const QString& path) const {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    print(&printer);
    // The painter inside print() has finished by now, so the file is measured after the whole
    // document has been written.
    return QFileInfo(path).size() > 0;
}

void Chart::printPreview(QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog dialog(&printer, parent ? parent : this);
    // The preview asks for its pages through this signal, and each request builds and paints a new
    // chart.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { print(p); });
    execPrintPreview(dialog);
}

// Gives for instance "[A] Día 3: 12" for series A. A missing value leaves nothing after the colon,
// even where its bar is drawn as 0; a point without a label is counted from 1.
QString Chart::pointTip(int series, int point) const {
    if (series < 0 || series >= seriesCount()) return {};
    const Series& s = m_series[size_t(series)];
    const QString value = point >= 0 && point < s.values.size() && s.values[point] ? valueText(*s.values[point]) : QString();
    const QString label = point >= 0 && point < m_labels.size() ? m_labels[point] : QString::number(point + 1);
    return u'[' + s.name + QStringLiteral("] Día ") + label + QStringLiteral(": ") + value;
}

// Where double clicks on a chart shown by render() arrive. The signal carries the label as well as
// the indexes, with the position's number counted from 1 where there is no label.
void Chart::activatePoint(int series, int point) {
    if (series < 0 || series >= seriesCount() || point < 0) return;
    const QString label = point < m_labels.size() ? m_labels[point] : QString::number(point + 1);
    emit pointDoubleClicked(label, m_series[size_t(series)].name, series, point);
}

}  // namespace pellavo::ui

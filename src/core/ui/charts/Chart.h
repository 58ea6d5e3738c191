// Chart panel of the screens: bars, stacked bars, lines, areas, markers and
// pies over x labels, with the framed look the screens share (tinted
// background with rounded corners, boxed title, legend along the top, white
// plot area with grey grid). The screen gives the data; render() draws it.
// Pie centre and radius are pixels of the chart.
#pragma once
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPrinter;
class QImage;

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
QT_END_NAMESPACE

namespace pellavo::ui {

enum class ChartKind {
    Line,        // one line per series
    Bar,         // bars of all Bar series side by side at each label
    StackedBar,  // bars of all StackedBar series piled up
    Area,        // filled down to zero
    Scatter,     // markers only
    Pie          // one sector per label; the last Pie series is drawn
};

enum class MarkerShape { Circle, Square, Diamond, TriangleUp, TriangleDown, Star, Pentagon, Cross };

// A missing value (std::nullopt) draws nothing at that label.
using ChartValues = QList<std::optional<double>>;

// Colour from an RGB number 0xRRGGBB.
QColor chartColor(quint32 rgb);

struct ChartStyle {
    QColor background = chartColor(0xEEEEFF);
    bool metallicBackground = false;  // a vertical sheen over the background colour
    QColor border = chartColor(0x000000);
    QColor outside = chartColor(0xFFFFFF);  // beyond the rounded corners
    int cornerRadius = 10;

    QColor plotBackground = chartColor(0xFFFFFF);
    QColor plotAlternate;  // alternate bands of the value axis; invalid = none
    QColor gridColor = chartColor(0xCCCCCC);
    bool dashedGrid = false;
    int axisLineWidth = 1;
    // Numbers drawn on the chart (axis and point labels) carry the mark
    // between thousands; off for values that are codes rather than
    // quantities, such as times written as hours x 100 + minutes.
    bool thousandsMark = true;

    QFont titleFont;
    QColor titleBox = chartColor(0xCCCCFF);
    QColor titleEdge = chartColor(0x000000);
    QFont legendFont;
    QFont axisTitleFont;

    int lineWidth = 3;
    qreal barWidth = 0.8;  // of the room of one label
    bool barLighting = false;

    ChartStyle();
};

struct PieOptions {
    QPointF center{350, 300};  // pixels from the chart's top left
    qreal radius = 140;
    qreal startAngle = 135;  // degrees, clockwise from 12 o'clock
    bool labelsOutside = true;
};

class Chart : public QWidget {
    Q_OBJECT
public:
    explicit Chart(QWidget* parent = nullptr);
    ~Chart() override;

    // Forgets the data, titles and options (the style stays).
    void clear();

    void setTitle(const QString& title) { m_title = title; }
    QString title() const { return m_title; }
    void setXTitle(const QString& title) { m_xTitle = title; }
    QString xTitle() const { return m_xTitle; }
    void setYTitle(const QString& title) { m_yTitle = title; }
    QString yTitle() const { return m_yTitle; }

    void setXLabels(const QStringList& labels) { m_labels = labels; }
    const QStringList& xLabels() const { return m_labels; }
    void setXLabelAngle(int degrees) { m_labelAngle = degrees; }

    // Adds a series; values are matched to the x labels by position. Returns
    // the series' number, from 0.
    int addSeries(const QString& name, const ChartValues& values, quint32 rgb, ChartKind kind = ChartKind::Line);
    int addSeries(const QString& name, const QList<double>& values, quint32 rgb, ChartKind kind = ChartKind::Line);
    int seriesCount() const { return int(m_series.size()); }
    QString seriesName(int series) const;
    ChartKind seriesKind(int series) const;
    QColor seriesColor(int series) const;
    const ChartValues& seriesValues(int series) const;
    void setMarker(int series, MarkerShape shape, int size = 13);
    void setDataLabels(int series, bool on);
    void setDataLabels(bool on);  // every series

    // Value axis from min to max; otherwise it fits the data (0 included).
    void setYRange(double min, double max);
    void clearYRange();
    void setLegendVisible(bool on) { m_legendVisible = on; }

    ChartStyle& style() { return m_style; }
    const ChartStyle& style() const { return m_style; }
    PieOptions& pieOptions() { return m_pie; }

    // Builds the chart shown from the data given so far.
    void render();

    // The chart drawn at a size of its own, independent of the widget.
    QImage toImage(const QSize& size) const;
    bool savePng(const QString& path, const QSize& size) const;
    // Draws the chart, at its on-screen size, into target (vector output).
    void paint(QPainter& painter, const QRectF& target) const;
    // One landscape page with the chart fitted to it.
    void print(QPrinter* printer) const;
    bool printToPdf(const QString& path) const;
    void printPreview(QWidget* parent = nullptr);

    // "[series] Día label: value", the hint of a point.
    QString pointTip(int series, int point) const;

    // Reports a double click on a point (bar, marker or sector).
    void activatePoint(int series, int point);

    QChartView* view() const { return m_view; }

signals:
    void pointDoubleClicked(const QString& xLabel, const QString& seriesName, int series, int point);

private:
    struct Series {
        QString name;
        ChartValues values;
        QColor color;
        ChartKind kind = ChartKind::Line;
        MarkerShape marker = MarkerShape::Circle;
        int markerSize = 13;
        bool dataLabels = false;
    };
    class Builder;
    friend class Builder;

    // A new chart of that size; with a target, its points report to it.
    QChart* build(const QSizeF& size, Chart* target) const;
    QSize chartSize() const;

    ChartStyle m_style;
    PieOptions m_pie;
    QString m_title, m_xTitle, m_yTitle;
    QStringList m_labels;
    std::vector<Series> m_series;
    std::optional<std::pair<double, double>> m_yRange;
    int m_labelAngle = 0;
    bool m_legendVisible = true;
    QChartView* m_view = nullptr;
};

}  // namespace pellavo::ui

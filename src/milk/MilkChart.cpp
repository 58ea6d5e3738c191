/*
 * Turns date-ordered production rows into one line per activity over a shared daily axis, then
 * draws them. The first function only builds data and the second only touches the chart, so the
 * day arithmetic can be checked without a widget.
 */
#include "milk/MilkChart.h"

#include <QtCore/QRandomGenerator>
#include <algorithm>
#include <QtGui/QFont>

#include "core/vb/Format.h"

namespace pellavo::milk {

ProductionChart productionChart(const std::vector<ChartRow>& rows) {
    ProductionChart out;
    if (rows.empty()) return out;
    // The range comes from the end rows, so rows must arrive sorted by date; otherwise those
    // outside it are dropped.
    const QDate first = rows.front().date, last = rows.back().date;
    out.title = QStringLiteral("Promedio de Produccion Diaria desde ") + Format(first, QStringLiteral("dd/mm/yyyy")) +
                QStringLiteral(" hasta ") + Format(last, QStringLiteral("dd/mm/yyyy"));
    // Both ends count: the 1st to the 3rd gives 2 + 1 = 3 labels.
    const qint64 days = first.daysTo(last) + 1;
    for (qint64 i = 0; i < days; ++i) out.labels << Format(first.addDays(i), QStringLiteral("dd/mm/yyyy"));

    for (const ChartRow& r : rows) {
        auto it = std::find_if(out.series.begin(), out.series.end(),
                               [&](const ProductionSeries& s) { return s.activity == r.activity; });
        if (it == out.series.end()) {
            out.series.push_back({r.activity, ui::ChartValues(days)});
            // push_back may reallocate, so the iterator is taken again.
            it = out.series.end() - 1;
        }
        // With values at days 0 and 3, day 3 zeroes days 2 and 1 and stops at 0; days after an
        // activity's last row stay unset.
        const qint64 at = first.daysTo(r.date);
        if (at < 0 || at >= days) continue;  // outside the listed range
        // Days before this row that the activity has not filled yet get 0.
        for (qint64 i = at - 1; i >= 0 && !(*it).values[i].has_value(); --i) (*it).values[i] = 0.0;
        (*it).values[at] = CDbl(r.average);
    }
    return out;
}

void drawProductionChart(ui::Chart& chart, const ProductionChart& data, const std::function<quint32()>& colour) {
    chart.clear();
    ui::ChartStyle& s = chart.style();
    QFont titulo(QStringLiteral("Times New Roman"), 15);
    titulo.setBold(true);
    titulo.setItalic(true);
    s.titleFont = titulo;
    QFont leyenda(QStringLiteral("Arial"), 9);
    leyenda.setBold(true);
    s.legendFont = leyenda;
    s.axisTitleFont = QFont(QStringLiteral("Arial"), 8);
    s.lineWidth = 3;
    chart.setTitle(data.title);
    chart.setYTitle(QStringLiteral("Comparativo"));
    chart.setXLabels(data.labels);
    // The colour function runs once per series; without one, lines are black.
    for (const ProductionSeries& se : data.series)
        chart.addSeries(se.activity, se.values, colour ? colour() : 0x000000, ui::ChartKind::Line);
    chart.render();
}

quint32 randomSeriesColour() {
    auto* g = QRandomGenerator::global();
    // bounded(256) yields 0 to 255, so each part fits its byte.
    const quint32 r = g->bounded(256), v = g->bounded(256), a = g->bounded(256);
    return (r << 16) | (v << 8) | a;
}

}  // namespace pellavo::milk

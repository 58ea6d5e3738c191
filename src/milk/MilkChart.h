// The production chart of the milk screen: one line per activity with the
// litres per head of each day of the listed range, read from the list's
// day/activity rows as they are shown. A day an activity has no row before
// its last row gets 0; days after its last row get no value.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <vector>

#include "core/ui/charts/Chart.h"

namespace pellavo::milk {

struct ChartRow {
    QDate date;
    QString activity;
    QString average;  // as the list shows it ("#,##0.0", locale marks)
};

struct ProductionSeries {
    QString activity;
    ui::ChartValues values;  // one per day label
};

struct ProductionChart {
    QString title;
    QStringList labels;  // every day from the first row's to the last row's
    std::vector<ProductionSeries> series;  // in order of first appearance
};

// The chart's data; empty (no labels) for no rows. A shown average that is
// not a number raises error 13.
ProductionChart productionChart(const std::vector<ChartRow>& rows);

// Draws it on chart, each series in a colour 0xRRGGBB from colour.
void drawProductionChart(ui::Chart& chart, const ProductionChart& data, const std::function<quint32()>& colour);

// Red, green and blue each at random from 0 to 255.
quint32 randomSeriesColour();

}  // namespace pellavo::milk

// The audit's comparison chart: prescribed against recorded kilograms of the
// view the grid shows, one point per day (grid grouped by "Fecha") or per
// group, read from the "TOTAL GRUPAL" rows of the grouped grid in one walk.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>
#include <vector>

#include "core/ui/charts/Chart.h"

namespace pellavo::ui {
class ReportGrid;
}

namespace pellavo::audit {

enum class AuditView;

// Item index of the "Fecha" column: grouping by it charts one point a day.
constexpr int kColumnaFecha = 1;

struct AuditChartSeries {
    QString name;  // the column's caption
    int column = 0;
    quint32 rgb = 0;
    ui::ChartValues values;  // one per label; labels after the last total have none
};

struct AuditChartData {
    QString title;
    QString xTitle;  // caption of the last grouping column; "" ungrouped
    QString yTitle;
    bool perDay = false;
    QStringList labels;
    std::vector<AuditChartSeries> series;
};

// The three columns charted in a view: prescribed, then suggested (or
// loaded) and real (or unloaded); blue, red and green.
std::array<int, 3> columnasGrafico(AuditView v);

// "Comparativo por: " and " - " + each filter text that is neither empty
// nor "Todos..." (herd, recipe, shift, scenario, operator in that order);
// "Comparativo" when none is.
QString tituloGrafico(const QStringList& filtros);

// Reads the chart from the grid as it stands. columnaAgrupada is the item
// index the grid is grouped by (1 per day, else per group). Raises VbError
// when the grid cannot be charted (no labels; a group whose first row is no
// record; a total whose day or group matches no label left), so that the
// chart shown stays as it was.
AuditChartData calcularGrafico(const ui::ReportGrid& grid, AuditView v, int columnaAgrupada, const QDate& desde,
                               const QDate& hasta, const QStringList& filtros);

// Puts the data into the chart widget and draws it.
void dibujarGrafico(ui::Chart& chart, const AuditChartData& data);

}  // namespace pellavo::audit

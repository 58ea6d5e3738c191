// The chart page of the report window: the grid's result drawn as lines,
// bars or a pie, read from the grid as the fill and the group totals left
// it (never from the database), and the trip audit opened for the day of a
// chart point or of a grid row.
//
// The x positions are, by mode:
// - grouped days / ungrouped days: every day of the window's range;
// - grouped groups: the groups of the grid (its innermost grouping level);
// - ungrouped runs: the runs of equal texts in the grid's first column.
// A grouped grid gives its values through its "TOTAL GRUPAL" rows; an
// ungrouped one through its records, summed (or averaged) per run.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <vector>

#include "core/ui/charts/Chart.h"

class QWidget;

namespace pellavo::ui {
class ReportGrid;
class ReportRecord;
}  // namespace pellavo::ui

namespace pellavo::reports {

// What a drawing reads from the window besides the grid.
struct ChartRequest {
    QString titulo;        // the window caption: the chart's title
    QString tipo;          // CmbTipo: "Lineas", "Barras", "Torta" (exactly); anything else draws nothing
    QString agrupadoPor;   // CmbColum: "Sin Agrupar", or the grouping column's caption
    int columnaGrupo = 0;  // Columna_Grupo: item index of the grouping column
    QDate desde, hasta;    // DTdesde, DThasta
    QList<int> columnas;   // item data (grid column indexes) of the selected ListY entries, in list order
};

enum class ChartXMode { GroupedDays, GroupedGroups, UngroupedDays, UngroupedRuns };

struct ChartData {
    ChartXMode mode = ChartXMode::UngroupedRuns;
    QStringList labels;          // x labels; days as dd/MM/yyyy
    QList<int> columns;          // the series' grid columns
    QStringList names;           // the series' names: their columns' captions
    std::vector<ui::ChartValues> values;  // one list per series, one slot per label
};

// Group total rows as the chart finds them: the record's mark when the
// group totals put one on it, else "TOTAL GRUPAL" in the first cell (the
// second when the grid is grouped by its first column).
bool isChartTotalRow(const ui::ReportRecord* record, int columnaGrupo);

// The labels and the value lists of one drawing. Raises a VbError when the
// drawing stops: no label at all (a range ending before it starts, an
// ungrouped grid without rows, a "grouped" grid without group rows while
// the x axis does not show days), or a total or run whose day or label is
// not among the slots left (out of range or out of order). A grouping value
// or run key that is no date counts as the current day; a cell text that is
// no number is left out of its run's sum but still counts for an average.
ChartData chartData(const ui::ReportGrid& grid, const ChartRequest& request);

// Graficar_Reporte and the double clicks, with the state of one window.
class ReportChart {
public:
    // Draws the chart from the grid. Returns true when the drawing got to
    // its end (the caller then hides its wait frame); a drawing that stops
    // leaves the chart as it was and shows no message.
    bool draw(const ui::ReportGrid& grid, ui::Chart& chart, const ChartRequest& request);

    // Double click on a chart point with its x label: the trip audit, for
    // that day when the x axis last showed a column named "fecha", else
    // for the audit's own default range. Errors are reported in a box.
    void pointDoubleClicked(const QString& xLabel, QWidget* owner) const;

    // Caption of the last grouping column of the last line or bar drawing
    // of a grouped grid; empty until then.
    QString Titulo_Eje_X;
};

// Double click on a grid row: the trip audit for the day in the row's first
// column captioned "fecha" (any case), or for today when there is none.
void rowDoubleClicked(const ui::ReportGrid& grid, int row, QWidget* owner);

}  // namespace pellavo::reports

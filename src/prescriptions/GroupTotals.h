// The group-total pass of the analysis grids: one walk over the grouped
// rows that hands every group of records (the lowest grouping level) to the
// caller, and the day totals of the recipe comparison built on it. A group
// that already holds a total row gets no second one, so a second pass over
// the same grid adds nothing.
#pragma once
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <vector>

namespace pellavo::ui {
class ReportGrid;
class ReportRecord;
class ReportRow;
}  // namespace pellavo::ui

namespace pellavo::prescriptions {

// Marker of the total rows: a row whose label cell contains it is one.
inline const QString kTotalGrupal = QStringLiteral("TOTAL GRUPAL");

// A kilogram value as a cell or a query holds it: a number as it is; a text
// read in the user's locale without its thousands separator (every ","
// dropped first when the decimal separator is ","). Null or a text that is
// no number raises the conversion error.
double kilos(const QVariant& value);

// The figure as "#,##0" (decimals 0) or "#,##0.00" (decimals 2) writes it
// in the user's locale, rounded half away from zero; quick enough for the
// tens of thousands of cells of a long range.
QString kilosTexto(double value, int decimals = 0);

bool isTotalRow(const ui::ReportRecord* record, int labelCell);
// Takes every top-level record whose label cell marks a total out of the
// grid's records; returns how many went. The rows change at the next
// populate.
int removeTotalRows(ui::ReportGrid& grid, int labelCell);

// Visits, in display order, every group row whose children are records
// (whatever its level and whether it is expanded), with those records.
void forEachRecordGroup(const ui::ReportGrid& grid,
                        const std::function<void(const ui::ReportRow& group,
                                                 const std::vector<ui::ReportRecord*>& records)>& visit);

// Record rows of the grid in display order, group rows left out, collapsed
// groups included.
std::vector<ui::ReportRecord*> recordsInDisplayOrder(const ui::ReportGrid& grid);

// Cells of a total row of the recipe comparison.
struct DayTotalCells {
    int key = 0;        // the grouped day, copied from the group's last record
    int label = 1;      // "TOTAL GRUPAL - " + the day
    int hidden = 2;     // copied from the last record, written in white
    int prescribed = 3;
    int real = 4;
    int difference = 5;
    int percent = 6;
    int count = 7;
};

// Adds one total row to every group of records that has none: the sums of
// the prescribed and real cells, the difference in whole kilograms and in
// percent of the prescribed, every cell bold. The caller populates the grid
// once afterwards. Returns how many rows were added. A kilogram cell that
// is no number raises its error (rows added before it stay).
int addDayTotals(ui::ReportGrid& grid, const DayTotalCells& cells = {});

}  // namespace pellavo::prescriptions

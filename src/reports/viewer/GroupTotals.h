// Group totals of the report grids: a "TOTAL GRUPAL" record under every
// innermost group of a grouped grid, with the group's sums, averages and
// equation results; the footers of the equation columns; and the summary
// view that keeps only the total records.
//
// Grid columns are taken to show the item of their own position (column i
// shows item i), as the report windows build them. Total records are known
// by a mark on the record, not by their caption: a pass over groups that
// already hold one adds nothing, the sums never take an old total in, and
// the removal finds the records of any earlier grouping.
//
// Nothing here repopulates the grid: the caller populates once after a step.
#pragma once
#include <QtCore/QString>
#include <functional>

#include "reports/viewer/ReportFill.h"

namespace pellavo {
class VbError;
}
namespace pellavo::ui {
class ReportColumn;
class ReportGrid;
class ReportRecord;
}  // namespace pellavo::ui

namespace pellavo::reports {

inline const QString kTotalGrupal = QStringLiteral("TOTAL GRUPAL");
// The caption of the total rows of a result cut at the row bound.
inline const QString kTotalGrupalParcial = QStringLiteral("TOTAL GRUPAL PARCIAL");


enum class TipoColumna { Simple, Suma, Promedio, Ecuacion };

// Report window: the kind is the header icon (10, 11, 12; any other plain),
// the equation the column's tag.
TipoColumna tipoPorIcono(const ui::ReportColumn& columna);
// Dynamic report window: "'" in the caption gives a sum, else "^" an
// average; no equations.
TipoColumna tipoPorTitulo(const ui::ReportColumn& columna);

struct ReglasTotales {
    std::function<TipoColumna(const ui::ReportColumn&)> tipo = tipoPorIcono;
    // Plain cells of a total row when the first column is not grouped (those
    // of the grouping columns always take the group's value):
    // false (report window): a text holding "/" or ":" becomes a date when it
    //   reads as one, else it stays as it is;
    // true (dynamic report window): such a text must be a date (else error
    //   13), otherwise a text whose leading number is above 0 becomes that
    //   number, otherwise the value stays.
    bool numeroInicial = false;
    // The caption of the title cell.
    QString titulo = kTotalGrupal;
};

bool esTotalGrupal(const ui::ReportRecord* registro);
// The mark that makes a record a total record.
void marcarTotalGrupal(ui::ReportRecord* registro);

// Removes every top-level total record; returns how many went.
int quitarTotalesGrupales(ui::ReportGrid& grid);

// The cell that carries "TOTAL GRUPAL": the second when the first column is
// one of the grouping columns (it then holds the group's value), else the
// first.
int celdaTitulo(const ui::ReportGrid& grid);

// Appends one total record to every innermost group (a group row whose
// children are records, at any level and whether expanded or not) that has
// none, as the grid's rows stand now. Cells, one per column:
// - the title cell: "TOTAL GRUPAL" (when the first column is grouped, only
//   if the second is a plain column: a total column keeps its total there);
// - a grouping column: the group's own value, so the row stays in its group;
// - a sum column: the sum of the group's non-empty cells, "#,##0.00";
// - an average column: that sum over the number of non-empty cells, 0 when
//   there is none, "#,##0.00";
// - an equation column: its equation over the row's other cells, worked out
//   after the sums and averages and left to right, "#,##0.00". A reference to
//   its own column, a later equation column or a column the grid lacks is an
//   error (13), as is one to a cell that is no number;
// - any other column: the group's last record's cell (see ReglasTotales).
// Every cell bold, black under the title and the total columns and white
// elsewhere. A group whose cell raises keeps its appended record, marked,
// with the cells filled so far and no bold or colour. With errorDeGrupo
// given and the first column not grouped, that error goes to it and the
// pass goes on with the next group; otherwise it is raised and ends the
// pass (the records added so far stay). Returns how many records it added.
int agregarTotalesGrupales(ui::ReportGrid& grid, const ReglasTotales& reglas = {},
                           const std::function<void(const VbError&)>& errorDeGrupo = {});

// Footers of the equation columns, from left to right: each equation over
// the other columns' footer texts (a reference to its own column, a later
// equation column or a missing column raises 13), written with "#,##0.00"
// and right-aligned. A division by zero makes the footer 0,00; any other
// error is raised and leaves the later footers as they were.
void calcularPiesEcuacion(ui::ReportGrid& grid, const ReglasTotales& reglas = {});

// The summary view: no grouping; the columns captioned columnaAgrupada
// shown; every record that is not a total record removed; the cells of those
// columns and of any column captioned exactly "Fecha" made black. Nothing
// when the grid has no records. Returns false then.
bool vistaResumida(ui::ReportGrid& grid, const QString& columnaAgrupada);

}  // namespace pellavo::reports

// What both report windows do to a filled grid: the kinds of its columns
// and the "TOTAL GENERAL" footer of its sum and average columns.
#pragma once
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <optional>
#include <vector>

#include "reports/designer/ReadOnlySql.h"  // kTotalParcial

namespace pellavo::ui {
class ReportGrid;
class ReportColumn;
}  // namespace pellavo::ui

namespace pellavo::reports {

// Header icons that record a column's kind in the report window.
namespace icono {
constexpr int Suma = 10;
constexpr int Promedio = 11;
constexpr int Ecuacion = 12;
}  // namespace icono

// How the footer totals a column.
enum class Totaliza {
    Nada,
    Suma,
    Promedio,        // sum / non-empty cells
    PromedioDiario,  // sum / days of the date range
};

// Per grid column (by position), from the header icons: 10 sums, 11
// averages, per day when the caption holds "-"; anything else nothing.
std::vector<Totaliza> totalesPorIcono(const ui::ReportGrid& grid);

// A cell as a number: a number value as it is, a text read in the user's
// locale ("1.234,50" is 1234.5 where "," is the decimal mark). Empty text or
// a null gives nullopt; a text that is no number raises 13.
std::optional<double> numeroDeCelda(const QVariant& value, const QString& text);

// Writes the footer: "TOTAL GENERAL" under the first column, then under
// every summed or averaged column its total over the top-level records
// (child rows do not count; empty cells are neither summed nor counted),
// right-aligned, with "#,##0.00" in the user's locale. An average of no
// cell is 0; a per-day average divides by dias, and is 0 when dias < 1 (a
// range ending before it starts). Other footers are left as they are.
// Raises 13 for a cell that is no number.
// The first column's caption is `rotulo`: "TOTAL GENERAL", or "TOTAL
// PARCIAL" for a result cut at the row bound.
void escribirTotalGeneral(ui::ReportGrid& grid, const std::vector<Totaliza>& kinds, int dias,
                          const QString& rotulo = QStringLiteral("TOTAL GENERAL"));

// "#,##0.00" in the user's locale.
QString formatoTotal(double value);

// A formatted number in the form equations read: "." decimals, no grouping.
QString numeroParaEcuacion(const QString& text);

}  // namespace pellavo::reports

/*
 * Describes the category grid to the small editor base and passes its loads and saves on to the
 * category functions. Edits reach the row through editCell, which keeps names as typed and turns
 * the daily gain into a number.
 */
#include "herds/FrmCategorias.h"

#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "herds/Categorias.h"
#include "herds/HerdValues.h"

namespace pellavo::herds {

FrmCategorias::FrmCategorias(QWidget* parent) : SmallEditorScreen(QStringLiteral("FrmCategorias"), parent) {}

std::vector<FrmCategorias::ColumnSpec> FrmCategorias::columns() const {
    return {{QStringLiteral("ID"), 40, false, false, false},
            {QStringLiteral("Descripción"), 250, true, false, false},
            {QString(), kButtonColumnWidth, false, false, true},
            {QString(), kButtonColumnWidth, false, false, true},
            {QStringLiteral("Engorde/dia"), 125, true, true, false}};
}

QVariantList FrmCategorias::cells(const ui::EditorRow& row) const {
    return {row.idText(), row.value(CatNombre).toString(), QString(), QString(),
            Format(row.value(CatEngorde), k2)};
}

// A new category starts with an empty name and a null gain, in the order of the stored fields.
QVariantList FrmCategorias::newValues() const { return {QString(), QVariant()}; }

void FrmCategorias::editCell(ui::EditorRow& row, ui::ReportValueChange& change) {
    const QString texto = change.newValue.toString();
    switch (change.column) {
    case ColDescripcion:
        // A name keeps its points.
        row.setValue(CatNombre, texto);
        break;
    case ColEngorde: {
        // A number: a point typed is the decimal mark; what is no number
        // counts as 0. It keeps the two decimals it shows.
        const QString mostrado = Format(readTypedNumber(texto).value_or(0.0), k2);
        // The text is shown and its own value stored, so that the row and the grid agree: 0.456
        // typed is kept as 0.46, not as 0.456 under a cell that reads 0.46.
        change.newValue = mostrado;
        row.setValue(CatEngorde, CDbl(mostrado));
        break;
    }
    default:
        change.cancel = true;
    }
}

void FrmCategorias::readRows(db::Connection& conn, ui::EditorRows& rows) { Leer_Categorias(conn, rows); }

void FrmCategorias::writeRows(db::Connection& conn, ui::EditorRows& rows) { Grabar_Categorias(conn, rows); }

}  // namespace pellavo::herds

// The three small catalogues of ids and descriptions that the catalogue
// editor keeps: activities (actividad), feeding scenarios (escenarios) and
// shifts (turnos). Trips keep their shift by its description, so renaming
// a shift renames it in the planned trips too.
#pragma once
#include <QtCore/QString>

namespace pellavo::db {
class Connection;
}

namespace pellavo::ui {
class EditorRows;
}

namespace pellavo::herds {

// The table the catalogue editor edits for a Tabla_Catalogo, in lower case
// ("actividad", "escenarios" or "turnos"; the case of the given name does
// not matter); "" for any other name, which the editor refuses.
QString Tabla_De_Catalogo(const QString& tablaCatalogo);

// Value of a catalogue row in the copy: its description.
enum CatalogoValor { CatalogoDescripcion = 0 };

// Every row of the table (one of the three), in the table's own order; an
// empty table gives one new row.
void Leer_Catalogo(db::Connection& conn, const QString& tabla, ui::EditorRows& rows);

// Writes the copy in one transaction: deleted rows go (whatever still names
// them), every stored row is rewritten, new rows with a description are
// added. For shifts, the planned trips whose shift is the old description
// of a renamed shift take the new one; trips whose text no shift has keep
// it. The renames go through a name of their own first, so that swapping
// two shifts' names swaps their trips instead of merging them. Two shifts
// may share a description: renaming one renames the trips of both. Raises
// on a failure, with nothing written.
void Grabar_Catalogo(db::Connection& conn, const QString& tabla, ui::EditorRows& rows);

}  // namespace pellavo::herds

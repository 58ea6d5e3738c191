// The animal categories (categorias_hacienda) as their editor reads and
// writes them, through the small editors' working copy. Names go in bound,
// as typed.
#pragma once

namespace pellavo::db {
class Connection;
}

namespace pellavo::ui {
class EditorRows;
}

namespace pellavo::herds {

// Values of a category in the copy: the name (text) and the daily gain
// (a number, or Null when it has none).
enum CategoriaValor { CatNombre = 0, CatEngorde = 1 };

// Every stored category, in the table's own order; an empty table gives
// one new row.
void Leer_Categorias(db::Connection& conn, ui::EditorRows& rows);

// Writes the copy in one transaction: deleted categories go, every stored
// one is rewritten, new ones with a name are added. Raises on a failure,
// with nothing written.
void Grabar_Categorias(db::Connection& conn, ui::EditorRows& rows);

}  // namespace pellavo::herds

// The leftover feeds (alimentos rows with sobrante true) and the herds that
// produce each (sobrantes_x_rodeos), as their editor reads and writes them.
#pragma once
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::ui {
class EditorRows;
}

namespace pellavo::planning {

// Values of a leftover in the editor's copy: its description (text), its
// dry matter (a number, or Null) and its herds (a QVariantList of
// QStringList{herd id, herd description}, in order).
enum SobranteValor { SobDescripcion = 0, SobMs = 1, SobRodeos = 2 };

struct RodeoSobrante {
    QString id, descripcion;
};

// Every leftover in the table's order, each with the herds that still
// exist among its rows; an empty table gives one new row ("", MS 1).
void Leer_Sobrantes(db::Connection& conn, ui::EditorRows& rows);

// Every herd, in the numeric order of its id.
std::vector<RodeoSobrante> Leer_Rodeos_Sobrante(db::Connection& conn);

// Writes the copy in one transaction: deleted leftovers go with their
// herd rows; every stored leftover is rewritten (description, dry matter,
// 0 when empty, sobrante true); new ones with a description are added;
// the herd rows of every leftover written are replaced by its herds, in
// order. A new leftover without a description is not stored, nor its herds.
void Grabar_Sobrantes(db::Connection& conn, ui::EditorRows& rows);

}  // namespace pellavo::planning

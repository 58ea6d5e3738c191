// The pens (corral) as their editor reads and writes them, each with its
// activity (actividad.id). Names go in bound, as typed.
#pragma once
#include <QtCore/QString>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::ui {
class EditorRows;
struct EditorRow;
}  // namespace pellavo::ui

namespace pellavo::herds {

struct Actividad {
    qint64 id = 0;
    QString descripcion;
};

// Every activity, ordered by description.
std::vector<Actividad> Leer_Actividades(db::Connection& conn);

// What a pen whose activity is missing shows.
inline const QString kSinActividad = QStringLiteral("Sin Actividad");

// Values of a pen in the copy: its name (text) and its activity's id (a
// number, or Null when it has none).
enum CorralValor { CorralNombre = 0, CorralActividad = 1 };

// Every stored pen, in the table's own order; an empty table gives one new
// row.
void Leer_Corrales(db::Connection& conn, ui::EditorRows& rows);

// The first pen the save would store without an activity (a stored pen, or
// a new one with a name); nullptr when every one has its activity. The
// screen refuses the save while there is one.
const ui::EditorRow* Corral_Sin_Actividad(const ui::EditorRows& rows);

// Writes the copy in one transaction: deleted pens go (whatever herds stand
// in them), every stored pen is rewritten, new pens with a name are added.
// Raises on a failure, or when a pen has no activity, with nothing written.
void Grabar_Corrales(db::Connection& conn, ui::EditorRows& rows);

}  // namespace pellavo::herds

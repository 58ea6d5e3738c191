// The logged corrections of one record, as the change-history viewer lists
// them. The audit appends them to historial_modificaciones.
#pragma once
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::recipes {

struct Modificacion {
    QVariant fecha;  // the day, as stored
    QString hora;    // the time, as text
    QString usuario;
    QString descripcion;
    QString valAnt;
    QString valAct;
    // The day as "dd/mm/yyyy", a blank and the time.
    QString fechaHora() const;
};

// The changes of the record whose table is `tabla` and whose id is `id` (the
// caller's text), newest day first; a day's changes in the order they were
// logged. An id that is not a whole number names no record: nothing is
// listed. Raises when the query fails.
std::vector<Modificacion> Leer_Historial(db::Connection& conn, const QString& tabla, const QString& id);

}  // namespace pellavo::recipes

// Whether a row of alimentos may be deleted, and its deletion.
#pragma once
#include <QtCore/QString>

namespace pellavo::db {
class Connection;
}

namespace pellavo::feeds {

// Verificar_Eliminar: empty when the row may be deleted, otherwise a
// sentence naming the first thing found that holds it. The kinds "Alimento"
// and "Concentrado" (exactly so) look at recipes, compositions, stock
// movements, purchase lots and trip readings, in that order; any other kind
// looks at nothing. Tables not yet in the database are passed over.
QString Verificar_Eliminar(db::Connection& conn, qint64 id, const QString& tipo);
QString Verificar_Eliminar(qint64 id, const QString& tipo);  // Conexion_Principal

// Deletes a row of alimentos and its prices, inside the caller's transaction.
void Eliminar_Alimento(db::Connection& conn, qint64 id);

}  // namespace pellavo::feeds

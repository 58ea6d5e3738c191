// Writes of many rows in few statements, with bound values only. Table and
// column names are the caller's own text, never input.
#pragma once
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <utility>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::feeds {

// Bound values per statement; within what SQLite and MySQL take.
inline constexpr int kValoresPorSentencia = 8000;

// delete from <tabla> where <columna> in (...), in chunks.
void borrarEnLista(db::Connection& conn, const QString& tabla, const QString& columna, const QVariantList& valores);
// Multi-row insert into <tabla> (<columnas>), rows in the given order.
void insertarFilas(db::Connection& conn, const QString& tabla, const QString& columnas,
                   const std::vector<QVariantList>& filas);
// update <tabla> set <columna> = case <clave> when ... end where <clave> in (...).
void actualizarPorId(db::Connection& conn, const QString& tabla, const QString& clave, const QString& columna,
                     const std::vector<std::pair<QVariant, QVariant>>& valores);

}  // namespace pellavo::feeds

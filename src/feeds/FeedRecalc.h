// What follows a change of one feed: the recipes that use it and the
// concentrates and mixes that contain it. Each operation reads what it needs
// in a few queries, works in memory and writes back in one transaction
// (a savepoint inside the caller's).
#pragma once
#include <QtCore/QString>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::feeds {

// Recalcular_Recetas: after a feed's dry matter changed (its alimentos row
// already holds the new value). Lines are chosen by the feed id when it is
// above 0, else by the concentrate id (a concentrate is a line's id_alim
// too); with neither, nothing happens. For each line of the feed: in a
// recipe whose as-fed amounts are fixed (ms off) the line's kg of dry matter
// become new dry matter x as fed and every share of the recipe is worked out
// again; a recipe with a nominal has its water line moved by Calcular.
// Raises (writing nothing) when a recipe's dry matter adds up to 0 or a
// value is empty; the caller rolls back.
void Recalcular_Recetas(db::Connection& conn, double nuevaMs, qint64 idAlimento, qint64 idConcentrado = 0);
void Recalcular_Recetas(double nuevaMs, qint64 idAlimento, qint64 idConcentrado = 0);  // Conexion_Principal

// A concentrate or mix that could not be recalculated.
struct FalloConcentrado {
    qint64 id = 0;
    QString descripcion;
    int numero = 0;
    QString error;
};

// Modificar_Concentrados: recalculates every concentrate with a composition
// row naming the feed, then every mix. A concentrate defined by dry-matter
// amounts gets its as-fed proportions again; each gets its dry matter as the
// proportion-weighted mean of its components'. An empty composition keeps its
// dry matter. One that cannot be computed keeps its composition and dry
// matter, the rest are finished and written, and then the failures are raised
// together (the number of the first), so that the caller rolls back.
void Modificar_Concentrados(db::Connection& conn, qint64 idAlimento);
void Modificar_Concentrados(qint64 idAlimento);  // Conexion_Principal

// Text of the error raised for failures.
QString textoFallos(const std::vector<FalloConcentrado>& fallos);

}  // namespace pellavo::feeds

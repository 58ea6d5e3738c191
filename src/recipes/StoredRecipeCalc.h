// The herds screen's calculation of stored recipes: the same arithmetic as
// the feed module's Calcular, reported as the herds screen's own.
#pragma once
#include <QtCore/QtGlobal>

namespace pellavo::db {
class Connection;
}

namespace pellavo::recipes::rodeos {

// Calcular_Ms: msAct := the recipe's dry matter in % (two decimals); with a
// nominal above 0 the water line is moved to it and stored at once. msAct
// keeps its value when nothing can be worked out.
void Calcular_Ms(db::Connection& conn, qint64 receta, double& msAct, double msNom);
void Calcular_Ms(qint64 receta, double& msAct, double msNom);  // Conexion_Principal

// Buscar_MS_A: sets and returns MS_Alimento.
double Buscar_MS_A(db::Connection& conn, qint64 id);

}  // namespace pellavo::recipes::rodeos

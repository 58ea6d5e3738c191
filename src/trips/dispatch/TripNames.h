// The names the trip list shows for a trip's recipe and scenario, looked up
// by id: "ELIMINADA" when the recipe or scenario no longer exists.
#pragma once
#include <QtCore/QString>

namespace pellavo::db {
class Connection;
}

namespace pellavo::dispatch {

inline const QString kEliminada = QStringLiteral("ELIMINADA");

// Buscar_Dieta: the recipe's name, or "ELIMINADA".
QString Buscar_Dieta(db::Connection& conn, qint64 idDieta);
// Buscar_Escena: the scenario's name, or "ELIMINADA".
QString Buscar_Escena(db::Connection& conn, qint64 idEscenario);

}  // namespace pellavo::dispatch

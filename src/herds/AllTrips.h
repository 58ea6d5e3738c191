// The planned trips listed with their unloads and the kilograms as fed each
// unload carries, worked out from stored data: the herd's heads, its stored
// reading in the trip's scenario and the recipe's dry matter.
#pragma once
#include <QtCore/QString>
#include <vector>

#include "herds/Distribution.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::herds {

struct DescargaListada {
    QString rodeo;  // the herd's name
    QString porc;   // "0.00 %"
    QString kg;     // "#,##0"; empty when the recipe gives no dry matter
};

struct ViajeListado {
    qint64 id = 0;
    QString hora, descripcion, escenario, turno;
    QString kg;  // the sum of its unloads' shown kilograms
    std::vector<DescargaListada> descargas;
};

// Cargar_Viajes: every trip (todos), or the trips that unload the herd, each
// with all its unloads, by start time and unload order. A trip takes its
// scenario's name from the reading of its last unload's herd ("Inexistente"
// when that herd has none in the scenario). Three queries, whatever the
// number of trips.
std::vector<ViajeListado> Cargar_Viajes(db::Connection& conn, bool todos, const QString& idRodeo,
                                        const ListaRecetas& lista);

}  // namespace pellavo::herds

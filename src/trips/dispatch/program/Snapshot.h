// Guardar_Prescripciones: the snapshot of the listed programme that every
// executed trip later refers to: the prescription header and its copies of
// the trips, their foods, leftovers, pens and operators, and of the master
// data they name, stored in one transaction.
#pragma once
#include <QtCore/QString>

#include "trips/planning/TripList.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::program {

struct ResultadoInstantanea {
    bool grabada = false;     // committed
    qint64 idPrescripcion = 0; // the header's own id, from its insert
    QString error;            // why it was not stored
};

ResultadoInstantanea Guardar_Prescripciones(db::Connection& conn, const planning::ListadoViajes& listado,
                                            const planning::EntradasViajes& entradas);

}  // namespace pellavo::program

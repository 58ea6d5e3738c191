// The trips of "Viajes a registrar" as plain values, and what stores them:
// the save of the trip editor, the deletion of listed trips and the list's
// order written back when the window closes. Each runs in one transaction
// and either stores everything or nothing.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <vector>

#include "trips/planning/TripCalc.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::planning {

// A load row: a line of the trip's recipe with its share of the trip.
struct CargaRegistrada {
    QString id;
    QString nombre;
    QString porcentaje;  // "#,##0.00"
    QString kgTc;        // "#,##0"
    QString kgMs;        // "#,##0"
    QString ms;
    QString precio;
    QString tipo;
};
struct SobranteRegistrado {
    QString id;
    QString nombre;
    QString porcentaje;  // as the leftovers grid shows it; may be empty
};
struct DescargaRegistrada {
    QString idRodeo;
    QString nombre;
    QString porcentaje;  // "% Descarga"
    QString kilos;       // "Kg x desc"
    QString orden;       // the pen's unload order
};
struct OperarioRegistrado {
    QString id;
    QString nombre;
};

// A trip row of "Viajes a registrar" with its four sections.
struct ViajeARegistrar {
    QDate fecha;
    QString hora;        // "HH:mm"
    QString turno;
    QString escenario;   // the scenario's name (not stored)
    QString receta;      // the recipe's name; empty when none is ticked
    QString kilos;       // "Kg del viaje": the text of the trip total
    qint64 idEscenario = 0;
    qint64 idReceta = 0;
    std::vector<CargaRegistrada> cargas;
    std::vector<SobranteRegistrado> sobrantes;
    std::vector<DescargaRegistrada> descargas;
    std::vector<OperarioRegistrado> operarios;
};

// The pens a pending trip unloads, for the remaining shares.
ViajeConocido comoViajeConocido(const ViajeARegistrar& v);

// Stores new trips ("agregar", "reutilizar"): one `viajes` row each, with
// `orden` its position from 0, and its leftovers, unloads (`agrupa` Yes) and
// operators. Gives the new ids, in order. One transaction: a failure raises
// and stores nothing. An empty leftover percentage is stored as Null.
std::vector<qint64> grabarViajesNuevos(db::Connection& conn, const std::vector<ViajeARegistrar>& viajes);

// A ticked leftover without its percentage: a modified trip is not saved.
bool faltaPorcentajeSobrante(const ViajeARegistrar& v);

// Rewrites trip `id` in place ("modificar"): its columns but `orden`, and
// its children replaced (unloads without `agrupa`). One transaction; a trip
// that no longer exists raises 3021 and changes nothing.
void grabarViajeModificado(db::Connection& conn, qint64 id, const ViajeARegistrar& v);

// Deletes the trips with their unloads, leftovers and operators, in one
// transaction.
void eliminarViajes(db::Connection& conn, const std::vector<qint64>& ids);

// Writes each listed trip's place into `viajes.orden`, in one transaction.
void guardarOrden(db::Connection& conn, const std::vector<std::pair<qint64, qint64>>& idYOrden);

}  // namespace pellavo::planning

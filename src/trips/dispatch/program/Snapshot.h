// Guardar_Prescripciones: the snapshot of the listed programme that every
// executed trip later refers to: the prescription header and its copies of
// the trips, their foods, leftovers, pens and operators, and of the master
// data they name, stored in one transaction.
//
// - The trips are copied from the list's figures (kilograms, shares, dry
//   matter, dates) as computed, never from the text the list shows; child
//   rows go by their kind, so a food named "SOBRANTES" stays a food.
// - A listed trip whose kilograms could not be worked out is refused, named,
//   before anything is written. A trip of a deleted recipe goes as
//   "ELIMINADA"; a trip without the recipe's dry matter stores it empty.
// - The master data (concentrate compositions, every feed with its kind,
//   price and dry matter, every herd, every bunk reading) is copied in a few
//   statements; the prices come from a few grouped reads. A price look-up
//   that fails prices that feed 0 and is reported once, by the caller.
// - One transaction: it commits whole or is rolled back whole, and the
//   result says which. The new prescription id is its insert's own id.
// - One snapshot at a time: a second one asked for while one runs (from the
//   events it lets run) is refused. It is never nested in a caller's
//   transaction.
#pragma once
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "core/vb/ErrorMessages.h"
#include "trips/planning/TripList.h"
#include "trips/planning/TripPrices.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::program {

struct ResultadoInstantanea {
    bool grabada = false;     // committed
    qint64 idPrescripcion = 0; // the header's own id, from its insert
    QString error;            // why it was not stored
    // The box that reports `error` (a run-time failure as the trip window
    // reports it, or a refusal); empty text when it was stored.
    ErrorMessage mensaje;
    double precioLeche = 0;   // the milk price stored in the header
    qint64 ultimoViaje = 0;   // the last listed trip copied (the window's current trip afterwards)
    // The first failed price look-up, when the caller passed no notice of
    // its own; to be shown once.
    std::optional<ErrorMessage> avisoPrecios;
};

struct OpcionesInstantanea {
    // Failed price look-ups are told here (a send passes its own, so that a
    // failure is reported once per send); when null the result carries it.
    planning::AvisoPrecios* aviso = nullptr;
    // Called every few hundred rows stored and after each copy, so the
    // window repaints. Unset: the application's pending events run, user
    // input apart.
    std::function<void()> ceder;
    // The milk price the window holds: stored when no milk price is found.
    double precioLecheActual = 0;
    // The moment of the snapshot; the computer's clock when invalid.
    QDateTime momento;
};

// Rows per insert statement, and between two yields.
inline constexpr int kFilasPorLote = 250;

ResultadoInstantanea Guardar_Prescripciones(db::Connection& conn, const planning::ListadoViajes& listado,
                                            const planning::EntradasViajes& entradas,
                                            const OpcionesInstantanea& opciones = {});

// Rows appended by multi-row inserts of kFilasPorLote rows, ceder called
// after each.
void insertarFilas(db::Connection& conn, const QString& tabla, const QStringList& columnas,
                   const std::vector<QVariantList>& filas, const std::function<void()>& ceder = {});

// The copies every prescription carries, under its id: the concentrate
// compositions whose component exists, every feed with its kind and price
// (a failed price look-up prices 0 and is told to `aviso`), every herd and
// every bunk reading. With sinPesoEsCero a composition whose proportions add
// up to 0 is priced 0 without a report. Runs in the caller's transaction.
void copiarDatosMaestros(db::Connection& conn, qint64 idPrescripcion, const std::function<void()>& ceder,
                         planning::AvisoPrecios* aviso, bool sinPesoEsCero = false);

}  // namespace pellavo::program

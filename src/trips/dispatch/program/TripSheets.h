// The two printed sheets of the trip window's programme, worked out from the
// listed trips' figures: the trip sheet ("viajes": per trip its kilograms of
// each feed and each pen's share of them) and the pens sheet ("Totales por
// Rodeo / Cabezas": per pen the kilograms per head of each feed the listed
// trips bring it). Building them needs no widget; the grids only show them.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

#include "trips/planning/TripList.h"

namespace pellavo::program {

// A pen the trip unloads at, with its share of every feed column of the
// sheet (whole kilograms; empty where the trip does not carry the feed or
// its kilograms round to 0).
struct RodeoPlanilla {
    QString idRodeo;
    QString nombre;
    QString cabezas;                  // the head count as the list shows it
    std::optional<double> nCabezas;   // the head count, when known
    std::optional<double> kilos;      // kilograms unloaded at the pen
    std::vector<std::optional<double>> partes;  // one per feed column
};

struct ViajePlanilla {
    qint64 id = 0;
    QString hora;     // "HH:mm"
    QString receta;
    std::optional<double> kilos;                  // the trip's kilograms, as the list shows them
    std::vector<std::optional<double>> alimentos; // kilograms as fed per feed column; empty: not carried
    std::vector<RodeoPlanilla> rodeos;
};

// The trip sheet: feed columns in the order their feed is first met (trips
// in list order, each trip's food lines in order), and the footer total of
// every feed column over the trip rows.
struct PlanillaViajes {
    QStringList alimentos;
    std::vector<ViajePlanilla> viajes;
    std::vector<double> totales;
};

// A row of the pens sheet: the pen's kilograms of each feed over all the
// listed trips, and those per head (empty when the pen has no heads).
struct RodeoTotales {
    QString idRodeo;
    QString nombre;
    QString cabezas;
    std::optional<double> nCabezas;
    std::vector<double> kilos;                      // per feed column
    std::vector<std::optional<double>> porCabeza;   // per feed column, to two decimals
    std::optional<double> total;                    // sum of the per-head figures as shown
};

// The pens sheet: one row per pen (told apart by herd id, in the order
// first met on the trip sheet), under the trip sheet's feed columns.
struct PlanillaRodeos {
    QStringList alimentos;
    std::vector<RodeoTotales> rodeos;
};

// Imprimir_Planilla: the trip sheet of the given trips, in the given order.
PlanillaViajes Imprimir_Planilla(const std::vector<const planning::ViajeListado*>& viajes);

// Imprimir_Planilla_Rodeos: the pens sheet built from the trip sheet.
PlanillaRodeos Imprimir_Planilla_Rodeos(const PlanillaViajes& planilla);

// A figure of the pens sheet as shown ("0.00", the locale's separator);
// empty when there is none.
QString textoPorCabeza(const std::optional<double>& valor);

}  // namespace pellavo::program

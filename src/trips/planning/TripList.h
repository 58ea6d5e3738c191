// The saved-trip list of the trip window: the trips that pass the filters,
// each with its kilograms worked out again from the current recipes, herds
// and bunk readings, and its detail rows (foods, leftovers, pens,
// operators). Everything is read in a few queries and computed by the trip
// arithmetic; no editor state is involved.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "trips/planning/TripCalc.h"
#include "trips/planning/TripInputs.h"

namespace pellavo::planning {

// What the editor and the list read of the database, once.
struct EntradasViajes {
    std::vector<Entrada> escenarios;
    std::vector<RecetaEditor> recetas;
    std::vector<RodeoEditor> rodeos;
    Lecturas lecturas;
    std::vector<SobranteEditor> sobrantes;
    std::vector<OperarioEditor> operarios;

    static EntradasViajes leer(db::Connection& conn, AvisoPrecios* aviso = nullptr, bool componentes = true);
    const RecetaEditor* receta(qint64 id) const;
    QString escenario(qint64 id) const;  // its name, "ELIMINADA" when it is gone
};

// The list filters; an unset one does not filter.
struct FiltrosViajes {
    std::optional<std::pair<QDate, QDate>> fechas;  // both ends included
    QString idRodeo;                                 // empty or "0": no herd filter
    std::optional<QString> receta;                   // the recipe name stored with the trips
    std::optional<QString> turno;
    std::optional<qint64> escenario;
};

// The kind of a detail row: sections are told by it, never by a caption.
enum class TipoFila { Encabezado, Alimento, Sobrante, Rodeo, Operario };
enum class Seccion { Alimentos, Sobrantes, Rodeos, Operarios };

struct FilaDetalle {
    TipoFila tipo;
    Seccion seccion;
    QStringList celdas;  // columns 0 to 8 of the list
    qint64 secuencia = 0;  // column 9
    // The figures behind the cells, as computed: senders and printouts read
    // these, never the display text. Empty where the cell is empty.
    std::optional<double> porcentaje;  // % of the load / of the unload
    std::optional<double> kilos;       // kg as fed (foods, leftovers, pens)
    std::optional<double> kgMs;        // foods: kg of dry matter
    std::optional<double> ms;          // foods and leftovers: dry matter %
    std::optional<double> precio;      // foods: price per kg
    std::optional<double> cabezas;     // pens: heads
};

struct ViajeListado {
    qint64 id = 0;
    QStringList celdas;              // columns 0 to 8; column 6 empty when it cannot be computed
    qint64 orden = 0;                // column 9: the place in this load, from 1
    std::optional<QString> msReceta; // column 10
    std::optional<double> ms;        // the recipe's dry matter, as column 10 shows it
    QVariant hora;                   // the start time as stored
    qint64 idReceta = 0;
    qint64 idEscenario = 0;
    bool recetaEliminada = false;    // the recipe is gone: it goes as "ELIMINADA"
    std::optional<double> kilos;     // the trip's kilograms; nothing when it cannot be computed
    QVariant fecha;
    std::vector<FilaDetalle> hijos;
    ViajeConocido descargas;         // the pens it unloads, for the remaining shares
};

struct ListadoViajes {
    std::vector<ViajeListado> viajes;
    double totalKg = 0;
    bool cancelado = false;
};

// Cargar_Viajes_Guardados: the trips by start time. `seguir` is asked after
// each trip; false ends the load there.
ListadoViajes cargarViajes(db::Connection& conn, const EntradasViajes& entradas, const FiltrosViajes& filtros,
                           const std::function<bool()>& seguir = {});

// The remaining shares over the listed trips and the pending ones.
std::vector<RestanteRodeo> restantes(const ListadoViajes& listado, const std::vector<ViajeConocido>& pendientes = {});

}  // namespace pellavo::planning

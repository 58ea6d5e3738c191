// The trip arithmetic, over plain values: the kilograms each pen of a trip
// receives and the trip's total (Calcular_Viaje), the loads of each feed of
// the trip's recipe and of its leftovers (the detail lines of the trip list,
// and the loads of a trip being inserted), and the share of each pen's
// ration per scenario that no trip covers yet. The trip editor, the trip
// list and the send all work their figures out here; the screens only read
// their cells into these values and show the results.
//
// Every figure comes out as the screens show it: whole kilograms and
// percentages with two decimals, rounded halves away from zero as the
// formats "#,##0" and "#,##0.00" round them. Inputs are the values the
// cells show (a pen's "total" in whole kilograms, shares and dry matter with
// two decimals): the callers read them from the cells or round them as the
// cells would.
#pragma once
#include <QtCore/QString>
#include <optional>
#include <vector>

namespace pellavo::planning {

// The formats of the trip grids.
inline const QString kFmtKg = QStringLiteral("#,##0");
inline const QString kFmtPct = QStringLiteral("#,##0.00");

// A number rounded as a format with that many decimals rounds it (halves
// away from zero, at most 15 significant digits).
double redondeo(double value, int decimals);

// ------------------------------------------------------------------ trip

// A pen ticked on the trip.
struct RodeoDelViaje {
    double cabezas = 0;     // "Cabezas"
    double total = 0;       // "total": heads × final kilograms per head, whole kilograms
    double porcentaje = 0;  // "% Descarga": the share of the pen's ration the trip unloads
};

// What Calcular_Viaje works out.
struct CalculoViaje {
    std::vector<double> kilos;  // "Kg x desc" of each pen, whole kilograms, in the pens' order
    double total = 0;           // the trip's kilograms: the sum of the pens' whole kilograms
    double cabezas = 0;         // footer of "Cabezas"
    double porcentajes = 0;     // footer of "% Descarga"
};

// Calcular_Viaje: each pen gets total × share ÷ the recipe's dry-matter
// percentage, rounded to whole kilograms; the trip adds them up. With no pen
// it is 0 whatever the recipe. Nothing when it cannot be computed: pens
// without a recipe (msReceta empty), a recipe dry matter of 0, or a result
// that is no finite number.
std::optional<CalculoViaje> Calcular_Viaje(std::optional<double> msReceta, const std::vector<RodeoDelViaje>& rodeos);

// The footer of "% Descarga": "% " and the sum with two decimals.
QString piePorcentajes(double porcentajes);

// ----------------------------------------------------------------- loads

// A line of the trip's recipe, as the recipe grid shows it.
struct LineaDeReceta {
    double kgTc = 0;     // kilograms as fed per head ("Calcula KGTC" of the line)
    double ms = 0;       // the feed's dry matter as a fraction ("MS Real" of the line)
    bool fijo = false;   // a fixed amount per head (the line's "Fijo" reads exactly 1)
};

// A load as the lists show it; no value where it cannot be worked out.
struct Carga {
    std::optional<double> porcentaje;  // share of the load, two decimals
    std::optional<double> kgTc;        // kilograms as fed, whole
    std::optional<double> kgMs;        // kilograms of dry matter, whole
};

// The loads of the listed trips' detail lines: ordinary lines share the
// trip's kilograms in proportion to their kilograms as fed; a fixed line
// takes its kilograms per head times the trip's heads whatever the total.
// Without a total (a trip that cannot be computed) the kilograms stay empty
// and so does a fixed line's share. With ordinary lines whose kilograms as
// fed add up to 0 their shares cannot be worked out: they stay empty and
// `fallo` is set.
struct CargasDelViaje {
    std::vector<Carga> lineas;
    bool fallo = false;
};
CargasDelViaje Cargas_Detalle(const std::vector<LineaDeReceta>& lineas, std::optional<double> totalViaje,
                              double cabezasViaje);

// The loads of a trip inserted in "Viajes a registrar": every line shares
// the total in proportion to its kilograms as fed. Raises 11 (or 6) when
// the kilograms as fed add up to 0 and there is a line.
std::vector<Carga> Cargas_Insercion(const std::vector<LineaDeReceta>& lineas, double totalViaje);

// A leftover's kilograms as fed: its share of the trip's kilograms of dry
// matter (total × the recipe's dry matter in %), turned into kilograms as
// fed by its own dry-matter fraction; whole kilograms. Nothing when it
// cannot be worked out (no total or dry matter, a fraction of 0).
std::optional<double> kilosSobrante(std::optional<double> totalViaje, std::optional<double> msReceta,
                                    double fraccionMs, double porcentaje);

// ---------------------------------------------------- remaining shares

// A pen unloaded by a listed or pending trip.
struct DescargaConocida {
    QString idRodeo;     // as the trip's pen line shows it; "07" and "7" are two pens
    QString nombre;
    double porcentaje = 0;
};
struct ViajeConocido {
    QString escenario;  // the trip's scenario name
    std::vector<DescargaConocida> descargas;
};

// One pen in one scenario: 100 less the shares that the trips unload there.
struct RestanteRodeo {
    QString idRodeo;
    QString nombre;     // from the first trip that named the pen
    QString escenario;
    double porcentaje = 100;
};

// Sumar_Porcentajes_Rodeos: in the order each pen and scenario first appears.
std::vector<RestanteRodeo> Sumar_Porcentajes_Rodeos(const std::vector<ViajeConocido>& viajes);

// ------------------------------------------------------------------ save

// The free mark of a saved trip: its kilograms read from the start of the
// text, a point as decimal mark, are 0 ("1.250" reads 1.25, so it is not).
bool esLibre(const QString& kilosViaje);

}  // namespace pellavo::planning

// The recipe screen's calculation on the lines of its ingredient grid: the
// cells as the grid shows them (text in the locale's number format), read
// back as numbers through the locale, so the figures used are those shown.
// The screen copies its grid into a GrillaReceta, runs the calculation and
// shows the cells back.
#pragma once
#include <QtCore/QString>
#include <vector>

namespace pellavo::recipes {

// One line of the ingredient grid, the cells this calculation uses.
struct LineaGrilla {
    QString cod;    // 0 "cod": feed id; "1" is water
    QString kgMs;   // 2 "KgMS/Cab"
    QString pctMs;  // 3 "% MS", written
    QString kgTc;   // 4 "KgTC/Cab", written
    QString pctTc;  // 5 "% TC", written
    QString tipo;   // 6 "Tipo": "A"
    QString ms;     // 7 "MS": the feed's dry-matter fraction
    QString alimento;  // 1 "Alimento": the feed's name
};

struct GrillaReceta {
    std::vector<LineaGrilla> lineas;
    QString txtMs;   // "MS Nominal:"
    QString txtMsA;  // "MS Actual:"
    // Footers of "KgMS/Cab", "% MS", "KgTC/Cab" and "% TC".
    QString pieKgMs, piePctMs, pieKgTc, piePctTc;
};

// Calcular: every line's shares and as-fed kilograms, the footers, and
// through Ajustar_MS_Nominal the actual dry matter and the water line.
// A step that meets a cell that is no number, or 0 / 0, is passed over (its
// value counts as 0); any other failure is reported and ends the pass.
void Calcular(GrillaReceta& grilla);

// Ajustar_MS_Nominal: "MS Actual:" from the totals, and the first line whose
// cod is "1" moved to reach "MS Nominal:", then Calcular again; 0,00 when it
// would go negative. Its failures go to the caller.
void Ajustar_MS_Nominal(GrillaReceta& grilla, double kgTc, double kgMs);

// Enter in, or leaving, "MS Nominal:": the box rewritten as "#,##0.00" and
// Calcular.
void TxtMs_Confirmar(GrillaReceta& grilla);

}  // namespace pellavo::recipes

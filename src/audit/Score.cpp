/*
 * Turns suggested and real kilograms into scores and scores into grades, along two separate paths.
 * The audit path scores with calcularPuntaje and grades with gradeScore against four limits, while
 * the bonus path uses bonusScore and gradeBonus with two. Both round through roundHalfAway before
 * comparing or returning one-decimal scores.
 */
#include "audit/Score.h"

#include "core/Globals.h"

#include <cmath>

namespace pellavo::audit {

QString gradeText(Grade g) {
    switch (g) {
    case Grade::Bien: return QStringLiteral("Bien");
    case Grade::Regular: return QStringLiteral("Regular");
    case Grade::Mal: return QStringLiteral("Mal");
    case Grade::None: break;
    }
    return {};
}

// For 110 kg against 100 the difference is 10 percent and the score 9. With strictness 8 it
// becomes (9 - 2) / 8 * 10 = 8.75, and plain scores up to 2 fall to 0.
LineScore calcularPuntaje(double kgReal, double kgSugerido, bool estricto, double rigurosidad) {
    LineScore r;
    r.diferencia = kgReal - kgSugerido;
    if (kgSugerido == 0)
        r.diferenciaPct = 100;
    else
        r.diferenciaPct = std::fabs(r.diferencia / kgSugerido * 100.0);
    if (!std::isfinite(r.diferenciaPct)) r.diferenciaPct = 100;
    double p = (100.0 - r.diferenciaPct) / 10.0;
    if (p < 0) p = 0;
    if (estricto) {
        if (rigurosidad == 0) {
            p = 0;
        } else {
            p = (p - (10.0 - rigurosidad)) / rigurosidad * 10.0;
            if (p < 0) p = 0;
        }
    }
    // A result above 10 becomes 0, not 10. A negative strictness can cause it: 9 judged with -5
    // gives 12.
    if (p > 10 || !std::isfinite(p)) p = 0;
    r.puntaje = p;
    return r;
}

double strictnessOrDefault(const std::optional<double>& stored) { return stored ? *stored : 10.0; }

double roundHalfAway(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    const double scale = std::pow(10.0, decimals);
    // Clear the noise of binary fractions (8.95 is 8.9499999...) at twelve
    // significant places before rounding the half.
    double scaled = v * scale;
    const double mag = std::fabs(scaled);
    if (mag < 1e12) {
        const double clean = 1e9;
        scaled = std::round(scaled * clean) / clean;
    }
    return std::round(scaled) / scale;  // std::round takes halves away from zero
}

GradeLimits GradeLimits::fromGlobals() {
    const Globals& g = G();
    return {g.Puntaje_Bien, g.Puntaje_Regular_Desde, g.Puntaje_Regular_Hasta, g.Puntaje_Mal};
}

// With the default limits 8.95 rounds to 9.0 and is "Bien". If regularHasta were 8.5, a score of
// 8.7 would get no grade.
Grade gradeScore(double score, const GradeLimits& l) {
    if (score == 0) return Grade::Mal;
    const double s = roundHalfAway(score, 1);
    if (s >= l.bien) return Grade::Bien;
    if (s >= l.regularDesde && s <= l.regularHasta) return Grade::Regular;
    if (s <= l.mal) return Grade::Mal;
    return Grade::None;
}

bool applyDefaultBandsIfChartOff() {
    Globals& g = G();
    if (g.Mostrar_Grafico) return false;
    const GradeLimits d = GradeLimits::defaults();
    g.Puntaje_Bien = d.bien;
    g.Puntaje_Regular_Desde = d.regularDesde;
    g.Puntaje_Regular_Hasta = d.regularHasta;
    g.Puntaje_Mal = d.mal;
    return true;
}

void TripScore::add(double lineScore) {
    ++count_;
    sum_ += lineScore;
    if (lineScore < lowest_) lowest_ = lineScore;
}

// For 100 suggested and 90 real the plain score is 9.0; strictness 8 gives 8.75, returned as 8.8.
// With 250 real it is -5.
std::optional<double> bonusScore(double kgSugerido, double kgReal, std::optional<double> rigurosidad) {
    const double sug = roundHalfAway(kgSugerido, 0);
    const double real = roundHalfAway(kgReal, 0);
    if (sug <= 0 || real == 0) return std::nullopt;
    if (rigurosidad && !(*rigurosidad > 0)) return std::nullopt;
    double plain = roundHalfAway(10.0 * (1.0 - std::fabs(sug - real) / sug), 1);
    if (!rigurosidad) return plain;
    const double r = *rigurosidad;
    return roundHalfAway((plain - (10.0 - r)) / r * 10.0, 1);
}

// The upper limit is tested first, so it wins if the two limits overlap.
Grade gradeBonus(double score, double bien, double mal) {
    if (score >= bien) return Grade::Bien;
    if (score <= mal) return Grade::Mal;
    return Grade::Regular;
}

}  // namespace pellavo::audit

// Line score and grade of the trip audit and of the operators' bonus.
//
// A line is judged by how far its real kilograms lie from the suggested ones:
// a score from 0 to 10 and a grade "Bien", "Regular" or "Mal". Everything
// here is pure arithmetic so that both database engines grade alike.
#pragma once

#include <QtCore/QString>
#include <optional>

namespace pellavo::audit {

// Grade codes; they are also the icon numbers of a graded row.
enum class Grade : int { None = 0, Bien = 1, Regular = 2, Mal = 3 };

QString gradeText(Grade g);  // "Bien", "Regular", "Mal", "" for none

// Outputs of the score function.
struct LineScore {
    double diferencia = 0;     // real - suggested, signed
    double diferenciaPct = 0;  // |difference| / suggested * 100, 100 when suggested is 0
    double puntaje = 0;        // 0..10
};

// Calcular_Puntaje. `estricto` marks a load line: its score is judged again
// with the feed's strictness (10 leaves it, 0 scores 0). Unload lines pass
// estricto = false and strictness 0.
LineScore calcularPuntaje(double kgReal, double kgSugerido, bool estricto, double rigurosidad);

// Strictness of a feed as stored: a missing row or a null value judges with 10.
double strictnessOrDefault(const std::optional<double>& stored);

// Rounds to `decimals` places with halves away from zero, as the number
// formats "0" and "0.0" round (tiny binary noise is removed first, so 8.95
// rounds to 9.0).
double roundHalfAway(double v, int decimals);

// The four grade limits of the company settings.
struct GradeLimits {
    double bien = 9.0;           // lowest score graded "Bien"
    double regularDesde = 5.0;   // lowest "Regular"
    double regularHasta = 8.9;   // highest "Regular"
    double mal = 4.9;            // highest "Mal"

    static GradeLimits defaults() { return {}; }
    static GradeLimits fromGlobals();  // the process-wide limits
};

// The audit's grading rule for one line score: 0 is "Mal" whatever the
// limits; otherwise the score rounded to one decimal is compared with the
// limits, and a score that falls in a gap between them gets no grade.
Grade gradeScore(double score, const GradeLimits& limits);

// Writes the default bands over the process-wide limits when the chart switch
// of the company settings is off (the audit's Load button does this).
// Returns whether it did.
bool applyDefaultBandsIfChartOff();

// Score and grade of a trip over its listed lines: the mean score (0 with no
// line) and the grade of the lowest score, which starts at 10.
class TripScore {
public:
    void add(double lineScore);
    int count() const { return count_; }
    double mean() const { return count_ ? sum_ / count_ : 0.0; }
    double lowest() const { return lowest_; }
    Grade grade(const GradeLimits& limits) const { return gradeScore(lowest_, limits); }

private:
    int count_ = 0;
    double sum_ = 0;
    double lowest_ = 10.0;
};

// --- Operators' bonus ------------------------------------------------------

// Score of a line for the bonus: kilograms rounded to whole kilograms, plain
// score 10 * (1 - |sug - real| / sug) rounded to one decimal, not bounded
// below; for a load line (a strictness given) the strict score
// (plain - (10 - r)) / r * 10 from the rounded plain score, rounded to one
// decimal. Lines left out give no value: suggested or real kilograms that
// round to 0 (or below), or a strictness that is not above 0.
std::optional<double> bonusScore(double kgSugerido, double kgReal, std::optional<double> rigurosidad = std::nullopt);

// The bonus grade of a one-decimal score: at or above `bien` "Bien", at or
// below `mal` "Mal", otherwise "Regular". Compared as numbers, so decimal
// limits such as 8.9 count as they are set.
Grade gradeBonus(double score, double bien, double mal);

}  // namespace pellavo::audit

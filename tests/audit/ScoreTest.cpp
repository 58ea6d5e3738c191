/*
 * Pins down how a weighed line (real kilograms against suggested ones) becomes a score up to 10
 * and then a grade. Two paths are covered: calcularPuntaje with gradeScore, which floors the score
 * at 0 and can leave it ungraded between bands, and bonusScore with gradeBonus, which goes below 0
 * and skips empty lines. TripScore combines the line scores of a trip. The tests use literal
 * numbers, except the one on default bands, which changes the shared Globals and puts them back.
 */
#include <gtest/gtest.h>

#include "audit/Score.h"
#include "core/Globals.h"

using namespace pellavo;
using namespace pellavo::audit;

namespace {

struct ScoreCase {
    const char* name;
    double real, sug;
    bool strict;
    // Counts only when strict is true: 25% off with strictness 5 scores 5.0, but 7.5 when strict
    // is false.
    double rig;
    // The percentage carries no sign, so 90 and 110 against 100 both expect 10.
    double pct, score;
    Grade grade;  // under the default bands
};

}  // namespace

TEST(Score, ScoresAndGradesLinesUnderTheDefaultBands) {
    const ScoreCase cases[] = {
        {"hit, unload", 500, 500, false, 0, 0, 10, Grade::Bien},
        {"hit, strictness 1", 500, 500, true, 1, 0, 10, Grade::Bien},
        {"hit, strictness 5", 500, 500, true, 5, 0, 10, Grade::Bien},
        {"nothing suggested", 300, 0, false, 0, 100, 0, Grade::Mal},
        {"nothing suggested, nothing real", 0, 0, true, 10, 100, 0, Grade::Mal},
        {"10% over", 110, 100, false, 0, 10, 9.0, Grade::Bien},
        {"10% under", 90, 100, true, 10, 10, 9.0, Grade::Bien},
        {"10.4% rounds up to Bien", 1104, 1000, false, 0, 10.4, 8.96, Grade::Bien},
        {"50% is Regular", 150, 100, false, 0, 50, 5.0, Grade::Regular},
        {"50.6% rounds to 4.9, Mal", 1506, 1000, false, 0, 50.6, 4.94, Grade::Mal},
        {"100%", 200, 100, false, 0, 100, 0, Grade::Mal},
        {"150%", 250, 100, false, 0, 150, 0, Grade::Mal},
        {"250%", 350, 100, true, 10, 250, 0, Grade::Mal},
        {"strictness 0", 100, 100, true, 0, 0, 0, Grade::Mal},
        {"strictness 5, 25%", 125, 100, true, 5, 25, 5.0, Grade::Regular},
        {"strictness 5, 10%", 90, 100, true, 5, 10, 8.0, Grade::Regular},
        {"strictness 5, 50%", 50, 100, true, 5, 50, 0, Grade::Mal},
        {"strictness 1, 5%", 105, 100, true, 1, 5, 5.0, Grade::Regular},
        {"strictness 1, 10%", 110, 100, true, 1, 10, 0, Grade::Mal},
        {"unload ignores strictness", 125, 100, false, 5, 25, 7.5, Grade::Regular},
        {"negative strictness above 10 becomes 0", 110, 100, true, -1, 10, 0, Grade::Mal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The score is 10 less a tenth of the percentage, or less the percentage divided by the
        // strictness when strict: 10% off gives 9.0 plainly and 10 - 10/5 = 8.0 at strictness 5.
        // Strictness 10 therefore equals the plain score.
        const LineScore s = calcularPuntaje(c.real, c.sug, c.strict, c.rig);
        EXPECT_DOUBLE_EQ(s.diferencia, c.real - c.sug);
        EXPECT_NEAR(s.diferenciaPct, c.pct, 1e-9);
        EXPECT_NEAR(s.puntaje, c.score, 1e-9);
        EXPECT_EQ(gradeScore(s.puntaje, GradeLimits::defaults()), c.grade);
    }
}

TEST(Score, MissingOrNullStrictnessJudgesWithTen) {
    EXPECT_EQ(strictnessOrDefault(std::nullopt), 10.0);
    // A stored 0 must survive, since it scores 0 even on an exact hit, unlike a missing
    // strictness.
    EXPECT_EQ(strictnessOrDefault(0.0), 0.0);
    EXPECT_EQ(strictnessOrDefault(5.0), 5.0);
}

TEST(Score, GradingRoundsHalfAwayAndLeavesGapsUngraded) {
    EXPECT_EQ(roundHalfAway(8.95, 1), 9.0);
    EXPECT_EQ(roundHalfAway(4.95, 1), 5.0);
    // Halves move away from zero on the negative side too, so -2.25 does not become -2.2.
    EXPECT_EQ(roundHalfAway(-2.25, 1), -2.3);
    EXPECT_EQ(roundHalfAway(100.5, 0), 101.0);
    EXPECT_EQ(roundHalfAway(0.4999, 0), 0.0);

    const GradeLimits gap{9.0, 5.0, 8.5, 4.9};
    // 8.7 lies above regularHasta (8.5) and below bien (9.0), so no band claims it.
    EXPECT_EQ(gradeScore(8.7, gap), Grade::None);
    EXPECT_EQ(gradeScore(8.5, gap), Grade::Regular);
    EXPECT_EQ(gradeScore(8.96, gap), Grade::Bien);
    EXPECT_EQ(gradeScore(0, GradeLimits{-1, -1, -1, -5}), Grade::Mal);  // 0 is Mal whatever the limits
    EXPECT_EQ(gradeText(Grade::Regular), "Regular");
    EXPECT_EQ(gradeText(Grade::None), "");
}

TEST(Score, TripTakesTheMeanAndTheGradeOfItsLowestLine) {
    TripScore t;
    t.add(10);
    t.add(10);
    t.add(0);
    // The mean is 20/3, about 6.67, which alone would be Regular; the single 0 decides the grade.
    EXPECT_EQ(roundHalfAway(t.mean(), 1), 6.7);
    EXPECT_EQ(t.grade(GradeLimits::defaults()), Grade::Mal);

    TripScore empty;  // no listed line: score 0, graded as a 10
    EXPECT_EQ(empty.mean(), 0.0);
    EXPECT_EQ(empty.grade(GradeLimits::defaults()), Grade::Bien);
}

TEST(Score, DefaultBandsReplaceTheLimitsOnlyWhenTheChartIsOff) {
    Globals& g = G();
    // G() is shared by the whole process, so the copy is restored at the end to keep these limits
    // out of other tests.
    const Globals saved = g;
    g.Puntaje_Bien = 8;
    g.Puntaje_Regular_Desde = 4;
    g.Puntaje_Regular_Hasta = 7.9;
    g.Puntaje_Mal = 3.9;
    g.Mostrar_Grafico = true;
    EXPECT_FALSE(applyDefaultBandsIfChartOff());
    EXPECT_EQ(GradeLimits::fromGlobals().bien, 8.0);
    g.Mostrar_Grafico = false;
    // The defaults are written into the globals themselves, which is why fromGlobals sees them
    // afterwards.
    EXPECT_TRUE(applyDefaultBandsIfChartOff());
    const GradeLimits l = GradeLimits::fromGlobals();
    EXPECT_EQ(l.bien, 9.0);
    EXPECT_EQ(l.regularDesde, 5.0);
    EXPECT_EQ(l.regularHasta, 8.9);
    EXPECT_EQ(l.mal, 4.9);
    g = saved;
}

TEST(Score, BonusGradesTheOneDecimalScoreAgainstTheLimitsAsNumbers) {
    // Thresholds 9.0 and 4.9: the decimal bounds count as set.
    EXPECT_EQ(gradeBonus(4.9, 9.0, 4.9), Grade::Mal);
    // Whatever lies between the two thresholds is Regular, so unlike gradeScore there is no gap.
    EXPECT_EQ(gradeBonus(5.0, 9.0, 4.9), Grade::Regular);
    EXPECT_EQ(gradeBonus(8.9, 9.0, 4.9), Grade::Regular);
    EXPECT_EQ(gradeBonus(9.0, 9.0, 4.9), Grade::Bien);
    // 8.5 / 4.5 are no longer whole-number bounds 9 and 5.
    EXPECT_EQ(gradeBonus(8.6, 8.5, 4.5), Grade::Bien);
    // Both thresholds are inclusive: 4.5 is still Mal and 4.6 already Regular.
    EXPECT_EQ(gradeBonus(4.5, 8.5, 4.5), Grade::Mal);
    EXPECT_EQ(gradeBonus(4.6, 8.5, 4.5), Grade::Regular);
    EXPECT_EQ(gradeBonus(-5.0, 9.0, 4.9), Grade::Mal);
}

TEST(Score, BonusScoreRoundsKilogramsAndLeavesOutEmptyLines) {
    struct C {
        double sug, real;
        // Empty means the plain score is used, whereas 0 drops the line.
        std::optional<double> rig;
        std::optional<double> score;
    };
    const C cases[] = {
        {100, 250, std::nullopt, -5.0},      // not bounded below
        {100.4, 99.6, std::nullopt, 10.0},   // both round to 100
        {100, 95, std::nullopt, 9.5},
        {100, 95, 5.0, 9.0},                 // strict from the rounded plain score
        {100, 90, 10.0, 9.0},
        {1000, 1104, std::nullopt, 9.0},     // 8.96 -> 9.0
        {100, 0, std::nullopt, std::nullopt},
        {100, 0.4, std::nullopt, std::nullopt},  // real rounds to 0
        {0.4, 100, std::nullopt, std::nullopt},  // suggested rounds to 0
        {0, 100, std::nullopt, std::nullopt},
        {100, 100, 0.0, std::nullopt},           // strictness 0 is left out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sug << " / " << c.real);
        const auto s = bonusScore(c.sug, c.real, c.rig);
        // Stops the test on a mismatch, so c.score is not read below while empty.
        ASSERT_EQ(s.has_value(), c.score.has_value());
        if (s) {
            EXPECT_NEAR(*s, *c.score, 1e-9);
        }
    }
}

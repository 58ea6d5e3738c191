/*
 * Stores a recipe in a test database, runs the herds screen's dry-matter functions on it, then
 * checks the returned percentage, the stored water and the reported messages. Each test runs on
 * both database engines.
 */
#include <gtest/gtest.h>

#include "feeds/FeedsDb.h"
#include "feeds/RecipeCalc.h"
#include "recipes/StoredRecipeCalc.h"

using namespace pellavo;
using namespace pellavo::recipes;

namespace {

class HerdsRecipeCalc : public test::FeedsDbTest {};

}  // namespace

// The herds screen's variant: the same figures, its own names in the reports.
TEST_P(HerdsRecipeCalc, StoredRecipesAreBroughtToTheirNominal) {
    feed(2, "Silo", 0.4);
    feed(3, "Heno", 0.8);
    recipe(10, "Vacas", true, 40);
    line(10, 2, 6.0, 0.0, 1);
    line(10, 3, 4.0, 0.0, 2);
    line(10, 1, 0.0, 0.0, 3);

    double ms = 0;
    rodeos::Calcular_Ms(conn(), 10, ms, 0);  // no nominal: the actual figure, nothing written
    // The line amounts are dry kilos: 6 / 0.4 + 4 / 0.8 = 20 kg as fed, and 10 / 20 is 50 %.
    EXPECT_DOUBLE_EQ(ms, 50.0);
    EXPECT_DOUBLE_EQ(ctc(10, 1), 0.0);

    rodeos::Calcular_Ms(10, ms, 40);
    EXPECT_DOUBLE_EQ(ms, 40.0);
    // 10 dry kilos at 40 % make 25 kg, 5 more than the feeds weigh.
    EXPECT_DOUBLE_EQ(ctc(10, 1), 5.0);
    rodeos::Calcular_Ms(conn(), 10, ms, 40);  // already there
    EXPECT_DOUBLE_EQ(ctc(10, 1), 5.0);

    // 38.5 % needs 25.97403 kg: the water stored with two decimals.
    rodeos::Calcular_Ms(conn(), 10, ms, 38.5);
    EXPECT_DOUBLE_EQ(ctc(10, 1), 5.97);
    // Worked back from the rounded water: 10 / 25.97 = 38.506 %.
    EXPECT_DOUBLE_EQ(ms, 38.51);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_P(HerdsRecipeCalc, FailuresNameTheHerdsScreen) {
    feed(2, "Silo", 0.4);
    feed(3, "Sin MS", QVariant());
    recipe(10, "Vacas", true, 40);
    line(10, 2, 6.0, 0.0, 1);
    line(10, 77, 1.0, 0.0, 2);
    // A marker value, to show that a failed calculation leaves the caller's figure untouched.
    double ms = 7;
    rodeos::Calcular_Ms(conn(), 10, ms, 40);
    EXPECT_EQ(ms, 7);
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_EQ(m_msgs->calls()[0].text, "Error 11 (División por cero) in procedure Calcular_Ms of Formulario FrmRodeos");

    m_msgs->clear();
    // The value returned when a feed's own dry matter is null.
    G().MS_Alimento = 0.25;
    EXPECT_DOUBLE_EQ(rodeos::Buscar_MS_A(conn(), 3), 0.25);
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_EQ(m_msgs->calls()[0].text,
              "Error 94 (Uso no válido de Null) en procedimiento Buscar_MS_A de Formulario FrmRodeos");
    EXPECT_EQ(m_msgs->calls()[0].title, " Error FrmRodeos");
    EXPECT_DOUBLE_EQ(rodeos::Buscar_MS_A(conn(), 2), 0.4);
}

PELLAVO_BOTH_ENGINES(HerdsRecipeCalc);

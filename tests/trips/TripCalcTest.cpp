#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/vb/VbError.h"
#include "trips/planning/TripCalc.h"

using namespace pellavo;
using namespace pellavo::planning;

namespace {

class TripCalc : public ::testing::Test {
protected:
    void SetUp() override { G().Separador_Decimal = QStringLiteral(","); }
};

}  // namespace

// Each pen gets total × share ÷ dry matter in whole kilograms, halves away
// from zero; the trip adds the whole kilograms.
TEST_F(TripCalc, PensGetWholeKilogramsAndTheTripAddsThem) {
    const auto c = Calcular_Viaje(50.0, {{100, 1000, 50}, {40, 333, 100}});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kilos, (std::vector<double>{1000, 666}));
    EXPECT_EQ(c->total, 1666);
    EXPECT_EQ(c->cabezas, 140);
    EXPECT_EQ(piePorcentajes(c->porcentajes), "% 150,00");

    const auto half = Calcular_Viaje(50.0, {{10, 253, 25}, {10, 253, 25}});
    ASSERT_TRUE(half);
    EXPECT_EQ(half->kilos, (std::vector<double>{127, 127}));  // 126.5 each
    EXPECT_EQ(half->total, 254);

    // A negative share is accepted and subtracts.
    const auto neg = Calcular_Viaje(50.0, {{10, 1000, -10}});
    ASSERT_TRUE(neg);
    EXPECT_EQ(neg->total, -200);
}

TEST_F(TripCalc, ATripThatCannotBeComputedGivesNothing) {
    EXPECT_FALSE(Calcular_Viaje(std::nullopt, {{1, 100, 50}}));  // no recipe ticked
    EXPECT_FALSE(Calcular_Viaje(0.0, {{1, 100, 50}}));           // dry matter 0
    // No pen: 0 whatever the recipe.
    for (const auto ms : {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{48.0}}) {
        const auto none = Calcular_Viaje(ms, {});
        ASSERT_TRUE(none);
        EXPECT_EQ(none->total, 0);
        EXPECT_EQ(piePorcentajes(none->porcentajes), "% 0,00");
    }
}

// The listed trip's food lines: ordinary lines share the total by their
// kilograms as fed (fixed lines counted in the sum), a fixed line takes its
// kilograms per head times the trip's heads.
TEST_F(TripCalc, DetailLinesShareTheTotalAndFixedLinesFollowTheHeads) {
    const std::vector<LineaDeReceta> lineas = {{30, 0.88, false}, {10, 0.35, false}, {2, 0.9, true}};
    const auto r = Cargas_Detalle(lineas, 1000.0, 150);
    ASSERT_EQ(r.lineas.size(), 3u);
    EXPECT_FALSE(r.fallo);
    EXPECT_DOUBLE_EQ(*r.lineas[0].porcentaje, 71.43);  // 30 × 100 ÷ 42
    EXPECT_EQ(*r.lineas[0].kgTc, 714);
    EXPECT_EQ(*r.lineas[0].kgMs, 629);  // 714.2857 × 0.88, unrounded first
    EXPECT_EQ(*r.lineas[1].kgTc, 238);
    EXPECT_EQ(*r.lineas[2].kgTc, 300);  // 2 × 150
    EXPECT_DOUBLE_EQ(*r.lineas[2].porcentaje, 30);
    EXPECT_EQ(*r.lineas[2].kgMs, 270);

    // A total of 0: a fixed line shows 0 % and still its kilograms.
    const auto zero = Cargas_Detalle({{2, 0.9, true}}, 0.0, 150);
    EXPECT_EQ(*zero.lineas[0].porcentaje, 0);
    EXPECT_EQ(*zero.lineas[0].kgTc, 300);

    // Fixed lines only never divide; ordinary lines adding to 0 fail.
    EXPECT_FALSE(Cargas_Detalle({{0, 0.9, true}}, 500.0, 10).fallo);
    EXPECT_TRUE(Cargas_Detalle({{0, 0.9, false}}, 500.0, 10).fallo);

    // A trip that cannot be computed: no kilograms, never another trip's.
    const auto none = Cargas_Detalle(lineas, std::nullopt, 150);
    EXPECT_TRUE(none.lineas[0].porcentaje);
    EXPECT_FALSE(none.lineas[0].kgTc);
    EXPECT_FALSE(none.lineas[2].kgTc);
    EXPECT_FALSE(none.lineas[2].porcentaje);
}

// "Insertar Registro": 300, 600 and 100 kg as fed of 5000 kg.
TEST_F(TripCalc, InsertedLoadsSplitTheTotalByTheRecipe) {
    const auto c = Cargas_Insercion({{300, 0.35, false}, {600, 0.88, false}, {100, 1, true}}, 5000);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(*c[0].porcentaje, 30);
    EXPECT_EQ(*c[1].porcentaje, 60);
    EXPECT_EQ(*c[2].porcentaje, 10);
    EXPECT_EQ(*c[0].kgTc, 1500);
    EXPECT_EQ(*c[1].kgTc, 3000);
    EXPECT_EQ(*c[2].kgTc, 500);
    EXPECT_EQ(*c[0].kgMs, 525);
    EXPECT_TRUE(Cargas_Insercion({}, 5000).empty());
    EXPECT_EQ(test::errorNumberOf([] { Cargas_Insercion({{0, 1, false}}, 5000); }), 6);
}

TEST_F(TripCalc, LeftoverKilogramsComeFromTheTripsDryMatter) {
    // 1000 kg at 50 % dry matter: 500 kg of dry matter; 10 % of it as a
    // leftover of 0.25 dry matter is 200 kg as fed.
    EXPECT_EQ(kilosSobrante(1000.0, 50.0, 0.25, 10), 200);
    EXPECT_FALSE(kilosSobrante(1000.0, 50.0, 0, 10));
    EXPECT_FALSE(kilosSobrante(std::nullopt, 50.0, 0.25, 10));
    EXPECT_FALSE(kilosSobrante(1000.0, std::nullopt, 0.25, 10));
}

TEST_F(TripCalc, RemainingSharesPerPenAndScenario) {
    const std::vector<ViajeConocido> viajes = {
        {"Base", {{"7", "Vacas", 60}, {"07", "Vacas bis", 20}}},
        {"Verano", {{"7", "Vacas", 50}}},
        {"Base", {{"7", "Vacas", 30}, {"9", "Toros", 120}}},
    };
    const auto r = Sumar_Porcentajes_Rodeos(viajes);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].idRodeo, "7");
    EXPECT_EQ(r[0].escenario, "Base");
    EXPECT_DOUBLE_EQ(r[0].porcentaje, 10);
    EXPECT_EQ(r[1].idRodeo, "07");
    EXPECT_DOUBLE_EQ(r[1].porcentaje, 80);
    EXPECT_EQ(r[2].escenario, "Verano");
    EXPECT_DOUBLE_EQ(r[2].porcentaje, 50);
    EXPECT_DOUBLE_EQ(r[3].porcentaje, -20);
}

TEST_F(TripCalc, FreeMarkReadsTheTotalWithAPoint) {
    EXPECT_TRUE(esLibre("0"));
    EXPECT_TRUE(esLibre(""));
    EXPECT_TRUE(esLibre("abc"));
    EXPECT_FALSE(esLibre("1.250"));
    EXPECT_FALSE(esLibre("12"));
    EXPECT_TRUE(esLibre("0,5"));  // the comma ends the number
}

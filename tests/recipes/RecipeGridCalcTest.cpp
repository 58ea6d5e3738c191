#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/ui/ScriptedMessages.h"
#include "recipes/RecipeGridCalc.h"

using namespace pellavo;
using namespace pellavo::recipes;

namespace {

LineaGrilla alimento(const QString& cod, const QString& kgMs, const QString& ms) {
    return {cod, kgMs, {}, {}, {}, QStringLiteral("A"), ms, {}};
}
LineaGrilla agua(const QString& kgTc) { return {"1", "0,00", {}, kgTc, {}, QStringLiteral("A"), "0,00", {}}; }

QStringList column(const GrillaReceta& g, QString LineaGrilla::*cell) {
    QStringList out;
    for (const LineaGrilla& l : g.lineas) out << l.*cell;
    return out;
}

QStringList footers(const GrillaReceta& g) { return {g.pieKgMs, g.piePctMs, g.pieKgTc, g.piePctTc}; }

class RecipeGrid : public ::testing::Test {
protected:
    void SetUp() override { G().Separador_Decimal = QStringLiteral(","); }

    // 6 kg DM of a feed at 0.40 and 4 kg DM at 0.80.
    static GrillaReceta ejemplo() {
        GrillaReceta g;
        g.lineas = {alimento("2", "6,00", "0,40"), alimento("3", "4,00", "0,80")};
        return g;
    }
    ui::ScopedScriptedMessages m_msgs;
};

}  // namespace

TEST_F(RecipeGrid, LinesSharesAndFooters) {
    GrillaReceta g = ejemplo();
    Calcular(g);
    EXPECT_EQ(column(g, &LineaGrilla::kgTc), (QStringList{"15,00", "5,00"}));
    EXPECT_EQ(column(g, &LineaGrilla::pctMs), (QStringList{"60,00", "40,00"}));
    EXPECT_EQ(column(g, &LineaGrilla::pctTc), (QStringList{"75,00", "25,00"}));
    EXPECT_EQ(footers(g), (QStringList{"10,00 Kg", "% 100,00", "20,00 Kg", "% 100,00"}));
    EXPECT_EQ(g.txtMsA, "50,00");
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

TEST_F(RecipeGrid, WaterMovesToTheNominal) {
    GrillaReceta g = ejemplo();
    g.lineas.push_back(agua("0,00"));
    g.txtMs = "40,00";
    Calcular(g);
    EXPECT_EQ(column(g, &LineaGrilla::kgTc), (QStringList{"15,00", "5,00", "5,00"}));
    EXPECT_EQ(column(g, &LineaGrilla::pctTc), (QStringList{"60,00", "20,00", "20,00"}));
    EXPECT_EQ(column(g, &LineaGrilla::pctMs), (QStringList{"60,00", "40,00", ""}));  // water has none
    EXPECT_EQ(footers(g), (QStringList{"10,00 Kg", "% 100,00", "25,00 Kg", "% 100,00"}));
    EXPECT_EQ(g.txtMsA, "40,00");
}

// Within the tolerance nothing moves and "MS Actual" shows the nominal text.
TEST_F(RecipeGrid, ToleranceOfTheAdjustment) {
    const struct {
        const char* water;
        const char* nominal;
        const char* waterAfter;
        const char* actual;
    } cases[] = {
        {"4,96", "40,00", "4,96", "40,00"},      // difference 0.04
        {"5,00", "40,0048", "5,00", "40,0048"},  // difference -0.003
        {"4,95", "40,00", "5,00", "40,00"},      // difference 0.05: moved
        {"5,05", "40,00", "5,00", "40,00"},      // difference -0.05: moved
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.water) + " " + c.nominal);
        GrillaReceta g = ejemplo();
        g.lineas.push_back(agua(c.water));
        g.txtMs = c.nominal;
        Calcular(g);
        EXPECT_EQ(g.lineas[2].kgTc, c.waterAfter);
        EXPECT_EQ(g.txtMsA, c.actual);
    }
}

// A nominal that needs negative water: the water line 0,00, the rest as
// the pass that found the difference left it.
TEST_F(RecipeGrid, NegativeWaterBecomesZeroAndNothingIsRecomputed) {
    GrillaReceta g = ejemplo();
    g.lineas.push_back(agua("2,00"));
    g.txtMs = "60,00";
    Calcular(g);
    EXPECT_EQ(column(g, &LineaGrilla::kgTc), (QStringList{"15,00", "5,00", "0,00"}));
    EXPECT_EQ(column(g, &LineaGrilla::pctTc), (QStringList{"68,18", "22,73", "9,09"}));
    EXPECT_EQ(footers(g), (QStringList{"10,00 Kg", "% 100,00", "22,00 Kg", "% 100,00"}));
    EXPECT_EQ(g.txtMsA, "45,45");
}

TEST_F(RecipeGrid, NoNominalNoLinesAndNewLines) {
    for (const char* nominal : {"", "0,00", "0"}) {
        GrillaReceta g = ejemplo();
        g.lineas.push_back(agua("3,00"));
        g.txtMs = nominal;
        Calcular(g);
        EXPECT_EQ(g.lineas[2].kgTc, "3,00");
        EXPECT_EQ(g.txtMsA, "43,48");  // 10 / 23
    }
    // No lines: zero footers, "MS Actual" as it was.
    GrillaReceta vacia;
    vacia.txtMsA = "12,00";
    vacia.txtMs = "40,00";
    Calcular(vacia);
    EXPECT_EQ(footers(vacia), (QStringList{"0,00 Kg", "% 0,00", "0,00 Kg", "% 0,00"}));
    EXPECT_EQ(vacia.txtMsA, "12,00");

    // A line just inserted (no feed yet) counts as nothing; a fraction of
    // 0,13 (a dry matter of 0.125 shown to two decimals).
    GrillaReceta g;
    g.lineas = {alimento("2", "13,00", "0,13"), LineaGrilla{}};
    Calcular(g);
    EXPECT_EQ(column(g, &LineaGrilla::kgTc), (QStringList{"100,00", "0,00"}));
    EXPECT_EQ(g.txtMsA, "13,00");
    EXPECT_TRUE(m_msgs->calls().isEmpty());
}

// A line with dry matter and a fraction of 0: the error report; the cells
// already rewritten keep their text, the footers stay.
TEST_F(RecipeGrid, DivisionByZeroIsReported) {
    GrillaReceta g;
    g.lineas = {alimento("2", "6,00", "0,40"), alimento("3", "4,00", "0,00"), alimento("4", "1,00", "0,50")};
    g.pieKgTc = "antes";
    Calcular(g);
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_EQ(m_msgs->calls()[0].text, "Error 11 (División por cero) in procedure Calcular of Formulario FrmRecetas");
    EXPECT_EQ(m_msgs->calls()[0].title, "Velnor");
    EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::None);
    EXPECT_EQ(g.lineas[0].kgTc, "15,00");
    EXPECT_EQ(g.lineas[1].pctMs, "36,36");
    EXPECT_EQ(g.lineas[2].kgTc, "");
    EXPECT_EQ(g.pieKgTc, "antes");
}

// Enter in, or leaving, "MS Nominal:" rewrites it with two decimals.
TEST_F(RecipeGrid, NominalBoxIsRewrittenWithTwoDecimals) {
    GrillaReceta g = ejemplo();
    g.lineas.push_back(agua("0,00"));
    g.txtMs = "38,5";
    TxtMs_Confirmar(g);
    EXPECT_EQ(g.txtMs, "38,50");
    EXPECT_EQ(g.txtMsA, "38,50");
    EXPECT_EQ(g.lineas[2].kgTc, "5,97");  // needed 25.97403
    g.txtMs = "";
    TxtMs_Confirmar(g);
    EXPECT_EQ(g.txtMs, "");
    EXPECT_EQ(g.txtMsA, "38,51");  // 10 / 25.97 x 100 = 38.506
}

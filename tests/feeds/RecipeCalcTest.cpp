#include <gtest/gtest.h>

#include "FeedsDb.h"
#include "core/vb/VbError.h"
#include "feeds/RecipeCalc.h"

using namespace pellavo;
using namespace pellavo::feeds;

namespace {

class StoredRecipe : public test::FeedsDbTest {
protected:
    // One feed of dry matter 0.5 at 10 kg of dry matter, water at 5 kg as fed.
    void workedExample(double water = 5) {
        feed(2, "Silo", 0.5);
        recipe(10, "Vacas", true, 0);
        line(10, 2, 10.0, 20.0, 1);
        line(10, kAgua, 0.0, water, 2);
    }
};

}  // namespace

// The worked example: 40 % as it stands, water moved to the nominal or to 0.
TEST_P(StoredRecipe, WorkedExampleMovesTheWaterToTheNominal) {
    const struct {
        double nominal;
        double pct;
        double water;
    } cases[] = {
        {0, 40.00, 5},      // no nominal: the percentage only
        {50, 50.00, 0},     // needed 20, diff -5: water 0, recalculated
        {30, 30.00, 13.33}, // needed 33.33333: water 13.33, 30.00 on the second pass
        {60, 50.00, 0},     // would need -3.33: water 0, the percentage of the recipe so left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nominal);
        conn().execute("delete from detalle_dieta");
        conn().execute("delete from dietas");
        conn().execute("delete from alimentos where id <> 1");
        workedExample();
        double pct = -1;
        Calcular(conn(), 10, pct, c.nominal);
        EXPECT_DOUBLE_EQ(pct, c.pct);
        EXPECT_DOUBLE_EQ(ctc(10, kAgua), c.water);
    }
    // The next call on the clamped recipe gives the same 50.00 and leaves the water at 0.
    double pct = -1;
    Calcular(conn(), 10, pct, 60);
    EXPECT_DOUBLE_EQ(pct, 50.00);
    EXPECT_DOUBLE_EQ(ctc(10, kAgua), 0);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

TEST_P(StoredRecipe, EdgeCases) {
    // No lines: the output keeps its value, nothing written, no message.
    double pct = 12.5;
    Calcular(conn(), 99, pct, 40);
    EXPECT_EQ(pct, 12.5);

    // A nominal but no water line: the percentage of the lines as they are.
    feed(2, "Silo", 0.5);
    feed(3, "Heno", 0.8);
    recipe(11, "Sin agua", true, 30);
    line(11, 2, 6.0, 0.0, 1);
    line(11, 3, 4.0, 0.0, 2);
    Calcular(conn(), 11, pct, 30);
    EXPECT_DOUBLE_EQ(pct, 58.82);  // 10 / (12 + 5) x 100

    // Within 0.05 kg of the target, either way: not moved. 10 kg DM over
    // 25.04 / 24.96 kg as fed against a nominal of 40 (needed 25).
    recipe(12, "Cerca", true, 40);
    for (double water : {5.04, 4.96, 5.049}) {
        SCOPED_TRACE(water);
        conn().execute("delete from detalle_dieta where id_dieta = 12");
        line(12, 2, 10.0, 0.0, 1);
        line(12, kAgua, 0.0, water, 2);
        Calcular(conn(), 12, pct, 40);
        EXPECT_DOUBLE_EQ(ctc(12, kAgua), water);
    }
    // 0.05 away: moved.
    conn().execute("delete from detalle_dieta where id_dieta = 12");
    line(12, 2, 10.0, 0.0, 1);
    line(12, kAgua, 0.0, 5.05, 2);
    Calcular(conn(), 12, pct, 40);
    EXPECT_DOUBLE_EQ(ctc(12, kAgua), 5.0);
    EXPECT_DOUBLE_EQ(pct, 40.0);

    // Two water lines: both count, only the first in store order moves; a
    // water line's own dry matter counts in the dry-matter total.
    recipe(13, "Dos aguas", true, 0);
    line(13, 2, 10.0, 0.0, 1);
    line(13, kAgua, 0.0, 2.0, 2);
    line(13, kAgua, 1.0, 3.0, 3);
    Calcular(conn(), 13, pct, 0);
    EXPECT_DOUBLE_EQ(pct, 44.0);  // 11 / 25
    Calcular(conn(), 13, pct, 40);
    auto rs = conn().open("select CTC from detalle_dieta where id_dieta = 13 and id_alim = 1", {},
                          db::LockType::ReadOnly);
    QList<double> waters;
    for (; !rs->eof(); rs->moveNext()) waters << rs->value(0).toDouble();
    EXPECT_EQ(waters, (QList<double>{4.5, 3.0}));  // needed 27.5
    EXPECT_DOUBLE_EQ(pct, 40.0);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
}

// A feed of dry matter 0.125 counts as 0.13; a missing feed as 0.
TEST_P(StoredRecipe, DryMatterLookUpRoundsToTwoDecimals) {
    feed(2, "Pasto", 0.125);
    EXPECT_DOUBLE_EQ(Buscar_MS_A(conn(), 2), 0.13);
    EXPECT_DOUBLE_EQ(G().MS_Alimento, 0.13);
    EXPECT_DOUBLE_EQ(Buscar_MS_A(99), 0.0);
    recipe(10, "Pasto", true, 0);
    line(10, 2, 13.0, 0.0, 1);
    line(10, kAgua, 0.0, 0.0, 2);
    double pct = 0;
    Calcular(conn(), 10, pct, 0);
    EXPECT_DOUBLE_EQ(pct, 13.0);  // 13 / 100

    // An empty dry matter is reported by the look-up, which keeps the last value.
    feed(3, "Sin MS", QVariant());
    G().MS_Alimento = 0.4;
    EXPECT_DOUBLE_EQ(Buscar_MS_A(conn(), 3), 0.4);
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_EQ(m_msgs->calls()[0].text, "Error 94 (Uso no válido de Null) en procedimiento Buscar_MS_A de Formulario "
                                       "FrmConcentrados");
    EXPECT_EQ(m_msgs->calls()[0].title, " Error FrmConcentrados");
    EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::Critical);
}

// A line with dry matter whose feed is missing: the error report, the
// output unchanged, nothing written.
TEST_P(StoredRecipe, MissingFeedWithDryMatterIsReported) {
    workedExample();
    line(10, 77, 2.0, 0.0, 3);
    double pct = 1.5;
    Calcular(conn(), 10, pct, 50);
    EXPECT_EQ(pct, 1.5);
    EXPECT_DOUBLE_EQ(ctc(10, kAgua), 5.0);
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_EQ(m_msgs->calls()[0].text, "Error 11 (División por cero) in procedure Calcular of Formulario FrmRecetas");
    EXPECT_EQ(m_msgs->calls()[0].title, "Velnor");
    EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::None);

    // With no dry matter on that line it contributes nothing.
    m_msgs->clear();
    conn().execute("update detalle_dieta set cantidad = 0 where id_alim = 77");
    Calcular(conn(), 10, pct, 0);
    EXPECT_DOUBLE_EQ(pct, 40.0);
    EXPECT_TRUE(messages().isEmpty());
}

TEST(RecipeFormulas, RoundThroughPatternsHalvesAwayFromZero) {
    G().Separador_Decimal = ",";
    EXPECT_DOUBLE_EQ(redondear2(0.125), 0.13);
    EXPECT_DOUBLE_EQ(redondear2(-0.125), -0.13);
    EXPECT_DOUBLE_EQ(redondear3(33.3333333), 33.333);
    EXPECT_DOUBLE_EQ(kgTalCual(10, 0.3), 33.333);
    EXPECT_DOUBLE_EQ(porcentajeMs(10, 25), 40.0);
    const AjusteNominal a = ajusteNominal(10, 25, 30);
    EXPECT_DOUBLE_EQ(a.necesario, 33.33333);
    EXPECT_DOUBLE_EQ(a.diferencia, 8.33333);
    EXPECT_FALSE(a.enObjetivo);
    EXPECT_TRUE(ajusteNominal(10, 25.04, 40).enObjetivo);
    EXPECT_TRUE(ajusteNominal(10, 24.997, 40).enObjetivo);
    EXPECT_FALSE(ajusteNominal(10, 25.05, 40).enObjetivo);
    EXPECT_FALSE(ajusteNominal(10, 24.95, 40).enObjetivo);
    EXPECT_DOUBLE_EQ(aguaAjustada(5, 8.33333), 13.33);
    try {
        kgTalCual(1, 0);
        ADD_FAILURE();
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::DivisionByZero);
    }
    try {
        kgTalCual(0, 0);
        ADD_FAILURE();
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::Overflow);
    }
}

PELLAVO_BOTH_ENGINES(StoredRecipe);

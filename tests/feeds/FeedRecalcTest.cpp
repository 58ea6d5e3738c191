#include <gtest/gtest.h>

#include "FeedsDb.h"
#include "core/vb/VbError.h"
#include "feeds/FeedRecalc.h"
#include "feeds/RecipeCalc.h"

using namespace pellavo;
using namespace pellavo::feeds;

namespace {

class RecipeRecalc : public test::FeedsDbTest {
protected:
    // Every line of a recipe as "feed:cantidad:porc:ctc", in store order.
    QStringList lines(qint64 idDieta) {
        QStringList out;
        auto rs = conn().open("select id_alim, cantidad, porc, CTC from detalle_dieta where id_dieta = ?", {idDieta},
                              db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(rs->value(0).toLongLong())
                       .arg(rs->value(1).toDouble())
                       .arg(rs->value(2).toDouble())
                       .arg(rs->value(3).toDouble());
        return out;
    }
    // The feed's new dry matter, stored before the recalculation as the feed save does.
    void newMs(qint64 id, double ms) { conn().execute("update alimentos set ms = ? where id = ?", {ms, id}); }
};

class ConcentrateRecalc : public test::FeedsDbTest {
protected:
    QStringList rows(qint64 idCon) {
        QStringList out;
        auto rs = conn().open("select id_ali, prop, orden, prop_ms from detalle_concentrado where id_con = ? order by orden",
                              {idCon}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(rs->value(0).toLongLong())
                       .arg(rs->value(1).toDouble())
                       .arg(rs->value(2).toInt())
                       .arg(rs->value(3).toDouble());
        return out;
    }
};

}  // namespace

TEST_P(RecipeRecalc, FixedAsFedLinesTakeTheNewDryMatter) {
    feed(2, "Silo", 0.3);
    feed(3, "Heno", 0.8);
    feed(4, "Otro", 0.5);
    recipe(10, "Tal cual fijo", false, 0);
    line(10, 2, 6.0, 20.0, 1);
    line(10, 3, 8.0, 10.0, 2);
    recipe(11, "Materia seca fija", true, 0);
    line(11, 2, 6.0, 20.0, 1, 42.86);
    recipe(12, "Sin el silo", false, 0);
    line(12, 3, 8.0, 10.0, 1, 100.0);

    newMs(2, 0.35);
    Recalcular_Recetas(conn(), 0.35, 2);
    // ctc 20 x 0.35 = 7.00, every share again: 7 / 15 and 8 / 15.
    EXPECT_EQ(lines(10), (QStringList{"2:7:46.67:20", "3:8:53.33:10"}));
    // Dry matter fixed and no nominal: not touched; a recipe without the feed neither.
    EXPECT_EQ(lines(11), (QStringList{"2:6:42.86:20"}));
    EXPECT_EQ(lines(12), (QStringList{"3:8:100:10"}));

    // A feed that no recipe uses changes nothing.
    Recalcular_Recetas(conn(), 0.9, 4);
    EXPECT_EQ(lines(10), (QStringList{"2:7:46.67:20", "3:8:53.33:10"}));
    // Neither id above 0 selects nothing.
    Recalcular_Recetas(conn(), 0.9, 0, 0);
    EXPECT_EQ(lines(10), (QStringList{"2:7:46.67:20", "3:8:53.33:10"}));
    EXPECT_TRUE(messages().isEmpty());
}

// Shares first, then the water line moved to the nominal with the new dry matter.
TEST_P(RecipeRecalc, NominalRecipesGetTheirWaterMovedAfterTheShares) {
    feed(2, "Silo", 0.3);
    feed(3, "Heno", 0.8);
    recipe(10, "Con nominal", false, 40);
    line(10, 2, 6.0, 20.0, 1);
    line(10, 3, 8.0, 10.0, 2);
    line(10, kAgua, 0.0, 5.0, 3);
    recipe(11, "Materia seca fija con nominal", true, 40);
    line(11, 2, 6.0, 20.0, 1, 42.86);
    line(11, 3, 8.0, 10.0, 2);
    line(11, kAgua, 0.0, 5.0, 3);

    newMs(2, 0.35);
    Recalcular_Recetas(conn(), 0.35, 2);
    // 15 kg DM; as fed 20 + 10 + 5 = 35; 40 % needs 37.5: water 7.5.
    EXPECT_EQ(lines(10), (QStringList{"2:7:46.67:20", "3:8:53.33:10", "1:0:0:7.5"}));
    // Dry matter fixed: 14 kg DM, 6 / 0.35 = 17.143 + 10 + 5; 40 % needs 35: water 7.86.
    EXPECT_EQ(lines(11), (QStringList{"2:6:42.86:20", "3:8:0:10", "1:0:0:7.86"}));
    EXPECT_TRUE(messages().isEmpty());
}

// A recipe whose dry matter adds up to 0 fails the caller's save; nothing is written.
TEST_P(RecipeRecalc, ZeroDryMatterRecipeFailsAndWritesNothing) {
    feed(2, "Silo", 0.3);
    recipe(10, "Bien", false, 0);
    line(10, 2, 6.0, 20.0, 1);
    recipe(11, "Solo una linea sin tal cual", false, 0);
    line(11, 2, 3.0, 0.0, 1, 100.0);
    try {
        Recalcular_Recetas(conn(), 0.35, 2);
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::Overflow);
    }
    EXPECT_EQ(lines(10), (QStringList{"2:6:0:20"}));
    EXPECT_EQ(lines(11), (QStringList{"2:3:100:0"}));
}

// A recipe using the feed on two lines, and a concentrate chosen as a line.
TEST_P(RecipeRecalc, EveryLineOfTheFeedAndConcentrateLines) {
    feed(2, "Silo", 0.5);
    feed(3, "Heno", 0.8);
    feed(20, "Balanceado", 0.9, true);
    recipe(10, "Dos veces", false, 0);
    line(10, 2, 1.0, 10.0, 1);
    line(10, 3, 8.0, 10.0, 2);
    line(10, 2, 1.0, 30.0, 3);
    line(10, 20, 1.0, 10.0, 4);
    Recalcular_Recetas(conn(), 0.5, 2);
    // Each line of the feed in turn; the last pass leaves the shares of the whole recipe.
    EXPECT_EQ(lines(10), (QStringList{"2:5:17.24:10", "3:8:27.59:10", "2:15:51.72:30", "20:1:3.45:10"}));
    Recalcular_Recetas(conn(), 0.7, 0, 20);
    EXPECT_EQ(lines(10), (QStringList{"2:5:14.29:10", "3:8:22.86:10", "2:15:42.86:30", "20:7:20:10"}));
}

// The 72.97 / 27.03 example: proportions again from the dry-matter amounts.
TEST_P(ConcentrateRecalc, DryMatterModeRebuildsTheProportions) {
    feed(2, "A", 0.5);
    feed(3, "B", 0.9);
    feed(20, "Premezcla", 0.7, true);
    comp(20, 2, 50, 1, 60);
    comp(20, 3, 50, 2, 40);
    Modificar_Concentrados(conn(), 2);
    EXPECT_EQ(rows(20), (QStringList{"2:72.97:1:60", "3:27.03:2:40"}));
    EXPECT_NEAR(ms(20), 0.60812, 1e-12);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_P(ConcentrateRecalc, ProportionModeKeepsItsRowsAndMixesAreAlwaysRecalculated) {
    feed(2, "A", 0.9);
    feed(3, "B", 0.9);
    feed(4, "C", 0.3);
    feed(20, "Tercios", 0.5, true);
    comp(20, 2, 33.33, 1);
    comp(20, 3, 33.33, 2);
    comp(20, 4, 33.34, 3);
    // A mix without the feed, a mix holding the concentrate, an empty mix.
    feed(30, "Mezcla B", 0.1, true, true);
    comp(30, 3, 100, 1);
    feed(31, "Mezcla con tercios", 0.1, true, true);
    comp(31, 20, 50, 1);
    comp(31, 3, 50, 2);
    feed(32, "Mezcla vacia", 0.77, true, true);
    // A concentrate that holds the mix but not the feed, and is no mix.
    feed(40, "Ajeno", 0.11, true);
    comp(40, 30, 100, 1);

    Modificar_Concentrados(conn(), 2);
    EXPECT_EQ(rows(20), (QStringList{"2:33.33:1:0", "3:33.33:2:0", "4:33.34:3:0"}));
    EXPECT_NEAR(ms(20), 0.69996, 1e-12);
    EXPECT_NEAR(ms(30), 0.9, 1e-12);
    // The mix sees the concentrate's new dry matter.
    EXPECT_NEAR(ms(31), (50 * 0.69996 + 50 * 0.9) / 100, 1e-12);
    EXPECT_DOUBLE_EQ(ms(32), 0.77);  // an empty mix keeps its dry matter
    EXPECT_DOUBLE_EQ(ms(40), 0.11);  // not touched
    EXPECT_TRUE(messages().isEmpty());
}

// A component missing from alimentos: dropped in dry-matter mode, counted
// in the proportions only in proportion mode.
TEST_P(ConcentrateRecalc, MissingComponents) {
    feed(2, "A", 0.5);
    feed(20, "Por MS", 0.1, true);
    comp(20, 2, 50, 1, 50);
    comp(20, 88, 50, 2, 50);
    feed(21, "Por proporcion", 0.1, true);
    comp(21, 2, 50, 1);
    comp(21, 88, 50, 2);
    Modificar_Concentrados(conn(), 2);
    EXPECT_EQ(rows(20), (QStringList{"2:100:1:50"}));
    EXPECT_DOUBLE_EQ(ms(20), 0.5);
    EXPECT_EQ(rows(21), (QStringList{"2:50:1:0", "88:50:2:0"}));
    EXPECT_DOUBLE_EQ(ms(21), 0.25);
}

// One concentrate that cannot be computed keeps its composition and dry
// matter, the others are finished, and the failure reaches the caller.
TEST_P(ConcentrateRecalc, FailuresAreRaisedAfterTheRestIsDone) {
    feed(2, "A", 0.5);
    feed(3, "B", 0.9);
    feed(5, "Sin MS", 0.0);
    feed(20, "Bueno", 0.7, true);
    comp(20, 2, 50, 1, 60);
    comp(20, 3, 50, 2, 40);
    feed(24, "Malo", 0.4, true);
    comp(24, 2, 50, 1, 50);
    comp(24, 5, 50, 2, 50);
    feed(30, "Mezcla", 0.1, true, true);
    comp(30, 3, 100, 1);
    try {
        Modificar_Concentrados(conn(), 2);
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::DivisionByZero);
        EXPECT_TRUE(e.description().contains("Malo")) << e.description().toStdString();
        EXPECT_FALSE(e.description().contains("Bueno"));
    }
    EXPECT_EQ(rows(20), (QStringList{"2:72.97:1:60", "3:27.03:2:40"}));
    EXPECT_EQ(rows(24), (QStringList{"2:50:1:50", "5:50:2:50"}));
    EXPECT_DOUBLE_EQ(ms(24), 0.4);
    EXPECT_DOUBLE_EQ(ms(30), 0.9);
    EXPECT_TRUE(messages().isEmpty());

    // Inside the caller's transaction the caller rolls everything back.
    conn().execute("update alimentos set ms = 0.1 where id = 30");
    {
        db::Transaction tx(conn());
        EXPECT_THROW(Modificar_Concentrados(conn(), 2), VbError);
    }
    EXPECT_DOUBLE_EQ(ms(30), 0.1);
}

// Mixes that hold each other: the recalculation ends.
TEST_P(ConcentrateRecalc, ConcentratesHoldingEachOtherTerminate) {
    feed(2, "A", 0.5);
    feed(40, "Uno", 0.6, true, true);
    feed(41, "Dos", 0.8, true, true);
    comp(40, 41, 50, 1);
    comp(40, 2, 50, 2);
    comp(41, 40, 100, 1);
    feed(42, "Yo mismo", 0.3, true, true);
    comp(42, 42, 50, 1);
    comp(42, 2, 50, 2);
    Modificar_Concentrados(conn(), 2);
    EXPECT_DOUBLE_EQ(ms(40), 0.65);
    EXPECT_DOUBLE_EQ(ms(41), 0.65);
    EXPECT_DOUBLE_EQ(ms(42), 0.4);
}

PELLAVO_BOTH_ENGINES(RecipeRecalc);
PELLAVO_BOTH_ENGINES(ConcentrateRecalc);

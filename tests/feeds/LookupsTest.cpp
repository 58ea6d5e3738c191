#include <gtest/gtest.h>

#include "FeedsDb.h"
#include "feeds/Composition.h"
#include "feeds/Lookups.h"
#include "feeds/Prices.h"

using namespace pellavo;
using namespace pellavo::feeds;
using namespace pellavo::feeds::lookup;

namespace {

class Lookups : public test::FeedsDbTest {
protected:
    void price(qint64 id, double p) {
        Grabar_Precio_Alimento(conn(), id, p, QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    }
};

class Walk : public test::FeedsDbTest {
protected:
    // Every step of a walk as "concentrate>component@level", "!" when not entered again.
    QStringList walk(qint64 id) {
        QStringList out;
        Composiciones::leer(conn()).recorrer(id, [&](const PasoComposicion& p) {
            out << QStringLiteral("%1>%2@%3%4")
                       .arg(p.idConcentrado)
                       .arg(p.componente.idAli)
                       .arg(p.nivel)
                       .arg(p.ciclo ? "!" : "");
        });
        return out;
    }
};

}  // namespace

// Components a and b at 60 and 40, prices 10 and 20, 10 % added: 15.4,
// each screen with its own rounding.
TEST_P(Lookups, ComposedPriceOnTheThreeScreens) {
    feed(2, "a", 0.5);
    feed(3, "b", 0.5);
    feed(20, "Balanceado", 0.7, true, false, 10.0);
    comp(20, 2, 60, 1);
    comp(20, 3, 40, 2);
    price(2, 10);
    price(3, 20);
    EXPECT_DOUBLE_EQ(Concentrados::Buscar_Precio_C(conn(), 20), 15.4);
    EXPECT_EQ(Alimentos::Buscar_Precio_C(conn(), 20), "15,400");
    EXPECT_DOUBLE_EQ(Recetas::Buscar_Precio_C(conn(), 20), 15.4);

    // Component prices rounded per screen: 10.126 and 20.004.
    price(2, 10.126);
    price(3, 20.004);
    // (60 x 10.126 + 40 x 20.004) / 100 = 14.0772, + 10 % = 15.48492
    EXPECT_DOUBLE_EQ(Concentrados::Buscar_Precio_C(conn(), 20), 15.485);
    EXPECT_EQ(Alimentos::Buscar_Precio_C(conn(), 20), "15,485");
    // (60 x 10.13 + 40 x 20) / 100 = 14.078, + 10 % = 15.4858
    EXPECT_DOUBLE_EQ(Recetas::Buscar_Precio_C(conn(), 20), 15.49);

    // No added percent: the mean itself.
    conn().execute("update alimentos set adicionado = null where id = 20");
    EXPECT_DOUBLE_EQ(Concentrados::Buscar_Precio_C(conn(), 20), 14.077);
}

TEST_P(Lookups, MissingItemsAndPrices) {
    feed(2, "Maiz", 0.885);
    feed(21, "Sin composicion", 0.9, true, false, 10.0);
    EXPECT_EQ(Recetas::Buscar_Ali(conn(), 99), "No Existe");
    EXPECT_EQ(Recetas::Buscar_Ali(conn(), 2), "Maiz");
    const Concentrados::Alimento a = Concentrados::Buscar_Ali(conn(), 99);
    EXPECT_EQ(a.descripcion, "No Existe");
    EXPECT_EQ(a.ms.toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(Concentrados::Buscar_Ali(conn(), 2).ms.toDouble(), 0.885);  // as stored
    EXPECT_DOUBLE_EQ(Recetas::Buscar_MS_A(conn(), 2), 0.89);
    EXPECT_DOUBLE_EQ(Recetas::Buscar_MS_A(conn(), 99), 0.0);

    // No current price: 0, or "0" as text.
    EXPECT_DOUBLE_EQ(Concentrados::Buscar_Precio(conn(), 2), 0.0);
    EXPECT_DOUBLE_EQ(Alimentos::Buscar_Precio(conn(), 2), 0.0);
    EXPECT_EQ(Alimentos::Buscar_Precio_Vigente(conn(), 2), "0");
    EXPECT_DOUBLE_EQ(Recetas::Buscar_Precio_A(conn(), 2), 0.0);

    // A concentrate without composition: its own price, no % added.
    price(21, 12.3456);
    EXPECT_DOUBLE_EQ(Concentrados::Buscar_Precio_C(conn(), 21), 12.3456);
    EXPECT_EQ(Alimentos::Buscar_Precio_C(conn(), 21), "12,3456");
    EXPECT_DOUBLE_EQ(Recetas::Buscar_Precio_C(conn(), 21), 12.35);
    EXPECT_DOUBLE_EQ(Alimentos::Buscar_Precio(conn(), 21), 12.346);
    // An id not in alimentos prices at its own current price, no % added.
    EXPECT_DOUBLE_EQ(Concentrados::Buscar_Precio_C(conn(), 99), 0.0);
}

// The walk enters nested concentrates level by level, in orden.
TEST_P(Walk, NestedConcentrates) {
    feed(2, "a", 0.5);
    feed(3, "b", 0.5);
    feed(20, "Nucleo", 0.7, true);
    feed(21, "Balanceado", 0.7, true);
    comp(20, 3, 100, 1);
    comp(21, 2, 30, 2);
    comp(21, 20, 70, 1);
    EXPECT_EQ(walk(21), (QStringList{"21>20@1", "20>3@2", "21>2@1"}));
    EXPECT_EQ(walk(2), QStringList());
    EXPECT_FALSE(Composiciones::leer(conn()).formaCiclo(21, {2, 20}));
}

// A concentrate that holds itself, directly or through another: the walk ends.
TEST_P(Walk, CyclesEndTheWalk) {
    feed(2, "a", 0.5);
    feed(20, "Uno", 0.7, true);
    feed(21, "Dos", 0.7, true);
    feed(22, "Yo", 0.7, true);
    comp(20, 21, 50, 1);
    comp(20, 2, 50, 2);
    comp(21, 20, 100, 1);
    comp(22, 22, 100, 1);
    EXPECT_EQ(walk(20), (QStringList{"20>21@1", "21>20@2!", "20>2@1"}));
    EXPECT_EQ(walk(22), (QStringList{"22>22@1!"}));
    const Composiciones c = Composiciones::leer(conn());
    EXPECT_TRUE(c.formaCiclo(22, {22}));
    EXPECT_TRUE(c.formaCiclo(21, {20}));  // 20 already holds 21
    EXPECT_FALSE(c.formaCiclo(21, {2}));
}

// A sub-concentrate in two branches is no cycle: 21 holds 20 and 22, and 22
// holds 20 again. The guard knows only the concentrates the walk is inside,
// so 20 is entered under 22 as well.
TEST_P(Walk, SharedSubConcentrateIsEnteredInEachBranch) {
    feed(3, "b", 0.5);
    feed(20, "Nucleo", 0.7, true);
    feed(21, "Balanceado", 0.7, true);
    feed(22, "Premezcla", 0.7, true);
    comp(20, 3, 100, 1);
    comp(21, 20, 50, 1);
    comp(21, 22, 50, 2);
    comp(22, 20, 100, 1);
    EXPECT_EQ(walk(21), (QStringList{"21>20@1", "20>3@2", "21>22@1", "22>20@2", "20>3@3"}));
    const Composiciones c = Composiciones::leer(conn());
    EXPECT_FALSE(c.formaCiclo(21, {20, 22}));
    EXPECT_FALSE(c.formaCiclo(22, {20}));
}

PELLAVO_BOTH_ENGINES(Lookups);
PELLAVO_BOTH_ENGINES(Walk);

#include <gtest/gtest.h>

#include "feeds/FeedsDb.h"
#include "trips/planning/TripPrices.h"

using namespace pellavo;
using namespace pellavo::planning;

namespace {

class TripPrices : public test::FeedsDbTest {
protected:
    void SetUp() override {
        FeedsDbTest::SetUp();
        for (const char* t : {"viajes_descarga", "viajes", "sobrantes_x_rodeos"})
            conn().execute(QStringLiteral("delete from ") + t);
    }
    void price(qint64 id, const QVariant& precio, bool vigente = true, int day = 1) {
        conn().execute(QStringLiteral("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) "
                                      "values (?, ?, 3, ?, ?)"),
                       {id, QDateTime(QDate(2024, 1, day), QTime()), precio, vigente ? -1 : 0});
    }
    void trip(qint64 id, qint64 receta, qint64 escenario, const QString& rodeo) {
        conn().execute(QStringLiteral("insert into viajes (id, descripcion, receta, escenario) values (?, 'R', ?, ?)"),
                       {id, receta, escenario});
        conn().execute(QStringLiteral("insert into viajes_descarga (id_via, id_corral, porc, orden) values (?, ?, 100, 1)"),
                       {id, rodeo});
    }
};

}  // namespace

TEST_P(TripPrices, CurrentPriceAndComposedCost) {
    feed(10, "Maiz", 0.88);
    feed(11, "Soja", 0.9);
    feed(20, "Nucleo", 0.9, true, false, 10.0);
    feed(21, "Sin componentes", 0.9, true, false, 10.0);
    feed(22, "Redondeo", 0.9, true);
    price(10, 10.0);
    price(10, 99.0, false, 2);  // not current
    price(11, 20.0);
    price(21, 7.777);
    comp(20, 10, 60, 1);
    comp(20, 11, 40, 2);
    comp(22, 10, 1, 1);
    comp(22, 11, 2, 2);

    AvisoPrecios aviso;
    EXPECT_DOUBLE_EQ(Buscar_Precio(conn(), 10, &aviso), 10);
    EXPECT_DOUBLE_EQ(Buscar_Precio(conn(), 99, &aviso), 0);
    EXPECT_DOUBLE_EQ(Buscar_Precio_C(conn(), 20, &aviso), 15.4);     // (600 + 800) / 100 + 10 %
    EXPECT_DOUBLE_EQ(Buscar_Precio_C(conn(), 21, &aviso), 7.777);    // own price, no added percentage
    EXPECT_DOUBLE_EQ(Buscar_Precio_C(conn(), 22, &aviso), 16.667);   // 50 / 3 to three decimals
    EXPECT_DOUBLE_EQ(Buscar_Precio_C(conn(), 10, &aviso), 10);       // a plain feed: its price
    EXPECT_FALSE(aviso.hayFallos());

    // The read-once prices answer alike.
    const PreciosAlimentos p = PreciosAlimentos::leer(conn());
    for (const qint64 id : {10, 11, 20, 21, 22, 99})
        EXPECT_DOUBLE_EQ(p.Buscar_Precio_C(id, &aviso), Buscar_Precio_C(conn(), id, &aviso)) << id;
}

// A failed look-up gives 0 and one report, never the previous feed's price.
TEST_P(TripPrices, AFailedLookUpGivesZeroAndOneReport) {
    feed(10, "Maiz", 0.88);
    feed(30, "Cero", 0.9, true);
    feed(31, "Vacio", 0.9, true);
    price(10, 10.0);
    comp(30, 10, 0, 1);  // proportions add up to 0
    comp(31, 10, 5, 1);
    conn().execute("update detalle_concentrado set prop = null where id_con = 31");

    AvisoPrecios aviso;
    EXPECT_DOUBLE_EQ(Buscar_Precio_C(conn(), 10, &aviso), 10);
    EXPECT_DOUBLE_EQ(Buscar_Precio_C(conn(), 30, &aviso), 0);
    EXPECT_DOUBLE_EQ(Buscar_Precio_C(conn(), 31, &aviso), 0);
    EXPECT_DOUBLE_EQ(Buscar_Precio_C(conn(), 77, &aviso), 0);  // no such feed
    EXPECT_EQ(aviso.fallos(), 3);
    const auto m = aviso.tomar();
    ASSERT_TRUE(m);
    // The description in Spanish, the rest of the form as it was.
    EXPECT_EQ(m->text, "Error 6 (Desbordamiento) en procedimiento Buscar_Precio_C de Formulario FrmViajes");
    EXPECT_EQ(m->title, " Error FrmViajes");
    EXPECT_FALSE(aviso.tomar());  // shown once

    const PreciosAlimentos p = PreciosAlimentos::leer(conn());
    AvisoPrecios otro;
    EXPECT_DOUBLE_EQ(p.Buscar_Precio_C(30, &otro), 0);
    EXPECT_DOUBLE_EQ(p.Buscar_Precio_C(77, &otro), 0);
    EXPECT_EQ(otro.fallos(), 2);
}

// A component row that names no feed (0 or empty) counts for nothing: it
// is left out of both the weighted price and the weight. A composition
// naming no feed at all is priced as one without components.
TEST_P(TripPrices, ComponentsWithoutAFeedAreLeftOut) {
    feed(10, "Maiz", 0.88);
    feed(23, "Con huecos", 0.9, true, false, 10.0);
    feed(24, "Sin alimentos", 0.9, true, false, 10.0);
    price(10, 10.0);
    price(24, 3.5);
    comp(23, 10, 60, 1);
    comp(23, 0, 40, 2);
    comp(23, 0, 20, 3);
    conn().execute("update detalle_concentrado set id_ali = null where id_con = 23 and orden = 3");
    comp(24, 0, 5, 1);

    AvisoPrecios aviso;
    EXPECT_DOUBLE_EQ(Buscar_Precio_C(conn(), 23, &aviso), 11);   // 10 + 10 %
    EXPECT_DOUBLE_EQ(Buscar_Precio_C(conn(), 24, &aviso), 3.5);  // its own price
    const PreciosAlimentos p = PreciosAlimentos::leer(conn());
    EXPECT_DOUBLE_EQ(p.Buscar_Precio_C(23, &aviso), 11);
    EXPECT_DOUBLE_EQ(p.Buscar_Precio_C(24, &aviso), 3.5);
    EXPECT_FALSE(aviso.hayFallos());
}

TEST_P(TripPrices, LeftoverPriceFromTheFirstScenarioOneTripOfItsFirstHerd) {
    feed(10, "Maiz", 0.88);
    feed(11, "Soja", 0.9);
    feed(20, "Nucleo", 0.9, true);
    feed(40, "Sobrante", 0.3);
    price(10, 10.0);
    price(11, 30.0);
    price(20, 5.0);
    recipe(1, "Vacas", false, 0);
    line(1, 10, 1, 3.0, 1);
    line(1, 20, 1, 1.0, 2);
    recipe(2, "Toros", false, 0);
    line(2, 11, 1, 1.0, 1);

    AvisoPrecios aviso;
    EXPECT_DOUBLE_EQ(Buscar_Precio_Sobrante(conn(), 40, &aviso), 0);  // no herd
    conn().execute("insert into sobrantes_x_rodeos values (40, '7')");
    EXPECT_DOUBLE_EQ(Buscar_Precio_Sobrante(conn(), 40, &aviso), 0);  // no trip
    trip(6, 2, 2, "7");  // another scenario
    trip(5, 1, 1, "7");
    trip(9, 2, 1, "7");  // a later trip
    // (3 × 10 + 1 × 5) / 4
    EXPECT_DOUBLE_EQ(Buscar_Precio_Sobrante(conn(), 40, &aviso), 8.75);
    EXPECT_FALSE(aviso.hayFallos());
}

// The cost goes to three decimals as text and back; a component row naming
// no feed (0 or empty) is left out of both sums, whatever the price looked
// up before it.
TEST_P(TripPrices, CostRoundedToThreeDecimalsAndComponentsWithoutFeedLeftOut) {
    feed(10, "Maiz", 0.88);
    feed(11, "Soja", 0.9);
    feed(24, "Redondeo", 0.9, true, false, 0.0);
    feed(25, "Huecos", 0.9, true);
    price(10, 12.34567);
    price(11, 30.0);
    comp(24, 10, 1, 1);
    comp(25, 11, 50, 1);
    comp(25, 0, 30, 2);
    comp(25, 10, 20, 3);
    comp(25, 10, 40, 4);
    conn().execute("update detalle_concentrado set id_ali = null where id_con = 25 and orden = 4");

    AvisoPrecios aviso;
    EXPECT_DOUBLE_EQ(Buscar_Precio_C(conn(), 24, &aviso), 12.346);
    // (50 × 30 + 20 × 12.34567) / 70, the 30 and the 40 left out
    EXPECT_DOUBLE_EQ(Buscar_Precio_C(conn(), 25, &aviso), 24.956);
    const PreciosAlimentos p = PreciosAlimentos::leer(conn());
    EXPECT_DOUBLE_EQ(p.Buscar_Precio_C(24, &aviso), 12.346);
    EXPECT_DOUBLE_EQ(p.Buscar_Precio_C(25, &aviso), 24.956);
    EXPECT_FALSE(aviso.hayFallos());
}

// Only the leftover's first herd and its lowest scenario-1 trip count, and a
// recipe without a priced plain feed gives 0 without looking at its
// concentrates.
TEST_P(TripPrices, LeftoverRules) {
    feed(10, "Maiz", 0.88);
    feed(20, "Nucleo", 0.9, true);
    feed(40, "Sobrante", 0.3);
    feed(41, "Otro sobrante", 0.3);
    price(10, 10.0);
    price(20, 5.0);
    recipe(1, "Vacas", false, 0);
    line(1, 10, 1, 2.0, 1);
    recipe(2, "Solo nucleo", false, 0);
    line(2, 20, 1, 1.0, 1);
    conn().execute("insert into sobrantes_x_rodeos values (40, '7')");
    conn().execute("insert into sobrantes_x_rodeos values (40, '8')");
    trip(5, 1, 1, "8");  // the second herd's trip does not count

    AvisoPrecios aviso;
    EXPECT_DOUBLE_EQ(Buscar_Precio_Sobrante(conn(), 40, &aviso), 0);
    trip(6, 2, 1, "7");  // only a concentrate: not looked at
    EXPECT_DOUBLE_EQ(Buscar_Precio_Sobrante(conn(), 40, &aviso), 0);
    conn().execute("insert into sobrantes_x_rodeos values (41, '8')");
    EXPECT_DOUBLE_EQ(Buscar_Precio_Sobrante(conn(), 41, &aviso), 10);
    EXPECT_FALSE(aviso.hayFallos());
}

TEST_P(TripPrices, LatestMilkPrice) {
    AvisoPrecios aviso;
    EXPECT_FALSE(Precio_Leche(conn(), &aviso));
    conn().execute("insert into Precio_Leche values (?, 0.3)", {QDate(2024, 1, 1)});
    conn().execute("insert into Precio_Leche values (?, 0.35)", {QDate(2024, 2, 1)});
    EXPECT_DOUBLE_EQ(*Precio_Leche(conn(), &aviso), 0.35);
    EXPECT_FALSE(aviso.hayFallos());
}

PELLAVO_BOTH_ENGINES(TripPrices);

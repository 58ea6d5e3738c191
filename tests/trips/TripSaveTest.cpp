/*
 * Saves, modifies, reorders and deletes trips through the planning functions, then reads the
 * tables back with plain SQL to check what was stored. Each test starts from empty trip tables,
 * builds its trips from one valid sample and bends the fields it is about. A trip is one row in
 * viajes plus its discharge, leftover and operator rows, so the checks look at both the row and
 * its child counts. Failing saves are told by their error number and by the data staying as it
 * was.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "feeds/FeedsDb.h"
#include "trips/planning/TripSave.h"

using namespace pellavo;
using namespace pellavo::planning;

namespace {

class TripSave : public test::FeedsDbTest {
protected:
    // The tests count over whole tables, so rows already there would upset them. Child tables are
    // emptied before viajes, leaving no child without its trip.
    void SetUp() override {
        FeedsDbTest::SetUp();
        for (const char* t : {"viajes_operarios", "viajes_sobrantes", "viajes_descarga", "viajes"})
            conn().execute(QStringLiteral("delete from ") + t);
    }
    // Figures are text with a decimal comma, as "12,5" for 12.5. The sample holds two discharges,
    // one leftover and one operator; rodeo replaces the first discharge's herd id only.
    static ViajeARegistrar viaje(const QString& kilos, const QString& rodeo = QStringLiteral("7")) {
        ViajeARegistrar v;
        v.fecha = QDate(2024, 5, 2);
        v.hora = QStringLiteral("08:30");
        v.turno = QStringLiteral("Mañana");
        v.escenario = QStringLiteral("Base");
        v.receta = QStringLiteral("Vacas");
        v.kilos = kilos;
        v.idEscenario = 1;
        v.idReceta = 3;
        v.sobrantes = {{QStringLiteral("40"), QStringLiteral("Rechazo"), QStringLiteral("12,5")}};
        v.descargas = {{rodeo, QStringLiteral("Vacas"), QStringLiteral("60,00"), QStringLiteral("900"), QStringLiteral("1")},
                       {QStringLiteral("8"), QStringLiteral("Toros"), QStringLiteral("40,00"), QStringLiteral("600"),
                        QStringLiteral("2")}};
        v.operarios = {{QStringLiteral("5"), QStringLiteral("Perez, Juan")}};
        return v;
    }
    QVariantList trip(qint64 id) {
        return test::firstRow(conn(), QStringLiteral("select descripcion, turno, receta, orden, escenario, libre from "
                                                     "viajes where id = %1").arg(id));
    }
    // Counts in the order discharges, leftovers, operators: an unchanged sample gives {2, 1, 1}.
    // The discharges link by id_via, the other two by id_viaje.
    QList<int> children(qint64 id) {
        return {scalar("select count(*) from viajes_descarga where id_via = ?", {id}).toInt(),
                scalar("select count(*) from viajes_sobrantes where id_viaje = ?", {id}).toInt(),
                scalar("select count(*) from viajes_operarios where id_viaje = ?", {id}).toInt()};
    }
    int all() { return scalar("select count(*) from viajes").toInt(); }
};

}  // namespace

TEST_P(TripSave, NewTripsTakeTheirOrderAndFreeMark) {
    ViajeARegistrar sinReceta = viaje("0");
    sinReceta.receta.clear();
    sinReceta.idReceta = 0;
    sinReceta.descargas.clear();
    // The batch is numbered from 0 in list order. The third trip, without recipe or discharges,
    // still stores its leftover and operator.
    const auto ids = grabarViajesNuevos(conn(), {viaje("1.250"), viaje("2.000"), sinReceta});
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(trip(ids[0]), (QVariantList{"Vacas", "Mañana", 3, 0, 1, 0}));
    EXPECT_EQ(trip(ids[1]).value(3).toInt(), 1);
    EXPECT_EQ(trip(ids[2]), (QVariantList{"", "Mañana", 0, 2, 1, -1}));  // "0": free
    EXPECT_EQ(children(ids[0]), (QList<int>{2, 1, 1}));
    EXPECT_EQ(children(ids[2]), (QList<int>{0, 1, 1}));
    EXPECT_DOUBLE_EQ(scalar("select porc from viajes_sobrantes where id_viaje = ?", {ids[0]}).toDouble(), 12.5);
    EXPECT_EQ(scalar("select min(agrupa) from viajes_descarga").toInt(), -1);
    EXPECT_EQ(test::firstRow(conn(), QStringLiteral("select id_corral, porc, orden from viajes_descarga where id_via = %1 "
                                                    "order by orden").arg(ids[0])),
              (QVariantList{"7", 60.0, 1}));
    EXPECT_EQ(scalar("select hora from viajes where id = ?", {ids[0]}).toDateTime().time(), QTime(8, 30));
}

// A failure in the middle stores none of the trips.
TEST_P(TripSave, AFailureStoresNoTrip) {
    ViajeARegistrar malo = viaje("10");
    // The bad value sits in the last discharge of the second trip, so a valid trip and a valid
    // discharge precede it in the list.
    malo.descargas[1].porcentaje = QStringLiteral("abc");
    EXPECT_EQ(test::errorNumberOf([&] { grabarViajesNuevos(conn(), {viaje("5"), malo}); }), 13);
    EXPECT_EQ(all(), 0);
    EXPECT_EQ(scalar("select count(*) from viajes_descarga").toInt(), 0);
    // The failed save must also end its transaction, or later work on this connection would run
    // inside it.
    EXPECT_EQ(conn().transactionLevel(), 0);
}

TEST_P(TripSave, ModifyKeepsIdAndOrderAndReplacesTheChildren) {
    const auto ids = grabarViajesNuevos(conn(), {viaje("5"), viaje("6")});
    // Herd id "07" must come back with its zero, and its discharge gets agrupa 0. Only the
    // recipe's name changes below; its id stays 3.
    ViajeARegistrar v = viaje("0", QStringLiteral("07"));
    v.descargas.pop_back();
    v.receta = QStringLiteral("Toros");
    grabarViajeModificado(conn(), ids[1], v);
    EXPECT_EQ(trip(ids[1]), (QVariantList{"Toros", "Mañana", 3, 1, 1, -1}));
    EXPECT_EQ(children(ids[1]), (QList<int>{1, 1, 1}));
    EXPECT_EQ(scalar("select id_corral from viajes_descarga where id_via = ?", {ids[1]}).toString(), "07");
    EXPECT_EQ(scalar("select agrupa from viajes_descarga where id_via = ?", {ids[1]}).toInt(), 0);
    EXPECT_EQ(children(ids[0]), (QList<int>{2, 1, 1}));

    // An empty leftover percentage is caught before anything is written.
    ViajeARegistrar vacio = viaje("5");
    vacio.sobrantes[0].porcentaje.clear();
    EXPECT_TRUE(faltaPorcentajeSobrante(vacio));
    EXPECT_FALSE(faltaPorcentajeSobrante(viaje("5")));

    // A bad value rolls the whole modification back, deleted children included.
    ViajeARegistrar malo = viaje("5");
    malo.operarios[0].id = QStringLiteral("x");
    EXPECT_EQ(test::errorNumberOf([&] { grabarViajeModificado(conn(), ids[1], malo); }), 13);
    EXPECT_EQ(trip(ids[1]).value(0).toString(), "Toros");
    // The rejected trip carries two discharges, so {1, 1, 1} can only be the rows of the earlier
    // modification.
    EXPECT_EQ(children(ids[1]), (QList<int>{1, 1, 1}));

    // A trip that no longer exists.
    EXPECT_EQ(test::errorNumberOf([&] { grabarViajeModificado(conn(), 999999, viaje("5")); }), 3021);
    EXPECT_EQ(scalar("select count(*) from viajes_operarios where id_viaje = 999999").toInt(), 0);
}

TEST_P(TripSave, DeleteTakesTheChildrenAndOrderIsWrittenBack) {
    const auto ids = grabarViajesNuevos(conn(), {viaje("5"), viaje("6"), viaje("7")});
    // Pairs of trip id and new order: the second and third trips swap places.
    guardarOrden(conn(), {{ids[0], 1}, {ids[2], 2}, {ids[1], 3}});
    EXPECT_EQ(scalar("select orden from viajes where id = ?", {ids[2]}).toInt(), 2);
    EXPECT_EQ(scalar("select orden from viajes where id = ?", {ids[1]}).toInt(), 3);
    eliminarViajes(conn(), {ids[0], ids[2]});
    EXPECT_EQ(all(), 1);
    EXPECT_EQ(children(ids[0]), (QList<int>{0, 0, 0}));
    EXPECT_EQ(children(ids[1]), (QList<int>{2, 1, 1}));
}

// TEST_P cases need an instantiation to run; without one, none of the tests above would execute.
PELLAVO_BOTH_ENGINES(TripSave);

/*
 * Checks the trip list and the inputs of the trip editor against a small farm built afresh for
 * each test. Trips are stored with shares only; loading reads the recipes, herds and readings,
 * works out the kilograms and builds each trip's detail rows. Expected figures therefore follow
 * from the fixture's heads, readings and dry matter, and changing one of these moves many of them.
 * Other tests cover filters, cancelling, a recipe whose water is set to 0, and the editor's
 * recipes, herds and readings.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "feeds/FeedsDb.h"
#include "trips/planning/TripList.h"
#include "trips/planning/TripPrices.h"

using namespace pellavo;
using namespace pellavo::planning;

namespace {

// Two herds with readings in scenario 1, a recipe of two feeds and a fixed
// line (dry matter 50 %), a leftover and an operator.
class TripList : public test::FeedsDbTest {
protected:
    void SetUp() override {
        FeedsDbTest::SetUp();
        for (const char* t : {"viajes_operarios", "viajes_sobrantes", "viajes_descarga", "viajes", "rodeos",
                              "lectura_comederos", "escenarios", "usuario", "sobrantes_x_rodeos"})
            conn().execute(QStringLiteral("delete from ") + t);
        // The feeds of the recipe all have 0.5 dry matter, so it comes to 50 % whatever their
        // proportions.
        feed(10, "Maiz", 0.5);
        feed(11, "Nucleo", 0.5, true);
        feed(12, "Sal", 0.5);
        feed(13, "Soja", 0.5);
        comp(11, 13, 1, 1);
        feed(40, "Rechazo", 0.25);
        conn().execute("update alimentos set sobrante = -1 where id = 40");
        recipe(1, "Vacas", false, 0);
        // 15 kg dry at 0.5 is 30 kg as fed. The three lines add up to 42 kg as fed, the divisor
        // behind the load shares.
        line(1, 10, 15, 30.0, 1);
        line(1, 11, 5, 10.0, 2);
        line(1, 12, 1, 2.0, 3);
        conn().execute("update detalle_dieta set no_modif = 1 where id_alim = 12");
        conn().execute("insert into escenarios (id, descripcion) values (1, 'Base')");
        // Full needs as fed at 50 % dry matter: 100 heads x 10 kg ÷ 0.5 = 2000 kg for herd 7, and
        // 40 x 8.33 ÷ 0.5, about 666 kg, for herd 8.
        herd("7", "Vacas", 100, 10, 100);
        herd("8", "Toros", 40, 8.33, 100);
        conn().execute("insert into usuario (nombre, apellido, operario, defa) values ('Juan', 'Perez', -1, 0)");
        operario = scalar("select max(id) from usuario").toLongLong();
    }
    void herd(const QString& id, const QString& name, int heads, double kgcab, double porc) {
        conn().execute("insert into rodeos (id, descripcion, cabezas, Prioridad) values (?, ?, ?, 1)", {id, name, heads});
        conn().execute("insert into lectura_comederos values (?, 1, ?, ?)", {id, kgcab, porc});
    }
    // The stored order is 0 for every trip, so an order seen in the list was worked out by the
    // load. The new id is read back as the highest one.
    qint64 trip(const QString& nombre, int receta, int escenario, const QTime& hora, const QString& turno = "Mañana",
                const QDate& fecha = QDate(2024, 5, 2)) {
        conn().execute("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                       "values (?, ?, ?, ?, ?, 0, ?, 0)",
                       {nombre, QDateTime(fecha, QTime()), QDateTime(QDate(1899, 12, 30), hora), turno, receta,
                        escenario});
        return scalar("select max(id) from viajes").toLongLong();
    }
    void unload(qint64 id, const QString& rodeo, double porc, int orden) {
        conn().execute("insert into viajes_descarga (id_via, id_corral, porc, orden) values (?, ?, ?, ?)",
                       {id, rodeo, porc, orden});
    }
    // Inputs are read again on every call, so rows changed between two loads are seen.
    ListadoViajes load(const FiltrosViajes& f = {}) {
        return cargarViajes(conn(), EntradasViajes::leer(conn()), f);
    }
    qint64 operario = 0;
};

QStringList col(const ViajeListado& v, int c) {
    QStringList out;
    for (const FilaDetalle& f : v.hijos) out << f.celdas.value(c);
    return out;
}

}  // namespace

TEST_P(TripList, TripsAreRecomputedWithTheirDetailRows) {
    const qint64 a = trip("Vacas", 1, 1, QTime(6, 0));
    // Inserted in reverse on purpose of the check: the order column, not the insertion, puts Vacas
    // before Toros.
    unload(a, "8", 100, 2);
    unload(a, "7", 50, 1);
    // 10 % of the trip's dry matter, 1666 x 0.5 = 833 kg, is 83.3 kg; at 0.25 dry matter that
    // gives the 333 kg as fed expected below.
    conn().execute("insert into viajes_sobrantes values (?, 40, 10)", {a});
    conn().execute("insert into viajes_operarios values (?, ?)", {a, operario});
    const qint64 b = trip("Vieja", 99, 1, QTime(7, 0));  // its recipe is gone
    unload(b, "7", 50, 1);
    const qint64 c = trip("Vacas", 1, 5, QTime(8, 0));   // its scenario is gone
    unload(c, "7", 100, 1);

    const ListadoViajes l = load();
    ASSERT_EQ(l.viajes.size(), 3u);
    const ViajeListado& va = l.viajes[0];
    EXPECT_EQ(va.celdas, (QStringList{QString::number(a), "02/05/2024", "06:00", "Mañana", "Base", "Vacas", "1.666", "1", "1"}));
    EXPECT_EQ(va.orden, 1);
    EXPECT_EQ(va.msReceta, "50,00");
    EXPECT_EQ(col(va, 2), (QStringList{"ALIMENTOS", "Maiz", "Nucleo", "Sal", "SOBRANTES", "Rechazo", "RODEOS", "Vacas",
                                       "Toros", "OPERARIOS", "Perez, Juan"}));
    // Ordinary lines are shares of the 42 kg: 30 ÷ 42 is 71,43. The fixed line goes the other way,
    // from its 280 kg to 280 ÷ 1666 = 16,81.
    EXPECT_EQ(col(va, 3), (QStringList{"% CARGA", "71,43", "23,81", "16,81", "% CARGA", "10,00", "% DESCARGA", "50,00",
                                       "100,00", "", ""}));
    // The fixed line: 2 kg a head × 140 heads.
    EXPECT_EQ(col(va, 4), (QStringList{"KGTC", "1.190", "397", "280", "TC CARGA", "333", "Kg TC DESCARGA", "1000", "666",
                                       "", ""}));
    EXPECT_EQ(col(va, 8)[7], "100");
    EXPECT_EQ(col(va, 7)[7], "1");
    EXPECT_EQ(col(va, 8)[5], "Sobrante");
    // The sequence runs on through the whole list: the first trip has 11 rows, so the second
    // starts at 12.
    std::vector<qint64> seq;
    for (const auto& f : va.hijos) seq.push_back(f.secuencia);
    EXPECT_EQ(seq.front(), 1);
    EXPECT_EQ(seq.back(), 11);
    EXPECT_EQ(l.viajes[1].hijos.front().secuencia, 12);
    EXPECT_EQ(va.hijos[0].tipo, TipoFila::Encabezado);
    EXPECT_EQ(va.hijos[1].tipo, TipoFila::Alimento);

    // A trip that cannot be computed: no kilograms, nothing to the footer,
    // and its pens keep their shares without another trip's kilograms.
    const ViajeListado& vb = l.viajes[1];
    EXPECT_EQ(vb.celdas[5], "ELIMINADA");
    EXPECT_EQ(vb.celdas[6], "");
    EXPECT_FALSE(vb.kilos);
    EXPECT_EQ(col(vb, 2), (QStringList{"ALIMENTOS", "SOBRANTES", "RODEOS", "Vacas", "OPERARIOS"}));
    EXPECT_EQ(col(vb, 4)[3], "");

    // No reading for the scenario: 0 kg, the pen is left out.
    const ViajeListado& vc = l.viajes[2];
    EXPECT_EQ(vc.celdas[4], "ELIMINADA");
    // A missing scenario still leaves a recipe to compute with, so the total is "0" and not blank
    // as for the missing recipe.
    EXPECT_EQ(vc.celdas[6], "0");
    EXPECT_EQ(col(vc, 2).mid(4), (QStringList{"SOBRANTES", "RODEOS", "OPERARIOS"}));
    EXPECT_EQ(l.totalKg, 1666);

    // Remaining shares in "Base": herd 7 gets 50 % twice and 30 % pending.
    const auto r = restantes(l, {{"Base", {{"7", "Vacas", 30}}}});
    // Herd 7: 100 - 50 - 50 - 30 = -30, counting the trip without a recipe. Herd 8: 100 - 100 = 0.
    // The trip of the missing scenario adds no entry.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_DOUBLE_EQ(r[0].porcentaje, -30);
    EXPECT_DOUBLE_EQ(r[1].porcentaje, 0);
}

TEST_P(TripList, FiltersAreBoundAndCancelStopsAfterATrip) {
    const qint64 a = trip("Vacas", 1, 1, QTime(6, 0), "Mañana", QDate(2024, 5, 1));
    unload(a, "7", 50, 1);
    // The apostrophe would end a quoted SQL text, so finding this recipe by name shows that the
    // filter value is bound.
    const qint64 b = trip("Vaca's", 1, 2, QTime(7, 0), "Tarde", QDate(2024, 5, 3));
    unload(b, "07", 50, 1);
    const qint64 c = trip("Vacas", 1, 1, QTime(5, 0), "Tarde", QDate(2024, 5, 5));
    unload(c, "8", 50, 1);

    auto ids = [&](const FiltrosViajes& f) {
        std::vector<qint64> out;
        for (const auto& v : load(f).viajes) out.push_back(v.id);
        return out;
    };
    // The trip c has the latest date but starts at 05:00, so the hour decides the order before the
    // date.
    EXPECT_EQ(ids({}), (std::vector<qint64>{c, a, b}));  // by start time
    FiltrosViajes f;
    f.idRodeo = "7";
    EXPECT_EQ(ids(f), (std::vector<qint64>{a}));  // "07" is another herd
    f = {};
    f.receta = "Vaca's";
    EXPECT_EQ(ids(f), (std::vector<qint64>{b}));
    f = {};
    f.turno = "Tarde";
    EXPECT_EQ(ids(f), (std::vector<qint64>{c, b}));
    f = {};
    f.escenario = 1;
    EXPECT_EQ(ids(f), (std::vector<qint64>{c, a}));
    f = {};
    // Both ends of the range are included.
    f.fechas = {QDate(2024, 5, 1), QDate(2024, 5, 3)};
    EXPECT_EQ(ids(f), (std::vector<qint64>{a, b}));

    int n = 0;
    // The callback is asked after each trip: the first answer is true, the second false, so two of
    // the three trips are kept.
    const ListadoViajes l = cargarViajes(conn(), EntradasViajes::leer(conn()), {}, [&] { return ++n < 2; });
    EXPECT_TRUE(l.cancelado);
    EXPECT_EQ(l.viajes.size(), 2u);
}

// A recipe whose nominal needs less than no water: its water goes to 0 and
// the trip's kilograms are those of the recipe so left, on the first load
// as on every later one (100 heads x 10 kg at 50 % over a 50 % recipe).
TEST_P(TripList, KilosOfARecipeWithoutRoomForWaterAreTheSameFromTheFirstLoad) {
    // 10 kg dry is 20 kg as fed, already 50 % and wetter than the nominal 60. With the 5 kg of
    // water stored below it would be 40 %, and the trip 1.250 kg instead of 1.000.
    recipe(2, "Seca", true, 60);
    line(2, 10, 10.0, 20.0, 1);
    line(2, 1, 0.0, 5.0, 2);
    unload(trip("Seca", 2, 1, QTime(6, 0)), "7", 50, 1);
    const ListadoViajes first = load();
    const ListadoViajes second = load();
    // Read from the database: loading the trips also stored the water as 0.
    EXPECT_DOUBLE_EQ(ctc(2, 1), 0);
    for (const ListadoViajes* l : {&first, &second}) {
        ASSERT_EQ(l->viajes.size(), 1u);
        EXPECT_EQ(l->viajes[0].msReceta, "50,00");
        EXPECT_EQ(l->viajes[0].celdas.value(6), "1.000");
    }
    // The loads and the pen's kilograms as well.
    EXPECT_EQ(col(first.viajes[0], 4), col(second.viajes[0], 4));
    EXPECT_TRUE(col(first.viajes[0], 4).contains("1000")) << col(first.viajes[0], 4).join('|').toStdString();
}

PELLAVO_BOTH_ENGINES(TripList);

// What the editor reads: lines worked out as the recipe grid shows them,
// concentrates expanded once along a path, herds in numeric order, readings
// by the herd's text.
TEST_P(TripList, EditorInputsReadOnce) {
    feed(20, "Premezcla", 0.88, true);
    comp(20, 11, 1, 1);  // a concentrate holding one that holds it back
    comp(11, 20, 1, 2);
    recipe(2, "Calcula", true, 0);
    // The as-fed amount is stored as 0 and must be worked out from the dry one, using the 0.88 set
    // further down.
    line(2, 10, 8.8, 0.0, 1);
    line(2, 1, 0, 5.0, 2);  // water keeps its stored amount
    line(2, 20, 1, 0.0, 3);
    conn().execute("update alimentos set ms = 0.88 where id = 10");
    // An empty fixed mark; the count after leerRecetas shows that reading the recipes fills it in.
    conn().execute("update detalle_dieta set no_modif = null where id_dieta = 2 and id_alim = 1");
    planning::AvisoPrecios aviso;
    const auto recetas = leerRecetas(conn(), &aviso);
    ASSERT_EQ(recetas.size(), 2u);
    const RecetaEditor& r = recetas[0];
    EXPECT_EQ(r.descripcion, "Calcula");
    EXPECT_TRUE(r.calcula);
    ASSERT_EQ(r.lineas.size(), 3u);
    EXPECT_DOUBLE_EQ(*r.lineas[0].kgTc, 10);  // 8.8 ÷ 0.88
    EXPECT_DOUBLE_EQ(*r.lineas[1].kgTc, 5);
    EXPECT_EQ(r.lineas[1].nombre, "Agua");
    EXPECT_EQ(r.lineas[2].tipo, kConcentrado);
    ASSERT_EQ(r.lineas[2].componentes.size(), 1u);
    const FilaAlimentoReceta& nucleo = r.lineas[2].componentes[0];
    EXPECT_EQ(nucleo.nombre, "Nucleo");
    ASSERT_EQ(nucleo.componentes.size(), 2u);  // Soja, and Premezcla not expanded again
    EXPECT_TRUE(nucleo.componentes[1].componentes.empty());
    EXPECT_EQ(scalar("select count(*) from detalle_dieta where no_modif is null").toInt(), 0);
    // Vacas, whose one fixed line is Sal.
    EXPECT_EQ(recetas[1].fijos, 1);
    EXPECT_FALSE(aviso.hayFallos());
    EXPECT_EQ(Buscar_Ali(conn(), 999), "No Existe");

    herd("07", "Siete bis", 10, 30, 50);
    herd("A12", "Letras", 10, 20, 50);
    herd("9", "Terneros", 150, 12, 95);
    const auto rodeos = leerRodeos(conn());
    QStringList ids;
    for (const auto& h : rodeos) ids << h.id;
    // A12 has no leading number and comes first; 7 and 07 are equal as numbers yet stay two herds.
    EXPECT_EQ(ids, (QStringList{"A12", "7", "07", "8", "9"}));
    const Lecturas l = Lecturas::leer(conn());
    EXPECT_EQ(l.Buscar_Kg_Cab("7", 1), "10,00");
    // 30 kg x 50 % = 15,00: the reading of "07", not that of "7".
    EXPECT_EQ(l.Buscar_Kg_Cab("07", 1), "15,00");
    EXPECT_EQ(l.Buscar_Kg_Cab("7", 2), "¿Escenario?");
    // The last herd is "9": 12 x 95 % = 11,40 kg a head, times 150 heads = 1710.
    const KgRodeo k = kgDeRodeo(l, rodeos.back(), 1);
    EXPECT_EQ(k.kgCab, "11,40");
    EXPECT_EQ(k.total, 1710);
}

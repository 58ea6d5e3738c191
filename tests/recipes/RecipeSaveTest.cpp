/*
 * Saves, lists and deletes recipes in a company database on each engine and compares the rows left
 * behind with worked numbers; the checks made before a save run on plain values with no database.
 * The fixture's helpers insert trips and bunk readings, stored() turns a saved recipe back into
 * the editor's text form, and Grabar_Receta then writes it again. Because a save replaces the
 * stored lines, that round trip has to keep the quantities for the averages to come out. The
 * look-up tests fill the tables first and read them into a BuscadorReceta afterwards.
 */
#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/FeedsDb.h"
#include "feeds/Lookups.h"
#include "recipes/RecipeList.h"
#include "recipes/RecipeLookups.h"
#include "recipes/RecipeSave.h"
#include "trips/dispatch/TripNames.h"

using namespace pellavo;
using namespace pellavo::recipes;

namespace {

// Quantities are text with a decimal comma, as the editor holds them. The two percentages stay at
// 0,00 because no test here looks at them, and the name is built from the code, which is why the
// refusal messages further down speak of "Alimento 2".
LineaReceta linea(const QString& cod, const QString& kgMs, const QString& kgTc, int orden = 1) {
    LineaReceta l;
    l.cod = cod;
    l.alimento = QStringLiteral("Alimento ") + cod;
    l.kgMs = kgMs;
    l.pctMs = QStringLiteral("0,00");
    l.kgTc = kgTc;
    l.pctTc = QStringLiteral("0,00");
    l.orden = QString::number(orden);
    return l;
}

// The recipe save on each engine, with the scenarios, planned trips and bunk
// readings it reads.
class RecipeSave : public test::FeedsDbTest {
protected:
    // Rows that refer to others are deleted first: readings and trips before scenarios, unloads
    // before trips.
    void SetUp() override {
        FeedsDbTest::SetUp();
        for (const char* t : {"lectura_comederos", "viajes_descarga", "viajes", "escenarios"})
            conn().execute(QStringLiteral("delete from ") + t);
        // The connection type is a global, so it has to be set to match the engine of the current
        // parameter before a test calls the code.
        G().Tipo_Conexion = GetParam() == db::Engine::MySql ? QStringLiteral("Mysql") : QStringLiteral("Acces");
    }
    // Puts the global back to "Acces", since a value left by the MySQL run would otherwise carry
    // over into tests that run later in the same process.
    void TearDown() override {
        G().Tipo_Conexion = QStringLiteral("Acces");
        FeedsDbTest::TearDown();
    }
    // Plans one trip of a recipe in a scenario with one unload row per pen, numbered from 1 in the
    // order given. The porc of 50 does not enter the expected averages: an unload counts with the
    // recipe's whole dry matter.
    void trip(qint64 id, qint64 receta, qint64 escenario, const QStringList& corrales) {
        conn().execute(QStringLiteral("insert into viajes (id, descripcion, fecha, hora, turno, receta, orden, escenario, "
                                      "libre) values (?, 'Viaje', ?, ?, 'Mañana', ?, 0, ?, 0)"),
                       {id, QDate(2024, 5, 1), QDateTime(QDate(2024, 5, 1), QTime(6, 0)), receta, escenario});
        int orden = 0;
        for (const QString& c : corrales)
            conn().execute(QStringLiteral("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) "
                                          "values (?, ?, 50, ?, -1)"),
                           {id, c, ++orden});
    }
    // Inserts the reading row with a starting kgcab, so that a test can tell a reading the save
    // rewrote from one it left alone.
    void reading(const QString& corral, qint64 escenario, double kg) {
        conn().execute(QStringLiteral("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values (?, ?, ?, 100)"),
                       {corral, escenario, kg});
    }
    double kgcab(const QString& corral, qint64 escenario) {
        return scalar(QStringLiteral("select kgcab from lectura_comederos where id_cor = ? and escenario = ?"),
                      {corral, escenario})
            .toDouble();
    }
    // The recipe as the editor holds it after loading the stored lines.
    RecetaEditada stored(qint64 id) {
        // Only the description and the lines come from the database. The nominal is set to 0,00
        // whatever is stored, and the remaining fields keep their defaults, so use this where only
        // the lines matter.
        RecetaEditada r;
        r.descripcion = scalar(QStringLiteral("select descripcion from dietas where id_dieta = ?"), {id}).toString();
        r.nominal = QStringLiteral("0,00");
        auto rs = conn().open(QStringLiteral("select id_alim, cantidad, CTC, orden from detalle_dieta where id_dieta = ? "
                                             "order by orden"),
                              {id}, db::LockType::ReadOnly);
        // cantidad becomes the dry matter text and CTC the as-fed text; CStr writes them in the
        // form that the save reads back.
        for (; !rs->eof(); rs->moveNext())
            r.lineas.push_back(linea(rs->value(0).toString(), CStr(rs->value(1)), CStr(rs->value(2)),
                                     rs->value(3).toInt()));
        return r;
    }
};

}  // namespace

// Two unloads of A (10 kg of dry matter) and one of B (13 kg) at a pen give
// it 11 when A or B is saved; pens no trip of the saved recipe unloads at,
// and other scenarios, keep their readings.
TEST_P(RecipeSave, BunkReadingsFollowTheSavedRecipe) {
    feed(2, "Maiz", 0.5);
    feed(3, "Soja", 0.9);
    conn().execute(QStringLiteral("insert into escenarios (id, descripcion) values (1, 'Normal'), (2, 'Verano')"));
    // Dry matter per recipe: A has 6 + 4 = 10, B has 13 and C has 7. The as-fed figures differ on
    // purpose, so an average taken over the wrong column would show.
    recipe(1, "A", false, 0);
    line(1, 2, 6.0, 12.0, 1);
    line(1, 3, 4.0, 4.44, 2);
    recipe(2, "B", false, 0);
    line(2, 2, 13.0, 26.0, 1);
    recipe(3, "C", false, 0);
    line(3, 3, 7.0, 7.78, 1);
    trip(1, 1, 1, {"7"});
    trip(2, 1, 1, {"7"});
    // Pen 7 also receives B, so saving A has to bring in the dry matter of a recipe that is not
    // being saved.
    trip(3, 2, 1, {"7", "8"});
    trip(4, 3, 1, {"9"});
    trip(5, 1, 2, {"12"});
    // If this trip were counted at pen 7 in scenario 1, the average would be (10 + 10 + 13 + 10) /
    // 4 = 10.75 instead of 11.
    trip(6, 1, 3, {"7"});  // a scenario that no longer exists
    reading("7", 1, 0);
    reading("8", 1, 0);
    // The 5 and the 3 are values that no average here gives, so finding them again proves the rows
    // were not touched.
    reading("9", 1, 5);
    reading("7", 2, 3);
    reading("12", 2, 0);

    // Switched off, nothing changes.
    Grabar_Receta(conn(), stored(1), 1, false);
    EXPECT_EQ(kgcab("7", 1), 0);

    Grabar_Receta(conn(), stored(1), 1, true);
    // (10 + 10 + 13) / 3 = 11: A counts twice because two trips unload it here.
    EXPECT_DOUBLE_EQ(kgcab("7", 1), 11);
    EXPECT_EQ(kgcab("8", 1), 0);   // only B unloads there
    EXPECT_EQ(kgcab("9", 1), 5);
    EXPECT_EQ(kgcab("7", 2), 3);   // no trip of scenario 2 unloads at 7
    // The saved recipe is followed into each existing scenario: in scenario 2, pen 12 has a single
    // unload of A, 10 / 1.
    EXPECT_DOUBLE_EQ(kgcab("12", 2), 10);

    // Saving B reaches pens 7 and 8. Pen 7 comes to the same 11, as the average does not depend on
    // which of its recipes was saved, and pen 8 gets 13 / 1.
    Grabar_Receta(conn(), stored(2), 2, true);
    EXPECT_DOUBLE_EQ(kgcab("7", 1), 11);
    EXPECT_DOUBLE_EQ(kgcab("8", 1), 13);

    // An unload of a recipe without lines adds nothing but counts: 33 / 4,
    // stored as the number on both engines.
    recipe(4, "Sin lineas", false, 0);
    trip(7, 4, 1, {"7"});
    Grabar_Receta(conn(), stored(1), 1, true);
    EXPECT_DOUBLE_EQ(kgcab("7", 1), 8.25);
    EXPECT_EQ(CStr(scalar(QStringLiteral("select kgcab from lectura_comederos where id_cor = '7' and escenario = 1"))),
              QStringLiteral("8,25"));
}

// A new recipe takes the id its insert gives; a modification copies the
// stored version to the history first and replaces the lines.
TEST_P(RecipeSave, AddThenModifyKeepsTheReplacedVersion) {
    feed(2, "Maiz", 0.5);
    feed(3, "Soja", 0.9);
    RecetaEditada r;
    r.descripcion = QStringLiteral("Recría d'otoño");
    r.nominal = QStringLiteral("45,5");
    r.calculaKgtc = true;
    // A feed, water (code 1) with no dry matter, and a blank line. The blank one is dropped by the
    // save, so two rows are expected below.
    r.lineas = {linea("2", "12,5", "25,00", 1), linea("1", "0,00", "10,00", 2), linea("", "", "", 3)};
    // An id of 0 asks for a new recipe; the returned id is the one the later steps modify.
    const qint64 id = Grabar_Receta(conn(), r, 0, false);
    ASSERT_GT(id, 0);
    const QVariantList cab = test::firstRow(conn(), QStringLiteral("select descripcion, fecha, ms, nominal, delpro "
                                                                   "from dietas where id_dieta = %1").arg(id));
    ASSERT_EQ(cab.size(), 5);
    EXPECT_EQ(cab[0].toString(), r.descripcion);
    EXPECT_EQ(CDate(cab[1]).date(), QDate::currentDate());
    // A set calculaKgtc is stored as -1, not 1.
    EXPECT_EQ(cab[2].toInt(), -1);
    EXPECT_DOUBLE_EQ(cab[3].toDouble(), 45.5);
    EXPECT_EQ(cab[4].toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from detalle_dieta where id_dieta = ?"), {id}).toInt(), 2);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select cantidad from detalle_dieta where id_alim = 2")).toDouble(), 12.5);
    // Adding writes no history, as there is no earlier version to keep.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from H_dietas")).toInt(), 0);

    r.descripcion = QStringLiteral("Recría");
    r.lineas = {linea("3", "9,00", "10,00", 1)};
    EXPECT_EQ(Grabar_Receta(conn(), r, id, false), id);
    // The history holds the old name although the header already has the new one, which only works
    // if the copy is made before the update.
    EXPECT_EQ(scalar(QStringLiteral("select Descripcion from H_dietas where Id_Dieta = ?"), {id}).toString(),
              QStringLiteral("Recría d'otoño"));
    // Two history lines belong to the replaced version, while the recipe itself is down to its one
    // new line.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Detalle_H_dieta")).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from detalle_dieta where id_dieta = ?"), {id}).toInt(), 1);

    // A recipe no longer stored fails whole: no history entry, no lines.
    EXPECT_EQ(test::errorNumberOf([&] { Grabar_Receta(conn(), r, id + 100, false); }), err::BofOrEof);
    // The count is still the 1 left by the modification above, so the failed save added nothing.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from H_dietas")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from detalle_dieta where id_dieta = ?"), {id + 100}).toInt(), 0);
}

// A delete takes the lines; the history and the trips that name the recipe
// stay, and the trip list then names it "ELIMINADA".
TEST_P(RecipeSave, DeleteTakesTheLinesAndLeavesHistoryAndTrips) {
    feed(2, "Maiz", 0.5);
    recipe(5, "Vacas", false, 0);
    line(5, 2, 5.0, 10.0, 1);
    // The history entry is made by hand before the delete; the count of 1 afterwards shows that
    // the delete neither removes it nor adds another.
    Guarda_Historial(conn(), 5);
    trip(9, 5, 1, {"3"});
    EXPECT_EQ(dispatch::Buscar_Dieta(conn(), 5), QStringLiteral("Vacas"));
    Eliminar_Receta(conn(), 5);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from dietas")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from detalle_dieta")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from H_dietas")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from viajes_descarga where id_via = 9")).toInt(), 1);
    // The trip still holds id 5, and the look-up answers with the fixed text once no recipe has
    // that id.
    EXPECT_EQ(dispatch::Buscar_Dieta(conn(), 5), dispatch::kEliminada);
}

// The look-ups read once answer as the per-item look-ups do.
TEST_P(RecipeSave, LookupsReadOnceAgreeWithTheSingleItemLookups) {
    feed(2, "Maiz", 0.456);
    feed(3, "Soja d'Entre Ríos", 0.9);
    feed(4, "Sin precio", 0.35);
    feed(10, "Nucleo", 0.7, true, false, 5.0);
    feed(11, "Engorde", 0.8, true, false, QVariant());  // no added percentage
    comp(10, 2, 30, 1);
    comp(10, 3, 70, 2);
    // Feed 11 contains the concentrate 10, so its price has to be worked out through a second
    // level.
    comp(11, 10, 60, 1);
    comp(11, 99, 40, 2);  // a component deleted since
    // Feed 3 has two prices: 80 is in force, and the 999 with vigente 0 must be ignored. Feed 4
    // has none, and concentrate 10 has a price of its own besides the one its components give.
    conn().execute(QStringLiteral("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente) values "
                                  "(2, ?, 3, 101.456, -1), (3, ?, 3, 80, -1), (3, ?, 3, 999, 0), (10, ?, 3, 50, -1)"),
                   {QDate(2024, 1, 1), QDate(2024, 2, 1), QDate(2023, 1, 1), QDate(2024, 1, 1)});
    // The tables are read once here, so rows inserted after this call would not be seen by b.
    const BuscadorReceta b = BuscadorReceta::leer(conn());
    // Id 99 has no feed row, which checks that both kinds of look-up give the same answer for an
    // unknown feed.
    for (qint64 id : {1, 2, 3, 4, 10, 11, 99}) {
        EXPECT_EQ(b.Buscar_Ali(id), feeds::lookup::Recetas::Buscar_Ali(conn(), id)) << id;
        EXPECT_DOUBLE_EQ(b.Buscar_MS_A(id), feeds::lookup::Recetas::Buscar_MS_A(conn(), id)) << id;
        EXPECT_DOUBLE_EQ(b.Buscar_Precio_A(id), feeds::lookup::Recetas::Buscar_Precio_A(conn(), id)) << id;
        EXPECT_DOUBLE_EQ(b.Buscar_Precio_C(id), feeds::lookup::Recetas::Buscar_Precio_C(conn(), id)) << id;
    }
    // 101.456 is first rounded to 101.46: (3043.80 + 5600) / 100 = 86.438, and 5 % more gives
    // 90.76 after rounding. The concentrate's own price of 50 plays no part.
    EXPECT_DOUBLE_EQ(b.Buscar_Precio_C(10), 90.76);  // (30 x 101,46 + 70 x 80) / 100 + 5 %
    ASSERT_EQ(b.composicion(11).size(), 1u);          // the deleted component is not listed
}

// A concentrate that contains itself through another is listed once at each
// level and not entered again.
TEST_P(RecipeSave, ListStopsOnAConcentrateItIsAlreadyInside) {
    feed(2, "Maiz", 0.5);
    feed(10, "Nucleo", 0.7, true);
    feed(11, "Engorde", 0.8, true);
    // 10 holds 11 and 11 holds 10, so following components without a stop would never end.
    comp(10, 11, 50, 1);
    comp(10, 2, 50, 2);
    comp(11, 10, 100, 1);
    recipe(7, "Vacas", false, 0);
    line(7, 10, 2.0, 3.0, 1);
    const BuscadorReceta b = BuscadorReceta::leer(conn());
    const std::vector<RecetaListada> recetas = Cargar_Recetas(conn(), b);
    ASSERT_EQ(recetas.size(), 1u);
    const std::vector<FilaAlimento> filas = filasDeReceta(b, recetas[0]);
    ASSERT_EQ(filas.size(), 1u);
    const FilaAlimento& nucleo = filas[0];
    // The children are Engorde and Maiz, in component order.
    ASSERT_EQ(nucleo.hijos.size(), 2u);
    const FilaAlimento& engorde = nucleo.hijos[0];
    EXPECT_EQ(engorde.celdas.value(1), QStringLiteral("Engorde"));
    ASSERT_EQ(engorde.hijos.size(), 1u);
    EXPECT_EQ(engorde.hijos[0].celdas.value(1), QStringLiteral("Nucleo"));
    // The second Nucleo appears as a row but has no children, and the loop is not reported as an
    // error on that row.
    EXPECT_TRUE(engorde.hijos[0].hijos.empty());
    EXPECT_FALSE(engorde.hijos[0].error.has_value());
}

// The checks below are a plain TEST outside this suite, because validarReceta takes no connection.
PELLAVO_BOTH_ENGINES(RecipeSave);

// The checks before the question, in their order, and what each refuses.
TEST(RecipeSaveChecks, RefuseInOrderAndNameTheLine) {
    auto receta = [] {
        RecetaEditada r;
        r.descripcion = QStringLiteral("Vacas");
        r.nominal = QStringLiteral("45,00");
        // The water line has no as-fed quantity and the last line is blank; neither is refused, as
        // the next check shows.
        r.lineas = {linea("2", "5,00", "10,00"), linea("1", "0,00", ""), linea("", "", "")};
        return r;
    };
    // The unchanged recipe has to pass, otherwise a refusal below could not be put down to the
    // change made in its case.
    EXPECT_FALSE(validarReceta(receta()).has_value());
    // Each case changes a valid recipe. The first two also clear the lines, so two rules are
    // broken at once in the first one and the message tells which is checked earlier; a name of
    // two spaces counts as filled and lets the next check speak.
    const struct {
        const char* caso;
        std::function<void(RecetaEditada&)> cambio;
        const char* mensaje;
    } casos[] = {
        {"sin nombre", [](RecetaEditada& r) { r.descripcion.clear(); r.lineas.clear(); },
         "El campo Descripcion no puede ser nulo"},
        {"nombre en blanco pasa", [](RecetaEditada& r) { r.descripcion = QStringLiteral("  "); r.lineas.clear(); },
         "No Puede guardar una receta sin alimentos"},
        {"alimento sin kilos", [](RecetaEditada& r) { r.lineas.push_back(linea("3", "", "")); },
         "No Puede guardar una receta con alimentos sin proporcionar kg tc o ms"},
        {"ms sin tal cual", [](RecetaEditada& r) { r.lineas[0].kgTc.clear(); },
         "La fila 1 (Alimento 2) tiene KgMS/Cab pero no tiene KgTC/Cab: complete los Kg tal cual de esa fila antes de guardar"},
        {"fosa", [](RecetaEditada& r) { r.delpro = true; }, "La receta de fosa en delpro solo puede contener un alimento"},
        {"nominal alto", [](RecetaEditada& r) { r.nominal = QStringLiteral("100,5"); },
         "El campo MS Nominal debe ser un número entre 0 y 100"},
        {"nominal negativo", [](RecetaEditada& r) { r.nominal = QStringLiteral("-1"); },
         "El campo MS Nominal debe ser un número entre 0 y 100"},
        {"nominal sin numero", [](RecetaEditada& r) { r.nominal = QStringLiteral("4/5"); },
         "El campo MS Nominal debe ser un número entre 0 y 100"},
    };
    for (const auto& c : casos) {
        // A fresh copy for each case keeps the changes from adding up.
        RecetaEditada r = receta();
        c.cambio(r);
        const auto rechazo = validarReceta(r);
        ASSERT_TRUE(rechazo.has_value()) << c.caso;
        EXPECT_EQ(rechazo->mensaje, QString::fromUtf8(c.mensaje)) << c.caso;
    }
    // A fit pit recipe, and an empty nominal (none).
    RecetaEditada fosa = receta();
    // The same recipe was refused as a pit recipe with its three lines; cut to the first, it is
    // accepted.
    fosa.lineas.resize(1);
    fosa.delpro = true;
    fosa.nominal.clear();
    EXPECT_FALSE(validarReceta(fosa).has_value());
    // A quantity that is no number is named.
    RecetaEditada mala = receta();
    mala.lineas[0].kgTc = QStringLiteral("cinco");
    const auto rechazo = validarReceta(mala);
    ASSERT_TRUE(rechazo.has_value());
    // The message counts rows from 1, so lineas[0] is "fila 1", and it repeats the text as typed.
    EXPECT_EQ(rechazo->mensaje, QStringLiteral("La fila 1 (Alimento 2) tiene en KgTC/Cab un valor que no es un número: cinco"));
    // "1.234" typed in the nominal box is the program's grouping: 1234, refused.
    RecetaEditada agrupada = receta();
    agrupada.nominal = QStringLiteral("1.234");
    ASSERT_TRUE(validarReceta(agrupada).has_value());
    EXPECT_DOUBLE_EQ(nominalDe(QStringLiteral("45,5")), 45.5);
}

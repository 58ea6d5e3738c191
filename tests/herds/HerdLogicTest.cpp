// The herd register's data work on both engines: the list, the head count
// and priority writes, the sync from the latest milking, the herd save with
// its trips and unloads, the all-trips list and the distribution arithmetic.
#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/db/RecordsetBase.h"
#include "core/schema/Upgrade.h"
#include "feeds/FeedsDb.h"
#include "herds/AllTrips.h"
#include "herds/HeadCount.h"
#include "herds/HerdRegister.h"
#include "herds/HerdSave.h"
#include "herds/HerdsTables.h"
#include "trips/planning/UnloadOrder.h"

using namespace pellavo;
using namespace pellavo::herds;
using db::Engine;

namespace {

// Runs each test on the engine given as its parameter. One database per engine is built on first
// need and shared by the tests; SetUp empties the tables they use, so each test starts without
// rows and inserts its own. A test that drops a table must reset its engine's slot in dbs(), or
// the following tests would find the table gone.
class HerdLogic : public ::testing::TestWithParam<Engine> {
public:
    // Closes the databases when the suite ends instead of leaving them to the destruction of
    // static objects. It is public because GoogleTest may need to reach it from outside the class
    // with TEST_P.
    static void TearDownTestSuite() { dbs().clear(); }

protected:
    // The map is a static inside the function, so it exists from the first call on and is the same
    // one for every test object.
    static std::map<Engine, std::unique_ptr<test::CompanyDb>>& dbs() {
        static std::map<Engine, std::unique_ptr<test::CompanyDb>> m;
        return m;
    }
    void SetUp() override {
        auto& slot = dbs()[GetParam()];
        // An empty slot means either the first test on this engine or a test that reset it after
        // dropping a table; both get a newly built database.
        if (!slot) slot = test::CompanyDb::create(GetParam());
        m_conn = slot->conn;
        // Deleting rows need not restart the id numbering, so tests that need a generated id read
        // it from lastInsertId(). A test that writes to a table not listed here must add it, or
        // its rows stay for the next test.
        for (const char* t : {"rodeos", "lectura_comederos", "viajes", "viajes_descarga", "viajes_sobrantes",
                              "viajes_operarios", "sobrantes_x_rodeos", "categorias_hacienda", "actividad", "corral",
                              "escenarios", "usuario", "Detalle_Produccion_Lactea", "Produccion_Lactea"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        // Code that reads the global connection must find the database of this test; TearDown lets
        // go of it again.
        G().Conexion_Principal = m_conn;
        // With the decimal comma, "10,00" is ten and a dot groups thousands, as in "1.000". The
        // texts in the tests rely on it.
        G().Separador_Decimal = QStringLiteral(",");
        // Id, name and dry matter percentage. The rows of the grid name the recipe, and the save
        // turns "Engorde" into id 10.
        lista.recetas = {{10, "Engorde", 50.0}, {11, "Recria", 40.0}};
    }
    void TearDown() override { G().Conexion_Principal.reset(); }

    db::Connection& c() { return *m_conn; }
    QVariant scalar(const QString& sql, const db::Params& p = {}) { return m_conn->scalar(sql, p); }
    int count(const QString& sql, const db::Params& p = {}) { return scalar(sql, p).toInt(); }

    void herd(const QString& id, const QString& name, int heads = 50, const QVariant& prio = 1, qint64 cat = 1,
              qint64 act = 1, qint64 pen = 1) {
        c().execute("insert into rodeos (id, id_cat, descripcion, cabezas, Prioridad, actividad, corral) "
                    "values (?, ?, ?, ?, ?, ?, ?)",
                    {id, cat, name, heads, prio, act, pen});
    }
    // Inserts a planned trip and returns its id. The fixed date of 1 January 2026 lets a test tell
    // a trip that was kept from one the save created on another date. The time is stored as a date
    // and time on the zero date, and a true libre as -1.
    qint64 trip(const QString& hora, qint64 receta = 10, const QString& turno = "Mañana", qint64 esc = 1,
                bool libre = false) {
        c().execute("insert into viajes (descripcion, fecha, hora, turno, receta, orden, escenario, libre) "
                    "values ('x', ?, ?, ?, ?, 1, ?, ?)",
                    {QDate(2026, 1, 1), QDateTime(db::vbZeroDate(), QTime::fromString(hora, "HH:mm")), turno, receta,
                     esc, libre ? -1 : 0});
        return c().lastInsertId();
    }
    // The order given here mostly differs from the herd's priority, so that a test can see whether
    // the save wrote the order anew.
    void unload(qint64 via, const QString& herd, double porc, int orden = 1) {
        c().execute("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa) values (?, ?, ?, ?, 0)",
                    {via, herd, porc, orden});
    }
    // Ana and Beto are marked as operators with -1 and Caro is not, so a trip that takes every
    // operator must end up with two.
    void operators() {
        for (auto [n, op] : {std::pair{"Ana", -1}, {"Beto", -1}, {"Caro", 0}})
            c().execute("insert into usuario (nombre, operario, defa) values (?, ?, 0)", {n, op});
    }

    // The herd as the detail holds it, modifying herd 7.
    RodeoEditado editado(const QString& id = "7", const QString& anterior = "7", bool agregar = false) {
        // The two ids select the case: equal ids modify a herd, different ids change its id, and
        // agregar with an empty previous id adds one. The apostrophe in the name would break any
        // statement that pasted the text in without binding it.
        RodeoEditado r;
        r.agregar = agregar;
        r.idAnterior = anterior;
        r.id = id;
        r.descripcion = "Vacas O'Hara";
        r.cabezas = "50";
        r.prioridad = "3";
        r.idCategoria = 1;
        return r;
    }
    // One reading of 10 kg per head at 100 %, so the final figure is 10 as well.
    std::vector<FilaLectura> lecturas() { return {{"7", "Normal", "10,00", "100,00", "10,00", "1"}}; }
    // An empty idVia stands for a row typed by the user that belongs to no trip yet; otherwise it
    // holds the id of the trip the row was loaded from.
    static FilaDistribucion fila(const QString& hora, const QString& porc, const QString& idVia = {},
                                 const QString& receta = "Engorde", const QString& turno = "Mañana") {
        FilaDistribucion f;
        f.hora = hora;
        f.escenario = "Normal";
        f.turno = turno;
        f.receta = receta;
        f.porc = porc;
        f.idVia = idVia;
        return f;
    }

    ListaRecetas lista;
    std::shared_ptr<db::Connection> m_conn;
};

}  // namespace

// Ids in numeric order; names of a missing category, activity or pen.
TEST_P(HerdLogic, ListOrdersIdsAsNumbersAndNamesMissingCatalogueRows) {
    c().execute("insert into categorias_hacienda (categoria, engorde_diario) values ('Vacas', 0)");
    const qint64 cat = c().lastInsertId();
    c().execute("insert into actividad (descripcion) values ('Tambo')");
    const qint64 act = c().lastInsertId();
    c().execute("insert into corral (descripcion, id_actividad) values ('C1', ?)", {act});
    const qint64 pen = c().lastInsertId();
    herd("10", "diez", 50, 1, cat, act, pen);
    herd("100", "cien", 50, 2, cat, act, pen);
    // Adding 50 gives ids that no catalogue row has, so herd 9 must still be listed, with the
    // replacement names.
    herd("9", "nueve", 50, 3, cat + 50, act + 50, pen + 50);
    const auto l = Cargar_Datos(c());
    ASSERT_EQ(l.size(), 3u);
    // Ordered as text the ids would come as 10, 100, 9; as numbers they are 9, 10, 100.
    EXPECT_EQ(l[0].id, "9");
    EXPECT_EQ(l[1].id, "10");
    EXPECT_EQ(l[2].id, "100");
    EXPECT_EQ(l[0].categoria, "No Categorizado");
    EXPECT_EQ(l[0].actividad, "Sin Actividad");
    EXPECT_EQ(l[0].corral, "Sin Corral asignado");
    EXPECT_EQ(l[1].categoria, "Vacas");
    EXPECT_EQ(l[1].actividad, "Tambo");
    EXPECT_EQ(l[1].corral, "C1");

    // The highest priority is 3, so the next is 4; without herds the numbering starts at 1.
    EXPECT_EQ(proximaPrioridad(c()), 4);
    c().execute("delete from rodeos");
    EXPECT_EQ(proximaPrioridad(c()), 1);
}

// Typed head counts and priorities: refusals, halves to the even number.
TEST_P(HerdLogic, TypedHeadsAndPrioritiesAreReadOrRefused) {
    // For a refused text only the refusal is checked, so the value in those cases has no meaning.
    struct Case {
        const char* text;
        bool ok;
        qint32 value;
    };
    // Zero heads are accepted, while negatives, fractions and words are refused. 3000000000 is
    // above 2147483647, the largest 32-bit value, and must be refused instead of wrapping round.
    for (const Case& k : {Case{"120", true, 120}, Case{"0", true, 0}, Case{"-3", false, 0}, Case{"abc", false, 0},
                          Case{"2,5", false, 0}, Case{"3000000000", false, 0}}) {
        const Entrada e = leerCabezas(k.text);
        EXPECT_EQ(e.rechazo.isEmpty(), k.ok) << k.text;
        if (k.ok) EXPECT_EQ(e.valor, k.value) << k.text;
    }
    // Priorities are looser than head counts: negatives pass and a fraction is rounded, a half
    // going to the even neighbour, so 2,5 gives 2 and 3,5 gives 4.
    for (const Case& k : {Case{"2,5", true, 2}, Case{"3,5", true, 4}, Case{"-4", true, -4}, Case{"40000", true, 40000},
                          Case{"x", false, 0}, Case{"3000000000", false, 0}}) {
        const Entrada e = leerPrioridad(k.text);
        EXPECT_EQ(e.rechazo.isEmpty(), k.ok) << k.text;
        if (k.ok) EXPECT_EQ(e.valor, k.value) << k.text;
    }
}

// A priority write carries every planned unload of the herd along, and
// Reordena_Rodeos reports its failures the same way on both engines.
TEST_P(HerdLogic, PriorityWriteReordersTheHerdsUnloads) {
    herd("7", "a");
    herd("8", "b");
    const qint64 v1 = trip("08:00"), v2 = trip("09:00");
    unload(v1, "7", 50, 1);
    unload(v2, "7", 50, 1);
    unload(v1, "8", 50, 1);
    // 40000 does not fit a signed 16-bit number, whose limit is 32767, so this also proves that
    // both the priority and the order of the unloads hold larger values. Herd 8 shares trip v1 and
    // must keep its order of 1.
    grabarPrioridad(c(), "7", 40000);
    EXPECT_EQ(scalar("select Prioridad from rodeos where id = '7'").toInt(), 40000);
    EXPECT_EQ(count("select count(*) from viajes_descarga where id_corral = '7' and orden = 40000"), 2);
    EXPECT_EQ(count("select count(*) from viajes_descarga where id_corral = '8' and orden = 1"), 1);

    // Without the table the reordering cannot succeed, which gives a failure that both engines
    // produce.
    c().execute("drop table viajes_descarga");
    EXPECT_THROW(planning::Reordena_Rodeos(c(), "7", 2), planning::ReordenaError);
    // The herd's priority is not left half-written.
    EXPECT_ANY_THROW(grabarPrioridad(c(), "7", 5));
    // The priority still reads 40000, so the write of 5 was undone when the reordering after it
    // failed: the two stand or fall together.
    EXPECT_EQ(scalar("select Prioridad from rodeos where id = '7'").toInt(), 40000);
    dbs()[GetParam()].reset();  // the next test builds the tables again
}

// The upgrade numbers the herds by id and its hook, filled by trip
// planning, gives each herd's unloads that number on the upgraded connection.
TEST_P(HerdLogic, UpgradeNumberingGivesEachHerdsUnloadsItsPriority) {
    // Fills the hook that numberHerdPriorities calls. It is cleared at the end of the test so that
    // later tests do not run with it.
    planning::installUpgradeHooks();
    // Every priority and order starts at 9, a value the numbering cannot give to three herds. As
    // numbers the ids run 3, 12, 100 and get 1, 2, 3; as text, 100 would come before 12.
    herd("12", "a", 50, 9);
    herd("03", "b", 50, 9);
    herd("100", "c", 50, 9);
    const qint64 v = trip("08:00");
    unload(v, "12", 30, 9);
    unload(v, "03", 30, 9);
    unload(v, "100", 40, 9);
    // With the global connection gone, a hook that used it in place of the connection passed in
    // would fail here.
    G().Conexion_Principal.reset();  // the hook works on the upgraded connection
    numberHerdPriorities(c());
    EXPECT_EQ(scalar("select orden from viajes_descarga where id_corral = '03'").toInt(), 1);
    EXPECT_EQ(scalar("select orden from viajes_descarga where id_corral = '12'").toInt(), 2);
    EXPECT_EQ(scalar("select orden from viajes_descarga where id_corral = '100'").toInt(), 3);
    EXPECT_EQ(scalar("select Prioridad from rodeos where id = '100'").toInt(), 3);
    schema::upgradeHooks().Reordena_Rodeos = nullptr;
}

// Heads from the latest milking that has lines, herds matched as numbers.
TEST_P(HerdLogic, HeadCountSyncTakesTheLatestMilkingWithLines) {
    // Stored as "07" while the milking line says "7": the two match only when compared as numbers.
    herd("07", "Siete", 10);
    herd("8", "Ocho", 20);
    herd("9", "Nueve", 30);
    // With no milking stored the sync reports that there is no data, which the screen can tell
    // apart from a sync that ran.
    EXPECT_FALSE(sincronizarCabezas(c()).hayDatos);

    auto milking = [&](const QDate& d) {
        // An invalid QTime beside a valid date gives midnight, so the milkings differ by their
        // dates alone.
        c().execute("insert into Produccion_Lactea (Fecha, Usuario, Turno, Total_Cabezas) values (?, 'u', 'M', 0)",
                    {QDateTime(d, QTime())});
        return c().lastInsertId();
    };
    auto line = [&](qint64 id, const QString& rodeo, int heads) {
        c().execute("insert into Detalle_Produccion_Lactea (Id, Rodeo, Cabezas, Litros) values (?, ?, ?, 0)",
                    {id, rodeo, heads});
    };
    const qint64 old = milking(QDate(2026, 1, 1));
    // Herd 9 appears only in the January milking. Its 30 heads must survive, which shows that
    // older milkings do not fill in for herds absent from the latest one.
    line(old, "9", 99);
    const qint64 last = milking(QDate(2026, 2, 1));
    line(last, "7", 70);
    line(last, "8", 80);
    // March is the newest date but has no lines, so the sync must go back to February. Taking the
    // newest header alone would find nothing to copy.
    milking(QDate(2026, 3, 1));  // no lines: not the latest

    const Sincronizacion s = sincronizarCabezas(c());
    EXPECT_TRUE(s.hayDatos);
    EXPECT_EQ(scalar("select cabezas from rodeos where id = '07'").toInt(), 70);
    EXPECT_EQ(scalar("select cabezas from rodeos where id = '8'").toInt(), 80);
    EXPECT_EQ(scalar("select cabezas from rodeos where id = '9'").toInt(), 30);
    // Only the two herds with a line in the February milking are reported, by name and new head
    // count.
    EXPECT_EQ(s.rodeos.size(), 2);
    EXPECT_TRUE(s.rodeos.contains("Siete: 70 Cabezas"));
}

// A row on a new trip creates it with every operator; the herd's unload
// first; readings stored; names with quotes bound.
TEST_P(HerdLogic, SaveCreatesTripWithEveryOperator) {
    operators();
    herd("7", "x", 50, 3);
    // The row has no trip id and no trip matches it, so the save must create one. The returned ids
    // stand in the order of the rows, and the last argument becomes the date of the new trip.
    const auto ids = Grabar(c(), editado(), lecturas(), {fila("08:30", "40,00")}, lista, QDate(2026, 5, 4));
    ASSERT_EQ(ids.size(), 1u);
    const qint64 v = ids[0].toLongLong();
    EXPECT_GT(v, 0);
    EXPECT_EQ(scalar("select descripcion from rodeos where id = '7'").toString(), "Vacas O'Hara");
    EXPECT_EQ(scalar("select receta from viajes where id = ?", {v}).toInt(), 10);
    EXPECT_EQ(scalar("select turno from viajes where id = ?", {v}).toString(), "Mañana");
    EXPECT_EQ(scalar("select fecha from viajes where id = ?", {v}).toDate(), QDate(2026, 5, 4));
    EXPECT_EQ(horaTexto(scalar("select hora from viajes where id = ?", {v})), "08:30");
    EXPECT_EQ(count("select count(*) from viajes_operarios where id_viaje = ?", {v}), 2);
    // The herd's priority is 3, yet its unload gets order 1 because it is the first on a new trip.
    // On a trip that already exists the priority is used instead, as the next tests check.
    EXPECT_EQ(scalar("select orden from viajes_descarga where id_via = ?", {v}).toInt(), 1);
    EXPECT_DOUBLE_EQ(scalar("select porc from viajes_descarga where id_via = ?", {v}).toDouble(), 40.0);
    EXPECT_DOUBLE_EQ(scalar("select kgcab from lectura_comederos where id_cor = '7'").toDouble(), 10.0);
}

// A row whose trip keeps its four values keeps the trip (id, date,
// operators, leftovers); its unload is rewritten in place.
TEST_P(HerdLogic, SaveKeepsTheSameTrip) {
    herd("7", "x", 50, 3);
    const qint64 v = trip("08:30");
    // Order 9 and 20 % differ from what the save must write, 3 and 60, so the checks cannot pass
    // on the old values.
    unload(v, "7", 20, 9);
    // Operator 55 is not among the users, so it can only still be there afterwards if the save
    // left the trip's operators alone.
    c().execute("insert into viajes_operarios (id_viaje, ID_OPE) values (?, 55)", {v});
    c().execute("insert into viajes_sobrantes (id_viaje, id_sobrante, porc) values (?, 4, 10)", {v});
    // Time, scenario, shift and recipe equal those of the stored trip; only the percentage
    // changes, so the row keeps its trip id.
    const auto ids = Grabar(c(), editado(), lecturas(), {fila("08:30", "60,00", QString::number(v))}, lista);
    EXPECT_EQ(ids[0], QString::number(v));
    EXPECT_DOUBLE_EQ(scalar("select porc from viajes_descarga where id_via = ?", {v}).toDouble(), 60.0);
    EXPECT_EQ(scalar("select orden from viajes_descarga where id_via = ?", {v}).toInt(), 3);
    EXPECT_NE(scalar("select agrupa from viajes_descarga where id_via = ?", {v}).toInt(), 0);
    EXPECT_EQ(count("select count(*) from viajes_operarios where id_viaje = ? and ID_OPE = 55", {v}), 1);
    EXPECT_EQ(count("select count(*) from viajes_sobrantes where id_viaje = ?", {v}), 1);
    // No date is passed to this save, and the trip must keep the one it was stored with.
    EXPECT_EQ(scalar("select fecha from viajes where id = ?", {v}).toDate(), QDate(2026, 1, 1));
}

// Joining a matching trip, a changed row moving its leftovers to the trip
// it creates, skipped rows, removed rows and the purge of empty trips.
TEST_P(HerdLogic, SaveJoinsMovesSkipsRemovesAndPurges) {
    herd("7", "x", 50, 3);
    herd("8", "y", 50, 5);
    // The five trips here and the free one below each take a different way through the save:
    // joined, left for a new time, skipped, dropped from the grid, empty, and free.
    const qint64 shared = trip("10:00");  // herd 8's trip: 7 joins it
    unload(shared, "8", 50);
    const qint64 own = trip("06:00");  // only 7: moves to 07:00
    unload(own, "7", 30);
    c().execute("insert into viajes_sobrantes (id_viaje, id_sobrante, porc) values (?, 4, 10)", {own});
    const qint64 skipped = trip("12:00");
    unload(skipped, "7", 25);
    const qint64 removed = trip("14:00");
    unload(removed, "7", 15);
    const qint64 empty = trip("16:00");     // no unloads: purged
    const qint64 free = trip("17:00", 10, "Mañana", 1, true);  // free: kept

    // A blank percentage makes the save pass over the row, but its trip id still counts: the
    // unload stored on that trip keeps its 25 % instead of being removed as a row missing from the
    // grid.
    FilaDistribucion skip = fila("12:00", "", QString::number(skipped));
    FilaDistribucion zero = fila("13:00", "10,00");
    // A row showing 0 kg is passed over too, even with a percentage. It has no trip, so nothing is
    // created and its returned id is empty.
    zero.kg = "0";
    // Trip removed is left out of the rows on purpose. The result has one id per row, skipped rows
    // included, so ids[3] belongs to the row zero.
    const auto ids = Grabar(c(), editado(), lecturas(),
                            {fila("10:00", "50,00"), fila("07:00", "30,00", QString::number(own)), skip, zero}, lista);
    EXPECT_EQ(ids[0], QString::number(shared));
    // Joining an existing trip gives the unload the herd's priority, 3, as its order.
    EXPECT_EQ(scalar("select orden from viajes_descarga where id_via = ? and id_corral = '7'", {shared}).toInt(), 3);
    const qint64 moved = ids[1].toLongLong();
    // The change from 06:00 to 07:00 creates a trip and does not alter the old one. The old trip
    // is then without unloads and is purged, after its leftover has gone over to the new one.
    EXPECT_NE(moved, own);
    EXPECT_EQ(count("select count(*) from viajes where id = ?", {own}), 0);
    EXPECT_EQ(count("select count(*) from viajes_sobrantes where id_viaje = ?", {moved}), 1);
    EXPECT_EQ(horaTexto(scalar("select hora from viajes where id = ?", {moved})), "07:00");
    EXPECT_DOUBLE_EQ(scalar("select porc from viajes_descarga where id_via = ?", {skipped}).toDouble(), 25.0);
    EXPECT_EQ(ids[3], QString());
    // Its only unload belonged to herd 7 and no row mentions it, so the unload goes first and the
    // emptied trip after it.
    EXPECT_EQ(count("select count(*) from viajes where id = ?", {removed}), 0);
    // The purge also takes a trip that herd 7 never used, while the one marked as free stays
    // although it has no unloads.
    EXPECT_EQ(count("select count(*) from viajes where id = ?", {empty}), 0);
    EXPECT_EQ(count("select count(*) from viajes where id = ?", {free}), 1);
    // The three left are on the shared trip, the new 07:00 trip and the skipped one.
    EXPECT_EQ(count("select count(*) from viajes_descarga where id_corral = '7'"), 3);

    // Two rows of one trip: the second gets a trip of its own.
    const auto twice = Grabar(c(), editado(), lecturas(), {fila("10:00", "50,00", QString::number(shared)), fila("10:00", "20,00")}, lista);
    EXPECT_EQ(twice[0], QString::number(shared));
    // The second row has the same four values as the shared trip, but a trip already taken by a
    // row of this save is not offered again, so one trip never gets two unloads of the herd.
    EXPECT_NE(twice[1], twice[0]);
    // An empty grid removes every unload of the herd.
    Grabar(c(), editado(), lecturas(), {}, lista);
    EXPECT_EQ(count("select count(*) from viajes_descarga where id_corral = '7'"), 0);
    // Herd 8's unload on the shared trip is untouched: a save removes unloads of its own herd
    // only.
    EXPECT_EQ(count("select count(*) from viajes_descarga where id_corral = '8'"), 1);
}

// Adds, reuses and id changes: ids refused when taken or not whole; an id
// change carries unloads and leftover links; a reused herd joins the trips.
TEST_P(HerdLogic, SaveIdRulesAddReuseAndIdChange) {
    herd("7", "x", 50, 3);
    herd("8", "y", 50, 5);
    const qint64 v = trip("08:30");
    unload(v, "7", 40);
    c().execute("insert into sobrantes_x_rodeos (id_sobrante, id_rodeo) values (4, '7')");

    // A taken id on add and on id change.
    EXPECT_THROW(Grabar(c(), editado("8", "", true), lecturas(), {}, lista), RodeoRechazado);
    // Moving herd 7 to id 8 would merge two herds, so the save refuses it by throwing. The checks
    // further down rely on these refused saves having written nothing.
    EXPECT_THROW(Grabar(c(), editado("8", "7"), lecturas(), {}, lista), RodeoRechazado);
    // Not a whole number.
    for (const char* bad : {"1-2", "3/4", "5,5", "6.0"})
        EXPECT_TRUE(validarRodeo(editado(bad, "", true), lecturas(), {}, lista)) << bad;
    // A stored odd id can still be modified.
    EXPECT_FALSE(validarRodeo(editado("A-1", "A-1"), lecturas(), {}, lista));
    // A missing herd in modify mode.
    EXPECT_THROW(Grabar(c(), editado("99", "99"), lecturas(), {}, lista), RodeoRechazado);

    // Reuse: herd 9 with 7's rows joins 7's trip.
    auto reused = editado("9", "", true);
    // The rows loaded from herd 7 still carry its trip id. Saving them for herd 9 adds an unload
    // to that trip and leaves herd 7's in place, hence two on the trip.
    const auto ids = Grabar(c(), reused, lecturas(), {fila("08:30", "40,00", QString::number(v))}, lista);
    EXPECT_EQ(ids[0], QString::number(v));
    EXPECT_EQ(count("select count(*) from viajes_descarga where id_via = ?", {v}), 2);

    // Id change 7 -> 70.
    Grabar(c(), editado("70", "7"), lecturas(), {fila("08:30", "40,00", QString::number(v))}, lista);
    EXPECT_EQ(count("select count(*) from rodeos where id = '7'"), 0);
    EXPECT_EQ(count("select count(*) from viajes_descarga where id_corral = '7'"), 0);
    // The unload of herd 7 was renamed or rewritten under the new id, not doubled: there is one
    // for 70 on the same trip and none for 7.
    EXPECT_EQ(count("select count(*) from viajes_descarga where id_corral = '70' and id_via = ?", {v}), 1);
    EXPECT_EQ(count("select count(*) from sobrantes_x_rodeos where id_rodeo = '70'"), 1);
    // The reading handed in still says "7" in its first field, yet it is stored under 70: the id
    // of the herd being saved decides.
    EXPECT_EQ(count("select count(*) from lectura_comederos where id_cor = '70'"), 1);
    EXPECT_EQ(count("select count(*) from lectura_comederos where id_cor = '7'"), 0);
}

// A failing step rolls back the whole save: herd, readings, trips.
TEST_P(HerdLogic, FailingStepRollsBackTheWholeSave) {
    herd("7", "antes", 50, 3);
    c().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('7', 1, 5, 100)");
    const qint64 v = trip("06:00");
    unload(v, "7", 30);
    // The row below moves from 06:00 to 07:00, so the save has to create a trip, and creating one
    // needs this table. Dropping it makes the save fail partway.
    c().execute("drop table viajes_operarios");  // Nuevo_Viaje fails
    try {
        Grabar(c(), editado(), lecturas(), {fila("07:00", "30,00", QString::number(v))}, lista);
        // Reached only if no exception came; without it, a save that wrongly succeeded would skip
        // the catch and its check.
        ADD_FAILURE() << "the save went through";
    } catch (const PasoFallido& e) {
        EXPECT_EQ(e.procedimiento, "Nuevo_Viaje");
    }
    // The old name, the old reading of 5 kg, the single trip and its unload must all be back,
    // which covers the steps before the failure as well as the failing one.
    EXPECT_EQ(scalar("select descripcion from rodeos where id = '7'").toString(), "antes");
    EXPECT_DOUBLE_EQ(scalar("select kgcab from lectura_comederos where id_cor = '7'").toDouble(), 5.0);
    EXPECT_EQ(count("select count(*) from viajes"), 1);
    EXPECT_EQ(count("select count(*) from viajes_descarga where id_via = ?", {v}), 1);
    // The dropped table stays dropped, so the slot is emptied and the next SetUp builds a new
    // database.
    dbs()[GetParam()].reset();
}

// Deleting herds takes their readings and leftover links; unloads stay.
TEST_P(HerdLogic, DeleteLeavesUnloadsAndTakesReadings) {
    herd("7", "x");
    const qint64 v = trip("06:00");
    unload(v, "7", 30);
    c().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('7', 1, 5, 100)");
    c().execute("insert into sobrantes_x_rodeos (id_sobrante, id_rodeo) values (4, '7')");
    // Only rows that belong to the herd itself are deleted with it. The planned unload stays and
    // now names a herd that no longer exists, so code reading unloads must cope with that.
    eliminarRodeos(c(), {"7"});
    EXPECT_EQ(count("select count(*) from rodeos"), 0);
    EXPECT_EQ(count("select count(*) from lectura_comederos"), 0);
    EXPECT_EQ(count("select count(*) from sobrantes_x_rodeos"), 0);
    EXPECT_EQ(count("select count(*) from viajes_descarga"), 1);
}

// 100 heads x 8 kg at 100 %, 50 % of a 40 % recipe: 1000 kg; 10.4 + 10.4
// shows 10 + 10 = 20; a herd without a reading in the scenario.
TEST_P(HerdLogic, AllTripsListWorksKilogramsFromStoredData) {
    c().execute("insert into escenarios (id, descripcion) values (1, 'Normal')");
    herd("7", "Siete", 100);
    // 26 heads x 8 kg is 208 kg; 2 % of it is 4.16 kg, and divided by the recipe's 40 % dry matter
    // it is 10.4 kg for each unload.
    herd("8", "Ocho", 26);
    herd("9", "Nueve", 10);
    c().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('7', 1, 8, 100)");
    c().execute("insert into lectura_comederos (id_cor, escenario, kgcab, porc) values ('8', 1, 8, 100)");
    const qint64 a = trip("08:00", 11);
    unload(a, "7", 50, 1);
    const qint64 b = trip("09:00", 11);
    unload(b, "8", 2, 1);
    unload(b, "8", 2, 2);
    const qint64 x = trip("10:00", 11);
    unload(x, "8", 2, 1);
    // Herd 9 has no reading, and as the last unload it decides the scenario shown for the trip,
    // "Inexistente", although herd 8 on the same trip has one.
    unload(x, "9", 2, 2);  // last unload: no reading

    // True asks for the trips of all herds, so the herd id is left empty.
    const auto all = Cargar_Viajes(c(), true, {}, lista);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].id, a);
    EXPECT_EQ(all[0].hora, "08:00");
    EXPECT_EQ(all[0].descargas.at(0).kg, "1.000");
    EXPECT_EQ(all[0].kg, "1.000");
    EXPECT_EQ(all[0].escenario, "Normal");
    EXPECT_EQ(all[1].descargas.at(0).kg, "10");
    // The total adds the kilograms as shown, 10 + 10. Adding 10.4 twice and rounding at the end
    // would show 21, which would not match the lines above it.
    EXPECT_EQ(all[1].kg, "20");
    EXPECT_EQ(all[2].escenario, "Inexistente");
    EXPECT_EQ(all[2].descargas.at(1).kg, "0");

    // With false, only trips where the given herd unloads are listed, but each comes whole: herd
    // 8's unload is included beside herd 9's.
    const auto own = Cargar_Viajes(c(), false, "9", lista);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].descargas.size(), 2u);
    EXPECT_TRUE(Cargar_Viajes(c(), false, "55", lista).empty());
}

// TEST_P only defines the tests; they run once they are instantiated, here with both engines as
// the parameter.
PELLAVO_BOTH_ENGINES(HerdLogic);

// The distribution arithmetic needs no database.
TEST(HerdDistribution, StartTimeEntry) {
    // Typed digits, the text the cell then shows, and the message, which is empty when the entry
    // is accepted.
    struct Case {
        const char* in;
        const char* cell;
        const char* msg;
    };
    const char* bad = "Ingrese una Hora Valida";
    const char* four = "solo puede ingresar 4 digitos";
    // Short entries are filled with zeros on the left, so 830 is 08:30 and 45 is 00:45. 2400 and
    // 2590 fail on the hour and 960 on its 60 minutes. One digit, nothing, or five characters with
    // the colon get the message about digits, and each refusal puts 00:00 in the cell.
    for (const Case& k : {Case{"830", "08:30", ""}, Case{"45", "00:45", ""}, Case{"2359", "23:59", ""},
                          Case{"2400", "00:00", bad}, Case{"2590", "00:00", bad}, Case{"960", "00:00", bad},
                          Case{"7", "00:00", four}, Case{"", "00:00", four}, Case{"08:30", "00:00", four}}) {
        const HoraTipeada h = leerHora(k.in);
        EXPECT_EQ(h.celda, k.cell) << k.in;
        EXPECT_EQ(h.mensaje, k.msg) << k.in;
    }
}

TEST(HerdDistribution, KilogramsTotalsAndReadingsFromRecipes) {
    // These tests do not use the fixture, so the decimal comma has to be set here before any text
    // is read as a number.
    G().Separador_Decimal = QStringLiteral(",");
    ListaRecetas lista;
    lista.recetas = {{1, "A", 50.0}, {2, "B", std::nullopt}};
    std::vector<FilaLectura> lec = {{"7", "Normal", "10,00", "100,00", "10,00", "1"}};
    FilaDistribucion f;
    f.escenario = "Normal";
    f.receta = "A";
    f.porc = "40,00";
    FilaDistribucion g = f;
    g.porc = "60,00";
    FilaDistribucion nodm = f;
    nodm.receta = "B";  // no dry matter: no kilograms
    FilaDistribucion noshare = f;
    noshare.porc = "xx";
    std::vector<FilaDistribucion> filas = {f, g, nodm, noshare};
    // 50 heads x 10 kg is 500 kg of dry matter. The 40 % row takes 200 and the 60 % row 300;
    // divided by the recipe's 50 % dry matter they show 400 and 600.
    Calcular_Distribucion(filas, lec, "50", lista);
    EXPECT_EQ(filas[0].kg, "400");
    EXPECT_EQ(filas[1].kg, "600");
    EXPECT_EQ(filas[2].kg, "");
    // A percentage that is not a number leaves the kilograms blank, not 0, and the good rows are
    // still worked out.
    EXPECT_EQ(filas[3].kg, "");
    const auto t = totales({filas[0], filas[1]});
    // Both rows are of the same scenario, so they fall into one total: 40 + 60 is 100 % and 400 +
    // 600 is 1.000 kg.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].porc, "100,00");
    EXPECT_EQ(t[0].kg, "1.000");
    // Totals read the kilograms as shown: "1.000" is a thousand.
    filas[1].kg = "1.000";
    // 400 + 1000 gives 1.400. Reading the dot as a decimal point would give 401.
    EXPECT_EQ(totales({filas[0], filas[1]})[0].kg, "1.400");

    // Readings following the recipes: recipes of 12 and 8 kg give 10.
    FilaDistribucion r1 = f, r2 = f;
    // Both rows hold 40 %, so the two recipes weigh the same. The result is their average, (12 +
    // 8) / 2 = 10, and not 40 % of each added up, which would be 8.
    r1.receta = "R12";
    r2.receta = "R8";
    std::vector<FilaLectura> lec2 = {{"7", "Normal", "1,00", "", "", "1"}};
    EXPECT_TRUE(lecturasDesdeRecetas({r1, r2}, lec2, {{"R12", 12.0}, {"R8", 8.0}}));
    // The old 1,00 is replaced, the empty percentage becomes 100,00, and the final figure follows
    // as 10 kg at 100 %.
    EXPECT_EQ(lec2[0].kg, "10,00");
    EXPECT_EQ(lec2[0].lectura, "100,00");
    EXPECT_EQ(lec2[0].final, "10,00");
}

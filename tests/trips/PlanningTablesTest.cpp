/*
 * Runs the trip planning tables on both engines in two situations: a database created with the
 * current schema, and an older one laid out by hand and then upgraded. Both tests fill viajes and
 * its child tables through the fixture's helpers and judge the relations by row counts after
 * deletes and id changes. In the upgrade test the orphan rows have to go in before
 * Comprobar_Tablas, which adds the relations that would refuse them.
 */
#include <gtest/gtest.h>

#include "core/schema/Ddl.h"
#include "core/schema/Upgrade.h"
#include "core/vb/VbError.h"
#include "feeds/FeedsDb.h"

using namespace pellavo;
using namespace pellavo::schema;
using db::Engine;

namespace {

class PlanningTables : public ::testing::TestWithParam<Engine> {
protected:
    static void trip(db::Connection& c, int id) {
        c.execute("insert into viajes (id, descripcion, receta, escenario) values (?, 'Vacas', 3, 1)", {id});
    }
    // The id is a QVariant so that a null can be bound too. Each call adds one row per table,
    // three to total(). The column agrupa is not named, so the insert also works on the older
    // layout.
    static void children(db::Connection& c, const QVariant& id) {
        c.execute("insert into viajes_descarga (id_via, id_corral, porc, orden) values (?, '7', 100, 1)", {id});
        c.execute("insert into viajes_sobrantes (id_viaje, id_sobrante, porc) values (?, 40, 10)", {id});
        // Without a column list the insert holds only while the table has exactly two columns, the
        // trip's id first.
        c.execute("insert into viajes_operarios values (?, 5)", {id});
    }
    // Child rows of the trip in each table.
    static QList<int> counts(db::Connection& c, int id) {
        return {c.scalar("select count(*) from viajes_descarga where id_via = ?", {id}).toInt(),
                c.scalar("select count(*) from viajes_sobrantes where id_viaje = ?", {id}).toInt(),
                c.scalar("select count(*) from viajes_operarios where id_viaje = ?", {id}).toInt()};
    }
    // Counts rows whatever their trip, so it also sees those with a null id, which an equals test
    // in counts() can't match.
    static int total(db::Connection& c) {
        return c.scalar("select (select count(*) from viajes_descarga) + (select count(*) from viajes_sobrantes) + "
                        "(select count(*) from viajes_operarios)")
            .toInt();
    }
};

}  // namespace

TEST_P(PlanningTables, NewDatabaseHoldsTheTripTablesAndChildrenGoWithTheirTrip) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    const std::vector<std::pair<const char*, QStringList>> tables = {
        {"viajes_descarga", {"id_via", "id_corral", "porc", "orden", "agrupa"}},
        {"viajes_sobrantes", {"id_viaje", "id_sobrante", "porc"}},
        {"viajes_operarios", {"id_viaje", "ID_OPE"}},
        {"sobrantes_x_rodeos", {"id_sobrante", "id_rodeo"}},
    };
    for (const auto& [t, cols] : tables) {
        EXPECT_EQ(c.columnNames(t), cols) << t;
        const Table* declared = companyCatalog().find(t);
        ASSERT_TRUE(declared) << t;
        EXPECT_EQ(declared->columnNames(), cols) << t;
    }

    trip(c, 1);
    trip(c, 2);
    children(c, 1);
    children(c, 2);
    // A child of no trip is refused, each table alike.
    EXPECT_THROW(c.execute("insert into viajes_descarga (id_via, id_corral, porc, orden) values (9, '7', 1, 1)"),
                 VbError);
    EXPECT_THROW(c.execute("insert into viajes_sobrantes (id_viaje, id_sobrante, porc) values (9, 40, 1)"), VbError);
    EXPECT_THROW(c.execute("insert into viajes_operarios values (9, 5)"), VbError);

    c.execute("delete from viajes where id = 1");
    EXPECT_EQ(counts(c, 1), (QList<int>{0, 0, 0}));
    EXPECT_EQ(counts(c, 2), (QList<int>{1, 1, 1}));
    // The children of trip 2 must now be found under 3: the relation passes on id changes as well
    // as deletes.
    c.execute("update viajes set id = 3 where id = 2");
    EXPECT_EQ(counts(c, 3), (QList<int>{1, 1, 1}));

    c.execute("insert into sobrantes_x_rodeos values (40, '7')");
    EXPECT_EQ(c.scalar("select id_rodeo from sobrantes_x_rodeos where id_sobrante = 40").toString(), "7");
}

// An older database without the relations: child rows of trips deleted
// long ago (or of no trip) go before the relation is added; the rest stay
// and follow their trip from then on.
TEST_P(PlanningTables, UpgradeDropsOrphanChildrenBeforeRelatingThemToTheirTrip) {
    auto d = test::CompanyDb::create(GetParam(), false);
    db::Connection& c = *d->conn;
    const Catalog& cat = companyCatalog();
    for (const char* t : {"viajes", "viajes_descarga", "viajes_sobrantes", "viajes_operarios"}) {
        const Table* old = cat.find(t);
        ASSERT_TRUE(old) << t;
        // The empty last argument leaves the relations out, so the orphans below are accepted.
        c.execute(createTableSql(*old, GetParam(), old->columnsAt(0), {}));
    }
    trip(c, 1);
    children(c, 1);
    children(c, 2);
    children(c, QVariant());
    // Three calls of three rows each: trip 1, the missing trip 2 and a null trip.
    EXPECT_EQ(total(c), 9);

    Comprobar_Tablas(c, cat, true);
    EXPECT_EQ(counts(c, 1), (QList<int>{1, 1, 1}));
    // Of the 9 rows, 3 of trip 2 and 3 with a null id are gone: null counts as an orphan too.
    EXPECT_EQ(total(c), 3);
    EXPECT_EQ(c.columnNames("viajes_descarga").last(), "agrupa");
    EXPECT_EQ(c.scalar("select agrupa from viajes_descarga").toInt(), 0);

    // A second run must find nothing more to drop.
    Comprobar_Tablas(c, cat, true);
    EXPECT_EQ(total(c), 3);
    // The rows go only if the upgrade really added the relations to the tables that already
    // existed.
    c.execute("delete from viajes where id = 1");
    EXPECT_EQ(total(c), 0);
}

PELLAVO_BOTH_ENGINES(PlanningTables);

/*
 * Checks on SQLite and MySQL that the feed tables come out as the company catalogue declares them.
 * One test builds a complete database and looks at column order, seeded rows and indexes; the
 * other creates two tables by hand from columnsAt(0), fills them and lets Comprobar_Tablas bring
 * them up to date. Both compare the live columns with companyCatalog(), and the first also pins
 * fixed positions, so a column inserted in the middle of the catalogue shifts the numbers asserted
 * here.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "FeedsDb.h"
#include "core/schema/Ddl.h"

using namespace pellavo;
using namespace pellavo::schema;
using db::Engine;

namespace {

// MySQL's STATISTICS view has one row per indexed column, so an index over two columns counts 2;
// hence the test for more than zero. DATABASE() keeps indexes of other schemas out. Case is
// ignored on MySQL, while the SQLite branch needs the exact spelling.
bool indexExists(db::Connection& conn, const QString& name) {
    if (conn.engine() == Engine::MySql)
        return conn.scalar("select count(*) from information_schema.STATISTICS where TABLE_SCHEMA = DATABASE() "
                           "and LOWER(INDEX_NAME) = LOWER(?)",
                           {name})
                   .toInt() > 0;
    return conn.scalar("select count(*) from sqlite_master where type = 'index' and name = ?", {name}).toInt() > 0;
}

class FeedsTables : public ::testing::TestWithParam<Engine> {};

}  // namespace

// A new company database: the feed tables in their owners' positions, water
// as feed 1, the price unit 3, and the date look-ups indexed.
TEST_P(FeedsTables, NewDatabaseHoldsTheTablesWaterAndTheUnit) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    const Catalog& cat = companyCatalog();
    for (const char* t : {"alimentos", "precio_x_alimento", "Precio_Leche", "detalle_concentrado", "medidas"})
        EXPECT_EQ(c.columnNames(t), cat.find(t)->columnNames()) << t;

    const Table& a = *cat.find("alimentos");
    // The fixed positions below are tied to a table of 29 columns, so a different count stops the
    // test here.
    ASSERT_EQ(a.columns.size(), 29u);
    EXPECT_EQ(a.columnIndex("ms"), 2);
    EXPECT_EQ(a.columnIndex("Consumo"), 18);
    EXPECT_EQ(a.columnIndex("sobrante"), 25);
    EXPECT_EQ(a.columnIndex("rigurosidad"), 26);
    EXPECT_EQ(a.columnIndex("inactivo"), 28);
    EXPECT_EQ(cat.find("detalle_concentrado")->columnIndex("prop_ms"), 4);
    EXPECT_EQ(cat.find("precio_x_alimento")->columnIndex("id_pre"), 5);

    const QVariantList agua = test::firstRow(c, "select * from alimentos");
    ASSERT_EQ(agua.size(), 29);
    EXPECT_EQ(agua[0].toInt(), 1);
    EXPECT_EQ(agua[1].toString(), "Agua");
    EXPECT_EQ(agua[2].toDouble(), 0.0);
    EXPECT_EQ(agua[22].toInt(), -1);  // a plain feed
    for (int i : {23, 24, 25, 28}) EXPECT_EQ(agua[i].toInt(), 0) << i;
    EXPECT_EQ(agua[26].toInt(), 10);
    EXPECT_EQ(agua[27].toInt(), 0);
    EXPECT_EQ(c.scalar("select count(*) from alimentos").toInt(), 1);
    EXPECT_EQ(c.scalar("select descripcion from medidas where id = 3").toString(), "Kg");

    for (const char* i : {"precio_x_alimento_id_ali", "Precio_Leche_fecha", "detalle_concentrado_id_con",
                          "detalle_concentrado_id_ali"})
        EXPECT_TRUE(indexExists(c, i)) << i;
    // New feeds are numbered after water.
    c.execute("insert into alimentos (descripcion, ms) values ('Maiz', 0.88)");
    EXPECT_EQ(c.scalar("select id from alimentos where descripcion = 'Maiz'").toInt(), 2);
}

// An old database: the three feed columns and prop_ms are appended at the
// end with their values for the rows already there.
TEST_P(FeedsTables, UpgradeAppendsTheNewColumnsWithTheirValues) {
    auto d = test::CompanyDb::create(GetParam(), false);
    db::Connection& c = *d->conn;
    const Catalog& cat = companyCatalog();
    for (const char* t : {"alimentos", "detalle_concentrado"}) {
        const Table& old = *cat.find(t);
        c.execute(createTableSql(old, GetParam(), old.columnsAt(0), {}));
    }
    // Ids are given explicitly, 1 and 7, so that the detail row below can refer to both:
    // concentrate 7, made of feed 1 with prop 100.
    c.execute("insert into alimentos (id, descripcion, ms, alimento) values (1, 'Agua', 0, -1)");
    c.execute("insert into alimentos (id, descripcion, ms, concentrado) values (7, 'Balanceado', 0.9, -1)");
    c.execute("insert into detalle_concentrado (id_con, id_ali, prop, orden) values (7, 1, 100, 1)");

    Comprobar_Tablas(c, cat, true);
    EXPECT_EQ(c.columnNames("alimentos"), cat.find("alimentos")->columnNames());
    EXPECT_EQ(c.columnNames("detalle_concentrado"), cat.find("detalle_concentrado")->columnNames());
    // Counts rows that meet all three conditions; a null in one of these columns would drop its
    // row and give less than 2.
    EXPECT_EQ(c.scalar("select count(*) from alimentos where rigurosidad = 10 and Total = 0 and inactivo = 0").toInt(),
              2);
    EXPECT_EQ(c.scalar("select prop_ms from detalle_concentrado").toDouble(), 0.0);
    // A null also converts to 0.0, so the comparison above cannot tell a filled column from an
    // empty one.
    EXPECT_FALSE(c.scalar("select prop_ms from detalle_concentrado").isNull());
    // The template's water row is not added to an old database twice.
    EXPECT_EQ(c.scalar("select count(*) from alimentos").toInt(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, FeedsTables, ::testing::Values(Engine::Sqlite, Engine::MySql), test::engineName);

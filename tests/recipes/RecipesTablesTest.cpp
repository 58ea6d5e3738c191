/*
 * Creates company databases on each engine and compares their tables with the catalog or with
 * column lists written out here. Upgrades are tested by building tables from the columns a table
 * had at version 0, inserting rows, running Comprobar_Tablas and reading those rows again. Column
 * order is part of what is checked, not just the names.
 */
#include <gtest/gtest.h>

#include "core/schema/Ddl.h"
#include "core/schema/Upgrade.h"
#include "feeds/FeedsDb.h"

using namespace pellavo;
using namespace pellavo::schema;
using db::Engine;

namespace {

// The fixture has no members: every test makes its own database, so none depends on what another
// left behind.
class RecipesTables : public ::testing::TestWithParam<Engine> {};

}  // namespace

TEST_P(RecipesTables, NewDatabaseHoldsTheRecipeAndHistoryTables) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    const Catalog& cat = companyCatalog();
    // The lists are compared in order, so a column in a different place fails as well as a missing
    // one.
    for (const char* t : {"dietas", "detalle_dieta", "H_dietas", "Detalle_H_dieta"})
        EXPECT_EQ(c.columnNames(t), cat.find(t)->columnNames()) << t;
    // Positions count from 0, so delpro has to be the sixth column.
    EXPECT_EQ(cat.find("dietas")->columnIndex("delpro"), 5);
    EXPECT_EQ(cat.find("detalle_dieta")->columnIndex("CTC"), 5);
    EXPECT_EQ(cat.find("detalle_dieta")->columnIndex("no_modif"), 7);

    // An entry's lines go with it.
    c.execute("insert into H_dietas (Id_Dieta, Descripcion, Fecha, Ms, Nominal) values (10, 'Vacas', ?, -1, 40)",
              {QDate(2024, 3, 1)});
    // The database gives the entry its id, and the two lines need it to belong to that entry.
    const qint64 id = c.scalar("select Id from H_dietas").toLongLong();
    c.execute("insert into Detalle_H_dieta (ID, Id_Dieta, DesAli, Id_Alim) values (?, 10, 'Maiz', 2)", {id});
    c.execute("insert into Detalle_H_dieta (ID, Id_Dieta, DesAli, Id_Alim) values (?, 10, 'Agua', 1)", {id});
    // Only the header is deleted; the lines have to disappear through the database's own cascade.
    c.execute("delete from H_dietas where Id = ?", {id});
    EXPECT_EQ(c.scalar("select count(*) from Detalle_H_dieta").toInt(), 0);
}

// An old database: delpro and no_modif appended as 0, the history tables
// created; the fixed flag a user saves survives later upgrades.
TEST_P(RecipesTables, UpgradeAddsTheColumnsAndKeepsTheFixedFlags) {
    auto d = test::CompanyDb::create(GetParam(), false);
    db::Connection& c = *d->conn;
    const Catalog& cat = companyCatalog();
    for (const char* t : {"dietas", "detalle_dieta"}) {
        const Table& old = *cat.find(t);
        // columnsAt(0) leaves out the columns that later versions added, which gives the old
        // layout the upgrade starts from.
        c.execute(createTableSql(old, GetParam(), old.columnsAt(0), {}));
    }
    // The rows go in before the upgrade, because the test is about the value that existing rows
    // get in a new column.
    c.execute("insert into dietas (id_dieta, descripcion, ms, nominal) values (10, 'Vacas', -1, 40)");
    c.execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, orden, CTC) values (10, 2, 5, 1, 6)");
    c.execute("insert into detalle_dieta (id_dieta, id_alim, cantidad, orden, CTC) values (10, 1, 0, 2, 4)");

    Comprobar_Tablas(c, cat, true);
    EXPECT_EQ(c.columnNames("dietas"), cat.find("dietas")->columnNames());
    EXPECT_EQ(c.columnNames("detalle_dieta"), cat.find("detalle_dieta")->columnNames());
    EXPECT_EQ(c.scalar("select delpro from dietas").toInt(), 0);
    // Both rows must hold a real 0: a null would not match no_modif = 0 and the count would fall
    // short.
    EXPECT_EQ(c.scalar("select count(*) from detalle_dieta where no_modif = 0").toInt(), 2);
    EXPECT_TRUE(c.tableExists("H_dietas"));
    EXPECT_TRUE(c.tableExists("Detalle_H_dieta"));

    c.execute("update detalle_dieta set no_modif = 1 where id_alim = 2");
    // The second run finds the column already there and must not write the default of 0 over the
    // saved 1.
    Comprobar_Tablas(c, cat, true);
    EXPECT_EQ(c.scalar("select no_modif from detalle_dieta where id_alim = 2").toInt(), 1);
}

// The tables the recipe save reads, declared by their owners: scenarios and
// bunk readings (herds), planned trips and their unloads (trip planning).
TEST_P(RecipesTables, TablesOfHerdsAndPlannedTripsKeepTheirOwnersPositions) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    // The expected names are written out here rather than taken from the catalog, so changing the
    // catalog alone makes this test fail.
    EXPECT_EQ(c.columnNames("escenarios"), (QStringList{"id", "descripcion"}));
    EXPECT_EQ(c.columnNames("lectura_comederos"), (QStringList{"id_cor", "escenario", "kgcab", "porc"}));
    EXPECT_EQ(c.columnNames("viajes"), (QStringList{"id", "descripcion", "fecha", "hora", "turno", "receta", "orden",
                                                    "escenario", "libre"}));
    EXPECT_EQ(c.columnNames("viajes_descarga"), (QStringList{"id_via", "id_corral", "porc", "orden", "agrupa"}));
}

// An older database gets libre and agrupa appended last, off on old rows.
TEST_P(RecipesTables, UpgradeAppendsFreeTripAndGroupingMarks) {
    auto d = test::CompanyDb::create(GetParam(), false);
    db::Connection& c = *d->conn;
    const Catalog& cat = companyCatalog();
    for (const char* t : {"viajes", "viajes_descarga"}) {
        const Table& old = *cat.find(t);
        c.execute(createTableSql(old, GetParam(), old.columnsAt(0), {}));
    }
    // Confirms the starting point: if libre were already there, the checks after the upgrade would
    // prove nothing about it.
    EXPECT_FALSE(c.columnNames("viajes").contains("libre", Qt::CaseInsensitive));
    c.execute("insert into viajes (descripcion, receta, escenario) values ('Vacas', 3, 1)");
    c.execute("insert into viajes_descarga (id_via, id_corral, porc, orden) values (1, '7', 100, 1)");
    Comprobar_Tablas(c, cat, true);
    EXPECT_EQ(c.columnNames("viajes").last(), "libre");
    EXPECT_EQ(c.columnNames("viajes_descarga").last(), "agrupa");
    EXPECT_EQ(c.scalar("select libre from viajes").toInt(), 0);
    EXPECT_EQ(c.scalar("select agrupa from viajes_descarga").toInt(), 0);
}

// The mixer register: columns in the owner's order, the id given by the
// database; an older database gets the table from the upgrade.
TEST_P(RecipesTables, MixerRegisterTableIsCreatedNewAndByTheUpgrade) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    // One list serves the new database, the catalog and the upgraded database, so the three cannot
    // drift apart unnoticed.
    const QStringList columnas = {"Id", "dir_caja", "nombre", "calibracion", "peso_con", "tara"};
    EXPECT_EQ(c.columnNames("Mixers"), columnas);
    EXPECT_EQ(companyCatalog().find("Mixers")->columnNames(), columnas);

    // Dropping the table stands for an older database that never had it.
    c.execute("drop table Mixers");
    Comprobar_Tablas(c, companyCatalog(), true);
    EXPECT_EQ(c.columnNames("Mixers"), columnas);
    c.execute("insert into mixers (dir_caja, nombre, calibracion, peso_con, tara) values ('00:11', 'M1', '1.5', '1', "
              "'8000')");
    // Reads by position: 0 is the id, which the insert left out, and 3 is calibracion, which comes
    // back as the text "1.5" with its point.
    const QVariantList row = test::firstRow(c, "select * from mixers");
    ASSERT_EQ(row.size(), 6);
    EXPECT_GT(row[0].toLongLong(), 0);
    EXPECT_EQ(row[3].toString(), "1.5");
}

// Runs each test once per engine, with test::engineName supplying the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, RecipesTables, ::testing::Values(Engine::Sqlite, Engine::MySql), test::engineName);

#include <gtest/gtest.h>

#include "QtPrinting.h"
#include "TestSupport.h"

#include "core/schema/Ddl.h"
#include "core/schema/Upgrade.h"
#include "feeds/FeedsDb.h"

using namespace pellavo;
using namespace pellavo::schema;
using db::Engine;

namespace {

const QStringList kViajes = {"id",          "turno",      "id_receta", "des_receta", "fecha",      "cab_tot",
                             "kg_tot_sug",  "kg_tot_real", "id_prg",   "id_pres",    "Kg_Tot_Pres"};
const QStringList kCarga = {"id_viaje", "id_alim",  "Descripcion", "Porcentaje",     "Kg_Sug", "Kg_Real", "Hora",
                            "Operario", "id_tablet", "nom_tablet", "Kg_Prescriptos", "id_mod", "estado"};
const QStringList kDescarga = {"id_viaje", "id_rodeo",  "Descripcion", "Cabezas", "Categoria",      "Actividad",
                               "Corral",   "Kg_Sug",    "Kg_Real",     "Hora",    "Operario",       "id_tablet",
                               "nom_tablet", "gps",     "Kg_Prescriptos", "id_mod", "estado"};
const QStringList kDetalle = {"Id_Mod", "Id_Viaje", "Id_conc", "id_alim", "Nom_Alim", "porc", "kg_sug", "kg_real"};

class ExchangeTables : public ::testing::TestWithParam<Engine> {
protected:
    // A reading with one load (broken down into two feeds) and one unload;
    // returns the load's id_mod.
    static qint64 reading(db::Connection& c, int id, int turno = 1) {
        c.execute("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, kg_tot_sug, "
                  "kg_tot_real, id_prg, id_pres) values (?, ?, 3, 'Vacas', ?, 100, 1000, 990, 4, 5)",
                  {id, turno, QDate(2024, 3, 5)});
        c.execute("insert into lectura_carga (id_viaje, id_alim, Descripcion, Kg_Sug, Kg_Real, Operario) "
                  "values (?, 20, 'Balanceado', 500, 495, 7)",
                  {id});
        const qint64 mod = c.lastInsertId();
        c.execute("insert into lectura_carga_detalle_conc (Id_Mod, Id_Viaje, Id_conc, id_alim, Nom_Alim, porc, kg_sug, "
                  "kg_real) values (?, ?, 20, 1, 'Maiz', 60, 300, 297)",
                  {mod, id});
        c.execute("insert into lectura_carga_detalle_conc (Id_Mod, Id_Viaje, Id_conc, id_alim, Nom_Alim, porc, kg_sug, "
                  "kg_real) values (?, ?, 20, 2, 'Soja', 40, 200, 198)",
                  {mod, id});
        c.execute("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Kg_Sug, Kg_Real, Operario) "
                  "values (?, 7, 'Rodeo 7', 1000, 990, 7)",
                  {id});
        return mod;
    }
    static int count(db::Connection& c, const QString& table, int idViaje) {
        const QString column = table == "lectura_carga_detalle_conc" ? "Id_Viaje" : "id_viaje";
        return c.scalar("select count(*) from " + table + " where " + column + " = ?", {idViaje}).toInt();
    }
    static void expectChildren(db::Connection& c, int idViaje, int loads, int unloads, int breakdowns) {
        EXPECT_EQ(count(c, "lectura_carga", idViaje), loads) << "trip " << idViaje;
        EXPECT_EQ(count(c, "lectura_descarga", idViaje), unloads) << "trip " << idViaje;
        EXPECT_EQ(count(c, "lectura_carga_detalle_conc", idViaje), breakdowns) << "trip " << idViaje;
    }
};

}  // namespace

// The column positions other subsystems read by, the added columns after
// the base ones, and the breakdown table as the upgrade creates it.
TEST_P(ExchangeTables, NewDatabaseHoldsTheFourTablesInTheirPositions) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    EXPECT_EQ(c.columnNames("lectura_viajes"), kViajes);
    EXPECT_EQ(c.columnNames("lectura_carga"), kCarga);
    EXPECT_EQ(c.columnNames("lectura_descarga"), kDescarga);
    EXPECT_EQ(c.columnNames("lectura_carga_detalle_conc"), kDetalle);
    const Table* detalle = companyCatalog().find("lectura_carga_detalle_conc");
    ASSERT_NE(detalle, nullptr);
    EXPECT_EQ(detalle->columnNames(), kDetalle);
}

// Old databases repeat trip ids: no unique key refuses the second reading.
TEST_P(ExchangeTables, TripReadingIdIsNotUnique) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    reading(c, 5);
    EXPECT_NO_THROW(reading(c, 5, 2));
    EXPECT_EQ(c.scalar("select count(*) from lectura_viajes where id = 5").toInt(), 2);
}

// Relation12: a load's breakdown follows its id_mod and goes with it.
TEST_P(ExchangeTables, BreakdownCascadesFromItsLoad) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    const qint64 mod = reading(c, 5);
    reading(c, 6);
    c.execute("update lectura_carga set id_mod = ? where id_mod = ?", {mod + 1000, mod});
    EXPECT_EQ(c.scalar("select count(*) from lectura_carga_detalle_conc where Id_Mod = ?", {mod + 1000}).toInt(), 2);
    c.execute("delete from lectura_carga where id_mod = ?", {mod + 1000});
    expectChildren(c, 5, 0, 1, 0);
    expectChildren(c, 6, 1, 1, 2);
}

// Deleting a trip reading deletes its loads, unloads and breakdowns once no
// reading with that id remains; a repeated id keeps them for the other one.
TEST_P(ExchangeTables, DeletingTheLastReadingOfAnIdDeletesItsChildren) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    reading(c, 5, 1);
    reading(c, 5, 2);
    reading(c, 6);
    reading(c, -1);

    c.execute("delete from lectura_viajes where id = 5 and turno = 1");
    expectChildren(c, 5, 2, 2, 4);
    c.execute("delete from lectura_viajes where id = 5");
    expectChildren(c, 5, 0, 0, 0);
    expectChildren(c, 6, 1, 1, 2);

    // One statement over several ids, as the space release by date does.
    c.execute("delete from lectura_viajes where id in (6, -1)");
    expectChildren(c, 6, 0, 0, 0);
    expectChildren(c, -1, 0, 0, 0);
    EXPECT_EQ(c.scalar("select count(*) from lectura_carga").toInt(), 0);

    // A rolled-back delete keeps everything.
    reading(c, 8);
    c.beginTrans();
    c.execute("delete from lectura_viajes where id = 8");
    c.rollbackTrans();
    expectChildren(c, 8, 1, 1, 2);
}

// An old database: the three tables in their first form with rows; the
// upgrade appends the added columns in order, numbers the old loads, creates
// the breakdown table with Relation12, and the cascade and trigger work.
TEST_P(ExchangeTables, UpgradeOfAnOldDatabaseAddsTheBreakdownTableWithItsRelation) {
    auto d = test::CompanyDb::create(GetParam(), false);
    db::Connection& c = *d->conn;
    const Catalog& cat = companyCatalog();
    for (const char* t : {"lectura_viajes", "lectura_carga", "lectura_descarga"}) {
        const Table& old = *cat.find(t);
        c.execute(createTableSql(old, GetParam(), old.columnsAt(0), {}));
    }
    EXPECT_FALSE(c.tableExists("lectura_carga_detalle_conc"));
    c.execute("insert into lectura_viajes (id, turno, fecha) values (5, 1, ?)", {QDate(2020, 1, 2)});
    c.execute("insert into lectura_viajes (id, turno, fecha) values (5, 2, ?)", {QDate(2020, 1, 2)});
    for (int i = 0; i < 3; ++i)
        c.execute("insert into lectura_carga (id_viaje, id_alim, Kg_Real) values (5, ?, 100)", {20 + i});
    c.execute("insert into lectura_descarga (id_viaje, id_rodeo, Kg_Real) values (5, 7, 300)");

    Comprobar_Tablas(c, cat, true);
    EXPECT_EQ(c.columnNames("lectura_viajes"), kViajes);
    EXPECT_EQ(c.columnNames("lectura_carga"), kCarga);
    EXPECT_EQ(c.columnNames("lectura_descarga"), kDescarga);
    EXPECT_EQ(c.columnNames("lectura_carga_detalle_conc"), kDetalle);
    // Every old load got its own number.
    EXPECT_EQ(c.scalar("select count(distinct id_mod) from lectura_carga where id_mod is not null").toInt(), 3);

    const qint64 mod = c.scalar("select min(id_mod) from lectura_carga").toLongLong();
    c.execute("insert into lectura_carga_detalle_conc (Id_Mod, Id_Viaje, Id_conc, id_alim) values (?, 5, 20, 1)",
              {mod});
    c.execute("delete from lectura_carga where id_mod = ?", {mod});
    EXPECT_EQ(c.scalar("select count(*) from lectura_carga_detalle_conc").toInt(), 0);

    c.execute("delete from lectura_viajes where id = 5");
    expectChildren(c, 5, 0, 0, 0);

    // A second pass changes nothing and the trigger still works.
    Comprobar_Tablas(c, cat, true);
    reading(c, 9);
    c.execute("delete from lectura_viajes where id = 9");
    expectChildren(c, 9, 0, 0, 0);
}

// A breakdown table made without its relation (by an upgrade that failed
// half-way) gets Relation12; a load table rebuilt later by the upgrade keeps
// the trip trigger working and the breakdown rows.
TEST_P(ExchangeTables, UpgradeAddsAMissingRelation12AndSurvivesALoadTableRebuild) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    const Catalog& cat = companyCatalog();
    ASSERT_NE(cat.find("lectura_carga_detalle_conc"), nullptr);
    const Table& detalle = *cat.find("lectura_carga_detalle_conc");
    c.execute("drop table lectura_carga_detalle_conc");
    c.execute(createTableSql(detalle, GetParam(), detalle.columnsAt(0), {}));
    const qint64 mod = reading(c, 5);
    c.execute("delete from lectura_carga where id_mod = ?", {mod});
    EXPECT_EQ(count(c, "lectura_carga_detalle_conc", 5), 2);  // no relation yet
    c.execute("delete from lectura_carga_detalle_conc");

    Comprobar_Tablas(c, cat, true);
    const qint64 mod2 = reading(c, 6);
    c.execute("delete from lectura_carga where id_mod = ?", {mod2});
    expectChildren(c, 6, 0, 1, 0);

    if (GetParam() == Engine::Sqlite) {
        // The load table back in its first form: the upgrade rebuilds it to
        // add id_mod while the trip trigger names it.
        reading(c, 7);
        c.execute("PRAGMA foreign_keys = OFF");
        c.execute("drop table lectura_carga");
        const Table& carga = *cat.find("lectura_carga");
        c.execute(createTableSql(carga, GetParam(), carga.columnsAt(0), {}));
        c.execute("insert into lectura_carga (id_viaje, id_alim, Kg_Real) values (7, 20, 100)");
        c.execute("PRAGMA foreign_keys = ON");
        Comprobar_Tablas(c, cat, true);
        EXPECT_EQ(c.columnNames("lectura_carga"), kCarga);
        expectChildren(c, 7, 1, 1, 2);
        c.execute("delete from lectura_viajes where id = 7");
        expectChildren(c, 7, 0, 0, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ExchangeTables, ::testing::Values(Engine::Sqlite, Engine::MySql),
                         test::engineName);

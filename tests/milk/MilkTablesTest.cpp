/*
 * Checks the two milking tables against a real database, with the engine as test parameter. The
 * column lists are compared both with the database and with the catalog, first on a new database
 * and then after the upgrade has recreated dropped tables. Rows are then inserted to test
 * defaults, the link between tables and the cascade.
 */
#include <gtest/gtest.h>

#include "core/schema/Upgrade.h"
#include "core/vb/VbError.h"
#include "feeds/FeedsDb.h"

using namespace pellavo;
using namespace pellavo::schema;
using db::Engine;

namespace {

class MilkTables : public ::testing::TestWithParam<Engine> {
protected:
    static void expectTables(db::Connection& c) {
        const QStringList cabecera = {"Id",           "Fecha",       "Usuario", "Turno",    "Total_Cabezas",
                                      "Total_Litros", "Actualizado", "Proceso", "Id_Remoto"};
        const QStringList lineas = {"Id", "Rodeo", "Cabezas", "Litros"};
        EXPECT_EQ(c.columnNames("Produccion_Lactea"), cabecera);
        EXPECT_EQ(c.columnNames("Detalle_Produccion_Lactea"), lineas);
        // The assertion stops this helper before a null result of find is dereferenced below; the
        // calling test still goes on.
        for (const char* t : {"Produccion_Lactea", "Detalle_Produccion_Lactea"}) ASSERT_TRUE(companyCatalog().find(t));
        EXPECT_EQ(companyCatalog().find("Produccion_Lactea")->columnNames(), cabecera);
        EXPECT_EQ(companyCatalog().find("Detalle_Produccion_Lactea")->columnNames(), lineas);
    }
};

}  // namespace

// Both tables come with a new database and with the upgrade of an older one;
// a milking's lines go with it (Relation4), names compare without case.
TEST_P(MilkTables, MilkingsAndTheirLinesAreCreatedAndLinesGoWithTheirMilking) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    expectTables(c);

    // Lines go first because they refer to the milkings table.
    c.execute("drop table Detalle_Produccion_Lactea");
    c.execute("drop table Produccion_Lactea");
    Comprobar_Tablas(c, companyCatalog(), true);
    expectTables(c);

    // Two identical milkings must both be accepted, so date and shift are no unique key.
    for (int i = 0; i < 2; ++i)
        c.execute("insert into produccion_lactea (Fecha, Usuario, Turno, Total_Cabezas, Total_Litros, Proceso) "
                  "values (?, 'Perez, Juan', 'Mañana', 80, 1600, 'AGREGAR')",
                  {QDate(2024, 3, 1)});
    const qint64 id = c.scalar("select min(Id) from Produccion_Lactea").toLongLong();
    EXPECT_GT(id, 0);
    EXPECT_EQ(c.scalar("select Actualizado from Produccion_Lactea where Id = ?", {id}).toInt(), 0);
    // Without a column list, the values depend on the column order checked above.
    c.execute("insert into detalle_produccion_lactea values (?, '7', 50, 1000)", {id});
    c.execute("insert into detalle_produccion_lactea (Id, Rodeo) values (?, '07')", {id});
    c.execute("insert into detalle_produccion_lactea values (?, '8', 30, 600)", {id + 1});
    // No milking has this Id, so the engine must refuse the line.
    EXPECT_THROW(c.execute("insert into detalle_produccion_lactea values (?, '8', 30, 600)", {id + 9}), VbError);
    c.execute("delete from Produccion_Lactea where Id = ?", {id});
    // Of three lines, the two under id go and the one under id + 1 stays.
    EXPECT_EQ(c.scalar("select count(*) from Detalle_Produccion_Lactea").toInt(), 1);
}

PELLAVO_BOTH_ENGINES(MilkTables);

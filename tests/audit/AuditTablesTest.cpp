#include <gtest/gtest.h>

#include "TestSupport.h"

#include "core/schema/Ddl.h"
#include "core/schema/Upgrade.h"
#include "feeds/FeedsDb.h"

using namespace pellavo;
using namespace pellavo::schema;
using db::Engine;

namespace {

// Columns of the index with that name, in order.
QStringList indexColumns(db::Connection& conn, const QString& name) {
    QStringList out;
    if (conn.engine() == Engine::MySql) {
        auto rs = conn.open("select COLUMN_NAME from information_schema.STATISTICS where TABLE_SCHEMA = DATABASE() "
                            "and LOWER(INDEX_NAME) = LOWER(?) order by SEQ_IN_INDEX",
                            {name});
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString();
    } else {
        auto rs = conn.open("select name from pragma_index_info(?) order by seqno", {name});
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString();
    }
    return out;
}

void expectHistoryTable(db::Connection& c) {
    const Table& t = *companyCatalog().find("historial_modificaciones");
    EXPECT_EQ(c.columnNames("historial_modificaciones"),
              (QStringList{"Id", "Tabla", "Id_Tabla", "fecha", "usuario", "descripcion", "val_ant", "val_act", "hora"}));
    EXPECT_EQ(c.columnNames("historial_modificaciones"), t.columnNames());
    EXPECT_EQ(indexColumns(c, "historial_modificaciones_Tabla"), (QStringList{"Tabla", "Id_Tabla"}));
    // Rows are appended with the id the database gives.
    c.execute("insert into historial_modificaciones (Tabla, Id_Tabla, fecha, usuario, descripcion, val_ant, val_act, "
              "hora) values ('lectura_carga', 7, ?, 'Perez, Juan', 'modificacion de kilos reales', '100', '120', "
              "'10:15:00')",
              {QDate(2024, 3, 1)});
    const QVariantList row = test::firstRow(c, "select * from historial_modificaciones");
    ASSERT_EQ(row.size(), 9);
    EXPECT_GT(row[0].toLongLong(), 0);
    EXPECT_EQ(row[2].toLongLong(), 7);
    EXPECT_EQ(row[3].toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(row[8].toString(), "10:15:00");
}

class AuditTables : public ::testing::TestWithParam<Engine> {};

}  // namespace

TEST_P(AuditTables, NewDatabaseHoldsTheModificationHistoryIndexedByTableAndLine) {
    auto d = test::CompanyDb::create(GetParam());
    expectHistoryTable(*d->conn);
}

// A database from before the corrections existed gets the table and its index.
TEST_P(AuditTables, UpgradeCreatesTheModificationHistory) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    c.execute("drop table historial_modificaciones");
    ASSERT_FALSE(c.tableExists("historial_modificaciones"));
    Comprobar_Tablas(c, companyCatalog(), true);
    expectHistoryTable(c);
}

INSTANTIATE_TEST_SUITE_P(Engines, AuditTables, ::testing::Values(Engine::Sqlite, Engine::MySql), test::engineName);

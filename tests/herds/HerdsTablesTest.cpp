/*
 * Checks, on a database engine given as the test parameter, that the herd tables keep their column
 * order and that herds get their priorities by numeric id. The fixture puts a recorder in the
 * shared upgrade hooks, which logs each "id=priority" pair into calls. The tests then compare that
 * log with what the database holds, first on a new database, then on a ten-column rodeos brought
 * up to date, then with the numbering called directly.
 */
#include <gtest/gtest.h>

#include "core/schema/Ddl.h"
#include "core/schema/Upgrade.h"
#include "feeds/FeedsDb.h"
#include "herds/HerdsTables.h"

using namespace pellavo;
using namespace pellavo::schema;
using db::Engine;

namespace {

class HerdsTables : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        upgradeHooks().Reordena_Rodeos = [this](const QString& id, qint32 p) {
            calls << id + "=" + QString::number(p);
        };
    }
    // The lambda captures this and the hook table outlives the fixture, so leaving it set would
    // let a later call write into a destroyed object.
    void TearDown() override { upgradeHooks().Reordena_Rodeos = nullptr; }

    // Priorities of the herds in storage order.
    static QStringList priorities(db::Connection& c) {
        // Rows come back by descripcion, so the names given to herd() decide the expected order,
        // not the ids.
        QStringList out;
        auto rs = c.open("select id, Prioridad from rodeos order by descripcion");
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString() + "=" + rs->value(1).toString();
        return out;
    }
    // Prioridad is left out, so the same insert works on the ten-column table before the upgrade.
    static void herd(db::Connection& c, const QString& id, const QString& name) {
        c.execute("insert into rodeos (id, id_cat, descripcion, cabezas) values (?, 1, ?, 50)", {id, name});
    }

    QStringList calls;
};

}  // namespace

TEST_P(HerdsTables, NewDatabaseHoldsEachTableInItsOwnersPositions) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    const Catalog& cat = companyCatalog();
    const QStringList catalogo = {"id", "descripcion"};
    const std::vector<std::pair<const char*, QStringList>> tables = {
        {"categorias_hacienda", {"id_cat", "categoria", "engorde_diario"}},
        {"actividad", catalogo},
        {"escenarios", catalogo},
        {"turnos", catalogo},
        {"corral", {"id_corral", "descripcion", "id_actividad"}},
        {"rodeos", {"id", "id_cat", "descripcion", "produce", "consumo", "entrega", "cabezas", "produccion",
                    "actividad", "corral", "Prioridad", "id_exp"}},
        {"lectura_comederos", {"id_cor", "escenario", "kgcab", "porc"}},
    };
    for (const auto& [t, cols] : tables) {
        EXPECT_EQ(c.columnNames(t), cols) << t;
        // Stops the test before the next line dereferences a null table.
        ASSERT_TRUE(cat.find(t)) << t;
        EXPECT_EQ(cat.find(t)->columnNames(), cols) << t;
    }

    // Keys come from the database; yes/no flags are never Null.
    c.execute("insert into categorias_hacienda (categoria, engorde_diario) values ('Novillos', 1.25)");
    c.execute("insert into actividad (descripcion) values ('Engorde')");
    c.execute("insert into corral (descripcion, id_actividad) values ('Corral 1', 1)");
    EXPECT_GT(c.scalar("select id_cat from categorias_hacienda").toLongLong(), 0);
    EXPECT_DOUBLE_EQ(c.scalar("select engorde_diario from categorias_hacienda").toDouble(), 1.25);
    EXPECT_GT(c.scalar("select id_corral from corral").toLongLong(), 0);
    herd(c, "7", "Vacas");
    const QVariantList row = test::firstRow(c, "select * from rodeos");
    // The indexes below follow column positions: 3 is produce and 5 is entrega, neither of them
    // set by herd().
    ASSERT_EQ(row.size(), 12);
    EXPECT_EQ(row[3].toInt(), 0);
    EXPECT_EQ(row[5].toInt(), 0);
    EXPECT_TRUE(calls.isEmpty());
}

// An older database: Prioridad and id_exp appended last; the herds numbered
// in the numeric order of their ids, each handed to Reordena_Rodeos; a
// later pass keeps the priorities users set.
TEST_P(HerdsTables, UpgradeAppendsPriorityAndExportCodeAndNumbersTheHerds) {
    auto d = test::CompanyDb::create(GetParam(), false);
    db::Connection& c = *d->conn;
    const Catalog& cat = companyCatalog();
    ASSERT_TRUE(cat.find("rodeos"));
    const Table& old = *cat.find("rodeos");
    // Builds rodeos from the catalogue's columns at version 0, ten of the present twelve.
    c.execute(createTableSql(old, GetParam(), old.columnsAt(0), {}));
    EXPECT_EQ(c.columnNames("rodeos").size(), 10);
    // The ids tell numeric order from text order: as text, 10 and 100 would come before 2.
    herd(c, "10", "a");
    herd(c, "9", "b");
    herd(c, "100", "c");
    herd(c, "2", "d");
    herd(c, "9", "e");  // two herds with one id still get a number each

    Comprobar_Tablas(c, cat, true);
    EXPECT_EQ(c.columnNames("rodeos"), old.columnNames());
    EXPECT_EQ(c.columnNames("rodeos").mid(10), (QStringList{"Prioridad", "id_exp"}));
    EXPECT_EQ(calls, (QStringList{"2=1", "9=2", "9=3", "10=4", "100=5"}));
    // Either herd 9 may hold 2 or 3, so the pairs are sorted before comparing. As text "100=5"
    // precedes "10=4", because '0' sorts before '='.
    QStringList got = priorities(c);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QStringList{"100=5", "10=4", "2=1", "9=2", "9=3"}));
    EXPECT_TRUE(c.scalar("select id_exp from rodeos where id = '2'").isNull());

    // 40000 does not fit a signed 16-bit integer, so this also checks the column's width.
    c.execute("update rodeos set Prioridad = 40000 where id = '2'");
    calls.clear();
    Comprobar_Tablas(c, cat, true);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(c.scalar("select Prioridad from rodeos where id = '2'").toInt(), 40000);
}

// The numbering can be run again on a company database, whatever the
// connection's SQL dialect; priorities beyond 16 bits reach the hook whole.
TEST_P(HerdsTables, NumberingPrioritiesIsCallableOnACompanyDatabase) {
    auto d = test::CompanyDb::create(GetParam());
    db::Connection& c = *d->conn;
    herd(c, "12", "a");
    herd(c, "3", "b");
    // Equal priorities everywhere show that a direct call overwrites existing values, unlike the
    // upgrade's second pass.
    c.execute("update rodeos set Prioridad = 7");
    c.setAccessSql(true);
    herds::numberHerdPriorities(c);
    // The numbering must leave the dialect setting as it found it.
    EXPECT_TRUE(c.accessSql());
    EXPECT_EQ(priorities(c), (QStringList{"12=2", "3=1"}));
    // The hook is called in numeric id order, 3 before 12, while the table read above goes by
    // name.
    EXPECT_EQ(calls, (QStringList{"3=1", "12=2"}));

    calls.clear();
    // No herd 7 exists here; the call only has to pass its arguments to the recorder.
    hooks::Reordena_Rodeos("7", 40000);
    EXPECT_EQ(calls, QStringList{"7=40000"});
}

PELLAVO_BOTH_ENGINES(HerdsTables);

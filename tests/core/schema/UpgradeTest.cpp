/*
 * Runs the company schema build and upgrade on SQLite and on MySQL, repeating each test for both
 * engines. The fixture opens an empty database; a test then builds it whole, or lays down old
 * first-form tables with rows, calls Comprobar_Tablas and reads back columns, rows and the stored
 * version. That version steers the upgrade: an equal one returns early unless the skip flag is
 * set, a lower or absent one upgrades, and a higher one throws.
 */
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/schema/Ddl.h"
#include "core/schema/Upgrade.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using namespace pellavo::schema;
using db::Engine;

namespace {

// Declared at "3.2.5": parent with a later column and fix-up, a child whose
// relation and autonumber come later, and a table only the upgrade creates.
void declareSmall(Catalog& c) {
    c.table("Version").column("version", Type::Text, 255);
    // The YesNo default is 0 and the fix-up sets -1, so a row holding -1 proves that the fix-up
    // ran. "Peso" and "Alta" have no fix-up and show that such columns stay null.
    c.table("Padre")
        .column("Id", Type::AutoId)
        .column("Nombre", Type::Text, 50)
        .column("Activo", Type::YesNo).since("3.2.5").fixup("update Padre set Activo = -1")
        .column("Peso", Type::Currency).since("3.2.5")
        .column("Alta", Type::DateTime).since("3.2.5")
        .index({"Alta"})
        .seed({1, QStringLiteral("uno")});
    // The first form has neither key nor autonumber, so the upgrade has to number rows that
    // already exist when it appends "id_mod".
    c.table("Hijo")
        .column("Id", Type::Long)
        .column("Texto", Type::Memo)
        .column("id_mod", Type::AutoId).since("3.2.5")
        .relation("Relation77", {"Id"}, "Padre", {"Id"});
    // The row inserted by whenCreated() serves as proof that the creation path ran, not just that
    // the table exists.
    c.table("Nueva")
        .createdSince("3.2.5")
        .column("Id", Type::AutoId)
        .column("Dato", Type::Text, 20)
        .whenCreated("insert into Nueva (Dato) values ('creada')");
}

Catalog smallCatalogUpgrade() {
    Catalog c;
    declareSmall(c);
    return c;
}

// Copies the whole result into memory, so callers can go on using the rows after further
// statements have run on the connection.
QList<QVariantList> rowsOf(db::Connection& conn, const QString& sql) {
    QList<QVariantList> out;
    auto rs = conn.open(sql, {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        QVariantList r;
        for (int i = 0; i < rs->fieldCount(); ++i) r << rs->value(i);
        out << r;
    }
    return out;
}

// Everything an upgrade could change: column order of every table, rows.
QString snapshotUpgrade(db::Connection& conn, const Catalog& c) {
    // The column order comes from the database, not from the catalog. Each declared table is
    // queried, so all of them must exist before this is called; the Version table is among them,
    // so a changed version shows up too.
    QString s;
    for (const Table& t : c.tables()) {
        s += t.name + ": " + conn.columnNames(t.name).join(',') + "\n";
        for (const QVariantList& r : rowsOf(conn, "select * from " + t.name)) {
            QStringList v;
            for (const QVariant& x : r) v << x.toString();
            s += "  " + v.join('|') + "\n";
        }
    }
    return s;
}

class SchemaUpgrade : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Sqlite) {
            // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
            // null m_conn.
            ASSERT_TRUE(m_dir.isValid());
            m_conn = db::openSqlite(m_dir.filePath("empresa.mdb"), db::OpenMode::Create);
        } else {
            m_mysql = std::make_unique<test::MySqlSchema>();
            m_conn = m_mysql->connect();
        }
    }
    db::Connection& conn() { return *m_conn; }

    // Members are destroyed in reverse order: the fixture lets go of the connection first, then of
    // the MySQL schema, and last of the folder that holds the SQLite file. Keep this order, so
    // that the connection isn't left open on storage that has been removed.
    QTemporaryDir m_dir;
    std::unique_ptr<test::MySqlSchema> m_mysql;
    std::shared_ptr<db::Connection> m_conn;
};

}  // namespace

TEST_P(SchemaUpgrade, FreshBuildHasDeclaredColumnsSeedsAndVersion) {
    const Catalog c = smallCatalogUpgrade();
    std::vector<int> steps;
    int total = 0;
    buildCompanySchema(conn(), c, [&](int step, int all, const QString&) {
        steps.push_back(step);
        total = all;
    });
    // Comparing the lists checks the order of the columns as well as their presence.
    for (const Table& t : c.tables()) EXPECT_EQ(conn().columnNames(t.name), t.columnNames()) << t.name.toStdString();
    EXPECT_EQ(storedVersion(conn()), "3.2.5");
    // The seed row got the fix-up of the column appended after it.
    const auto padre = rowsOf(conn(), "select Id, Nombre, Activo from Padre");
    ASSERT_EQ(padre.size(), 1);
    EXPECT_EQ(padre[0][1].toString(), "uno");
    // The seed gives values for Id and Nombre alone, so -1 here can't come from the seed or from
    // the default 0.
    EXPECT_EQ(padre[0][2].toInt(), -1);
    EXPECT_EQ(conn().scalar("select Dato from Nueva").toString(), "creada");
    ASSERT_FALSE(steps.empty());
    // Progress must count 1, 2, 3 and so on without gaps and finish exactly at the announced
    // total.
    EXPECT_EQ(steps.back(), total);
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], static_cast<int>(i) + 1);
}

TEST_P(SchemaUpgrade, OldDatabaseGainsColumnsInOrderAndSecondPassChangesNothing) {
    const Catalog c = smallCatalogUpgrade();
    const Engine e = GetParam();
    // An old database: first forms only, rows in both tables, no version.
    conn().execute(createTableSql(*c.find("Padre"), e, c.find("Padre")->columnsAt(0), {}));
    conn().execute(createTableSql(*c.find("Hijo"), e, c.find("Hijo")->columnsAt(0), {}));
    // The autonumber gives 'a' Id 1 and 'b' Id 2, the parents that the Hijo rows below point to.
    conn().execute("insert into Padre (Nombre) values ('a')");
    conn().execute("insert into Padre (Nombre) values ('b')");
    conn().execute("insert into Hijo (Id, Texto) values (1, 'x')");
    conn().execute("insert into Hijo (Id, Texto) values (2, 'y')");
    conn().execute("insert into Hijo (Id, Texto) values (2, 'z')");

    // The guard is left on, yet the upgrade runs, because a database with no stored version
    // doesn't count as current.
    Comprobar_Tablas(conn(), c, false);

    for (const Table& t : c.tables()) EXPECT_EQ(conn().columnNames(t.name), t.columnNames()) << t.name.toStdString();
    const auto padre = rowsOf(conn(), "select Id, Nombre, Activo, Peso, Alta from Padre order by Id");
    ASSERT_EQ(padre.size(), 2);
    for (const auto& r : padre) {
        EXPECT_EQ(r[2].toInt(), -1);  // fix-up
        EXPECT_TRUE(r[3].isNull());   // no fix-up: left null
        EXPECT_TRUE(r[4].isNull());
    }
    // The appended autonumber numbered the old rows, which kept their data.
    const auto hijo = rowsOf(conn(), "select Id, Texto, id_mod from Hijo order by id_mod");
    ASSERT_EQ(hijo.size(), 3);
    EXPECT_EQ(hijo[0][1].toString(), "x");
    EXPECT_EQ(hijo[2][1].toString(), "z");
    // The numbers must be consecutive, while the starting value is left open.
    EXPECT_EQ(hijo[0][2].toInt() + 1, hijo[1][2].toInt());
    // This insert shows that the column goes on numbering by itself: the new row gets the highest
    // old number plus 1.
    conn().execute("insert into Hijo (Id, Texto) values (1, 'w')");
    EXPECT_EQ(conn().scalar("select max(id_mod) from Hijo").toInt(), hijo[2][2].toInt() + 1);

    // The relation now cascades.
    conn().execute("delete from Padre where Id = 2");
    // Parent 2 owned 'y' and 'z', which go with it; 'x' and 'w' belong to parent 1, so 2 rows
    // remain.
    EXPECT_EQ(conn().scalar("select count(*) from Hijo where Id = 2").toInt(), 0);
    EXPECT_EQ(conn().scalar("select count(*) from Hijo").toInt(), 2);

    const QString before = snapshotUpgrade(conn(), c);
    // The version is current by now, so the skip flag is needed: without it the call would return
    // at once and the comparison would prove nothing.
    Comprobar_Tablas(conn(), c, true);
    EXPECT_EQ(snapshotUpgrade(conn(), c), before);
}

TEST_P(SchemaUpgrade, RelationAddedToTableWithOrphansKeepsThem) {
    const Catalog c = smallCatalogUpgrade();
    const Engine e = GetParam();
    conn().execute(createTableSql(*c.find("Padre"), e, c.find("Padre")->columnsAt(0), {}));
    conn().execute(createTableSql(*c.find("Hijo"), e, c.find("Hijo")->columnsAt(0), {}));
    conn().execute("insert into Padre (Nombre) values ('a')");
    // No parent 99 exists. The first form has no relation, so the row is accepted now and is an
    // orphan when the relation is added.
    conn().execute("insert into Hijo (Id, Texto) values (99, 'huerfano')");
    Comprobar_Tablas(conn(), c, false);
    EXPECT_EQ(conn().scalar("select count(*) from Hijo where Id = 99").toInt(), 1);
    // The relation is enforced for new rows even though the old orphan was kept.
    EXPECT_THROW(conn().execute("insert into Hijo (Id, Texto) values (98, 'nuevo')"), VbError);
}

TEST_P(SchemaUpgrade, SkipGuardAndNewerDatabase) {
    const Catalog c = smallCatalogUpgrade();
    buildCompanySchema(conn(), c);
    // The missing table acts as a probe: whether it comes back tells whether the upgrade pass ran.
    conn().execute("drop table Nueva");
    // Same version: returns at once unless told to skip the guard.
    Comprobar_Tablas(conn(), c, false);
    EXPECT_FALSE(conn().tableExists("Nueva"));
    Comprobar_Tablas(conn(), c, true);
    EXPECT_TRUE(conn().tableExists("Nueva"));
    // An older program's version upgrades.
    writeVersion(conn(), "3.1.9");
    // 3.1.9 counts as 3109, below 3205, so the guard lets the upgrade through without the skip
    // flag.
    conn().execute("drop table Nueva");
    Comprobar_Tablas(conn(), c, false);
    EXPECT_TRUE(conn().tableExists("Nueva"));
    EXPECT_EQ(storedVersion(conn()), "3.2.5");

    writeVersion(conn(), "3.3.0");
    // The skip flag bypasses the check for an equal version, not the refusal of a newer one, so
    // both values must throw.
    for (bool skip : {false, true}) {
        // A try block is used instead of EXPECT_THROW because the error number and both versions
        // in its text are checked as well.
        try {
            Comprobar_Tablas(conn(), c, skip);
            ADD_FAILURE() << "newer database accepted";
        } catch (const VbError& err) {
            EXPECT_EQ(err.number(), kNewerDatabaseError);
            EXPECT_TRUE(err.description().contains("3.3.0")) << err.what();
            EXPECT_TRUE(err.description().contains("3.2.5")) << err.what();
        }
    }
    // The refusal must leave the stored version as it was.
    EXPECT_EQ(storedVersion(conn()), "3.3.0");
}

TEST_P(SchemaUpgrade, StepsRunInOrderAndHooksAreNoOpsUntilRegistered) {
    Catalog c = smallCatalogUpgrade();
    QStringList order;
    c.stepBefore("antes", [&](UpgradeContext&) { order << "antes"; });
    // No hook is registered during the first build, so this call does nothing there; it takes
    // effect in the second pass below.
    c.find("Padre")->step("paso Padre", [&](UpgradeContext& ctx) {
        order << ctx.table->name;
        hooks::Reordena_Rodeos("7", 2);
    });
    // The text recorded depends on whether "Nueva" exists, so the order check also proves that
    // this step runs after the tables are created.
    c.stepAfter("despues", [&](UpgradeContext& ctx) {
        order << (ctx.conn.tableExists("Nueva") ? "despues" : "sin tabla");
    });
    buildCompanySchema(conn(), c);
    EXPECT_EQ(order, (QStringList{"antes", "Padre", "despues"}));

    QStringList calls;
    upgradeHooks().Reordena_Rodeos = [&](const QString& id, qint32 p) { calls << id + "=" + QString::number(p); };
    Comprobar_Tablas(conn(), c, true);
    // The hook lives in a shared object and its lambda refers to the local list "calls", so it
    // must be cleared before the test ends; a later test would otherwise call into a destroyed
    // list.
    upgradeHooks().Reordena_Rodeos = nullptr;
    EXPECT_EQ(calls, QStringList{"7=2"});
}

TEST_P(SchemaUpgrade, RefusedInsideATransaction) {
    const Catalog c = smallCatalogUpgrade();
    db::Transaction tx(conn());
    // The refusal has to come before any table is made, which the check for "Padre" confirms.
    EXPECT_THROW(Comprobar_Tablas(conn(), c, true), VbError);
    EXPECT_FALSE(conn().tableExists("Padre"));
}

TEST_P(SchemaUpgrade, VersionTableIsCreatedWhenMissing) {
    // With no Version table the stored version reads as empty text instead of raising an error.
    EXPECT_EQ(storedVersion(conn()), "");
    writeVersion(conn(), "3.2.5");
    writeVersion(conn(), "3.2.6");
    EXPECT_EQ(storedVersion(conn()), "3.2.6");
    // The second write replaces the first, so the table holds one row.
    EXPECT_EQ(conn().scalar("select count(*) from Version").toInt(), 1);
}

// The lambda names the instances, giving test names that end in /Sqlite or /MySql instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaUpgrade, ::testing::Values(Engine::Sqlite, Engine::MySql),
                         [](const auto& info) { return info.param == Engine::Sqlite ? "Sqlite" : "MySql"; });

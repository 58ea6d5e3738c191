/*
 * Checks the SQL text that a schema catalog yields for SQLite and for MySQL, comparing statements
 * as strings with no database opened. One small catalog is declared in code; the tests look up its
 * tables and hand them to the statement builders, so the same declaration is seen in both
 * dialects. The later tests cover which columns SQLite may append, which declarations throw, and
 * how version texts turn into integers that can be compared.
 */
#include <gtest/gtest.h>

#include "core/schema/Ddl.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using namespace pellavo::schema;
using db::Engine;

namespace {

// A small catalog covering every column type, a key, a relation and an index.
Catalog smallCatalog() {
    // Declarations are chained: a modifier such as notNull(), primaryKey() or since() applies to
    // the column named just before it.
    Catalog c;
    c.table("H_Dietas")
        .column("Id", Type::AutoId)
        .column("Descripcion", Type::Text, 50)
        .column("Fecha", Type::DateTime)
        .column("Ms", Type::YesNo)
        .index({"Fecha"});
    // "Extra" is given no length, which MySQL turns into VARCHAR(255), and its since() keeps it
    // out of the first form of the table.
    c.table("Detalle_H_dieta")
        .column("ID", Type::Long)
        .column("orden", Type::Integer).notNull()
        .column("Cantidad", Type::Double)
        .column("Precio", Type::Currency)
        .column("Notas", Type::Memo)
        .column("Dia", Type::Date)
        .column("Extra", Type::Text).since("3.2.5")
        .relation("Relation9", {"ID"}, "H_Dietas", {"Id"});
    // Two primaryKey() columns form one composite key, so it is written as a clause after the
    // columns and both become NOT NULL.
    c.table("Perfil")
        .column("a", Type::Long).primaryKey()
        .column("b", Type::Long).primaryKey()
        .column("c", Type::Text, 10)
        .seed({1, 2, QStringLiteral("x")});
    return c;
}

}  // namespace

TEST(SchemaDdl, CreateTableSqlite) {
    const Catalog c = smallCatalog();
    // The lookup ignores case, but the SQL carries the declared spelling. The length 50 is dropped
    // here, and the key stands inline because SQLite accepts AUTOINCREMENT only on an INTEGER
    // PRIMARY KEY column.
    EXPECT_EQ(createTableSql(*c.find("h_dietas"), Engine::Sqlite),
              R"(CREATE TABLE "H_Dietas" ("Id" INTEGER PRIMARY KEY AUTOINCREMENT, "Descripcion" TEXT COLLATE NOCASE, )"
              R"("Fecha" DATETIME, "Ms" YESNO NOT NULL DEFAULT 0))");
    // Date and DateTime both come out as DATETIME in SQLite; MySQL keeps them apart as DATE and
    // DATETIME.
    EXPECT_EQ(createTableSql(*c.find("Detalle_H_dieta"), Engine::Sqlite),
              R"(CREATE TABLE "Detalle_H_dieta" ("ID" INTEGER, "orden" INTEGER NOT NULL, "Cantidad" DOUBLE, )"
              R"("Precio" CURRENCY, "Notas" TEXT COLLATE NOCASE, "Dia" DATETIME, "Extra" TEXT COLLATE NOCASE, )"
              R"(CONSTRAINT "Relation9" FOREIGN KEY ("ID") REFERENCES "H_Dietas" ("Id") )"
              R"(ON UPDATE CASCADE ON DELETE CASCADE))");
    EXPECT_EQ(createTableSql(*c.find("Perfil"), Engine::Sqlite),
              R"(CREATE TABLE "Perfil" ("a" INTEGER NOT NULL, "b" INTEGER NOT NULL, "c" TEXT COLLATE NOCASE, )"
              R"(PRIMARY KEY ("a", "b")))");
}

TEST(SchemaDdl, CreateTableMySql) {
    const Catalog c = smallCatalog();
    // The engine clause matters for the relations: InnoDB enforces foreign keys.
    EXPECT_EQ(createTableSql(*c.find("H_Dietas"), Engine::MySql),
              "CREATE TABLE `H_Dietas` (`Id` INT AUTO_INCREMENT PRIMARY KEY, `Descripcion` VARCHAR(50), "
              "`Fecha` DATETIME, `Ms` SMALLINT NOT NULL DEFAULT 0) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    EXPECT_EQ(createTableSql(*c.find("Detalle_H_dieta"), Engine::MySql),
              "CREATE TABLE `Detalle_H_dieta` (`ID` INT, `orden` SMALLINT NOT NULL, `Cantidad` DOUBLE, "
              "`Precio` DECIMAL(19,4), `Notas` LONGTEXT, `Dia` DATE, `Extra` VARCHAR(255), "
              "CONSTRAINT `Relation9` FOREIGN KEY (`ID`) REFERENCES `H_Dietas` (`Id`) "
              "ON UPDATE CASCADE ON DELETE CASCADE) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    EXPECT_EQ(createTableSql(*c.find("Perfil"), Engine::MySql),
              "CREATE TABLE `Perfil` (`a` INT NOT NULL, `b` INT NOT NULL, `c` VARCHAR(10), "
              "PRIMARY KEY (`a`, `b`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
}

TEST(SchemaDdl, FirstFormLeavesOutLaterColumnsAndChosenRelations) {
    const Catalog c = smallCatalog();
    const Table& t = *c.find("Detalle_H_dieta");
    // Version 0 lies below the 3205 of "3.2.5", so "Extra" is left out and 6 of the 7 declared
    // columns remain.
    const std::vector<const Column*> first = t.columnsAt(0);
    ASSERT_EQ(first.size(), 6u);
    // The empty last argument leaves out Relation9 although the table declares it.
    EXPECT_EQ(createTableSql(t, Engine::Sqlite, first, {}),
              R"(CREATE TABLE "Detalle_H_dieta" ("ID" INTEGER, "orden" INTEGER NOT NULL, "Cantidad" DOUBLE, )"
              R"("Precio" CURRENCY, "Notas" TEXT COLLATE NOCASE, "Dia" DATETIME))");
    // The bound is inclusive: a column since "3.2.5" belongs to version 3.2.5 itself.
    EXPECT_EQ(t.columnsAt(versionNumber("3.2.5")).size(), 7u);
}

TEST(SchemaDdl, AlterIndexInsertAndQuoting) {
    const Catalog c = smallCatalog();
    const Table& t = *c.find("Detalle_H_dieta");
    const Column& extra = *t.column("extra");
    EXPECT_EQ(addColumnSql(t, extra, Engine::Sqlite), R"(ALTER TABLE "Detalle_H_dieta" ADD COLUMN "Extra" TEXT COLLATE NOCASE)");
    EXPECT_EQ(addColumnSql(t, extra, Engine::MySql), "ALTER TABLE `Detalle_H_dieta` ADD COLUMN `Extra` VARCHAR(255)");
    // "Ms" can be added as NOT NULL to a table with rows because DEFAULT 0 supplies their value.
    EXPECT_EQ(addColumnSql(*c.find("H_Dietas"), *c.find("H_Dietas")->column("Ms"), Engine::Sqlite),
              R"(ALTER TABLE "H_Dietas" ADD COLUMN "Ms" YESNO NOT NULL DEFAULT 0)");
    EXPECT_EQ(addRelationSql(t, t.foreignKeys[0], Engine::MySql),
              "ALTER TABLE `Detalle_H_dieta` ADD CONSTRAINT `Relation9` FOREIGN KEY (`ID`) REFERENCES `H_Dietas` "
              "(`Id`) ON UPDATE CASCADE ON DELETE CASCADE");

    const Table& h = *c.find("H_Dietas");
    ASSERT_EQ(h.indexes.size(), 1u);
    // The index name is built from table and column, here H_Dietas plus Fecha.
    EXPECT_EQ(createIndexSql(h, h.indexes[0], Engine::Sqlite), R"(CREATE INDEX "H_Dietas_Fecha" ON "H_Dietas" ("Fecha"))");
    EXPECT_EQ(createIndexSql(h, h.indexes[0], Engine::MySql), "CREATE INDEX `H_Dietas_Fecha` ON `H_Dietas` (`Fecha`)");

    // The count takes that many columns from the front in declared order, with one placeholder for
    // each.
    EXPECT_EQ(insertSql(*c.find("Perfil"), 2, Engine::Sqlite), R"(INSERT INTO "Perfil" ("a", "b") VALUES (?, ?))");
    EXPECT_EQ(insertSql(*c.find("Perfil"), 3, Engine::MySql), "INSERT INTO `Perfil` (`a`, `b`, `c`) VALUES (?, ?, ?)");

    EXPECT_EQ(quoteName("Descripción_Menue", Engine::Sqlite), "\"Descripción_Menue\"");
    // A quote character inside a name is doubled, so it can't end the name early.
    EXPECT_EQ(quoteName("a\"b", Engine::Sqlite), "\"a\"\"b\"");
    EXPECT_EQ(quoteName("a`b", Engine::MySql), "`a``b`");
}

TEST(SchemaDdl, SqliteAppendsOnlyPlainColumns) {
    Table t;
    t.name = "t";
    t.column("auto", Type::AutoId).column("key", Type::Long).primaryKey().column("nn", Type::Text).notNull();
    t.column("flag", Type::YesNo).column("plain", Type::Double);
    // SQLite's ADD COLUMN refuses a primary key, and a NOT NULL column without a non-null default.
    // "flag" passes because YesNo brings DEFAULT 0.
    EXPECT_FALSE(sqliteCanAppend(*t.column("auto")));
    EXPECT_FALSE(sqliteCanAppend(*t.column("key")));
    EXPECT_FALSE(sqliteCanAppend(*t.column("nn")));
    EXPECT_TRUE(sqliteCanAppend(*t.column("flag")));
    EXPECT_TRUE(sqliteCanAppend(*t.column("plain")));
}

TEST(SchemaCatalog, DeclarationMistakesAreRefused) {
    Catalog c;
    c.table("Uno").column("a", Type::Long);
    EXPECT_THROW(c.table("UNO"), VbError);
    EXPECT_THROW(c.find("uno")->column("A", Type::Text), VbError);
    // "a" arrives later but stands before "b". An appended column lands at the end, so an upgraded
    // table would have another column order than a fresh one.
    c.table("Dos").column("a", Type::Long).since("3.2.5").column("b", Type::Long);
    EXPECT_THROW(c.validate(), VbError);
}

TEST(SchemaVersion, NumberJoinsMajorMinorAndTwoDigitRevision) {
    // The number is major * 1000 + minor * 100 + revision, so "3.2.15" gives 3215 and ranks above
    // "3.2.5" at 3205, which a text comparison would reverse. Texts that don't parse give 0.
    const struct {
        const char* text;
        int number;
    } cases[] = {{"3.2.5", 3205}, {"3.2.15", 3215}, {"3.3.0", 3300}, {"4.0.1", 4001},
                 {" 3.2.5 ", 3205}, {"3.2", 3200},  {"", 0},       {"3.x.1", 0}, {"1.2.3.4", 0}};
    for (const auto& c : cases) EXPECT_EQ(versionNumber(c.text), c.number) << c.text;
    // UpgradeTest.cpp expects this same version to be stored after a build, so the two change
    // together.
    EXPECT_EQ(programVersion(), "3.2.5");
}

// DDL text of declared tables for each engine.
//
// SQLite declared types keep the affinities the engine reads back from:
// AutoId "INTEGER PRIMARY KEY AUTOINCREMENT", Long/Integer "INTEGER",
// "DOUBLE", "CURRENCY", Text/Memo "TEXT", "YESNO", dates "DATETIME".
// MySQL: INT AUTO_INCREMENT PRIMARY KEY, INT, SMALLINT, DOUBLE, DECIMAL(19,4),
// VARCHAR(n), LONGTEXT, SMALLINT for yes/no, DATETIME/DATE; InnoDB, utf8mb4.
// Yes/no columns are NOT NULL DEFAULT 0 on both, as they never hold Null.
// SQLite texts are COLLATE NOCASE (the declared type stays "TEXT"), so text
// comparisons ignore case on both engines.
#pragma once
#include <QtCore/QString>
#include <vector>

#include "core/db/Connection.h"
#include "core/schema/Schema.h"

namespace pellavo::schema {

QString quoteName(const QString& name, db::Engine engine);
QString columnType(const Column& column, db::Engine engine);
// Quoted name, type and constraints of one column.
QString columnDefinition(const Column& column, db::Engine engine);
// "CONSTRAINT name FOREIGN KEY (...) REFERENCES t (...) [ON UPDATE CASCADE ON DELETE CASCADE]"
QString relationClause(const ForeignKey& fk, db::Engine engine);

// CREATE TABLE with the given columns (in that order) and relations.
QString createTableSql(const Table& table, db::Engine engine, const std::vector<const Column*>& columns,
                       const std::vector<const ForeignKey*>& relations);
// CREATE TABLE with every declared column and relation.
QString createTableSql(const Table& table, db::Engine engine);

// ALTER TABLE ... ADD: appends the column at the end on both engines.
QString addColumnSql(const Table& table, const Column& column, db::Engine engine);
// MySQL only: SQLite cannot add a constraint to an existing table (the
// upgrade rebuilds the table instead).
QString addRelationSql(const Table& table, const ForeignKey& fk, db::Engine engine);
QString createIndexSql(const Table& table, const Index& index, db::Engine engine);
// INSERT INTO t (first n columns) VALUES (?, ...).
QString insertSql(const Table& table, int columnCount, db::Engine engine);

// Whether SQLite can append the column with ALTER TABLE ADD COLUMN; if not
// (autonumber, key, NOT NULL without a default) the table is rebuilt.
bool sqliteCanAppend(const Column& column);

}  // namespace pellavo::schema

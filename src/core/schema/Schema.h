// The company database schema as data: each owner declares its tables once,
// as ordered columns; DDL for both engines and the upgrade follow from it.
// Column order is a file format: readers address most tables by position.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <deque>
#include <functional>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::schema {

enum class Type {
    AutoId,    // autonumber primary key (also takes an explicit value, 0 included)
    Long,      // 32-bit
    Integer,   // 16-bit
    Double,
    Currency,
    Text,      // Text(n)
    Memo,
    YesNo,     // -1/0, never null (0 when not given)
    DateTime,
    Date,
};

class Catalog;
struct Table;

// What an upgrade action works on.
struct UpgradeContext {
    db::Connection& conn;
    const Catalog& catalog;
    const Table* table = nullptr;  // the table the action belongs to, if any
};
using Action = std::function<void(UpgradeContext&)>;

// A statement run right after a column is appended (or a table created) by
// the upgrade: plain SQL text, or code when it needs values or decisions.
// Upgrade SQL is the engine's own: the Access SQL rewrite is off meanwhile.
struct Fixup {
    QString sql;
    Action action;
    void run(UpgradeContext& ctx) const;
};

struct Column {
    QString name;
    Type type = Type::Long;
    int size = 0;  // Text length
    bool primaryKey = false;
    bool notNull = false;
    // Program version number (versionNumber("3.2.5") = 3205) whose upgrade
    // appends the column; 0 = part of the table's first form.
    int since = 0;
    std::vector<Fixup> fixups;
};

// "RelationN": columns of this table referencing another table's columns.
struct ForeignKey {
    QString name;
    QStringList columns;
    QString refTable;
    QStringList refColumns;
    bool cascade = true;  // ON UPDATE CASCADE ON DELETE CASCADE
    // When the upgrade adds the relation to a table that already exists, it
    // first deletes the rows whose reference finds no row (a table's relation
    // to itself keeps them).
    bool dropOrphans = false;
};

struct Index {
    QString name;
    QStringList columns;
    bool unique = false;
};

// A table-specific upgrade step, run on every upgrade pass after the table's
// columns are in place. It must be idempotent (probe, then act).
struct Step {
    QString description;
    Action run;
};

struct Table {
    QString name;  // as written by its owner
    std::vector<Column> columns;
    std::vector<ForeignKey> foreignKeys;
    std::vector<Index> indexes;
    // Positional values of the blank template's rows (first columns only).
    std::vector<QVariantList> seedRows;
    // Version whose upgrade creates the table; 0 = comes with the template.
    int addedIn = 0;
    std::vector<Fixup> onCreate;  // run when the table is created
    std::vector<Step> steps;

    const Column* column(const QString& name) const;  // case-insensitive
    int columnIndex(const QString& name) const;       // -1 when absent
    // Columns that exist at the given version, in order.
    std::vector<const Column*> columnsAt(int version) const;
    // Names of every declared column, in position order.
    QStringList columnNames() const;

    // Declaration helpers; the column modifiers apply to the last column added.
    Table& column(const QString& name, Type type, int size = 0);
    Table& primaryKey();
    Table& notNull();
    Table& since(const QString& version);
    Table& fixup(const QString& sql);
    Table& fixup(Action action);
    Table& relation(const QString& name, const QStringList& columns, const QString& refTable,
                    const QStringList& refColumns, bool cascade = true);
    // The last relation added drops orphan rows when the upgrade adds it.
    Table& dropOrphans();
    // Index named "<table>_<first column>" unless a name is given.
    Table& index(const QStringList& columns, const QString& name = {}, bool unique = false);
    Table& seed(const QVariantList& values);
    Table& createdSince(const QString& version);
    Table& whenCreated(const QString& sql);
    Table& whenCreated(Action action);
    Table& step(const QString& description, Action run);
};

// Every table of one database, in creation order (referenced tables first),
// plus steps that span tables.
class Catalog {
public:
    // Declares a new table; a second declaration of the same name raises.
    Table& table(const QString& name);
    const Table* find(const QString& name) const;  // case-insensitive
    Table* find(const QString& name);
    const std::deque<Table>& tables() const { return m_tables; }

    // Steps that span tables: run before any table is looked at, or after
    // every table is up to date. Both must be idempotent.
    Catalog& stepBefore(const QString& description, Action run);
    Catalog& stepAfter(const QString& description, Action run);
    const std::vector<Step>& stepsBefore() const { return m_before; }
    const std::vector<Step>& stepsAfter() const { return m_after; }

    // Raises when a table declares a column of an older version after a
    // newer one (the upgrade could not append it in place).
    void validate() const;

private:
    std::deque<Table> m_tables;
    std::vector<Step> m_before, m_after;
};

// Version texts "major.minor.revision" as one number: major, minor and the
// revision with two digits joined ("3.2.5" -> 3205). 0 when unreadable.
int versionNumber(const QString& version);
// The running program's version (PELLAVO_VERSION).
QString programVersion();

}  // namespace pellavo::schema

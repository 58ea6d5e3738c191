// The passwords of the local file (kSecretColumns) on its read-only twin,
// besides the authorizer, which reads them as Null where SQLite asks it:
// SQLite does not ask it for a column a join reads through USING or
// NATURAL, nor for the column a FULL JOIN … USING gives.
//
// - TEMP views named like the tables holding them, with every column of the
//   file's table in order and those Null: a name without a schema finds the
//   view before the file's table, so reports that name the tables read Null
//   there whatever the join.
// - The compiled program of every statement, listed by EXPLAIN of the same
//   text on the same connection: a statement is refused when its program
//   reads a password of the file's own table (a Column read of that column
//   on a cursor opened on the table) or opens a b-tree whose keys hold one
//   (an index on it, a partial or expression index of such a table, the
//   table itself when it is WITHOUT ROWID: seeks there compare the
//   passwords without any Column read). The views never read either, so
//   `main.usuario`, a CTE named like a table and a view stored in the file
//   are checked by what they read.
//
// What is read of the program (SQLite 3.40, pinned by the tests): the
// columns opcode, p1, p2 and p3 of EXPLAIN; OpenRead, ReopenIdx and
// OpenWrite (p1 cursor, p2 root page, p3 database: 0 the file, 1 temp);
// Column (p1 cursor, p2 the column's place in the table's records) and
// RowData (p1 cursor, the whole record).
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <vector>

struct sqlite3;

namespace pellavo::db::sqlitesecrets {

// Where the passwords are in the file, by root page.
struct Layout {
    struct Table {
        QString name;
        std::vector<int> places;  // of the passwords (and generated columns) in its records
    };
    QHash<int, Table> tables;     // tables holding passwords
    QHash<int, QString> keyed;    // b-trees whose keys hold one, with their table's name
    QSet<int> roots;              // every b-tree of the file
    // Statements making the TEMP views anew, old ones dropped first.
    std::vector<QByteArray> views;
};

// Reads the layout of the file's schema as it is now. The statements it
// runs read the schema only (they must pass the connection's authorizer).
// SQLITE_OK, or the failing SQLite code.
int readLayout(sqlite3* db, Layout& out);

// Whether the program of `sql` (its first statement) reads a password:
// `table` is the table whose, or empty when the program cannot be read as
// above (taken as reading one). Prepares EXPLAIN of it on `db` (under the
// connection's authorizer, as the statement itself) and lists it; nothing
// of the statement runs. SQLITE_OK, or the failing SQLite code.
struct Finding {
    bool reads = false;
    QString table;
};
int programReads(sqlite3* db, const QByteArray& sql, const Layout& layout, Finding& out);

}  // namespace pellavo::db::sqlitesecrets

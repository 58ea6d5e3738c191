#include "core/db/SqliteSecrets.h"

#include <sqlite3.h>

#include <QtCore/QStringList>
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/db/ReadOnly.h"

namespace pellavo::db::sqlitesecrets {

namespace {

class Statement {
public:
    Statement(sqlite3* db, const QByteArray& sql) {
        rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    }
    ~Statement() { sqlite3_finalize(st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // The next row; false at the end or on a failure (rc says which).
    bool next() {
        if (ended || (rc != SQLITE_OK && rc != SQLITE_ROW)) return false;
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) return true;
        ended = true;
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
        return false;
    }
    QString text(int i) const { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))); }
    int integer(int i) const { return sqlite3_column_int(st, i); }
    // The failing SQLite code, or SQLITE_OK (also when left before the end).
    int failure() const { return rc == SQLITE_ROW ? SQLITE_OK : rc; }
    void bind(const QString& text) {
        const QByteArray u = text.toUtf8();
        if (rc == SQLITE_OK) rc = sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }

    sqlite3_stmt* st = nullptr;
    int rc = SQLITE_OK;
    bool ended = false;
};

QByteArray quoted(const QString& name) { return '"' + name.toUtf8().replace('"', "\"\"") + '"'; }


// A table holding passwords: its columns, their places in its records
// (the stored ones in order, then the virtual generated ones), the TEMP
// view standing for it, and its indexes whose keys hold a password.
int readTable(sqlite3* db, const QString& name, int root, const QHash<QString, int>& indexRoots, Layout& out) {
    Layout::Table table{name, {}};
    QStringList columns;
    QList<QByteArray> selected;
    QSet<int> secretCids;
    {
        Statement cols(db, "select cid, name, hidden from pragma_table_xinfo(?1, 'main') order by cid");
        cols.bind(name);
        struct Column {
            bool secret;
            bool stored;
        };
        std::vector<Column> found;
        while (cols.next()) {
            const QString column = cols.text(1);
            const int hidden = cols.integer(2);
            if (hidden == 1) continue;  // a virtual table's hidden column
            // A generated column may be made of a password: Null too.
            const bool secret = isSecretColumn(name, column) || hidden == 2 || hidden == 3;
            if (secret) secretCids.insert(cols.integer(0));
            found.push_back({secret, hidden != 2});
            columns << column;
            selected << (secret ? QByteArray("NULL") : quoted(column));
        }
        if (cols.failure() != SQLITE_OK) return cols.failure();
        int place = 0;
        for (const Column& c : found)
            if (c.stored) {
                if (c.secret) table.places.push_back(place);
                ++place;
            }
        for (const Column& c : found)
            if (!c.stored) {
                if (c.secret) table.places.push_back(place);
                ++place;
            }
    }
    QByteArray names;
    for (const QString& c : std::as_const(columns)) names += (names.isEmpty() ? "" : ", ") + quoted(c);
    out.views.push_back("CREATE TEMP VIEW " + quoted(name) + " (" + names + ") AS SELECT " + selected.join(", ") +
                        " FROM main." + quoted(name));
    out.tables.insert(root, std::move(table));

    Statement indexes(db, "select name, partial from pragma_index_list(?1, 'main')");
    indexes.bind(name);
    while (indexes.next()) {
        const QString index = indexes.text(0);
        bool keyed = indexes.integer(1) != 0;  // which rows it holds may depend on a password
        Statement keys(db, "select cid from pragma_index_xinfo(?1, 'main')");
        keys.bind(index);
        while (!keyed && keys.next()) {
            const int cid = keys.integer(0);
            keyed = cid == -2 || secretCids.contains(cid);  // an expression, or a password
        }
        if (keys.failure() != SQLITE_OK) return keys.failure();
        // The primary key of a WITHOUT ROWID table is the table's own b-tree.
        if (keyed) out.keyed.insert(indexRoots.value(index.toLower(), root), name);
    }
    return indexes.failure();
}

}  // namespace

int readLayout(sqlite3* db, Layout& out) {
    out = Layout{};
    out.roots.insert(1);  // the schema table
    const QStringList secretTables = secretTableNames();
    for (const QString& table : secretTables) out.views.push_back("DROP VIEW IF EXISTS temp." + quoted(table));
    QHash<QString, int> tables, indexRoots;
    {
        Statement schema(db, "select type, name, rootpage from main.sqlite_schema where rootpage > 0");
        while (schema.next()) {
            const QString name = schema.text(1);
            const int root = schema.integer(2);
            out.roots.insert(root);
            if (schema.text(0) == QLatin1String("index")) indexRoots.insert(name.toLower(), root);
            else if (secretTables.contains(name, Qt::CaseInsensitive)) tables.insert(name, root);
        }
        if (schema.failure() != SQLITE_OK) return schema.failure();
    }
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        if (const int rc = readTable(db, it.key(), it.value(), indexRoots, out); rc != SQLITE_OK) return rc;
    return SQLITE_OK;
}

int programReads(sqlite3* db, const QByteArray& sql, const Layout& layout, Finding& out) {
    out = Finding{};
    Statement explain(db, "EXPLAIN " + sql);
    if (explain.failure() != SQLITE_OK) return explain.failure();
    const auto named = [&](int i, const char* name) {
        const char* n = sqlite3_column_name(explain.st, i);
        return n && std::strcmp(n, name) == 0;
    };
    if (sqlite3_column_count(explain.st) < 5 || !named(1, "opcode") || !named(2, "p1") || !named(3, "p2") ||
        !named(4, "p3")) {
        out.reads = true;
        return SQLITE_OK;
    }
    // The cursors opened on the file's b-trees, and the reads of records;
    // matched once the whole program is listed (an open may come after a
    // read in the listing).
    std::vector<std::pair<int, int>> opened;  // cursor, root page
    std::vector<std::pair<int, int>> reads;   // cursor, place (-1 the whole record)
    while (explain.next()) {
        const char* op = reinterpret_cast<const char*>(sqlite3_column_text(explain.st, 1));
        if (!op) continue;
        const int p1 = explain.integer(2);
        if (std::strcmp(op, "Column") == 0) {
            reads.emplace_back(p1, explain.integer(3));
        } else if (std::strcmp(op, "OpenRead") == 0 || std::strcmp(op, "ReopenIdx") == 0 ||
                   std::strcmp(op, "OpenWrite") == 0) {
            const int database = explain.integer(4);
            if (database == 0) opened.emplace_back(p1, explain.integer(3));
            else if (database != 1) out.reads = true;  // nothing else can be attached
        } else if (std::strcmp(op, "RowData") == 0) {
            reads.emplace_back(p1, -1);
        }
    }
    if (explain.failure() != SQLITE_OK) return explain.failure();
    std::vector<std::pair<int, const Layout::Table*>> secretCursors;
    for (const auto& [cursor, root] : opened) {
        if (const auto k = layout.keyed.constFind(root); k != layout.keyed.cend()) {
            out.reads = true;
            out.table = k.value();
            return SQLITE_OK;
        }
        if (const auto t = layout.tables.constFind(root); t != layout.tables.cend())
            secretCursors.emplace_back(cursor, &t.value());
        else if (!layout.roots.contains(root)) out.reads = true;  // a b-tree the layout does not know
    }
    for (const auto& [cursor, place] : reads)
        for (const auto& [secretCursor, table] : secretCursors) {
            if (secretCursor != cursor) continue;
            if (place < 0 || std::find(table->places.begin(), table->places.end(), place) != table->places.end()) {
                out.reads = true;
                out.table = table->name;
                return SQLITE_OK;
            }
        }
    return SQLITE_OK;
}

}  // namespace pellavo::db::sqlitesecrets

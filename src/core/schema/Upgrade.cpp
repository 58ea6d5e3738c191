/*
 * Brings an existing database up to its declared schema on SQLite or MySQL, and creates single
 * tables in their first form with their seed rows. Comprobar_Tablas compares the stored version
 * with the program's and, if work is due, runs an Upgrader: steps before, columns, relations,
 * indexes, table steps, steps after. The version is written last, so a pass that fails midway is
 * repeated by the next call. Columns, relations and indexes are added only where a probe finds
 * them missing. SQLite changes beyond ALTER TABLE go through rebuildSqliteTable, and NativeSql
 * keeps the Access SQL rewrite off meanwhile.
 */
#include "core/schema/Upgrade.h"

#include <QtCore/QSet>

#include "core/db/Connection.h"
#include "core/schema/Ddl.h"
#include "core/vb/VbError.h"

namespace pellavo::schema {

using db::Connection;
using db::Engine;

namespace {

// Declared here as well because storedVersion and writeVersion receive only a connection, with no
// catalog to look the table up in.
const Table& versionTable() {
    static const Table t = [] {
        Table v;
        v.name = QStringLiteral("Version");
        v.column(QStringLiteral("version"), Type::Text, 255);
        return v;
    }();
    return t;
}

QSet<QString> lowerSet(const QStringList& names) {
    QSet<QString> s;
    for (const QString& n : names) s.insert(n.toLower());
    return s;
}

// Rows of a query as lists of values.
QList<QVariantList> rows(Connection& conn, const QString& sql, const db::Params& params = {}) {
    QList<QVariantList> out;
    auto rs = conn.open(sql, params, db::LockType::ReadOnly);
    // A recordset that did not open reads as no rows.
    if (!rs->isOpen()) return out;
    const int n = rs->fieldCount();
    while (!rs->eof()) {
        QVariantList r;
        for (int i = 0; i < n; ++i) r << rs->value(i);
        out << r;
        rs->moveNext();
    }
    return out;
}

// Order counts: (a, b) and (b, a) are different.
bool sameNames(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].compare(b[i], Qt::CaseInsensitive) != 0) return false;
    return true;
}

bool relationExists(Connection& conn, const Table& t, const ForeignKey& fk) {
    if (conn.engine() == Engine::MySql) {
        return conn
                   .scalar("SELECT COUNT(*) FROM information_schema.TABLE_CONSTRAINTS "
                           "WHERE CONSTRAINT_SCHEMA = DATABASE() AND CONSTRAINT_TYPE = 'FOREIGN KEY' "
                           "AND LOWER(TABLE_NAME) = LOWER(?) AND LOWER(CONSTRAINT_NAME) = LOWER(?)",
                           {t.name, fk.name})
                   .toLongLong() > 0;
    }
    // id, seq, table, from, to, ...: one id per constraint, seq orders its columns.
    QMap<qint64, QPair<QString, QStringList>> found;
    for (const QVariantList& r : rows(conn, "SELECT * FROM pragma_foreign_key_list(?) ORDER BY id, seq", {t.name})) {
        // A relation on two columns arrives as two rows with the same id and ends as one entry
        // holding both names.
        auto& e = found[r.value(0).toLongLong()];
        e.first = r.value(2).toString();
        e.second << r.value(3).toString();
    }
    for (const auto& e : found)
        if (e.first.compare(fk.refTable, Qt::CaseInsensitive) == 0 && sameNames(e.second, fk.columns)) return true;
    return false;
}

// Only the name is compared, so an index whose declared columns change needs a new name to be
// created. MySQL index names are unique per table and need the table in the query; SQLite's are
// unique in the whole database. MySQL lists one row per indexed column, hence the test for more
// than zero.
bool indexExists(Connection& conn, const Table& t, const Index& idx) {
    if (conn.engine() == Engine::MySql)
        return conn
                   .scalar("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                           "AND LOWER(TABLE_NAME) = LOWER(?) AND LOWER(INDEX_NAME) = LOWER(?)",
                           {t.name, idx.name})
                   .toLongLong() > 0;
    return conn.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND LOWER(name) = LOWER(?)",
                       {idx.name})
               .toLongLong() > 0;
}

// Relations that can be declared now: their referenced table exists.
std::vector<const ForeignKey*> availableRelations(Connection& conn, const Table& t) {
    std::vector<const ForeignKey*> out;
    // A table's relation to itself passes without a probe, since the table may be about to be
    // created. Relations left out here are picked up later by ensureRelations.
    for (const ForeignKey& fk : t.foreignKeys)
        if (fk.refTable.compare(t.name, Qt::CaseInsensitive) == 0 || conn.tableExists(fk.refTable))
            out.push_back(&fk);
    return out;
}

// Rebuilds a SQLite table keeping its column order, with every declared
// relation whose table exists and, optionally, one more column at the end.
void rebuildSqliteTable(Connection& conn, const Table& t, const Column* appended) {
    // The column order comes from the database, not from the declaration, because readers address
    // columns by position. "existing" holds only the columns to copy, "defs" the parts of the new
    // CREATE TABLE, and "keys" the key columns that are not autonumbers.
    QStringList existing, defs, keys;
    bool hasAuto = false;
    for (const QVariantList& r :
         rows(conn, "SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?) ORDER BY cid", {t.name})) {
        const QString name = r.value(0).toString();
        existing << name;
        if (const Column* c = t.column(name)) {
            defs << columnDefinition(*c, Engine::Sqlite);
            if (c->type == Type::AutoId)
                hasAuto = true;
            else if (c->primaryKey)
                keys << c->name;
        } else {
            QString d = quoteName(name, Engine::Sqlite) + ' ' + r.value(1).toString();
            if (r.value(2).toInt() != 0) d += QLatin1String(" NOT NULL");
            if (!r.value(3).isNull()) d += " DEFAULT " + r.value(3).toString();
            defs << d;
        }
    }
    // The new column is not added to "existing": the old table lacks it, so the copy must not
    // select it.
    if (appended) {
        defs << columnDefinition(*appended, Engine::Sqlite);
        if (appended->type == Type::AutoId)
            hasAuto = true;
        else if (appended->primaryKey)
            keys << appended->name;
    }
    // An autonumber definition already contains PRIMARY KEY, and SQLite accepts only one per
    // table.
    if (!keys.isEmpty() && !hasAuto) {
        QStringList q;
        for (const QString& k : keys) q << quoteName(k, Engine::Sqlite);
        defs << "PRIMARY KEY (" + q.join(QLatin1String(", ")) + ')';
    }
    for (const ForeignKey* fk : availableRelations(conn, t)) defs << relationClause(*fk, Engine::Sqlite);

    QStringList extras;
    // Dropping the old table also drops its indexes and triggers, so their statements are saved to
    // run again. Automatic indexes have a Null sql and come back with their constraints.
    for (const QVariantList& r : rows(conn,
                                      "SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') "
                                      "AND LOWER(tbl_name) = LOWER(?) AND sql IS NOT NULL",
                                      {t.name}))
        extras << r.value(0).toString();

    const QString name = quoteName(t.name, Engine::Sqlite);
    const QString tmp = quoteName(QStringLiteral("_nueva_") + t.name, Engine::Sqlite);
    QStringList cols;
    for (const QString& c : existing) cols << quoteName(c, Engine::Sqlite);
    const QString colList = cols.join(QLatin1String(", "));

    // A parent table dropped with foreign keys on would cascade into its
    // children; the switch only works outside a transaction.
    const bool outside = conn.transactionLevel() == 0;
    const bool fkOn = conn.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt() != 0;
    // Switched off only if it was on, so a connection that works without foreign keys stays that
    // way.
    if (outside && fkOn) conn.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        // One transaction covers the whole swap, so that a failure does not leave the old table
        // dropped without its replacement.
        db::runTransaction(conn, [&] {
            conn.execute("DROP TABLE IF EXISTS " + tmp);
            conn.execute("CREATE TABLE " + tmp + " (" + defs.join(QLatin1String(", ")) + ')');
            // Naming the columns on both sides matches values by name, not by position.
            conn.execute("INSERT INTO " + tmp + " (" + colList + ") SELECT " + colList + " FROM " + name);
            // The old table goes only after the copy, and before the rename, which needs its name
            // free.
            conn.execute("DROP TABLE " + name);
            // The new table takes the old one's name as it is: triggers and
            // views that name the table keep naming it, and the check of the
            // whole schema that a rename makes would fail on them meanwhile.
            conn.execute(QStringLiteral("PRAGMA legacy_alter_table = ON"));
            try {
                conn.execute("ALTER TABLE " + tmp + " RENAME TO " + name);
            } catch (...) {
                // The setting belongs to the connection and would outlast this rebuild, so it is
                // put back on both paths.
                conn.execute(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
                throw;
            }
            conn.execute(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
            // These statements name the table by its final name and reuse the old index names, so
            // they must follow both the drop and the rename.
            for (const QString& sql : extras) conn.execute(sql);
        });
    } catch (...) {
        if (outside && fkOn) conn.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    if (outside && fkOn) conn.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
}

// One upgrade pass. It holds references to the connection, catalog and callback, so it must not
// outlive them; Comprobar_Tablas uses it as a temporary.
class Upgrader {
public:
    Upgrader(Connection& conn, const Catalog& catalog, const Progress& progress)
        : m_conn(conn), m_catalog(catalog), m_progress(progress) {}

    void run(const QString& version) {
        // The total must equal the number of report() calls below; the 2 stands for the relations
        // and version messages. With 1 step before, 4 tables, 1 step after and 3 table steps it is
        // 1 + 4 + 1 + 2 + 3 = 11.
        m_total = static_cast<int>(m_catalog.stepsBefore().size() + m_catalog.tables().size() +
                                   m_catalog.stepsAfter().size()) +
                  2;
        for (const Table& t : m_catalog.tables()) m_total += static_cast<int>(t.steps.size());

        for (const Step& s : m_catalog.stepsBefore()) runStep(s, nullptr);
        // All tables get their columns before any relation is checked, as a relation needs its
        // referenced table to exist.
        for (const Table& t : m_catalog.tables()) {
            report("Comprobando tabla " + t.name);
            ensureColumns(t);
        }
        report(QStringLiteral("Comprobando relaciones e índices"));
        for (const Table& t : m_catalog.tables()) ensureRelations(t);
        for (const Table& t : m_catalog.tables()) ensureIndexes(t);
        // Table steps wait until every table has its columns, relations and indexes, so a step may
        // also work on other tables.
        for (const Table& t : m_catalog.tables())
            for (const Step& s : t.steps) runStep(s, &t);
        for (const Step& s : m_catalog.stepsAfter()) runStep(s, nullptr);
        report(QStringLiteral("Registrando la versión ") + version);
        // Must stay last: an exception earlier leaves the old version stored, and the next call
        // tries again.
        writeVersion(m_conn, version);
    }

private:
    void report(const QString& text) {
        ++m_step;
        if (m_progress) m_progress(m_step, m_total, text);
    }

    // The context has a null table for steps that span tables.
    void runStep(const Step& s, const Table* t) {
        report(s.description);
        UpgradeContext ctx{m_conn, m_catalog, t};
        s.run(ctx);
    }

    // Columns are compared by name alone, so a changed type or size in the declaration does not
    // alter a column already there.
    void ensureColumns(const Table& t) {
        if (!m_conn.tableExists(t.name)) {
            // A new table gets its full set of columns at once, so their fixups do not run; only
            // the table's onCreate ones do.
            createTable(t);
            return;
        }
        const QSet<QString> have = lowerSet(m_conn.columnNames(t.name));
        for (const Column& c : t.columns)
            if (!have.contains(c.name.toLower())) appendColumn(t, c);
    }

    void createTable(const Table& t) {
        std::vector<const Column*> cols;
        for (const Column& c : t.columns) cols.push_back(&c);
        // Uses the columns of every version, unlike createBaseTable, which stops at the first
        // form.
        m_conn.execute(createTableSql(t, m_conn.engine(), cols, availableRelations(m_conn, t)));
        UpgradeContext ctx{m_conn, m_catalog, &t};
        for (const Fixup& f : t.onCreate) f.run(ctx);
    }

    void appendColumn(const Table& t, const Column& c) {
        UpgradeContext ctx{m_conn, m_catalog, &t};
        // MySQL commits implicitly on DDL, so a transaction around the column and its fixups could
        // not undo the ALTER TABLE.
        if (m_conn.engine() == Engine::MySql) {
            m_conn.execute(addColumnSql(t, c, Engine::MySql));
            for (const Fixup& f : c.fixups) f.run(ctx);
            return;
        }
        if (!sqliteCanAppend(c)) {
            // Called outside runTransaction because the rebuild opens its own and can switch
            // foreign keys off only while none is open.
            rebuildSqliteTable(m_conn, t, &c);
            for (const Fixup& f : c.fixups) f.run(ctx);
            return;
        }
        // The column and its fixups belong together: if the column stayed after a failed fixup,
        // the next pass would find it present and skip the fixups.
        db::runTransaction(m_conn, [&] {
            m_conn.execute(addColumnSql(t, c, Engine::Sqlite));
            for (const Fixup& f : c.fixups) f.run(ctx);
        });
    }

    void ensureRelations(const Table& t) {
        // On SQLite the missing relations are only noted, so that one rebuild adds them all
        // instead of one rebuild each.
        bool rebuild = false;
        for (const ForeignKey& fk : t.foreignKeys) {
            if (!m_conn.tableExists(fk.refTable) || relationExists(m_conn, t, fk)) continue;
            // Must come before the constraint is added: with its checks off, MySQL does not test
            // the rows already there, so orphans would stay.
            if (fk.dropOrphans) dropOrphanRows(t, fk);
            if (m_conn.engine() == Engine::Sqlite) {
                rebuild = true;
                continue;
            }
            m_conn.execute(QStringLiteral("SET FOREIGN_KEY_CHECKS = 0"));
            try {
                m_conn.execute(addRelationSql(t, fk, Engine::MySql));
            } catch (...) {
                // The switch lasts for the session, so it goes back on after a failure too.
                m_conn.execute(QStringLiteral("SET FOREIGN_KEY_CHECKS = 1"));
                throw;
            }
            m_conn.execute(QStringLiteral("SET FOREIGN_KEY_CHECKS = 1"));
        }
        if (rebuild) rebuildSqliteTable(m_conn, t, nullptr);
    }

    // Rows whose reference finds nothing (a Null one included).
    void dropOrphanRows(const Table& t, const ForeignKey& fk) {
        // With parent and child under the same name, the condition below could not tell the two
        // rows apart.
        if (fk.refTable.compare(t.name, Qt::CaseInsensitive) == 0) return;
        const Engine e = m_conn.engine();
        const QString child = quoteName(t.name, e), parent = quoteName(fk.refTable, e);
        QStringList match;
        // Columns pair up by position, giving conditions such as parent.id = child.ref joined with
        // AND. A Null reference makes its comparison Null, so NOT EXISTS holds and the row is
        // deleted.
        for (qsizetype i = 0; i < fk.columns.size() && i < fk.refColumns.size(); ++i)
            match << parent + '.' + quoteName(fk.refColumns[i], e) + " = " + child + '.' + quoteName(fk.columns[i], e);
        m_conn.execute("DELETE FROM " + child + " WHERE NOT EXISTS (SELECT 1 FROM " + parent + " WHERE " +
                       match.join(QLatin1String(" AND ")) + ')');
    }

    void ensureIndexes(const Table& t) {
        for (const Index& idx : t.indexes)
            if (!indexExists(m_conn, t, idx)) m_conn.execute(createIndexSql(t, idx, m_conn.engine()));
    }

    Connection& m_conn;
    const Catalog& m_catalog;
    const Progress& m_progress;
    int m_step = 0;
    int m_total = 0;
};

}  // namespace

// Without the table, or with a Null value, the result is a null string. versionNumber reads that
// as 0, which makes Comprobar_Tablas run the upgrade.
QString storedVersion(Connection& conn) {
    NativeSql native(conn);
    const Table& v = versionTable();
    if (!conn.tableExists(v.name)) return {};
    const Engine e = conn.engine();
    const QVariant value =
        conn.scalar("SELECT " + quoteName(v.columns[0].name, e) + " FROM " + quoteName(v.name, e));
    return value.isNull() ? QString() : value.toString().trimmed();
}

void writeVersion(Connection& conn, const QString& version) {
    NativeSql native(conn);
    const Table& v = versionTable();
    const Engine e = conn.engine();
    // Created before the transaction starts, since this DDL would commit it on MySQL.
    if (!conn.tableExists(v.name)) conn.execute(createTableSql(v, e));
    // Deleting first keeps the table at one row; the transaction keeps a failed insert from
    // leaving it empty.
    db::runTransaction(conn, [&] {
        conn.execute("DELETE FROM " + quoteName(v.name, e));
        conn.execute(insertSql(v, 1, e), {version});
    });
}

// With program 3205, a stored 3206 raises, 3205 returns at once and 3204 upgrades. "skip" forces
// the pass on equal versions but does not lift the refusal of a newer database.
void Comprobar_Tablas(Connection& conn, const Catalog& catalog, bool skip, const Progress& progress,
                      const QString& version) {
    // Declaration errors surface here, before the database is touched.
    catalog.validate();
    NativeSql native(conn);
    const QString stored = storedVersion(conn);
    const int storedNumber = versionNumber(stored);
    const int programNumber = versionNumber(version);
    if (storedNumber > programNumber)
        raise(kNewerDatabaseError, "La base de datos corresponde a la versión " + stored +
                                       " del programa y este programa es la versión " + version +
                                       ". Actualice el programa para poder abrirla.");
    // The test against 0 keeps two unreadable versions from counting as equal. Returning before
    // the transaction check lets an up-to-date database pass with a transaction open.
    if (!skip && storedNumber != 0 && storedNumber == programNumber) return;
    // MySQL would commit the caller's open transaction with the first DDL.
    if (conn.transactionLevel() > 0)
        raise(err::InvalidProcedureCall,
              QStringLiteral("La base de datos no puede actualizarse con una transacción abierta."));
    Upgrader(conn, catalog, progress).run(version);
}

// Creates only the columns of version 0; later ones are left for the upgrade, which appends them
// and runs their fixups. Relations are included only if their referenced table exists, so tables
// should be created in catalog order.
void createBaseTable(Connection& conn, const Catalog& catalog, const Table& t) {
    NativeSql native(conn);
    const Engine e = conn.engine();
    const std::vector<const Column*> cols = t.columnsAt(0);
    conn.execute(createTableSql(t, e, cols, availableRelations(conn, t)));
    UpgradeContext ctx{conn, catalog, &t};
    for (const Fixup& f : t.onCreate) f.run(ctx);
    addSeedRows(conn, t);
}

// Inserts without looking for existing rows, so a second call inserts the seeds again.
void addSeedRows(Connection& conn, const Table& t) {
    if (t.seedRows.empty()) return;
    NativeSql native(conn);
    const Engine e = conn.engine();
    const int columns = static_cast<int>(t.columnsAt(0).size());
    db::runTransaction(conn, [&] {
        for (const QVariantList& row : t.seedRows) {
            // Values fill the first columns by position, and extra ones are cut: three values for
            // a two-column first form insert two. A shorter row leaves the remaining columns to
            // their defaults.
            const int n = std::min(static_cast<int>(row.size()), columns);
            conn.execute(insertSql(t, n, e), row.mid(0, n));
        }
    });
}

// Saves the previous setting instead of assuming it was on, so scopes nest: when storedVersion
// returns inside Comprobar_Tablas, the rewrite stays off.
NativeSql::NativeSql(Connection& c) : m_conn(c), m_was(c.accessSql()) { m_conn.setAccessSql(false); }
NativeSql::~NativeSql() { m_conn.setAccessSql(m_was); }

// One table of callbacks for the whole program, built on first use. Other modules can fill it in,
// so the upgrade code calls them without depending on them.
UpgradeHooks& upgradeHooks() {
    static UpgradeHooks h;
    return h;
}

namespace hooks {
// Like the other wrappers here, does nothing while its hook is unset.
void Reordena_Rodeos(const QString& herdId, qint32 priority) {
    if (upgradeHooks().Reordena_Rodeos) upgradeHooks().Reordena_Rodeos(herdId, priority);
}
void Completar_Kg_Prescriptos(Connection& conn) {
    if (upgradeHooks().Completar_Kg_Prescriptos) upgradeHooks().Completar_Kg_Prescriptos(conn);
}
void Cargar_Descarga_Viaje(Connection& conn, qint32 id, qint32 idPrg, qint32 idPres) {
    if (upgradeHooks().Cargar_Descarga_Viaje) upgradeHooks().Cargar_Descarga_Viaje(conn, id, idPrg, idPres);
}
}  // namespace hooks

}  // namespace pellavo::schema

#include "core/schema/Ddl.h"

namespace pellavo::schema {

using db::Engine;

QString quoteName(const QString& name, Engine engine) {
    if (engine == Engine::MySql) {
        QString n = name;
        return '`' + n.replace(QLatin1Char('`'), QLatin1String("``")) + '`';
    }
    QString n = name;
    return '"' + n.replace(QLatin1Char('"'), QLatin1String("\"\"")) + '"';
}

static QString quoteList(const QStringList& names, Engine engine) {
    QStringList q;
    for (const QString& n : names) q << quoteName(n, engine);
    return q.join(QLatin1String(", "));
}

QString columnType(const Column& c, Engine engine) {
    if (engine == Engine::Sqlite) {
        switch (c.type) {
        case Type::AutoId: return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        case Type::Long:
        case Type::Integer: return QStringLiteral("INTEGER");
        case Type::Double: return QStringLiteral("DOUBLE");
        case Type::Currency: return QStringLiteral("CURRENCY");
        case Type::Text:
        case Type::Memo: return QStringLiteral("TEXT");
        case Type::YesNo: return QStringLiteral("YESNO");
        case Type::DateTime:
        case Type::Date: return QStringLiteral("DATETIME");
        }
    } else {
        switch (c.type) {
        case Type::AutoId: return QStringLiteral("INT AUTO_INCREMENT PRIMARY KEY");
        case Type::Long: return QStringLiteral("INT");
        case Type::Integer: return QStringLiteral("SMALLINT");
        case Type::Double: return QStringLiteral("DOUBLE");
        case Type::Currency: return QStringLiteral("DECIMAL(19,4)");
        case Type::Text: return QStringLiteral("VARCHAR(%1)").arg(c.size > 0 ? c.size : 255);
        case Type::Memo: return QStringLiteral("LONGTEXT");
        case Type::YesNo: return QStringLiteral("SMALLINT");
        case Type::DateTime: return QStringLiteral("DATETIME");
        case Type::Date: return QStringLiteral("DATE");
        }
    }
    return {};
}

QString columnDefinition(const Column& c, Engine engine) {
    QString def = quoteName(c.name, engine) + ' ' + columnType(c, engine);
    if (c.type == Type::AutoId) return def;
    if (c.type == Type::YesNo)
        def += QLatin1String(" NOT NULL DEFAULT 0");
    else if (c.notNull)
        def += QLatin1String(" NOT NULL");
    // Texts compare without regard to case, as on the MySQL side (_ci).
    if (engine == Engine::Sqlite && (c.type == Type::Text || c.type == Type::Memo))
        def += QLatin1String(" COLLATE NOCASE");
    return def;
}

QString relationClause(const ForeignKey& fk, Engine engine) {
    QString s = "CONSTRAINT " + quoteName(fk.name, engine) + " FOREIGN KEY (" + quoteList(fk.columns, engine) +
                ") REFERENCES " + quoteName(fk.refTable, engine) + " (" + quoteList(fk.refColumns, engine) + ')';
    if (fk.cascade) s += QLatin1String(" ON UPDATE CASCADE ON DELETE CASCADE");
    return s;
}

QString createTableSql(const Table& t, Engine engine, const std::vector<const Column*>& columns,
                       const std::vector<const ForeignKey*>& relations) {
    QStringList parts;
    QStringList keys;
    bool hasAuto = false;
    for (const Column* c : columns) {
        parts << columnDefinition(*c, engine);
        if (c->type == Type::AutoId)
            hasAuto = true;
        else if (c->primaryKey)
            keys << c->name;
    }
    if (!keys.isEmpty() && !hasAuto) parts << "PRIMARY KEY (" + quoteList(keys, engine) + ')';
    for (const ForeignKey* fk : relations) parts << relationClause(*fk, engine);
    QString sql = "CREATE TABLE " + quoteName(t.name, engine) + " (" + parts.join(QLatin1String(", ")) + ')';
    if (engine == Engine::MySql) sql += QLatin1String(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    return sql;
}

QString createTableSql(const Table& t, Engine engine) {
    std::vector<const Column*> cols;
    for (const Column& c : t.columns) cols.push_back(&c);
    std::vector<const ForeignKey*> rels;
    for (const ForeignKey& fk : t.foreignKeys) rels.push_back(&fk);
    return createTableSql(t, engine, cols, rels);
}

QString addColumnSql(const Table& t, const Column& c, Engine engine) {
    return "ALTER TABLE " + quoteName(t.name, engine) + " ADD COLUMN " + columnDefinition(c, engine);
}

QString addRelationSql(const Table& t, const ForeignKey& fk, Engine engine) {
    return "ALTER TABLE " + quoteName(t.name, engine) + " ADD " + relationClause(fk, engine);
}

QString createIndexSql(const Table& t, const Index& i, Engine engine) {
    return QString(i.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + quoteName(i.name, engine) + " ON " +
           quoteName(t.name, engine) + " (" + quoteList(i.columns, engine) + ')';
}

QString insertSql(const Table& t, int columnCount, Engine engine) {
    QStringList names, marks;
    for (int i = 0; i < columnCount && i < static_cast<int>(t.columns.size()); ++i) {
        names << t.columns[static_cast<size_t>(i)].name;
        marks << QStringLiteral("?");
    }
    return "INSERT INTO " + quoteName(t.name, engine) + " (" + quoteList(names, engine) + ") VALUES (" +
           marks.join(QLatin1String(", ")) + ')';
}

bool sqliteCanAppend(const Column& c) {
    if (c.type == Type::AutoId || c.primaryKey) return false;
    return c.type == Type::YesNo || !c.notNull;
}

}  // namespace pellavo::schema

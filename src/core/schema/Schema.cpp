/*
 * Builds the in-memory declaration of a database: chained calls append tables, columns, relations,
 * indexes and steps, which the upgrade reads afterwards. Column modifiers act on the last column
 * added, so their place in the chain matters. Only Fixup::run reaches a database, through the
 * connection in its context. Repeated names and misplaced modifiers raise at once, while the
 * version order of columns has to wait for Catalog::validate, since a column gets its version
 * after it is added.
 */
#include "core/schema/Schema.h"

#include "core/db/Connection.h"
#include "core/vb/VbError.h"

namespace pellavo::schema {

// The action wins when both are set; with neither, nothing runs.
void Fixup::run(UpgradeContext& ctx) const {
    if (action)
        action(ctx);
    else if (!sql.isEmpty())
        ctx.conn.execute(sql);
}

// The result points into the columns vector, so adding another column can leave it dangling.
const Column* Table::column(const QString& n) const {
    const int i = columnIndex(n);
    return i < 0 ? nullptr : &columns[static_cast<size_t>(i)];
}

int Table::columnIndex(const QString& n) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(n, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

QStringList Table::columnNames() const {
    QStringList n;
    for (const Column& c : columns) n << c.name;
    return n;
}

// Version 0 gives the table's first form. A column since 3205 is in at 3205 and absent at 3204.
std::vector<const Column*> Table::columnsAt(int version) const {
    std::vector<const Column*> out;
    for (const Column& c : columns)
        if (c.since <= version) out.push_back(&c);
    return out;
}

// Raises on a modifier placed before any column, because back() on an empty vector is undefined.
static Column& last(Table& t) {
    if (t.columns.empty()) raise(err::InvalidProcedureCall, "Tabla " + t.name + " sin columnas");
    return t.columns.back();
}

Table& Table::column(const QString& n, Type type, int size) {
    if (columnIndex(n) >= 0) raise(err::InvalidProcedureCall, "Columna repetida: " + name + "." + n);
    Column c;
    c.name = n;
    c.type = type;
    // A Text without a positive size becomes 255 long; other types keep the size given.
    c.size = type == Type::Text && size <= 0 ? 255 : size;
    if (type == Type::AutoId) c.primaryKey = c.notNull = true;
    columns.push_back(std::move(c));
    return *this;
}

// Called after each of several columns, it marks them all, which makes a composite key.
Table& Table::primaryKey() {
    Column& c = last(*this);
    c.primaryKey = c.notNull = true;
    return *this;
}

Table& Table::notNull() {
    last(*this).notNull = true;
    return *this;
}

Table& Table::since(const QString& version) {
    last(*this).since = versionNumber(version);
    return *this;
}

Table& Table::fixup(const QString& sql) {
    last(*this).fixups.push_back({sql, {}});
    return *this;
}

Table& Table::fixup(Action action) {
    last(*this).fixups.push_back({{}, std::move(action)});
    return *this;
}

Table& Table::relation(const QString& n, const QStringList& cols, const QString& refTable,
                       const QStringList& refCols, bool cascade) {
    foreignKeys.push_back({n, cols, refTable, refCols, cascade});
    return *this;
}

Table& Table::dropOrphans() {
    if (foreignKeys.empty()) raise(err::InvalidProcedureCall, "Tabla " + name + " sin relaciones");
    foreignKeys.back().dropOrphans = true;
    return *this;
}

Table& Table::index(const QStringList& cols, const QString& n, bool unique) {
    // Columns {"Fecha"} on table sucesos give the name "sucesos_Fecha".
    indexes.push_back({n.isEmpty() ? name + "_" + cols.value(0) : n, cols, unique});
    return *this;
}

Table& Table::seed(const QVariantList& values) {
    seedRows.push_back(values);
    return *this;
}

Table& Table::createdSince(const QString& version) {
    addedIn = versionNumber(version);
    return *this;
}

Table& Table::whenCreated(const QString& sql) {
    onCreate.push_back({sql, {}});
    return *this;
}

Table& Table::whenCreated(Action action) {
    onCreate.push_back({{}, std::move(action)});
    return *this;
}

Table& Table::step(const QString& description, Action run) {
    steps.push_back({description, std::move(run)});
    return *this;
}

Table& Catalog::table(const QString& name) {
    if (find(name)) raise(err::InvalidProcedureCall, "Tabla declarada dos veces: " + name);
    Table t;
    t.name = name;
    // A deque keeps references to its elements valid on push_back, so a Table& returned earlier
    // still works after more tables are declared.
    m_tables.push_back(std::move(t));
    return m_tables.back();
}

const Table* Catalog::find(const QString& name) const {
    for (const Table& t : m_tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

Table* Catalog::find(const QString& name) {
    return const_cast<Table*>(static_cast<const Catalog*>(this)->find(name));
}

Catalog& Catalog::stepBefore(const QString& description, Action run) {
    m_before.push_back({description, std::move(run)});
    return *this;
}

Catalog& Catalog::stepAfter(const QString& description, Action run) {
    m_after.push_back({description, std::move(run)});
    return *this;
}

// Versions may repeat or grow along a table's columns: 0, 0, 3205 passes, while 3205 followed by 0
// raises.
void Catalog::validate() const {
    for (const Table& t : m_tables) {
        int since = 0;
        for (const Column& c : t.columns) {
            if (c.since < since)
                raise(err::InvalidProcedureCall, "Columna " + t.name + "." + c.name + " declarada fuera de orden");
            since = c.since;
        }
    }
}

// Missing parts count as 0, so "3.2" gives "3" + "2" + "00" = 3200. An empty text, a fourth part,
// or a part that is negative or not a number gives 0.
int versionNumber(const QString& version) {
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 3) return 0;
    int n[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        n[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || n[i] < 0) return 0;
    }
    const QString joined = QString::number(n[0]) + QString::number(n[1]) +
                           QStringLiteral("%1").arg(n[2], 2, 10, QLatin1Char('0'));
    bool ok = false;
    // Joined digits too large for an int also give 0.
    const int v = joined.toInt(&ok);
    return ok ? v : 0;
}

QString programVersion() { return QStringLiteral(PELLAVO_VERSION); }

}  // namespace pellavo::schema

/*
 * Loads and saves any of three id-and-description tables through the editor's working copy, with
 * one code path for all of them. The table name is joined into the SQL text, so both functions
 * first pass it through Tabla_De_Catalogo and do nothing when it comes back empty. For shifts, the
 * update callback collects renames in a list the callbacks share, and the finish callback applies
 * them to viajes.
 */
#include "herds/Catalogos.h"

#include <QtCore/QUuid>
#include <vector>

#include "core/db/Connection.h"
#include "core/ui/SmallEditor.h"

namespace pellavo::herds {

// A table name cannot be a bound parameter, so only a name that equals one of these fixed words is
// let through to the SQL.
QString Tabla_De_Catalogo(const QString& tablaCatalogo) {
    const QString t = tablaCatalogo.trimmed().toLower();
    for (const char* ok : {"actividad", "escenarios", "turnos"})
        if (t == QLatin1String(ok)) return t;
    return {};
}

void Leer_Catalogo(db::Connection& conn, const QString& tabla, ui::EditorRows& rows) {
    const QString t = Tabla_De_Catalogo(tabla);
    rows.clear();
    if (t.isEmpty()) return;
    auto rs = conn.open(QStringLiteral("select id, descripcion from ") + t, {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) rows.addStored(rs->value(0).toLongLong(), {rs->value(1).toString()});
    if (rows.size() == 0) rows.addNew({QString()});
}

void Grabar_Catalogo(db::Connection& conn, const QString& tabla, ui::EditorRows& rows) {
    const QString t = Tabla_De_Catalogo(tabla);
    if (t.isEmpty()) return;
    const bool turnos = t == QLatin1String("turnos");
    // Shifts renamed by this save: (old description, new description).
    std::vector<std::pair<QString, QString>> renombrados;

    ui::EditorWrite w;
    w.start = [&](db::Connection&) { renombrados.clear(); };
    w.remove = [&](db::Connection& c, qint64 id) {
        c.execute(QStringLiteral("delete from ") + t + QStringLiteral(" where id = ?"), {id});
    };
    w.update = [&](db::Connection& c, const ui::EditorRow& r) {
        const QString nuevo = r.value(CatalogoDescripcion).toString();
        if (turnos) {
            // The old description has to be read before the update below overwrites it, because it
            // is the only link to the shift's trips.
            auto rs = c.open(QStringLiteral("select descripcion from turnos where id = ?"), {r.id},
                             db::LockType::ReadOnly);
            if (rs->eof()) return;  // another desk deleted it
            const QVariant anterior = rs->value(0);
            rs.reset();
            // A Null description matches no trip in the "turno = ?" test, and an unchanged one
            // needs no rename.
            if (!anterior.isNull() && anterior.toString() != nuevo) renombrados.emplace_back(anterior.toString(), nuevo);
        }
        c.execute(QStringLiteral("update ") + t + QStringLiteral(" set descripcion = ? where id = ?"), {nuevo, r.id});
    };
    w.insert = [&](db::Connection& c, const ui::EditorRow& r) -> std::optional<qint64> {
        const QString d = r.value(CatalogoDescripcion).toString();
        // Also passes over the blank row Leer_Catalogo adds to an empty table, if it was left
        // unfilled.
        if (d.isEmpty()) return std::nullopt;
        c.execute(QStringLiteral("insert into ") + t + QStringLiteral(" (descripcion) values (?)"), {d});
        return c.lastInsertId();
    };
    w.finish = [&](db::Connection& c) {
        if (renombrados.empty()) return;
        // First every renamed shift's trips under a name no trip has, then
        // each under its new name.
        const QString base = QStringLiteral("~") + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'~';
        // Swapping A and B: trips of A go to name 0 and trips of B to name 1, then 0 becomes B and
        // 1 becomes A. Direct updates would turn A into B and then all of them into A.
        for (size_t i = 0; i < renombrados.size(); ++i)
            c.execute(QStringLiteral("update viajes set turno = ? where turno = ?"),
                      {QString(base + QString::number(i)), renombrados[i].first});
        for (size_t i = 0; i < renombrados.size(); ++i)
            c.execute(QStringLiteral("update viajes set turno = ? where turno = ?"),
                      {renombrados[i].second, QString(base + QString::number(i))});
    };
    rows.save(conn, w);
}

}  // namespace pellavo::herds

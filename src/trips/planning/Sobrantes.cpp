/*
 * Moves leftover feeds between the database and the editor's rows. Reading fills each row with
 * values in SobranteValor order; saving hands EditorRows three callbacks, for removed, stored and
 * new rows. Herd pairs are not edited one by one: update and insert both go through one helper
 * that deletes a leftover's pairs and inserts them again.
 */
#include "trips/planning/Sobrantes.h"

#include <QtCore/QHash>
#include <algorithm>

#include "core/db/Connection.h"
#include "core/ui/SmallEditor.h"
#include "core/vb/Format.h"

namespace pellavo::planning {

namespace {

QVariant numeroONulo(const QVariant& v) { return v.isNull() || !v.isValid() ? QVariant() : QVariant(v.toDouble()); }

// Each element of the list starts with the herd id; the description after it is not stored. An
// empty list leaves the leftover without pairs.
void escribirRodeos(db::Connection& c, qint64 id, const QVariant& rodeos) {
    c.execute(QStringLiteral("delete from sobrantes_x_rodeos where id_sobrante = ?"), {id});
    for (const QVariant& r : rodeos.toList())
        c.execute(QStringLiteral("insert into sobrantes_x_rodeos (id_sobrante, id_rodeo) values (?, ?)"),
                  {id, r.toStringList().value(0)});
}

}  // namespace

void Leer_Sobrantes(db::Connection& conn, ui::EditorRows& rows) {
    rows.clear();
    // The herds of every leftover, read once; rows of herds gone are left out.
    QHash<qint64, QVariantList> rodeos;
    {
        // Pairs dropped by this join are missing from the rows, so the next rewrite of their
        // leftover removes them from the table too.
        auto rs = conn.open(QStringLiteral("select s.id_sobrante, r.id, r.descripcion from sobrantes_x_rodeos s, "
                                           "rodeos r where s.id_rodeo = r.id"),
                            {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            rodeos[rs->value(0).toLongLong()].append(
                QStringList{rs->value(1).toString(), rs->value(2).toString()});
    }
    auto rs = conn.open(QStringLiteral("select id, descripcion, ms from alimentos where sobrante <> 0 order by id"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const qint64 id = rs->value(0).toLongLong();
        rows.addStored(id, {rs->value(1).toString(), numeroONulo(rs->value(2)), rodeos.value(id)});
    }
    if (rows.size() == 0) rows.addNew({QString(), 1.0, QVariantList()});
}

std::vector<RodeoSobrante> Leer_Rodeos_Sobrante(db::Connection& conn) {
    std::vector<std::pair<double, RodeoSobrante>> todos;
    auto rs = conn.open(QStringLiteral("select id, descripcion from rodeos"), {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        todos.push_back({Val(rs->value(0).toString()), {rs->value(0).toString(), rs->value(1).toString()}});
    // Ids are text, so the numeric order is made here: "9" comes before "10". The stable sort
    // leaves ids of equal number, such as "07" and "7", in the order the query gave them.
    std::stable_sort(todos.begin(), todos.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RodeoSobrante> out;
    for (auto& [n, r] : todos) out.push_back(std::move(r));
    return out;
}

void Grabar_Sobrantes(db::Connection& conn, ui::EditorRows& rows) {
    ui::EditorWrite w;
    w.remove = [](db::Connection& c, qint64 id) {
        c.execute(QStringLiteral("delete from alimentos where id = ?"), {id});
        c.execute(QStringLiteral("delete from sobrantes_x_rodeos where id_sobrante = ?"), {id});
    };
    w.update = [](db::Connection& c, const ui::EditorRow& r) {
        const qint64 n = c.execute(QStringLiteral("update alimentos set descripcion = ?, ms = ?, sobrante = -1 "
                                                  "where id = ?"),
                                   {r.value(SobDescripcion).toString(), r.value(SobMs).isNull() ? 0.0 : r.value(SobMs).toDouble(),
                                    r.id});
        // A leftover another desk deleted meanwhile is not brought back.
        if (n > 0) escribirRodeos(c, r.id, r.value(SobRodeos));
    };
    w.insert = [](db::Connection& c, const ui::EditorRow& r) -> std::optional<qint64> {
        const QString descripcion = r.value(SobDescripcion).toString();
        // The empty result means that no row, and so no id, came of it.
        if (descripcion.isEmpty()) return std::nullopt;
        c.execute(QStringLiteral("insert into alimentos (descripcion, ms, sobrante) values (?, ?, -1)"),
                  {descripcion, r.value(SobMs).isNull() ? 0.0 : r.value(SobMs).toDouble()});
        // Taken before the herd rows go in, because their inserts on the same connection can
        // change the last id.
        const qint64 id = c.lastInsertId();
        escribirRodeos(c, id, r.value(SobRodeos));
        return id;
    };
    rows.save(conn, w);
}

}  // namespace pellavo::planning

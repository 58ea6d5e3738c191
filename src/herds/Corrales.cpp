/*
 * Loads the activities and the pens, and saves the edited pens once each has an activity. The
 * predicate seGuardaCorrales decides which rows count, both in the check before the save and in
 * the insert callback, so the two agree on what gets stored. The check runs before rows.save, so a
 * refusal happens before any write.
 */
#include "herds/Corrales.h"

#include "core/db/Connection.h"
#include "core/ui/SmallEditor.h"
#include "core/vb/VbError.h"

namespace pellavo::herds {

namespace {

// Null would convert to id 0, which Corral_Sin_Actividad would take for an activity.
QVariant idONulo(const QVariant& v) { return v.isNull() || !v.isValid() ? QVariant() : QVariant(v.toLongLong()); }

// A stored pen counts even with its name cleared, since the save rewrites it; a new one counts
// only once it is named.
bool seGuardaCorrales(const ui::EditorRow& r) { return !r.isNew || !r.value(CorralNombre).toString().isEmpty(); }

}  // namespace

std::vector<Actividad> Leer_Actividades(db::Connection& conn) {
    std::vector<Actividad> out;
    // The id settles the order of activities that share a description.
    auto rs = conn.open(QStringLiteral("select id, descripcion from actividad order by descripcion, id"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) out.push_back({rs->value(0).toLongLong(), rs->value(1).toString()});
    return out;
}

void Leer_Corrales(db::Connection& conn, ui::EditorRows& rows) {
    rows.clear();
    auto rs = conn.open(QStringLiteral("select id_corral, descripcion, id_actividad from corral"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        rows.addStored(rs->value(0).toLongLong(), {rs->value(1).toString(), idONulo(rs->value(2))});
    if (rows.size() == 0) rows.addNew({QString(), QVariant()});
}

// The result points at an element of the rows, so use it before they change.
const ui::EditorRow* Corral_Sin_Actividad(const ui::EditorRows& rows) {
    for (const ui::EditorRow& r : rows.rows())
        if (seGuardaCorrales(r) && idONulo(r.value(CorralActividad)).isNull()) return &r;
    return nullptr;
}

void Grabar_Corrales(db::Connection& conn, ui::EditorRows& rows) {
    // Checked here as well, so the rule holds even if the caller did not ask Corral_Sin_Actividad
    // first.
    if (const ui::EditorRow* r = Corral_Sin_Actividad(rows))
        raise(err::InvalidProcedureCall,
              QStringLiteral("El corral ") + r->value(CorralNombre).toString() + QStringLiteral(" no tiene actividad"));
    ui::EditorWrite w;
    w.remove = [](db::Connection& c, qint64 id) {
        c.execute(QStringLiteral("delete from corral where id_corral = ?"), {id});
    };
    w.update = [](db::Connection& c, const ui::EditorRow& r) {
        c.execute(QStringLiteral("update corral set descripcion = ?, id_actividad = ? where id_corral = ?"),
                  {r.value(CorralNombre).toString(), idONulo(r.value(CorralActividad)), r.id});
    };
    w.insert = [](db::Connection& c, const ui::EditorRow& r) -> std::optional<qint64> {
        // Unnamed new pens passed the check above without needing an activity, and are dropped
        // here.
        if (!seGuardaCorrales(r)) return std::nullopt;
        c.execute(QStringLiteral("insert into corral (descripcion, id_actividad) values (?, ?)"),
                  {r.value(CorralNombre).toString(), idONulo(r.value(CorralActividad))});
        return c.lastInsertId();
    };
    rows.save(conn, w);
}

}  // namespace pellavo::herds

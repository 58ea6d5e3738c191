/*
 * Moves the animal categories between categorias_hacienda and the editor's working copy. Reading
 * fills the rows, and saving hands rows.save one callback each for delete, update and insert. Both
 * directions pass the daily gain through numeroONulo, so that a missing gain stays Null.
 */
#include "herds/Categorias.h"

#include "core/db/Connection.h"
#include "core/ui/SmallEditor.h"

namespace pellavo::herds {

namespace {

QVariant numeroONulo(const QVariant& v) { return v.isNull() || !v.isValid() ? QVariant() : QVariant(v.toDouble()); }

}  // namespace

void Leer_Categorias(db::Connection& conn, ui::EditorRows& rows) {
    rows.clear();
    auto rs = conn.open(QStringLiteral("select id_cat, categoria, engorde_diario from categorias_hacienda"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        rows.addStored(rs->value(0).toLongLong(), {rs->value(1).toString(), numeroONulo(rs->value(2))});
    if (rows.size() == 0) rows.addNew({QString(), QVariant()});
}

void Grabar_Categorias(db::Connection& conn, ui::EditorRows& rows) {
    ui::EditorWrite w;
    w.remove = [](db::Connection& c, qint64 id) {
        c.execute(QStringLiteral("delete from categorias_hacienda where id_cat = ?"), {id});
    };
    w.update = [](db::Connection& c, const ui::EditorRow& r) {
        c.execute(QStringLiteral("update categorias_hacienda set categoria = ?, engorde_diario = ? where id_cat = ?"),
                  {r.value(CatNombre).toString(), numeroONulo(r.value(CatEngorde)), r.id});
    };
    w.insert = [](db::Connection& c, const ui::EditorRow& r) -> std::optional<qint64> {
        const QString nombre = r.value(CatNombre).toString();
        // Skips unnamed new rows, such as the blank one Leer_Categorias adds to an empty table.
        if (nombre.isEmpty()) return std::nullopt;
        c.execute(QStringLiteral("insert into categorias_hacienda (categoria, engorde_diario) values (?, ?)"),
                  {nombre, numeroONulo(r.value(CatEngorde))});
        return c.lastInsertId();
    };
    rows.save(conn, w);
}

}  // namespace pellavo::herds

/*
 * Reads the logged changes of one record from historial_modificaciones into a list, turning each
 * stored null into empty text apart from the date, which stays a variant until fechaHora formats
 * it.
 */
#include "recipes/HistorialModif.h"

#include "core/db/Connection.h"
#include "core/vb/Format.h"

namespace pellavo::recipes {

namespace {
QString textoHistorialModif(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }
}  // namespace

QString Modificacion::fechaHora() const { return Format(fecha, QStringLiteral("dd/mm/yyyy")) + u' ' + hora; }

std::vector<Modificacion> Leer_Historial(db::Connection& conn, const QString& tabla, const QString& id) {
    std::vector<Modificacion> out;
    bool numero = false;
    // Blanks around the id are dropped, so " 12 " looks up 12, while "12.5" or empty text clears
    // numero and returns before any query is run.
    const qint64 idTabla = id.trimmed().toLongLong(&numero);
    if (!numero) return out;
    auto rs = conn.open(QStringLiteral("select fecha, hora, usuario, descripcion, val_ant, val_act "
                                       "from historial_modificaciones where tabla = ? and id_tabla = ? "
                                       "order by fecha desc, Id"),
                        {tabla, idTabla}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        out.push_back({rs->value(0), textoHistorialModif(rs->value(1)), textoHistorialModif(rs->value(2)), textoHistorialModif(rs->value(3)),
                       textoHistorialModif(rs->value(4)), textoHistorialModif(rs->value(5))});
    return out;
}

}  // namespace pellavo::recipes

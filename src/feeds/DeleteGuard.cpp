/*
 * Finds out whether a feed or concentrate is still in use, and deletes it. Verificar_Eliminar()
 * looks through recipes, then compositions, then stock movements, purchase lots and trip readings,
 * and returns the message for the first use found, or an empty text when there is none.
 * Eliminar_Alimento() does no such check itself, so the caller asks first and deletes only on an
 * empty answer.
 */
#include "feeds/DeleteGuard.h"

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "feeds/RecipeCalc.h"

namespace pellavo::feeds {

namespace {

// First row of a query, or none.
QVariantList primeraFila(db::Connection& conn, const QString& sql, qint64 id) {
    // An empty list means that no row matched; the callers tell "not in use" by that.
    QVariantList fila;
    auto rs = conn.open(sql, {id}, db::LockType::ReadOnly);
    if (rs->eof()) return fila;
    for (int i = 0; i < rs->fieldCount(); ++i) fila << rs->value(i);
    return fila;
}

QString textoDeleteGuard(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

QString dia(const QVariant& v) { return v.isNull() ? QString() : Format(v, QStringLiteral("dd/mm/yyyy")); }

// What else holds an item besides recipes and compositions.
QString otrosUsos(db::Connection& conn, qint64 id, const QString& sujeto) {
    // The tables below are looked up before each query because a database may lack them, and a
    // select on an absent table would fail instead of meaning "no use".
    const QString inicio = "No se puede eliminar " + sujeto + " por que ";
    if (conn.tableExists(QStringLiteral("detalle_Movimiento_Stock"))) {
        QVariantList f;
        if (conn.tableExists(QStringLiteral("Movimientos_Stock")))
            f = primeraFila(conn,
                            QStringLiteral("select m.N_Operacion, m.Descripcion from Movimientos_Stock m, "
                                           "detalle_Movimiento_Stock d where m.id = d.id and d.Id_Alim = ?"),
                            id);
        // The line can hold the item without a matching movement header; its own id and name then
        // identify it in the message.
        if (f.isEmpty())
            f = primeraFila(conn, QStringLiteral("select id, Nombre from detalle_Movimiento_Stock where Id_Alim = ?"), id);
        if (!f.isEmpty())
            return inicio + "pertenece al Movimiento de Stock: " +
                   QString(textoDeleteGuard(f.value(0)) + ' ' + textoDeleteGuard(f.value(1))).trimmed();
    }
    if (conn.tableExists(QStringLiteral("stock_compra"))) {
        const QVariantList f =
            primeraFila(conn, QStringLiteral("select fecha_compra from stock_compra where id_alim = ? order by id"), id);
        if (!f.isEmpty()) return inicio + "tiene un Lote de Compra del: " + dia(f.value(0));
    }
    // Both reading tables are tried with the trip's date first. Without lectura_viajes, or without
    // a matching trip, the second query still finds the use but brings only the trip id.
    const bool viajes = conn.tableExists(QStringLiteral("lectura_viajes"));
    for (const QString& tabla : {QStringLiteral("lectura_carga"), QStringLiteral("lectura_carga_detalle_conc")}) {
        if (!conn.tableExists(tabla)) continue;
        QVariantList f;
        if (viajes)
            f = primeraFila(conn, "select v.id, v.fecha from lectura_viajes v, " + tabla +
                                      " c where v.id = c.id_viaje and c.id_alim = ?",
                            id);
        if (f.isEmpty()) f = primeraFila(conn, "select id_viaje from " + tabla + " where id_alim = ?", id);
        if (!f.isEmpty()) {
            QString s = inicio + "pertenece a la Lectura del Viaje: " + textoDeleteGuard(f.value(0));
            // Two fields mean the row came from the join with the trip, so there is a date to
            // show.
            if (f.size() > 1) s += " del " + dia(f.value(1));
            return s;
        }
    }
    return {};
}

}  // namespace

QString Verificar_Eliminar(db::Connection& conn, qint64 id, const QString& tipo) {
    // tipo must be exactly "Alimento" or "Concentrado". Other text returns the same empty answer
    // as an unused item, without a query.
    const bool alimento = tipo == QLatin1String("Alimento");
    if (!alimento && tipo != QLatin1String("Concentrado")) return {};

    // The item's id sits in detalle_dieta; the join brings the recipe's description, field 1, for
    // the message.
    QVariantList f = primeraFila(conn,
                                 QStringLiteral("select d.id_dieta, d.descripcion from dietas d, detalle_dieta det "
                                                "where d.id_dieta = det.id_dieta and det.id_alim = ?"),
                                 id);
    if (!f.isEmpty())
        return (alimento ? QStringLiteral("No se puede eliminar el alimento por que pertenece a la Receta: ")
                         : QStringLiteral("No se puede eliminar el Concentrado por que pertenece a la Receta: ")) +
               textoDeleteGuard(f.value(1));
    // The item is searched as a component (id_ali), and the alimentos row joined is the
    // concentrate that contains it (id_con), so the message names the container.
    f = primeraFila(conn,
                    QStringLiteral("select a.id, a.descripcion from alimentos a, detalle_concentrado d "
                                   "where a.id = d.id_con and d.id_ali = ?"),
                    id);
    if (!f.isEmpty())
        return (alimento ? QStringLiteral("No se puede eliminar el alimento por que pertenece al Concentrado: ")
                         : QStringLiteral(
                               "No se puede eliminar el Concentrado por que pertenece a otro Concentrado: ")) +
               textoDeleteGuard(f.value(1));
    return otrosUsos(conn, id, alimento ? QStringLiteral("el alimento") : QStringLiteral("el Concentrado"));
}

QString Verificar_Eliminar(qint64 id, const QString& tipo) { return Verificar_Eliminar(conexionPrincipal(), id, tipo); }

void Eliminar_Alimento(db::Connection& conn, qint64 id) {
    // Both deletes share one transaction, so a failure in the second does not leave the item
    // without its prices. The prices go first so that no price row points to a deleted item.
    db::runTransaction(conn, [&] {
        conn.execute(QStringLiteral("delete from precio_x_alimento where id_ali = ?"), {id});
        conn.execute(QStringLiteral("delete from alimentos where id = ?"), {id});
    });
}

}  // namespace pellavo::feeds

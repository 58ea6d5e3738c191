#include "stock/ledger/StockLedger.h"

#include "core/db/Connection.h"
#include "core/vb/Format.h"

namespace pellavo::stock::ledger {

namespace {

// A voucher's lots go with it.
qint64 borrarComprobante(db::Connection& conn, qint64 id, ResultadoBorrado& r) {
    r.lotes += int(conn.execute(QStringLiteral("delete from stock_compra where id_compra = ?"), {id}));
    conn.execute(QStringLiteral("delete from detalle_movimiento_stock where id = ?"), {id});
    return conn.execute(QStringLiteral("delete from movimientos_stock where id = ?"), {id});
}

// The lot the line opened: by its key, or, for a lot older than the key, the
// voucher's first lot of the line's feed and quantity that names no line.
void borrarLoteDeLinea(db::Connection& conn, qint64 idComprobante, qint64 idLinea, const QVariant& idAlim,
                       const QVariant& cantidad, ResultadoBorrado& r) {
    const qint64 n =
        conn.execute(QStringLiteral("delete from stock_compra where ") + kLineaDelLote + QStringLiteral(" = ?"),
                     {idLinea});
    if (n > 0) {
        r.lotes += int(n);
        return;
    }
    const QVariant lote = conn.scalar(QStringLiteral("select min(id) from stock_compra where id_compra = ? and "
                                                     "id_alim = ? and STOCK_COMPRA = ? and (") +
                                          kLineaDelLote + QStringLiteral(" is null or ") + kLineaDelLote +
                                          QStringLiteral(" = 0)"),
                                      {idComprobante, idAlim, cantidad});
    if (lote.isNull() || !lote.isValid()) return;
    r.lotes += int(conn.execute(QStringLiteral("delete from stock_compra where id = ?"), {lote}));
}

// One run of the delete, inside its transaction; stops at the first row
// that removes nothing, naming it in r.fallido.
void borrarDelLibro(db::Connection& conn, const std::vector<Borrado>& borrados, ResultadoBorrado& r) {
    for (const Borrado& b : borrados) {
        if (b.clase == Borrado::Clase::Comprobante) {
            if (borrarComprobante(conn, b.idComprobante, r) == 0) {
                r.fallido = QStringLiteral("el comprobante ") + QString::number(b.idComprobante);
                return;
            }
            ++r.comprobantes;
            continue;
        }
        QVariant idAlim, cantidad;
        {
            auto rs = conn.open(QStringLiteral("select Id_Alim, Cantidad from detalle_movimiento_stock "
                                               "where id = ? and id_linea = ?"),
                                {b.idComprobante, b.idLinea}, db::LockType::ReadOnly);
            if (!rs->eof()) {
                idAlim = rs->value(0);
                cantidad = rs->value(1);
            }
        }
        if (!idAlim.isValid()) {
            r.fallido = QStringLiteral("una linea del comprobante ") + QString::number(b.idComprobante);
            return;
        }
        borrarLoteDeLinea(conn, b.idComprobante, b.idLinea, idAlim, cantidad, r);
        if (conn.execute(QStringLiteral("delete from detalle_movimiento_stock where id = ? and id_linea = ?"),
                         {b.idComprobante, b.idLinea}) == 0) {
            r.fallido = QStringLiteral("una linea del comprobante ") + QString::number(b.idComprobante);
            return;
        }
        ++r.lineas;
        QVariant kg, total;
        {
            auto rs = conn.open(QStringLiteral("select sum(cantidad), sum(total) from detalle_movimiento_stock "
                                               "where id = ?"),
                                {b.idComprobante}, db::LockType::ReadOnly);
            kg = rs->value(0);
            total = rs->value(1);
        }
        if (!kg.isNull() && kg.isValid()) {
            // The sums as plain text, as the voucher's totals are kept.
            conn.execute(QStringLiteral("update movimientos_stock set totkg = ?, totpre = ? where id = ?"),
                         {CStr(kg.toDouble()), CStr(total.isNull() ? 0.0 : total.toDouble()), b.idComprobante});
        } else {
            conn.execute(QStringLiteral("delete from stock_compra where id_compra = ?"), {b.idComprobante});
            conn.execute(QStringLiteral("delete from movimientos_stock where id = ?"), {b.idComprobante});
        }
    }
}

// Rolls the delete back when a row removed nothing.
struct NadaQueBorrar {};

}  // namespace

ResultadoBorrado eliminarDelLibro(db::Connection& conn, const std::vector<Borrado>& borrados) {
    ResultadoBorrado r;
    try {
        // Another desk's lock runs the delete again whole, counted afresh.
        db::runTransaction(conn, [&] {
            r = ResultadoBorrado{};
            borrarDelLibro(conn, borrados, r);
            if (!r.ok()) throw NadaQueBorrar{};
        });
    } catch (const NadaQueBorrar&) {
    }
    return r;
}

QString kgDelComprobante(const QVariant& totKg) {
    if (IsNull(totKg)) return {};
    if (isNumberVariant(totKg)) return Format(totKg.toDouble(), QStringLiteral("#,##0"));
    QString texto = totKg.toString().trimmed();
    const QString stored = texto;
    if (texto.endsWith(QLatin1String("Kg"), Qt::CaseInsensitive)) texto.chop(2);
    // A plain sum written where the point is the decimal mark ("5000.5") reads too.
    std::optional<double> kg = readTypedNumber(texto, TypedPoint::AsLocale);
    if (!kg) kg = readTypedNumber(texto, TypedPoint::Decimal);
    return kg ? Format(*kg, QStringLiteral("#,##0")) : stored;
}

}  // namespace pellavo::stock::ledger

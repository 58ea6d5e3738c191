/*
 * Reads, checks and stores stock vouchers: a header in Movimientos_Stock, its lines in
 * detalle_Movimiento_Stock and, for entries under FIFO, purchase lots in stock_compra. Both saves
 * take the same path: lines are checked and totalled first, then one transaction locks the feeds,
 * settles the number, deletes the old lines and lots of a stored voucher, and writes header and
 * lines. An id of 0 means a new voucher; otherwise the stored one is rewritten under its id. The
 * line writer dereferences what numeroDeCelda returns, so exigirLineas must have passed before it
 * runs.
 */
#include "stock/vouchers/Comprobantes.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/FeedRecalc.h"
#include "feeds/Prices.h"
#include "stock/StockBalance.h"
#include "stock/StockNumbers.h"

#include <cmath>

namespace pellavo::stock::vouchers {

namespace {

double numero(const QVariant& v) { return v.isNull() || !v.isValid() ? 0.0 : v.toDouble(); }

bool marcado(const QVariant& v) { return numero(v) != 0; }

// A bare date becomes midnight of that day; a value that is neither a date nor a date with time
// goes through CDate.
QDateTime fechaHora(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    return CDate(v);
}

// Header rewrite or insert; returns the voucher's id.
qint64 escribirCabecera(db::Connection& conn, const Comprobante& c, const QString& totKg, const QString& totPre) {
    // Flags are stored as -1 for yes and 0 for no, and marcado reads back any non-zero value as
    // yes. An outgoing voucher ignores its clase and is stored with both Egreso and Recuento set,
    // which the readers below have to allow for.
    const int compra = !c.egreso && c.clase == Clase::Compra ? -1 : 0;
    const int produccion = !c.egreso && c.clase == Clase::Produccion ? -1 : 0;
    const int recuento = c.egreso || c.clase == Clase::Recuento ? -1 : 0;
    if (c.id != 0) {
        // Every kind flag is written: a voucher whose kind was changed
        // carries the new one only.
        const qint64 n = conn.execute(
            QStringLiteral("update Movimientos_Stock set Descripcion = ?, N_Operacion = ?, Fecha = ?, Ingreso = ?, "
                           "Egreso = ?, Compra = ?, Produccion = ?, Recuento = ?, TotKg = ?, TotPre = ? where id = ?"),
            {c.descripcion, c.numero, c.fecha, c.egreso ? 0 : -1, c.egreso ? -1 : 0, compra, produccion, recuento,
             totKg, totPre, c.id});
        // The voucher is gone (another desk deleted it): nothing to rewrite.
        if (n == 0) raise(err::BofOrEof);
        return c.id;
    }
    conn.execute(QStringLiteral("insert into Movimientos_Stock (Descripcion, N_Operacion, Fecha, Ingreso, Egreso, "
                                "Compra, Produccion, Recuento, TotKg, TotPre) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {c.descripcion, c.numero, c.fecha, c.egreso ? 0 : -1, c.egreso ? -1 : 0, compra, produccion,
                  recuento, totKg, totPre});
    qint64 id = conn.lastInsertId();
    // Fallback for when the connection reports no inserted id: the highest id is taken, and it
    // runs inside the caller's transaction.
    if (id == 0) id = conn.scalar(QStringLiteral("select max(id) from Movimientos_Stock")).toLongLong();
    return id;
}

qint64 escribirLinea(db::Connection& conn, qint64 idComprobante, const Linea& l) {
    // The cells are dereferenced without a test, so an unreadable one must have been refused
    // earlier by exigirLineas. The id column holds the voucher's id; the line's own id is the one
    // returned.
    conn.execute(QStringLiteral("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, Total, "
                                "Nombre) values (?, ?, ?, ?, ?, ?)"),
                 {idComprobante, l.idAlim, *numeroDeCelda(l.cantidad), *numeroDeCelda(l.precio),
                  *numeroDeCelda(l.total), l.nombre});
    return conn.lastInsertId();
}

// Must run before the new lines are written: both tables are cleared by voucher id, so running it
// later would delete the new lines too.
void borrarAnterior(db::Connection& conn, qint64 id) {
    conn.execute(QStringLiteral("delete from detalle_Movimiento_Stock where id = ?"), {id});
    conn.execute(QStringLiteral("delete from stock_compra where id_compra = ?"), {id});
}

// The first statements of a voucher save: the feeds it moves locked (the
// new lines' and, for a stored voucher, the old lines'), then, for a number
// the save gives, the sequence's next number read under its lock. Gives the
// voucher as it is stored.
Comprobante prepararGrabacion(db::Connection& conn, const Comprobante& c) {
    std::vector<qint64> alimentos;
    for (const Linea& l : c.lineas) alimentos.push_back(l.idAlim);
    // The old lines matter because a feed taken off the voucher also has its balance changed,
    // though it no longer appears in c.lineas.
    if (c.id != 0) {
        // A locking read on MariaDB: a plain one would fix the snapshot
        // before the feeds are locked.
        auto rs = conn.open(QStringLiteral("select Id_Alim from detalle_Movimiento_Stock where id = ?") +
                                (conn.engine() == db::Engine::MySql ? QStringLiteral(" for update") : QString()),
                            {c.id}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) alimentos.push_back(rs->value(0).toLongLong());
    }
    bloquearAlimentos(conn, alimentos);
    // Works on a copy, so the request stays as it was and a repeated attempt starts from the same
    // data.
    Comprobante g = c;
    // Outgoing vouchers share the number sequence of the recounts.
    const bool recuento = c.egreso || c.clase == Clase::Recuento;
    const bool produccion = !c.egreso && c.clase == Clase::Produccion;
    // Purchases keep the number they came with, and so does a stored voucher. A reserved 42 is
    // stored as "00000042".
    if (c.id == 0 && c.numeroAutomatico && (recuento || produccion))
        g.numero = Format(double(reservarNumeroStock(conn, recuento, produccion)), QStringLiteral("00000000"));
    return g;
}

void exigirLineas(const std::vector<Linea>& lineas) {
    // The first refused line ends the save, with its text as the error's message.
    if (const auto r = revisarLineas(lineas)) raise(err::InvalidProcedureCall, r->texto);
}

}  // namespace

std::optional<Comprobante> cargarComprobante(db::Connection& conn, qint64 id) {
    Comprobante c;
    {
        auto rs = conn.open(QStringLiteral("select id, Descripcion, N_Operacion, Fecha, Ingreso, Egreso, Compra, "
                                           "Produccion, Recuento from Movimientos_Stock where id = ?"),
                            {id}, db::LockType::ReadOnly);
        if (rs->eof()) return std::nullopt;
        c.id = rs->value(0).toLongLong();
        c.descripcion = rs->value(1).toString();
        c.numero = rs->value(2).toString();
        c.fecha = rs->value(3).isNull() ? QDateTime() : fechaHora(rs->value(3));
        c.egreso = marcado(rs->value(5));
        // With none of the three flags set, clase keeps the default of Comprobante. An outgoing
        // voucher comes back as Recuento, since that flag is stored with it; egreso is what tells
        // it apart.
        if (marcado(rs->value(6)))
            c.clase = Clase::Compra;
        else if (marcado(rs->value(8)))
            c.clase = Clase::Recuento;
        else if (marcado(rs->value(7)))
            c.clase = Clase::Produccion;
    }
    auto rs = conn.open(QStringLiteral("select Cantidad, Nombre, Precio_Uni, Total, Id_Alim, id_linea "
                                       "from detalle_Movimiento_Stock where id = ? order by id_linea"),
                        {id}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        Linea l;
        l.cantidad = numero(rs->value(0));
        l.nombre = rs->value(1).toString();
        l.precio = numero(rs->value(2));
        l.total = numero(rs->value(3));
        l.idAlim = rs->value(4).toLongLong();
        l.idLinea = rs->value(5).toLongLong();
        c.lineas.push_back(l);
    }
    return c;
}

std::optional<bool> esEgreso(db::Connection& conn, qint64 id) {
    auto rs = conn.open(QStringLiteral("select Egreso from Movimientos_Stock where id = ?"), {id},
                        db::LockType::ReadOnly);
    // No value means the voucher doesn't exist, which differs from false, an existing voucher that
    // is not outgoing.
    if (rs->eof()) return std::nullopt;
    return marcado(rs->value(0));
}

std::optional<QString> entradaDelMenu(db::Connection& conn, qint64 id) {
    auto rs = conn.open(QStringLiteral("select Egreso, Compra, Recuento, Produccion from Movimientos_Stock where id = ?"),
                        {id}, db::LockType::ReadOnly);
    if (rs->eof()) return std::nullopt;
    // Egreso is tested first because outgoing vouchers also carry Recuento and would otherwise
    // open as "recuento".
    if (marcado(rs->value(0))) return QStringLiteral("merma");
    if (marcado(rs->value(1))) return QStringLiteral("compra");
    if (marcado(rs->value(2))) return QStringLiteral("recuento");
    if (marcado(rs->value(3))) return QStringLiteral("produccion");
    // A voucher without any kind flag opens as a purchase.
    return QStringLiteral("compra");
}

// An empty cell counts as 0, while no value means the content can't be read as a number. Infinite
// and NaN values are refused too, so they can't reach the totals or the database.
std::optional<double> numeroDeCelda(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return 0.0;
    if (isNumberVariant(value)) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return d;
    }
    const QString t = value.toString().trimmed();
    if (t.isEmpty()) return 0.0;
    return readTypedNumber(t);
}

// Here an unreadable cell counts as 0, so totals can be worked out on lines that have not been
// checked. A quantity of 120 at 2.5 gives 300.
double cantidadDe(const Linea& l) { return numeroDeCelda(l.cantidad).value_or(0.0); }
double precioDe(const Linea& l) { return numeroDeCelda(l.precio).value_or(0.0); }
double calcularTotal(const Linea& l) { return cantidadDe(l) * precioDe(l); }

Totales totalizar(const std::vector<Linea>& lineas) {
    Totales t;
    for (const Linea& l : lineas) {
        t.kg += cantidadDe(l);
        t.precios += precioDe(l);
        // Adds the line's own total cell rather than quantity times price, so a total that differs
        // from the product is respected.
        t.total += numeroDeCelda(l.total).value_or(0.0);
    }
    return t;
}

QString pieKg(double kg) { return Format(kg, QStringLiteral("#,##0.00")) + QStringLiteral(" Kg"); }
QString piePesos(double pesos) { return QStringLiteral("$ ") + Format(pesos, QStringLiteral("#,##0.00")); }

std::optional<Rechazo> revisarLineas(const std::vector<Linea>& lineas) {
    for (size_t i = 0; i < lineas.size(); ++i) {
        const Linea& l = lineas[i];
        // Line numbers in the messages count from 1.
        const int n = int(i) + 1;
        if (l.idAlim <= 0)
            return Rechazo{n,
                           QStringLiteral("La línea %1 no tiene alimento: elija uno de la lista o quite la línea.")
                               .arg(n),
                           QStringLiteral("Línea sin alimento")};
        // Holds references into the line, not copies, so it must not outlive this turn of the
        // loop.
        const struct {
            const QVariant& valor;
            const char* nombre;
        } celdas[] = {{l.cantidad, "la cantidad"}, {l.precio, "el precio unitario"}, {l.total, "el precio total"}};
        // Checked in the order quantity, unit price, total, and the first bad one is reported. The
        // name, label and value go into a single arg call so that a percent sign and digit inside
        // a feed's name are not taken for a placeholder.
        for (const auto& c : celdas)
            if (!numeroDeCelda(c.valor))
                return Rechazo{n,
                               QStringLiteral("En la línea %1 (%2), %3 \"%4\" no es un número.")
                                   .arg(n)
                                   .arg(l.nombre, QString::fromLatin1(c.nombre), c.valor.toString()),
                               QStringLiteral("Número no válido")};
    }
    return std::nullopt;
}

qint64 grabarIngreso(db::Connection& conn, const Comprobante& pedido, QString* numeroGrabado) {
    // Checked before the transaction opens, so a bad line fails without locking or deleting
    // anything.
    exigirLineas(pedido.lineas);
    const Totales t = totalizar(pedido.lineas);
    // Another desk's lock runs the save again whole (the balances and the
    // number read anew).
    qint64 id = 0;
    QString numero;
    // The block may run more than once, so id and numero live outside it and are assigned anew on
    // each attempt.
    db::runTransaction(conn, [&] {
        const Comprobante c = prepararGrabacion(conn, pedido);
        numero = c.numero;
        if (c.id != 0) borrarAnterior(conn, c.id);
        id = escribirCabecera(conn, c, pieKg(t.kg), piePesos(t.total));
        for (const Linea& l : c.lineas) {
            // The balance counts the lines already written, and for a stored
            // voucher not its old ones.
            double saldo = 0, precio = 0;
            const bool fifo = G().Stock_Fifo && l.idAlim != 0;
            // Must come before escribirLinea, so that saldo is the stock held before this line.
            // With two lines of the same feed, the second sees the first one's quantity.
            if (fifo) saldoConPaso(conn, double(l.idAlim), 0, 0, saldo, QString(), precio);
            const qint64 idLinea = escribirLinea(conn, id, l);
            if (!fifo) continue;
            const double precioLinea = *numeroDeCelda(l.precio);
            // Decides what happens to the new price. With 500 kg still in stock the line is kept
            // as a lot with its own price; with a balance of 0 or less there is no older stock to
            // use up first, so the price is recorded at once under the voucher's date.
            // Modificar_Concentrados follows the price, so it runs with the new one already
            // written.
            if (saldo > 0) {
                conn.execute(QStringLiteral("insert into stock_compra (id_compra, id_alim, id_linea, fecha_compra, "
                                            "STK_FECHA, STOCK_COMPRA, restante, precio_uni) "
                                            "values (?, ?, ?, ?, ?, ?, ?, ?)"),
                             {id, l.idAlim, idLinea, c.fecha, saldo, *numeroDeCelda(l.cantidad), saldo, precioLinea});
            } else {
                feeds::Grabar_Precio_Alimento(conn, l.idAlim, precioLinea, QDateTime(c.fecha.date(), QTime(0, 0)));
                feeds::Modificar_Concentrados(conn, l.idAlim);
            }
        }
    });
    // Filled only after the transaction has ended, so a save that throws leaves the caller's
    // string untouched. The pointer may be null.
    if (numeroGrabado) *numeroGrabado = numero;
    return id;
}

qint64 grabarEgreso(db::Connection& conn, const Comprobante& c, QString* numeroGrabado) {
    exigirLineas(c.lineas);
    const Totales t = totalizar(c.lineas);
    Comprobante pedido = c;
    // Forced before prepararGrabacion, because this flag selects both the number sequence and the
    // header flags.
    pedido.egreso = true;
    qint64 id = 0;
    QString numero;
    db::runTransaction(conn, [&] {
        const Comprobante e = prepararGrabacion(conn, pedido);
        numero = e.numero;
        // This also removes lots the voucher may have left when it was stored as an entry; an
        // outgoing voucher writes none of its own.
        if (e.id != 0) borrarAnterior(conn, e.id);
        id = escribirCabecera(conn, e, pieKg(t.kg), piePesos(t.total));
        for (const Linea& l : e.lineas) escribirLinea(conn, id, l);
    });
    if (numeroGrabado) *numeroGrabado = numero;
    return id;
}

qint64 grabarRecuentoSilencioso(db::Connection& conn, const QDate& fecha, const QString& descripcion,
                                const std::vector<Linea>& lineas) {
    // Without lines no voucher is created, and 0 is returned in place of an id.
    if (lineas.empty()) return 0;
    exigirLineas(lineas);
    Comprobante c;
    c.clase = Clase::Recuento;
    c.descripcion = descripcion;
    c.fecha = QDateTime(fecha, QTime(0, 0));
    // A provisional number: with numeroAutomatico set, prepararGrabacion replaces it on a new
    // voucher with one reserved under the sequence's lock.
    c.numero = siguienteNumero(conn, true, false);
    c.numeroAutomatico = true;
    c.lineas = lineas;
    return grabarIngreso(conn, c);
}

QString siguienteNumero(db::Connection& conn, bool recuento, bool produccion) {
    QString n;
    Buscar_Numeros_Stock(conn, n, recuento, produccion);
    // An empty result is passed on as it is; formatting it would turn it into "00000000".
    if (n.isEmpty()) return n;
    return Format(Val(n), QStringLiteral("00000000"));
}

}  // namespace pellavo::stock::vouchers

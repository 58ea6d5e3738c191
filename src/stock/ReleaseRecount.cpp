/*
 * Carries stock balances over a cut date by saving them as one recount voucher. The balances come
 * in a single batch, the query on alimentos supplies names and line order, and the two are matched
 * by feed id.
 */
#include "stock/ReleaseRecount.h"

#include "core/db/Connection.h"
#include "stock/StockBalance.h"
#include "stock/vouchers/Comprobantes.h"

namespace pellavo::stock {

qint64 recuentoDeLiberacion(db::Connection& conn, const QDate& cut) {
    // Giving a date also keeps this read-only: a bounded balance leaves the FIFO lots alone.
    const auto saldos = Comprobar_Stock_Todos(conn, cut.toString(QStringLiteral("dd/MM/yyyy")));
    std::vector<vouchers::Linea> lineas;
    auto rs = conn.open(QStringLiteral("select id, descripcion from alimentos where (alimento = -1 or concentrado = -1) "
                                       "order by descripcion"),
                        {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const qint64 id = rs->value(0).toLongLong();
        const auto it = saldos.find(id);
        if (it == saldos.end() || it->second.saldo == 0) continue;
        vouchers::Linea l;
        l.cantidad = it->second.saldo;
        l.nombre = rs->value(1).toString();
        l.idAlim = id;
        l.precio = it->second.precio;
        // Keeps the balance's sign: -20 at a price of 3 gives -60.
        l.total = it->second.precio * it->second.saldo;
        lineas.push_back(std::move(l));
    }
    rs->close();
    return vouchers::grabarRecuentoSilencioso(
        conn, cut, QStringLiteral("Ajuste por Backup al ") + cut.toString(QStringLiteral("dd/MM/yyyy")), lineas);
}

}  // namespace pellavo::stock

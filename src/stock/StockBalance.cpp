#include "stock/StockBalance.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/Prices.h"
#include "feeds/RecipeCalc.h"

#include <cmath>
#include <optional>

namespace pellavo::stock {

namespace {

// An id as the filter compares it: whole ids as integers (index friendly).
QVariant idParam(double id) {
    const double r = std::trunc(id);
    if (r == id && std::abs(r) < 9.0e15) return qint64(r);
    return id;
}

// Only movements dated strictly before the bound count; the bound is a day.
std::optional<QDate> diaTope(const QString& fechaTope) {
    if (fechaTope.trimmed().isEmpty()) return std::nullopt;
    return CDate(fechaTope).date();
}

double numero(const QVariant& v) { return v.isNull() || !v.isValid() ? 0.0 : v.toDouble(); }

QDate fechaDe(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return v.toDate();
}

// Loaded lots of one feed in id order.
std::vector<LoteCompra> leerLotes(db::Connection& conn, const QString& where, const db::Params& p,
                                  std::unordered_map<qint64, std::vector<LoteCompra>>* porAlimento = nullptr) {
    std::vector<LoteCompra> out;
    auto rs = conn.open(QStringLiteral("select id, id_compra, id_alim, fecha_compra, STK_FECHA, STOCK_COMPRA, "
                                       "restante, precio_uni from stock_compra ") +
                            where,
                        p, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        LoteCompra l;
        l.id = rs->value(0).toLongLong();
        l.idCompra = rs->value(1).toLongLong();
        l.fechaCompra = fechaDe(rs->value(3));
        l.stkFecha = numero(rs->value(4));
        l.stockCompra = numero(rs->value(5));
        l.restante = numero(rs->value(6));
        l.precioUni = numero(rs->value(7));
        if (porAlimento)
            (*porAlimento)[rs->value(2).toLongLong()].push_back(l);
        else
            out.push_back(l);
    }
    return out;
}

void guardarLote(db::Connection& conn, const LoteCompra& l) {
    conn.execute(QStringLiteral("update stock_compra set STK_FECHA = ?, restante = ? where id = ?"),
                 {l.stkFecha, l.restante, l.id});
}

// The FIFO pass of one feed over its lots (id order; lots with restante <= 0
// are never a head or a next lot). The head lot keeps the balance of the
// previous pass; the drop since then is consumption. When the older stock is
// used up the head's price becomes current and the head goes; the overshoot
// moves to the next lot. Lots left below 0 are deleted afterwards.
void pasoFifo(db::Connection& conn, qint64 idAlim, double saldo, std::vector<LoteCompra>& lotes, double& precio) {
    auto activo = [](const LoteCompra& l) { return l.restante > 0; };
    auto head = std::find_if(lotes.begin(), lotes.end(), activo);
    if (head == lotes.end() || saldo == head->stkFecha) return;
    const double usado = head->stkFecha - saldo;
    if (usado <= 0) {
        head->stkFecha = saldo;
        guardarLote(conn, *head);
        return;
    }
    const double r = head->restante - usado;
    head->restante = r;
    if (r > 0) {
        head->stkFecha = saldo;
        guardarLote(conn, *head);
        return;
    }
    precio = head->precioUni;
    feeds::Grabar_Precio_Alimento(conn, idAlim, precio, QDateTime(QDate::currentDate(), QTime(0, 0)));
    conn.execute(QStringLiteral("delete from stock_compra where id = ?"), {head->id});
    auto next = std::find_if(lotes.erase(head), lotes.end(), activo);
    if (next == lotes.end()) return;
    if (r < 0) next->restante += r;
    next->stkFecha = saldo;
    guardarLote(conn, *next);
}

void borrarNegativos(db::Connection& conn, qint64 idAlim, std::vector<LoteCompra>& lotes) {
    conn.execute(QStringLiteral("delete from stock_compra where id_alim = ? and restante < 0 "), {idAlim});
    std::erase_if(lotes, [](const LoteCompra& l) { return l.restante < 0; });
}

}  // namespace

namespace {

// The balance and, for a plain feed's current balance with FIFO lots on, the
// pass; errors go to the caller.
void saldoYPaso(db::Connection& conn, double idAlimento, double idConcentrado, double idMezcla, double& saldo,
                const QString& fechaTope, double& precio, bool sinCargas) {
    db::Params idp;
    QString filtro;
    for (double id : {idAlimento, idConcentrado, idMezcla}) {
        if (id > 0) {
            filtro = QStringLiteral(" and id_alim = ? ");
            idp = {idParam(id)};
            break;
        }
    }
    const std::optional<QDate> tope = diaTope(fechaTope);
    const QString fecha = tope ? QStringLiteral(" and fecha < ? ") : QString();
    auto params = [&](db::Params p) {
        if (tope) p << *tope;
        return p;
    };

    double ingresos = 0;
    {
        auto rs = conn.open(QStringLiteral("select sum(cantidad), avg(Precio_uni) from movimientos_Stock m, "
                                           "detalle_movimiento_stock d where m.id = d.id and ingreso = -1 ") +
                                filtro + fecha,
                            params(idp), db::LockType::ReadOnly);
        ingresos = numero(rs->value(0));
        precio = numero(rs->value(1));
    }
    if (idMezcla > 0) {
        ingresos += numero(conn.scalar(QStringLiteral("select sum(Kg_tot_Real) from Lectura_Viajes where "
                                                      "id_receta = ? and turno = 99 ") +
                                           fecha,
                                       params({idParam(idMezcla)})));
    }
    double egresos = numero(conn.scalar(QStringLiteral("select sum(cantidad) from movimientos_Stock m, "
                                                       "detalle_movimiento_stock d where m.id = d.id and "
                                                       "egreso = -1 ") +
                                            filtro + fecha,
                                        params(idp)));
    if (!sinCargas) {
        egresos += numero(conn.scalar(QStringLiteral("select sum(Kg_Real) from Lectura_Carga d, Lectura_Viajes p "
                                                     "where p.id = d.id_Viaje ") +
                                          filtro + fecha,
                                      params(idp)));
    }
    saldo = ingresos - egresos;

    // A past balance is no consumption: bounded calls leave the lots alone.
    if (!G().Stock_Fifo || !(idAlimento > 0) || tope) return;
    const QVariant id = idParam(idAlimento);
    std::vector<LoteCompra> lotes =
        leerLotes(conn, QStringLiteral("where id_alim = ? and restante > 0 order by id"), {id});
    if (lotes.empty()) {
        conn.execute(QStringLiteral("delete from stock_compra where id_alim = ? and restante < 0 "), {id});
        return;
    }
    db::Transaction tx(conn);
    pasoFifo(conn, qint64(idAlimento), saldo, lotes, precio);
    borrarNegativos(conn, qint64(idAlimento), lotes);
    tx.commit();
}

}  // namespace

void Comprobar_Stock(db::Connection& conn, double idAlimento, double idConcentrado, double idMezcla, double& saldo,
                     const QString& fechaTope, double& precio, bool sinCargas) {
    try {
        // The pass writes from what it reads: balance, lots and writes go in
        // one short write transaction, run again when another desk holds the
        // database.
        if (G().Stock_Fifo && idAlimento > 0 && !diaTope(fechaTope))
            db::runTransaction(conn, [&] {
                saldoYPaso(conn, idAlimento, idConcentrado, idMezcla, saldo, fechaTope, precio, sinCargas);
            });
        else
            saldoYPaso(conn, idAlimento, idConcentrado, idMezcla, saldo, fechaTope, precio, sinCargas);
    } catch (const VbError& e) {
        ui::showError(errorEnProcedimiento(e, QStringLiteral("Comprobar_Stock")));
    }
}

void Comprobar_Stock(double idAlimento, double idConcentrado, double idMezcla, double& saldo,
                     const QString& fechaTope, double& precio, bool sinCargas) {
    Comprobar_Stock(feeds::conexionPrincipal(), idAlimento, idConcentrado, idMezcla, saldo, fechaTope, precio,
                    sinCargas);
}

namespace {

std::unordered_map<qint64, SaldoAlimento> saldosTodos(db::Connection& conn, const QString& fechaTope) {
    const std::optional<QDate> tope = diaTope(fechaTope);
    db::Params p;
    if (tope) p << *tope;

    // id -> value of a grouped query (first column the id).
    auto sumas = [&](const QString& sql, int columnas) {
        std::unordered_map<qint64, std::pair<double, double>> out;
        auto rs = conn.open(sql, p, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            out[rs->value(0).toLongLong()] = {numero(rs->value(1)), columnas > 1 ? numero(rs->value(2)) : 0.0};
        return out;
    };
    const QString fechaM = tope ? QStringLiteral(" and m.Fecha < ? ") : QString();
    const QString fechaP = tope ? QStringLiteral(" and p.fecha < ? ") : QString();
    const QString fechaV = tope ? QStringLiteral(" and fecha < ? ") : QString();
    const auto ingresos =
        sumas(QStringLiteral("select d.Id_Alim, sum(d.Cantidad), avg(d.Precio_Uni) from Movimientos_Stock m, "
                             "detalle_Movimiento_Stock d where m.id = d.id and m.Ingreso = -1 ") +
                  fechaM + QStringLiteral(" group by d.Id_Alim"),
              2);
    const auto egresos = sumas(QStringLiteral("select d.Id_Alim, sum(d.Cantidad) from Movimientos_Stock m, "
                                              "detalle_Movimiento_Stock d where m.id = d.id and m.Egreso = -1 ") +
                                   fechaM + QStringLiteral(" group by d.Id_Alim"),
                               1);
    const auto cargas = sumas(QStringLiteral("select d.id_alim, sum(d.Kg_Real) from lectura_carga d, lectura_viajes p "
                                             "where p.id = d.id_viaje ") +
                                  fechaP + QStringLiteral(" group by d.id_alim"),
                              1);
    const auto mezclas = sumas(QStringLiteral("select id_receta, sum(kg_tot_real) from lectura_viajes "
                                              "where turno = 99 ") +
                                   fechaV + QStringLiteral(" group by id_receta"),
                               1);

    std::unordered_map<qint64, std::vector<LoteCompra>> lotes;
    leerLotes(conn, QStringLiteral("order by id_alim, id"), {}, &lotes);

    const bool fifo = G().Stock_Fifo && !tope;
    std::optional<db::Transaction> tx;
    std::unordered_map<qint64, SaldoAlimento> out;
    auto rs = conn.open(QStringLiteral("select id, alimento, concentrado, mezcla from alimentos"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const qint64 id = rs->value(0).toLongLong();
        const bool esAlimento = numero(rs->value(1)) != 0;
        const bool esMezcla = !esAlimento && numero(rs->value(2)) != 0 && numero(rs->value(3)) != 0;
        SaldoAlimento& s = out[id];
        auto valor = [id](const auto& m) {
            const auto it = m.find(id);
            return it == m.end() ? std::pair<double, double>{} : it->second;
        };
        double ing = valor(ingresos).first;
        s.precio = valor(ingresos).second;
        if (esMezcla) ing += valor(mezclas).first;
        const double egr = valor(egresos).first + valor(cargas).first;
        s.saldo = ing - egr;
        auto l = lotes.find(id);
        if (l == lotes.end()) continue;
        s.lotes = std::move(l->second);
        if (!fifo || !esAlimento) continue;
        const bool activos =
            std::any_of(s.lotes.begin(), s.lotes.end(), [](const LoteCompra& x) { return x.restante > 0; });
        if (activos && !tx) tx.emplace(conn);
        if (activos) pasoFifo(conn, id, s.saldo, s.lotes, s.precio);
        if (std::any_of(s.lotes.begin(), s.lotes.end(), [](const LoteCompra& x) { return x.restante < 0; })) {
            if (!tx) tx.emplace(conn);
            borrarNegativos(conn, id, s.lotes);
        }
    }
    if (tx) tx->commit();
    return out;
}

}  // namespace

std::unordered_map<qint64, SaldoAlimento> Comprobar_Stock_Todos(db::Connection& conn, const QString& fechaTope) {
    if (!G().Stock_Fifo || diaTope(fechaTope)) return saldosTodos(conn, fechaTope);
    // The passes write from what is read: sums, lots and writes go in one
    // short write transaction, run again when another desk holds the database.
    std::unordered_map<qint64, SaldoAlimento> out;
    db::runTransaction(conn, [&] { out = saldosTodos(conn, fechaTope); });
    return out;
}

std::unordered_map<qint64, SaldoAlimento> Comprobar_Stock_Todos(const QString& fechaTope) {
    return Comprobar_Stock_Todos(feeds::conexionPrincipal(), fechaTope);
}

}  // namespace pellavo::stock

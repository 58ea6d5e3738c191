#include "stock/StockBalance.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/Prices.h"
#include "feeds/RecipeCalc.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pellavo::stock {

namespace {

// A stock balance is a figure of weight kept to four decimals, as the
// vouchers keep their quantities (Currency): the difference of its sums
// without a Double's drift past them (0,3 in and 0,1 + 0,2 out is 0, not
// -5,55e-17 shown as "-0").
double saldoExacto(double x) {
    const double r = std::nearbyint(x * 10000.0) / 10000.0;
    return r == 0 ? 0.0 : r;
}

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

double numeroStockBalance(const QVariant& v) { return v.isNull() || !v.isValid() ? 0.0 : v.toDouble(); }

QDate fechaDeStockBalance(const QVariant& v) {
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
        l.fechaCompra = fechaDeStockBalance(rs->value(3));
        l.stkFecha = numeroStockBalance(rs->value(4));
        l.stockCompra = numeroStockBalance(rs->value(5));
        l.restante = numeroStockBalance(rs->value(6));
        l.precioUni = numeroStockBalance(rs->value(7));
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

// Whether the FIFO pass would change anything: a head lot whose balance of
// the previous pass is not the balance now.
bool fifoMueve(double saldo, const std::vector<LoteCompra>& lotes) {
    const auto head = std::find_if(lotes.begin(), lotes.end(), [](const LoteCompra& l) { return l.restante > 0; });
    return head != lotes.end() && saldo != head->stkFecha;
}

// id -> sum, from a query grouped by id (first column the id).
using Sumas = std::unordered_map<qint64, double>;

Sumas sumasPorId(db::Connection& conn, const QString& sql, const db::Params& p) {
    Sumas out;
    auto rs = conn.open(sql, p, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) out[rs->value(0).toLongLong()] = numeroStockBalance(rs->value(1));
    return out;
}

double suma(const Sumas& m, qint64 id) {
    const auto it = m.find(id);
    return it == m.end() ? 0.0 : it->second;
}

QString marcas(qsizetype n) {
    QString out;
    for (qsizetype i = 0; i < n; ++i) out += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return out;
}

// Every load is tested against each run of trip ids in turn: past this many
// runs, looking each load's reading up is quicker.
constexpr qsizetype kTramosHasta = 8;
// Past this many repeated trips, or feeds loaded on them, summing every load
// through its trip is as quick.
constexpr qsizetype kRevisarHasta = 50;
constexpr qint64 kEnteroExacto = qint64(1) << 53;

// The loads of every feed as Comprobar_Stock counts them: through their trip
// reading, so a load whose reading is gone or that names no trip does not
// count and a reading stored twice counts its loads twice. Looking each
// load's reading up costs a search per load. Without a bound the trip ids
// are read instead (one pass over their index) as runs of consecutive whole
// numbers, and the loads are summed by feed in one pass over the covering
// index, keeping those whose trip id is a whole number inside a run: the
// same loads in the same order as through their readings. Only the feeds
// loaded on a trip stored more than once are summed again through their
// trips; trip ids that are not whole numbers, or too many runs, take the
// join for every feed.
Sumas cargasPorAlimento(db::Connection& conn, const std::optional<QDate>& tope) {
    const QString porViaje = QStringLiteral("select d.id_alim, sum(d.Kg_Real) from lectura_carga d, lectura_viajes p "
                                            "where p.id = d.id_viaje ");
    if (tope) return sumasPorId(conn, porViaje + QStringLiteral(" and p.fecha < ? group by d.id_alim"), {*tope});
    auto todoPorViaje = [&] { return sumasPorId(conn, porViaje + QStringLiteral(" group by d.id_alim"), {}); };

    struct Tramo {
        qint64 desde, hasta;
    };
    std::vector<Tramo> tramos;
    db::Params repetidos;
    {
        auto rs = conn.open(QStringLiteral("select id from lectura_viajes where id is not null order by id"), {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const QVariant v = rs->value(0);
            if (v.typeId() != QMetaType::Int && v.typeId() != QMetaType::LongLong) return todoPorViaje();
            const qint64 id = v.toLongLong();
            // Past 2^53 a trip id no longer survives round() as itself.
            if (id >= kEnteroExacto || id <= -kEnteroExacto) return todoPorViaje();
            if (!tramos.empty() && id == tramos.back().hasta) {
                if (repetidos.isEmpty() || repetidos.constLast().toLongLong() != id) repetidos << id;
            } else if (!tramos.empty() && id == tramos.back().hasta + 1) {
                tramos.back().hasta = id;
            } else {
                tramos.push_back({id, id});
            }
        }
    }
    if (tramos.empty()) return {};
    if (qsizetype(tramos.size()) > kTramosHasta || repetidos.size() > kRevisarHasta) return todoPorViaje();

    // The longest runs first: most loads stop at the first test. "+ 0" keeps
    // the engine on the feed index, in feed order, instead of the trip index.
    std::sort(tramos.begin(), tramos.end(),
              [](const Tramo& a, const Tramo& b) { return a.hasta - a.desde > b.hasta - b.desde; });
    QStringList dentro;
    db::Params limites;
    for (const Tramo& t : tramos) {
        dentro << QStringLiteral("id_viaje + 0 between ? and ?");
        limites << t.desde << t.hasta;
    }
    Sumas out = sumasPorId(conn,
                           QStringLiteral("select id_alim, sum(Kg_Real) from lectura_carga where (") +
                               dentro.join(QStringLiteral(" or ")) +
                               QStringLiteral(") and round(id_viaje) = id_viaje group by id_alim"),
                           limites);
    if (repetidos.isEmpty()) return out;

    db::Params alimentos;
    {
        auto rs = conn.open(QStringLiteral("select distinct id_alim from lectura_carga where id_viaje in (") +
                                marcas(repetidos.size()) + u')',
                            repetidos, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const QVariant v = rs->value(0);
            if (v.isNull() || !v.isValid()) return todoPorViaje();
            alimentos << v;
        }
    }
    if (alimentos.isEmpty()) return out;
    if (alimentos.size() > kRevisarHasta) return todoPorViaje();
    for (const QVariant& a : std::as_const(alimentos)) out.erase(a.toLongLong());
    const Sumas revisadas = sumasPorId(
        conn, porViaje + QStringLiteral(" and d.id_alim in (") + marcas(alimentos.size()) +
                  QStringLiteral(") group by d.id_alim"),
        alimentos);
    for (const auto& [id, kg] : revisadas) out[id] = kg;
    return out;
}

}  // namespace

void bloquearAlimentos(db::Connection& conn, std::vector<qint64> ids) {
    if (conn.engine() != db::Engine::MySql) return;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    ids.erase(std::remove_if(ids.begin(), ids.end(), [](qint64 id) { return id <= 0; }), ids.end());
    if (ids.empty()) return;
    db::Params p;
    for (qint64 id : ids) p << id;
    conn.open(QStringLiteral("select id from alimentos where id in (") + marcas(ids.size()) +
                  QStringLiteral(") order by id for update"),
              p, db::LockType::ReadOnly);
}

void bloquearTodosLosAlimentos(db::Connection& conn) {
    if (conn.engine() != db::Engine::MySql) return;
    conn.open(QStringLiteral("select id from alimentos order by id for update"), {}, db::LockType::ReadOnly);
}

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
        ingresos = numeroStockBalance(rs->value(0));
        precio = numeroStockBalance(rs->value(1));
    }
    if (idMezcla > 0) {
        ingresos += numeroStockBalance(conn.scalar(QStringLiteral("select sum(Kg_tot_Real) from Lectura_Viajes where "
                                                      "id_receta = ? and turno = 99 ") +
                                           fecha,
                                       params({idParam(idMezcla)})));
    }
    double egresos = numeroStockBalance(conn.scalar(QStringLiteral("select sum(cantidad) from movimientos_Stock m, "
                                                       "detalle_movimiento_stock d where m.id = d.id and "
                                                       "egreso = -1 ") +
                                            filtro + fecha,
                                        params(idp)));
    if (!sinCargas) {
        egresos += numeroStockBalance(conn.scalar(QStringLiteral("select sum(Kg_Real) from Lectura_Carga d, Lectura_Viajes p "
                                                     "where p.id = d.id_Viaje ") +
                                          filtro + fecha,
                                      params(idp)));
    }
    saldo = saldoExacto(ingresos - egresos);

    // A past balance is no consumption: bounded calls leave the lots alone.
    if (!G().Stock_Fifo || !(idAlimento > 0) || tope) return;
    const QVariant id = idParam(idAlimento);
    std::vector<LoteCompra> lotes =
        leerLotes(conn, QStringLiteral("where id_alim = ? and restante > 0 order by id"), {id});
    if (lotes.empty()) {
        conn.execute(QStringLiteral("delete from stock_compra where id_alim = ? and restante < 0 "), {id});
        return;
    }
    // Always inside the caller's runTransaction (the pass writes only then):
    // one run, as a savepoint.
    db::runTransaction(conn, [&] {
        pasoFifo(conn, qint64(idAlimento), saldo, lotes, precio);
        borrarNegativos(conn, qint64(idAlimento), lotes);
    });
}

}  // namespace

void saldoConPaso(db::Connection& conn, double idAlimento, double idConcentrado, double idMezcla, double& saldo,
                  const QString& fechaTope, double& precio, bool sinCargas) {
    if (G().Stock_Fifo && idAlimento > 0 && !diaTope(fechaTope))
        db::runTransaction(conn, [&] {
            bloquearAlimentos(conn, {qint64(idAlimento)});
            saldoYPaso(conn, idAlimento, idConcentrado, idMezcla, saldo, fechaTope, precio, sinCargas);
        });
    else
        saldoYPaso(conn, idAlimento, idConcentrado, idMezcla, saldo, fechaTope, precio, sinCargas);
}

void Comprobar_Stock(db::Connection& conn, double idAlimento, double idConcentrado, double idMezcla, double& saldo,
                     const QString& fechaTope, double& precio, bool sinCargas) {
    try {
        // The pass writes from what it reads: balance, lots and writes go in
        // one short write transaction, run again when another desk holds the
        // database.
        if (G().Stock_Fifo && idAlimento > 0 && !diaTope(fechaTope))
            db::runTransaction(conn, [&] {
                bloquearAlimentos(conn, {qint64(idAlimento)});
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

// The balances of every feed. With `escribir` false nothing is written: the
// result holds the lots as read, and `mueve` (when given) tells whether the
// FIFO pass has something to write. With `escribir` true the pass writes;
// the caller holds the write transaction.
std::unordered_map<qint64, SaldoAlimento> saldosTodos(db::Connection& conn, const QString& fechaTope, bool escribir,
                                                      bool* mueveAlguno = nullptr) {
    const std::optional<QDate> tope = diaTope(fechaTope);
    db::Params p;
    if (tope) p << *tope;

    // Stock-in and stock-out lines in one pass over the covering index.
    struct Vales {
        double ingresos = 0, precio = 0, egresos = 0;
    };
    std::unordered_map<qint64, Vales> vales;
    {
        // The quantities are Currency: the local file sums them exactly
        // (currency_sum), as it sums a bare column and the server its
        // DECIMAL.
        const QString sum = conn.engine() == db::Engine::Sqlite ? QStringLiteral("currency_sum")
                                                                : QStringLiteral("sum");
        auto rs = conn.open(QStringLiteral("select d.Id_Alim, %1(case when m.Ingreso = -1 then d.Cantidad end), "
                                           "avg(case when m.Ingreso = -1 then d.Precio_Uni end), "
                                           "%1(case when m.Egreso = -1 then d.Cantidad end) "
                                           "from Movimientos_Stock m, detalle_Movimiento_Stock d "
                                           "where m.id = d.id and (m.Ingreso = -1 or m.Egreso = -1) ")
                                    .arg(sum) +
                                (tope ? QStringLiteral(" and m.Fecha < ? ") : QString()) +
                                QStringLiteral(" group by d.Id_Alim"),
                            p, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            vales[rs->value(0).toLongLong()] = {numeroStockBalance(rs->value(1)), numeroStockBalance(rs->value(2)), numeroStockBalance(rs->value(3))};
    }
    const Sumas cargas = cargasPorAlimento(conn, tope);
    const Sumas mezclas = sumasPorId(conn,
                                     QStringLiteral("select id_receta, sum(kg_tot_real) from lectura_viajes "
                                                    "where turno = 99 ") +
                                         (tope ? QStringLiteral(" and fecha < ? ") : QString()) +
                                         QStringLiteral(" group by id_receta"),
                                     p);

    std::unordered_map<qint64, std::vector<LoteCompra>> lotes;
    leerLotes(conn, QStringLiteral("order by id_alim, id"), {}, &lotes);

    const bool fifo = G().Stock_Fifo && !tope;
    if (mueveAlguno) *mueveAlguno = false;
    std::unordered_map<qint64, SaldoAlimento> out;
    auto rs = conn.open(QStringLiteral("select id, alimento, concentrado, mezcla from alimentos"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const qint64 id = rs->value(0).toLongLong();
        const bool esAlimento = numeroStockBalance(rs->value(1)) != 0;
        const bool esMezcla = !esAlimento && numeroStockBalance(rs->value(2)) != 0 && numeroStockBalance(rs->value(3)) != 0;
        SaldoAlimento& s = out[id];
        const auto v = vales.find(id);
        const Vales vale = v == vales.end() ? Vales{} : v->second;
        double ing = vale.ingresos;
        s.precio = vale.precio;
        if (esMezcla) ing += suma(mezclas, id);
        const double egr = vale.egresos + suma(cargas, id);
        s.saldo = saldoExacto(ing - egr);
        auto l = lotes.find(id);
        if (l == lotes.end()) continue;
        s.lotes = std::move(l->second);
        if (!fifo || !esAlimento) continue;
        // A head lot already at the balance has nothing to move: no write.
        const bool mueve = fifoMueve(s.saldo, s.lotes);
        const bool negativos =
            std::any_of(s.lotes.begin(), s.lotes.end(), [](const LoteCompra& x) { return x.restante < 0; });
        if (!mueve && !negativos) continue;
        if (mueveAlguno) *mueveAlguno = true;
        if (!escribir) continue;
        if (mueve) pasoFifo(conn, id, s.saldo, s.lotes, s.precio);
        if (negativos || std::any_of(s.lotes.begin(), s.lotes.end(), [](const LoteCompra& x) { return x.restante < 0; }))
            borrarNegativos(conn, id, s.lotes);
    }
    return out;
}

}  // namespace

std::unordered_map<qint64, SaldoAlimento> Comprobar_Stock_Todos(db::Connection& conn, const QString& fechaTope) {
    if (!G().Stock_Fifo || diaTope(fechaTope)) return saldosTodos(conn, fechaTope, false);
    // Most openings find every head lot where it belongs: read without taking
    // the write lock, and stop there when nothing has to move.
    bool mueve = false;
    std::unordered_map<qint64, SaldoAlimento> out = saldosTodos(conn, fechaTope, false, &mueve);
    if (!mueve) return out;
    // The passes write from what is read: sums, lots and writes go again in
    // one short write transaction, run again when another desk holds the
    // database, so that no desk moves lots from a stale reading.
    db::runTransaction(conn, [&] {
        bloquearTodosLosAlimentos(conn);
        out = saldosTodos(conn, fechaTope, true);
    });
    return out;
}

std::unordered_map<qint64, SaldoAlimento> Comprobar_Stock_Todos(const QString& fechaTope) {
    return Comprobar_Stock_Todos(feeds::conexionPrincipal(), fechaTope);
}

}  // namespace pellavo::stock

// Stock balance of a feed, concentrate or mix, worked out from the stock
// vouchers, the mixes made (trips of turno 99) and the mixers' loads; with
// FIFO purchase lots on, a plain feed's call also advances its lots in
// stock_compra and may switch the feed's current price.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <unordered_map>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::stock {

// Comprobar_Stock: exactly one id slot is above 0 (feed for a plain feed,
// mix for a mix, concentrate for a concentrate). The mix slot adds the mixes
// made; only the feed slot runs the FIFO pass (current balances only: a
// date-bounded call leaves the lots alone). fechaTope "" = now, otherwise a
// date text ("dd/mm/yyyy" or ISO) and only movements strictly before it
// count. saldo is written only when the balance is complete; precio gets the
// plain average unit price of the stock-in lines, or a lot's price when this
// call used it up. With the pass, the balance, the lots and their writes go
// in one short write transaction (a savepoint inside the caller's), run
// again when another desk holds the database. Errors are shown (" Error n",
// "... en Procedimiento Comprobar_Stock") and not passed on; the outputs
// keep what they held.
void Comprobar_Stock(db::Connection& conn, double idAlimento, double idConcentrado, double idMezcla,
                     double& saldo, const QString& fechaTope, double& precio, bool sinCargas = false);
void Comprobar_Stock(double idAlimento, double idConcentrado, double idMezcla, double& saldo,
                     const QString& fechaTope, double& precio, bool sinCargas = false);  // Conexion_Principal

// The same balance and pass, for a caller that holds its own transaction
// and rolls back whole: errors go to the caller (VbError), nothing is shown.
void saldoConPaso(db::Connection& conn, double idAlimento, double idConcentrado, double idMezcla, double& saldo,
                  const QString& fechaTope, double& precio, bool sinCargas = false);

// Before a write transaction reads balances to write from them (a voucher
// save, the FIFO pass): on MariaDB, where plain reads inside a transaction
// see the snapshot taken at its first one, the feeds' rows are read for
// update, in id order, so that another desk doing the same waits here until
// this one commits and then reads balances that count it. Must come before
// the transaction's first plain read. Nothing on the local file, where the
// transaction's BEGIN IMMEDIATE holds the write lock. Ids of no feed (0 or
// less) lock nothing.
void bloquearAlimentos(db::Connection& conn, std::vector<qint64> ids);
// The same for every feed (a pass over all balances).
void bloquearTodosLosAlimentos(db::Connection& conn);

// One purchase lot of stock_compra.
struct LoteCompra {
    qint64 id = 0;
    qint64 idCompra = 0;
    QDate fechaCompra;
    double stkFecha = 0;
    double stockCompra = 0;
    double restante = 0;
    double precioUni = 0;
};

struct SaldoAlimento {
    double saldo = 0;
    double precio = 0;               // as Comprobar_Stock's price output
    std::vector<LoteCompra> lotes;   // every lot of the feed, by id, after the pass
};

// The balance of every row of alimentos at once, each through the slot of
// its kind (alimento -> feed, concentrado+mezcla -> mix, concentrado ->
// concentrate, none -> concentrate slot), from a few grouped queries that
// read the loads once. With Stock_Fifo on and no bound, the FIFO pass runs
// for every plain feed as Comprobar_Stock would: when no lot has to move
// nothing is written and no transaction begun; otherwise the balances are
// read again and the lots moved in one short write transaction, run again
// when another desk holds the database. Same numbers as one call per feed.
// Errors go to the caller (VbError); nothing is shown.
std::unordered_map<qint64, SaldoAlimento> Comprobar_Stock_Todos(db::Connection& conn,
                                                                const QString& fechaTope = {});
std::unordered_map<qint64, SaldoAlimento> Comprobar_Stock_Todos(const QString& fechaTope = {});  // Conexion_Principal

}  // namespace pellavo::stock

// The recount voucher of a space release: the stock of every feed and
// concentrate carried over the rows the release deletes.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QtGlobal>

namespace pellavo::db {
class Connection;
}

namespace pellavo::stock {

// Every feed and concentrate (by description) whose balance from the
// movements and loads dated strictly before cut is not 0 gets one line: the
// balance as it is (negative ones too), the unit price of the balance, and
// price x balance. Saved silently as a recount dated cut, described
// "Ajuste por Backup al dd/mm/yyyy" (the cut date). One batch balance for
// every feed. Returns the voucher's id, 0 when every balance is 0. Errors
// raise (VbError); the caller holds the transaction.
qint64 recuentoDeLiberacion(db::Connection& conn, const QDate& cut);

}  // namespace pellavo::stock

// The stock ledger's delete: whole vouchers with their purchase lots, or
// single voucher lines by their key with their own lot, in one transaction;
// and the reading of a voucher's stored kilogram total.
#pragma once
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QtGlobal>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::stock::ledger {

// Column of stock_compra that names the voucher line a lot was opened by.
inline const QString kLineaDelLote = QStringLiteral("id_linea");

struct Borrado {
    enum class Clase { Comprobante, Linea };
    Clase clase = Clase::Linea;
    qint64 idComprobante = 0;
    qint64 idLinea = 0;  // lines only
};

// What a delete removed; `fallido` names the first row that removed nothing
// (the transaction was then rolled back and nothing is gone).
struct ResultadoBorrado {
    int comprobantes = 0;
    int lineas = 0;
    int lotes = 0;
    QString fallido;
    bool ok() const { return fallido.isEmpty(); }
};

// Deletes in one transaction, in order: a voucher with its lines and every
// lot it opened (id_compra); a line by its key with the lot it opened (an
// older lot that names no line: the voucher's one lot of the line's feed and
// quantity), then the voucher's totals are summed again, or the voucher goes
// when no line is left. A row that removes nothing rolls the whole delete
// back. Another desk's lock runs it again whole; database errors roll back
// and are raised.
ResultadoBorrado eliminarDelLibro(db::Connection& conn, const std::vector<Borrado>& borrados);

// A voucher's kilogram total (TotKg) as the listing of all vouchers shows it,
// "#,##0" like every quantity. The total is text in two stored forms: the
// voucher saves keep the line grid's footer ("5.000,00 Kg"), a line deletion
// the plain sum ("5000,5"); both are read with the locale's marks (a plain
// sum with a decimal point too). A text that is neither is shown as it is
// stored, Null as nothing.
QString kgDelComprobante(const QVariant& totKg);

}  // namespace pellavo::stock::ledger

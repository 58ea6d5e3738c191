// Voucher numbering of the stock vouchers: the next automatic number of the
// recount or production sequence, and the duplicate-number warning.
#pragma once
#include <QtCore/QString>

namespace pellavo::db {
class Connection;
}

namespace pellavo::stock {

// Buscar_Numeros_Stock: the leading number of the newest-dated voucher of the
// sequence (recount, else production, else any; of equal dates the last
// entered) + 1, as plain decimal text ("1" when there is none); when that
// number is taken in the sequence already (a back-dated voucher), the
// highest number + 1. Callers show it as "00000000". Errors are shown
// ("... de Módulo Module1") and numero keeps what it held.
void Buscar_Numeros_Stock(db::Connection& conn, QString& numero, bool recuento, bool produccion);
void Buscar_Numeros_Stock(QString& numero, bool recuento, bool produccion);  // Conexion_Principal

// The same next number for the save that stores it, inside its transaction:
// the rows it is read from stay locked until the save ends (MariaDB; on the
// local file the save holds the write lock), so no two desks store the same
// number. Errors and overflow raise.
qint32 reservarNumeroStock(db::Connection& conn, bool recuento, bool produccion);

// Comprobar_Numeros_Stock: existe := whether a voucher of that kind (purchase,
// then recount, then production) has exactly this number; when it has, the
// warning "Ya existe un... con el mismo numero" is shown.
void Comprobar_Numeros_Stock(db::Connection& conn, const QString& numero, bool compra, bool recuento,
                             bool produccion, bool& existe);
void Comprobar_Numeros_Stock(const QString& numero, bool compra, bool recuento, bool produccion,
                             bool& existe);  // Conexion_Principal

}  // namespace pellavo::stock

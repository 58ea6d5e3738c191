#include "stock/StockNumbers.h"

#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/RecipeCalc.h"

#include <algorithm>
#include <limits>

namespace pellavo::stock {

namespace {
const QString kModulo = QStringLiteral("Module1");
}

namespace {

// The next number of a sequence: the leading number of the newest-dated
// voucher (of equal dates, the last entered) + 1; when a voucher of the
// sequence already carries that number (a back-dated one), the highest
// number + 1 instead. `bloquear` reads the rows for update on MariaDB: a
// second desk's save waits at this read until the first one commits, then
// reads its number too. On the local file the save's BEGIN IMMEDIATE holds
// the write lock already. Errors and overflow raise.
qint32 siguienteDeSecuencia(db::Connection& conn, bool recuento, bool produccion, bool bloquear) {
    QString filtro;
    if (recuento)
        filtro = QStringLiteral(" and recuento = -1 ");
    else if (produccion)
        filtro = QStringLiteral(" and produccion = -1 ");
    const bool paraGrabar = bloquear && conn.engine() == db::Engine::MySql;
    auto rs = conn.open(QStringLiteral("select n_operacion from movimientos_stock where id > 0 ") + filtro +
                            QStringLiteral(" order by fecha desc, id desc") +
                            (paraGrabar ? QStringLiteral(" for update") : QString()),
                        {}, db::LockType::ReadOnly);
    if (rs->eof()) return 1;
    auto leido = [&] {
        const QVariant v = rs->value(0);
        return CLng(Val(v.isNull() ? QString() : v.toString()));
    };
    const qint32 ultimo = leido();
    if (ultimo == std::numeric_limits<qint32>::max()) raise(err::Overflow);
    qint32 siguiente = ultimo + 1, mayor = ultimo;
    bool tomado = false;
    for (; !rs->eof(); rs->moveNext()) {
        const qint32 n = leido();
        mayor = std::max(mayor, n);
        tomado = tomado || n == siguiente;
    }
    if (!tomado) return siguiente;
    if (mayor == std::numeric_limits<qint32>::max()) raise(err::Overflow);
    return mayor + 1;
}

}  // namespace

void Buscar_Numeros_Stock(db::Connection& conn, QString& numero, bool recuento, bool produccion) {
    try {
        numero = QString::number(siguienteDeSecuencia(conn, recuento, produccion, false));
    } catch (const VbError& e) {
        ui::showError(errorEnModulo(e, QStringLiteral("Buscar_Numeros_Stock"), kModulo));
    }
}

qint32 reservarNumeroStock(db::Connection& conn, bool recuento, bool produccion) {
    return siguienteDeSecuencia(conn, recuento, produccion, true);
}

void Buscar_Numeros_Stock(QString& numero, bool recuento, bool produccion) {
    Buscar_Numeros_Stock(feeds::conexionPrincipal(), numero, recuento, produccion);
}

void Comprobar_Numeros_Stock(db::Connection& conn, const QString& numero, bool compra, bool recuento,
                             bool produccion, bool& existe) {
    existe = false;
    try {
        QString palabra, filtro;
        if (compra) {
            palabra = QStringLiteral("a compra");
            filtro = QStringLiteral(" and compra = -1 ");
        } else if (recuento) {
            palabra = QStringLiteral(" recuento");
            filtro = QStringLiteral(" and recuento = -1 ");
        } else if (produccion) {
            palabra = QStringLiteral("a produccion");
            filtro = QStringLiteral(" and produccion = -1 ");
        }
        auto rs = conn.open(QStringLiteral("select n_operacion from movimientos_stock where n_operacion = ? ") + filtro,
                            {numero}, db::LockType::ReadOnly);
        if (!rs->eof()) {
            rs.reset();
            ui::MsgBox(QStringLiteral("Ya existe un") + palabra + QStringLiteral(" con el mismo numero"),
                       ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("ya existe esta numeracion"));
            existe = true;
        }
    } catch (const VbError& e) {
        ui::showError(errorEnModulo(e, QStringLiteral("Comprobar_Numeros_Stock"), kModulo));
    }
}

void Comprobar_Numeros_Stock(const QString& numero, bool compra, bool recuento, bool produccion, bool& existe) {
    Comprobar_Numeros_Stock(feeds::conexionPrincipal(), numero, compra, recuento, produccion, existe);
}

}  // namespace pellavo::stock

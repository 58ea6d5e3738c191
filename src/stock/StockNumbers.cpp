#include "stock/StockNumbers.h"

#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/RecipeCalc.h"

#include <limits>

namespace pellavo::stock {

namespace {
const QString kModulo = QStringLiteral("Module1");
}

void Buscar_Numeros_Stock(db::Connection& conn, QString& numero, bool recuento, bool produccion) {
    try {
        QString filtro;
        if (recuento)
            filtro = QStringLiteral(" and recuento = -1 ");
        else if (produccion)
            filtro = QStringLiteral(" and produccion = -1 ");
        auto rs = conn.open(QStringLiteral("select n_operacion from movimientos_stock where id > 0 ") + filtro +
                                QStringLiteral(" order by fecha desc "),
                            {}, db::LockType::ReadOnly);
        if (rs->eof()) {
            numero = QStringLiteral("1");
            return;
        }
        const QVariant v = rs->value(0);
        const qint32 ultimo = CLng(Val(v.isNull() ? QString() : v.toString()));
        if (ultimo == std::numeric_limits<qint32>::max()) raise(err::Overflow);
        numero = QString::number(ultimo + 1);
    } catch (const VbError& e) {
        ui::showError(errorEnModulo(e, QStringLiteral("Buscar_Numeros_Stock"), kModulo));
    }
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

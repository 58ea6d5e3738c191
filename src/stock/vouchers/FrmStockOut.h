// "Egreso de Stock por Recuento": one stock-out voucher (a recount that lowers
// the stock, numbered in the recount sequence) entered or corrected.
#pragma once
#include "stock/vouchers/FrmComprobante.h"

namespace pellavo::stock::vouchers {

class FrmStockOut : public FrmComprobante {
    Q_OBJECT
public:
    explicit FrmStockOut(QWidget* parent = nullptr);

    void CmdGrabar_Click() override;
    void CmdCancelar_Click() override;

protected:
    QString nombrePantalla() const override { return QStringLiteral("FrmStockOut"); }
    bool numeroDeCompra() const override { return false; }
    void comprobarNumero(const QString& numero) override;
    void mostrarCabecera(const Comprobante& c) override;
    void antesDeCargar() override;
};

}  // namespace pellavo::stock::vouchers

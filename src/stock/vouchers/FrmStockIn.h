// "Ingreso de Stock": one stock-in voucher (purchase, recount or
// production) entered or corrected. The dispatch sets the dynamic property
// "Opcion" ("Compra", "Recuento", "Produccion") and the screen selects that
// kind as a click on its button would.
#pragma once
#include "stock/vouchers/FrmComprobante.h"

class QRadioButton;

namespace pellavo::stock::vouchers {

class FrmStockIn : public FrmComprobante {
    Q_OBJECT
public:
    explicit FrmStockIn(QWidget* parent = nullptr);

    int VarMost = 0;  // 1 = silent: the save asks nothing and closes the screen

    QRadioButton* OptCompra = nullptr;
    QRadioButton* OptRec = nullptr;
    QRadioButton* OptProd = nullptr;

    void OptCompra_Click();
    void OptRec_Click();
    void OptProd_Click();
    // Selects a kind as a click on its button does.
    void elegirClase(Clase clase);
    Clase claseElegida() const;

    void CmdGrabar_Click() override;
    void CmdCancelar_Click() override;

protected:
    QString nombrePantalla() const override { return QStringLiteral("FrmStockIn"); }
    bool numeroDeCompra() const override;
    void comprobarNumero(const QString& numero) override;
    void mostrarCabecera(const Comprobante& c) override;
    bool event(QEvent* event) override;
    // The kinds the user's profile refuses stay greyed: the screen opened
    // for one kind does not become a way into another.
    void antesDeCargar() override;

private:
    void proponerNumero(bool recuento, bool produccion);
};

}  // namespace pellavo::stock::vouchers

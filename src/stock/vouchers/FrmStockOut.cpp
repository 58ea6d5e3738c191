/*
 * Fills in what the shared voucher form leaves open for stock-out. Loading and clearing both
 * propose a number from the same sequence, and saving runs a check, a question, the write and then
 * the notices. A VbError in saving or clearing is shown with the procedure's name and leaves the
 * screen open.
 */
#include "stock/vouchers/FrmStockOut.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include "core/ui/Messages.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/controls/MaskedEdit.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"
#include "feeds/RecipeCalc.h"
#include "stock/StockNumbers.h"

namespace pellavo::stock::vouchers {

FrmStockOut::FrmStockOut(QWidget* parent)
    : FrmComprobante(QStringLiteral("Egreso de Stock por Recuento"),
                     QStringLiteral("Descripcion de operacion de Egreso"), parent) {
    setObjectName(QStringLiteral("FrmStockOut"));
    Label6->setText(QStringLiteral("N° de Operacion:"));
    m_cabeceraDerecha->hide();
}

void FrmStockOut::antesDeCargar() { proponerNumeroSiguiente(siguienteNumero(feeds::conexionPrincipal(), true, false)); }

void FrmStockOut::comprobarNumero(const QString& numero) {
    bool existe = false;
    Comprobar_Numeros_Stock(feeds::conexionPrincipal(), numero, false, true, false, existe);
}

void FrmStockOut::mostrarCabecera(const Comprobante& c) { ponerNumero(c.numero); }

void FrmStockOut::CmdCancelar_Click() {
    try {
        // The number is fetched before any field is touched, so a VbError from the query leaves
        // the typed voucher on screen as it was.
        const QString n = siguienteNumero(feeds::conexionPrincipal(), true, false);
        DT->setValue(QDate::currentDate());
        Setear_Report();
        proponerNumeroSiguiente(n);
        TxtDesc->clear();
    } catch (const VbError& e) {
        ui::showError(errorEnProcedimiento(e, QStringLiteral("CmdCancelar_Click")), this);
    }
}

void FrmStockOut::CmdGrabar_Click() {
    if (!revisarAntesDeGrabar()) return;
    const bool modificar = VarAm == QLatin1String("modificar");
    if (ui::MsgBox(modificar ? QStringLiteral("¿Desea modificar los datos?") : QStringLiteral("¿Desea guardar los datos?"),
                   ui::Buttons::YesNo, ui::Icon::Question, QStringLiteral("Grabar"), this) != ui::Answer::Yes)
        return;
    // Taken once, after the user agrees, so the write and the notice below work from the same
    // values.
    const Comprobante c = comprobante();
    QString grabado;
    try {
        grabarEgreso(feeds::conexionPrincipal(), c, &grabado);
    } catch (const VbError& e) {
        ui::showError(errorEnProcedimiento(e, QStringLiteral("CmdGrabar_Click")), this);
        return;
    }
    // Saved: nothing is left to lose while its notices are up.
    Modifico = 0;
    // The number on screen was only a proposal; grabado brings back the one reported by the save.
    if (c.numeroAutomatico) avisarNumeroGrabado(c.numero, grabado);
    // A correction ends here; a new voucher goes on to clear the screen for the next one.
    if (modificar) {
        close();
        return;
    }
    ui::MsgBox(QStringLiteral("Comprobante Registrado Correctamente"), ui::Buttons::Ok, ui::Icon::Information,
               QStringLiteral("Comprobante Guardado"), this);
    CmdCancelar_Click();
}

}  // namespace pellavo::stock::vouchers

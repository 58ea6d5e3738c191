#include "stock/vouchers/FrmStockIn.h"

#include <QtCore/QEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include "core/ui/Messages.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/controls/MaskedEdit.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"
#include "feeds/RecipeCalc.h"
#include "stock/StockNumbers.h"
#include "users/Access.h"

namespace pellavo::stock::vouchers {

namespace {
const QString kMascaraCompra = QStringLiteral("####-########");
const QString kRemito = QStringLiteral("Remito N°:");
const QString kOperacion = QStringLiteral("N de Operacion:");
}  // namespace

FrmStockIn::FrmStockIn(QWidget* parent)
    : FrmComprobante(QStringLiteral("Ingreso de Stock"), QStringLiteral("Descripcion de operacion de Ingreso"),
                     parent) {
    setObjectName(QStringLiteral("FrmStockIn"));
    auto* opciones = new QVBoxLayout(m_cabeceraDerecha);
    opciones->setContentsMargins(0, 0, 0, 0);
    OptCompra = new QRadioButton(QStringLiteral("Compra"), m_cabeceraDerecha);
    OptRec = new QRadioButton(QStringLiteral("Recuento"), m_cabeceraDerecha);
    OptProd = new QRadioButton(QStringLiteral("Produccion"), m_cabeceraDerecha);
    OptCompra->setObjectName(QStringLiteral("OptCompra"));
    OptRec->setObjectName(QStringLiteral("OptRec"));
    OptProd->setObjectName(QStringLiteral("OptProd"));
    for (QRadioButton* b : {OptCompra, OptRec, OptProd}) opciones->addWidget(b);
    OptCompra->setChecked(true);
    Label6->setText(kRemito);
    TxtComp->setMask(kMascaraCompra);
    connect(OptCompra, &QRadioButton::clicked, this, [this] { OptCompra_Click(); });
    connect(OptRec, &QRadioButton::clicked, this, [this] { OptRec_Click(); });
    connect(OptProd, &QRadioButton::clicked, this, [this] { OptProd_Click(); });
}

bool FrmStockIn::event(QEvent* e) {
    if (e->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "Opcion") {
        // The ribbon's kind: the screen loads first, as on any first touch.
        Form_Load();
        const QString o = property("Opcion").toString();
        if (o.compare(QLatin1String("Recuento"), Qt::CaseInsensitive) == 0)
            elegirClase(Clase::Recuento);
        else if (o.compare(QLatin1String("Produccion"), Qt::CaseInsensitive) == 0)
            elegirClase(Clase::Produccion);
        else if (o.compare(QLatin1String("Compra"), Qt::CaseInsensitive) == 0)
            elegirClase(Clase::Compra);
    }
    return FrmComprobante::event(e);
}

void FrmStockIn::antesDeCargar() {
    if (VarMost != 0) return;
    OptCompra->setEnabled(users::tieneAcceso(QStringLiteral("compra")));
    OptRec->setEnabled(users::tieneAcceso(QStringLiteral("recuento")));
    OptProd->setEnabled(users::tieneAcceso(QStringLiteral("produccion")));
}

void FrmStockIn::elegirClase(Clase clase) {
    switch (clase) {
    case Clase::Compra:
        OptCompra->setChecked(true);
        OptCompra_Click();
        break;
    case Clase::Recuento:
        OptRec->setChecked(true);
        OptRec_Click();
        break;
    case Clase::Produccion:
        OptProd->setChecked(true);
        OptProd_Click();
        break;
    }
}

Clase FrmStockIn::claseElegida() const {
    if (OptCompra->isChecked()) return Clase::Compra;
    if (OptRec->isChecked()) return Clase::Recuento;
    return Clase::Produccion;
}

bool FrmStockIn::numeroDeCompra() const { return OptCompra->isChecked(); }

void FrmStockIn::OptCompra_Click() {
    Label6->setText(kRemito);
    TxtComp->setMask(QString());
    TxtComp->setValue(QString());
    TxtComp->setMask(kMascaraCompra);
}

void FrmStockIn::proponerNumero(bool recuento, bool produccion) {
    proponerNumeroSiguiente(siguienteNumero(feeds::conexionPrincipal(), recuento, produccion));
}

void FrmStockIn::OptRec_Click() {
    Label6->setText(kOperacion);
    proponerNumero(true, false);
}

void FrmStockIn::OptProd_Click() {
    Label6->setText(kOperacion);
    proponerNumero(false, true);
}

void FrmStockIn::comprobarNumero(const QString& numero) {
    bool existe = false;
    Comprobar_Numeros_Stock(feeds::conexionPrincipal(), numero, OptCompra->isChecked(), OptRec->isChecked(),
                            OptProd->isChecked(), existe);
}

void FrmStockIn::mostrarCabecera(const Comprobante& c) {
    // The stored kind, without emptying the box or proposing a number.
    OptCompra->setChecked(c.clase == Clase::Compra);
    OptRec->setChecked(c.clase == Clase::Recuento);
    OptProd->setChecked(c.clase == Clase::Produccion);
    if (c.clase == Clase::Compra) {
        Label6->setText(kRemito);
        TxtComp->setMask(kMascaraCompra);
        TxtComp->setValue(c.numero);
    } else {
        Label6->setText(kOperacion);
        ponerNumero(c.numero);
    }
}

void FrmStockIn::CmdCancelar_Click() {
    try {
        DT->setValue(QDate::currentDate());
        Setear_Report();
        if (OptCompra->isChecked())
            OptCompra_Click();
        else
            proponerNumero(OptRec->isChecked(), OptProd->isChecked());
        TxtDesc->clear();
    } catch (const VbError& e) {
        ui::showError(errorEnProcedimiento(e, QStringLiteral("CmdCancelar_Click")), this);
    }
}

void FrmStockIn::CmdGrabar_Click() {
    if (!revisarAntesDeGrabar()) return;
    const bool modificar = VarAm == QLatin1String("modificar");
    const QString titulo = QStringLiteral("Grabar");
    if (!modificar) {
        if (VarMost == 0) {
            bool existe = false;
            Comprobar_Numeros_Stock(feeds::conexionPrincipal(), TxtComp->value(), OptCompra->isChecked(),
                                    OptRec->isChecked(), OptProd->isChecked(), existe);
            const ui::Answer a =
                existe ? ui::MsgBox(QStringLiteral("recuerde que si continua duplicar este numero, ¿Desea guardar "
                                                   "los datos de todo modos?"),
                                    ui::Buttons::YesNo, ui::Icon::Exclamation, titulo, this)
                       : ui::MsgBox(QStringLiteral("¿Desea guardar los datos?"), ui::Buttons::YesNo,
                                    ui::Icon::Question, titulo, this);
            if (a != ui::Answer::Yes) return;
        }
    } else if (ui::MsgBox(QStringLiteral("¿Desea modificar los datos?"), ui::Buttons::YesNo, ui::Icon::Question,
                          titulo, this) != ui::Answer::Yes) {
        return;
    }
    Comprobante c = comprobante();
    c.clase = claseElegida();
    QString grabado;
    try {
        grabarIngreso(feeds::conexionPrincipal(), c, &grabado);
    } catch (const VbError& e) {
        ui::showError(errorEnProcedimiento(e, QStringLiteral("CmdGrabar_Click")), this);
        return;
    }
    // Saved: nothing is left to lose while its notices are up.
    Modifico = 0;
    if (c.numeroAutomatico) avisarNumeroGrabado(c.numero, grabado);
    if (modificar || VarMost != 0) {
        close();
        return;
    }
    ui::MsgBox(QStringLiteral("Comprobante Registrado Correctamente"), ui::Buttons::Ok, ui::Icon::Information,
               QStringLiteral("Comprobante Guardado"), this);
    CmdCancelar_Click();
}

}  // namespace pellavo::stock::vouchers

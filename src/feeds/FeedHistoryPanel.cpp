#include "feeds/FeedHistoryPanel.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/RecipeCalc.h"

namespace pellavo::feeds {

namespace {

const QString kJoin = QStringLiteral(
    " from prescripcion p, prescripcion_alimentos a where p.fecha >= ? and p.fecha < ? "
    "and p.id = a.id_prescripcion and a.id_alim = ? and a.Tipo = ?");

// A number typed in a box ("." a decimal mark too).
bool leerNumero(const QString& text, double& out) {
    const std::optional<double> v = readTypedNumber(text);
    if (v) out = *v;
    return v.has_value();
}

}  // namespace

FeedHistoryPanel::FeedHistoryPanel(const QString& tipo, const QString& screen, QWidget* parent)
    : QGroupBox(QStringLiteral("Historial de Precios y Materia Seca por el Alimento seleccionado"), parent),
      m_tipo(tipo), m_screen(screen) {
    setObjectName(QStringLiteral("FRMatSec"));
    LblAlim = new QLabel(QStringLiteral("Alimento:"), this);
    DtDesde = new ui::DatePicker(this);
    DtHasta = new ui::DatePicker(this);
    CmdVer = new QPushButton(QStringLiteral("Ver"), this);
    PushButton1 = new QPushButton(QStringLiteral("X"), this);
    ReportH = new ui::ReportGrid(this);
    // Edits here would never be stored: the grid is read-only.
    ReportH->setAllowEdit(false);
    txtPrecio = new QLineEdit(this);
    TxtMs = new QLineEdit(this);
    cmdModif = new QPushButton(QStringLiteral("Modificar"), this);
    const QDate hoy = QDate::currentDate();
    DtDesde->setValue(hoy.addMonths(-6));
    DtHasta->setValue(hoy);

    auto* lay = new QGridLayout(this);
    lay->addWidget(LblAlim, 0, 0, 1, 3);
    lay->addWidget(PushButton1, 0, 3, Qt::AlignRight);
    lay->addWidget(new QLabel(QStringLiteral("Fecha desde:"), this), 1, 0);
    lay->addWidget(DtDesde, 1, 1);
    lay->addWidget(new QLabel(QStringLiteral("Fecha hasta:"), this), 1, 2);
    lay->addWidget(DtHasta, 1, 3);
    lay->addWidget(CmdVer, 2, 3);
    lay->addWidget(ReportH, 3, 0, 1, 4);
    auto* box = new QGroupBox(QStringLiteral("Puede modificar el Precio y la Ms del Alimento seleccionado entre las fechas"),
                              this);
    auto* boxLay = new QGridLayout(box);
    boxLay->addWidget(new QLabel(QStringLiteral("Precio:"), box), 0, 0);
    boxLay->addWidget(txtPrecio, 0, 1);
    boxLay->addWidget(new QLabel(QStringLiteral("MS:"), box), 0, 2);
    boxLay->addWidget(TxtMs, 0, 3);
    boxLay->addWidget(cmdModif, 0, 4);
    boxLay->addWidget(new QLabel(QStringLiteral("Nota: solo modifica si hay un valor ingresado"), box), 1, 0, 1, 5);
    lay->addWidget(box, 4, 0, 1, 4);

    connect(CmdVer, &QPushButton::clicked, this, [this] { CmdHisMS(); });
    connect(PushButton1, &QPushButton::clicked, this, &QWidget::hide);
    connect(cmdModif, &QPushButton::clicked, this, &FeedHistoryPanel::cmdModif_Click);
}

void FeedHistoryPanel::CmdHisMS(qint64 idItem) {
    try {
        ReportH->clearRecords();
        ReportH->clearColumns();
        const char* captions[] = {"Nro Prescripcion", "Fecha", "Precio", "MS"};
        for (int i = 0; i < 4; ++i) {
            ui::ReportColumn* c = ReportH->addColumn(i, QString::fromLatin1(captions[i]), 40, true);
            c->setAlignment((i == 1 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        }
        qint64 id = idItem;
        if (id == 0) emit needItem(id);
        if (id != 0) G().Id_Alimento_Historial = id;
        auto rs = conexionPrincipal().open(
            QStringLiteral("select p.id, p.fecha, a.precio, a.MS, a.nombre") + kJoin + QStringLiteral(" order by p.fecha desc"),
            {DtDesde->value(), DtHasta->value().addDays(1), G().Id_Alimento_Historial, m_tipo}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            LblAlim->setText(QStringLiteral("Alimento: ") + rs->value(4).toString());
            const QVariant f = rs->value(1);
            const QDate dia = f.typeId() == QMetaType::QDateTime ? f.toDateTime().date() : f.toDate();
            ReportH->addRecord({rs->value(0).toString(), dia.toString(QStringLiteral("dd/MM/yyyy")),
                                Format(rs->value(2), QStringLiteral("0.00")), Format(rs->value(3), QStringLiteral("0.00"))});
        }
        ReportH->populate();
    } catch (const VbError& e) {
        ReportH->populate();
        ui::MsgBox(e.description() + QStringLiteral(" en procedimiento CmdHisMS "), ui::Buttons::Ok, ui::Icon::Critical,
                   QStringLiteral("Error ") + QString::number(e.number()), this);
    }
}

void FeedHistoryPanel::cmdModif_Click() {
    if (ui::MsgBox(QStringLiteral("Esta a punto de modificar el historial de precio que se muestra en la grilla, "
                                  "¿esta seguro?"),
                   ui::Buttons::YesNo, ui::Icon::Question, kProgramTitle, this) != ui::Answer::Yes)
        return;
    const QString precioTxt = txtPrecio->text().trimmed();
    const QString msTxt = TxtMs->text().trimmed();
    if (precioTxt.isEmpty() && msTxt.isEmpty()) {
        ui::MsgBox(QStringLiteral("No se modifico nada por que no hay valores  en el cuadro de texto Precio y/o MS"),
                   ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
        return;
    }
    double precio = 0, ms = 0;
    if (!precioTxt.isEmpty() && (!leerNumero(precioTxt, precio) || precio < 0)) {
        ui::MsgBox(QStringLiteral("El precio ingresado no es válido: ") + precioTxt, ui::Buttons::Ok,
                   ui::Icon::Exclamation, kProgramTitle, this);
        return;
    }
    if (!msTxt.isEmpty() && (!leerNumero(msTxt, ms) || ms < 0 || ms > 1)) {
        ui::MsgBox(QStringLiteral("La materia seca debe ser un número entre 0 y 1: ") + msTxt, ui::Buttons::Ok,
                   ui::Icon::Exclamation, kProgramTitle, this);
        return;
    }
    try {
        db::Connection& conn = conexionPrincipal();
        const QString lineas = QStringLiteral(
            " where id_alim = ? and Tipo = ? and id_prescripcion in "
            "(select id from prescripcion where fecha >= ? and fecha < ?)");
        const db::Params rango{G().Id_Alimento_Historial, m_tipo, DtDesde->value(), DtHasta->value().addDays(1)};
        db::runTransaction(conn, [&] {
            if (!precioTxt.isEmpty())
                conn.execute(QStringLiteral("update prescripcion_alimentos set precio = ?") + lineas,
                             db::Params{precio} + rango);
            if (!msTxt.isEmpty())
                conn.execute(QStringLiteral("update prescripcion_alimentos set MS = ?") + lineas,
                             db::Params{ms} + rango);
        });
    } catch (const VbError& e) {
        ui::showError(errorInProcedure(e, QStringLiteral("cmdModif_Click"), m_screen, InProcedureTitle::Program), this);
        return;
    }
    CmdHisMS();
}

}  // namespace pellavo::feeds

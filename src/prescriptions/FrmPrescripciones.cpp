/*
 * Shows a window with a date range and a tree grid of the prescriptions stored within it. When the
 * program shows it, showEvent runs Form_Load, which sets the default dates and calls Cargar, so
 * the window opens with a fresh query; the "Cargar" button repeats just the query with the dates
 * on screen. One dialog object is reused through instancia(). Export and printing go through two
 * callbacks that receive the window itself, so they work on whatever the grid holds at that
 * moment.
 */
#include "prescriptions/FrmPrescripciones.h"

#include <QtCore/QPointer>
#include <memory>
#include <QtGui/QShowEvent>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "prescriptions/PrescriptionSheet.h"
#include "prescriptions/PrescriptionTree.h"
#include "printing/AnalysisOutput.h"
#include "core/ui/FormKit.h"

namespace pellavo::prescriptions {

namespace {
const QString kScreenFrmPrescripciones = QStringLiteral("FrmPrescripciones");
constexpr int kTwipsFrmPrescripciones = 15;
}  // namespace

FrmPrescripciones::FrmPrescripciones(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreenFrmPrescripciones);
    setWindowTitle(QStringLiteral("Prescripciones Enviadas"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    // The sizes are in twips, and dividing by 15 gives pixels: 906 wide by 695 high.
    resize(13590 / kTwipsFrmPrescripciones, 10425 / kTwipsFrmPrescripciones);

    auto* root = new QVBoxLayout(this);
    FrFechas = new QGroupBox(this);
    FrFechas->setObjectName(QStringLiteral("FrFechas"));
    auto* fl = new QHBoxLayout(FrFechas);
    DTdesde = new ui::DatePicker(FrFechas);
    DTdesde->setObjectName(QStringLiteral("DTdesde"));
    DThasta = new ui::DatePicker(FrFechas);
    DThasta->setObjectName(QStringLiteral("DThasta"));
    CmdVer = new QPushButton(QStringLiteral("Cargar"), FrFechas);
    CmdVer->setObjectName(QStringLiteral("CmdVer"));
    auto* label5 = new QLabel(QStringLiteral("Desde:"), FrFechas);
    label5->setObjectName(QStringLiteral("Label5"));
    auto* label7 = new QLabel(QStringLiteral("Hasta:"), FrFechas);
    label7->setObjectName(QStringLiteral("Label7"));
    fl->addWidget(label5);
    fl->addWidget(DTdesde);
    fl->addWidget(label7);
    fl->addWidget(DThasta);
    fl->addWidget(CmdVer);
    auto* top = new QHBoxLayout;
    top->addWidget(FrFechas);
    top->addStretch(1);
    root->addLayout(top);

    Report = new ui::ReportGrid(this);
    Report->setObjectName(QStringLiteral("Report"));
    root->addWidget(Report, 1);
    // A child of the window but in no layout, and hidden, so it takes no room beside the visible
    // grid.
    Reportt = new ui::ReportGrid(this);
    Reportt->setObjectName(QStringLiteral("Reportt"));
    Reportt->hide();

    auto* botones = new QHBoxLayout;
    const ui::BotonesPie pie = ui::botonesPie(this, botones);
    CmdExportar = pie.exportar;
    CmdImprimir = pie.imprimir;
    cmdsalir = pie.salir;
    root->addLayout(botones);

    FrEspere = new ui::WaitFrame(this);
    FrEspere->setObjectName(QStringLiteral("FrEspere"));
    FrEspere->hide();

    exportar = [](FrmPrescripciones& w) { exportarPrescripciones(w); };
    printing::OutputSettings salida;
    salida.printScreen = QStringLiteral("FrmRecetas");
    salida.printErrorStyle = printing::PrintErrorStyle::InProcedure;
    auto out = std::make_shared<printing::AnalysisOutput>(this, salida);
    // The lambda keeps its own copy of the shared pointer, so the output object lives as long as
    // this callback is set.
    imprimir = [out](FrmPrescripciones& w) { out->imprimirGrilla(*w.Report, QStringLiteral("Prescripciones")); };

    connect(CmdVer, &QPushButton::clicked, this, &FrmPrescripciones::CmdVer_Click);
    connect(cmdsalir, &QPushButton::clicked, this, &QDialog::reject);
    connect(CmdExportar, &QPushButton::clicked, this, [this] {
        // Tested at click time, so a callback replaced or cleared after construction takes effect
        // without a new connect.
        if (exportar) exportar(*this);
        else ui::MsgBox(ui::kScreenNotAvailable, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, this);
    });
    connect(CmdImprimir, &QPushButton::clicked, this, [this] {
        if (imprimir) imprimir(*this);
        else ui::MsgBox(ui::kScreenNotAvailable, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, this);
    });
}

// QPointer turns null when the owner destroys the dialog, so the next call builds a new one
// instead of returning a dangling pointer. A hidden dialog is moved to the new owner, with its
// flags passed again because setParent() without them would turn it into an embedded child. A
// visible one stays put, since setParent() hides the widget.
FrmPrescripciones* FrmPrescripciones::instancia(QWidget* owner) {
    static QPointer<FrmPrescripciones> unica;
    if (!unica) unica = new FrmPrescripciones(owner);
    else if (unica->parentWidget() != owner && !unica->isVisible()) unica->setParent(owner, unica->windowFlags());
    return unica;
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored. Skipping them keeps the dates the user picked.
void FrmPrescripciones::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) Form_Load();
}

void FrmPrescripciones::Form_Load() {
    // Read once, so both ends of the range agree even around midnight. On 15 March the range is 8
    // to 15 March.
    const QDate hoy = QDate::currentDate();
    DTdesde->setValue(hoy.addDays(-7));
    DThasta->setValue(hoy);
    Cargar();
}

void FrmPrescripciones::Cargar() {
    try {
        columnasArbol(*Report);
        Report->populate();
        Consulta q;
        // Both days included, whatever the time of day stored with the date.
        q.filtro = QStringLiteral("p.fecha >= ? and p.fecha < ?");
        // The values follow the order of the placeholders. With 8 and 15 March the bounds are 8
        // and 16 March, so a row stamped 15 March 18:30 still matches.
        q.params = {DTdesde->value(), DThasta->value().addDays(1)};
        q.conCabezas = true;
        agregarPrescripciones(*Report, *G().Conexion_Principal, q, FrEspere);
        Report->populate();
        FrEspere->hide();
    } catch (const VbError& e) {
        // The exception skipped the normal hide, and the wait frame has to go before the message
        // box appears.
        FrEspere->hide();
        ui::showError(e, QStringLiteral("Cargar"), kScreenFrmPrescripciones, this);
    }
}

}  // namespace pellavo::prescriptions

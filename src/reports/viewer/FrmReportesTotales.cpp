// The report window's group totals and column total settings: the grid's
// grouping notification and the pass of T1, the summary view, the audit of
// a row's day, the column menu and the equation frame.
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "audit/FrmAuditoria.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/DraggableFrame.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "reports/viewer/ColumnTotals.h"
#include "reports/viewer/FrmReportes.h"
#include "reports/viewer/GroupTotals.h"
#include "core/ui/EventWaits.h"

namespace pellavo::reports {

namespace {

// Works on a grid that is already filled. A grouping notification clears the old total rows and
// arms T1, whose pass adds new ones, then equation footers, the chart and, when ticked, the
// summary view. The column menu acts on Columna_Menu, which grid clicks keep up to date; it
// changes a column's mode or opens the equation frame, then offers to run the report again.
// Message boxes run their own event loop, so the window can be gone when one returns.
const QString kPantallaReportes = QStringLiteral("FrmReportes");

void errorDeMenu(const VbError& e, const QString& procedimiento, QWidget* parent) {
    ui::showError(errorInProcedure(e, procedimiento, kPantallaReportes, InProcedureTitle::Program), parent);
}

}  // namespace

// Needs the grid, timers, menu and frame to exist already. Each call adds a further set of
// connections, so a second call would make every handler run twice per signal.
void FrmReportes::conectarTotales() {
    // The equation frame lies over the grid: its caption band must hide it.
    FrEcu()->setAutoFillBackground(true);
    ui::ReportGrid* g = Report();
    connect(g, &ui::ReportGrid::columnArrangementChanged, this,
            [this](int columna, int codigo) { Report_Notificacion(columna, codigo); });
    // Header and cell clicks both record the column, because the menu actions carry none of their
    // own and read Columna_Menu when triggered.
    connect(g, &ui::ReportGrid::columnClick, this, [this](int columna) { Columna_Menu = columna; });
    connect(g, &ui::ReportGrid::itemClick, this, [this](int, int columna) { Columna_Menu = columna; });
    connect(g, &ui::ReportGrid::mouseDown, this, [this](Qt::MouseButton boton, Qt::KeyboardModifiers, QPoint) {
        // popup() takes global coordinates and returns at once; the chosen action arrives later
        // through its triggered signal.
        if (boton == Qt::RightButton) mnu()->popup(QCursor::pos());
    });
    connect(g, &ui::ReportGrid::rowDoubleClick, this, [this](int fila, int columna) { Report_RowDblClick(fila, columna); });
    connect(T1(), &QTimer::timeout, this, [this] { T1_Timer(); });
    connect(Ch(), &QCheckBox::clicked, this, [this] { Ch_Click(); });
    connect(mnusum(), &QAction::triggered, this, [this] { mnusum_Click(); });
    connect(mnuprom(), &QAction::triggered, this, [this] { mnuprom_Click(); });
    connect(mnuecu(), &QAction::triggered, this, [this] { mnuecu_Click(); });
    connect(CmdSel(), &QPushButton::clicked, this, [this] { CmdSel_Click(); });
    connect(PushButton2(), &QToolButton::clicked, this, [this] { PushButton2_Click(); });
}

// ---------------------------------------------------------------------------
// Group totals.

// The fill has grouped the grid by Columna_Grupo: the same steps as the
// grid's own notification.
void FrmReportes::Agrupar_Por_Columna() {
    Report_Notificacion(Columna_Grupo, ui::reportreason::ColumnGrouped);
}

// Other notification codes are ignored. When no list entry carries the column, the list keeps its
// selection.
void FrmReportes::Report_Notificacion(int columna, int codigo) {
    if (codigo != ui::reportreason::ColumnGrouped) return;
    Columna_Grupo = columna;
    // The list's first entry, "Sin Agrupar", carries 0 as well.
    for (int i = 1; i < CmbColum()->count(); ++i)
        if (CmbColum()->itemData(i).toInt() == columna) {
            CmbColum()->setCurrentIndex(i);
            break;
        }
    quitarTotalesGrupales(*Report());
    Report()->populate();
    // Starting a running timer restarts it, so several notifications less than 300 ms apart end in
    // one pass.
    T1()->start(300);
}

void FrmReportes::T1_Timer() {
    // Stopped first so that the timer cannot fire again while the pass lets events through or
    // shows a box.
    T1()->stop();
    ui::ReportGrid& g = *Report();
    g.populate();
    // The grouping may have been taken away since the timer was armed; then there are no totals to
    // add and the chart is left alone.
    if (g.groupColumnCount() == 0) return;
    ui::WaitFrame* espera = FrEspere();
    try {
        espera->setValue(0);
        espera->setMaximum(g.rowCount());
        espera->showInFront();
        // Lets the wait frame paint, while holding back clicks and keys that could change the grid
        // in the middle of the pass.
        ui::letEventsThrough(QEventLoop::ExcludeUserInputEvents);
        // A group whose cells fail shows the first failure once, not one box
        // per group; the others keep their rows.
        std::optional<VbError> primero;
        ReglasTotales reglas;
        if (Resultado_Cortado) reglas.titulo = kTotalGrupalParcial;
        agregarTotalesGrupales(g, reglas, [&](const VbError& e) {
            if (!primero) primero = e;
        });
        g.populate();
        espera->setValue(espera->maximum());
        espera->hide();
        if (primero) {
            // The box can outlive the window. If it was destroyed meanwhile, g and every member
            // are gone, so the pass must end here.
            const QPointer<FrmReportes> self(this);
            ui::showError(errorInProcedure(*primero, QStringLiteral("Consultar_Child"), kPantallaReportes,
                                           InProcedureTitle::Program),
                          this);
            if (!self) return;
        }
        if (CmbColum()->currentText() != kSinAgrupar) calcularPiesEcuacion(g);
    } catch (const VbError& e) {
        g.populate();
        espera->hide();
        ui::showError(e, QStringLiteral("T1_Timer"), QStringLiteral("FrmAuditoria"), this);
        return;
    }
    // Drawn after the totals and before the summary view, which rearranges the grid.
    Graficar_Reporte();
    if (Ch()->isChecked()) Agrupar_Columna();
}

void FrmReportes::Ch_Click() {
    if (Ch()->isChecked()) Agrupar_Columna();
    else CmdVer_Click();
}

void FrmReportes::Agrupar_Columna() {
    ui::ReportGrid& g = *Report();
    // The grouping column's caption as the grid shows it (the list holds the
    // result's names, markers included).
    QString columna = CmbColum()->currentText();
    // Entry 0 is skipped because its data is 0 as well and would look up the column with item
    // index 0. If the grid has no such column, the list's text is used.
    if (CmbColum()->currentIndex() > 0)
        if (const ui::ReportColumn* c = g.columnByItemIndex(CmbColum()->currentData().toInt())) columna = c->caption();
    // On false nothing more is done, and Columna_Grupo keeps its value.
    if (!vistaResumida(g, columna)) return;
    Columna_Grupo = 0;
    g.populate();
}

void FrmReportes::Report_RowDblClick(int fila, int) { rowDoubleClicked(*Report(), fila, this); }

// ---------------------------------------------------------------------------
// Column total settings.

void FrmReportes::preguntarActualizar() {
    // CmdVer_Click runs only if the window survived the question. Callers make this their last
    // step, as they may not touch members afterwards.
    const QPointer<FrmReportes> self(this);
    if (ui::MsgBox(QStringLiteral("¿Desea actualizar la grilla?"), ui::Buttons::YesNo, ui::Icon::Question,
                   ui::kDefaultTitle, this) == ui::Answer::Yes &&
        self)
        CmdVer_Click();
}

// Does nothing while Columna_Menu is 0, which is also its starting value. The mode is set before
// ListY is reloaded, since that list is read from the grid's column modes.
void FrmReportes::cambiarModo(int icono, const QString& procedimiento) {
    if (Columna_Menu == 0) return;
    try {
        fijarModoColumna(*Report(), Columna_Menu, icono);
        Cargar_Columnas_Grafico(true);
        preguntarActualizar();
    } catch (const VbError& e) {
        errorDeMenu(e, procedimiento, this);
    }
}

void FrmReportes::mnusum_Click() { cambiarModo(icono::Suma, QStringLiteral("mnusum_Click")); }

void FrmReportes::mnuprom_Click() { cambiarModo(icono::Promedio, QStringLiteral("mnuprom_Click")); }

void FrmReportes::mnuecu_Click() {
    if (Columna_Menu == 0) return;
    try {
        ui::ReportGrid& y = *ReportY();
        // Rows and columns are rebuilt on every opening, so text typed earlier but not accepted is
        // dropped.
        y.clearRecords();
        y.clearColumns();
        ui::ReportColumn* columna = y.addColumn(0, QStringLiteral("Columna"), 50, true);
        // Names stay read-only because CmdSel_Click compares them with the grid's columns to tell
        // whether the rows still apply.
        columna->setEditable(false);
        ui::ReportColumn* calculo = y.addColumn(1, QStringLiteral("Calculo"), 50, true);
        calculo->setEditable(true);
        for (const FilaEcuacion& f : filasEcuacion(*Report())) y.addRecord({f.columna, f.calculo});
        y.setAllowEdit(true);
        y.populate();
        FrEcu()->show();
        FrEcu()->raise();
        FrEcu()->setFocus();
    } catch (const VbError& e) {
        errorDeMenu(e, QStringLiteral("mnuecue_Click"), this);
    }
}

void FrmReportes::CmdSel_Click() {
    ui::ReportGrid& g = *Report();
    ui::ReportGrid& y = *ReportY();
    // The frame's rows name the columns they were made for: after an option
    // switch they belong to columns the grid no longer has.
    const std::vector<FilaEcuacion> actuales = filasEcuacion(g);
    // With 5 rows in the frame and 4 columns now, this is false at once and the loop is skipped.
    // With equal counts, the first differing name ends it.
    bool vigente = y.recordCount() == int(actuales.size());
    for (int i = 0; vigente && i < y.recordCount(); ++i) vigente = y.record(i)->text(0) == actuales[size_t(i)].columna;
    if (!vigente) {
        FrEcu()->hide();
        ui::MsgBox(QStringLiteral("Las columnas del reporte cambiaron: vuelva a abrir la ecuación desde el menú de la "
                                  "columna"),
                   ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, this);
        return;
    }
    QStringList calculos;
    for (int i = 0; i < y.recordCount(); ++i) {
        const ui::ReportItem* it = y.record(i)->itemOrNull(1);
        // A missing cell still adds an empty text, so that entry i keeps belonging to row i.
        calculos << (it ? it->value().toString() : QString());
    }
    // Nothing is stored or applied while one of them does not fit.
    if (const std::optional<int> largo = ecuacionDemasiadoLarga(calculos)) {
        ui::MsgBox(textoEcuacionLarga(*largo), ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, this);
        return;
    }
    try {
        // Stored before the grid is touched: if this fails, the grid is unchanged and the frame
        // stays open with the typed equations.
        guardarEcuaciones(conexionPrincipal(), Id_Reporte, Opcion_Elegida, calculos);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CmdSel_Click"), kPantallaReportes, this);
        return;
    }
    FrEcu()->hide();
    aplicarEcuaciones(g, Columna_Menu, calculos);
    Cargar_Columnas_Grafico(true);
    preguntarActualizar();
}

void FrmReportes::PushButton2_Click() { FrEcu()->hide(); }

}  // namespace pellavo::reports

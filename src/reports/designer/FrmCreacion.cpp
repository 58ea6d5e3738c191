/*
 * Runs a dialog that lists the stored reports and edits one of them. Page 0 of a stack holds the
 * list and page 1 the editor; selecting a row already loads its definition into the hidden editor,
 * so \"Modificar\" merely turns the page. m_idReporte and m_soloLectura say which report may be
 * acted on and how, m_modo and m_idPadre what a save will do. setLoaded derives the button states
 * from them and must follow a change to either of the first two. The constructor only builds
 * controls, and Form_Load fills the list.
 */
#include "reports/designer/FrmCreacion.h"

#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <map>
#include <vector>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/DraggableFrame.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"
#include "core/ui/FormKit.h"
#include "reports/designer/OptionTab.h"
#include "reports/designer/ReadOnlySql.h"
#include "reports/designer/ReportCopy.h"
#include "reports/designer/ReportTextFile.h"
#include "reports/designer/ReportWait.h"

namespace pellavo::reports {

namespace {

// Serves both as the dialog's object name and as the screen name given with errors.
const QString kScreen = QStringLiteral("FrmCreacion");

// Columns of the report list.
constexpr int kColId = 0;
// These numbers are also the positions of the values passed to addRecord and addChild, so a
// reordering must change both.
constexpr int kColNombre = 1;
// Hidden column that carries the icon number as text, from which loadRow sets the scroll bar.
constexpr int kColIco = 2;
constexpr int kColSubir = 3;

// Icon id of the list's upload buttons: outside the report icon numbers.
constexpr int kIconoSubir = 0x10000 + 11;

// The common answer of the sharing buttons when no hook is installed. It returns void, so callers
// can leave with it in one statement.
void notAvailable(QWidget* owner) {
    ui::MsgBox(ui::kScreenNotAvailable, ui::Buttons::Ok, ui::Icon::Information, ui::kDefaultTitle, owner);
}

// "Archivos de Texto (*.txt)": the caption already names its pattern.
QString filtroArchivos() { return kFiltroArchivos.section(QLatin1Char('|'), 0, 0); }

QIcon reportIcon(int number) { return ui::programIcon(ui::ImageSet::Menu, number); }

}  // namespace

// One set of hooks for the whole program, created on first use, so it can be filled before any
// window exists. The handlers test a hook before calling it, and an unset one leads to
// notAvailable.
SharingHooks& sharingHooks() {
    static SharingHooks hooks;
    return hooks;
}

FrmCreacion::FrmCreacion(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreen);
    setWindowTitle(QStringLiteral("Crear Reportes"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The designed 15555 x 10485 twips, brought within a 1024 x 768 screen.
    setFixedSize(1000, 700);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);

    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MenuBar"));
    Mnu = menuBar->addMenu(QStringLiteral("Cortar y Pegar"));
    Mnu->setObjectName(QStringLiteral("Mnu"));
    mnuCopiar = Mnu->addAction(QStringLiteral("Copiar"));
    mnuCopiar->setObjectName(QStringLiteral("mnuCopiar"));
    MnuPegar = Mnu->addAction(QStringLiteral("Pegar"));
    MnuPegar->setObjectName(QStringLiteral("MnuPegar"));
    MnuPegarN = Mnu->addAction(QStringLiteral("Pegar como nuevo reporte"));
    MnuPegarN->setObjectName(QStringLiteral("MnuPegarN"));
    // Pasting needs a copied report, so both entries stay off until mnuCopiar_Click has stored
    // one.
    MnuPegar->setEnabled(false);
    MnuPegarN->setEnabled(false);
    connect(mnuCopiar, &QAction::triggered, this, [this] { mnuCopiar_Click(); });
    connect(MnuPegar, &QAction::triggered, this, [this] { MnuPegar_Click(); });
    connect(MnuPegarN, &QAction::triggered, this, [this] { MnuPegarN_Click(); });
    root->setMenuBar(menuBar);

    // The list and the editing frame take the whole form in turn.
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages, 1);
    auto* listPage = new QWidget;
    buildList(listPage);
    m_pages->addWidget(listPage);
    auto* editPage = new QWidget;
    buildEditor(editPage);
    m_pages->addWidget(editPage);
    // Built after the list so that it lies above the list's controls. As a child of the list page
    // it disappears together with that page when the editor is shown.
    buildServerFrame(listPage);

    // A child of the dialog rather than of a page, so it can be shown over either one.
    FrEspere = new ui::WaitFrame(this);
    FrEspere->hide();

    // Needs the buttons and the label made by buildList, hence its place at the end.
    setLoaded(false);
}

// Defined here, where ReadOnlySql is a complete type, as the unique_ptr that owns the runner
// requires for deletion.
FrmCreacion::~FrmCreacion() = default;

void FrmCreacion::buildList(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);

    FrTodos = new QGroupBox(QStringLiteral("Listado de reportes creados"), page);
    FrTodos->setObjectName(QStringLiteral("FrTodos"));
    auto* fv = new QVBoxLayout(FrTodos);
    Report = new ui::ReportGrid(FrTodos);
    Report->setObjectName(QStringLiteral("Report"));
    // Export takes all the selected rows, while the editor shows just one of them;
    // Cargar_Detalle_Reporte decides which.
    Report->setMultipleSelection(true);
    Report->setAllowEdit(false);
    Report->setAllowUserGrouping(false);
    Report->setHeaderMenuEnabled(false);
    // A report is picked by its name.
    ui::nombresEnSuLugar(Report);
    {
        ui::ReportGrid::UpdateScope scope(*Report);
        auto* id = Report->addColumn(kColId, QStringLiteral("ID"), 70, true);
        id->setAutoSize(false);
        auto* nombre = Report->addColumn(kColNombre, QStringLiteral("Nombre"), 100, true);
        nombre->setTreeColumn(true);
        auto* ico = Report->addColumn(kColIco, QStringLiteral("ICO"), 0, false);
        ico->setVisible(false);
        auto* subir = Report->addColumn(kColSubir, QStringLiteral("Subir"), 52, false);
        subir->setAutoSize(false);
        // With sorting and grouping off, the rows stay in the order in which Cargar_Reportes adds
        // them, children beneath their parent.
        for (int p = 0; p < Report->columnCount(); ++p) {
            Report->column(p)->setEditable(false);
            Report->column(p)->setSortable(false);
            Report->column(p)->setGroupable(false);
        }
    }
    // The theme's upload symbol is preferred; menu image 11 stands in where the theme has none.
    Report->setIcon(kIconoSubir, QIcon::fromTheme(QStringLiteral("cloud-upload"), reportIcon(11)));
    fv->addWidget(Report, 1);

    auto* files = new QHBoxLayout;
    CmdExpor = ui::boton(FrTodos, "CmdExpor", QStringLiteral("Exportar"));
    CmdImpo = ui::boton(FrTodos, "CmdImpo", QStringLiteral("Importar"));
    CmdEnviar = ui::boton(FrTodos, "CmdEnviar", QStringLiteral("Servidor"));
    files->addWidget(CmdExpor);
    files->addWidget(CmdImpo);
    files->addStretch(1);
    files->addWidget(CmdEnviar);
    fv->addLayout(files);
    v->addWidget(FrTodos, 1);

    LblSoloLectura = new QLabel(page);
    LblSoloLectura->setObjectName(QStringLiteral("LblSoloLectura"));
    LblSoloLectura->setWordWrap(true);
    LblSoloLectura->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
    LblSoloLectura->hide();
    v->addWidget(LblSoloLectura);

    auto* bottom = new QHBoxLayout;
    auto* buttons = new QGroupBox(page);
    buttons->setObjectName(QStringLiteral("GroupBox1"));
    auto* bh = new QHBoxLayout(buttons);
    cmdagregar = ui::boton(buttons, "cmdagregar", QStringLiteral("Nuevo"));
    cmdborrar = ui::boton(buttons, "cmdborrar", QStringLiteral("Eliminar"));
    CmdModificar = ui::boton(buttons, "CmdModificar", QStringLiteral("Modificar"));
    CmdSub = ui::boton(buttons, "CmdSub", QStringLiteral("Sub- Reporte"));
    for (QPushButton* b : {cmdagregar, cmdborrar, CmdModificar, CmdSub}) bh->addWidget(b);
    bottom->addWidget(buttons);
    bottom->addStretch(1);
    cmdsalir = ui::boton(page, "cmdsalir", QStringLiteral("Salir"));
    bottom->addWidget(cmdsalir, 0, Qt::AlignBottom);
    v->addLayout(bottom);

    connect(Report, &ui::ReportGrid::itemButtonClick, this,
            [this](int row, int column, int) { Report_ItemButtonClick(row, column); });
    // Moving through the list with the keyboard selects rows without a mouse event, so the release
    // of a key reloads the definition too.
    connect(Report, &ui::ReportGrid::keyUp, this, [this](int, Qt::KeyboardModifiers) { Cargar_Detalle_Reporte(); });
    connect(Report, &ui::ReportGrid::mouseUp, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint pos) { listMouseUp(b, pos); });
    connect(CmdExpor, &QPushButton::clicked, this, [this] { CmdExpor_Click(); });
    connect(CmdImpo, &QPushButton::clicked, this, [this] { CmdImpo_Click(); });
    connect(CmdEnviar, &QPushButton::clicked, this, [this] { CmdEnviar_Click(); });
    connect(cmdagregar, &QPushButton::clicked, this, [this] { cmdagregar_Click(); });
    connect(cmdborrar, &QPushButton::clicked, this, [this] { cmdborrar_Click(); });
    connect(CmdModificar, &QPushButton::clicked, this, [this] { CmdModificar_Click(); });
    connect(CmdSub, &QPushButton::clicked, this, [this] { CmdSub_Click(); });
    connect(cmdsalir, &QPushButton::clicked, this, [this] { cmdsalir_Click(); });
}

void FrmCreacion::buildEditor(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    FrAdd = new QGroupBox(QStringLiteral("Nuevo Reporte"), page);
    FrAdd->setObjectName(QStringLiteral("FrAdd"));
    v->addWidget(FrAdd);
    auto* fv = new QVBoxLayout(FrAdd);

    auto* head = new QHBoxLayout;
    auto* nameLabel = new QLabel(QStringLiteral("Nombre del Reporte:"), FrAdd);
    nameLabel->setObjectName(QStringLiteral("Label1"));
    head->addWidget(nameLabel);
    TxtNombre = new QLineEdit(FrAdd);
    TxtNombre->setObjectName(QStringLiteral("TxtNombre"));
    head->addWidget(TxtNombre, 1);

    Fr2 = new QGroupBox(QStringLiteral("Icono del Reporte"), FrAdd);
    Fr2->setObjectName(QStringLiteral("Fr2"));
    auto* ih = new QHBoxLayout(Fr2);
    ih->setContentsMargins(6, 2, 6, 2);
    Scrol = new QScrollBar(Qt::Horizontal, Fr2);
    Scrol->setObjectName(QStringLiteral("Scrol"));
    // The value doubles as the icon number, so the range starts at 1 and not at 0.
    Scrol->setRange(1, kIconosReporte);
    Scrol->setSingleStep(1);
    Scrol->setPageStep(10);
    Scrol->setFixedWidth(120);
    ih->addWidget(Scrol);
    PicIco = new QLabel(Fr2);
    PicIco->setObjectName(QStringLiteral("PicIco"));
    PicIco->setFixedSize(34, 34);
    PicIco->setAlignment(Qt::AlignCenter);
    ih->addWidget(PicIco);
    head->addWidget(Fr2);

    CmdGrabar = ui::boton(FrAdd, "CmdGrabar", QStringLiteral("Guardar Reporte"));
    cmdcancelar = ui::boton(FrAdd, "cmdcancelar", QStringLiteral("Cancelar"));
    head->addWidget(CmdGrabar);
    head->addWidget(cmdcancelar);
    fv->addLayout(head);

    TabControl1 = new QTabWidget(FrAdd);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    // Tab k and element k of a definition's opciones belong together; loadRow and cmdgrabar_Click
    // rely on that. Only the caption counts from 1, so index 0 reads \"Opcion 1\".
    for (int k = 0; k < kOpciones; ++k) {
        m_tabs[size_t(k)] = new OptionTab(k, TabControl1);
        TabControl1->addTab(m_tabs[size_t(k)], QStringLiteral("Opcion %1").arg(k + 1));
    }
    fv->addWidget(TabControl1, 1);

    connect(Scrol, &QScrollBar::valueChanged, this, [this] { Scrol_Change(); });
    connect(CmdGrabar, &QPushButton::clicked, this, [this] { cmdgrabar_Click(); });
    connect(cmdcancelar, &QPushButton::clicked, this, [this] { cmdcancelar_Click(); });
    // setRange moved the bar to 1 before the signal was connected, so the first picture has to be
    // drawn by hand.
    Scrol_Change();
}

void FrmCreacion::buildServerFrame(QWidget* page) {
    auto* frame = new ui::DraggableFrame(QStringLiteral("Reportes disponibles en el servidor Quorbit"), page);
    FrReportes = frame;
    FrReportes->setObjectName(QStringLiteral("FrReportes"));
    FrReportes->setAutoFillBackground(true);
    // The frame is in no layout, which leaves it free to be dragged. It starts inside the 1000 x
    // 700 form, reaching to 840 across and 500 down.
    FrReportes->setGeometry(140, 60, 700, 440);
    auto* v = new QVBoxLayout(FrReportes);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    PushButton3 = ui::boton(FrReportes, "PushButton3", QStringLiteral("X"));
    PushButton3->setFixedWidth(28);
    top->addWidget(PushButton3);
    v->addLayout(top);
    ReportWeb = new ui::ReportGrid(FrReportes);
    ReportWeb->setObjectName(QStringLiteral("ReportWeb"));
    v->addWidget(ReportWeb, 1);
    auto* bh = new QHBoxLayout;
    CmdDescargar = ui::boton(FrReportes, "CmdDescargar", QStringLiteral("Descargar"));
    CmdSubir = ui::boton(FrReportes, "CmdSubir", QStringLiteral("Subir"));
    CmdSubir->hide();
    PushButton1 = ui::boton(FrReportes, "PushButton1", QStringLiteral("Salir"));
    bh->addWidget(CmdDescargar);
    bh->addWidget(CmdSubir);
    bh->addStretch(1);
    bh->addWidget(PushButton1);
    v->addLayout(bh);
    FrReportes->hide();

    // Both closing buttons only hide the frame, so the grid and its contents are kept for the next
    // time it is shown.
    connect(PushButton3, &QPushButton::clicked, FrReportes, &QWidget::hide);
    connect(PushButton1, &QPushButton::clicked, FrReportes, &QWidget::hide);
    connect(CmdDescargar, &QPushButton::clicked, this, [this] { CmdDescargar_Click(); });
    connect(CmdSubir, &QPushButton::clicked, this, [this] { CmdSubir_Click(); });
}

QString FrmCreacion::Modo_Edicion() const {
    switch (m_modo) {
    case Modo::Agregar: return QStringLiteral("agregar");
    case Modo::Modificar: return QStringLiteral("modificar");
    case Modo::Sub: return QStringLiteral("sub");
    case Modo::Ninguno: break;
    }
    return {};
}

// Created when the first definition is loaded, so opening the list alone needs no runner; later
// loads reuse it.
ReadOnlySql& FrmCreacion::runner() {
    if (!m_runner) m_runner = std::make_unique<ReadOnlySql>(conexionPrincipal());
    return *m_runner;
}

void FrmCreacion::Form_Load() {
    m_pages->setCurrentIndex(0);
    Cargar_Reportes();
}

// Reads all the rows first and builds the grid afterwards, since a child may come before its
// parent in name order. A failure is reported here and does not reach the caller.
void FrmCreacion::Cargar_Reportes() {
    struct Fila {
        qint64 id;
        QString nombre, icono;
    };
    try {
        Report->clearRecords();
        // Every report at once, by name; children under their top-level
        // parent in the same order. Deeper reports are not shown.
        std::vector<Fila> top;
        // Keyed by the parent's id; each vector keeps the name order of the query.
        std::map<qint64, std::vector<Fila>> hijos;
        {
            auto rs = conexionPrincipal().open(
                QStringLiteral("select Id, Nombre, Icono, Hijo from reportes order by Nombre, Id"), {},
                db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                Fila f{rs->value(0).toLongLong(), rs->value(1).toString(), rs->value(2).toString()};
                const QVariant hijo = rs->value(3);
                // Hijo holds the id of the parent, and Null marks a top-level report. A row with
                // Id 7 and Hijo 3 goes beneath report 3; if 3 is itself a child, row 7 is never
                // looked up and stays out of the list.
                if (hijo.isNull()) top.push_back(std::move(f));
                else hijos[hijo.toLongLong()].push_back(std::move(f));
            }
        }
        FrEspere->setCaption(ui::WaitFrame::defaultCaption());
        // Progress counts top-level reports only, in step with the outer loop below; children do
        // not advance it.
        FrEspere->setMaximum(int(top.size()));
        FrEspere->setValue(0);
        FrEspere->showInFront();

        // Gives a row the button in its ID cell that opens the report. The icon number is also the
        // button's id, and its picture is registered with the grid the first time that number
        // appears. Text that is no number gets the id -1, so the row still has a button to click.
        auto fill = [this](ui::ReportRecord* rec, const Fila& f) {
            bool ok = false;
            const int icono = f.icono.trimmed().toInt(&ok);
            if (ok) {
                if (Report->icon(icono).isNull()) Report->setIcon(icono, reportIcon(icono));
                rec->item(kColId)->addButton(icono);
            } else {
                rec->item(kColId)->addButton(-1);
            }
        };
        int hechos = 0;
        for (const Fila& f : top) {
            ui::ReportRecord* rec = Report->addRecord({f.id, f.nombre, f.icono, QString()});
            fill(rec, f);
            // Added in this loop and not in fill, so children carry no upload button.
            rec->item(kColSubir)->addButton(kIconoSubir);
            const auto it = hijos.find(f.id);
            if (it != hijos.end())
                for (const Fila& h : it->second) fill(rec->addChild({h.id, h.nombre, h.icono, QString()}), h);
            FrEspere->setValue(++hechos);
        }
        FrEspere->hide();
        Report->populate();
        Report->expandAll();
    } catch (const VbError& e) {
        // Hidden before the message, which waits for an answer and would otherwise keep the wait
        // frame on screen.
        FrEspere->hide();
        ui::showError(e, QStringLiteral("Cargar_Reportes"), kScreen, this);
    }
}

// Gives 0 for a row without a record, which callers treat as no report.
qint64 FrmCreacion::rowId(int row) const {
    const ui::ReportRecord* rec = Report->row(row).record();
    return rec ? rec->item(kColId)->value().toLongLong() : 0;
}

QList<qint64> FrmCreacion::selectedIds() const {
    QList<qint64> ids;
    // Rows for which rowId gives 0 are left out, so the list holds report ids only.
    for (int r : Report->selectedRows())
        if (const qint64 id = rowId(r)) ids << id;
    return ids;
}

// Deleting needs just an id, while modifying and adding a child also need a complete, writable
// definition. With id 5 and loaded false, as after a failed read, \"Eliminar\" is on and the other
// two are off.
void FrmCreacion::setLoaded(bool loaded) {
    // A read-only definition is deleted, never modified nor made a parent.
    const bool modifica = loaded && m_idReporte != 0 && m_soloLectura.isEmpty();
    cmdborrar->setEnabled(m_idReporte != 0);
    CmdModificar->setEnabled(modifica);
    CmdSub->setEnabled(modifica);
    LblSoloLectura->setText(m_soloLectura);
    LblSoloLectura->setVisible(!m_soloLectura.isEmpty());
}

// Repeats the check behind the disabled buttons, because the button in a row's ID cell calls
// CmdModificar_Click directly whatever their state.
bool FrmCreacion::modificable() {
    if (m_soloLectura.isEmpty()) return true;
    ui::MsgBox(m_soloLectura, ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, this);
    return false;
}

// Clears the texts and the read-only reason but leaves m_idReporte alone; callers set that
// themselves and then call setLoaded. With icono false the scroll bar keeps its place, which suits
// loadRow because it sets the icon itself.
void FrmCreacion::resetEditor(bool icono) {
    TxtNombre->clear();
    if (icono) Scrol->setValue(1);
    for (OptionTab* t : m_tabs) t->limpiar();
    m_soloLectura.clear();
}

// Raises on failure and leaves the message to its two callers, which word it differently.
void FrmCreacion::loadRow(int row) {
    const ui::ReportRecord* rec = Report->row(row).record();
    if (!rec) pellavo::raise(err::InvalidProcedureCall);
    const qint64 id = rec->item(kColId)->value().toLongLong();
    const QString nombre = rec->text(kColNombre);
    // Empty or non-numeric text gives 0, which the scroll bar brings up to 1, so such a report
    // shows the first icon.
    const int icono = rec->item(kColIco)->value().toString().trimmed().toInt();

    // Nothing of an earlier report stays: on a failure below the editor is
    // empty, Id_Reporte is this row's report and only "Eliminar" acts on it.
    resetEditor(false);
    m_idReporte = id;
    setLoaded(false);
    TxtNombre->setText(nombre);
    Scrol->setValue(icono);
    // The options' columns are prepared under the report read's time limit
    // and the wait frame's "Cancelar".
    const ReportDefinition def = [&] {
        // Lives only inside the lambda, so the wait ends when the read returns or raises, before
        // the tabs are filled or an error is shown.
        const ReportWait espera(runner(), *FrEspere, true);
        return cargarReporte(conexionPrincipal(), id, nombre, icono,
                             [this](const QString& sql) { return runner().columns(sql); });
    }();
    for (int k = 0; k < kOpciones; ++k) m_tabs[size_t(k)]->mostrar(def.opciones[size_t(k)]);
    // Set before setLoaded, which reads it to decide on the buttons and the warning label.
    m_soloLectura = def.soloLectura;
    setLoaded(true);
}

// Runs after a key or mouse button is released over the list and brings the editor in line with
// the selection, whatever was on show before.
void FrmCreacion::Cargar_Detalle_Reporte() {
    const QList<int> rows = Report->selectedRows();
    if (rows.isEmpty()) {
        // Nothing selected: nothing on show, nothing to act on.
        resetEditor(false);
        m_idReporte = 0;
        setLoaded(false);
        return;
    }
    try {
        // Several rows selected end on the last one in display order.
        loadRow(rows.last());
    } catch (const VbError& e) {
        // Only the tabs are emptied. The id set by loadRow stays, so a report whose definition
        // cannot be read can still be deleted.
        for (OptionTab* t : m_tabs) t->limpiar();
        // These two errors are passed over without a message: the tabs stay empty and
        // \"Modificar\" stays disabled.
        if (e.number() == err::InvalidPropertyValue || e.number() == err::AdoSyntax) return;
        // Ended by closing the window: it closes, with nothing to say.
        if (e.number() == err::ReadCancelled && FrEspere->closeAsked()) return;
        ui::MsgBox(QStringLiteral("Error ") + QString::number(e.number()) + QStringLiteral(" (") + e.description() +
                       QStringLiteral(") en procedimiento Click"),
                   ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral(" Error ") + QString::number(e.number()), this);
    }
}

void FrmCreacion::Report_ItemButtonClick(int row, int column) {
    if (column == kColId) {
        try {
            // The clicked row need not be the one on show, so it is loaded first. A failed load
            // returns before the editor is opened.
            loadRow(row);
        } catch (const VbError& e) {
            for (OptionTab* t : m_tabs) t->limpiar();
            ui::showError(e, QStringLiteral("Report_ItemButtonClick"), kScreen, this);
            return;
        }
        CmdModificar_Click();
    } else if (column == kColSubir) {
        // Uploads the row's report; the report on show stays as it is.
        const qint64 id = rowId(row);
        if (!sharingHooks().subir) return notAvailable(this);
        sharingHooks().subir(*this, id);
    }
}

void FrmCreacion::cmdagregar_Click() {
    // A new definition: the editor no longer shows a stored report, so
    // nothing may act on the one loaded before.
    resetEditor(true);
    m_idReporte = 0;
    setLoaded(false);
    m_pages->setCurrentIndex(1);
    TxtNombre->setFocus();
    // The mode is what cmdgrabar_Click goes by to choose between adding, adding a child and
    // rewriting.
    m_modo = Modo::Agregar;
}

// Loads nothing: the controls already hold the definition put there by loadRow, so a report must
// have been loaded before.
void FrmCreacion::CmdModificar_Click() {
    if (!modificable()) return;
    m_pages->setCurrentIndex(1);
    TxtNombre->setFocus();
    m_modo = Modo::Modificar;
}

void FrmCreacion::CmdSub_Click() {
    // A child starts as a copy of the definition on show.
    if (!modificable()) return;
    m_pages->setCurrentIndex(1);
    TxtNombre->setFocus();
    // The report on show becomes the parent. m_idReporte keeps its value, and the save passes id 0
    // in this mode so that the parent is not overwritten.
    m_idPadre = m_idReporte;
    m_modo = Modo::Sub;
}

void FrmCreacion::cmdcancelar_Click() {
    m_pages->setCurrentIndex(0);
    // Dropping the parent and the mode keeps a later save from using them; without a mode
    // cmdgrabar_Click writes nothing.
    m_idPadre = 0;
    m_modo = Modo::Ninguno;
}

void FrmCreacion::cmdsalir_Click() { close(); }

void FrmCreacion::cmdborrar_Click() {
    if (ui::MsgBox(kPreguntaEliminar, ui::Buttons::YesNo, ui::Icon::Question, QStringLiteral("Eliminar"), this) !=
        ui::Answer::Yes)
        return;
    try {
        eliminarReporte(conexionPrincipal(), m_idReporte);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("cmdborrar_Click"), kScreen, this);
        // After a failed delete the report stays loaded and can be tried again; the state below is
        // cleared only on success.
        return;
    }
    // The deleted report is gone from the editor too.
    resetEditor(false);
    m_idReporte = 0;
    setLoaded(false);
    Cargar_Reportes();
}

// All checks and the question come before the write. A refusal, a \"No\" or an error returns with
// the editor page open and its texts intact; only a completed save goes back to the list.
void FrmCreacion::cmdgrabar_Click() {
    if (TxtNombre->text().isEmpty()) {
        ui::MsgBox(kNombreNulo, ui::Buttons::Ok, ui::Icon::Information, QStringLiteral("Guardar Dieta"), this);
        TxtNombre->setFocus();
        return;
    }
    if (!modificable()) return;
    ModoEdicion modo;
    switch (m_modo) {
    case Modo::Agregar: modo = ModoEdicion::Agregar; break;
    case Modo::Sub: modo = ModoEdicion::Sub; break;
    case Modo::Modificar: modo = ModoEdicion::Modificar; break;
    case Modo::Ninguno:
    default: return;
    }
    // A child is a new report as well, so it shares the question and the zero id with \"agregar\"
    // and differs only in having a parent.
    const bool nuevo = modo != ModoEdicion::Modificar;
    ReportDefinition def;
    def.id = nuevo ? 0 : m_idReporte;
    def.nombre = TxtNombre->text();
    def.icono = Scrol->value();
    for (int k = 0; k < kOpciones; ++k) def.opciones[size_t(k)] = m_tabs[size_t(k)]->opcion();
    // A text longer than a report's text may be is said before anything is
    // asked or written; the editor keeps it.
    for (int k = 0; k < kOpciones; ++k)
        if (const QString no = sqlDemasiadoLargo(def.opciones[size_t(k)], k, QStringLiteral("no se guarda"));
            !no.isEmpty()) {
            ui::MsgBox(no, ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Guardar Reporte"), this);
            return;
        }
    // Asked before the transaction begins: no box is up while it is open.
    if (ui::MsgBox(nuevo ? kPreguntaAgregar : kPreguntaModificar, ui::Buttons::YesNo, ui::Icon::Question,
                   nuevo ? QStringLiteral("Agregar") : QStringLiteral("Modificar"), this) != ui::Answer::Yes)
        return;

    try {
        // A report deleted since it was loaded is told apart from an error; the page stays open so
        // that the text can still be copied out.
        if (guardarReporte(conexionPrincipal(), def, modo, m_idPadre) == Guardado::NoExiste) {
            ui::MsgBox(kReporteNoExiste, ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Modificar"), this);
            return;
        }
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("cmdgrabar_Click"), kScreen, this);
        return;
    }
    m_idReporte = def.id;
    // The parent served this one save; left in place, it would be passed along with the next one.
    m_idPadre = 0;
    setLoaded(true);
    Cargar_Reportes();
    m_pages->setCurrentIndex(0);
}

// An out-of-range value is corrected through setValue, whose signal calls this method again; that
// inner call draws the picture, so the outer one returns at once.
void FrmCreacion::Scrol_Change() {
    const int v = Scrol->value();
    if (v > kIconosReporte) return Scrol->setValue(kIconosReporte);
    if (v <= 0) return Scrol->setValue(1);
    PicIco->setPixmap(reportIcon(v).pixmap(32, 32));
    m_iconoMostrado = v;
}

void FrmCreacion::listMouseUp(Qt::MouseButton b, QPoint) {
    // Runs for the right button too, before the menu opens, so the editor and its buttons already
    // match the selection.
    Cargar_Detalle_Reporte();
    if (b == Qt::RightButton) Mnu->popup(QCursor::pos());
}

void FrmCreacion::mnuCopiar_Click() {
    const QList<int> rows = Report->selectedRows();
    if (rows.isEmpty()) return;
    // Only the id is remembered. The content is read when pasting, so changes saved in between are
    // included and a report deleted in between is noticed by Pegar.
    m_idCopiado = rowId(rows.first());
    MnuPegar->setEnabled(true);
    MnuPegarN->setEnabled(true);
}

void FrmCreacion::MnuPegar_Click() {
    const QList<int> rows = Report->selectedRows();
    // The selected report becomes the parent of the copy; with several selected, the first in the
    // list is taken, as when copying.
    if (!rows.isEmpty()) m_idDestino = rowId(rows.first());
    Pegar(m_idDestino);
}

// A parent of 0 makes the copy a top-level report.
void FrmCreacion::MnuPegarN_Click() { Pegar(0); }

// Both paste commands end here. A result of 0 means that the copied report no longer exists, which
// gets its own message and leaves the list as it is; after a successful paste the list is read
// again to show the copy.
void FrmCreacion::Pegar(qint64 padre) {
    qint64 id = 0;
    try {
        id = pegarReporte(conexionPrincipal(), m_idCopiado, padre);
    } catch (const VbError& e) {
        ui::showError(errorConTitulo(QStringLiteral("Error ") + QString::number(e.number()) + QStringLiteral(" (") +
                                         e.description() + QStringLiteral(") en procedimiento Pegar de FrmCreacion"),
                                     QStringLiteral("Error en Pegar")),
                      this);
        return;
    }
    if (id == 0) {
        ui::MsgBox(kCopiadoNoExiste, ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, this);
        return;
    }
    ui::MsgBox(kCopiadoCorrectamente, ui::Buttons::Ok, ui::Icon::Information, ui::kDefaultTitle, this);
    Cargar_Reportes();
}

void FrmCreacion::CmdExpor_Click() {
    // Taken before the file dialog opens, so the export covers the selection as it was at the
    // click.
    const QList<qint64> ids = selectedIds();
    const QString path =
        ui::messages().saveFile(QStringLiteral("Exportar reportes"), QString(), filtroArchivos(), this);
    if (path.isEmpty()) {
        ui::MsgBox(kSinDestino, ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, this);
        return;
    }
    try {
        const Exportacion res = exportarReportes(conexionPrincipal(), ids, path);
        // An export can end unwritten without raising; its result then supplies the message, and
        // the success box below is skipped.
        if (!res.escrito) {
            ui::MsgBox(res.mensaje(), ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, this);
            return;
        }
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CmdExpor_Click"), kScreen, this);
        return;
    }
    ui::MsgBox(kExportado, ui::Buttons::Ok, ui::Icon::Information, ui::kDefaultTitle, this);
}

void FrmCreacion::CmdImpo_Click() {
    const QString path =
        ui::messages().openFile(QStringLiteral("Importar reportes"), QString(), filtroArchivos(), this);
    Importacion res;
    try {
        // A dialog left without a choice is a file that cannot be opened.
        res = importarReportes(conexionPrincipal(), path);
    } catch (const VbError& e) {
        // The error is put into the result, so a raised failure and an import that ended early
        // share the message below. The assignment did not take place, so the ids are still empty.
        res.completa = false;
        res.numero = e.number();
        res.descripcion = e.description();
    }
    if (!res.completa) ui::MsgBox(res.mensaje(), ui::Buttons::Ok, ui::Icon::Critical, res.titulo(), this);
    // Tested apart from completa, because an import may stop halfway with some reports already
    // stored. Those are listed after the error message.
    if (!res.ids.isEmpty()) {
        // The imported reports are not on show: nothing acts on them, nor
        // on the one shown before, until a report is loaded.
        resetEditor(false);
        m_idReporte = 0;
        setLoaded(false);
    }
    // Reloaded even after a failure, so that the list shows whatever is now stored.
    Cargar_Reportes();
}

void FrmCreacion::CmdEnviar_Click() {
    if (!sharingHooks().servidor) return notAvailable(this);
    // The hook receives the dialog itself, so it can work on the server frame and its grid.
    sharingHooks().servidor(*this);
}

void FrmCreacion::CmdDescargar_Click() {
    if (!sharingHooks().descargar) return notAvailable(this);
    sharingHooks().descargar(*this);
}

void FrmCreacion::CmdSubir_Click() {
    if (!sharingHooks().subir) return notAvailable(this);
    // Uploads the report on show, whereas the button in a list row passes that row's own id to the
    // same hook.
    sharingHooks().subir(*this, m_idReporte);
}

}  // namespace pellavo::reports

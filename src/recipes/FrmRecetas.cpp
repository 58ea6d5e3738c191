/*
 * Runs the recipe dialog: a list of stored recipes, an editor for one recipe and its feed lines,
 * and a floating history panel. The list and the history are read whole into memory, and their
 * rows get their lines the first time they are expanded, found through an index kept in the row's
 * tag. Selecting a recipe fills the editor from the database; each edit then takes a snapshot with
 * grilla(), lets the calculation functions change it and writes it back with volcar().
 * Modo_Edicion decides whether saving inserts or updates, and Id_Dieta_Actual names the recipe to
 * update. After a save or a delete the list is rebuilt from the database, so record pointers and
 * row numbers from before are no longer valid.
 */
#include "recipes/FrmRecetas.h"

#include <algorithm>

#include <QtCore/QHash>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/DraggableFrame.h"
#include "core/ui/FormHelpers.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/grid/CompanyPrint.h"
#include "core/ui/FormKit.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/RecipeCalc.h"
#include "feeds/WebUploadHook.h"
#include "recipes/RecipeEditor.h"
#include "recipes/RecipeGridCalc.h"
#include "recipes/RecipeHistory.h"
#include "recipes/RecipeList.h"
#include "recipes/RecipeLookups.h"
#include "recipes/RecipeSave.h"

namespace pellavo::recipes {

namespace {

const QString kScreenFrmRecetas = QStringLiteral("FrmRecetas");
const QString k2FrmRecetas = QStringLiteral("#,##0.00");
const QString kDieta = QStringLiteral("dieta");
// Value stored in the delete column of each recipe row. Mostrar_Receta passes over a selected row
// without it, so Cargar_Recetas has to keep writing the same mark.
const QString kMarca = QStringLiteral("d");
// Icons of the grids' row buttons.
constexpr int kIconBorrar = ui::rowicon::Delete;
constexpr int kIconInsertar = ui::rowicon::Insert;
constexpr int kIconEditar = ui::rowicon::Edit;
// Width of a button column; the buttons inside are made 6 narrower.
constexpr int kAnchoBoton = 30;

// A theme icon, or the style's own when the theme has none; looked up once
// per run (theme look-ups are slow).
QIcon icono(const char* tema, QStyle::StandardPixmap reserva, const QWidget* w) {
    // Keyed by theme name alone, so the fallback given by the first caller is kept for later
    // callers of the same name, even if they pass a different one.
    static QHash<QByteArray, QIcon> vistos;
    const QByteArray clave(tema);
    auto it = vistos.find(clave);
    if (it == vistos.end()) {
        // Done before the look-up, because fromTheme answers from the theme active at that moment.
        ui::useIconTheme();
        QIcon i = QIcon::fromTheme(QString::fromLatin1(tema));
        if (i.isNull()) i = w->style()->standardIcon(reserva);
        it = vistos.insert(clave, i);
    }
    return *it;
}

// Null and invalid values become empty text here, so CStr is called with real values only. A
// recipe without a nominal value therefore shows a blank cell, not a zero.
QString textoNominal(const QVariant& v) { return v.isValid() && !v.isNull() ? CStr(v) : QString(); }

// Builds the message for a failure in Mostrar_Receta. With number 13 and description X the text is
// "Error 13 (X) en procedimiento Click" and the title " Error 13".
ErrorMessage errorClick(const VbError& e) {
    return {QStringLiteral("Error ") + QString::number(e.number()) + QStringLiteral(" (") + e.description() +
                QStringLiteral(") en procedimiento Click"),
            QStringLiteral(" Error ") + QString::number(e.number()), MsgIcon::Critical};
}

}  // namespace

// The recipes behind the list and the look-up data read with them. Rows not yet expanded hold a
// position in this vector as their tag, so its order and size must not change while the grid shows
// them.
struct FrmRecetas::Lista {
    std::vector<RecetaListada> recetas;
    BuscadorReceta buscador;
};

// The same pairing for the history panel: the tag of an unexpanded row is a position in entradas.
struct FrmRecetas::Historial {
    std::vector<EntradaHistorial> entradas;
    BuscadorReceta buscador;
};

// Builds the widgets, then the connections. The database is not read here but on first show,
// through Form_Load. The history panel is not built either, so its pointers stay null until
// Crear_Historial runs, and code that can run earlier has to test them.
FrmRecetas::FrmRecetas(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreenFrmRecetas);
    setWindowTitle(QStringLiteral("Recetas"));
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    resize(1000, 700);

    // The list above, the editor (when open) below it, the commands at the foot.
    auto* root = new QVBoxLayout(this);

    // The list.
    FrDiet = new QGroupBox(QStringLiteral("Recetas Registrada"), this);
    auto* listaLay = new QVBoxLayout(FrDiet);
    CmdVer = new QPushButton(QStringLiteral("Cargar"), FrDiet);
    listaLay->addWidget(CmdVer, 0, Qt::AlignRight);
    Report = new ui::ReportGrid(FrDiet);
    Report->setObjectName(QStringLiteral("Report"));
    Report->setAllowUserGrouping(false);
    Report->setAllowEdit(false);
    Report->setShowFooter(true);
    listaLay->addWidget(Report, 1);
    root->addWidget(FrDiet, 4);

    // The editor.
    FrReceta = new QGroupBox(QStringLiteral("Datos de la Receta Seleccionada"), this);
    FrReceta->setObjectName(QStringLiteral("FrReceta"));
    auto* edLay = new QVBoxLayout(FrReceta);
    auto* fr = new QGroupBox(QStringLiteral("Datos de Receta Seleccionada"), FrReceta);
    auto* frLay = new QGridLayout(fr);
    DT = new ui::DatePicker(fr);
    TxtDes = new QLineEdit(fr);
    TxtDes->setObjectName(QStringLiteral("TxtDes"));
    ChMs = new QCheckBox(QStringLiteral("Recalcula KGTC"), fr);
    // Starts hidden, yet its state still counts: Buscar_Det and recetaEditada read it whether or
    // not it is visible. F5 in the description box reveals it.
    ChMs->hide();
    ChDelpro = new QCheckBox(QStringLiteral("Receta de Fosa (Delpro)"), fr);
    TxtMsA = new QLineEdit(fr);
    TxtMsA->setReadOnly(true);
    TxtMsA->setAlignment(Qt::AlignRight);
    TxtMs = new QLineEdit(fr);
    TxtMs->setAlignment(Qt::AlignRight);
    // Room for "100,00" in the current font plus 24 pixels for frame and margins, so the boxes
    // follow the font size.
    for (QLineEdit* e : {TxtMsA, TxtMs}) e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("100,00")) + 24);
    frLay->addWidget(new QLabel(QStringLiteral("Fecha:"), fr), 0, 0);
    frLay->addWidget(DT, 0, 1);
    frLay->addWidget(new QLabel(QStringLiteral("Descripción:"), fr), 0, 2);
    frLay->addWidget(TxtDes, 0, 3, 1, 3);
    frLay->addWidget(ChMs, 1, 0, 1, 2);
    frLay->addWidget(ChDelpro, 1, 2, 1, 2);
    auto* ms = new QHBoxLayout;
    ms->addStretch();
    ms->addWidget(new QLabel(QStringLiteral("MS Actual:"), fr));
    ms->addWidget(TxtMsA);
    ms->addWidget(new QLabel(QStringLiteral("MS Nominal:"), fr));
    ms->addWidget(TxtMs);
    frLay->addLayout(ms, 1, 4, 1, 2);
    frLay->setColumnStretch(3, 1);
    edLay->addWidget(fr);

    auto* FrLineas = new QGroupBox(QStringLiteral("Alimentos de la receta"), FrReceta);
    auto* linLay = new QHBoxLayout(FrLineas);
    ReportA = new ui::ReportGrid(FrLineas);
    ReportA->setObjectName(QStringLiteral("ReportA"));
    ReportA->setAllowUserGrouping(false);
    ReportA->setShowFooter(true);
    // The lines of the recipe keep three whole rows however the list and
    // the editor share the window.
    ui::filasVisibles(ReportA, 3);
    // The row buttons stay inside the list, and the lines' cells typed in
    // inside the editor's grid: long names are cut instead, in their
    // middle, so that recipes and feeds that begin alike read apart.
    for (ui::ReportGrid* g : {Report, ReportA}) {
        g->setFitColumnsToWidth(true);
        g->setTextElideMode(Qt::ElideMiddle);
    }
    linLay->addWidget(ReportA, 1);
    auto* mover = new QVBoxLayout;
    PushButton1 = new QPushButton(icono("go-up", QStyle::SP_ArrowUp, this), QString(), FrLineas);
    PushButton2 = new QPushButton(icono("go-down", QStyle::SP_ArrowDown, this), QString(), FrLineas);
    PushButton1->setToolTip(QStringLiteral("Subir el alimento"));
    PushButton2->setToolTip(QStringLiteral("Bajar el alimento"));
    mover->addWidget(PushButton1);
    mover->addWidget(PushButton2);
    mover->addStretch();
    linLay->addLayout(mover);
    edLay->addWidget(FrLineas, 1);
    auto* pie = new QHBoxLayout;
    CmdAdd = new QPushButton(icono("list-add", QStyle::SP_FileDialogNewFolder, this), QStringLiteral("Agregar Fila"),
                             FrReceta);
    cmdgrabar = new QPushButton(icono("document-save", QStyle::SP_DialogSaveButton, this), QStringLiteral("Grabar"),
                                FrReceta);
    cmdcancelar = new QPushButton(icono("dialog-cancel", QStyle::SP_DialogCancelButton, this),
                                  QStringLiteral("Cancelar"), FrReceta);
    pie->addWidget(CmdAdd);
    pie->addStretch();
    pie->addWidget(cmdgrabar);
    pie->addWidget(cmdcancelar);
    edLay->addLayout(pie);
    FrReceta->hide();
    root->addWidget(FrReceta, 5);

    // The buttons under the list.
    auto* botones = new QHBoxLayout;
    auto* FrB = new QGroupBox(this);
    auto* frbLay = new QHBoxLayout(FrB);
    frbLay->setContentsMargins(6, 4, 6, 4);
    cmdagregar = new QPushButton(icono("list-add", QStyle::SP_FileDialogNewFolder, this), QStringLiteral("Agregar"), FrB);
    cmdborrar = new QPushButton(icono("edit-delete", QStyle::SP_DialogDiscardButton, this), QStringLiteral("Eliminar"), FrB);
    CmdModificar = new QPushButton(icono("document-edit", QStyle::SP_FileDialogDetailedView, this),
                                   QStringLiteral("Modificar"), FrB);
    for (QPushButton* b : {cmdagregar, cmdborrar, CmdModificar}) frbLay->addWidget(b);
    CmdHistorial = new QPushButton(icono("view-history", QStyle::SP_FileDialogContentsView, this),
                                   QStringLiteral("Historial de Recetas"), this);
    CmdMigrar = new QPushButton(icono("cloud-upload", QStyle::SP_ArrowUp, this), QStringLiteral("Migrar al web"), this);
    // Hidden until ubicarMigrar has looked at the settings, which happens on load and on each
    // resize.
    CmdMigrar->hide();
    CmdImprimir = new QPushButton(icono("document-print", QStyle::SP_FileIcon, this), QStringLiteral("Imprimir"), this);
    cmdsalir = new QPushButton(icono("application-exit", QStyle::SP_DialogCloseButton, this), QStringLiteral("Salir"),
                               this);
    botones->addWidget(FrB);
    botones->addWidget(CmdHistorial);
    botones->addStretch();
    botones->addWidget(CmdMigrar);
    botones->addWidget(CmdImprimir);
    botones->addWidget(cmdsalir);
    root->addLayout(botones);

    FrEspere = new ui::WaitFrame(this);
    FrEspere->hide();

    // The icons of the row buttons, the same on the three grids.
    for (ui::ReportGrid* g : {Report, ReportA})
        for (int i : {kIconBorrar, kIconInsertar, kIconEditar}) g->setIcon(i, ui::programIcon(ui::ImageSet::Row, i));

    connect(Report, &ui::ReportGrid::itemButtonClick, this,
            [this](int row, int column, int) { Report_ItemButtonClick(row, column); });
    connect(Report, &ui::ReportGrid::rowExpanded, this, [this](int row, bool expanded) {
        // After the view has finished expanding.
        if (expanded) QMetaObject::invokeMethod(this, [this, row] { Report_RowExpanded(row); }, Qt::QueuedConnection);
    });
    // A handler taking the change by reference instead of a signal: ReportA_ValueChanging may
    // replace the typed value or cancel the edit, and the grid reads the answer from the same
    // object.
    ReportA->setValueChangingHandler([this](ui::ReportValueChange& c) { ReportA_ValueChanging(c); });
    connect(ReportA, &ui::ReportGrid::itemButtonClick, this,
            [this](int row, int column, int) { ReportA_ItemButtonClick(row, column); });
    connect(PushButton1, &QPushButton::clicked, this, &FrmRecetas::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &FrmRecetas::PushButton2_Click);
    connect(ChMs, &QCheckBox::clicked, this, &FrmRecetas::ChMs_Click);
    // The two boxes share eventFilter: the description is watched for F5, the nominal value for
    // loss of focus.
    TxtDes->installEventFilter(this);
    TxtMs->installEventFilter(this);
    // Each key passes the numeric filter and then decimalKey, and the result is what the box
    // receives. Key 13 is Enter, which applies the nominal value without leaving the box.
    ui::onKeyPress(TxtMs, [this](int k) {
        k = decimalKey(ui::Solo_Numeros(k));
        if (k == 13) TxtMs_Confirmar();
        return k;
    });
    connect(CmdVer, &QPushButton::clicked, this, &FrmRecetas::Cargar_Recetas);
    connect(cmdagregar, &QPushButton::clicked, this, &FrmRecetas::cmdagregar_Click);
    connect(cmdborrar, &QPushButton::clicked, this, &FrmRecetas::cmdborrar_Click);
    connect(CmdModificar, &QPushButton::clicked, this, &FrmRecetas::CmdModificar_Click);
    connect(cmdcancelar, &QPushButton::clicked, this, &FrmRecetas::cmdcancelar_Click);
    connect(cmdgrabar, &QPushButton::clicked, this, &FrmRecetas::CmdGrabar_Click);
    connect(CmdAdd, &QPushButton::clicked, this, &FrmRecetas::CmdAdd_Click);
    connect(CmdMigrar, &QPushButton::clicked, this, &FrmRecetas::CmdMigrar_Click);
    connect(CmdHistorial, &QPushButton::clicked, this, &FrmRecetas::CmdHistorial_Click);
    connect(CmdImprimir, &QPushButton::clicked, this, &FrmRecetas::CmdImprimir_Click);
    connect(cmdsalir, &QPushButton::clicked, this, &QWidget::close);

    // Enter in a box is the box's own (it confirms "MS Nominal:"), never a
    // button's.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

    // Kept in a replaceable member so that both print commands can run without opening a real
    // preview. An empty function is allowed too, as the callers test it first.
    vistaPrevia = [this](ui::ReportGrid& grid) { grid.printPreview(this); };
}

// Defined here because Lista and Historial are complete types only in this source file, and
// destroying the members that own them needs the full types.
FrmRecetas::~FrmRecetas() = default;

void FrmRecetas::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Showing the dialog again after hiding it keeps the loaded list. A fresh read comes from the
    // "Cargar" button, a save or a delete.
    if (!m_loaded) Form_Load();
}

void FrmRecetas::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ubicarMigrar();
    // The panel is not in any layout, so nothing else adjusts it when the window shrinks. The
    // pointer is null until the history is first opened.
    if (FrHistorial && FrHistorial->isVisible()) {
        // The panel stays inside the window.
        QRect r = FrHistorial->geometry();
        // Size is limited before position, because the position test needs the final size. In a
        // window 800 wide, a panel at x 100 and 900 wide becomes 784 wide; its right edge is then
        // 883, past 800, so it moves to 792 and its left edge to 9.
        r.setWidth(std::min(r.width(), width() - 16));
        r.setHeight(std::min(r.height(), height() - 16));
        if (r.right() > width()) r.moveRight(width() - 8);
        if (r.bottom() > height()) r.moveBottom(height() - 8);
        FrHistorial->setGeometry(r);
    }
}

// The upload button is there only when the web edition has an address.
void FrmRecetas::ubicarMigrar() { CmdMigrar->setVisible(!G().Direccion_Migracion.isEmpty()); }

// Watches without consuming: after its own work it hands the event to the base class, so the boxes
// still react to the key or the focus change. The nominal value is thus confirmed on leaving the
// box even if Enter already confirmed it.
bool FrmRecetas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TxtDes && event->type() == QEvent::KeyPress)
        TxtDes_KeyDown(static_cast<QKeyEvent*>(event)->key());
    else if (watched == TxtMs && event->type() == QEvent::FocusOut)
        TxtMs_Confirmar();
    return QDialog::eventFilter(watched, event);
}

void FrmRecetas::Form_Load() {
    // Set before any loading, so a show event that arrives while the list is being read does not
    // start a second load.
    m_loaded = true;
    // The history panel's range: the last six months.
    m_hasta = QDate::currentDate();
    // addMonths stays within the target month: 31 August gives 28 February, or 29 in a leap year.
    m_desde = m_hasta.addMonths(-6);
    // The pickers exist only once the panel has been built. Otherwise the range waits in m_desde
    // and m_hasta, and Crear_Historial copies it from there.
    if (DTdesde) {
        DTdesde->setValue(m_desde);
        DThasta->setValue(m_hasta);
    }
    Cargar_Recetas();
    // The ingredient grid is set up when the editor is first used.
    ChDelpro->setVisible(G().Importar_Delpo);
    ubicarMigrar();
}

// ---- the list

void FrmRecetas::agregarFila(ui::ReportRecord* padre, const FilaAlimento& f) {
    // Adds one row and then its children, depth first, to a tree of any depth. Both the recipe
    // list and the history use it. A row that carries an error is still added; the message appears
    // and the remaining rows follow.
    QVariantList v;
    for (const QString& c : f.celdas) v << c;
    ui::ReportRecord* rec = padre->addChild(v);
    if (f.error)
        ui::showError(errorConTitulo(f.error->description() +
                                         QStringLiteral(" en procedimiento Insertar_Alim of Formulario FrmRecetas"),
                                     NumberTitle::ErrorColon, f.error->number()),
                      this);
    // The new record becomes the parent, so sub-lines are nested under the line they belong to.
    for (const FilaAlimento& h : f.hijos) agregarFila(rec, h);
}

// Rebuilds the list from nothing: columns, then one top-level record per recipe, with its lines
// left for later. The selection is lost, so a caller that needs it back uses seleccionarReceta
// afterwards. Errors are reported here and not passed on, so callers cannot tell a failed load
// from a good one.
void FrmRecetas::Cargar_Recetas() {
    try {
        Report->clearRecords();
        Report->clearColumns();
        const struct {
            const char* caption;
            int width;
            Qt::Alignment align;
            const char* footer;
        } cols[] = {{"ID", 30, Qt::AlignLeft, ""},
                    {"Nombre", 100, Qt::AlignLeft, "Alimento"},
                    {"Fecha Modificacion", 60, Qt::AlignLeft, "KG MS"},
                    {"Calcula KGTC", 60, Qt::AlignLeft, "Kg TC"},
                    {"MS Nominal", 60, Qt::AlignRight, ""},
                    {"Precio/Kg/TC", 60, Qt::AlignRight, ""},
                    {"", kAnchoBoton, Qt::AlignLeft, ""},
                    {"", kAnchoBoton, Qt::AlignLeft, ""}};
        // The position in the table is also the item index of the column, and the values given to
        // addRecord below follow the same order. Insert or move a column in both places together.
        // Columns 1 to 5 share the free width; the id and the two button columns keep theirs.
        for (int i = 0; i < 8; ++i) {
            ui::ReportColumn* c = Report->addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width, i >= 1 && i <= 5);
            c->setEditable(false);
            c->setAlignment(cols[i].align | Qt::AlignVCenter);
            c->setFooterText(QString::fromUtf8(cols[i].footer));
            c->setAutoSize(i >= 1 && i <= 5);
        }
        Report->column(ColId)->setVisible(false);
        Report->column(ColNombre)->setTreeColumn(true);

        // The columns are already in place, so a read that fails leaves an empty grid with its
        // headings.
        db::Connection& conn = feeds::conexionPrincipal();
        FrEspere->setValue(0);
        FrEspere->showInFront();
        ui::letScreensBreathe();
        // The old data goes before the new is read and the new is stored only after all rows are
        // built. In between, or after a failure, m_lista is null and abrirReceta does nothing, so
        // a tag is not looked up in data from another load.
        m_lista.reset();
        auto l = std::make_unique<Lista>();
        // Read first because loading the recipes uses it. It is kept for abrirReceta, which needs
        // it to build the lines.
        l->buscador = BuscadorReceta::leer(conn);
        l->recetas = recipes::Cargar_Recetas(conn, l->buscador);
        // An empty list leaves the bar's maximum as it was instead of setting it to 0.
        if (!l->recetas.empty()) FrEspere->setMaximum(int(l->recetas.size()));
        for (size_t k = 0; k < l->recetas.size(); ++k) {
            const RecetaListada& r = l->recetas[k];
            ui::ReportRecord* rec =
                Report->addRecord({QString::number(r.id), r.descripcion, r.fecha, r.calculaTexto(), textoNominal(r.nominal),
                                   Format(r.precio, QStringLiteral("$ #,##0.00")), kMarca, QString()});
            // Changes the displayed text and leaves the item's value as the original date, which
            // Mostrar_Receta and the edit button later convert with CDate.
            rec->item(ColFecha)->setCaption(textoFecha(r.fecha));
            // Blanks the display while the value stays kMarca, so the mark can be tested without
            // the letter being shown beside the button.
            rec->item(ColBorrar)->setCaption(QString());
            rec->item(ColBorrar)->addButton(kIconBorrar, kAnchoBoton - 6);
            rec->item(ColEditar)->addButton(kIconEditar, kAnchoBoton - 6);
            // The lines go under the recipe when it is first expanded.
            if (!r.lineas.empty()) {
                // The empty child makes the row expandable, and the tag records where its lines
                // are: the recipe at index 2 gets tag 2. A recipe without lines gets neither, so
                // expanding has nothing to do for it.
                rec->addChild();
                rec->setTag(qint64(k));
            }
            for (int i : {ColNombre, ColFecha, ColCalcula}) rec->item(i)->setBold(true);
            FrEspere->setValue(FrEspere->value() + 1);
        }
        m_lista = std::move(l);
        FrEspere->hide();
        Report->populate();
    } catch (const VbError& e) {
        // The wait frame is taken down before the message opens, and populate shows whatever
        // records had been added before the failure.
        FrEspere->hide();
        Report->populate();
        ui::showError(errorPantalla(e, QStringLiteral("Cargar_Recetas"), kScreenFrmRecetas), this);
    }
}

// Finds the recipe again after a reload, when old record pointers are gone but the id still holds.
// It walks rows, not records, because selection and focus belong to rows. An id that is not listed
// leaves nothing selected.
void FrmRecetas::seleccionarReceta(qint64 id) {
    Report->clearSelection();
    for (int i = 0; i < Report->rowCount(); ++i) {
        ui::ReportRecord* rec = Report->row(i).record();
        // Lines under an expanded recipe are skipped, so whatever their first cell holds cannot be
        // mistaken for a recipe id.
        if (rec && !rec->parentRecord() && rec->text(ColId).toLongLong() == id) {
            Report->row(i).setSelected(true);
            Report->setFocusedRow(i, ColNombre);
            return;
        }
    }
}

// ---- the ingredient grid

void FrmRecetas::agregarLinea(int index, const QVariantList& values, bool fijo) {
    // The index is a position among the records, which can differ from the displayed row once
    // Arrange has sorted the grid. The values must cover all twelve columns, since the button and
    // checkbox items are fetched by index right after.
    ui::ReportRecord* rec = ReportA->insertRecord(index, values);
    rec->item(ABorrar)->addButton(kIconBorrar, kAnchoBoton - 6);
    rec->item(AInsertar)->addButton(kIconInsertar, kAnchoBoton - 6);
    ui::ReportItem* f = rec->item(AFijo);
    f->setHasCheckbox(true);
    f->setChecked(fijo);
}

// Resets the ingredient grid to one blank line numbered 1. A new recipe calls it each time;
// Buscar_Det calls it only when there are no columns yet. The feed choices are read here, so feeds
// registered later appear after the next call.
void FrmRecetas::Setear_Reports() {
    try {
        ReportA->clearRecords();
        ReportA->clearColumns();
        // Arrange leaves a sort on the order column. It is removed along with the columns, so the
        // new grid starts in record order.
        ReportA->clearSortColumns();
        const struct {
            const char* caption;
            int width;
            bool editable;
            bool visible;
            Qt::Alignment align;
            bool autoSize;
        } cols[] = {{"cod", 0, false, false, Qt::AlignRight, false},
                    {"Alimento", 80, true, true, Qt::AlignLeft, true},
                    {"KgMS/Cab", 50, true, true, Qt::AlignRight, true},
                    {"% MS", 50, false, true, Qt::AlignRight, true},
                    {"KgTC/Cab", 50, true, true, Qt::AlignRight, true},
                    {"% TC", 50, false, true, Qt::AlignRight, true},
                    {"Tipo", 0, false, false, Qt::AlignLeft, false},
                    {"MS", 30, false, true, Qt::AlignRight, true},
                    {"", kAnchoBoton, false, true, Qt::AlignLeft, false},
                    {"", kAnchoBoton, false, true, Qt::AlignLeft, false},
                    {"orden", 10, true, false, Qt::AlignLeft, false},
                    {"Fijo", 40, true, false, Qt::AlignCenter, false}};
        // As in the recipe list, the table position is the item index. The hidden columns for
        // code, type and order still carry data that the calculations, saving and moving read.
        for (int i = 0; i < 12; ++i) {
            ui::ReportColumn* c = ReportA->addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width,
                                                     cols[i].autoSize);
            c->setEditable(cols[i].editable);
            c->setVisible(cols[i].visible);
            c->setAlignment(cols[i].align | Qt::AlignVCenter);
            c->setAutoSize(cols[i].autoSize);
            // Clicking a header must not reorder the lines: their order is part of the recipe and
            // is changed through the order column.
            c->setSortable(false);
        }
        ReportA->column(AAlimento)->setFooterText(QStringLiteral("Sumatorias"));
        // Moves where the column is drawn, not its item index, which stays 11. Cells must
        // therefore be addressed by the column constants and not by what is seen on screen.
        ReportA->column(AFijo)->setDisplayPosition(2);
        ui::ReportColumn* ali = ReportA->column(AAlimento);
        for (const OpcionAlimento& o : opcionesAlimento(feeds::conexionPrincipal())) ali->addChoice(o.nombre, o.id);
        // With no feeds registered the list still offers one entry, whose data is 0.
        if (ali->choices().empty()) ali->addChoice(QStringLiteral("No Existen Alimentos"), 0);
        ali->setChoicesOnly(true);
        QVariantList v;
        // Ten blanks for columns 0 to 9, then the order number for column 10 and an empty value
        // for column 11, where agregarLinea puts the checkbox. CmdAdd_Click and the insert button
        // build their lines the same way.
        for (int i = 0; i < 10; ++i) v << QString();
        v << 1 << QString();
        agregarLinea(0, v, false);
        ReportA->populate();
    } catch (const VbError& e) {
        ui::MsgBox(e.description() + QStringLiteral(" en procedimiento Setear_Reports "), ui::Buttons::Ok,
                   ui::Icon::Critical, QStringLiteral("Error ") + QString::number(e.number()), this);
    }
}

// Null for a row number outside the grid, so the caller has one test for both a stale row and a
// row without a record.
ui::ReportRecord* FrmRecetas::lineaDeFila(int row) const {
    if (row < 0 || row >= ReportA->rowCount()) return nullptr;
    return ReportA->row(row).record();
}

// Copies the grid, the two dry-matter boxes and the footers into plain text for the calculation
// functions. Lines come in display order and rows without a record are skipped, so an index into
// lineas counts records and not rows; volcar and ReportA_ValueChanging count the same way.
GrillaReceta FrmRecetas::grilla() const {
    GrillaReceta g;
    for (int i = 0; i < ReportA->rowCount(); ++i) {
        const ui::ReportRecord* r = ReportA->row(i).record();
        if (!r) continue;
        // Filled by position, with the feed name last although it is the second column. Since the
        // cells are all text, swapping two of them would still compile and send wrong figures to
        // the calculation.
        g.lineas.push_back({r->text(ACod), r->text(AKgMs), r->text(APctMs), r->text(AKgTc), r->text(APctTc),
                            r->text(ATipo), r->text(AMs), r->text(AAlimento)});
    }
    g.txtMs = TxtMs->text();
    g.txtMsA = TxtMsA->text();
    auto pie = [this](int c) {
        // The column is missing until Setear_Reports has run; the footer then reads as empty text.
        const ui::ReportColumn* col = ReportA->columnByItemIndex(c);
        return col ? col->footerText() : QString();
    };
    g.pieKgMs = pie(AKgMs);
    g.piePctMs = pie(APctMs);
    g.pieKgTc = pie(AKgTc);
    g.piePctTc = pie(APctTc);
    return g;
}

// Writes a snapshot back to the same rows. It matches lines by position, so no row may be added,
// removed or moved between grilla() and this call. The nominal box is left alone; TxtMs_Confirmar
// writes it itself.
void FrmRecetas::volcar(const GrillaReceta& g) {
    size_t k = 0;
    for (int i = 0; i < ReportA->rowCount() && k < g.lineas.size(); ++i) {
        ui::ReportRecord* r = ReportA->row(i).record();
        if (!r) continue;
        const LineaGrilla& l = g.lineas[k++];
        const std::pair<int, const QString*> celdas[] = {{ACod, &l.cod},    {AAlimento, &l.alimento}, {AKgMs, &l.kgMs},
                                                         {APctMs, &l.pctMs}, {AKgTc, &l.kgTc},         {APctTc, &l.pctTc},
                                                         {ATipo, &l.tipo},   {AMs, &l.ms}};
        // Cells whose text is already right are not touched, so unchanged values keep their stored
        // form.
        for (const auto& [c, t] : celdas)
            if (r->text(c) != *t) r->item(c)->setValue(*t);
    }
    TxtMsA->setText(g.txtMsA);
    const std::pair<int, const QString*> pies[] = {
        {AKgMs, &g.pieKgMs}, {APctMs, &g.piePctMs}, {AKgTc, &g.pieKgTc}, {APctTc, &g.piePctTc}};
    for (const auto& [c, t] : pies)
        if (ui::ReportColumn* col = ReportA->columnByItemIndex(c)) col->setFooterText(*t);
    ReportA->redraw();
}

// Loads the stored lines of a recipe into the editor's grid, replacing what is there, then adjusts
// them to the nominal value. It reads ChMs directly and TxtMs through grilla(), so mostrarCabecera
// has to run first for a newly chosen recipe. Errors are shown here and do not reach the caller.
void FrmRecetas::Buscar_Det(qint64 idDieta) {
    if (ReportA->columnCount() == 0) Setear_Reports();
    try {
        ReportA->clearRecords();
        FrEspere->setValue(0);
        FrEspere->showInFront();
        ui::letScreensBreathe();
        // Shows the emptied grid while the new lines are read, so the previous recipe's lines do
        // not stay on view.
        ReportA->populate();
        const DetalleReceta d = recipes::Buscar_Det(feeds::conexionPrincipal(), idDieta, ChMs->isChecked());
        if (!d.lineas.empty()) FrEspere->setMaximum(int(d.lineas.size()));
        for (const LineaDetalle& l : d.lineas) {
            QVariantList v;
            for (const QString& c : l.celdas) v << c;
            // An order of 0 or less is shown as blank; 3 is stored as the number 3. The closing
            // blank is the checkbox column, which takes its state from l.fijo.
            v << (l.orden > 0 ? QVariant(l.orden) : QVariant(QString())) << QString();
            agregarLinea(ReportA->recordCount(), v, l.fijo);
            FrEspere->setValue(FrEspere->value() + 1);
        }
        ReportA->populate();
        // The read returns its error together with the lines it managed to build. Throwing it
        // after populate leaves those lines visible, while the totals below are skipped.
        if (d.error) throw *d.error;
        // The footers are set before grilla() is called further down, because the snapshot copies
        // them and volcar writes them back.
        Total_Kg_MS = d.kgMs;
        ReportA->column(AKgMs)->setFooterText(d.pieKgMs);
        ReportA->column(APctMs)->setFooterText(d.piePctMs);
        ReportA->column(AKgTc)->setFooterText(d.pieKgTc);
        ReportA->column(APctTc)->setFooterText(d.piePctTc);
        ReportA->redraw();
        FrEspere->hide();
        // A recipe whose kgTc total is 0, such as one without lines, keeps its figures as read.
        if (d.kgTc > 0) {
            GrillaReceta g = grilla();
            try {
                Ajustar_MS_Nominal(g, d.kgTc, d.kgMs);
            } catch (...) {
                // The snapshot may be partly changed when the calculation fails. What was worked
                // out is shown first, then the same error goes on to the outer handler, which
                // reports it.
                volcar(g);
                throw;
            }
            volcar(g);
        }
    } catch (const VbError& e) {
        FrEspere->hide();
        ui::showError(errorPantalla(e, QStringLiteral("Buscar_Det"), kScreenFrmRecetas), this);
    }
}

// Fills the boxes that Buscar_Det depends on. setChecked does not emit clicked, so ChMs_Click does
// not run and the lines are not loaded an extra time. Errors go to the caller.
void FrmRecetas::mostrarCabecera(qint64 idDieta) {
    const CabeceraReceta c = leerCabecera(feeds::conexionPrincipal(), idDieta);
    ChMs->setChecked(c.calculaKgtc);
    ChMs->setStyleSheet(c.calculaKgtc ? QStringLiteral("color: rgb(0, 0, 255)") : QStringLiteral("color: black"));
    TxtMs->setText(c.nominal);
    ChDelpro->setChecked(c.delpro);
}

// Loads the selected recipe into the editor without showing it or changing Modo_Edicion. Callers
// test Tipo_Seleccion afterwards: it holds kDieta if a recipe row was selected, and is empty if
// nothing or just a line inside a recipe was. With several recipes selected each is loaded in turn
// and the last one stays.
void FrmRecetas::Mostrar_Receta() {
    try {
        Tipo_Seleccion.clear();
        for (int i = 0; i < Report->rowCount(); ++i) {
            const ui::ReportRow row = Report->row(i);
            ui::ReportRecord* rec = row.record();
            if (!row.selected() || !rec || rec->parentRecord()) continue;
            const ui::ReportItem* marca = rec->itemOrNull(ColBorrar);
            if (!marca || marca->value().toString() != kMarca) continue;
            Tipo_Seleccion = kDieta;
            Id_Dieta_Actual = rec->text(ColId).toLongLong();
            mostrarCabecera(Id_Dieta_Actual);
            const QVariant fecha = rec->item(ColFecha)->value();
            if (fecha.isValid() && !fecha.isNull()) DT->setValue(CDate(fecha).date());
            TxtDes->setText(rec->text(ColNombre));
            Buscar_Det(Id_Dieta_Actual);
        }
    } catch (const VbError& e) {
        // This error number is passed over without a message; others are shown.
        if (e.number() == err::InvalidPropertyValue) return;
        ui::showError(errorClick(e), this);
    }
}

// ---- commands on the list

void FrmRecetas::cmdagregar_Click() {
    try {
        // Gives the grid its single blank line and a fresh list of feeds.
        Setear_Reports();
        Modo_Edicion = QStringLiteral("agregar");
        // The starting values are set after this general clearing, so that it cannot undo them.
        // Setting ChMs from code does not trigger ChMs_Click.
        ui::Limpiar_Controles(this);
        TxtDes->clear();
        DT->setValue(QDate::currentDate());
        TxtMs->setText(Format(0.0, k2FrmRecetas));
        ChMs->setChecked(true);
        ChDelpro->setChecked(false);
        TxtMsA->setText(Format(0.0, k2FrmRecetas));
        FrReceta->show();
        FrReceta->setFocus();
        TxtDes->setFocus();
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("cmdAgregar_Click"), kScreenFrmRecetas), this);
    }
}

// Deletes without asking, so the caller must have confirmed. The list is reloaded only if the
// delete worked, and procedimiento names the caller in the error text.
void FrmRecetas::eliminar(qint64 idDieta, const QString& procedimiento) {
    try {
        Eliminar_Receta(feeds::conexionPrincipal(), idDieta);
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, procedimiento, kScreenFrmRecetas), this);
        return;
    }
    Cargar_Recetas();
}

void FrmRecetas::cmdborrar_Click() {
    // Refreshes Tipo_Seleccion and Id_Dieta_Actual from the current selection, so the delete below
    // does not act on an id left by an earlier action.
    Mostrar_Receta();
    if (Tipo_Seleccion != kDieta) {
        ui::MsgBox(QStringLiteral("no puede Eliminar parte de la receta desde este item, seleccione la receta que "
                                  "contiene los alimentos"),
                   ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
        return;
    }
    if (ui::MsgBox(QStringLiteral("Desea eliminar el registro actual"), ui::Buttons::YesNo, ui::Icon::Question,
                   QStringLiteral("Eliminar"), this) != ui::Answer::Yes)
        return;
    try {
        Eliminar_Receta(feeds::conexionPrincipal(), Id_Dieta_Actual);
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("cmdBorrar_Click"), kScreenFrmRecetas), this);
        return;
    }
    // The boxes still hold the recipe just deleted, because Mostrar_Receta loaded it.
    ui::Limpiar_Controles(this);
    Cargar_Recetas();
}

void FrmRecetas::CmdModificar_Click() {
    // Loads the recipe first; its outcome, read from Tipo_Seleccion, decides whether the editor
    // opens.
    Mostrar_Receta();
    if (Tipo_Seleccion != kDieta) {
        ui::MsgBox(QStringLiteral("no puede modificar parte de la receta desde este item, seleccione la receta que "
                                  "contiene los alimentos"),
                   ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
        return;
    }
    // From here on saving updates Id_Dieta_Actual instead of inserting.
    Modo_Edicion = QStringLiteral("modificar");
    FrReceta->show();
    FrReceta->setFocus();
}

void FrmRecetas::cmdcancelar_Click() {
    FrReceta->hide();
    // With the mode empty, CmdGrabar_Click returns at once.
    Modo_Edicion.clear();
    ui::Limpiar_Controles(this);
    Id_Dieta_Actual = 0;
    Report->setFocus();
    // After the clearing, a recipe still selected in the list is loaded again, which also restores
    // Id_Dieta_Actual. Without a selection the id stays 0.
    Mostrar_Receta();
}

void FrmRecetas::ChMs_Click() {
    // The flag takes part in how the stored lines are read, so changing it reads them again, and
    // figures typed but not saved are replaced. A recipe being added has no stored lines to read,
    // so its grid is left as it is.
    if (Modo_Edicion != QLatin1String("agregar")) Buscar_Det(Id_Dieta_Actual);
}

// Acts on the clicked row, whatever is selected. A row that no longer exists raises an error and
// leaves rec null, which ends the click quietly, as does a click on a line inside a recipe.
void FrmRecetas::Report_ItemButtonClick(int row, int column) {
    ui::ReportRecord* rec = nullptr;
    try {
        rec = Report->row(row).record();
    } catch (const VbError&) {
    }
    if (!rec || rec->parentRecord()) return;
    const qint64 id = rec->text(ColId).toLongLong();
    if (column == ColBorrar) {
        if (ui::MsgBox(QStringLiteral("Desea eliminar la receta ") + rec->text(ColNombre), ui::Buttons::YesNo,
                       ui::Icon::Question, QStringLiteral("Eliminar"), this) != ui::Answer::Yes)
            return;
        eliminar(id, QStringLiteral("Report_ItemButtonClick"));
    } else if (column == ColEditar) {
        // Sets by hand what Mostrar_Receta would take from the selection, since the clicked row
        // need not be the selected one.
        Tipo_Seleccion = kDieta;
        Id_Dieta_Actual = id;
        const QVariant fecha = rec->item(ColFecha)->value();
        const QString nombre = rec->text(ColNombre);
        // The header and the date are tried separately, so a failure in one does not keep the
        // other, the name or the lines from being loaded.
        try {
            mostrarCabecera(id);
        } catch (const VbError&) {
        }
        try {
            if (fecha.isValid() && !fecha.isNull()) DT->setValue(CDate(fecha).date());
        } catch (const VbError&) {
        }
        TxtDes->setText(nombre);
        Buscar_Det(id);
        Modo_Edicion = QStringLiteral("modificar");
        FrReceta->show();
        FrReceta->setFocus();
    }
}

// ---- line commands

void FrmRecetas::CmdAdd_Click() {
    try {
        QVariantList v;
        for (int i = 0; i < 10; ++i) v << QString();
        // The new line goes last: with four lines in the grid it gets order 5, which also keeps it
        // last when the grid is sorted by order.
        v << ReportA->rowCount() + 1 << QString();
        agregarLinea(ReportA->recordCount(), v, false);
        ReportA->populate();
    } catch (const VbError& e) {
        ui::showError(errorInProcedure(e, QStringLiteral("CmdAdd_Click"), kScreenFrmRecetas, InProcedureTitle::Program,
                                       MsgIcon::None),
                      this);
    }
}

// Moves the selected line by exchanging order numbers with its neighbour; the rows themselves move
// when Arrange sorts. Row positions therefore stay valid during the loop. The method relies on the
// numbers running from 1 in display order, which renumerar and the insert button restore.
void FrmRecetas::mover(bool arriba) {
    const int n = ReportA->rowCount();
    ui::ReportRecord* movida = nullptr;
    for (int i = 0; i < n; ++i) {
        const ui::ReportRow row = ReportA->row(i);
        ui::ReportRecord* rec = row.record();
        if (!row.selected() || !rec) continue;
        const int orden = rec->item(AOrden)->value().toInt();
        const int vecino = arriba ? i - 1 : i + 1;
        // A line at either end, or without the neighbour it swaps with, stays.
        if ((arriba && orden <= 1) || (!arriba && orden >= n) || vecino < 0 || vecino >= n) continue;
        ui::ReportRecord* otro = ReportA->row(vecino).record();
        if (!otro) continue;
        // With orders 1, 2, 3 and the third line moved up, it takes 2 and the line above takes its
        // old 3. Both must be written, or two lines would share a number.
        rec->item(AOrden)->setValue(arriba ? orden - 1 : orden + 1);
        otro->item(AOrden)->setValue(orden);
        movida = rec;
    }
    Arrange();
    // The sort rebuilds the rows and the selection is lost, so the last line moved is found again
    // by its record. Pressing the button repeatedly then keeps moving the same line.
    if (movida) {
        ui::ReportRow r = ReportA->rowOfRecord(movida);
        if (!r.isNull()) r.setSelected(true);
    }
}

void FrmRecetas::PushButton1_Click() { mover(true); }

void FrmRecetas::PushButton2_Click() { mover(false); }

// Sorts by the hidden order column. The sort stays set afterwards, so later populate calls follow
// the order numbers too, until Setear_Reports clears it.
void FrmRecetas::Arrange() {
    ReportA->clearSortColumns();
    ReportA->addSortColumn(ReportA->column(AOrden), true);
    ReportA->populate();
    ReportA->redraw();
}

// Numbers the rows as displayed: after removing the second of four lines, 1, 3, 4 become 1, 2, 3.
// The rows must be up to date, so populate comes first.
void FrmRecetas::renumerar() {
    for (int i = 0; i < ReportA->rowCount(); ++i)
        if (ui::ReportRecord* r = ReportA->row(i).record()) r->item(AOrden)->setValue(i + 1);
}

void FrmRecetas::ReportA_ItemButtonClick(int row, int column) {
    try {
        ui::ReportRecord* rec = lineaDeFila(row);
        if (!rec) return;
        if (column == ABorrar) {
            // The record is gone after this call and rec must not be used again. Rows are rebuilt
            // before renumbering, and the totals are calculated last, from a snapshot without the
            // removed line.
            ReportA->removeRecord(rec);
            ReportA->populate();
            renumerar();
            ReportA->redraw();
            GrillaReceta g = grilla();
            Calcular(g);
            volcar(g);
        } else if (column == AInsertar) {
            // Numbered in display order, the new line right below the clicked one.
            std::vector<ui::ReportRecord*> vista;
            for (int i = 0; i < ReportA->rowCount(); ++i)
                if (ui::ReportRecord* r = ReportA->row(i).record()) vista.push_back(r);
            QVariantList v;
            for (int i = 0; i < 10; ++i) v << QString();
            // The 0 is a placeholder; the numbering below replaces it before the grid is
            // populated.
            v << 0 << QString();
            // The new record goes right after the clicked one in record order as well, so it
            // appears in the right place whether or not the grid is sorted.
            agregarLinea(rec->index() + 1, v, false);
            ui::ReportRecord* nueva = ReportA->record(rec->index() + 1);
            // The list follows the display, which may differ from record order after moves. With
            // A, B, C shown and B clicked, the numbers become A 1, B 2, new 3, C 4.
            vista.insert(std::find(vista.begin(), vista.end(), rec) + 1, nueva);
            for (size_t i = 0; i < vista.size(); ++i) vista[i]->item(AOrden)->setValue(int(i + 1));
            ReportA->populate();
        }
    } catch (const VbError&) {
        // The row buttons pass over their failures.
    }
}

// Recalculates the recipe when a feed or a quantity is edited. The new value is passed to the
// calculation apart from the snapshot, and the results reach the other cells through volcar. Edits
// in other columns return before any calculation.
void FrmRecetas::ReportA_ValueChanging(ui::ReportValueChange& change) {
    ui::ReportRecord* rec = change.record;
    if (!rec) return;
    // Position of the edited line among rows that have a record, counted as grilla() does, so it
    // can index g.lineas. It stays -1 if the record is not among the displayed rows.
    int linea = -1;
    for (int i = 0, k = 0; i < ReportA->rowCount(); ++i) {
        ui::ReportRecord* r = ReportA->row(i).record();
        if (!r) continue;
        if (r == rec) linea = k;
        ++k;
    }
    if (linea < 0) return;
    GrillaReceta g = grilla();
    switch (change.column) {
    case AAlimento: {
        const QString nombre = change.newValue.toString();
        ui::ReportColumn* col = ReportA->column(AAlimento);
        const int k = col->findChoice(nombre);
        // Left empty when the name is not among the choices; Elegir_Alimento then has the name
        // alone to work with.
        std::optional<qint64> id;
        if (k >= 0) id = col->choices()[size_t(k)].data.toLongLong();
        try {
            // A refused feed cancels the edit. If the call throws, cancel keeps the value it came
            // with, and volcar still runs after the message.
            change.cancel = !Elegir_Alimento(feeds::conexionPrincipal(), g, size_t(linea), nombre, id);
        } catch (const VbError& e) {
            ui::showError(errorInProcedure(e, QStringLiteral("ReportA_ValueChanging"), kScreenFrmRecetas,
                                           InProcedureTitle::Program, MsgIcon::None),
                          this);
        }
        break;
    }
    case AKgMs: {
        // The cell receives the same text that the calculation used, so what is displayed and what
        // was computed agree.
        const QString texto = cantidadTipeada(change.newValue.toString());
        change.cancel = !Tipear_KgMs(g, size_t(linea), texto);
        change.newValue = texto;
        break;
    }
    case AKgTc: {
        const QString texto = cantidadTipeada(change.newValue.toString());
        // Unlike the KgMS case, this one has no result to test, so the edit is not cancelled here.
        Tipear_KgTc(g, size_t(linea), texto);
        change.newValue = texto;
        break;
    }
    default:
        return;
    }
    volcar(g);
}

// F5 in the description box reveals two advanced controls: the recalculation checkbox and the
// column of fixed lines. That column is hidden again when Setear_Reports rebuilds the grid.
void FrmRecetas::TxtDes_KeyDown(int key) {
    if (key != Qt::Key_F5) return;
    ChMs->setVisible(true);
    // Before the editor is first used the grid has no columns, and asking for this one would be
    // out of range.
    if (ReportA->columnCount() > AFijo) ReportA->column(AFijo)->setVisible(true);
}

void FrmRecetas::TxtMs_Confirmar() {
    GrillaReceta g = grilla();
    // The namespace is needed: without it the name would mean this method, which takes no
    // arguments.
    recipes::TxtMs_Confirmar(g);
    // The calculation may have changed the nominal text, and volcar does not write that box.
    TxtMs->setText(g.txtMs);
    volcar(g);
}

// ---- save

RecetaEditada FrmRecetas::recetaEditada() const {
    // Collects the editor's contents as typed, in display order, without checking or converting
    // them. validarReceta judges the result, and Grabar_Receta gets a second, newer copy.
    RecetaEditada r;
    r.descripcion = TxtDes->text();
    r.nominal = TxtMs->text();
    r.calculaKgtc = ChMs->isChecked();
    r.delpro = ChDelpro->isChecked();
    for (int i = 0; i < ReportA->rowCount(); ++i) {
        const ui::ReportRecord* rec = ReportA->row(i).record();
        if (!rec) continue;
        LineaReceta l;
        l.cod = rec->text(ACod);
        l.alimento = rec->text(AAlimento);
        l.kgMs = rec->text(AKgMs);
        l.pctMs = rec->text(APctMs);
        l.kgTc = rec->text(AKgTc);
        l.pctTc = rec->text(APctTc);
        l.orden = rec->text(AOrden);
        l.fijo = rec->item(AFijo)->checked();
        r.lineas.push_back(l);
    }
    return r;
}

// Checks, asks, writes, then reloads. Up to the write each way out leaves the editor open and
// Modo_Edicion set, so the user can correct and try again. An empty mode means that nothing is
// being edited.
void FrmRecetas::CmdGrabar_Click() {
    if (Modo_Edicion.isEmpty()) return;
    const bool agregar = Modo_Edicion == QLatin1String("agregar");
    auto informar = [this](const VbError& e) {
        ui::showError(errorInProcedure(e, QStringLiteral("CmdGrabar_Click"), kScreenFrmRecetas, InProcedureTitle::Program,
                                       MsgIcon::None),
                      this);
    };
    // The checks and the question come before anything is written.
    try {
        if (const auto rechazo = validarReceta(recetaEditada())) {
            ui::MsgBox(rechazo->mensaje, ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Guardar Receta"), this);
            if (rechazo->foco == RechazoReceta::Foco::Descripcion) TxtDes->setFocus();
            else if (rechazo->foco == RechazoReceta::Foco::Nominal) TxtMs->setFocus();
            return;
        }
    } catch (const VbError& e) {
        informar(e);
        return;
    }
    if (ui::MsgBox(agregar ? QStringLiteral("Desea Agregar la Receta actual") : QStringLiteral("Desea modificar la Receta actual"),
                   ui::Buttons::YesNo, ui::Icon::Question,
                   agregar ? QStringLiteral("Agregar") : QStringLiteral("Modificar"), this) != ui::Answer::Yes)
        return;
    // Empty dry-matter cells of the lines stored are stored, and shown, as 0.
    for (int i = 0; i < ReportA->rowCount(); ++i) {
        ui::ReportRecord* rec = ReportA->row(i).record();
        if (!rec) continue;
        // Filled with just the code and the kgTc, which serve to tell whether the line will be
        // stored. If lineaSeGuarda comes to depend on another field, it has to be copied here too.
        LineaReceta l;
        l.cod = rec->text(ACod);
        l.kgTc = rec->text(AKgTc);
        if (!lineaSeGuarda(l)) continue;
        for (int c : {AKgMs, APctMs})
            if (rec->text(c).isEmpty()) rec->item(c)->setValue(QStringLiteral("0"));
    }
    qint64 id = 0;
    try {
        // The editor is read again here to include the zeros just written. Id 0 asks for a new
        // recipe: Id_Dieta_Actual may still hold the one viewed before "Agregar", so it must not
        // be passed in that case. The returned id is used to find the recipe in the reloaded list.
        id = Grabar_Receta(feeds::conexionPrincipal(), recetaEditada(), agregar ? 0 : Id_Dieta_Actual,
                           G().Actualizar_Lectura);
    } catch (const VbError& e) {
        informar(e);
        return;
    }
    Id_Dieta_Actual = id;
    if (G().Mensajes_Exito == QLatin1String("Si")) {
        if (agregar)
            ui::MsgBox(QStringLiteral("La Receta se agregó correctamente"), ui::Buttons::Ok, ui::Icon::Information,
                       QStringLiteral("Nueva Dieta"), this);
        else
            ui::MsgBox(QStringLiteral("Receta Modificada correctamente"), ui::Buttons::Ok, ui::Icon::Information,
                       QStringLiteral("Modificación de Receta"), this);
    }
    cmdagregar->setEnabled(true);
    CmdImprimir->setEnabled(true);
    Modo_Edicion.clear();
    FrReceta->hide();
    // Replaces all the records of the list, which is why the selection is restored by id and after
    // this call.
    Cargar_Recetas();
    // The saved recipe stays selected and shown in the editor.
    seleccionarReceta(id);
    Mostrar_Receta();
}

// Recipes and their lines to the web edition.
void FrmRecetas::CmdMigrar_Click() { feeds::migrarWeb(feeds::EnvioWeb::Recetas, *FrEspere, this); }

// ---- history panel, export and print

// The history panel, over the list, made the first time it is needed.
void FrmRecetas::Crear_Historial() {
    // Safe to call repeatedly. Once this pointer is set, the panel's other widgets exist as well,
    // so testing it is enough.
    if (FrHistorial) return;
    FrHistorial = new ui::DraggableFrame(QStringLiteral("Historial de Recetas"), this);
    FrHistorial->setObjectName(QStringLiteral("FrHistorial"));
    FrHistorial->setAutoFillBackground(true);
    auto* hLay = new QVBoxLayout(FrHistorial);
    auto* filtros = new QHBoxLayout;
    auto* GroupBox1 = new QGroupBox(QStringLiteral("Receta"), FrHistorial);
    auto* g1 = new QHBoxLayout(GroupBox1);
    TxtRec = new QLineEdit(GroupBox1);
    g1->addWidget(TxtRec);
    auto* FrFechas = new QGroupBox(FrHistorial);
    auto* ff = new QHBoxLayout(FrFechas);
    DTdesde = new ui::DatePicker(FrFechas);
    DThasta = new ui::DatePicker(FrFechas);
    ff->addWidget(new QLabel(QStringLiteral("Desde:"), FrFechas));
    ff->addWidget(DTdesde);
    ff->addWidget(new QLabel(QStringLiteral("Hasta:"), FrFechas));
    ff->addWidget(DThasta);
    CmdCargar_Hist = new QPushButton(QStringLiteral("Cargar"), FrHistorial);
    PushButton3 = new QPushButton(icono("window-close", QStyle::SP_TitleBarCloseButton, this), QString(), FrHistorial);
    PushButton3->setToolTip(QStringLiteral("Cerrar el historial"));
    PushButton3->setFlat(true);
    filtros->addWidget(GroupBox1, 1);
    filtros->addWidget(FrFechas);
    filtros->addWidget(CmdCargar_Hist, 0, Qt::AlignBottom);
    filtros->addWidget(PushButton3, 0, Qt::AlignTop);
    hLay->addLayout(filtros);
    ReportH = new ui::ReportGrid(FrHistorial);
    ReportH->setObjectName(QStringLiteral("ReportH"));
    ReportH->setAllowUserGrouping(false);
    ReportH->setAllowEdit(false);
    ReportH->setShowFooter(true);
    hLay->addWidget(ReportH, 1);
    auto* hPie = new QHBoxLayout;
    ChExp = new QCheckBox(QStringLiteral("Expandir Resultados"), FrHistorial);
    CmdExportar = new QPushButton(icono("x-office-spreadsheet", QStyle::SP_DriveFDIcon, this), QStringLiteral("EXPORTAR"),
                                  FrHistorial);
    PushButton4 = new QPushButton(icono("document-print", QStyle::SP_FileIcon, this), QStringLiteral("Imprimir"),
                                  FrHistorial);
    hPie->addWidget(ChExp);
    hPie->addStretch();
    hPie->addWidget(CmdExportar);
    hPie->addWidget(PushButton4);
    hLay->addLayout(hPie);
    FrHistorial->hide();

    // Takes over the range that Form_Load worked out while the pickers did not exist yet.
    DTdesde->setValue(m_desde);
    DThasta->setValue(m_hasta);
    for (int i : {kIconBorrar, kIconInsertar, kIconEditar}) ReportH->setIcon(i, ui::programIcon(ui::ImageSet::Row, i));
    // The constructor's loop ran before these buttons were made, so Enter in the panel's boxes
    // needs the same treatment here.
    for (QPushButton* b : FrHistorial->findChildren<QPushButton*>()) b->setAutoDefault(false);
    connect(ReportH, &ui::ReportGrid::rowExpanded, this, [this](int row, bool expanded) {
        // After the view has finished expanding.
        if (expanded) QMetaObject::invokeMethod(this, [this, row] { ReportH_RowExpanded(row); }, Qt::QueuedConnection);
    });
    connect(CmdCargar_Hist, &QPushButton::clicked, this, &FrmRecetas::Cargar_H_Recetas);
    connect(ChExp, &QCheckBox::clicked, this, &FrmRecetas::ChExp_Click);
    connect(PushButton3, &QPushButton::clicked, this, &FrmRecetas::PushButton3_Click);
    connect(CmdExportar, &QPushButton::clicked, this, &FrmRecetas::CmdExportar_Click);
    connect(PushButton4, &QPushButton::clicked, this, &FrmRecetas::PushButton4_Click);
}

void FrmRecetas::CmdHistorial_Click() {
    Crear_Historial();
    // Each opening reads the history again with the current filters, before the panel is shown.
    Cargar_H_Recetas();
    if (!m_historialUbicado) {
        // First shown over the recipe list, at least wide enough for its filters.
        QRect r = FrDiet->geometry();
        // At least 640 wide, but within the window with the list's left margin on both sides. A
        // list 500 wide at x 9 in a window of 1000 gives 640; in a window of 600 the limit is 582.
        r.setWidth(std::max(r.width(), std::min(640, width() - 2 * r.left())));
        FrHistorial->setGeometry(r);
        // Placed once. Later openings keep the position the user dragged it to, apart from what
        // resizeEvent corrects.
        m_historialUbicado = true;
    }
    FrHistorial->show();
    FrHistorial->raise();
    FrHistorial->setFocus();
}

// Works like Cargar_Recetas, on the entries that match the dates and the name typed. There are no
// button columns, so a history row offers no way to edit or delete it.
void FrmRecetas::Cargar_H_Recetas() {
    Crear_Historial();
    try {
        ReportH->clearRecords();
        ReportH->clearColumns();
        const struct {
            const char* caption;
            int width;
            Qt::Alignment align;
            const char* footer;
        } cols[] = {{"ID", 30, Qt::AlignLeft, ""},
                    {"Nombre", 100, Qt::AlignLeft, "Alimento"},
                    {"Fecha Modificacion", 60, Qt::AlignLeft, "KG MS"},
                    {"Calcula KGTC", 60, Qt::AlignLeft, "Kg TC"},
                    {"MS Nominal", 60, Qt::AlignRight, ""}};
        for (int i = 0; i < 5; ++i) {
            ui::ReportColumn* c = ReportH->addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width, true);
            c->setEditable(false);
            c->setAlignment(cols[i].align | Qt::AlignVCenter);
            c->setFooterText(QString::fromUtf8(cols[i].footer));
        }
        ReportH->column(ColId)->setVisible(false);
        ReportH->column(ColNombre)->setTreeColumn(true);

        db::Connection& conn = feeds::conexionPrincipal();
        // Dropped before reading and replaced only when all rows are built, so abrirEntrada does
        // nothing with the rows of a load that failed.
        m_historial.reset();
        auto h = std::make_unique<Historial>();
        h->entradas = recipes::Cargar_H_Recetas(conn, DTdesde->value(), DThasta->value(), TxtRec->text());
        FrEspere->setValue(0);
        if (!h->entradas.empty()) FrEspere->setMaximum(int(h->entradas.size()));
        FrEspere->showInFront();
        ui::letScreensBreathe();
        // Read with the entries and kept with them: the lines are built from it when an entry is
        // expanded.
        h->buscador = BuscadorReceta::leer(conn);
        for (size_t k = 0; k < h->entradas.size(); ++k) {
            const EntradaHistorial& e = h->entradas[k];
            ui::ReportRecord* rec =
                ReportH->addRecord({QString::number(e.id), e.descripcion, e.fecha, e.calculaTexto(), textoNominal(e.nominal)});
            rec->item(ColFecha)->setCaption(textoFecha(e.fecha));
            // The lines go under the entry when it is first expanded.
            if (!e.lineas.empty()) {
                // The same placeholder and tag as in the recipe list, here pointing into entradas.
                rec->addChild();
                rec->setTag(qint64(k));
            }
            for (int i : {ColNombre, ColFecha, ColCalcula}) rec->item(i)->setBold(true);
            FrEspere->setValue(FrEspere->value() + 1);
        }
        m_historial = std::move(h);
        FrEspere->hide();
        ReportH->populate();
    } catch (const VbError& e) {
        FrEspere->hide();
        ReportH->populate();
        ui::showError(errorEnFormulario(e, QStringLiteral("Cargar_H_Recetas"), kScreenFrmRecetas), this);
    }
}

// populate() without losing the selected records.
void FrmRecetas::repoblar(ui::ReportGrid* grilla) {
    // Records survive populate while row numbers may change, so the selection is remembered by
    // record.
    std::vector<ui::ReportRecord*> elegidos;
    for (int r : grilla->selectedRows())
        if (ui::ReportRecord* rec = grilla->row(r).record()) elegidos.push_back(rec);
    grilla->populate();
    for (ui::ReportRecord* rec : elegidos) {
        ui::ReportRow row = grilla->rowOfRecord(rec);
        // A record that has no row after the rebuild is left out.
        if (!row.isNull() && row.index() >= 0) row.setSelected(true);
    }
}

// Replaces the placeholder child with the real lines. A valid tag means that this has not been
// done yet, so later calls for the same recipe return at once.
void FrmRecetas::abrirReceta(ui::ReportRecord* receta) {
    if (!m_lista || !receta->tag().isValid()) return;
    const size_t k = size_t(receta->tag().toLongLong());
    // Cleared before any row is added: agregarFila may open a message, and an expansion handled
    // meanwhile must not fill the recipe a second time.
    receta->setTag({});
    receta->clearChildren();
    if (k < m_lista->recetas.size())
        for (const FilaAlimento& f : filasDeReceta(m_lista->buscador, m_lista->recetas[k])) agregarFila(receta, f);
}

// Runs after the expansion signal has been handled, when the grid may already have changed. The
// row is therefore checked again for range, level and tag.
void FrmRecetas::Report_RowExpanded(int row) {
    if (row < 0 || row >= Report->rowCount()) return;
    ui::ReportRecord* rec = Report->row(row).record();
    if (!rec || rec->parentRecord() || !rec->tag().isValid()) return;
    abrirReceta(rec);
    // Replacing the children could leave the row closed, so it is opened again. If that signals
    // another expansion, the tag is gone and the handler stops there.
    rec->setExpanded(true);
    repoblar(Report);
}

// The history's counterpart of abrirReceta, reading from m_historial.
void FrmRecetas::abrirEntrada(ui::ReportRecord* entrada) {
    if (!m_historial || !entrada->tag().isValid()) return;
    const size_t k = size_t(entrada->tag().toLongLong());
    entrada->setTag({});
    entrada->clearChildren();
    if (k < m_historial->entradas.size())
        for (const FilaAlimento& f : lineasHistorial(m_historial->buscador, m_historial->entradas[k])) agregarFila(entrada, f);
}

void FrmRecetas::ReportH_RowExpanded(int row) {
    if (!ReportH || row < 0 || row >= ReportH->rowCount()) return;
    ui::ReportRecord* rec = ReportH->row(row).record();
    if (!rec || rec->parentRecord() || !rec->tag().isValid()) return;
    abrirEntrada(rec);
    rec->setExpanded(true);
    repoblar(ReportH);
}

// Fills the entries not opened yet and then expands them all. It walks records, so it does not
// depend on which rows are displayed. Signals from expandAll find the tags already cleared and do
// no further work. Unticking collapses the rows but keeps their lines.
void FrmRecetas::ChExp_Click() {
    if (ChExp->isChecked()) {
        bool nuevas = false;
        for (int i = 0; i < ReportH->recordCount(); ++i) {
            ui::ReportRecord* rec = ReportH->record(i);
            if (!rec->tag().isValid()) continue;
            abrirEntrada(rec);
            nuevas = true;
        }
        // The grid is rebuilt once for all the new lines, and not at all if every entry was
        // already filled.
        if (nuevas) ReportH->populate();
        ReportH->expandAll();
    } else {
        ReportH->collapseAll();
    }
}

void FrmRecetas::PushButton3_Click() { FrHistorial->hide(); }

void FrmRecetas::CmdExportar_Click() {
    try {
        ui::exportarGrilla(*ReportH, m_exportPath, QStringLiteral("Historial.xlsx"), this);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CmdExportar_Click"), kScreenFrmRecetas, this);
    }
}

void FrmRecetas::PushButton4_Click() {
    try {
        // The title and page set-up go on the grid before the preview is opened, since the preview
        // receives just the grid.
        ui::prepararImpresion(*ReportH, QStringLiteral("Historial de Recetas "));
        if (vistaPrevia) vistaPrevia(*ReportH);
    } catch (const VbError& e) {
        ui::showError(errorConTitulo(e.description() + QStringLiteral(" en Procedimiento PushButton4_Click"),
                                     NumberTitle::ErrorNumero, e.number()),
                      this);
    }
}

void FrmRecetas::CmdImprimir_Click() {
    try {
        // Prints the recipe list as it stands in the grid, through the same two steps as the
        // history.
        ui::prepararImpresion(*Report, QStringLiteral("Recetas"));
        if (vistaPrevia) vistaPrevia(*Report);
    } catch (const VbError& e) {
        ui::showError(errorInProcedure(e, QStringLiteral("CmdImprimir_Click"), kScreenFrmRecetas, InProcedureTitle::Program,
                                       MsgIcon::None),
                      this);
    }
}

}  // namespace pellavo::recipes

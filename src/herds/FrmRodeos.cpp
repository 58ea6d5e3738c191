/*
 * Browses herds in a grouped list and edits one at a time, together with its readings per scenario
 * and its feed distribution. botones() moves the window between browsing and editing, and
 * Modo_Edicion tells a save whether it adds or modifies. Mostrar_Rodeo sets Rodeo_Seleccionado, by
 * which readings, distribution and trips are then queried. Recipes and readings have to load
 * before the distribution, whose figures use both and the head count. Edits in the two lower grids
 * copy the rows out, compute on the copy and write it back, and the totals come last.
 */
#include "herds/FrmRodeos.h"

#include <algorithm>
#include <limits>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/DraggableFrame.h"
#include "core/ui/FormHelpers.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/ComboPrompt.h"
#include "core/ui/grid/CompanyPrint.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/RecipeCalc.h"
#include "feeds/WebUploadHook.h"
#include "herds/AllTrips.h"
#include "herds/HeadCount.h"
#include "herds/HerdSave.h"
#include "trips/planning/UnloadOrder.h"
#include "core/ui/FormKit.h"
#include "herds/HerdValues.h"
#include "core/ui/EventWaits.h"

namespace pellavo::herds {

namespace {

const QString kScreen = QStringLiteral("FrmRodeos");
constexpr int kIconBorrar = ui::rowicon::Delete;
constexpr int kIconInsertar = ui::rowicon::Insert;
constexpr int kAnchoBoton = 30;
// The detail frame's design width (9495 twips), kept whatever the window's
// width: the herds list takes what is left.
constexpr int kAnchoFr = 9495 / 15;

// The button sets of the screen.
enum Conjunto { Apertura, SinRodeo, RodeoMostrado, Editando, GrillaVacia };

db::Connection& conexion() { return feeds::conexionPrincipal(); }

// 13 is the plain carriage return code; Key_Return is the main key and Key_Enter the one on the
// keypad.
bool esEnter(int key) { return key == 13 || key == Qt::Key_Return || key == Qt::Key_Enter; }

// A typed "." is the decimal mark in number cells when the locale's is ",".
QString comaDecimal(const QString& t) {
    // Every point in the text is replaced, so with a decimal comma 12.5 becomes 12,5 and 1.234
    // becomes 1,234, a number just above one.
    return G().Separador_Decimal == QLatin1String(",") ? QString(t).replace(u'.', u',') : t;
}

ui::Icon iconoDe(MsgIcon i) {
    switch (i) {
    case MsgIcon::Critical: return ui::Icon::Critical;
    case MsgIcon::Exclamation: return ui::Icon::Exclamation;
    case MsgIcon::Information: return ui::Icon::Information;
    case MsgIcon::Question: return ui::Icon::Question;
    case MsgIcon::None: break;
    }
    // None leaves the switch and ends here, and so would a value outside the list.
    return ui::Icon::None;
}

}  // namespace

// One set of hooks for the whole program, created on first use and returned by reference so that
// it can be filled in from elsewhere. A hook may be unset, so the code here tests each before
// calling it.
HerdScreenHooks& herdScreenHooks() {
    static HerdScreenHooks h;
    return h;
}

// ------------------------------------------------------------------ Spinner

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto* arriba = new QToolButton(this);
    auto* abajo = new QToolButton(this);
    arriba->setArrowType(Qt::UpArrow);
    abajo->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {arriba, abajo}) {
        // Holding an arrow down repeats the click, so the value runs on without further presses.
        b->setAutoRepeat(true);
        b->setFixedSize(18, 12);
        lay->addWidget(b);
    }
    arriba->setToolTip(QStringLiteral("Subir la prioridad"));
    abajo->setToolTip(QStringLiteral("Bajar la prioridad"));
    connect(arriba, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(abajo, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

// changed is emitted for a real change and not when the value is the same. Code that needs the
// priority box refreshed in both cases therefore writes txtProd itself, as proximaPrioridad does.
void Spinner::setValue(qint32 v) {
    if (v == m_value) return;
    m_value = v;
    emit changed(v);
}

void Spinner::stepBy(int steps) {
    // The sum is made in 64 bits and then held to the 32-bit range. Stepping up from 2147483647
    // would overflow in 32 bits; here it stays at 2147483647, and setValue sees no change and
    // emits nothing.
    const qint64 v = std::clamp<qint64>(qint64(m_value) + steps, std::numeric_limits<qint32>::min(),
                                        std::numeric_limits<qint32>::max());
    setValue(qint32(v));
}

// ----------------------------------------------------------------- FrmRodeos

FrmRodeos::FrmRodeos(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreen);
    setWindowTitle(QStringLiteral("Rodeos"));
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    resize(1350, 740);

    auto* root = new QVBoxLayout(this);
    auto* arriba = new QHBoxLayout;
    root->addLayout(arriba, 1);

    // The herds.
    FrHac = new QGroupBox(QStringLiteral("Rodeos Registrados"), this);
    FrHac->setObjectName(QStringLiteral("FrHac"));
    auto* hacLay = new QVBoxLayout(FrHac);
    // Narrow side margins: at 1024 the list has only the room the detail's
    // design width leaves it, all of it for its columns.
    {
        QMargins m = hacLay->contentsMargins();
        m.setLeft(std::min(m.left(), 2));
        m.setRight(std::min(m.right(), 2));
        hacLay->setContentsMargins(m);
    }
    auto* hacBotones = new QHBoxLayout;
    PushButton1 = ui::boton(FrHac, "PushButton1", QStringLiteral("Viajes"), ui::iconoTema("view-calendar"));
    CmdVer = ui::boton(FrHac, "CmdVer", QStringLiteral("Cargar"), ui::iconoTema("view-refresh"));
    CmdSincro = ui::boton(FrHac, "CmdSincro", QStringLiteral("Sincronizar Cabezas"), ui::iconoTema("office-chart-bar"));
    // "Viajes" on the frame's top edge: the row below keeps to the width
    // the list has left at 1024 pixels.
    ui::enBordeSuperior(FrHac, PushButton1);
    hacBotones->addStretch();
    hacBotones->addWidget(CmdVer);
    hacBotones->addWidget(CmdSincro);
    hacLay->addLayout(hacBotones);
    Report = new ui::ReportGrid(FrHac);
    Report->setObjectName(QStringLiteral("Report"));
    Report->setAllowUserGrouping(false);
    Report->setMultipleSelection(true);
    // The clerk picks a herd by its name; the heads and the priority typed
    // in take two lines for their headings too.
    ui::nombresEnSuLugar(Report);
    Report->setWrapTypedHeadings(true);
    hacLay->addWidget(Report, 1);
    arriba->addWidget(FrHac, 1);

    // The herd shown.
    Fr = new QGroupBox(QStringLiteral("Datos del Rodeo Seleccionado"), this);
    Fr->setObjectName(QStringLiteral("Fr"));
    auto* frLay = new QVBoxLayout(Fr);
    // Narrow side margins here and in the two boxes below: the grids keep
    // the frame's width for their columns.
    const auto estrecho = [](QLayout* l) {
        // Each margin is cut to 6 at most; a style whose margins are narrower keeps its own.
        QMargins m = l->contentsMargins();
        m.setLeft(std::min(m.left(), 6));
        m.setRight(std::min(m.right(), 6));
        l->setContentsMargins(m);
    };
    estrecho(frLay);
    frf = new QWidget(Fr);
    frf->setObjectName(QStringLiteral("frf"));
    auto* g = new QGridLayout(frf);
    g->setContentsMargins(0, 0, 0, 0);
    auto etiqueta = [this](const QString& t) { return new QLabel(t, frf); };
    auto conBoton = [this](QWidget* campo, QPushButton* b) {
        auto* h = new QHBoxLayout;
        h->setSpacing(2);
        h->addWidget(campo, 1);
        h->addWidget(b);
        return h;
    };
    TxtId = new QLineEdit(frf);
    TxtId->setObjectName(QStringLiteral("TxtId"));
    TxtId->setAlignment(Qt::AlignRight);
    // Wide enough for a ten-digit id beside its hint.
    TxtId->setMinimumWidth(TxtId->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
    txtProd = new QLineEdit(frf);
    txtProd->setObjectName(QStringLiteral("txtProd"));
    // The priority is not typed: UpDown1 changes it and its signal writes the number here.
    txtProd->setEnabled(false);
    txtProd->setAlignment(Qt::AlignRight);
    UpDown1 = new Spinner(frf);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    CmbCat = new QComboBox(frf);
    CmbAct = new QComboBox(frf);
    CmbCorral = new QComboBox(frf);
    for (QComboBox* c : {CmbCat, CmbAct, CmbCorral}) {
        // Editable, so that mostrarEnCombo can show a name that is not in the list. NoInsert keeps
        // Enter from adding typed text as an entry, which would have no id behind it.
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumContentsLength(12);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    CmbCat->setObjectName(QStringLiteral("CmbCat"));
    CmbAct->setObjectName(QStringLiteral("CmbAct"));
    CmbCorral->setObjectName(QStringLiteral("CmbCorral"));
    CmdCat = ui::boton(frf, "CmdCat", QString(), ui::iconoTema("document-edit"));
    CmdAct = ui::boton(frf, "CmdAct", QString(), ui::iconoTema("document-edit"));
    CmdCorral = ui::boton(frf, "CmdCorral", QString(), ui::iconoTema("document-edit"));
    CmdCat->setToolTip(QStringLiteral("Categorias"));
    CmdAct->setToolTip(QStringLiteral("Actividades"));
    CmdCorral->setToolTip(QStringLiteral("Corrales"));
    TxtDes = new QLineEdit(frf);
    TxtDes->setObjectName(QStringLiteral("TxtDes"));
    TxtConsu = new QLineEdit(frf);
    TxtConsu->setObjectName(QStringLiteral("TxtConsu"));
    TxtExp = new QLineEdit(frf);
    TxtExp->setObjectName(QStringLiteral("TxtExp"));
    TxtCab = new QLineEdit(frf);
    TxtCab->setObjectName(QStringLiteral("TxtCab"));
    TxtCab->setAlignment(Qt::AlignRight);
    ChLec = new QCheckBox(QStringLiteral("Produce Leche"), frf);
    ChEnt = new QCheckBox(QStringLiteral("Entrega Leche"), frf);
    ChEnt->setEnabled(false);
    auto* idFila = new QHBoxLayout;
    idFila->addWidget(TxtId, 1);
    // The hint in two lines: its column leaves the fields on the right
    // their room within the frame's design width.
    auto* pista = new QLabel(QStringLiteral("Ingrese números<br>enteros"), frf);
    pista->setTextFormat(Qt::RichText);
    pista->setEnabled(false);
    idFila->addWidget(pista);
    auto* prioFila = new QHBoxLayout;
    prioFila->setSpacing(2);
    prioFila->addWidget(txtProd, 1);
    prioFila->addWidget(UpDown1);
    g->addWidget(etiqueta(QStringLiteral("Id Rodeo:")), 0, 0);
    g->addLayout(idFila, 0, 1);
    g->addWidget(etiqueta(QStringLiteral("Prioridad:")), 0, 2);
    g->addLayout(prioFila, 0, 3);
    g->addWidget(etiqueta(QStringLiteral("Categoria:")), 1, 0);
    g->addLayout(conBoton(CmbCat, CmdCat), 1, 1);
    g->addWidget(etiqueta(QStringLiteral("Nombre del R.:")), 1, 2);
    g->addWidget(TxtDes, 1, 3);
    g->addWidget(etiqueta(QStringLiteral("Actividad:")), 2, 0);
    g->addLayout(conBoton(CmbAct, CmdAct), 2, 1);
    g->addWidget(etiqueta(QStringLiteral("ID al Importar:")), 2, 2);
    g->addWidget(TxtConsu, 2, 3);
    g->addWidget(etiqueta(QStringLiteral("Corral:")), 3, 0);
    g->addLayout(conBoton(CmbCorral, CmdCorral), 3, 1);
    g->addWidget(etiqueta(QStringLiteral("ID al Exportar:")), 3, 2);
    g->addWidget(TxtExp, 3, 3);
    g->addWidget(etiqueta(QStringLiteral("Cabezas:")), 4, 0);
    // The head count as wide as the id above it, the milk boxes after it
    // along the whole row.
    TxtCab->setMinimumWidth(TxtId->minimumWidth());
    TxtCab->setMaximumWidth(TxtId->minimumWidth());
    auto* leche = new QHBoxLayout;
    leche->addWidget(TxtCab);
    leche->addWidget(ChLec);
    leche->addWidget(ChEnt);
    leche->addStretch();
    g->addLayout(leche, 4, 1, 1, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    frLay->addWidget(frf);

    // The readings and the distribution share the frame's height below the
    // detail: the readings keep what three whole rows need, the
    // distribution takes the rest (and shows three whole rows at least).
    // Each box carries its button on its top edge.
    GroupBox1 = new QGroupBox(QStringLiteral("Lectura de Comederos"), Fr);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* gb1 = new QVBoxLayout(GroupBox1);
    estrecho(gb1);
    cmdEsce = ui::boton(GroupBox1, "cmdEsce", QStringLiteral("Escenarios"), ui::iconoTema("view-list-tree"));
    ui::enBordeSuperior(GroupBox1, cmdEsce);
    ReportA = new ui::ReportGrid(GroupBox1);
    ReportA->setObjectName(QStringLiteral("ReportA"));
    ReportA->setAllowUserGrouping(false);
    ReportA->setShowFooter(true);
    ui::filasVisibles(ReportA, 3);
    // The figures typed and the row buttons stay inside the frame's design
    // width: a long scenario name is cut, in its middle.
    ReportA->setFitColumnsToWidth(true);
    ReportA->setTextElideMode(Qt::ElideMiddle);
    gb1->addWidget(ReportA, 1);
    ui::fijarMedida(GroupBox1, Qt::Vertical);
    frLay->addWidget(GroupBox1);

    FrD = new QGroupBox(QStringLiteral("Distribucion para el rodeo seleccionado"), Fr);
    FrD->setObjectName(QStringLiteral("FrD"));
    auto* fd = new QVBoxLayout(FrD);
    estrecho(fd);
    cMDtURNOS = ui::boton(FrD, "cMDtURNOS", QStringLiteral("Turnos"), ui::iconoTema("clock"));
    ui::enBordeSuperior(FrD, cMDtURNOS);
    ReportDist = new ui::ReportGrid(FrD);
    ReportDist->setObjectName(QStringLiteral("ReportDist"));
    ReportDist->setAllowUserGrouping(false);
    ui::filasVisibles(ReportDist, 3);
    // The row buttons and every heading stay in sight: a long recipe name
    // is cut instead, in its middle, so that recipes that begin alike read
    // apart (the tooltip shows it whole); the headings of two words take
    // two lines to leave the names more room in the frame's design width.
    ReportDist->setFitColumnsToWidth(true);
    ReportDist->setTextElideMode(Qt::ElideMiddle);
    ReportDist->setWrapHeadings(true);
    ReportDist->setWrapTypedHeadings(true);
    fd->addWidget(ReportDist, 1);
    frLay->addWidget(FrD, 1);
    ui::fijarMedida(Fr, Qt::Horizontal, kAnchoFr);
    arriba->addWidget(Fr);

    // The commands.
    auto* pie = new QHBoxLayout;
    auto* comandos = new QGroupBox(this);
    auto* cLay = new QHBoxLayout(comandos);
    cLay->setContentsMargins(6, 4, 6, 4);
    cmdagregar = ui::boton(comandos, "cmdagregar", QStringLiteral("Agregar"), ui::iconoTema("list-add"));
    cmdborrar = ui::boton(comandos, "cmdborrar", QStringLiteral("Eliminar"), ui::iconoTema("edit-delete"));
    cmdmodificar = ui::boton(comandos, "cmdmodificar", QStringLiteral("Modificar"), ui::iconoTema("document-edit"));
    CmdReut = ui::boton(comandos, "CmdReut", QStringLiteral("Reutilizar"), ui::iconoTema("edit-copy"));
    cmdgrabar = ui::boton(comandos, "cmdgrabar", QStringLiteral("Grabar"), ui::iconoTema("document-save"));
    cmdcancelar = ui::boton(comandos, "cmdcancelar", QStringLiteral("Cancelar"), ui::iconoTema("dialog-cancel"));
    for (QPushButton* b : {cmdagregar, cmdborrar, cmdmodificar, CmdReut, cmdgrabar, cmdcancelar}) cLay->addWidget(b);
    CmdMigrar = ui::boton(this, "CmdMigrar", QStringLiteral("Migrar al web"), ui::iconoTema("cloud-upload"));
    // Hidden until ubicarMigrar decides, from whether a migration address is set.
    CmdMigrar->hide();
    CmdImprimir = ui::boton(this, "CmdImprimir", QStringLiteral("Imprimir"), ui::iconoTema("document-print"));
    cmdsalir = ui::boton(this, "cmdsalir", QStringLiteral("Salir"), ui::iconoTema("application-exit"));
    pie->addWidget(comandos);
    pie->addStretch();
    pie->addWidget(CmdMigrar);
    pie->addWidget(CmdImprimir);
    pie->addWidget(cmdsalir);
    root->addLayout(pie);

    // The trips assigned, floating over the rest.
    FrViajes = new ui::DraggableFrame(QStringLiteral("Viajes Asignados"), this);
    FrViajes->setObjectName(QStringLiteral("FrViajes"));
    FrViajes->setAutoFillBackground(true);
    auto* fv = new QVBoxLayout(FrViajes);
    auto* fvArriba = new QHBoxLayout;
    CmdVerTo = ui::boton(FrViajes, "CmdVerTo", QStringLiteral("Ver Todos"), ui::iconoTema("view-list-details"));
    PushButton2 = ui::boton(FrViajes, "PushButton2", QString(), ui::iconoTema("window-close"));
    PushButton2->setFlat(true);
    PushButton2->setToolTip(QStringLiteral("Cerrar"));
    fvArriba->addWidget(CmdVerTo);
    fvArriba->addStretch();
    fvArriba->addWidget(PushButton2, 0, Qt::AlignTop);
    fv->addLayout(fvArriba);
    ReportVia = new ui::ReportGrid(FrViajes);
    ReportVia->setObjectName(QStringLiteral("ReportVia"));
    ReportVia->setAllowUserGrouping(false);
    ReportVia->setAllowEdit(false);
    fv->addWidget(ReportVia, 1);
    auto* fvPie = new QHBoxLayout;
    ChExpa = new QCheckBox(QStringLiteral("Expandir o contraer todos"), FrViajes);
    CmdImp = ui::boton(FrViajes, "CmdImp", QStringLiteral("Imprimir"), ui::iconoTema("document-print"));
    PushButton4 = ui::boton(FrViajes, "PushButton4", QStringLiteral("Cerrar"), ui::iconoTema("window-close"));
    fvPie->addWidget(ChExpa);
    fvPie->addStretch();
    fvPie->addWidget(CmdImp);
    fvPie->addWidget(PushButton4);
    fv->addLayout(fvPie);
    FrViajes->hide();

    FrEspere = new ui::WaitFrame(this);
    FrEspere->setObjectName(QStringLiteral("FrEspere"));
    FrEspere->hide();

    // The icons are registered before rows exist, because agregarLectura and agregarDistribucion
    // refer to them by number.
    for (ui::ReportGrid* grid : {ReportA, ReportDist, ReportVia})
        for (int i : {kIconBorrar, kIconInsertar}) grid->setIcon(i, ui::programIcon(ui::ImageSet::Row, i));

    // One tick per start. The timer gathers the recalculation that follows a change of scenario or
    // recipe, or a removed row, and runs it 100 ms later, once the grid has finished its own
    // event.
    T1 = new QTimer(this);
    T1->setSingleShot(true);
    T1->setInterval(100);
    connect(T1, &QTimer::timeout, this, &FrmRodeos::T1_Timer);
    // This first tick can arrive before the distribution grid has columns, which is why T1_Timer
    // checks columnCount().
    T1->start();

    // Events.
    connect(Report, &ui::ReportGrid::mouseUp, this, [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
        Report_Click();
    });
    connect(Report, &ui::ReportGrid::rowDoubleClick, this, [this](int, int) { botones(RodeoMostrado); });
    // Remembers the column being edited so that Report_KeyUp can open the same one in the next
    // row.
    connect(Report, &ui::ReportGrid::beginEdit, this, [this](int, int column) { Columna_Editada = column; });
    connect(Report, &ui::ReportGrid::keyDown, this, [this](int key, Qt::KeyboardModifiers) { Report_KeyDown(key); });
    connect(Report, &ui::ReportGrid::keyUp, this, [this](int key, Qt::KeyboardModifiers) { Report_KeyUp(key); });
    Report->setValueChangingHandler([this](ui::ReportValueChange& c) { report_ValueChanging(c); });
    ReportA->setValueChangingHandler([this](ui::ReportValueChange& c) { ReportA_ValueChanging(c); });
    connect(ReportA, &ui::ReportGrid::itemButtonClick, this,
            [this](int row, int column, int) { ReportA_ItemButtonClick(row, column); });
    ReportDist->setValueChangingHandler([this](ui::ReportValueChange& c) { ReportDist_ValueChanging(c); });
    connect(ReportDist, &ui::ReportGrid::valueChanged, this, &FrmRodeos::ReportDist_ValueChanged);
    connect(ReportDist, &ui::ReportGrid::itemButtonClick, this,
            [this](int row, int column, int) { ReportDist_ItemButtonClick(row, column); });

    connect(cmdagregar, &QPushButton::clicked, this, &FrmRodeos::cmdagregar_Click);
    connect(CmdReut, &QPushButton::clicked, this, &FrmRodeos::CmdReut_Click);
    connect(cmdmodificar, &QPushButton::clicked, this, &FrmRodeos::CmdModificar_Click);
    connect(cmdcancelar, &QPushButton::clicked, this, &FrmRodeos::cmdcancelar_Click);
    connect(cmdborrar, &QPushButton::clicked, this, &FrmRodeos::cmdborrar_Click);
    connect(cmdgrabar, &QPushButton::clicked, this, &FrmRodeos::CmdGrabar_Click);
    connect(CmdImprimir, &QPushButton::clicked, this, &FrmRodeos::CmdImprimir_Click);
    connect(cmdsalir, &QPushButton::clicked, this, &QWidget::close);
    connect(CmdVer, &QPushButton::clicked, this, &FrmRodeos::Cargar_Datos);
    connect(CmdSincro, &QPushButton::clicked, this, &FrmRodeos::CmdSincro_Click);
    connect(CmdMigrar, &QPushButton::clicked, this, &FrmRodeos::CmdMigrar_Click);
    connect(CmdCat, &QPushButton::clicked, this, &FrmRodeos::CmdCat_Click);
    connect(CmdAct, &QPushButton::clicked, this, &FrmRodeos::CmdAct_Click);
    connect(CmdCorral, &QPushButton::clicked, this, &FrmRodeos::CmdCorral_Click);
    connect(cmdEsce, &QPushButton::clicked, this, &FrmRodeos::cmdEsce_Click);
    connect(cMDtURNOS, &QPushButton::clicked, this, &FrmRodeos::cMDtURNOS_Click);
    connect(PushButton1, &QPushButton::clicked, this, &FrmRodeos::PushButton1_Click);
    connect(CmdVerTo, &QPushButton::clicked, this, &FrmRodeos::CmdVerTo_Click);
    connect(PushButton2, &QPushButton::clicked, this, &FrmRodeos::CerrarViajes_Click);
    connect(PushButton4, &QPushButton::clicked, this, &FrmRodeos::CerrarViajes_Click);
    connect(ChExpa, &QCheckBox::clicked, this, &FrmRodeos::ChExpa_Click);
    connect(CmdImp, &QPushButton::clicked, this, &FrmRodeos::CmdImp_Click);
    connect(ChLec, &QCheckBox::clicked, this, &FrmRodeos::ChLec_Click);
    // activated reports the user's choices alone. When code changes a combo it must set the
    // matching id itself, as Mostrar_Rodeo and cmdagregar_Click do.
    connect(CmbCat, &QComboBox::activated, this, [this](int) { CmbCat_Click(); });
    connect(CmbAct, &QComboBox::activated, this, [this](int) { CmbAct_Click(); });
    connect(CmbCorral, &QComboBox::activated, this, [this](int) { CmbCorral_Click(); });
    // Typed text chooses nothing.
    connect(CmbCat->lineEdit(), &QLineEdit::textEdited, this, [this] { Id_Categoria_Elegida = 0; });
    connect(UpDown1, &Spinner::changed, this, [this](qint32 v) { txtProd->setText(QString::number(v)); });
    ui::onKeyPress(TxtId, [this](int k) { return TxtId_KeyPress(k); });
    ui::onKeyPress(TxtCab, [this](int k) { return TxtCab_KeyPress(k); });
    // textEdited fires for typing and not for setText, so showing a herd does not set off a
    // recalculation while its grids still hold the previous one.
    connect(TxtCab, &QLineEdit::textEdited, this, [this] { Calcular_Distribucion(); });
    TxtConsu->installEventFilter(this);
    TxtExp->installEventFilter(this);
    // Enter pressed in the herds grid or in its cell editor, before the
    // editor takes it.
    qApp->installEventFilter(this);

    vistaPrevia = [this](ui::ReportGrid& grid) { grid.printPreview(this); };
}

FrmRodeos::~FrmRodeos() = default;

void FrmRodeos::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Later show events find the flag set and keep what is on screen.
    if (!m_loaded) Form_Load();
}

void FrmRodeos::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ubicarMigrar();
    if (FrViajes->isVisible()) {
        QRect r = FrViajes->geometry();
        // The frame is shrunk before it is moved, so that it fits afterwards. In a window 1000
        // wide it is at most 984; with its right edge put at 992, its left edge lands at 9.
        r.setWidth(std::min(r.width(), width() - 16));
        r.setHeight(std::min(r.height(), height() - 16));
        if (r.right() > width()) r.moveRight(width() - 8);
        if (r.bottom() > height()) r.moveBottom(height() - 8);
        FrViajes->setGeometry(r);
    }
}

void FrmRodeos::ubicarMigrar() { CmdMigrar->setVisible(!G().Direccion_Migracion.isEmpty()); }

// Watches without consuming: the event goes on to the base filter in each case. Enter within the
// herds grid sets Tecla_Enter, which report_ValueChanging takes as the confirmation of an edit.
// Leaving either of the two import and export id boxes turns its text to capitals.
bool FrmRodeos::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (esEnter(key)) {
            auto* w = qobject_cast<QWidget*>(watched);
            // The cell editor is a child widget of the view, so both the view and its descendants
            // are accepted.
            if (w && (w == Report->view() || Report->view()->isAncestorOf(w))) Tecla_Enter = 1;
        }
    } else if (event->type() == QEvent::FocusOut && (watched == TxtConsu || watched == TxtExp)) {
        auto* e = static_cast<QLineEdit*>(watched);
        e->setText(e->text().toUpper());
    }
    return QDialog::eventFilter(watched, event);
}

// Sizes and centres the window, then fills the lists. The pens combo is not filled here, as its
// content depends on an activity, and the two lower grids wait for a herd to be chosen.
void FrmRodeos::Form_Load() {
    m_loaded = true;
    Tecla_Enter = 0;
    if (QScreen* pantalla = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect a = pantalla->availableGeometry();
        // The width may shrink to fit the screen but does not grow. The height is the screen's
        // less 100, with a floor of 400: 1080 available gives 980.
        resize(std::min(width(), a.width()), std::max(400, a.height() - 100));
        QRect r = frameGeometry();
        r.moveCenter(a.center());
        move(r.topLeft());
    }
    botones(Apertura);
    Cargar_Categoria();
    Cargar_Actividad();
    Cargar_Datos();
    ubicarMigrar();
}

// ---------------------------------------------------------------- states

void FrmRodeos::botones(int conjunto) {
    const bool mostrado = conjunto == RodeoMostrado;
    const bool editar = conjunto == Editando;
    cmdagregar->setEnabled(conjunto != Editando);
    cmdborrar->setEnabled(mostrado);
    cmdmodificar->setEnabled(mostrado);
    CmdReut->setEnabled(mostrado);
    cmdgrabar->setEnabled(editar);
    cmdcancelar->setEnabled(mostrado || editar);
    CmdImprimir->setEnabled(conjunto == Apertura || conjunto == SinRodeo || mostrado);
    editando(editar);
}

// The list and the detail are enabled in turns. While a herd is being edited the list is shut, so
// the user cannot select another row under the unsaved changes.
void FrmRodeos::editando(bool on) {
    FrHac->setEnabled(!on);
    Fr->setEnabled(on);
}

// ---------------------------------------------------------------- the herds

void FrmRodeos::Cargar_Datos() {
    try {
        // Records, columns and grouping are dropped together, since the method builds all three
        // again each time it runs.
        Report->clearRecords();
        Report->clearColumns();
        Report->clearGroupColumns();
        const struct {
            const char* caption;
            int width;
            bool fija;
            bool visible;
            Qt::Alignment align;
        } cols[] = {{"ID", 30, true, true, Qt::AlignLeft},
                    {"Nombre del Rodeo", 100, false, true, Qt::AlignLeft},
                    {"Categoria", 100, false, true, Qt::AlignLeft},
                    {"Actividad", 100, false, false, Qt::AlignLeft},
                    {"Corral", 100, false, true, Qt::AlignLeft},
                    {"Cabezas Actuales", 50, false, true, Qt::AlignRight},
                    {"Prioridad de Descarga", 30, true, true, Qt::AlignRight},
                    {"Codigo para exportar", 50, false, false, Qt::AlignRight},
                    {"Produce", 40, false, false, Qt::AlignCenter},
                    {"Entrega", 40, false, false, Qt::AlignCenter},
                    {"id cat", 0, true, true, Qt::AlignRight},
                    {"id act", 0, true, true, Qt::AlignRight},
                    {"id corr", 0, true, true, Qt::AlignRight}};
        // The array order is the column index, and records below are added in the same order. A
        // column marked fija keeps its width; the others share what is left.
        for (int i = 0; i < 13; ++i) {
            ui::ReportColumn* c = Report->addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width, !cols[i].fija);
            c->setAutoSize(!cols[i].fija);
            c->setVisible(cols[i].visible);
            c->setAlignment(cols[i].align | Qt::AlignVCenter);
            // Heads and priority are the two figures typed straight into the list;
            // report_ValueChanging saves them.
            c->setEditable(i == ColCabezas || i == ColPrioridad);
        }
        FrEspere->setCaption(ui::WaitFrame::defaultCaption());
        FrEspere->setValue(0);
        FrEspere->showInFront();
        // The namespace must be written out: the member of the same name would hide the function
        // that reads the database.
        const std::vector<RodeoListado> rodeos = herds::Cargar_Datos(conexion());
        // With no herds the maximum is left alone, so the bar does not get an empty range.
        if (!rodeos.empty()) FrEspere->setMaximum(int(rodeos.size()));
        ui::letScreensBreathe();
        const QString si = QStringLiteral("SI"), no = QStringLiteral("NO");
        for (const RodeoListado& r : rodeos) {
            Report->addRecord({r.id, r.descripcion, r.categoria, r.actividad, r.corral, r.cabezas, r.prioridad, r.consumo,
                               r.produce ? si : no, r.entrega ? si : no, r.idCat, QString(), QString()});
            FrEspere->setValue(FrEspere->value() + 1);
        }
        FrEspere->hide();
        Report->addGroupColumn(Report->column(ColActividad));
        Report->populate();
    } catch (const VbError& e) {
        // The wait panel has to go before the message, or it would stay in front of the screen
        // after a failure.
        FrEspere->hide();
        Report->populate();
        ui::showError(e, QStringLiteral("Cargar_Datos"), kScreen, this);
    }
}

// Each entry carries its id as item data, which the click handlers read back. The prompt differs
// for an empty list, so the clerk can tell that nothing exists from nothing chosen.
void FrmRodeos::llenarCombo(QComboBox* combo, const std::vector<Opcion>& opciones, const QString& vacio) {
    combo->clear();
    for (const Opcion& o : opciones) combo->addItem(o.texto, o.id);
    ui::showPrompt(combo, opciones.empty() ? vacio : QStringLiteral("Seleccione..."));
}

void FrmRodeos::mostrarEnCombo(QComboBox* combo, const QString& texto) {
    // findText gives -1 for a name that is not listed, which clears the selection; the text is
    // then set by hand. A herd whose category was removed from the list still shows its name this
    // way. The id is the caller's to set.
    combo->setCurrentIndex(combo->findText(texto));
    // Set again unchanged, the text would show its end.
    if (combo->currentText() != texto) combo->setEditText(texto);
}

void FrmRodeos::Cargar_Categoria() {
    try {
        llenarCombo(CmbCat, categorias(conexion()), QStringLiteral("No Existen Categorias"));
    } catch (const VbError& e) {
        ui::showError(errorConTitulo(e.description(), QStringLiteral("Error ") + QString::number(e.number())), this);
    }
}

void FrmRodeos::Cargar_Actividad() {
    try {
        llenarCombo(CmbAct, actividades(conexion()), QStringLiteral("No Existen Actividades"));
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Actividad"), kScreen, this);
    }
}

// Lists the pens of Id_Actividad_Elegida, so that id must be set before the call. The refill
// clears the combo, so a pen to be shown has to be put in afterwards.
void FrmRodeos::Cargar_Corral() {
    try {
        llenarCombo(CmbCorral, corrales(conexion(), Id_Actividad_Elegida),
                    QStringLiteral("No Existen Corrales para esta Actividades"));
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Corral"), kScreen, this);
    }
}

void FrmRodeos::CmbCat_Click() {
    const QVariant d = CmbCat->currentIndex() >= 0 ? CmbCat->currentData() : QVariant();
    // 0 stands for nothing chosen, which is what an index of -1 or an entry without data gives.
    Id_Categoria_Elegida = d.isValid() ? d.toLongLong() : 0;
}

void FrmRodeos::CmbAct_Click() {
    const QVariant d = CmbAct->currentIndex() >= 0 ? CmbAct->currentData() : QVariant();
    Id_Actividad_Elegida = d.isValid() ? d.toLongLong() : 0;
    // The pens offered belong to one activity, so a new choice fills their list again.
    Cargar_Corral();
}

void FrmRodeos::CmbCorral_Click() {
    const QVariant d = CmbCorral->currentIndex() >= 0 ? CmbCorral->currentData() : QVariant();
    Id_Corral_Elegido = d.isValid() ? d.toLongLong() : 0;
}

// Delivering milk depends on producing it: each click here clears the second box and opens it if
// the first is ticked. Code that sets both boxes must therefore set ChEnt last.
void FrmRodeos::ChLec_Click() {
    ChEnt->setChecked(false);
    ChEnt->setEnabled(ChLec->isChecked());
}

int FrmRodeos::TxtId_KeyPress(int keyAscii) { return ui::Solo_Numeros(keyAscii); }

int FrmRodeos::TxtCab_KeyPress(int keyAscii) { return ui::Solo_Numeros(keyAscii); }

// Shows the first selected row that holds a record, passing over rows that have none. The result
// is false just when there is no such row. If the herd is not in the database, or reading it
// fails, the result is still true and Rodeo_Seleccionado already names it. On the way out it sets
// the RodeoMostrado buttons, so callers that want another state must set it afterwards.
bool FrmRodeos::Mostrar_Rodeo() {
    ui::ReportRecord* elegido = nullptr;
    for (int i = 0; i < Report->rowCount() && !elegido; ++i) {
        const ui::ReportRow row = Report->row(i);
        if (row.selected() && row.record()) elegido = row.record();
    }
    if (!elegido) return false;
    Rodeo_Seleccionado = elegido->text(ColId);
    try {
        if (const std::optional<DetalleRodeo> d = leerRodeo(conexion(), Rodeo_Seleccionado)) {
            Id_Categoria_Elegida = d->idCat;
            mostrarEnCombo(CmbCat, d->categoria);
            Id_Actividad_Elegida = d->idActividad;
            mostrarEnCombo(CmbAct, d->actividad);
            // Placed between the activity's id and the pen's name: the list is read by that id,
            // and filling it would wipe a pen shown earlier.
            Cargar_Corral();
            Id_Corral_Elegido = d->idCorral;
            mostrarEnCombo(CmbCorral, d->corral);
            TxtId->setText(d->id);
            TxtDes->setText(d->descripcion);
            TxtCab->setText(d->cabezas);
            const bool hayPrioridad = d->prioridad.isValid() && !d->prioridad.isNull();
            // Signals are held back so that the spinner does not write to the box. The two differ
            // for a herd without a priority: the spinner holds 0 while the box stays blank.
            UpDown1->blockSignals(true);
            UpDown1->setValue(hayPrioridad ? qint32(d->prioridad.toLongLong()) : 0);
            UpDown1->blockSignals(false);
            txtProd->setText(hayPrioridad ? QString::number(d->prioridad.toLongLong()) : QString());
            // Ticking the box runs its click rule, as a change of its value does.
            if (ChLec->isChecked() != d->produce) {
                ChLec->setChecked(d->produce);
                ChLec_Click();
            }
            // Comes after ChLec_Click, which unticks this box.
            ChEnt->setChecked(d->entrega);
            TxtConsu->setText(d->consumo);
            TxtExp->setText(d->exportacion);
            // A text longer than its box shows its beginning.
            for (QLineEdit* t : {TxtDes, TxtConsu, TxtExp}) t->setCursorPosition(0);
        }
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Mostrar_Rodeo"), kScreen, this);
    }
    frf->raise();
    botones(RodeoMostrado);
    return true;
}

// The load order follows what each step needs: the herd sets Rodeo_Seleccionado, the readings are
// queried by it, and the distribution uses the readings and the recipes. With no row selected it
// stops after the readings.
void FrmRodeos::Report_Click() {
    if (Report->recordCount() == 0) {
        botones(GrillaVacia);
        return;
    }
    const bool hallado = Mostrar_Rodeo();
    Cargar_Escenarios();
    if (!hallado) return;
    Cargar_Recetas();
    Cargar_Distribucion();
    // The trips are read again while their frame is open, so that they follow the herd selected.
    if (FrViajes->isVisible()) Cargar_Viajes(false);
    botones(RodeoMostrado);
}

// Proposes the next priority in both controls. The box is written directly because the spinner's
// signals are blocked, and would not fire anyway if it already held that number.
void FrmRodeos::proximaPrioridad() {
    try {
        const qint32 p = herds::proximaPrioridad(conexion());
        UpDown1->blockSignals(true);
        UpDown1->setValue(p);
        UpDown1->blockSignals(false);
        txtProd->setText(QString::number(p));
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("cmdagregar_Click"), kScreen), this);
    }
}

// Starts a blank herd. The controls are cleared first and the proposed priority goes in last, so
// that the clearing does not wipe it. The catalogues are read again, while the pens stay empty
// until an activity is chosen.
void FrmRodeos::cmdagregar_Click() {
    Modo_Edicion = QStringLiteral("agregar");
    ui::Limpiar_Controles(this);
    botones(Editando);
    CmbCat->setEditText(QString());
    ChLec->setChecked(false);
    ChEnt->setChecked(false);
    ChEnt->setEnabled(false);
    // With "0" as the herd, the readings are queried for it and not for the herd shown before.
    Rodeo_Seleccionado = QStringLiteral("0");
    Cargar_Escenarios();
    Cargar_Categoria();
    Cargar_Actividad();
    CmbCorral->clear();
    // Clearing the controls does not touch these ids; left as they were, the new herd would be
    // saved with the choices of the previous one.
    Id_Categoria_Elegida = Id_Actividad_Elegida = Id_Corral_Elegido = 0;
    Cargar_Recetas();
    Inicializar_Distribucion();
    TxtId->setFocus();
    proximaPrioridad();
}

// Copies a herd: the fields are read again, the id is emptied and the save mode is set to add. The
// two lower grids are not reloaded, so the copy starts from the readings and distribution on
// screen. The priority is replaced by the next one.
void FrmRodeos::CmdReut_Click() {
    if (!Mostrar_Rodeo()) return;
    TxtId->clear();
    Modo_Edicion = QStringLiteral("agregar");
    botones(Editando);
    proximaPrioridad();
}

void FrmRodeos::CmdModificar_Click() {
    const bool hallado = Mostrar_Rodeo();
    Cargar_Escenarios();
    if (!hallado) return;
    Modo_Edicion = QStringLiteral("modificar");
    // Set after Mostrar_Rodeo, which leaves the buttons in the RodeoMostrado state and the detail
    // closed.
    botones(Editando);
}

// Reading the selected herd again is what discards the edits. SinRodeo is set first so that it
// remains when no row is selected; otherwise Mostrar_Rodeo moves on to RodeoMostrado.
void FrmRodeos::cmdcancelar_Click() {
    Modo_Edicion.clear();
    botones(SinRodeo);
    const bool hallado = Mostrar_Rodeo();
    Cargar_Escenarios();
    if (!hallado) return;
    Cargar_Recetas();
    Cargar_Distribucion();
}

void FrmRodeos::cmdborrar_Click() {
    if (ui::MsgBox(QStringLiteral("Desea eliminar el registro actual"), ui::Buttons::YesNo, ui::Icon::Question,
                   QStringLiteral("Eliminar"), this) != ui::Answer::Yes)
        return;
    QStringList ids;
    // The list allows several rows, so one confirmation covers every selected herd. Rows without a
    // record are skipped, and the ids go to the database function in a single call.
    for (int r : Report->selectedRows())
        if (const ui::ReportRecord* rec = Report->row(r).record()) ids << rec->text(ColId);
    try {
        eliminarRodeos(conexion(), ids);
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("cmdborrar_Click"), kScreen), this);
        return;
    }
    // Reached after a successful delete; on a failure the list keeps its rows and its selection.
    Cargar_Datos();
    ui::Limpiar_Controles(this);
    CmbCat->setEditText(QString());
}

void FrmRodeos::abrirCatalogo(const QString& tabla) {
    // The global is set before the hook runs, because the catalogue editor reads the table's name
    // from it while loading and not from an argument.
    G().Tabla_Catalogo = tabla;
    if (herdScreenHooks().abrirCatalogo)
        herdScreenHooks().abrirCatalogo(tabla, this);
    else
        ui::MsgBox(ui::kScreenNotAvailable, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, this);
}

void FrmRodeos::CmdCat_Click() {
    abrirCatalogo(QStringLiteral("categorias_Hacienda"));
    // Read again once the catalogue call returns, so that names added or changed there can be
    // chosen here.
    Cargar_Categoria();
}

void FrmRodeos::CmdAct_Click() {
    abrirCatalogo(QStringLiteral("actividad"));
    Cargar_Actividad();
}

void FrmRodeos::CmdCorral_Click() {
    abrirCatalogo(QStringLiteral("Corral"));
    Cargar_Corral();
}

void FrmRodeos::cmdEsce_Click() {
    abrirCatalogo(QStringLiteral("escenarios"));
    Cargar_Escenarios();
}

void FrmRodeos::cMDtURNOS_Click() {
    abrirCatalogo(QStringLiteral("turnos"));
    // The shifts are choices of a grid column, and those are built along with the rest of the
    // distribution grid.
    Cargar_Distribucion();
}

void FrmRodeos::CmdImprimir_Click() {
    try {
        ui::prepararImpresion(*Report, QStringLiteral("Listado de Corrales"));
        if (vistaPrevia) vistaPrevia(*Report);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CmdImprimir_Click"), kScreen, this);
    }
}

// Herds as pens, their bunk readings, categories and activities to the web edition.
void FrmRodeos::CmdMigrar_Click() { feeds::migrarWeb(feeds::EnvioWeb::Rodeos, *FrEspere, this); }

// ------------------------------------------------------- head count and priority

void FrmRodeos::Report_KeyDown(int key) {
    if (esEnter(key)) Tecla_Enter = 1;
}

// On Enter the selection moves one row down and the column last edited opens there, so heads or
// priorities can be typed one after another. On the last row it stays put. Whatever the key,
// arrows included, the detail and the lower grids are then loaded for the row now selected.
void FrmRodeos::Report_KeyUp(int key) {
    if (esEnter(key)) {
        for (int i = 0; i < Report->rowCount(); ++i) {
            ui::ReportRow row = Report->row(i);
            if (!row.selected()) continue;
            if (i + 1 < Report->rowCount()) {
                Report->clearSelection();
                Report->row(i + 1).setSelected(true);
                if (Columna_Editada >= 0) Report->editItem(i + 1, Columna_Editada);
            }
            // Several rows can be selected; only the first one moves the selection.
            break;
        }
    }
    for (QPushButton* b : {cmdagregar, CmdImprimir, cmdcancelar, cmdmodificar, CmdReut, cmdborrar}) b->setEnabled(true);
    cmdgrabar->setEnabled(false);
    const bool hallado = Mostrar_Rodeo();
    Cargar_Escenarios();
    if (!hallado) return;
    Cargar_Recetas();
    Cargar_Distribucion();
    if (FrViajes->isVisible()) Cargar_Viajes(false);
}

// Handles heads and priority typed in the list: confirm, read the figure, write it, and then show
// what was written. Cancelling the change leaves the old value in the cell, and that happens on a
// refusal, a rejected figure or a failed write. Other columns return untouched.
void FrmRodeos::report_ValueChanging(ui::ReportValueChange& change) {
    if (change.column != ColCabezas && change.column != ColPrioridad) return;
    const QString entrada = comaDecimal(change.newValue.toString());
    const QString id = change.record ? change.record->text(ColId) : QString();
    // Enter counts as the confirmation, so the question appears when the edit ends some other way,
    // such as by clicking elsewhere.
    if (Tecla_Enter == 0 &&
        ui::MsgBox(QStringLiteral("confirma la accion?"), ui::Buttons::YesNo, ui::Icon::Question, kProgramTitle, this) !=
            ui::Answer::Yes) {
        change.cancel = true;
        return;
    }
    const bool cabezas = change.column == ColCabezas;
    const Entrada e = cabezas ? leerCabezas(entrada) : leerPrioridad(entrada);
    if (!e.rechazo.isEmpty()) {
        ui::MsgBox(e.rechazo, ui::Buttons::Ok, ui::Icon::Exclamation,
                   cabezas ? QStringLiteral("Cabezas Actuales") : QStringLiteral("Prioridad de Descarga"), this);
        change.cancel = true;
        Tecla_Enter = 0;
        return;
    }
    try {
        if (cabezas) {
            grabarCabezas(conexion(), id, e.valor);
            // The cell shows the number that was stored, not the text typed, and heads get a
            // thousands mark: 1250 is shown grouped.
            change.newValue = Format(double(e.valor), QStringLiteral("#,##0"));
        } else {
            grabarPrioridad(conexion(), id, e.valor);
            change.newValue = QString::number(e.valor);
        }
    } catch (const planning::ReordenaError& err) {
        // A failed reordering has its own report and is caught apart from database errors; both
        // cancel the edit.
        planning::informarReordena(err);
        change.cancel = true;
        return;
    } catch (const VbError& err) {
        ui::showError(errorInProcedure(err, QStringLiteral("report_ValueChanging"), kScreen,
                                       InProcedureTitle::Program, MsgIcon::None),
                      this);
        change.cancel = true;
        return;
    }
    // Cleared after use, so that the next edit asks again unless it too ends with Enter.
    Tecla_Enter = 0;
}

void FrmRodeos::CmdSincro_Click() {
    try {
        FrEspere->setCaption(QStringLiteral("Espere...Conectando con el servidor"));
        FrEspere->showInFront();
        ui::letScreensBreathe();
        // The download is optional. Without the hook, the heads are synchronised from what the
        // database already holds.
        if (herdScreenHooks().Sincronizar_Produccion) herdScreenHooks().Sincronizar_Produccion(true);
        FrEspere->setCaption(QStringLiteral("Espere...Sincronizando con la ultima lectura de Cabezas"));
        if (Report->recordCount() > 0) FrEspere->setMaximum(Report->recordCount());
        FrEspere->setValue(0);
        const Sincronizacion s = sincronizarCabezas(conexion());
        // With nothing to synchronise, the panel is hidden before the message and the list is not
        // loaded again.
        if (!s.hayDatos) {
            FrEspere->hide();
            ui::MsgBox(QStringLiteral("No hay datos a sincronizar"), ui::Buttons::Ok, ui::Icon::Exclamation,
                       kProgramTitle, this);
            return;
        }
        FrEspere->setValue(Report->recordCount());
        FrEspere->setCaption(QStringLiteral("Cargando Grilla... Espere"));
        // This shows and hides the same wait panel and reports its own errors, so the summary
        // below appears even if the list could not be loaded.
        Cargar_Datos();
        FrEspere->hide();
        QString lista = QStringLiteral("\n");
        for (const QString& r : s.rodeos) lista += r + u'\n';
        ui::MsgBox(QStringLiteral("Se sincronizaron correctamente con fecha de lectura ") + s.fecha +
                       QStringLiteral(" los siguientes rodeos: ") + lista,
                   ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, this);
    } catch (const VbError& e) {
        FrEspere->hide();
        ui::showError(e, QStringLiteral("CmdSincro_Click"), kScreen, this);
    }
}

// ---------------------------------------------------------------- readings

void FrmRodeos::armarLecturas() {
    ReportA->clearRecords();
    ReportA->clearColumns();
    const struct {
        const char* caption;
        int width;
        bool editable;
        Qt::Alignment align;
    } cols[] = {{"cor", 30, false, Qt::AlignRight},       {"Escenario", 80, true, Qt::AlignLeft},
                {"KgMS/Cab", 50, true, Qt::AlignRight},   {"Lectura", 50, true, Qt::AlignRight},
                {"KgMS/Cab/Final", 50, true, Qt::AlignRight}, {"", kAnchoBoton, false, Qt::AlignLeft},
                {"", kAnchoBoton, false, Qt::AlignLeft}};
    for (int i = 0; i < 7; ++i) {
        // The columns from scenario to final share the free width; the herd id and the two button
        // columns keep theirs.
        const bool auto_ = i >= AEscenario && i <= AFinal;
        ui::ReportColumn* c = ReportA->addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width, auto_);
        c->setEditable(cols[i].editable);
        c->setAutoSize(auto_);
        c->setAlignment(cols[i].align | Qt::AlignVCenter);
        c->setFooterAlignment(cols[i].align | Qt::AlignVCenter);
        c->setSortable(false);
    }
    ReportA->column(ACor)->setVisible(false);
    ui::ReportColumn* esc = ReportA->column(AEscenario);
    esc->setFooterText(QStringLiteral("Sumatorias"));
    // Each choice carries the scenario's id, which ReportA_ValueChanging stores in the row when a
    // name is picked.
    for (const Escenario& e : Escenarios(conexion())) esc->addChoice(e.descripcion, e.id);
    esc->setChoicesOnly(true);
}

void FrmRodeos::agregarLectura(int index, const FilaLectura& f) {
    ui::ReportRecord* rec =
        ReportA->insertRecord(index, {f.cor, f.escenario, f.kg, f.lectura, f.final, f.idEscenario, QString()});
    // The scenario's id lives in the cell that draws the delete button. Its caption is blanked so
    // that the number stays hidden while lecturas() can still read it.
    rec->item(AIdEscenario)->setCaption(QString());
    rec->item(AIdEscenario)->addButton(kIconBorrar, kAnchoBoton - 6);
    rec->item(AInsertar)->addButton(kIconInsertar, kAnchoBoton - 6);
}

void FrmRodeos::Cargar_Escenarios() {
    try {
        armarLecturas();
        for (const FilaLectura& f : herds::Cargar_Escenarios(conexion(), Rodeo_Seleccionado))
            agregarLectura(ReportA->recordCount(), f);
        ReportA->populate();
    } catch (const VbError& e) {
        // The grid is laid out on failure too, with whatever rows had been added by then.
        ReportA->populate();
        ui::showError(errorEnFormulario(e, QStringLiteral("Cargar_Escenarios"), QStringLiteral("Frmrodeos")), this);
    }
}

// Copies the grid in record order, not in the order shown. ReportA_ValueChanging and
// volcarLecturas match rows by that index, so a copy is good just until a row is inserted or
// removed.
std::vector<FilaLectura> FrmRodeos::lecturas() const {
    std::vector<FilaLectura> out;
    for (int i = 0; i < ReportA->recordCount(); ++i) {
        const ui::ReportRecord* r = ReportA->record(i);
        // The id is taken from the item's value, since its caption is blank; a row without that
        // item gives an empty id.
        const ui::ReportItem* id = r->itemOrNull(AIdEscenario);
        out.push_back({r->text(ACor), r->text(AEscenario), r->text(AKg), r->text(ALectura), r->text(AFinal),
                       id ? id->value().toString() : QString()});
    }
    return out;
}

void FrmRodeos::volcarLecturas(const std::vector<FilaLectura>& filas) {
    // Stops at the shorter of the two, so a list that no longer matches the grid is not read past
    // its end.
    for (int i = 0; i < ReportA->recordCount() && size_t(i) < filas.size(); ++i) {
        ui::ReportRecord* r = ReportA->record(i);
        const FilaLectura& f = filas[size_t(i)];
        const std::pair<int, const QString*> celdas[] = {
            {ACor, &f.cor}, {AEscenario, &f.escenario}, {AKg, &f.kg}, {ALectura, &f.lectura}, {AFinal, &f.final}};
        // Cells that already show the right text are left alone, so a recalculation writes just
        // what changed.
        for (const auto& [c, t] : celdas)
            if (r->text(c) != *t) r->item(c)->setValue(*t);
        if (r->item(AIdEscenario)->value().toString() != f.idEscenario) r->item(AIdEscenario)->setValue(f.idEscenario);
    }
    ReportA->redraw();
}

ui::ReportRecord* FrmRodeos::registroA(int row) const {
    if (row < 0 || row >= ReportA->rowCount()) return nullptr;
    return ReportA->row(row).record();
}

// Works on a copy of all the rows. The edit rule changes the edited row in that copy,
// volcarLecturas puts the result in the grid, and the distribution is worked out again because it
// depends on the readings. An error from a rule returns before the copy is written, so the
// neighbouring cells keep their values.
void FrmRodeos::ReportA_ValueChanging(ui::ReportValueChange& change) {
    ui::ReportRecord* rec = change.record;
    if (!rec) return;
    const int indice = rec->index();
    std::vector<FilaLectura> filas = lecturas();
    // A reference into the copy: what the rules change through it is what volcarLecturas writes.
    FilaLectura& f = filas[size_t(indice)];
    switch (change.column) {
    case AEscenario: {
        const QString nombre = change.newValue.toString();
        const ui::ReportColumn* col = ReportA->column(AEscenario);
        const int k = col->findChoice(nombre);
        if (k < 0) break;
        for (const FilaLectura& otra : filas) {
            if (otra.escenario != nombre) continue;
            ui::MsgBox(QStringLiteral("Ya existe este escenario en la grilla"), ui::Buttons::Ok, ui::Icon::Exclamation,
                       kProgramTitle, this);
            for (int i = ACor; i <= AInsertar; ++i) rec->item(i)->setValue(QString());
            ReportA->redraw();
            change.cancel = true;
            return;
        }
        // The row is tied to the herd shown when its scenario is chosen, because an inserted row
        // starts with these fields empty.
        f.cor = Rodeo_Seleccionado;
        f.escenario = nombre;
        f.idEscenario = col->choices()[size_t(k)].data.toString();
        break;
    }
    case AKg:
    case ALectura:
    case AFinal: {
        const QString entrada = comaDecimal(change.newValue.toString());
        // The cell takes the text with its decimal mark converted, the same text the edit rules
        // read.
        change.newValue = entrada;
        try {
            if (change.column == AKg) editarKg(f, entrada);
            else if (change.column == ALectura) editarLectura(f, entrada);
            else editarFinal(f, entrada);
        } catch (const VbError& e) {
            ui::showError(errorInProcedure(e, QStringLiteral("ReportA_ValueChanging"), kScreen,
                                           InProcedureTitle::Program, MsgIcon::None),
                          this);
            return;
        }
        break;
    }
    default:
        return;
    }
    volcarLecturas(filas);
    Calcular_Distribucion();
}

void FrmRodeos::ReportA_ItemButtonClick(int row, int column) {
    try {
        ui::ReportRecord* rec = registroA(row);
        if (!rec) return;
        if (column == AIdEscenario) {
            ReportA->removeRecord(rec);
            ReportA->populate();
        } else if (column == AInsertar) {
            // The new row goes right below the one clicked and is blank until a scenario is
            // picked.
            agregarLectura(rec->index() + 1, FilaLectura{});
            ReportA->populate();
        }
    } catch (const VbError&) {
        // The row buttons pass over their failures.
    }
}

// ------------------------------------------------------------ distribution

void FrmRodeos::Cargar_Recetas() {
    try {
        // The member is assigned when the read succeeds; after a failure the recipes loaded
        // earlier stay in use.
        Lista_Recetas = herds::Cargar_Recetas(conexion());
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("Cargar_Recetas"), kScreen), this);
    }
}

// Empties the grid and builds its columns and choice lists again, so shifts, scenarios and recipes
// added elsewhere appear. It has no error handling of its own: a failure goes to the caller, which
// reports it under its own name.
void FrmRodeos::armarDistribucion() {
    ReportDist->clearRecords();
    ReportDist->clearTotalRecords();
    ReportDist->clearColumns();
    ReportDist->clearGroupColumns();
    const struct {
        const char* caption;
        int width;
        bool editable;
        bool visible;
        bool autoSize;
        Qt::Alignment align;
    } cols[] = {{"Hora", 60, true, true, false, Qt::AlignRight},
                {"Escenario", 80, true, true, true, Qt::AlignLeft},
                {"Turno", 80, true, true, true, Qt::AlignLeft},
                {"Receta", 80, true, true, true, Qt::AlignLeft},
                {"% Receta", 50, true, true, true, Qt::AlignRight},
                {"Kg Totales", 50, true, true, true, Qt::AlignRight},
                {"", kAnchoBoton, false, true, false, Qt::AlignLeft},
                {"", kAnchoBoton, false, true, false, Qt::AlignLeft},
                {"Agrupa", 15, false, false, false, Qt::AlignCenter},
                {"id_via", 15, false, false, false, Qt::AlignRight}};
    // The array order gives the column indexes, and agregarDistribucion fills its cells in that
    // order.
    for (int i = 0; i < 10; ++i) {
        ui::ReportColumn* c =
            ReportDist->addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width, cols[i].autoSize);
        c->setEditable(cols[i].editable);
        c->setVisible(cols[i].visible);
        c->setAutoSize(cols[i].autoSize);
        c->setAlignment(cols[i].align | Qt::AlignVCenter);
        c->setSortable(false);
    }
    db::Connection& conn = conexion();
    ui::ReportColumn* esc = ReportDist->column(DEscenario);
    for (const Escenario& e : Escenarios(conn)) esc->addChoice(e.descripcion, e.id);
    ui::ReportColumn* tur = ReportDist->column(DTurno);
    {
        // The inner braces close this recordset before the next one is opened.
        auto rs = conn.open(QStringLiteral("select id, descripcion from turnos order by descripcion"), {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) tur->addChoice(rs->value(1).toString(), rs->value(0));
    }
    ui::ReportColumn* rec = ReportDist->column(DReceta);
    {
        auto rs = conn.open(QStringLiteral("select id_dieta, descripcion from dietas order by descripcion"), {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) rec->addChoice(rs->value(1).toString(), rs->value(0));
    }
    // Limited to the lists, so that each name typed in these cells has an entry behind it.
    for (ui::ReportColumn* c : {esc, tur, rec}) c->setChoicesOnly(true);
}

void FrmRodeos::agregarDistribucion(int index, const FilaDistribucion& f) {
    ui::ReportRecord* r = ReportDist->insertRecord(
        index, {f.hora, f.escenario, f.turno, f.receta, f.porc, f.kg, f.t, QString(), QString(), f.idVia});
    // This cell carries a value beside its button. distribucion() reads it back, and the blank
    // caption keeps it out of sight.
    r->item(DBorrar)->setCaption(QString());
    r->item(DBorrar)->addButton(kIconBorrar, kAnchoBoton - 6);
    r->item(DInsertar)->addButton(kIconInsertar, kAnchoBoton - 6);
    // The grouping flag is kept as a checkbox in a hidden column. It is not shown, but
    // distribucion() needs it for the save.
    ui::ReportItem* a = r->item(DAgrupa);
    a->setHasCheckbox(true);
    a->setChecked(f.agrupa);
}

void FrmRodeos::Inicializar_Distribucion() {
    try {
        armarDistribucion();
        // One blank row gives a new herd something to fill in, and its insert button adds the
        // rest.
        agregarDistribucion(0, FilaDistribucion{});
        ReportDist->addGroupColumn(ReportDist->column(DEscenario));
        ReportDist->populate();
    } catch (const VbError& e) {
        ReportDist->populate();
        ui::showError(e, QStringLiteral("Inicializar_Distribucion"), kScreen, this);
    }
}

// Needs Rodeo_Seleccionado, the readings grid, the head count and Lista_Recetas to be up to date,
// since the kilograms are worked out from them while loading.
void FrmRodeos::Cargar_Distribucion() {
    try {
        armarDistribucion();
        const std::vector<FilaDistribucion> filas =
            herds::Cargar_Distribucion(conexion(), Rodeo_Seleccionado, lecturas(), TxtCab->text(), Lista_Recetas);
        for (const FilaDistribucion& f : filas) agregarDistribucion(ReportDist->recordCount(), f);
        ReportDist->addGroupColumn(ReportDist->column(DEscenario));
        ReportDist->populate();
        // Follows populate() because the totals are taken from the rows on display, and before it
        // there are none for the new records.
        armarTotales();
        ReportDist->redraw();
    } catch (const VbError& e) {
        ReportDist->populate();
        ui::showError(e, QStringLiteral("Cargar_Distribucion"), kScreen, this);
    }
}

// Copies the rows in record order, hidden cells included. Both volcarDistribucion and the trip ids
// returned by a save rely on that order.
std::vector<FilaDistribucion> FrmRodeos::distribucion() const {
    std::vector<FilaDistribucion> out;
    for (int i = 0; i < ReportDist->recordCount(); ++i) {
        const ui::ReportRecord* r = ReportDist->record(i);
        FilaDistribucion f;
        f.hora = r->text(DHora);
        f.escenario = r->text(DEscenario);
        f.turno = r->text(DTurno);
        f.receta = r->text(DReceta);
        f.porc = r->text(DPorc);
        f.kg = r->text(DKg);
        f.t = r->item(DBorrar)->value();
        f.agrupa = r->item(DAgrupa)->checked();
        f.idVia = r->item(DIdVia)->value().toString();
        out.push_back(std::move(f));
    }
    return out;
}

// Writes back the computed figures, kilograms and share, and leaves the cells the user chooses
// alone. Rows are matched by index, so the list has to come from distribucion() with nothing
// inserted or removed since.
void FrmRodeos::volcarDistribucion(const std::vector<FilaDistribucion>& filas) {
    for (int i = 0; i < ReportDist->recordCount() && size_t(i) < filas.size(); ++i) {
        ui::ReportRecord* r = ReportDist->record(i);
        const FilaDistribucion& f = filas[size_t(i)];
        if (r->text(DKg) != f.kg) r->item(DKg)->setValue(f.kg);
        if (r->text(DPorc) != f.porc) r->item(DPorc)->setValue(f.porc);
        r->item(DBorrar)->setValue(f.t);
        // Blanked again after each write so that the value does not show beside the button.
        r->item(DBorrar)->setCaption(QString());
    }
}

// Builds one total line for each entry totales() returns. It reads the displayed rows and skips
// those without a record, such as group headings. The old totals are cleared first, otherwise each
// recalculation would add another set.
void FrmRodeos::armarTotales() {
    ReportDist->clearTotalRecords();
    std::vector<FilaDistribucion> enPantalla;
    for (int i = 0; i < ReportDist->rowCount(); ++i)
        if (const ui::ReportRecord* r = ReportDist->row(i).record()) {
            FilaDistribucion f;
            f.escenario = r->text(DEscenario);
            f.porc = r->text(DPorc);
            f.kg = r->text(DKg);
            enPantalla.push_back(std::move(f));
        }
    for (const TotalEscenario& t : totales(enPantalla))
        ReportDist->addTotalRecord({QString(), t.escenario, QString(), QString(), t.porc, t.kg, QString(), QString(),
                                    QString(), QString()});
}

// Takes the rows out, computes them from readings, head count and recipes, writes them back and
// renews the totals. repoblar lays the grid out again, which a changed scenario needs because the
// rows are grouped by it. Edit handlers leave it off, so the layout stays put under an open cell.
void FrmRodeos::Calcular_Distribucion(bool repoblar) {
    try {
        std::vector<FilaDistribucion> filas = distribucion();
        herds::Calcular_Distribucion(filas, lecturas(), TxtCab->text(), Lista_Recetas);
        volcarDistribucion(filas);
        if (repoblar) ReportDist->populate();
        armarTotales();
        ReportDist->redraw();
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Calcular_Distribucion"), kScreen, this);
    }
}

// A row index out of range gives null, and a row without a record is for the caller to check as
// well.
ui::ReportRecord* FrmRodeos::registroDist(int row) const {
    if (row < 0 || row >= ReportDist->rowCount()) return nullptr;
    return ReportDist->row(row).record();
}

void FrmRodeos::ReportDist_ValueChanging(ui::ReportValueChange& change) {
    ui::ReportRecord* rec = change.record;
    if (!rec) return;
    switch (change.column) {
    case DHora: {
        const HoraTipeada h = leerHora(change.newValue.toString());
        // The message does not cancel the edit: the cell takes whatever text leerHora returned for
        // it.
        if (!h.mensaje.isEmpty())
            ui::MsgBox(h.mensaje, ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Hora Invalida"), this);
        change.newValue = h.celda;
        rec->item(DHora)->setValue(h.celda);
        ReportDist->redraw();
        break;
    }
    case DPorc: {
        const QString entrada = comaDecimal(change.newValue.toString());
        const QString porc = Format(numeroDe(entrada).value_or(0.0), k2);
        change.newValue = porc;
        // The cell is written before the recalculation, which reads the grid and would otherwise
        // still see the old share.
        rec->item(DPorc)->setValue(porc);
        Calcular_Distribucion();
        break;
    }
    case DKg: {
        const QString entrada = comaDecimal(change.newValue.toString());
        const QString porc = rec->text(DPorc);
        // A row with no share carries no kilograms to scale from. It is given 100 first, and the
        // recalculation then shows what the whole ration weighs.
        if (porc.isEmpty() || porc == Format(0.0, k2)) {
            rec->item(DPorc)->setValue(Format(100.0, k2));
            Calcular_Distribucion();
        }
        const double tipeado = numeroDe(entrada).value_or(0.0);
        const double kg = numeroMostrado(rec->text(DKg)).value_or(0.0);
        // Still 0 after that step means the row has nothing to scale. Typing 0 is accepted
        // quietly, and other figures get the division message; in both cases the cell keeps its
        // worked-out value.
        if (kg == 0) {
            // The share cannot follow kilograms of a row that carries none.
            if (tipeado != 0)
                ui::showError(errorInProcedure(err::DivisionByZero, vbErrorDescription(err::DivisionByZero),
                                               QStringLiteral("ReportDist_ValueChanging"), kScreen,
                                               InProcedureTitle::Program, MsgIcon::None),
                              this);
            change.newValue = rec->text(DKg);
            return;
        }
        // The share is scaled by typed over current kilograms: 50 % at 200 kg with 300 typed
        // becomes 50 * 300 / 200 = 75 %. A row that had no share and weighs 400 kg at 100 % gets
        // 25 % when 100 is typed.
        rec->item(DPorc)->setValue(Format(numeroDe(rec->text(DPorc)).value_or(0.0) * tipeado / kg, k2));
        Calcular_Distribucion();
        // The cell shows the kilograms worked out from the new share, which can differ slightly
        // from those typed because the share has two decimals.
        change.newValue = rec->text(DKg);
        break;
    }
    default:
        break;
    }
}

void FrmRodeos::ReportDist_ValueChanged(int, int column) {
    // A new scenario moves the row to another group, so it waits for the timer, which lays the
    // grid out again after the edit. A new recipe waits too, as the readings may have to follow
    // it. Other columns are recalculated at once.
    if (column == DEscenario || column == DReceta) reiniciarT1();
    else Calcular_Distribucion();
}

void FrmRodeos::reiniciarT1() {
    // Restarting pushes the tick back, so several changes within 100 ms end in a single
    // recalculation.
    T1->stop();
    T1->setInterval(100);
    T1->start();
}

void FrmRodeos::ReportDist_ItemButtonClick(int row, int column) {
    try {
        ui::ReportRecord* rec = registroDist(row);
        if (!rec) return;
        if (column == DBorrar) {
            ReportDist->removeRecord(rec);
            ReportDist->populate();
            // Pending events run after the row is gone and before the timer is restarted, so its
            // 100 ms count from here.
            ui::letEventsThrough();
            reiniciarT1();
        } else if (column == DInsertar) {
            // A blank row is added without a recalculation; one follows when its cells are filled
            // in.
            agregarDistribucion(rec->index() + 1, FilaDistribucion{});
            ReportDist->populate();
        }
    } catch (const VbError&) {
        // The row buttons pass over their failures.
    }
}

// The delayed recalculation. When the program is set to do so, the readings are first updated from
// the recipes in the distribution. This comes before Calcular_Distribucion, which reads the
// readings grid. An error in the first part is shown, and the second still runs.
void FrmRodeos::T1_Timer() {
    ++T1_Ticks;
    try {
        if (G().Actualizar_Lectura && ReportDist->recordCount() > 0) {
            std::vector<FilaLectura> filas = lecturas();
            // The grid is rewritten when the function reports a result; otherwise the readings
            // stay as they are.
            if (lecturasDesdeRecetas(distribucion(), filas, kgMsPorReceta(conexion()))) volcarLecturas(filas);
        }
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("T1_Timer"), kScreen, this);
    }
    if (ReportDist->columnCount() > 0) Calcular_Distribucion(true);
    T1->stop();
}

// ------------------------------------------------------------------- save

RodeoEditado FrmRodeos::rodeoEditado() const {
    RodeoEditado r;
    r.agregar = Modo_Edicion == QLatin1String("agregar");
    // The herd as it was selected, beside the id now in the box. When modifying, the two differ if
    // the clerk renumbers the herd.
    r.idAnterior = Rodeo_Seleccionado;
    r.id = TxtId->text();
    r.descripcion = TxtDes->text();
    r.consumo = TxtConsu->text();
    r.exportacion = TxtExp->text();
    r.cabezas = TxtCab->text();
    r.prioridad = txtProd->text();
    r.produce = ChLec->isChecked();
    r.entrega = ChEnt->isChecked();
    // The ids come from the choice handlers and not from the combo texts, so a name typed without
    // choosing it does not count.
    r.idCategoria = Id_Categoria_Elegida;
    r.idActividad = Id_Actividad_Elegida;
    r.idCorral = Id_Corral_Elegido;
    return r;
}

// Saves in a fixed order: checks on the data, checks against the database, the question, and the
// write. A refusal at any step leaves the screen in edit mode with the typed data intact. After a
// change the herd stays on screen; after an addition the form is cleared for the next one.
void FrmRodeos::CmdGrabar_Click() {
    if (Modo_Edicion.isEmpty()) return;
    const bool agregar = Modo_Edicion == QLatin1String("agregar");
    auto rechazar = [this](const RechazoRodeo& no) {
        ui::MsgBox(no.mensaje, ui::Buttons::Ok, iconoDe(no.icono), no.titulo, this);
        // The refusal names the field at fault, and the focus goes there after the message is
        // closed, ready for the correction.
        switch (no.foco) {
        case RechazoRodeo::Foco::Descripcion: TxtDes->setFocus(); break;
        case RechazoRodeo::Foco::Id: TxtId->setFocus(); break;
        case RechazoRodeo::Foco::Categoria:
            CmbCat->setFocus();
            CmbCat->lineEdit()->selectAll();
            break;
        case RechazoRodeo::Foco::Cabezas: TxtCab->setFocus(); break;
        case RechazoRodeo::Foco::Ninguno: break;
        }
    };
    auto informar = [this](const VbError& e) {
        ui::showError(errorInProcedure(e, QStringLiteral("CmdGrabar_Click"), QStringLiteral("Frmrodeos"),
                                       InProcedureTitle::Program, MsgIcon::None),
                      this);
    };
    const RodeoEditado r = rodeoEditado();
    const std::vector<FilaLectura> lect = lecturas();
    const std::vector<FilaDistribucion> filas = distribucion();
    // Every check and the question come before anything is written.
    try {
        // The checks on the typed data need no query of their own, so they come first; the
        // database is asked when they pass.
        if (auto no = validarRodeo(r, lect, filas, Lista_Recetas)) return rechazar(*no);
        if (auto no = rechazoPorBase(conexion(), r)) return rechazar(*no);
    } catch (const VbError& e) {
        return informar(e);
    }
    // A blank head count is saved as 0. It is filled in after the checks, which therefore still
    // see it blank.
    if (TxtCab->text().isEmpty()) TxtCab->setText(QStringLiteral("0"));
    if (ui::MsgBox(agregar ? QStringLiteral("Desea Agregar el Rodeo actual") : QStringLiteral("Desea modificar el Rodeo actual"),
                   ui::Buttons::YesNo, ui::Icon::Question,
                   agregar ? QStringLiteral("Agregar") : QStringLiteral("Modificar"), this) != ui::Answer::Yes)
        return;
    std::vector<QString> ids;
    try {
        // The fields are read again here, not taken from r, because r was copied before the blank
        // head count became 0.
        ids = Grabar(conexion(), rodeoEditado(), lect, filas, Lista_Recetas);
    } catch (const RodeoRechazado& no) {
        return rechazar(no.rechazo);
    } catch (const PasoFallido& e) {
        ui::showError(errorEnFormulario(e, e.procedimiento, kScreen), this);
        return;
    } catch (const VbError& e) {
        return informar(e);
    }
    // The id may have changed in this save; from here on the loads must ask for the new one.
    Rodeo_Seleccionado = r.id;
    // The ids come in the order of the rows passed in, which is the record order. They are stored
    // in the hidden column so that the rows on screen refer to the trips just saved.
    for (int i = 0; i < ReportDist->recordCount() && size_t(i) < ids.size(); ++i)
        ReportDist->record(i)->item(DIdVia)->setValue(ids[size_t(i)]);
    const bool exito = G().Mensajes_Exito == QLatin1String("Si");
    if (!agregar) {
        botones(RodeoMostrado);
        Modo_Edicion.clear();
        // The herd's row of the list shows what was saved.
        const QList<int> elegidas = Report->selectedRows();
        ui::ReportRecord* rec = nullptr;
        // Takes the first selected row that has a record. If there is none, the list is not
        // updated, though the save stands.
        for (int i : elegidas)
            if ((rec = Report->row(i).record())) break;
        if (rec) {
            // The values follow the list's column order from Cargar_Datos, ending with the
            // category's id. The two columns after it are left as they are.
            const QVariantList v = {r.id,
                                    TxtDes->text(),
                                    CmbCat->currentText(),
                                    CmbAct->currentText(),
                                    CmbCorral->currentText(),
                                    TxtCab->text(),
                                    txtProd->text(),
                                    TxtConsu->text(),
                                    ChLec->isChecked() ? QStringLiteral("SI") : QStringLiteral("NO"),
                                    ChEnt->isChecked() ? QStringLiteral("SI") : QStringLiteral("NO"),
                                    Id_Categoria_Elegida};
            for (int i = 0; i < v.size(); ++i) rec->item(i)->setValue(v[i]);
            Report->populate();
            // Laying the list out again can move the row, for instance to another activity's
            // group, so it is looked up by its record before it is selected.
            ui::ReportRow row = Report->rowOfRecord(rec);
            if (!row.isNull() && row.index() >= 0) row.setSelected(true);
        }
        // Loads the stored rows again, using the id set above.
        Cargar_Distribucion();
        if (FrViajes->isVisible()) Cargar_Viajes(false);
        editando(false);
        if (exito)
            ui::MsgBox(QStringLiteral("Corral Modificado correctamente"), ui::Buttons::Ok, ui::Icon::Information,
                       QStringLiteral("Modificación de Corral"), this);
    } else {
        Cargar_Datos();
        if (exito)
            ui::MsgBox(QStringLiteral("El Corral se agregó correctamente"), ui::Buttons::Ok, ui::Icon::Information,
                       QStringLiteral("Nuevo Corral"), this);
        // Clears the form and proposes the next priority, so several herds can be added in a row
        // without leaving edit mode.
        cmdagregar_Click();
    }
}

// --------------------------------------------------------------- all trips

void FrmRodeos::Cargar_Viajes(bool todos) {
    try {
        ReportVia->clearRecords();
        ReportVia->clearTotalRecords();
        ReportVia->clearColumns();
        ReportVia->clearGroupColumns();
        const struct {
            const char* caption;
            int width;
            bool autoSize;
            Qt::Alignment align;
        } cols[] = {{"Id", 30, false, Qt::AlignRight}, {"Hora", 50, true, Qt::AlignLeft},
                    {"Receta", 80, true, Qt::AlignLeft}, {"Escenario", 80, true, Qt::AlignLeft},
                    {"Turno", 80, true, Qt::AlignLeft},  {"Kg Totales", 50, true, Qt::AlignRight}};
        for (int i = 0; i < 6; ++i) {
            ui::ReportColumn* c = ReportVia->addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width, cols[i].autoSize);
            c->setAutoSize(cols[i].autoSize);
            c->setAlignment(cols[i].align | Qt::AlignVCenter);
            c->setEditable(false);
        }
        // The id column carries the expand marks, and the child rows leave it blank.
        ReportVia->column(VId)->setTreeColumn(true);
        const QString guiones = QStringLiteral("------");
        for (const ViajeListado& v : herds::Cargar_Viajes(conexion(), todos, Rodeo_Seleccionado, Lista_Recetas)) {
            ui::ReportRecord* rec = ReportVia->addRecord({v.id, v.hora, v.descripcion, v.escenario, v.turno, v.kg});
            // Children share the parent's columns: their percentage stands under the hour and the
            // herd's name under the recipe. Dashes fill the scenario and the shift, which the
            // unload rows do not give.
            for (const DescargaListada& d : v.descargas)
                rec->addChild({QString(), d.porc, d.rodeo, guiones, guiones, d.kg});
        }
        ReportVia->addGroupColumn(ReportVia->column(VEscenario));
        ReportVia->populate();
        // Rows built again lose the earlier expansion, so the checkbox is applied once more.
        if (ChExpa->isChecked()) ReportVia->expandAll();
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Viajes"), kScreen, this);
    }
}

void FrmRodeos::PushButton1_Click() {
    // Placed the first time only, so that the position the user dragged it to survives closing and
    // opening.
    if (!m_viajesUbicado) {
        // First shown over the detail of the herd.
        QRect r = Fr->geometry();
        // At least 620 wide, or less in a window that has no room for it. With a window of 1350
        // and a detail frame of 633, it takes 633.
        r.setWidth(std::max(r.width(), std::min(620, width() - 16)));
        r.moveRight(std::min(r.right(), width() - 8));
        FrViajes->setGeometry(r);
        m_viajesUbicado = true;
    }
    FrViajes->show();
    FrViajes->raise();
    // Comes before the trips, whose listing uses the recipes; this button can be pressed before a
    // herd has been selected and its recipes loaded.
    Cargar_Recetas();
    Cargar_Viajes(false);
    FrViajes->setFocus();
}

void FrmRodeos::CmdVerTo_Click() { Cargar_Viajes(true); }

void FrmRodeos::CerrarViajes_Click() { FrViajes->hide(); }

void FrmRodeos::ChExpa_Click() {
    if (ChExpa->isChecked()) ReportVia->expandAll();
    else ReportVia->collapseAll();
}

void FrmRodeos::CmdImp_Click() {
    try {
        ui::prepararImpresion(*ReportVia, QStringLiteral("Listado de Viajes"));
        if (vistaPrevia) vistaPrevia(*ReportVia);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CmdImp_Click"), kScreen, this);
    }
}

}  // namespace pellavo::herds

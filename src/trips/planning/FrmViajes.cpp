/*
 * Runs the trips window: a filtered list of stored trips and, laid over it, an editor for new or
 * changed ones. CmdVer_Click loads the list into m_listado and Report, then
 * Sumar_Porcentajes_Rodeos works out from Report and the pending trips what the pens still lack.
 * In the editor, ticks and typed figures pass through Calcular_Viaje, viajeDelEditor reads the
 * grids back into a ViajeARegistrar, and cmdgrabar_Click stores m_pendientes as Modo_Edicion says.
 * The editor's grids are filled from m_entradas, so cargarEntradas must run before them. The
 * list's order is stored when the window closes.
 */
#include "trips/planning/FrmViajes.h"
#include "trips/planning/SendHook.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/controls/TimePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "trips/planning/TripPrices.h"
#include "core/ui/FormKit.h"
#include "core/ui/EventWaits.h"

namespace pellavo::planning {

namespace {

const QString kScreen = QStringLiteral("FrmViajes");
// The code tells "no filter" by comparing with this very text, so filling the combos and testing
// them must use the same constant.
const QString kTodos = QStringLiteral("Todos...");
const QString kNoCalculo =
    QStringLiteral("no se puede realizar el calculo, revise los datos seleccionados en ESCENARIO, RECETAS Y RODEOS");
const QColor kColorViaje(224, 224, 224);
const QColor kColorCaption(255, 192, 128);
// The editor frame's height for a stored trip (6425 twips): no shorter than
// what its grids need for three whole rows each.
constexpr int kAltoEditorCorto = 6425 / 15;

// Conexion_Principal must be set before this is called, as it is dereferenced at once;
// escribirOrden tests it first.
db::Connection& conn() { return *G().Conexion_Principal; }

QPushButton* boton(QWidget* parent, const char* nombre, const char* icon, const QString& texto) {
    auto* b = new QPushButton(icon ? ui::iconoTema(icon) : QIcon(), texto, parent);
    b->setObjectName(QLatin1String(nombre));
    return b;
}

// A typed number with "." read as the decimal mark on a comma locale.
QString conComa(QString t) {
    // On a comma locale "12.5" becomes "12,5". Points are all replaced, so "1.250" is read as one
    // and a quarter, not as a thousand and more.
    if (G().Separador_Decimal == QStringLiteral(",")) t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

bool vacio(const QString& t) { return t.trimmed().isEmpty(); }

// An editor grid keeps its columns inside its width, the ticks, the shares
// typed and the row buttons among them: the longest names are cut, in
// their middle, so that names that begin alike still read apart, and the
// headings of the columns only read ("Kg/Cab Final") may take two lines to
// leave the names more room.
void encajar(ui::ReportGrid* g) {
    g->setFitColumnsToWidth(true);
    g->setTextElideMode(Qt::ElideMiddle);
    g->setWrapHeadings(true);
}

QColor colorSeccion(Seccion s) {
    switch (s) {
    case Seccion::Alimentos: return {192, 255, 192};
    case Seccion::Sobrantes: return {192, 192, 255};
    case Seccion::Rodeos: return {255, 192, 192};
    case Seccion::Operarios: break;
    }
    return {255, 255, 192};
}
// How many leading cells of a section's heading row are made bold and coloured in the list; the
// cells beyond that number stay plain.
int celdasEncabezado(Seccion s) {
    switch (s) {
    case Seccion::Alimentos: return 7;
    case Seccion::Sobrantes:
    case Seccion::Rodeos: return 5;
    case Seccion::Operarios: break;
    }
    return 3;
}

// Turns the kind of a detail row into the window's own Fila, which is stored as the record's tag
// and read back by tipo. Fila has further kinds, Viaje and Resumen, that the window sets itself.
FrmViajes::Fila filaDe(TipoFila t) {
    switch (t) {
    case TipoFila::Encabezado: return FrmViajes::Fila::Encabezado;
    case TipoFila::Alimento: return FrmViajes::Fila::Alimento;
    case TipoFila::Sobrante: return FrmViajes::Fila::Sobrante;
    case TipoFila::Rodeo: return FrmViajes::Fila::Rodeo;
    case TipoFila::Operario: break;
    }
    return FrmViajes::Fila::Operario;
}

// A column by its relative width: the grid's shown columns share its width
// in those proportions, none narrower than its caption.
void columna(ui::ReportGrid* g, int i, const QString& caption, int ancho, bool derecha = false, bool visible = true,
             bool editable = false) {
    auto* c = g->addColumn(i, caption, ancho);
    if (derecha) c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c->setVisible(visible);
    c->setEditable(editable);
}

// The records of a grid, top level, in order.
template <class F>
void cadaRegistro(ui::ReportGrid* g, F f) {
    // The count is read again at each step and the index only grows, so f must not remove records:
    // the one after a removed record would be skipped.
    for (int i = 0; i < g->recordCount(); ++i) f(g->record(i));
}

// The tick of item 0 is what marks a row as part of the trip in the editor's grids; marcado reads
// the same place.
void marcar(ui::ReportRecord* r, bool on) { r->item(0)->setChecked(on); }
bool marcado(const ui::ReportRecord* r) { return r->item(0)->checked(); }

// Sections of a pending trip in "Viajes a registrar", told by kind.
enum class FilaV { Viaje = 1, Encabezado, Carga, Sobrante, Descarga, Operario };

}  // namespace

FrmViajes::Fila FrmViajes::tipo(const ui::ReportRecord* r) {
    // A null record counts as a trip, so callers that may hold a group row test the pointer before
    // they rely on the kind.
    return r ? Fila(r->tag().toInt()) : Fila::Viaje;
}

FrmViajes::FrmViajes(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreen);
    setWindowTitle(QStringLiteral("Viajes"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    // Shown maximised; restored, at its design size.
    resize(1190, 700);
    setWindowState(windowState() | Qt::WindowMaximized);
    construirLista();
    construirEditor();

    DTdesde->setValue(QDate::currentDate().addMonths(-1));
    DThasta->setValue(QDate::currentDate());
    // The filter boxes start unticked, so their inputs start disabled; a click on a box enables
    // its own inputs.
    for (QWidget* w : {static_cast<QWidget*>(DTdesde), static_cast<QWidget*>(DThasta),
                       static_cast<QWidget*>(CmbRodeos), static_cast<QWidget*>(CmbDieta),
                       static_cast<QWidget*>(CmbTur), static_cast<QWidget*>(Cmbesce)})
        w->setEnabled(false);

    T2 = new QTimer(this);
    // Each start leads to one T2_Timer run; Report_Notificacion starts it again whenever the
    // grouping changes.
    T2->setSingleShot(true);
    connect(T2, &QTimer::timeout, this, &FrmViajes::T2_Timer);
    // The first load, once the window is up.
    QTimer::singleShot(100, this, &FrmViajes::T1_Timer);
}

FrmViajes::~FrmViajes() = default;

void FrmViajes::construirLista() {
    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(6, 6, 6, 6);
    auto* root = new QHBoxLayout;
    todo->addLayout(root, 1);
    FrFiltro = new QGroupBox(QStringLiteral("Filtros"), this);
    FrFiltro->setObjectName(QStringLiteral("FrFiltro"));
    auto* fl = new QVBoxLayout(FrFiltro);
    // Both helpers append to the same column layout, so the order of the calls below is the order
    // on the screen.
    auto chk = [&](const char* n, const QString& t) {
        auto* c = new QCheckBox(t, FrFiltro);
        c->setObjectName(QLatin1String(n));
        fl->addWidget(c);
        return c;
    };
    auto combo = [&](const char* n) {
        auto* c = new QComboBox(FrFiltro);
        c->setObjectName(QLatin1String(n));
        fl->addWidget(c);
        return c;
    };
    ChFec = chk("ChFec", QStringLiteral("Por Fechas"));
    auto* fechas = new QGridLayout;
    const ui::RangoFechas rango = ui::rangoFechas(FrFiltro, fechas);
    DTdesde = rango.desde;
    DThasta = rango.hasta;
    fl->addLayout(fechas);
    fl->addSpacing(8);
    ChRod = chk("ChRod", QStringLiteral("Por Rodeo"));
    CmbRodeos = combo("CmbRodeos");
    fl->addSpacing(8);
    ChDiet = chk("ChDiet", QStringLiteral("Por Recetas"));
    CmbDieta = combo("CmbDieta");
    fl->addSpacing(8);
    ChTur = chk("ChTur", QStringLiteral("Por Turno"));
    CmbTur = combo("CmbTur");
    fl->addSpacing(8);
    ChEsce = chk("ChEsce", QStringLiteral("Por Escenario"));
    Cmbesce = combo("Cmbesce");
    fl->addSpacing(16);
    ChExp = chk("ChExp", QStringLiteral("Expandir Resultados"));
    CmdVer = boton(FrFiltro, "CmdVer", "view-refresh", QStringLiteral("Cargar"));
    fl->addWidget(CmdVer, 0, Qt::AlignRight);
    fl->addStretch();
    // Each filter shows its "nothing stored" text whole; the panel widens
    // for the longest one.
    ui::anchoParaTextos(CmbRodeos, {QStringLiteral("No Existen Rodeos")});
    ui::anchoParaTextos(CmbDieta, {QStringLiteral("No Existen Recetas Cargadas")});
    ui::anchoParaTextos(Cmbesce, {QStringLiteral("No Existen Escenarios Cargados")});
    FrFiltro->setFixedWidth(std::max(190, FrFiltro->minimumSizeHint().width()));
    root->addWidget(FrFiltro);

    auto* derecha = new QVBoxLayout;
    FrPre = new QGroupBox(QStringLiteral("Listado de Viajes Actuales"), this);
    FrPre->setObjectName(QStringLiteral("FrPre"));
    auto* pl = new QHBoxLayout(FrPre);
    Report = new ui::ReportGrid(FrPre);
    Report->setObjectName(QStringLiteral("Report"));
    // Deleting and moving work on several rows at once, while Seleccionar_Viaje takes the last
    // selected row as the current trip.
    Report->setMultipleSelection(true);
    Report->setShowFooter(true);
    Report->setShowGroupBox(true);
    Report->setGroupCaptionFormat(QStringLiteral("%1: %2"));
    pl->addWidget(Report, 1);
    auto* flechas = new QVBoxLayout;
    flechas->addStretch();
    CmdUp = boton(FrPre, "CmdUp", "go-up", QString());
    CmdDown = boton(FrPre, "CmdDown", "go-down", QString());
    CmdUp->setToolTip(QStringLiteral("Subir"));
    CmdDown->setToolTip(QStringLiteral("Bajar"));
    flechas->addWidget(CmdUp);
    flechas->addWidget(CmdDown);
    flechas->addStretch();
    pl->addLayout(flechas);
    derecha->addWidget(FrPre, 1);

    auto* barra = new QHBoxLayout;
    auto* frame4 = new QGroupBox(this);
    frame4->setObjectName(QStringLiteral("Frame4"));
    auto* f4 = new QHBoxLayout(frame4);
    // Close together: the bar, "Imprimir" and "Salir" keep within 1024
    // pixels in a large type.
    f4->setContentsMargins(6, 4, 6, 4);
    f4->setSpacing(4);
    cmdagregar = boton(frame4, "cmdagregar", "list-add", QStringLiteral("Agregar"));
    cmdborrar = boton(frame4, "cmdborrar", "edit-delete", QStringLiteral("Eliminar"));
    CmdModificar = boton(frame4, "CmdModificar", "document-edit", QStringLiteral("Modificar"));
    CmdReut = boton(frame4, "CmdReut", "edit-copy", QStringLiteral("Reutilizar"));
    PushButton1 = boton(frame4, "PushButton1", "view-statistics", QStringLiteral("Restante"));
    CmdEnviar = boton(frame4, "CmdEnviar", "document-send", QStringLiteral("Enviar QB"));
    CmdVerPres = boton(frame4, "CmdVerPres", "view-list-details", QStringLiteral("Prescripciones"));
    for (QPushButton* b : {cmdagregar, cmdborrar, CmdModificar, CmdReut, PushButton1, CmdEnviar, CmdVerPres})
        f4->addWidget(b);
    barra->addWidget(frame4);
    barra->addStretch();
    FrEspere = new ui::WaitFrame(this);
    FrEspere->setObjectName(QStringLiteral("FrEspere"));
    // The frame is placed by resizeEvent instead, which also sets "Cancelar" beside it.
    FrEspere->setAutoCentre(false);
    FrEspere->hide();
    // "Cancelar" floats beside the wait frame while a list loads: in the
    // bar it would widen the window's least width for as long as it shows.
    CmdCancela = boton(this, "CmdCancela", "process-stop", QStringLiteral("Cancelar"));
    CmdCancela->hide();
    CmdImprimir = boton(this, "CmdImprimir", "document-print", QStringLiteral("Imprimir"));
    cmdsalir = boton(this, "cmdsalir", "application-exit", QStringLiteral("Salir"));
    barra->addWidget(CmdImprimir, 0, Qt::AlignBottom);
    barra->addWidget(cmdsalir, 0, Qt::AlignBottom);
    todo->addLayout(barra);
    root->addLayout(derecha, 1);

    frFalt = new QGroupBox(QStringLiteral("Distribucion Restante por Escenario"), this);
    frFalt->setObjectName(QStringLiteral("frFalt"));
    // The panel lies over the other widgets by a fixed geometry and belongs to no layout; without
    // a filled background the list would show through it.
    frFalt->setAutoFillBackground(true);
    auto* ff = new QVBoxLayout(frFalt);
    PushButton2 = boton(frFalt, "PushButton2", "window-close", QString());
    ff->addWidget(PushButton2, 0, Qt::AlignRight);
    ReportF = new ui::ReportGrid(frFalt);
    ReportF->setObjectName(QStringLiteral("ReportF"));
    ff->addWidget(ReportF, 1);
    frFalt->setGeometry(520, 90, 410, 455);
    frFalt->hide();

    for (QGroupBox* g : {FrPre, frFalt})
        g->setStyleSheet(QStringLiteral("QGroupBox::title { color: rgb(%1, %2, %3); }")
                             .arg(kColorCaption.red()).arg(kColorCaption.green()).arg(kColorCaption.blue()));

    // clicked is sent for the user's clicks and not when code sets the box, so setting a filter
    // box from code would leave its inputs as they were.
    connect(ChFec, &QCheckBox::clicked, this, [this] {
        DTdesde->setEnabled(ChFec->isChecked());
        DThasta->setEnabled(ChFec->isChecked());
    });
    connect(ChRod, &QCheckBox::clicked, this, [this] { CmbRodeos->setEnabled(ChRod->isChecked()); });
    connect(ChDiet, &QCheckBox::clicked, this, [this] { CmbDieta->setEnabled(ChDiet->isChecked()); });
    connect(ChTur, &QCheckBox::clicked, this, [this] { CmbTur->setEnabled(ChTur->isChecked()); });
    connect(ChEsce, &QCheckBox::clicked, this, [this] { Cmbesce->setEnabled(ChEsce->isChecked()); });
    // activated is sent when the user picks an entry and not when code fills the combo, so loading
    // the filters does not reload the list each time.
    connect(CmbRodeos, &QComboBox::activated, this, &FrmViajes::CmbRodeos_Click);
    connect(CmbDieta, &QComboBox::activated, this, &FrmViajes::CmbDieta_Click);
    connect(CmbTur, &QComboBox::activated, this, &FrmViajes::CmbTur_Click);
    connect(Cmbesce, &QComboBox::activated, this, &FrmViajes::Cmbesce_Click);
    connect(ChExp, &QCheckBox::clicked, this, &FrmViajes::ChExp_Click);
    connect(CmdVer, &QPushButton::clicked, this, &FrmViajes::CmdVer_Click);
    connect(CmdCancela, &QPushButton::clicked, this, &FrmViajes::CmdCancela_Click);
    connect(Report, &ui::ReportGrid::selectionChanged, this, &FrmViajes::Seleccionar_Viaje);
    connect(Report, &ui::ReportGrid::rowDoubleClick, this, [this] {
        // Selecting first makes sure that Id_Viaje_Actual belongs to the row clicked. A feed or
        // pen line sets it to 0, and then the editor stays closed.
        Seleccionar_Viaje();
        if (Id_Viaje_Actual != 0) CmdModificar_Click();
    });
    connect(Report, &ui::ReportGrid::columnArrangementChanged, this, &FrmViajes::Report_Notificacion);
    connect(CmdModificar, &QPushButton::clicked, this, &FrmViajes::CmdModificar_Click);
    connect(CmdReut, &QPushButton::clicked, this, &FrmViajes::CmdReut_Click);
    connect(cmdborrar, &QPushButton::clicked, this, &FrmViajes::cmdborrar_Click);
    connect(CmdUp, &QPushButton::clicked, this, &FrmViajes::CmdUp_Click);
    connect(CmdDown, &QPushButton::clicked, this, &FrmViajes::CmdDown_Click);
    connect(cmdagregar, &QPushButton::clicked, this, &FrmViajes::cmdagregar_Click);
    connect(PushButton1, &QPushButton::clicked, this, [this] {
        frFalt->show();
        frFalt->raise();
    });
    connect(PushButton2, &QPushButton::clicked, frFalt, &QWidget::hide);
    connect(ReportF, &ui::ReportGrid::keyDown, frFalt, [this](int key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Escape) frFalt->hide();
    });
    connect(CmdImprimir, &QPushButton::clicked, this, &FrmViajes::CmdImprimir_Click);
    vistaPrevia = [this](ui::ReportGrid& grid) { grid.printPreview(this); };
    connect(CmdEnviar, &QPushButton::clicked, this, [this] {
        // A false result means that nothing took the sending over, and the user is told that the
        // screen is not available.
        if (!enviarPrograma(*this)) CmdNoDisponible_Click();
    });
    connect(CmdVerPres, &QPushButton::clicked, this, [this] {
        if (verPrescripciones) verPrescripciones();
        else CmdNoDisponible_Click();
    });
    // close() passes through closeEvent, where the order of the list is stored; just hiding the
    // window would miss that.
    connect(cmdsalir, &QPushButton::clicked, this, &QWidget::close);
}

void FrmViajes::construirEditor() {
    // The editor is a child laid over the whole window and is in no layout; mostrarEditor gives it
    // its place and size.
    FrViajes = new QGroupBox(QStringLiteral("Datos de la Receta Seleccionada"), this);
    FrViajes->setObjectName(QStringLiteral("FrViajes"));
    FrViajes->setAutoFillBackground(true);
    FrViajes->setStyleSheet(QStringLiteral("QGroupBox#FrViajes { background: rgb(224, 224, 224); } "
                                           "QGroupBox#FrViajes::title { color: rgb(255, 192, 128); }"));
    auto* root = new QVBoxLayout(FrViajes);

    auto* arriba = new QHBoxLayout;
    auto* filtros = new QGroupBox(QStringLiteral("Filtros de Carga"), FrViajes);
    auto* fc = new QHBoxLayout(filtros);
    DT = new ui::DatePicker(filtros);
    DT->setObjectName(QStringLiteral("DT"));
    CmbEscenario = new QComboBox(filtros);
    CmbEscenario->setObjectName(QStringLiteral("CmbEscenario"));
    CmbEscenario->setMinimumWidth(150);
    CmdES = boton(filtros, "CmdES", "list-add", QString());
    CmdES->setToolTip(QStringLiteral("Escenarios"));
    CmdES->setFixedWidth(32);
    fc->addWidget(new QLabel(QStringLiteral("Fecha:"), filtros));
    fc->addWidget(DT);
    fc->addWidget(new QLabel(QStringLiteral("Escenario:"), filtros));
    fc->addWidget(CmbEscenario);
    fc->addWidget(CmdES);
    arriba->addWidget(filtros);
    auto* resultado = new QGroupBox(QStringLiteral("Datos Resultantes"), FrViajes);
    auto* fr = new QHBoxLayout(resultado);
    DtHora = new ui::TimePicker(resultado);
    DtHora->setObjectName(QStringLiteral("DtHora"));
    CmbTurno = new QComboBox(resultado);
    CmbTurno->setObjectName(QStringLiteral("CmbTurno"));
    // Editable, so a stored trip can show a shift that is no longer in the table, and a new name
    // can be typed. viajeDelEditor takes the text as it stands.
    CmbTurno->setEditable(true);
    CmbTurno->setMinimumWidth(110);
    CmdTur = boton(resultado, "CmdTur", "list-add", QString());
    CmdTur->setToolTip(QStringLiteral("Turnos"));
    CmdTur->setFixedWidth(32);
    TxTtot = new QLineEdit(resultado);
    TxTtot->setObjectName(QStringLiteral("TxTtot"));
    TxTtot->setAlignment(Qt::AlignRight);
    TxTtot->setMaximumWidth(90);
    fr->addWidget(new QLabel(QStringLiteral("Inicio:"), resultado));
    fr->addWidget(DtHora);
    fr->addWidget(new QLabel(QStringLiteral("Turno:"), resultado));
    fr->addWidget(CmbTurno);
    fr->addWidget(CmdTur);
    fr->addWidget(new QLabel(QStringLiteral("Kg Totales del viaje:"), resultado));
    fr->addWidget(TxTtot);
    arriba->addStretch();
    CmdRest1 = boton(FrViajes, "CmdRest1", "view-statistics", QStringLiteral("Restante"));
    arriba->addWidget(CmdRest1, 0, Qt::AlignBottom);
    root->addLayout(arriba);

    // Builds one input frame with its grid and button and stores the new widgets through the
    // references, so the members are set only after the call. A null caja means a frame without a
    // "show all" box.
    auto marco = [&](const QString& titulo, ui::ReportGrid*& grilla, const char* nombre, QPushButton*& b,
                     const char* nb, QCheckBox** caja, const char* nc) {
        auto* g = new QGroupBox(titulo, FrViajes);
        auto* l = new QVBoxLayout(g);
        // The frame's button and box stand on its top edge, beside its
        // title: the grid keeps the frame's height.
        auto* borde = new QWidget(g);
        auto* cab = new QHBoxLayout(borde);
        cab->setContentsMargins(0, 0, 0, 0);
        b = boton(borde, nb, "document-edit", titulo);
        cab->addWidget(b);
        if (caja) {
            *caja = new QCheckBox(titulo, borde);
            (*caja)->setObjectName(QLatin1String(nc));
            cab->addWidget(*caja);
        }
        ui::enBordeSuperior(g, borde);
        grilla = new ui::ReportGrid(g);
        grilla->setObjectName(QLatin1String(nombre));
        grilla->setAllowEdit(true);
        grilla->setAllowUserGrouping(false);
        grilla->setShowFooter(true);
        encajar(grilla);
        ui::filasVisibles(grilla, 3);
        l->addWidget(grilla, 1);
        return g;
    };
    auto* grillas = new QGridLayout;
    grillas->addWidget(marco(QStringLiteral("Recetas"), ReportR, "ReportR", CmdRecetas, "CmdRecetas", &ChRe, "ChRe"), 0, 0);
    grillas->addWidget(marco(QStringLiteral("Rodeos"), ReportC, "ReportC", CmdCor, "CmdCor", &ChRo, "ChRo"), 0, 1);
    grillas->addWidget(marco(QStringLiteral("Sobrantes"), ReportSB, "ReportSB", CmdSobrantes, "CmdSobrantes", nullptr, ""),
                       1, 0);
    grillas->addWidget(marco(QStringLiteral("Operarios"), ReportOP, "ReportOP", CmdOp, "CmdOp", nullptr, ""), 1, 1);
    grillas->setColumnStretch(0, 1);
    grillas->setColumnStretch(1, 1);
    root->addLayout(grillas, 2);

    FrRegistrar = new QGroupBox(QStringLiteral("Viajes a registrar"), FrViajes);
    FrRegistrar->setObjectName(QStringLiteral("FrRegistrar"));
    auto* rv = new QHBoxLayout(FrRegistrar);
    ReportV = new ui::ReportGrid(FrRegistrar);
    ReportV->setObjectName(QStringLiteral("ReportV"));
    ReportV->setAllowUserGrouping(false);
    // The picture for the delete button that agregarPendiente puts on each pending trip.
    ReportV->setIcon(ui::rowicon::Delete, ui::programIcon(ui::ImageSet::Row, ui::rowicon::Delete));
    encajar(ReportV);
    ui::filasVisibles(ReportV, 3);
    rv->addWidget(ReportV, 1);
    // On the frame's top edge, as the input frames' buttons: the pending
    // trips' columns and their delete buttons keep the frame's width.
    CmdInsert = boton(FrRegistrar, "CmdInsert", "list-add", QStringLiteral("Insertar Registro"));
    ui::enBordeSuperior(FrRegistrar, CmdInsert);
    root->addWidget(FrRegistrar, 1);

    auto* pie = new QHBoxLayout;
    pie->addWidget(resultado);
    pie->addStretch();
    cmdgrabar = boton(FrViajes, "cmdgrabar", "document-save", QStringLiteral("Grabar"));
    cmdcancelar = boton(FrViajes, "cmdcancelar", "dialog-cancel", QStringLiteral("Cancelar"));
    pie->addWidget(cmdgrabar, 0, Qt::AlignBottom);
    pie->addWidget(cmdcancelar, 0, Qt::AlignBottom);
    root->addLayout(pie);
    FrViajes->hide();

    connect(CmbEscenario, &QComboBox::currentIndexChanged, this, [this] {
        // currentIndexChanged is also sent when code fills or sets the combo. m_cargando keeps
        // those changes from recalculating a trip whose grids are only half loaded.
        if (!m_cargando) CmbEscenario_Seleccion();
    });
    connect(ChRe, &QCheckBox::clicked, this, &FrmViajes::ChRe_Click);
    connect(ChRo, &QCheckBox::clicked, this, &FrmViajes::ChRo_Click);
    connect(CmdRecetas, &QPushButton::clicked, this, [this] { Lateral_Click(Lateral::Recetas); });
    connect(CmdCor, &QPushButton::clicked, this, [this] { Lateral_Click(Lateral::Rodeos); });
    connect(CmdES, &QPushButton::clicked, this, [this] { Lateral_Click(Lateral::Escenarios); });
    connect(CmdTur, &QPushButton::clicked, this, [this] { Lateral_Click(Lateral::Turnos); });
    connect(CmdSobrantes, &QPushButton::clicked, this, [this] { Lateral_Click(Lateral::Sobrantes); });
    connect(CmdOp, &QPushButton::clicked, this, [this] { Lateral_Click(Lateral::Operarios); });
    connect(ReportC, &ui::ReportGrid::itemCheck, this, &FrmViajes::ReportC_ItemCheck);
    connect(ReportR, &ui::ReportGrid::itemCheck, this, &FrmViajes::ReportR_ItemCheck);
    // The handlers get the typed value before the grid keeps it and may replace it, so the figure
    // shown can differ from the one typed.
    ReportC->setValueChangingHandler([this](ui::ReportValueChange& c) { ReportC_ValueChanging(c); });
    ReportSB->setValueChangingHandler([this](ui::ReportValueChange& c) { ReportSB_ValueChanging(c); });
    connect(ReportV, &ui::ReportGrid::itemButtonClick, this, &FrmViajes::ReportV_ItemButtonClick);
    connect(CmdInsert, &QPushButton::clicked, this, &FrmViajes::CmdInsert_Click);
    connect(cmdgrabar, &QPushButton::clicked, this, &FrmViajes::cmdgrabar_Click);
    connect(cmdcancelar, &QPushButton::clicked, this, &FrmViajes::cmdcancelar_Click);
    connect(CmdRest1, &QPushButton::clicked, this, &FrmViajes::CmdRest1_Click);
}

void FrmViajes::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The editor does not follow the window by a layout, so it is placed again here. A visible
    // FrRegistrar means that it is open for new trips and needs the full height.
    if (FrViajes && FrViajes->isVisible()) mostrarEditor(FrRegistrar->isVisible());
    // A resize can arrive while the widgets are still being built, hence the tests on the
    // pointers.
    if (FrEspere && CmdCancela) {
        // The frame is 360 wide and centred: in a window 1190 wide it starts at 415 and its right
        // edge is 774, so "Cancelar" starts at 781.
        FrEspere->setGeometry(width() / 2 - 180, height() - 120, 360, 60);
        const QSize c = CmdCancela->sizeHint();
        CmdCancela->setGeometry(FrEspere->geometry().right() + 7, FrEspere->geometry().center().y() - c.height() / 2,
                                c.width(), c.height());
    }
}

void FrmViajes::CmdNoDisponible_Click() { ui::MsgBox(ui::kScreenNotAvailable, ui::Buttons::Ok, ui::Icon::Information); }

std::function<void(FrmViajes&)>& FrmViajes::imprimirPrograma() {
    // One hook shared by all windows of this class, made at the first call. The caller gets a
    // reference and may assign to it; while it is empty, printing is reported as not available.
    static std::function<void(FrmViajes&)> hook;
    return hook;
}

bool FrmViajes::libreParaTarea() {
    // Tarea_En_Curso is both the flag and the words for the message: "la impresión" gives "Espere
    // a que termine la impresión en curso."
    if (Tarea_En_Curso.isEmpty()) return true;
    ui::MsgBox(QStringLiteral("Espere a que termine %1 en curso.").arg(Tarea_En_Curso), ui::Buttons::Ok,
               ui::Icon::Exclamation);
    return false;
}

void FrmViajes::CmdImprimir_Click() {
    if (!imprimirPrograma()) {
        CmdNoDisponible_Click();
        return;
    }
    if (!libreParaTarea()) return;
    Tarea_En_Curso = QStringLiteral("la impresión");
    // Clears the name on every way out, an exception included; otherwise each later task would be
    // refused for as long as the window lives. While the hook runs, a second print request meets
    // libreParaTarea and is turned away.
    const auto fin = qScopeGuard([this] { Tarea_En_Curso.clear(); });
    imprimirPrograma()(*this);
}

// ================================================================ list

void FrmViajes::T1_Timer() {
    // The first load happens once, even if this is called again.
    if (m_t1Hecho) return;
    m_t1Hecho = true;
    // The filters are filled before the first list is loaded, because CmdVer_Click reads the
    // combos' texts.
    Cargar_Rodeos();
    Cargar_ReceFil();
    Cargar_TurFil();
    Cargar_EsceFil();
    CmdVer_Click();
}

namespace {

// Fills a filter combo: "Todos..." and the rows, or the empty text alone.
void llenarFiltro(QComboBox* c, const QString& proc, const QString& vacioTexto, const QString& sql, bool conId) {
    c->clear();
    try {
        auto rs = conn().open(sql, {}, db::LockType::ReadOnly);
        if (rs->eof()) {
            // The notice is an ordinary entry without data and can be picked, so the code that
            // reads the filters has to recognise it.
            c->addItem(vacioTexto);
            return;
        }
        c->addItem(kTodos, 0);
        for (; !rs->eof(); rs->moveNext()) {
            const QVariant texto = rs->value(conId ? 1 : 0);
            c->addItem(texto.isNull() ? QString() : CStr(texto), conId ? rs->value(0) : QVariant());
        }
        c->setCurrentIndex(0);
    } catch (const VbError& e) {
        ui::showError(e, proc, kScreen);
    }
}

}  // namespace

void FrmViajes::Cargar_Rodeos() {
    llenarFiltro(CmbRodeos, QStringLiteral("Cargar_Rodeos"), QStringLiteral("No Existen Rodeos"),
                 QStringLiteral("select id, descripcion from rodeos order by descripcion"), true);
}
void FrmViajes::Cargar_ReceFil() {
    // The names come from the stored trips and not from a table of recipes, so the filter offers
    // just the names some trip carries.
    llenarFiltro(CmbDieta, QStringLiteral("Cargar_ReceFil"), QStringLiteral("No Existen Recetas Cargadas"),
                 QStringLiteral("select distinct descripcion from viajes order by descripcion"), false);
}
void FrmViajes::Cargar_TurFil() {
    // The notice for no shifts is an empty text, which the check for a usable filter already
    // refuses, so it needs no comparison of its own.
    llenarFiltro(CmbTur, QStringLiteral("Cargar_TurFil"), QString(),
                 QStringLiteral("select distinct turno from viajes order by turno"), false);
}
void FrmViajes::Cargar_EsceFil() {
    llenarFiltro(Cmbesce, QStringLiteral("Cargar_EsceFil"), QStringLiteral("No Existen Escenarios Cargados"),
                 QStringLiteral("select id, descripcion from escenarios order by descripcion"), true);
}

// The herd is the entry's data: two herds of one name stay apart.
void FrmViajes::CmbRodeos_Click() {
    const QVariant id = CmbRodeos->currentData();
    Id_Rodeo_Filtro = id.isValid() && CmbRodeos->currentText() != kTodos ? id.toString() : QStringLiteral("0");
    CmdVer_Click();
}
void FrmViajes::CmbDieta_Click() { CmdVer_Click(); }
void FrmViajes::CmbTur_Click() { CmdVer_Click(); }
void FrmViajes::Cmbesce_Click() {
    Id_Escenario_Filtro = Cmbesce->currentData().toLongLong();
    CmdVer_Click();
}

void FrmViajes::CmdVer_Click() {
    Cancelar_Carga = false;
    Cargar_Viajes_Guardados();
    // Comes after the load because it reads the trips and their pens from the rows of Report.
    Sumar_Porcentajes_Rodeos();
}

void FrmViajes::CmdCancela_Click() {
    // Only raises the flag: the load sees it the next time it calls its progress function and
    // stops there.
    Cancelar_Carga = true;
    FrEspere->hide();
    CmdCancela->hide();
}

void FrmViajes::cargarEntradas(bool componentes) {
    AvisoPrecios aviso;
    // If the read fails the assignment does not happen, so m_entradas keeps what it held and the
    // error goes to the caller. A price warning is collected during the read and shown once it is
    // over.
    m_entradas = EntradasViajes::leer(conn(), &aviso, componentes);
    if (auto m = aviso.tomar()) ui::showError(*m, this);
}

void FrmViajes::Cargar_Viajes_Guardados() {
    Cancelar_Carga = false;
    Report->clearRecords();
    Report->clearColumns();
    // Records are filled by position, so these columns follow the order of the texts in v.celdas,
    // then the order number and the recipe's dry matter. The hidden ones hold values the window
    // reads but does not show.
    columna(Report, ColId, QStringLiteral("id_viaje"), 8);
    columna(Report, ColFecha, QStringLiteral("Fecha"), 30);
    columna(Report, ColHora, QStringLiteral("Hora inicio"), 30);
    columna(Report, ColTurno, QStringLiteral("Turno"), 50);
    columna(Report, ColEscenario, QStringLiteral("Escenario"), 50);
    columna(Report, ColReceta, QStringLiteral("Receta"), 100);
    columna(Report, ColKg, QStringLiteral("Kg del viaje"), 50, true);
    columna(Report, ColIdEscenario, QStringLiteral("escenario"), 8, false, false);
    columna(Report, ColIdDieta, QStringLiteral("id_dieta"), 8, false, false);
    columna(Report, ColOrden, QStringLiteral("orden"), 8, false, false);
    columna(Report, ColMsReceta, QStringLiteral("MS receta"), 8, false, false);
    Report->columnByItemIndex(ColFecha)->setTreeColumn(true);
    for (int c : {ColId, ColKg}) Report->columnByItemIndex(c)->setFooterAlignment(Qt::AlignRight | Qt::AlignVCenter);

    FiltrosViajes f;
    if (ChFec->isChecked()) f.fechas = std::pair(DTdesde->value(), DThasta->value());
    const auto usable = [](const QString& t) { return !t.isEmpty() && t != kTodos; };
    if (ChDiet->isChecked() && usable(CmbDieta->currentText()) && CmbDieta->currentData().isValid() == false &&
        CmbDieta->currentText() != QStringLiteral("No Existen Recetas Cargadas"))
        f.receta = CmbDieta->currentText();
    if (ChTur->isChecked() && usable(CmbTur->currentText())) f.turno = CmbTur->currentText();
    if (ChEsce->isChecked() && usable(Cmbesce->currentText()) &&
        Cmbesce->currentText() != QStringLiteral("No Existen Escenarios Cargados"))
        f.escenario = Id_Escenario_Filtro;
    if (ChRod->isChecked()) f.idRodeo = Id_Rodeo_Filtro;

    FrEspere->setValue(0);
    FrEspere->showInFront();
    CmdCancela->show();
    CmdCancela->raise();
    // Hides the wait frame and "Cancelar" whichever way the method ends, after an error too.
    const auto fin = qScopeGuard([this] {
        FrEspere->hide();
        CmdCancela->hide();
    });
    try {
        cargarEntradas(false);
        int n = 0;
        m_listado = cargarViajes(conn(), m_entradas, f, [&] {
            FrEspere->setValue(++n);
            if (Cancelar_Carga) return false;
            // Without this the click on "Cancelar" would not be handled until the load was over.
            // The flag is tested first, so a cancel let in here takes effect at the next call.
            ui::letEventsThrough();
            return true;
        });
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Viajes_Guardados"), kScreen, this);
        // After an error the list is emptied, so the grid shows no trips and footers of 0 instead
        // of figures from an earlier load.
        m_listado = {};
    }

    for (const ViajeListado& v : m_listado.viajes) {
        QVariantList celdas;
        for (const QString& c : v.celdas) celdas << c;
        // Lands in ColOrden only because v.celdas holds one text for each column before it; a text
        // more or less would shift the order number to another column.
        celdas << v.orden;
        if (v.msReceta) celdas << *v.msReceta;
        ui::ReportRecord* r = Report->addRecord(celdas);
        r->setTag(int(Fila::Viaje));
        // The number is set as the sort key as well as the value: Arrange sorts on the key, and
        // escribirOrden stores the value.
        r->item(ColOrden)->setSortKey(v.orden);
        for (int i = 0; i <= ColIdEscenario; ++i) {
            r->item(i)->setBackColor(kColorViaje);
            r->item(i)->setBold(true);
        }
        r->item(ColKg)->setValue(v.celdas[ColKg]);
        for (const FilaDetalle& h : v.hijos) {
            QVariantList hc;
            for (const QString& c : h.celdas) hc << c;
            hc << h.secuencia;
            ui::ReportRecord* c = r->addChild(hc);
            // The tag tells the kinds of child rows apart later, for instance when
            // Sumar_Porcentajes_Rodeos looks for pens.
            c->setTag(int(filaDe(h.tipo)));
            c->item(ColOrden)->setSortKey(h.secuencia);
            if (h.tipo == TipoFila::Encabezado) {
                for (int i = 0; i < celdasEncabezado(h.seccion); ++i) {
                    c->item(i)->setBold(true);
                    c->item(i)->setBackColor(colorSeccion(h.seccion));
                }
            }
        }
    }
    Report->column(ColId)->setFooterText(Format(double(m_listado.viajes.size()), kFmtKg));
    Report->columnByItemIndex(ColKg)->setFooterText(Format(m_listado.totalKg, kFmtKg));
    Arrange();
    // New records start in their default state, so a ticked "Expandir Resultados" has to be
    // applied again after each load.
    if (ChExp->isChecked()) ChExp_Click();
}

// Sorts the list by its "orden" column; children keep their order.
void FrmViajes::Arrange() {
    Report->clearSortColumns();
    Report->addSortColumn(Report->columnByItemIndex(ColOrden), true);
    Report->populate();
}

void FrmViajes::Sumar_Porcentajes_Rodeos() {
    std::vector<ViajeConocido> pend;
    // Pending trips count only while the editor is open. Once it is hidden they are either stored,
    // and so in the list, or given up.
    if (FrViajes->isVisible())
        for (const ViajeARegistrar& v : m_pendientes) {
            // A pending trip with a figure that cannot be read is left out, and the others still
            // count.
            try {
                pend.push_back(comoViajeConocido(v));
            } catch (const VbError&) {
            }
        }
    // The list as it stands: its trips, with their own pens.
    std::vector<ViajeConocido> viajes;
    cadaRegistro(Report, [&](ui::ReportRecord* r) {
        // Group summaries are records of the same grid, but have their own kind and are passed
        // over here, so no trip is counted twice.
        if (tipo(r) != Fila::Viaje) return;
        ViajeConocido v{r->text(ColEscenario), {}};
        for (int i = 0; i < r->childCount(); ++i) {
            ui::ReportRecord* c = r->child(i);
            if (tipo(c) != Fila::Rodeo) continue;
            // For a pen row the cells are id, name and, in column 3, the percentage; a blank one
            // counts as 0.
            v.descargas.push_back({c->text(1), c->text(2), vacio(c->text(3)) ? 0.0 : CDbl(c->text(3))});
        }
        viajes.push_back(v);
    });
    viajes.insert(viajes.end(), pend.begin(), pend.end());
    // The namespace is needed: without it the name would mean this method and not the free
    // function that does the sum.
    m_restantes = planning::Sumar_Porcentajes_Rodeos(viajes);

    ReportF->clearRecords();
    ReportF->clearColumns();
    columna(ReportF, 0, QStringLiteral("ID_Rodeo"), 60);
    columna(ReportF, 1, QStringLiteral("Descripción"), 150);
    columna(ReportF, 2, QStringLiteral("Escenario"), 100);
    columna(ReportF, 3, QStringLiteral("% Restante"), 80, true);
    for (const RestanteRodeo& r : m_restantes)
        ReportF->addRecord({r.idRodeo, r.nombre, r.escenario, Format(r.porcentaje, kFmtPct)});
    ReportF->clearGroupColumns();
    // The rows are gathered under their scenario, as a pen's remaining share is worked out for
    // each scenario apart.
    ReportF->addGroupColumn(ReportF->columnByItemIndex(2));
    ReportF->populate();
    ReportF->expandAll();
}

void FrmViajes::Seleccionar_Viaje() {
    const QList<int> sel = Report->selectedRows();
    if (sel.isEmpty()) return;
    // With several rows selected the last one in the list decides which trip is current and which
    // buttons are enabled.
    const ui::ReportRow row = Report->row(sel.last());
    const ui::ReportRecord* r = row.record();
    bool viaje = false;
    if (row.isGroupRow() || !r) {
        Id_Viaje_Actual = 0;
    } else if (tipo(r) == Fila::Resumen) {
        // A group's summary row changes nothing: the current trip and the buttons stay as they
        // were.
        return;
    } else if (tipo(r) == Fila::Viaje) {
        Id_Viaje_Actual = r->text(ColId).toLongLong();
        viaje = true;
    } else {
        // A feed, pen or heading row is no trip, so the buttons that need one are disabled below.
        Id_Viaje_Actual = 0;
    }
    cmdagregar->setEnabled(true);
    CmdImprimir->setEnabled(true);
    for (QPushButton* b : {CmdModificar, CmdReut, cmdborrar}) b->setEnabled(viaje);
}

void FrmViajes::CmdModificar_Click() {
    Modo_Edicion = QStringLiteral("modificar");
    Cargar_Modificacion();
}

void FrmViajes::CmdReut_Click() {
    // Loads the trip just as "Modificar" does; the mode makes the difference, as
    // Cargar_Modificacion then drops the trip's id and cmdgrabar_Click stores a new one. It must
    // be set before the call, which reads it at its end.
    Modo_Edicion = QStringLiteral("reutilizar");
    Cargar_Modificacion();
}

void FrmViajes::cmdborrar_Click() {
    if (ui::MsgBox(QStringLiteral("Desea eliminar los registros seleccionados"), ui::Buttons::YesNo, ui::Icon::Question,
                   QStringLiteral("Eliminar")) != ui::Answer::Yes)
        return;
    std::vector<qint64> ids;
    for (int i : Report->selectedRows()) {
        const ui::ReportRecord* r = Report->row(i).record();
        // A selection may hold group, feed or pen rows as well; they are skipped, and if no trip
        // is left nothing is deleted.
        if (r && tipo(r) == Fila::Viaje) ids.push_back(r->text(ColId).toLongLong());
    }
    if (ids.empty()) return;
    Id_Prescripcion_Actual = 0;
    try {
        // All the ids go in one call. After an error the method returns without a reload, so the
        // list on the screen stays as it was.
        eliminarViajes(conn(), ids);
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("cmdBorrar_Click"), kScreen), this);
        return;
    }
    Id_Viaje_Actual = ids.back();
    Cargar_Viajes_Guardados();
    Sumar_Porcentajes_Rodeos();
}

void FrmViajes::CmdUp_Click() { moverFila(true); }
void FrmViajes::CmdDown_Click() { moverFila(false); }

// Exchanges the place of each selected row with its neighbour; header rows
// never move, nor does a row pass one.
void FrmViajes::moverFila(bool arriba) {
    const int n = Report->rowCount();
    QList<int> sel = Report->selectedRows();
    if (sel.isEmpty()) return;
    // The pairs are collected and checked first and exchanged later, so if one selected row cannot
    // move, none does.
    std::vector<std::pair<ui::ReportRecord*, ui::ReportRecord*>> cambios;
    for (int i : sel) {
        const int j = arriba ? i - 1 : i + 1;
        if (j < 0 || j >= n) return;
        ui::ReportRecord* a = Report->row(i).record();
        ui::ReportRecord* b = Report->row(j).record();
        if (!a || !b) return;  // a group row has no place of its own
        if (tipo(a) == Fila::Encabezado || tipo(b) == Fila::Encabezado) return;
        // A trip changes places only with a trip and a detail row only with a detail row, since
        // their order numbers belong to different series.
        if ((a->parentRecord() == nullptr) != (b->parentRecord() == nullptr)) return;
        cambios.push_back({a, b});
    }
    QList<const ui::ReportRecord*> seleccion;
    for (const auto& [a, b] : cambios) {
        // Only the two numbers change hands: with orders 5 and 8 the rows end as 8 and 5, and no
        // other row is renumbered. Value and sort key must change together, the key for the sort
        // in Arrange and the value for escribirOrden.
        const QVariant pa = a->item(ColOrden)->value();
        const QVariant pb = b->item(ColOrden)->value();
        a->item(ColOrden)->setValue(pb);
        a->item(ColOrden)->setSortKey(pb);
        b->item(ColOrden)->setValue(pa);
        b->item(ColOrden)->setSortKey(pa);
        seleccion << a;
    }
    Arrange();
    Report->clearSelection();
    // Arrange rebuilds the rows, so row numbers taken before it no longer fit. The records are
    // kept instead, and each one's new row is looked up so that a further click moves the same
    // rows.
    for (const ui::ReportRecord* r : seleccion) {
        ui::ReportRow row = Report->rowOfRecord(r);
        if (!row.isNull()) row.setSelected(true);
    }
}

void FrmViajes::ChExp_Click() {
    cadaRegistro(Report, [&](ui::ReportRecord* r) { r->setExpanded(ChExp->isChecked()); });
    Report->populate();
}

void FrmViajes::Report_Notificacion(int, int reason) {
    // Other changes to the columns leave the groups as they are, so the summaries stay valid.
    if (reason != ui::reportreason::ColumnGrouped && reason != ui::reportreason::ColumnUngrouped) return;
    // Runs backwards because a removal shifts the records after it. The old summaries belong to
    // the former groups and would otherwise be mixed into the new ones.
    for (int i = Report->recordCount() - 1; i >= 0; --i)
        if (tipo(Report->record(i)) == Fila::Resumen) Report->removeRecord(i);
    Report->populate();
    // Starting a timer that is already running begins its wait anew, so several grouping changes
    // within 300 ms lead to one round of summaries.
    T2->start(300);
}

// Each innermost group gets a summary row: its trips and their kilograms.
void FrmViajes::T2_Timer() {
    T2->stop();
    if (Report->groupColumnCount() == 0) return;
    struct Grupo {
        int viajes = 0;
        double kg = 0;
        const ui::ReportRecord* ultimo = nullptr;
    };
    // The groups are only collected during the walk and the summary records added afterwards,
    // since adding them would change the rows being walked.
    std::vector<Grupo> grupos;
    // A std::function so that the lambda can call itself for nested groups. A group that holds
    // nothing but other groups leaves interno false and gets no summary of its own.
    std::function<void(const ui::ReportRow&)> visitar = [&](const ui::ReportRow& g) {
        Grupo grupo;
        bool interno = false;
        for (int i = 0; i < g.childCount(); ++i) {
            const ui::ReportRow c = g.child(i);
            if (c.isGroupRow()) {
                visitar(c);
                continue;
            }
            interno = true;
            const ui::ReportRecord* r = c.record();
            if (!r || tipo(r) != Fila::Viaje) continue;
            ++grupo.viajes;
            const QString kg = r->text(ColKg);
            grupo.kg += vacio(kg) ? 0.0 : CDbl(kg);
            // The last trip of the group lends its cells and its sort key to the summary row.
            grupo.ultimo = r;
        }
        if (interno && grupo.ultimo) grupos.push_back(grupo);
    };
    for (int i = 0; i < Report->rowCount(); ++i) {
        const ui::ReportRow row = Report->row(i);
        // Starts from the outermost groups only; visitar reaches the inner ones itself, and
        // starting from those too would give them two summaries.
        if (row.isGroupRow() && row.groupLevel() == 0) visitar(row);
    }
    for (const Grupo& g : grupos) {
        QVariantList c;
        c << QStringLiteral("%1 viajes").arg(g.viajes);
        // The cells are copied from a trip of the group, so that when the list is grouped by one
        // of these columns the summary has the same value and falls into that group.
        for (int i = ColFecha; i <= ColReceta; ++i) c << g.ultimo->item(i)->value();
        // The two blanks fill ColIdEscenario and ColIdDieta, so that the last value lands in
        // ColOrden.
        c << Format(g.kg, kFmtKg) << QVariant() << QVariant() << g.ultimo->item(ColOrden)->value();
        ui::ReportRecord* r = Report->addRecord(c);
        r->setTag(int(Fila::Resumen));
        // With the key of the group's last trip the summary is sorted next to it instead of to one
        // end of the list.
        r->item(ColOrden)->setSortKey(g.ultimo->item(ColOrden)->sortKey());
        for (int i = 0; i <= ColKg; ++i) r->item(i)->setBold(true);
        r->item(0)->setTextColor(QColor(0, 0, 192));
        r->item(ColKg)->setTextColor(QColor(0, 0, 192));
    }
    Report->populate();
    Report->expandAll();
}

void FrmViajes::escribirOrden() {
    if (m_ordenEscrito) return;
    // Set before the attempt, so the order is written at most once for each window and a failed
    // attempt is not repeated.
    m_ordenEscrito = true;
    std::vector<std::pair<qint64, qint64>> orden;
    cadaRegistro(Report, [&](ui::ReportRecord* r) {
        // Summary rows are left out: their order number is a copy of a trip's and their first cell
        // is a text, not an id.
        if (tipo(r) == Fila::Viaje) orden.push_back({r->text(ColId).toLongLong(), r->item(ColOrden)->value().toLongLong()});
    });
    // conn() dereferences the connection without a test, so a window closed when there is none
    // must stop here.
    if (orden.empty() || !G().Conexion_Principal) return;
    try {
        guardarOrden(conn(), orden);
    } catch (const VbError&) {
        // The window closes all the same; the stored order stays.
    }
}

void FrmViajes::closeEvent(QCloseEvent* event) {
    escribirOrden();
    QDialog::closeEvent(event);
}

// ============================================================== editor

void FrmViajes::mostrarEditor(bool alto) {
    FrRegistrar->setVisible(alto);
    CmdInsert->setVisible(alto);
    // New trips: the whole window. A stored trip: the short frame, as tall
    // as its grids need for three whole rows each when that is more.
    int h = height();
    if (!alto) {
        // FrRegistrar was just shown or hidden, and a cached layout would still give the minimum
        // height from before.
        FrViajes->layout()->invalidate();
        // The short height is 428 at least: in a window 700 high, grids that need 400 give 428 and
        // grids that need 520 give 520. In a window 480 high the editor stops at 480.
        h = std::min(height(), std::max(kAltoEditorCorto, FrViajes->minimumSizeHint().height()));
    }
    FrViajes->setGeometry(0, 0, width(), h);
    FrViajes->show();
    FrViajes->raise();
    FrViajes->setFocus();
}

void FrmViajes::Cargar_Escenarios() {
    // Clearing and filling the combo sends index changes; the flag keeps them from reaching
    // CmbEscenario_Seleccion.
    m_cargando = true;
    CmbEscenario->clear();
    // No scenario is chosen after a reload. Cargar_Rodeo reads this id, so it has to run after
    // this method to work with the right scenario.
    Id_Escenario_Actual = 0;
    if (m_entradas.escenarios.empty()) {
        // Made editable so that the notice can stand as text without being an entry that could be
        // picked.
        CmbEscenario->setEditable(true);
        CmbEscenario->setEditText(QStringLiteral("No existen Escenarios"));
    } else {
        CmbEscenario->setEditable(false);
        for (const Entrada& e : m_entradas.escenarios) CmbEscenario->addItem(e.descripcion, e.id);
        CmbEscenario->setCurrentIndex(-1);
    }
    m_cargando = false;
}

void FrmViajes::Cargar_Turnos() {
    CmbTurno->clear();
    try {
        for (const Entrada& e : leerTurnos(conn())) CmbTurno->addItem(e.descripcion, e.id);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Turnos"), QStringLiteral("Frmviajes"), this);
    }
    // Qt makes the first entry added to an empty combo the current one, so the choice is taken
    // back and the shift starts blank.
    CmbTurno->setCurrentIndex(-1);
    CmbTurno->setEditText(QString());
}

void FrmViajes::Cargar_Recetas() {
    ReportR->clearRecords();
    ReportR->clearColumns();
    // Only the id, the name and the dry matter are shown; the hidden columns
    // keep the values the list and the calculation read by position. The
    // footers name what a feed row holds in the first columns.
    columna(ReportR, 0, QStringLiteral("ID"), 18, false, true, true);
    columna(ReportR, 1, QStringLiteral("Nombre"), 100);
    columna(ReportR, 2, QStringLiteral("Fecha Modificacion"), 60, false, false);
    columna(ReportR, 3, QStringLiteral("Calcula KGTC"), 60, false, false);
    columna(ReportR, 4, QStringLiteral("MS Real"), 60, true);
    columna(ReportR, 5, QStringLiteral("Precio"), 60, true, false);
    columna(ReportR, 6, QStringLiteral("Tipo"), 60, true, false);
    columna(ReportR, 7, QStringLiteral("Fijo"), 60, true, false);
    ReportR->columnByItemIndex(1)->setTreeColumn(true);
    const std::pair<int, const char*> pies[] = {{1, "Alimento"}, {2, "KG MS"}, {3, "Kg TC"}, {4, "MS"}};
    for (const auto& [i, pie] : pies) ReportR->columnByItemIndex(i)->setFooterText(QString::fromUtf8(pie));
    ReportR->columnByItemIndex(4)->setFooterAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Calls itself for the components of a feed, so a compound feed becomes a tree as deep as its
    // data. A line with fallo set gets just its first three cells.
    std::function<void(ui::ReportRecord*, const FilaAlimentoReceta&)> hijo = [&](ui::ReportRecord* padre,
                                                                                const FilaAlimentoReceta& l) {
        QVariantList c{QString::number(l.id), l.nombre, Format(l.cantidad, kFmtPct)};
        // viajeDelEditor reads these cells by position: 3 the kilograms as fed, 4 the dry matter,
        // 5 the price and 6 the type. A missing kgTc gives an empty text there.
        if (!l.fallo) c << (l.kgTc ? Format(*l.kgTc, kFmtPct) : QString()) << Format(l.ms, kFmtPct)
                        << Format(l.precio, kFmtPct) << l.tipo << l.fijo;
        ui::ReportRecord* r = padre->addChild(c);
        r->item(0)->setEditable(false);
        for (const FilaAlimentoReceta& k : l.componentes) hijo(r, k);
    };
    for (const RecetaEditor& rec : m_entradas.recetas) {
        ui::ReportRecord* r = ReportR->addRecord({QString::number(rec.id), rec.descripcion, rec.fecha,
                                                  rec.calcula ? QStringLiteral("SI") : QStringLiteral("NO"),
                                                  Format(rec.ms, kFmtPct), QString(), QString(), rec.fijos});
        // Only recipes get a box, not their feeds: the trip has one recipe, and Calcular_Viaje
        // looks for the tick among the top records.
        r->item(0)->setHasCheckbox(true);
        for (const FilaAlimentoReceta& l : rec.lineas) hijo(r, l);
    }
    ReportR->populate();
}

void FrmViajes::Cargar_Rodeo() {
    ReportC->clearRecords();
    ReportC->clearColumns();
    columna(ReportC, 0, QStringLiteral("ID_Rodeo"), 14, false, true, true);
    columna(ReportC, 1, QStringLiteral("Descripción"), 70);
    columna(ReportC, 2, QStringLiteral("Cabezas"), 40, true);
    columna(ReportC, 3, QStringLiteral("Kg/Cab Final"), 40, true);
    columna(ReportC, 4, QStringLiteral("% Descarga"), 40, true, true, true);
    columna(ReportC, 5, QStringLiteral("total"), 40, true, false, true);
    columna(ReportC, 6, QStringLiteral("Kg x desc"), 40, true, true, true);
    columna(ReportC, 7, QStringLiteral("orden"), 40, true, false, true);
    for (const RodeoEditor& h : m_entradas.rodeos) {
        // Depends on the scenario chosen at this moment; when it changes, kgPorCabeza works these
        // two figures out again without touching ticks or percentages.
        const KgRodeo k = kgDeRodeo(m_entradas.lecturas, h, Id_Escenario_Actual);
        ui::ReportRecord* r = ReportC->addRecord(
            {h.id, h.nombre, h.cabezas, k.kgCab, QString(), Format(k.total, kFmtKg), QString(), h.prioridad});
        r->item(0)->setHasCheckbox(true);
        for (int i : {1, 2, 3}) r->item(i)->setEditable(false);
    }
    ReportC->populate();
}

void FrmViajes::Cargar_Sobrantes() {
    ReportSB->clearRecords();
    ReportSB->clearColumns();
    columna(ReportSB, 0, QStringLiteral("ID"), 18, false, true, true);
    columna(ReportSB, 1, QStringLiteral("Nombre"), 100);
    columna(ReportSB, 2, QStringLiteral("Porcentaje"), 60, true, true, true);
    columna(ReportSB, 3, QStringLiteral("ms"), 60);
    ReportSB->columnByItemIndex(1)->setTreeColumn(true);
    for (const SobranteEditor& s : m_entradas.sobrantes) {
        ui::ReportRecord* r = ReportSB->addRecord({QString::number(s.id), s.nombre, QString(), s.ms});
        r->item(0)->setHasCheckbox(true);
        for (const auto& [id, nombre] : s.rodeos) {
            // The herds that leave the leftover are shown for information as child rows; they have
            // no box and no percentage.
            ui::ReportRecord* c = r->addChild({id, nombre});
            c->item(0)->setEditable(false);
        }
    }
    ReportSB->populate();
}

void FrmViajes::Cargar_Operarios() {
    ReportOP->clearRecords();
    ReportOP->clearColumns();
    columna(ReportOP, 0, QStringLiteral("ID"), 12, false, true, true);
    columna(ReportOP, 1, QStringLiteral("Nombre y Apellido"), 100);
    for (const OperarioEditor& o : m_entradas.operarios) {
        ui::ReportRecord* r = ReportOP->addRecord({QString::number(o.id), o.nombre});
        r->item(0)->setHasCheckbox(true);
        // A new trip starts with all operators ticked. Cargar_Modificacion clears the ticks before
        // it sets those stored with the trip.
        r->item(0)->setChecked(true);
    }
    ReportOP->populate();
}

void FrmViajes::Setear_Viajes() {
    // The vector and the grid are emptied together because a record's index in ReportV is also the
    // trip's index in m_pendientes.
    m_pendientes.clear();
    ReportV->clearRecords();
    ReportV->clearColumns();
    columna(ReportV, 0, QStringLiteral("Fecha"), 30);
    columna(ReportV, 1, QStringLiteral("Hora inicio"), 30);
    columna(ReportV, 2, QStringLiteral("Turno"), 50);
    columna(ReportV, 3, QStringLiteral("Escenario"), 50);
    columna(ReportV, 4, QStringLiteral("Receta"), 100);
    columna(ReportV, 5, QStringLiteral("Kg del viaje"), 50, true);
    columna(ReportV, 6, QStringLiteral("elim/escenario"), 8);
    columna(ReportV, 7, QStringLiteral("id_Receta"), 8, false, false);
    ReportV->columnByItemIndex(0)->setTreeColumn(true);
    ReportV->populate();
}

void FrmViajes::cmdagregar_Click() {
    m_restantes.clear();
    // The editor is shown before the sums at the end, since Sumar_Porcentajes_Rodeos looks at the
    // pending trips only while it is visible.
    mostrarEditor(true);
    DT->setValue(QDate::currentDate());
    try {
        // If this fails the error is shown and the grids are still filled, from what m_entradas
        // held before.
        cargarEntradas();
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Recetas"), kScreen, this);
    }
    Cargar_Operarios();
    // Must come before Cargar_Rodeo: it sets the scenario back to none, and the pens' figures are
    // worked out for the current scenario.
    Cargar_Escenarios();
    Cargar_Turnos();
    Cargar_Recetas();
    Cargar_Rodeo();
    Setear_Viajes();
    Cargar_Sobrantes();
    // A total that can be read as a number, as viajeDelEditor raises an error on an empty one.
    TxTtot->setText(QStringLiteral("0"));
    Modo_Edicion = QStringLiteral("agregar");
    Sumar_Porcentajes_Rodeos();
}

void FrmViajes::kgPorCabeza() {
    cadaRegistro(ReportC, [&](ui::ReportRecord* r) {
        // The herd is put together again from the grid's own cells, as much as the calculation is
        // given, so the current heads are used and just columns 3 and 5 are rewritten.
        RodeoEditor h{r->text(0), r->text(1), r->item(2)->value(), {}};
        const KgRodeo k = kgDeRodeo(m_entradas.lecturas, h, Id_Escenario_Actual);
        r->item(3)->setValue(k.kgCab);
        r->item(5)->setValue(Format(k.total, kFmtKg));
    });
}

void FrmViajes::ordenarRodeos() {
    ReportC->clearSortColumns();
    // Column 7 is hidden and holds each pen's place. In a stored trip it is the order of
    // unloading, and viajeDelEditor reads the pens in the order shown here.
    ReportC->addSortColumn(ReportC->columnByItemIndex(7), true);
    ReportC->populate();
}

void FrmViajes::Cargar_Modificacion() {
    try {
        cargarEntradas();
        Cargar_Escenarios();
        Cargar_Recetas();
        Cargar_Rodeo();
        Cargar_Operarios();
        Cargar_Sobrantes();
        Cargar_Turnos();
        Setear_Viajes();
        const QVariantList t = [&] {
            QVariantList v;
            auto rs = conn().open(QStringLiteral("select fecha, hora, turno, receta, escenario from viajes where id = ?"),
                                  {Id_Viaje_Actual}, db::LockType::ReadOnly);
            if (!rs->eof())
                for (int i = 0; i < 5; ++i) v << rs->value(i);
            return v;
        }();
        // The trip may have been deleted since the list was loaded; then the editor is not opened.
        if (t.isEmpty()) return;
        DT->setValue(t[0].toDateTime().date());
        DtHora->setTime(t[1].toDateTime().time());
        CmbTurno->setEditText(t[2].isNull() ? QString() : t[2].toString());
        const QString receta = t[3].isNull() ? QString() : t[3].toString();
        cadaRegistro(ReportR, [&](ui::ReportRecord* r) {
            // The recipe is found by its id as text. The others are hidden unless "Recetas" is
            // ticked, so the editor opens on the trip's own recipe.
            const bool es = r->text(0) == receta;
            marcar(r, es);
            if (!ChRe->isChecked()) r->setVisible(es);
        });
        ReportR->populate();
        const qint64 esc = t[4].toLongLong();
        // Setting the combo must not start a calculation yet: the pens below have neither ticks
        // nor percentages at this point.
        m_cargando = true;
        const int i = CmbEscenario->findData(esc);
        if (i >= 0) {
            CmbEscenario->setCurrentIndex(i);
        } else {
            // The trip's scenario is no longer among the entries, so its name is shown as typed
            // text and no entry is current.
            CmbEscenario->setEditable(true);
            CmbEscenario->setCurrentIndex(-1);
            CmbEscenario->setEditText(m_entradas.escenario(esc));
        }
        m_cargando = false;
        // Set by hand, because the combo's handler was held back. kgPorCabeza needs it and must
        // run before the total is worked out from column 5.
        Id_Escenario_Actual = esc;
        kgPorCabeza();
        // All pens are unticked and hidden first; those stored with the trip are then ticked and
        // shown one by one.
        cadaRegistro(ReportC, [&](ui::ReportRecord* r) {
            marcar(r, false);
            if (!ChRo->isChecked()) r->setVisible(false);
        });
        {
            auto rs = conn().open(QStringLiteral("select id_corral, porc, orden from viajes_descarga where id_via = ? "
                                                 "order by orden"),
                                  {Id_Viaje_Actual}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                const QString id = rs->value(0).toString();
                for (int k = 0; k < ReportC->recordCount(); ++k) {
                    ui::ReportRecord* r = ReportC->record(k);
                    // A stored pen that is no longer among the herds matches no record and so does
                    // not appear in the editor.
                    if (r->text(0) != id) continue;
                    r->item(4)->setValue(rs->value(1).isNull() ? QString() : Format(CDbl(rs->value(1)), kFmtPct));
                    // The trip's own order replaces the herd's usual priority, in value and sort
                    // key alike, so that ordenarRodeos puts the pens as they were stored.
                    r->item(7)->setValue(rs->value(2));
                    r->item(7)->setSortKey(rs->value(2));
                    marcar(r, true);
                    r->setVisible(true);
                    break;
                }
            }
        }
        ordenarRodeos();
        cadaRegistro(ReportOP, [&](ui::ReportRecord* r) { marcar(r, false); });
        {
            auto rs = conn().open(QStringLiteral("select ID_OPE from viajes_operarios where id_viaje = ?"),
                                  {Id_Viaje_Actual}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext())
                for (int k = 0; k < ReportOP->recordCount(); ++k)
                    if (ReportOP->record(k)->text(0) == rs->value(0).toString()) {
                        marcar(ReportOP->record(k), true);
                        break;
                    }
        }
        ReportOP->populate();
        {
            auto rs = conn().open(QStringLiteral("select id_sobrante, porc from viajes_sobrantes where id_viaje = ?"),
                                  {Id_Viaje_Actual}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext())
                for (int k = 0; k < ReportSB->recordCount(); ++k)
                    if (ReportSB->record(k)->text(0) == rs->value(0).toString()) {
                        marcar(ReportSB->record(k), true);
                        ReportSB->record(k)->item(2)->setValue(
                            rs->value(1).isNull() ? QString() : Format(CDbl(rs->value(1)), kFmtPct));
                        break;
                    }
        }
        ReportSB->populate();
        // Comes last because it reads the ticked recipe, the ticked pens, their percentages and
        // the totals set above.
        Calcular_Viaje();
        mostrarEditor(false);
        // Cleared only now, because the queries above need the id of the trip being copied.
        if (Modo_Edicion == QStringLiteral("reutilizar")) Id_Viaje_Actual = 0;
    } catch (const VbError& e) {
        // The error may have come between setting the flag and clearing it; left set, the scenario
        // combo would no longer react.
        m_cargando = false;
        ui::showError(errorInProcedure(e, QStringLiteral("Cargar_Modificacion"), kScreen, InProcedureTitle::Program), this);
    }
}

// Nothing has to be undone: both ways of opening the editor fill its grids and the pending list
// again.
void FrmViajes::cmdcancelar_Click() { FrViajes->hide(); }

void FrmViajes::CmbEscenario_Seleccion() {
    const QVariant d = CmbEscenario->currentData();
    // A typed name or the notice has no data behind it, so the scenario in use stays.
    if (!d.isValid()) return;
    Id_Escenario_Actual = d.toLongLong();
    // The totals per pen must be those of the new scenario before Calcular_Viaje reads them.
    kgPorCabeza();
    ReportC->populate();
    Calcular_Viaje();
}

void FrmViajes::ChRe_Click() {
    cadaRegistro(ReportR, [&](ui::ReportRecord* r) {
        // Ticked shows all recipes; unticked hides those not chosen, so the chosen one always
        // stays in view.
        if (ChRe->isChecked()) r->setVisible(true);
        else if (!marcado(r)) r->setVisible(false);
    });
    ReportR->populate();
}

void FrmViajes::ChRo_Click() {
    cadaRegistro(ReportC, [&](ui::ReportRecord* r) {
        if (ChRo->isChecked()) r->setVisible(true);
        else if (!marcado(r)) r->setVisible(false);
    });
    ReportC->populate();
}

void FrmViajes::Lateral_Click(Lateral cual) {
    // Ticks kept across the reload of recipes and pens.
    std::vector<std::pair<QString, QString>> recordados;
    // Only recipes and pens are used by the calculation, so only their grids have ticks carried
    // over; for the other kinds g stays null and the method ends after the reload.
    ui::ReportGrid* g = cual == Lateral::Recetas ? ReportR : cual == Lateral::Rodeos ? ReportC : nullptr;
    if (g)
        cadaRegistro(g, [&](ui::ReportRecord* r) {
            // A pen's percentage is remembered with its tick, as it was typed into the grid and
            // stands in no table yet.
            if (marcado(r)) recordados.push_back({r->text(0), cual == Lateral::Rodeos ? r->text(4) : QString()});
        });
    // The catalogue's table name is shared through the globals, so it has to be set before the
    // screen is opened.
    if (cual == Lateral::Escenarios) G().Tabla_Catalogo = QStringLiteral("Escenarios");
    if (cual == Lateral::Turnos) G().Tabla_Catalogo = QStringLiteral("turnos");
    if (cual == Lateral::Sobrantes) G().Tabla_Catalogo.clear();
    if (abrirLateral) abrirLateral(cual);
    else CmdNoDisponible_Click();
    try {
        // The side screen may have changed the stored data, so it is read again before the one
        // grid concerned is refilled.
        cargarEntradas();
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Recetas"), kScreen, this);
    }
    switch (cual) {
    case Lateral::Recetas: Cargar_Recetas(); break;
    case Lateral::Rodeos: Cargar_Rodeo(); break;
    case Lateral::Escenarios: Cargar_Escenarios(); break;
    case Lateral::Turnos: Cargar_Turnos(); break;
    case Lateral::Sobrantes: Cargar_Sobrantes(); break;
    case Lateral::Operarios: Cargar_Operarios(); break;
    }
    if (!g) return;
    for (const auto& recordado : recordados)
        cadaRegistro(g, [&](ui::ReportRecord* r) {
            // Rows are matched by id and not by position. One deleted in the side screen finds no
            // match and loses its tick.
            if (r->text(0) != recordado.first) return;
            if (cual == Lateral::Rodeos) r->item(4)->setValue(recordado.second);
            marcar(r, true);
        });
    g->populate();
    Calcular_Viaje();
}

void FrmViajes::Calcular_Viaje() {
    std::optional<double> ms;
    std::vector<RodeoDelViaje> rodeos;
    std::vector<ui::ReportRecord*> marcados;
    try {
        // The first ticked recipe gives the dry matter. With none ticked ms stays empty and is
        // passed on like that.
        for (int i = 0; i < ReportR->recordCount(); ++i)
            if (marcado(ReportR->record(i))) {
                ms = CDbl(ReportR->record(i)->text(4));
                break;
            }
        cadaRegistro(ReportC, [&](ui::ReportRecord* r) {
            if (!marcado(r)) return;
            // The order is heads, the pen's total for the scenario from the hidden column 5, and
            // the percentage. A ticked pen with a cell that is no number raises an error, and the
            // message below is shown.
            rodeos.push_back({CDbl(r->item(2)->value()), CDbl(r->text(5)), CDbl(r->text(4))});
            // Runs in step with rodeos, so that kilos[i] of the result belongs to marcados[i].
            marcados.push_back(r);
        });
    } catch (const VbError&) {
        ui::MsgBox(kNoCalculo, ui::Buttons::Ok, ui::Icon::Exclamation);
        return;
    }
    const std::optional<CalculoViaje> c = planning::Calcular_Viaje(ms, rodeos);
    // Nothing has been written to the grid so far, so after a calculation that cannot be done the
    // earlier kilograms and total stay.
    if (!c) {
        ui::MsgBox(kNoCalculo, ui::Buttons::Ok, ui::Icon::Exclamation);
        return;
    }
    for (size_t i = 0; i < marcados.size(); ++i) marcados[i]->item(6)->setValue(c->kilos[i]);
    TxTtot->setText(Format(c->total, kFmtKg));
    ReportC->columnByItemIndex(2)->setFooterText(Format(c->cabezas, kFmtKg));
    ReportC->columnByItemIndex(2)->setFooterAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ReportC->columnByItemIndex(4)->setFooterText(piePorcentajes(c->porcentajes));
    ReportC->columnByItemIndex(4)->setFooterAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ReportC->redraw();
}

void FrmViajes::ReportC_ItemCheck(int row, int) {
    ui::ReportRecord* r = ReportC->row(row).record();
    if (!r) return;
    // A pen that already has a percentage keeps it, so clearing and setting its tick does not ask
    // again.
    if (vacio(r->text(4))) {
        const QString t = conComa(ui::InputBox(QStringLiteral("Ingrese el Porcentaje a descargar de la receta"),
                                               QStringLiteral("Porcentaje de Receta"), QString(), this));
        try {
            // A blank answer is turned into the same error as one that is no number, so both are
            // reported alike.
            if (vacio(t)) pellavo::raise(err::TypeMismatch);
            r->item(4)->setValue(Format(CDbl(t), kFmtPct));
        } catch (const VbError& e) {
            ui::showError(errorInProcedure(e, QStringLiteral("ReportC_ItemCheck"), kScreen, InProcedureTitle::Program),
                          this);
            // Leaves without calculating, as the blank percentage would only bring up a second
            // message.
            return;
        }
    }
    ReportC->redraw();
    Calcular_Viaje();
}

void FrmViajes::ReportR_ItemCheck(int row, int) {
    ui::ReportRecord* clic = ReportR->row(row).record();
    // The feeds under a recipe cannot be chosen on their own.
    if (!clic || clic->parentRecord()) return;
    // The boxes act as a single choice: all are cleared and the clicked one is set, so clicking
    // the chosen recipe again leaves it chosen.
    cadaRegistro(ReportR, [&](ui::ReportRecord* r) { marcar(r, false); });
    marcar(clic, true);
    ReportR->redraw();
    Calcular_Viaje();
}

void FrmViajes::ReportC_ValueChanging(ui::ReportValueChange& change) {
    change.newValue = conComa(change.newValue.toString());
    ui::ReportRecord* r = change.record;
    if (!r) return;
    if (change.column == 4) {
        const QString t = change.newValue.toString();
        if (IsNumeric(t)) change.newValue = Format(CDbl(t), kFmtPct);
        // The grid has not stored the typed value yet, but Calcular_Viaje reads it from the
        // record, so it is written here first. Typing a percentage also ticks the pen.
        r->item(4)->setValue(change.newValue);
        marcar(r, true);
        ReportC->redraw();
        Calcular_Viaje();
        return;
    }
    if (change.column != 6) return;
    try {
        const double kilos = CDbl(change.newValue);
        const QString p = r->text(4);
        // Typed kilograms are turned into a percentage by proportion, which needs a starting
        // point. A pen without one is set to 100 %, and its kilograms at that share are worked
        // out.
        if (vacio(p) || p == Format(0.0, kFmtPct)) {
            marcar(r, true);
            r->item(4)->setValue(Format(100.0, kFmtPct));
            Calcular_Viaje();
        }
        const double actual = CDbl(r->item(6)->value());
        // Tested before the division below; the cases tell the user whether the pen has no heads
        // or lacks the scenario.
        if (actual == 0) {
            if (CDbl(r->item(2)->value()) == 0)
                ui::MsgBox(QStringLiteral("Uno de los rodeos seleccionados no tiene cabezas"), ui::Buttons::Ok,
                           ui::Icon::Exclamation);
            else if (r->text(3) == kSinEscenario)
                ui::MsgBox(QStringLiteral("Uno de los rodeos seleccionados no posee el escenario seleccionado"),
                           ui::Buttons::Ok, ui::Icon::Exclamation);
            else
                pellavo::raise(err::DivisionByZero);
            return;
        }
        // If 100 % is 400 kg and 150 is typed, the share becomes 150 * 100 / 400 = 37.5 %.
        r->item(4)->setValue(Format(kilos * CDbl(r->text(4)) / actual, kFmtPct));
        Calcular_Viaje();
        // The cell takes the kilograms worked out from the rounded percentage and not those typed,
        // so the two columns agree with each other.
        change.newValue = r->item(6)->value();
    } catch (const VbError& e) {
        ui::showError(ErrorMessage{QStringLiteral("Error %1 (%2) en procedimiento ReportC_ValueChanging de FrmViajes")
                                       .arg(e.number())
                                       .arg(e.description()),
                                   QStringLiteral("Error en ReportC_ValueChanging"), MsgIcon::Critical},
                      this);
    }
}

void FrmViajes::ReportSB_ValueChanging(ui::ReportValueChange& change) {
    change.newValue = conComa(change.newValue.toString());
    // Only the percentage of a leftover itself counts, not a cell of the herds listed under it.
    if (change.column != 2 || !change.record || change.record->parentRecord()) return;
    const QString t = change.newValue.toString();
    if (IsNumeric(t)) change.newValue = Format(CDbl(t), kFmtPct);
    marcar(change.record, true);
    ReportSB->redraw();
}

// Reads the editor's grids into one trip, mostly as the texts on the screen. A figure that cannot
// be read raises a VbError, so callers build the whole trip here before they change or store
// anything.
ViajeARegistrar FrmViajes::viajeDelEditor() const {
    ViajeARegistrar v;
    v.fecha = DT->value();
    v.hora = DtHora->time().toString(QStringLiteral("HH:mm"));
    v.turno = CmbTurno->currentText();
    v.escenario = CmbEscenario->currentText();
    v.kilos = TxTtot->text();
    v.idEscenario = Id_Escenario_Actual;
    const ui::ReportRecord* receta = nullptr;
    for (int i = 0; i < ReportR->recordCount() && !receta; ++i)
        if (marcado(ReportR->record(i))) receta = ReportR->record(i);
    if (receta) {
        v.receta = receta->text(1);
        v.idReceta = CInt(receta->text(0));
        std::vector<LineaDeReceta> lineas;
        for (int i = 0; i < receta->childCount(); ++i) {
            const ui::ReportRecord* l = receta->child(i);
            // Only the recipe's own lines are taken, not the components below them. A line without
            // kilograms as fed raises an error, which stops the insertion.
            lineas.push_back({CDbl(l->text(3)), CDbl(l->text(4)), false});
        }
        // The shares depend on all lines together, so the lines are collected first and the loads
        // made in a second pass.
        const std::vector<Carga> cargas = Cargas_Insercion(lineas, CDbl(v.kilos));
        for (int i = 0; i < receta->childCount(); ++i) {
            const ui::ReportRecord* l = receta->child(i);
            // cargas has one entry per line in the same order, which is why the child's index fits
            // both.
            const Carga& c = cargas[size_t(i)];
            v.cargas.push_back({l->text(0), l->text(1), Format(*c.porcentaje, kFmtPct), Format(*c.kgTc, kFmtKg),
                                Format(*c.kgMs, kFmtKg), l->text(4), l->text(5), l->text(6)});
        }
    } else {
        CDbl(v.kilos);  // an empty or wrong total stops the insertion all the same
    }
    for (int i = 0; i < ReportSB->recordCount(); ++i) {
        const ui::ReportRecord* r = ReportSB->record(i);
        if (marcado(r)) v.sobrantes.push_back({r->text(0), r->text(1), r->text(2)});
    }
    // Pens in the order the grid shows them.
    for (int i = 0; i < ReportC->rowCount(); ++i) {
        const ui::ReportRecord* r = ReportC->row(i).record();
        if (r && marcado(r)) v.descargas.push_back({r->text(0), r->text(1), r->text(4), r->text(6), r->text(7)});
    }
    for (int i = 0; i < ReportC->recordCount(); ++i) {
        const ui::ReportRecord* r = ReportC->record(i);
        // A ticked pen that is hidden has no row, so the loop above misses it; it is added after
        // the visible ones.
        if (!r->visible() && marcado(r)) v.descargas.push_back({r->text(0), r->text(1), r->text(4), r->text(6), r->text(7)});
    }
    for (int i = 0; i < ReportOP->recordCount(); ++i) {
        const ui::ReportRecord* r = ReportOP->record(i);
        if (marcado(r)) v.operarios.push_back({r->text(0), r->text(1)});
    }
    return v;
}

void FrmViajes::agregarPendiente(const ViajeARegistrar& v) {
    // The trip goes into the vector and the grid together, so that their indexes stay equal for
    // ReportV_ItemButtonClick.
    m_pendientes.push_back(v);
    ui::ReportRecord* r = ReportV->addRecord(
        {v.fecha, v.hora, v.turno, v.escenario, v.receta, v.kilos, v.idEscenario, v.idReceta});
    r->setTag(int(FilaV::Viaje));
    r->item(6)->addButton(ui::rowicon::Delete);
    // Headings are added for all four sections, even when a section has no lines.
    auto encabezado = [&](const QStringList& c, const QColor& color) {
        QVariantList vals;
        for (const QString& s : c) vals << s;
        ui::ReportRecord* h = r->addChild(vals);
        h->setTag(int(FilaV::Encabezado));
        for (int i = 0; i < c.size(); ++i) {
            h->item(i)->setBold(true);
            h->item(i)->setBackColor(color);
        }
    };
    encabezado({"Id", "ALIMENTOS", "% CARGA", "KGTC", "KGMS", "MS"}, colorSeccion(Seccion::Alimentos));
    for (const CargaRegistrada& c : v.cargas)
        r->addChild({c.id, c.nombre, c.porcentaje, c.kgTc, c.kgMs, c.ms, c.precio, c.tipo})->setTag(int(FilaV::Carga));
    encabezado({"Id", "SOBRANTES", "% CARGA"}, colorSeccion(Seccion::Sobrantes));
    for (const SobranteRegistrado& s : v.sobrantes)
        r->addChild({s.id, s.nombre, s.porcentaje})->setTag(int(FilaV::Sobrante));
    encabezado({"Id", "RODEOS", "% DESCARGA", "Kg TC DESCARGA"}, colorSeccion(Seccion::Rodeos));
    for (const DescargaRegistrada& d : v.descargas)
        r->addChild({d.idRodeo, d.nombre, d.porcentaje, d.kilos, QString(), QString(), d.orden})
            ->setTag(int(FilaV::Descarga));
    encabezado({"Id", "OPERARIOS"}, colorSeccion(Seccion::Operarios));
    for (const OperarioRegistrado& o : v.operarios) r->addChild({o.id, o.nombre})->setTag(int(FilaV::Operario));
    ReportV->populate();
}

void FrmViajes::CmdInsert_Click() {
    ViajeARegistrar v;
    try {
        // Built whole before it is added, so an error leaves the pending list as it was. The
        // editor stays open for further trips.
        v = viajeDelEditor();
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CmdInsert_Click"), kScreen, this);
        return;
    }
    agregarPendiente(v);
    Sumar_Porcentajes_Rodeos();
}

void FrmViajes::ReportV_ItemButtonClick(int row, int, int) {
    const ui::ReportRecord* r = ReportV->row(row).record();
    while (r && r->parentRecord()) r = r->parentRecord();
    if (!r) return;
    // Taken before the removal, because r must not be used afterwards.
    const int i = r->index();
    ReportV->removeRecord(i);
    if (i >= 0 && size_t(i) < m_pendientes.size()) m_pendientes.erase(m_pendientes.begin() + i);
    ReportV->populate();
    Sumar_Porcentajes_Rodeos();
}

void FrmViajes::cmdgrabar_Click() {
    const bool reutilizar = Modo_Edicion == QStringLiteral("reutilizar");
    const bool agregar = Modo_Edicion == QStringLiteral("agregar");
    // For a change or a copy the user does not press "Insertar Registro": the trip shown becomes
    // the single pending one, and Setear_Viajes clears what a former attempt left.
    if (!agregar) {
        // The one trip the editor shows, built whole before anything is written.
        ViajeARegistrar v;
        try {
            v = viajeDelEditor();
        } catch (const VbError& e) {
            ui::showError(e, QStringLiteral("CmdInsert_Click"), kScreen, this);
            return;
        }
        Setear_Viajes();
        agregarPendiente(v);
    }
    if ((agregar || reutilizar) && m_pendientes.empty()) {
        ui::MsgBox(QStringLiteral("Debe ingresar viajes a la grilla ''Viajes a registrar'' antes de grabar"),
                   ui::Buttons::Ok, ui::Icon::Exclamation);
        return;
    }
    const bool nuevos = agregar || reutilizar;
    if (ui::MsgBox(nuevos ? QStringLiteral("Desea Agregar los viajes ingresados") : QStringLiteral("Desea modificar el viaje"),
                   ui::Buttons::YesNo, ui::Icon::Question,
                   nuevos ? QStringLiteral("Agregar") : QStringLiteral("Modificar")) != ui::Answer::Yes)
        return;
    // Only a changed trip is checked for leftovers without a percentage; new ones pass on to the
    // store as they are.
    if (!nuevos && faltaPorcentajeSobrante(m_pendientes.front())) {
        ui::MsgBox(QStringLiteral("Indique los porcentajes asignados a los sobrantes seleccionados"), ui::Buttons::Ok,
                   ui::Icon::Exclamation);
        return;
    }
    try {
        if (nuevos) {
            const std::vector<qint64> ids = grabarViajesNuevos(conn(), m_pendientes);
            if (!ids.empty()) Id_Viaje_Actual = ids.back();
        } else {
            grabarViajeModificado(conn(), Id_Viaje_Actual, m_pendientes.front());
        }
    } catch (const VbError& e) {
        // The editor stays open with its data, so the user can correct it and save again.
        ui::showError(e, QStringLiteral("cmdgrabar_Click"), kScreen, this);
        return;
    }
    Id_Prescripcion_Actual = 0;
    // Hidden before the sums: the pending trips are now in the reloaded list, and with the editor
    // visible they would be counted a second time.
    FrViajes->hide();
    Cargar_Viajes_Guardados();
    Sumar_Porcentajes_Rodeos();
}

void FrmViajes::CmdRest1_Click() {
    frFalt->show();
    frFalt->raise();
    // Puts the panel at the editor's right edge. With both 1190 wide and a panel of 410, the
    // smaller of 779 and 780 is taken; the later max with 0 keeps the left side visible in a
    // window narrower than the panel.
    const int x = std::min(FrViajes->geometry().right() - frFalt->width(), width() - frFalt->width());
    frFalt->move(std::max(0, x), FrViajes->y());
}

}  // namespace pellavo::planning

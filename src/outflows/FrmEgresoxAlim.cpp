/*
 * Manages automated feeding outflows and the entry of new ones, in a dialog with two stacked
 * pages: a list of stored templates and a frame for composing an outflow. In the frame one recipe
 * and a set of herds with their kilograms are combined by componer into an Egreso. When adding,
 * these collect in pendientes and cmdgrabar_Click stores them together; when modifying, it
 * composes one from the frame and replaces the template. Modo_Edicion decides between the two
 * paths. Grid records carry in their tag the index of their entry in recetas, rodeos or
 * pendientes, so each of those vectors must be reloaded or changed together with its grid.
 */
#include "outflows/FrmEgresoxAlim.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/controls/TimePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "core/ui/FormKit.h"

namespace pellavo::outflows {

namespace {

// Used as the dialog's object name and as the screen name in the errors of the delete and modify
// handlers.
const QString kPantallaFrmEgresoxAlim = QStringLiteral("FrmEgresoxAlim");
// Two decimals for rates, percentages and prices: 1234.5 is shown with thousands grouping and as
// many as two digits after the decimal separator, 2.5 as 2 and 50 hundredths.
const QString k2 = QStringLiteral("#,##0.00");
const QString k0 = QStringLiteral("#,##0");
// Green marks the heading rows of the feed block and red those of the herd block, in both the
// template list and the pending list.
const QColor kVerde(192, 255, 192);
const QColor kRojo(255, 192, 192);
// Shared by the two places where kilograms are typed, the grid cell and the prompt that follows a
// tick.
const QString kNoEsNumero = QStringLiteral("Ingrese un número de kilos válido (por ejemplo 2,5).");
const QString kSinCabezas =
    QStringLiteral("El rodeo no tiene cabezas: no se pueden repartir sus kilos; ingrese los kg por cabeza.");

// Turns an invalid or null value into an empty string, so that empty database fields appear as
// blank cells.
QString txt(const QVariant& v) { return !v.isValid() || v.isNull() ? QString() : CStr(v); }

// A stored time as "HH:mm".
QString horaTexto(const QVariant& v) {
    // The time may arrive as a QTime, as a QDateTime or in another form that CDate converts; a
    // QDateTime at 06:30 gives "06:30". Null gives an empty string.
    if (!v.isValid() || v.isNull()) return QString();
    const QTime t = v.typeId() == QMetaType::QTime ? v.toTime()
                    : v.typeId() == QMetaType::QDateTime ? v.toDateTime().time()
                                                          : CDate(v).time();
    return t.toString(QStringLiteral("HH:mm"));
}

// Styles the cells that the record has, so it must be called after the record was created with its
// values. Heading rows are ordinary child records made to look like headings.
void encabezado(ui::ReportRecord* rec, const QColor& color) {
    for (int i = 0; i < rec->itemCount(); ++i) {
        rec->item(i)->setBold(true);
        rec->item(i)->setBackColor(color);
    }
}

// Common setup for the four grids. Editing is left to the caller, because two of them accept input
// and two don't. The parent widget owns the result.
ui::ReportGrid* grilla(const QString& nombre, QWidget* padre) {
    auto* g = new ui::ReportGrid(padre);
    g->setObjectName(nombre);
    g->setAllowUserGrouping(false);
    g->setHeaderMenuEnabled(false);
    return g;
}

}  // namespace

// A function-local static gives all callers one shared set of hooks, built on first use. The
// button handlers test a hook before calling it, so with an unset hook no window opens and the
// list is simply read again.
OutflowHooks& outflowHooks() {
    static OutflowHooks h;
    return h;
}

// Builds both pages, connects the signals and finally loads the template list, which needs the
// Report grid and the connection to be ready.
FrmEgresoxAlim::FrmEgresoxAlim(QWidget* parent) : QDialog(parent) {
    setObjectName(kPantallaFrmEgresoxAlim);
    setWindowTitle(QStringLiteral("Egreso por Alimentacion"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(1000, 700);

    auto* raiz = new QVBoxLayout(this);
    m_pila = new QStackedLayout;
    raiz->addLayout(m_pila, 1);

    // The list page.
    auto* lista = new QWidget(this);
    auto* vl = new QVBoxLayout(lista);
    vl->setContentsMargins(0, 0, 0, 0);
    FrPre = new QGroupBox(QStringLiteral("Listado de egresos automatizados"), lista);
    FrPre->setObjectName(QStringLiteral("FrPre"));
    auto* pl = new QVBoxLayout(FrPre);
    Report = grilla(QStringLiteral("Report"), FrPre);
    Report->setMultipleSelection(true);
    Report->setAllowEdit(false);
    pl->addWidget(Report);
    vl->addWidget(FrPre, 1);
    auto* botones = new QGroupBox(lista);
    auto* bl = new QHBoxLayout(botones);
    cmdagregar = ui::boton(botones, "cmdagregar", QStringLiteral("Agregar"));
    cmdborrar = ui::boton(botones, "cmdborrar", QStringLiteral("Eliminar"));
    CmdModificar = ui::boton(botones, "CmdModificar", QStringLiteral("Modificar"));
    bl->addWidget(cmdagregar);
    bl->addWidget(cmdborrar);
    bl->addWidget(CmdModificar);
    bl->addStretch();
    cmdsalir = ui::boton(botones, "cmdsalir", QStringLiteral("Salir"));
    bl->addWidget(cmdsalir);
    vl->addWidget(botones);
    // The list must be added before the frame: cancelling and saving return to it as page index 0.
    m_pila->addWidget(lista);

    // The new-outflow frame.
    FrViajes = new QGroupBox(QStringLiteral("Nuevo egreso por alimentacion manual"), this);
    FrViajes->setObjectName(QStringLiteral("FrViajes"));
    auto* fl = new QVBoxLayout(FrViajes);
    auto* fila = new QHBoxLayout;
    ChAuto = new QCheckBox(QStringLiteral("Automatizar este egreso diariamente"), FrViajes);
    ChAuto->setObjectName(QStringLiteral("ChAuto"));
    fila->addWidget(ChAuto);
    fila->addStretch();
    fila->addWidget(new QLabel(QStringLiteral("Fecha:"), FrViajes));
    DT = new ui::DatePicker(FrViajes);
    DT->setObjectName(QStringLiteral("DT"));
    fila->addWidget(DT);
    fila->addWidget(new QLabel(QStringLiteral("Hora:"), FrViajes));
    DtHora = new ui::TimePicker(FrViajes);
    DtHora->setObjectName(QStringLiteral("DtHora"));
    DtHora->setTime(QTime::currentTime());
    fila->addWidget(DtHora);
    fl->addLayout(fila);

    auto* grids = new QHBoxLayout;
    // Builds one titled box with a checkbox, a button and a grid. The pointers are taken by
    // reference because the lambda assigns the dialog's members through them. The captured grids
    // layout must exist before the calls.
    const auto marco = [&](const QString& titulo, QCheckBox*& ch, const QString& nCh, QPushButton*& b,
                           const QString& nB, ui::ReportGrid*& g, const QString& nG) {
        auto* box = new QGroupBox(FrViajes);
        auto* l = new QVBoxLayout(box);
        auto* cab = new QHBoxLayout;
        ch = new QCheckBox(titulo, box);
        ch->setObjectName(nCh);
        cab->addWidget(ch);
        cab->addStretch();
        b = ui::boton(box, nB, titulo);
        cab->addWidget(b);
        l->addLayout(cab);
        g = grilla(nG, box);
        l->addWidget(g, 1);
        grids->addWidget(box, 1);
    };
    marco(QStringLiteral("Recetas"), ChRe, QStringLiteral("ChRe"), CmdRecetas, QStringLiteral("CmdRecetas"), ReportR,
          QStringLiteral("ReportR"));
    marco(QStringLiteral("Rodeos"), ChRo, QStringLiteral("ChRo"), CmdCor, QStringLiteral("CmdCor"), ReportC,
          QStringLiteral("ReportC"));
    fl->addLayout(grids, 3);
    auto* ins = new QHBoxLayout;
    ins->addStretch();
    CmdInsert = ui::boton(FrViajes, "CmdInsert", QStringLiteral("Insertar Registro"));
    ins->addWidget(CmdInsert);
    fl->addLayout(ins);
    ReportV = grilla(QStringLiteral("ReportV"), FrViajes);
    ReportV->setAllowEdit(false);
    // Registers the picture under the Delete id, which Setear_Viajes then gives to the button in
    // each outflow row.
    ReportV->setIcon(ui::rowicon::Delete, ui::programIcon(ui::ImageSet::Row, ui::rowicon::Delete));
    fl->addWidget(ReportV, 2);
    auto* pie = new QHBoxLayout;
    pie->addStretch();
    cmdgrabar = ui::boton(FrViajes, "cmdgrabar", QStringLiteral("Grabar"));
    cmdcancelar = ui::boton(FrViajes, "cmdcancelar", QStringLiteral("Cancelar"));
    pie->addWidget(cmdgrabar);
    pie->addWidget(cmdcancelar);
    fl->addLayout(pie);
    m_pila->addWidget(FrViajes);

    FrEspere = new ui::WaitFrame(this);
    FrEspere->hide();

    // Herds take typed kilograms and ticks, recipes take ticks. Cargar_Rodeo and Cargar_Recetas
    // then narrow down by column or item what can be edited.
    ReportC->setAllowEdit(true);
    ReportC->setShowFooter(true);
    ReportR->setAllowEdit(true);

    connect(cmdagregar, &QPushButton::clicked, this, &FrmEgresoxAlim::cmdagregar_Click);
    connect(cmdborrar, &QPushButton::clicked, this, &FrmEgresoxAlim::cmdborrar_Click);
    connect(CmdModificar, &QPushButton::clicked, this, &FrmEgresoxAlim::CmdModificar_Click);
    connect(cmdsalir, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdgrabar, &QPushButton::clicked, this, &FrmEgresoxAlim::cmdgrabar_Click);
    connect(cmdcancelar, &QPushButton::clicked, this, &FrmEgresoxAlim::cmdcancelar_Click);
    connect(CmdInsert, &QPushButton::clicked, this, &FrmEgresoxAlim::CmdInsert_Click);
    connect(CmdRecetas, &QPushButton::clicked, this, &FrmEgresoxAlim::CmdRecetas_Click);
    connect(CmdCor, &QPushButton::clicked, this, &FrmEgresoxAlim::CmdCor_Click);
    connect(ChRe, &QCheckBox::clicked, this, &FrmEgresoxAlim::ChRe_Click);
    connect(ChRo, &QCheckBox::clicked, this, &FrmEgresoxAlim::ChRo_Click);
    // Click, key release and selection change all lead to the same handler. It works out
    // everything from the current selection, so running it several times for one action gives the
    // same result.
    connect(Report, &ui::ReportGrid::itemClick, this, [this](int, int) { Seleccionar_Egreso(); });
    connect(Report, &ui::ReportGrid::keyUp, this, [this](int, Qt::KeyboardModifiers) { Seleccionar_Egreso(); });
    connect(Report, &ui::ReportGrid::selectionChanged, this, &FrmEgresoxAlim::Seleccionar_Egreso);
    connect(ReportR, &ui::ReportGrid::itemCheck, this, [this](int row, int) {
        ReportR_ItemCheck(ReportR->row(row).record());
    });
    connect(ReportC, &ui::ReportGrid::itemCheck, this, [this](int row, int) {
        ReportC_ItemCheck(ReportC->row(row).record());
    });
    // Runs before the grid accepts a typed value. Cells outside the two kilogram columns pass
    // unchanged; in those two, a value that editarRodeo refuses is cancelled and the old one
    // stays.
    ReportC->setValueChangingHandler([this](ui::ReportValueChange& ch) {
        if (ch.column != CKgCab && ch.column != CKgTotal) return;
        if (!editarRodeo(ch.record, ch.column, ch.newValue.toString())) {
            ch.cancel = true;
            return;
        }
        // editarRodeo has already written the formatted figure to the cell. Handing it back as the
        // new value keeps the raw typed text from replacing it.
        ch.newValue = ch.record->item(ch.column)->caption();
    });
    connect(ReportV, &ui::ReportGrid::itemButtonClick, this, [this](int row, int, int) {
        try {
            ui::ReportRow r = ReportV->row(row);
            ui::ReportRecord* rec = r.record();
            while (rec && rec->parentRecord()) rec = rec->parentRecord();
            if (!rec) return;
            const int i = rec->tag().toInt();
            if (i < 0 || i >= int(pendientes.size())) return;
            // Erasing shifts the later entries: with three outflows, removing index 1 turns the
            // old 2 into 1. The grid has to be rebuilt at once so that the tags match again. The
            // rebuild destroys rec, which must not be used afterwards.
            pendientes.erase(pendientes.begin() + i);
            Setear_Viajes();
        } catch (const VbError&) {
        }
    });

    cmdagregar->setEnabled(true);
    cmdsalir->setEnabled(true);
    // Modify and delete need a template to act on; Seleccionar_Egreso enables them once one is
    // selected.
    CmdModificar->setEnabled(false);
    cmdborrar->setEnabled(false);
    Cargar_Viajes_Automaticos();
}

// ------------------------------------------------------------------ list

void FrmEgresoxAlim::Cargar_Viajes_Automaticos() {
    // Each template becomes a root record with two blocks of children, loads and then discharges,
    // each opened by a coloured heading row. The grid is emptied first, so a failed read leaves it
    // without templates.
    try {
        Report->clearRecords();
        Report->clearColumns();
        // The hidden id is what Seleccionar_Egreso and cmdborrar_Click read back. Child rows leave
        // it empty and so can't pass for a template.
        Report->addColumn(0, QStringLiteral("id"), 8)->setVisible(false);
        Report->addColumn(1, QStringLiteral("Fecha"), 30)->setTreeColumn(true);
        Report->addColumn(2, QStringLiteral("Receta"), 100);
        Report->addColumn(3, QStringLiteral("Total de Cabezas"), 50)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Report->addColumn(4, QStringLiteral("Total Kg"), 50)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (const PlantillaLista& p : leerPlantillas(conexionPrincipal())) {
            ui::ReportRecord* rec = Report->addRecord(
                {p.id, Format(p.fecha, QStringLiteral("dd/mm/yyyy")), txt(p.receta), txt(p.cabTot), txt(p.kgTotPres)});
            // Children share the parent's columns but give them another meaning: the column titled
            // Fecha holds the hour of a load or the heads of a discharge. These heading rows tell
            // the user which one applies.
            encabezado(rec->addChild({QString(), QStringLiteral("HORA"), QStringLiteral("ALIMENTO"),
                                      QStringLiteral("% CARGA"), QStringLiteral("KG TOTAL")}),
                       kVerde);
            for (const auto& c : p.cargas)
                rec->addChild({QString(), horaTexto(c.hora), txt(c.descripcion),
                               txt(c.porcentaje), txt(c.kgSug)});
            encabezado(rec->addChild({QString(), QStringLiteral("CABEZAS"), QStringLiteral("RODEOS"),
                                      QStringLiteral("KG X CABEZA"), QStringLiteral("KG TOTAL")}),
                       kRojo);
            for (const auto& d : p.descargas)
                rec->addChild({QString(), txt(d.cabezas), txt(d.descripcion), txt(d.kgSug), txt(d.kgReal)});
        }
        Report->populate();
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("Cargar_Viajes_Automaticos"), QStringLiteral("FrmViajes")), this);
    }
}

// Derives the current template and the state of the buttons from the selected rows. The last row
// examined decides: a template followed by one of its child rows leaves the id at 0 and both
// buttons disabled. An empty selection changes nothing.
void FrmEgresoxAlim::Seleccionar_Egreso() {
    const QList<int> sel = Report->selectedRows();
    if (sel.isEmpty()) return;
    try {
        for (const int i : sel) {
            const ui::ReportRow r = Report->row(i);
            const ui::ReportRecord* rec = r.record();
            // A template row is a root record with an id; child rows fail on both counts, and a
            // row without a record fails on the first test.
            const bool plantilla = rec && !rec->parentRecord() && !rec->text(0).isEmpty();
            Id_Viaje_Automatico = plantilla ? rec->item(0)->value().toLongLong() : 0;
            cmdagregar->setEnabled(true);
            CmdModificar->setEnabled(plantilla);
            cmdborrar->setEnabled(plantilla);
            if (!rec) break;
        }
    } catch (const VbError&) {
    }
}

void FrmEgresoxAlim::cmdborrar_Click() {
    if (ui::MsgBox(QStringLiteral("Desea eliminar los registros seleccionados"), ui::Buttons::YesNo, ui::Icon::Question,
                   QStringLiteral("Eliminar"), this) != ui::Answer::Yes)
        return;
    try {
        // Collects the ids of all selected template rows and skips child rows, so selecting a
        // template together with its details lists it once.
        QList<qint64> ids;
        for (const int i : Report->selectedRows()) {
            const ui::ReportRecord* rec = Report->row(i).record();
            if (rec && !rec->parentRecord() && !rec->text(0).isEmpty()) ids << rec->item(0)->value().toLongLong();
        }
        eliminarPlantillas(conexionPrincipal(), ids);
        if (!ids.isEmpty()) Id_Viaje_Automatico = ids.last();
        // The reload replaces the rows that had enabled the two buttons, so they are disabled
        // until something is selected again. If the deletion throws, neither step happens and the
        // list stays as it was.
        Cargar_Viajes_Automaticos();
        CmdModificar->setEnabled(false);
        cmdborrar->setEnabled(false);
    } catch (const VbError& e) {
        ui::showError(errorInProcedure(e, QStringLiteral("cmdborrar_Click"), kPantallaFrmEgresoxAlim, InProcedureTitle::Program), this);
    }
}

// ------------------------------------------------------------------ frame

void FrmEgresoxAlim::mostrarFrame(bool modificar) {
    m_pila->setCurrentWidget(FrViajes);
    FrViajes->setFocus();
    ReportV->setVisible(!modificar);
    CmdInsert->setVisible(!modificar);
}

// Starts an entry from a clean state: no pending outflows, and recipes and herds read anew, which
// also drops earlier ticks and kilograms.
void FrmEgresoxAlim::cmdagregar_Click() {
    mostrarFrame(false);
    ChAuto->setChecked(false);
    ChAuto->setEnabled(true);
    DT->setValue(QDate::currentDate());
    pendientes.clear();
    Setear_Viajes();
    Cargar_Recetas();
    Cargar_Rodeo();
    Modo_Edicion = QStringLiteral("agregar");
    ChRe->setChecked(true);
    ChRo->setChecked(true);
    // Setting a checkbox from code doesn't emit clicked, so the filters are applied by calling the
    // handlers. This must follow the two loads, because filtering works on the records present.
    ChRe_Click();
    ChRo_Click();
}

// Leaves the frame's contents alone; they are reset the next time it is opened through add or
// modify.
void FrmEgresoxAlim::cmdcancelar_Click() { m_pila->setCurrentIndex(0); }

// Rebuilds the pending list from pendientes, columns included. It must be called after every
// change to that vector, because the row tags are positions in it.
void FrmEgresoxAlim::Setear_Viajes() {
    try {
        const ui::ReportGrid::UpdateScope lote(*ReportV);
        ReportV->clearRecords();
        ReportV->clearColumns();
        // These captions, the widths below and the cell order of the outflow record correspond by
        // position, eleven of each. Columns from index 7 on are hidden and carry values that
        // aren't displayed.
        const char* caps[] = {"Fecha", "Hora inicio", "Turno", "Escenario", "Receta", "Kg del viaje",
                              "elim/escenario", "id_Receta", "Ms", "CabTot", "corral"};
        const int anchos[] = {30, 30, 50, 50, 100, 50, 8, 8, 8, 8, 8};
        for (int i = 0; i < 11; ++i) {
            ui::ReportColumn* c = ReportV->addColumn(i, QString::fromUtf8(caps[i]), anchos[i]);
            if (i >= 7) c->setVisible(false);
            if (i == 5) c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        ReportV->column(0)->setTreeColumn(true);
        int k = 0;
        for (const Egreso& e : pendientes) {
            ui::ReportRecord* rec = ReportV->addRecord(
                {Format(e.fecha, QStringLiteral("dd/mm/yyyy")), e.hora.toString(QStringLiteral("HH:mm")), kTurnoEgreso,
                 e.escenario(), e.receta, e.kgTotal, 0, e.idReceta, e.ms, e.cabTot, QString()});
            // Gives the root its index in pendientes, which the delete button uses to find the
            // entry to erase.
            rec->setTag(k++);
            rec->item(6)->addButton(ui::rowicon::Delete);
            encabezado(rec->addChild({QStringLiteral("Id"), QStringLiteral("ALIMENTOS"), QStringLiteral("% CARGA"),
                                      QStringLiteral("KGTC"), QStringLiteral("KGMS"), QStringLiteral("MS")}),
                       kVerde);
            // The values run past the four or six visible headings: price falls in column 6 and
            // type in the hidden column 7.
            for (const CargaEgreso& c : e.cargas)
                rec->addChild({c.idAlim, c.nombre, Format(c.porcentaje, k2), Format(c.kgTc, k0), Format(c.kgMs, k0),
                               Format(c.ms, k2), Format(c.precio, k2), c.tipo});
            encabezado(rec->addChild({QStringLiteral("Id"), QStringLiteral("RODEOS"), QStringLiteral("KG X CABEZA"),
                                      QStringLiteral("KG TOTAL")}),
                       kRojo);
            for (const DescargaEgreso& d : e.descargas)
                rec->addChild({d.idRodeo, d.nombre, Format(d.kgCab, k2), Format(d.kgTotal, k0), QString(), QString(),
                               d.orden, d.cabezas, d.categoria, d.actividad, d.corral});
        }
        ReportV->populate();
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("Setear_Viajes"), QStringLiteral("FrmViajes")), this);
    }
}

// Reads the recipes again and fills their grid as a tree of recipe, feeds and nested components.
// Ticks are lost here, so callers that need them must save and restore them.
void FrmEgresoxAlim::Cargar_Recetas() {
    try {
        const ui::ReportGrid::UpdateScope lote(*ReportR);
        ReportR->clearRecords();
        ReportR->clearColumns();
        ReportR->addColumn(0, QStringLiteral("ID"), 18, false)->setEditable(true);
        ReportR->addColumn(1, QStringLiteral("Nombre"), 100)->setTreeColumn(true);
        // The column has two uses, as its title says: a recipe row shows its date here and a feed
        // row its amount per head.
        ReportR->addColumn(2, QStringLiteral("Fecha/TC-Cab"), 60)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ReportR->addColumn(3, QStringLiteral("MS-Cab"), 60)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (int i = 4; i < 8; ++i) {
            const char* caps[] = {"MS Real", "Precio", "Tipo", "Fijo"};
            ReportR->addColumn(i, QString::fromLatin1(caps[i - 4]), 60)->setVisible(false);
        }
        FrEspere->showInFront();
        recetas = leerRecetasEgreso(conexionPrincipal());
        FrEspere->setMaximum(int(recetas.size()));
        // The same figures recur across recipes (a feed's dry matter and
        // price in each): each is formatted once per fill.
        QHash<double, QString> formateados;
        // Looks up the number first and calls Format on a miss; if a price of 12.5 occurs in
        // thirty recipes, it is formatted once and found twenty-nine times.
        const auto f2 = [&](double v) {
            auto it = formateados.constFind(v);
            if (it == formateados.cend()) it = formateados.insert(v, Format(v, k2));
            return *it;
        };
        const auto v2 = [&](const QVariant& v) {
            return v.typeId() == QMetaType::Double ? f2(v.toDouble()) : Format(v, k2);
        };
        // A std::function is used because the lambda calls itself to descend through the
        // components. It captures the local helpers by reference, so it must not outlive this
        // call.
        const std::function<void(ui::ReportRecord*, const planning::FilaAlimentoReceta&, bool)> linea =
            [&](ui::ReportRecord* padre, const planning::FilaAlimentoReceta& f, bool componente) {
                // Nested components show a fixed 0.00 in this column; feeds directly under the
                // recipe show their ctc.
                ui::ReportRecord* r = padre->addChild({f.id, f.nombre, componente ? QStringLiteral("0.00") : v2(f.ctc),
                                                       v2(f.cantidad), f2(f.ms), f2(f.precio), f.tipo, f.fijo});
                r->item(0)->setEditable(false);
                for (const auto& k : f.componentes) linea(r, k, true);
            };
        int k = 0;
        for (const planning::RecetaEditor& r : recetas) {
            ui::ReportRecord* rec = ReportR->addRecord({r.id, r.descripcion, Format(r.fecha, QStringLiteral("dd/mm/yyyy")),
                                                        QString(Format(r.ms, QStringLiteral("0.00")) + QStringLiteral("%")),
                                                        f2(r.ms), QString(), QString(), r.fijos});
            // Links the row to its position in recetas, from which recetaMarcada gets the full
            // recipe. The counter is already advanced when the progress is set, so the last recipe
            // brings it to the maximum.
            rec->setTag(k++);
            rec->item(0)->setHasCheckbox(true);
            for (const auto& l : r.lineas) linea(rec, l, false);
            FrEspere->setValue(k);
        }
        FrEspere->hide();
        ReportR->populate();
    } catch (const VbError& e) {
        // Loading may fail with the wait frame showing, so it is taken down before the error
        // appears.
        FrEspere->hide();
        ui::showError(errorPantalla(e, QStringLiteral("Cargar_Recetas"), QStringLiteral("FrmDietas")), this);
    }
}

// Replaces rodeos with freshly read herds and rebuilds the grid and its footer. Kilograms and
// ticks entered so far are lost, which is why CmdCor_Click saves them beforehand.
void FrmEgresoxAlim::Cargar_Rodeo() {
    try {
        const ui::ReportGrid::UpdateScope lote(*ReportC);
        ReportC->clearRecords();
        ReportC->clearColumns();
        const auto der = Qt::AlignRight | Qt::AlignVCenter;
        ReportC->addColumn(CId, QStringLiteral("ID_Rodeo"), 18, false)->setEditable(true);
        ReportC->addColumn(CDescripcion, QStringLiteral("Descripción"), 70);
        ReportC->addColumn(CCabezas, QStringLiteral("Cabezas"), 40)->setAlignment(der);
        for (int c : {CKgCab, CKgTotal}) {
            ui::ReportColumn* col =
                ReportC->addColumn(c, c == CKgCab ? QStringLiteral("Kg/Cab") : QStringLiteral("Kg Total"), 40);
            col->setAlignment(der);
            col->setEditable(true);
            col->setFooterAlignment(der);
        }
        ReportC->columnByItemIndex(CCabezas)->setFooterAlignment(der);
        const char* ocultas[] = {"orden", "categoria", "actividad", "corral"};
        // The four hidden columns take consecutive indexes from COrden on, so their order here
        // must match the last four cells of each record below.
        for (int i = 0; i < 4; ++i) ReportC->addColumn(COrden + i, QString::fromLatin1(ocultas[i]), 40)->setVisible(false);
        rodeos = leerRodeosEgreso(conexionPrincipal());
        for (size_t i = 0; i < rodeos.size(); ++i) {
            const RodeoEgreso& r = rodeos[i];
            ui::ReportRecord* rec = ReportC->addRecord({r.id, r.nombre, Format(r.cabezas, k0), QString(), QString(),
                                                        r.orden, r.categoria, r.actividad, r.corral});
            // Ticks and edits find their herd through this index, even if the grid shows the rows
            // in another order.
            rec->setTag(int(i));
            rec->item(CId)->setHasCheckbox(true);
            for (int c : {CDescripcion, CCabezas}) rec->item(c)->setEditable(false);
        }
        ReportC->populate();
        Totalizar_Rodeos();
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("Cargar_Rodeo"), QStringLiteral("Frmviajes")), this);
    }
}

// Copies a herd's state from rodeos to its row; the vector is the source and the grid its display.
// Kilograms not yet set appear blank rather than as 0.
void FrmEgresoxAlim::mostrarRodeo(ui::ReportRecord* rec) {
    const RodeoEgreso& r = rodeos[size_t(rec->tag().toInt())];
    rec->item(CKgCab)->setValue(r.kgCab ? Format(*r.kgCab, k2) : QString());
    rec->item(CKgTotal)->setValue(r.kgTotal ? Format(*r.kgTotal, k0) : QString());
    rec->item(CId)->setChecked(r.marcado);
}

// Applies a typed figure to the herd behind the row and returns whether it was accepted. The text
// is checked before anything is stored, so a refusal as not numeric leaves the herd unchanged.
bool FrmEgresoxAlim::editarRodeo(ui::ReportRecord* rec, int column, const QString& typed) {
    if (!rec || !rec->tag().isValid()) return false;
    RodeoEgreso& r = rodeos[size_t(rec->tag().toInt())];
    const std::optional<double> n = readTypedNumber(toLocaleDecimal(typed), TypedPoint::AsLocale);
    if (!n) {
        ui::MsgBox(kNoEsNumero, ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
        return false;
    }
    if (column == CKgCab) {
        ponerKgCab(r, *n);
    } else if (!ponerKgTotal(r, *n)) {
        ui::MsgBox(kSinCabezas, ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
        return false;
    }
    // Entering kilograms counts as choosing the herd, so the tick is set along with them.
    r.marcado = true;
    mostrarRodeo(rec);
    ReportC->redraw();
    Totalizar_Rodeos();
    return true;
}

// Takes over the tick and, if the herd has no kilograms per head yet, asks for them. A herd that
// already has a figure keeps it and isn't asked about again.
void FrmEgresoxAlim::ReportC_ItemCheck(ui::ReportRecord* rec) {
    if (!rec || !rec->tag().isValid()) return;
    RodeoEgreso& r = rodeos[size_t(rec->tag().toInt())];
    r.marcado = rec->item(CId)->checked();
    if (!r.kgCab) {
        const QString resp = ui::InputBox(QStringLiteral("Ingrese los kg por cabeza"),
                                          QStringLiteral("Porcentaje de Receta"), QString(), this);
        // A cancelled or blank prompt ends here; the tick already stored stays, without kilograms.
        if (resp.trimmed().isEmpty()) return;
        const std::optional<double> n = readTypedNumber(toLocaleDecimal(resp), TypedPoint::AsLocale);
        if (!n) {
            ui::MsgBox(kNoEsNumero, ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
            return;
        }
        ponerKgCab(r, *n);
        rec->item(CKgCab)->setValue(Format(*r.kgCab, QStringLiteral("0.00")));
        // kgTotal is read without a test, so this relies on ponerKgCab setting the total together
        // with the figure per head.
        rec->item(CKgTotal)->setValue(Format(*r.kgTotal, k0));
        ReportC->redraw();
    }
    Totalizar_Rodeos();
}

// Recomputes the totals from rodeos and shows them in the footer. It must follow every change to
// ticks or kilograms. The columns are tested for null before their footer is written.
void FrmEgresoxAlim::Totalizar_Rodeos() {
    const Totales t = totalizar(rodeos);
    Cabezas_Total_Rodeos = t.cabezas;
    Kg_Total_Rodeos = t.kg;
    if (ui::ReportColumn* c = ReportC->columnByItemIndex(CCabezas)) c->setFooterText(Format(t.cabezas, k0));
    if (ui::ReportColumn* c = ReportC->columnByItemIndex(CKgTotal))
        c->setFooterText(QStringLiteral(" ") + Format(t.kg, k2));
}

// Makes the checkboxes behave like radio buttons: all are cleared, then the clicked one is set.
// Clicking the recipe that is already ticked therefore leaves it ticked.
void FrmEgresoxAlim::ReportR_ItemCheck(ui::ReportRecord* rec) {
    if (!rec) return;
    for (int i = 0; i < ReportR->recordCount(); ++i) ReportR->record(i)->item(0)->setChecked(false);
    rec->item(0)->setChecked(true);
    ReportR->redraw();
}

// The rows are rebuilt only when a record's visibility changed: after a
// fill showing every record there is nothing to redo.
void FrmEgresoxAlim::filtrar(ui::ReportGrid* g, bool todos) {
    bool cambio = false;
    for (int i = 0; i < g->recordCount(); ++i) {
        ui::ReportRecord* r = g->record(i);
        const bool ver = todos || r->item(0)->checked();
        if (r->visible() != ver) {
            r->setVisible(ver);
            cambio = true;
        }
    }
    if (cambio) g->populate();
}

void FrmEgresoxAlim::ChRe_Click() { filtrar(ReportR, ChRe->isChecked()); }
void FrmEgresoxAlim::ChRo_Click() { filtrar(ReportC, ChRo->isChecked()); }

void FrmEgresoxAlim::CmdRecetas_Click() {
    // The ids are kept as text because the reload destroys the records. A recipe that no longer
    // exists afterwards finds no match and its tick is dropped.
    QStringList marcadas;
    for (int i = 0; i < ReportR->recordCount(); ++i)
        if (ReportR->record(i)->item(0)->checked()) marcadas << ReportR->record(i)->text(0);
    if (outflowHooks().abrirRecetas) outflowHooks().abrirRecetas(this);
    Cargar_Recetas();
    for (int i = 0; i < ReportR->recordCount(); ++i)
        if (marcadas.contains(ReportR->record(i)->text(0))) ReportR->record(i)->item(0)->setChecked(true);
    // The reload brings back all recipes, so the filter is applied again, after the ticks it
    // depends on have been restored.
    filtrar(ReportR, ChRe->isChecked());
}

void FrmEgresoxAlim::CmdCor_Click() {
    // Remembers ticked herds that have kilograms per head, by id, since positions may change with
    // the reload. A herd ticked without a figure isn't among them.
    QList<QPair<QString, double>> marcados;
    for (const RodeoEgreso& r : rodeos)
        if (r.marcado && r.kgCab) marcados.append({r.id, *r.kgCab});
    if (outflowHooks().abrirRodeos) outflowHooks().abrirRodeos(this);
    Cargar_Rodeo();
    for (int i = 0; i < ReportC->recordCount(); ++i) {
        ui::ReportRecord* rec = ReportC->record(i);
        RodeoEgreso& r = rodeos[size_t(rec->tag().toInt())];
        for (const auto& [id, kg] : marcados)
            if (id == r.id) {
                r.marcado = true;
                // The figure per head is carried over and not the total, so ponerKgCab works on
                // the newly read herd, whose heads may have changed in the other window.
                ponerKgCab(r, kg);
                mostrarRodeo(rec);
                break;
            }
    }
    filtrar(ReportC, ChRo->isChecked());
    Totalizar_Rodeos();
}

// Returns copies, so composing an outflow can't alter the herds being edited.
std::vector<RodeoEgreso> FrmEgresoxAlim::rodeosEnPantalla() const {
    // The ticked herds in the order the grid shows them (they are never
    // hidden), then any other ticked herd in load order.
    std::vector<RodeoEgreso> out;
    // Marks the herds already copied, so that one appearing in several rows is taken once and the
    // second loop adds just those the grid didn't yield. With rows in the order 2, 0 and three
    // herds, the result is 2, 0, 1.
    std::vector<bool> tomado(rodeos.size(), false);
    for (int i = 0; i < ReportC->rowCount(); ++i) {
        const ui::ReportRecord* rec = ReportC->row(i).record();
        if (!rec || !rec->tag().isValid()) continue;
        const size_t k = size_t(rec->tag().toInt());
        if (k < rodeos.size() && !tomado[k]) {
            tomado[k] = true;
            out.push_back(rodeos[k]);
        }
    }
    for (size_t k = 0; k < rodeos.size(); ++k)
        if (!tomado[k]) out.push_back(rodeos[k]);
    return out;
}

// Returns the first ticked recipe, or null if there is none. The pointer leads into recetas and
// becomes invalid when Cargar_Recetas fills that vector again, so it must be used at once.
const planning::RecetaEditor* FrmEgresoxAlim::recetaMarcada() const {
    for (int i = 0; i < ReportR->recordCount(); ++i) {
        const ui::ReportRecord* rec = ReportR->record(i);
        if (rec->item(0)->checked()) return &recetas[size_t(rec->tag().toInt())];
    }
    return nullptr;
}

// Gathers the frame's current input and lets componerEgreso accept or refuse it. On a refusal the
// reason is shown here, so callers just return when they get no value.
std::optional<Egreso> FrmEgresoxAlim::componer() {
    const Composicion c = componerEgreso(recetaMarcada(), rodeosEnPantalla(), DT->value(), DtHora->time(),
                                         ChAuto->isChecked());
    if (!c.egreso) {
        ui::MsgBox(c.rechazo, ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
        return std::nullopt;
    }
    return c.egreso;
}

void FrmEgresoxAlim::CmdInsert_Click() {
    const std::optional<Egreso> e = componer();
    if (!e) return;
    // The outflow is held in memory only; nothing reaches the database until cmdgrabar_Click. The
    // recipe and herds stay as entered, ready for the next insertion.
    pendientes.push_back(*e);
    Setear_Viajes();
    Modo_Edicion = QStringLiteral("agregar");
}

// Opens the frame with the selected template's recipe, date and herds filled in. Grids are loaded
// first and the stored choices applied afterwards, because each load would wipe the ticks.
void FrmEgresoxAlim::CmdModificar_Click() {
    try {
        mostrarFrame(true);
        ChRe->setChecked(true);
        ChRo->setChecked(true);
        DT->setValue(QDate::currentDate());
        pendientes.clear();
        Setear_Viajes();
        Cargar_Recetas();
        Cargar_Rodeo();
        ChAuto->setChecked(true);
        // The outflow being modified is a stored automatic one, so the option is set and locked;
        // cmdagregar_Click unlocks it again.
        ChAuto->setEnabled(false);
        Modo_Edicion = QStringLiteral("modificar");
        const PlantillaEdicion p = leerPlantilla(conexionPrincipal(), Id_Viaje_Automatico);
        if (p.existe)
            for (int i = 0; i < ReportR->recordCount(); ++i)
                if (ReportR->record(i)->item(0)->value().toLongLong() == p.idReceta) {
                    ReportR->record(i)->item(0)->setChecked(true);
                    // The template's date replaces today's, set above, when its recipe is found in
                    // the grid; otherwise today's date remains.
                    DT->setValue(p.fecha);
                    break;
                }
        // Unticking and filtering leaves just the template's recipe in view. The same is done for
        // the herds at the end, once they have been ticked.
        ChRe->setChecked(false);
        ChRe_Click();
        for (const PlantillaEdicion::Descarga& d : p.descargas)
            for (int i = 0; i < ReportC->recordCount(); ++i) {
                ui::ReportRecord* rec = ReportC->record(i);
                RodeoEgreso& r = rodeos[size_t(rec->tag().toInt())];
                // Herd ids are text here and numbers in the template, so they are compared by
                // value: "12" matches 12. A discharge whose herd is no longer listed is passed
                // over.
                if (Val(r.id) != double(d.idRodeo)) continue;
                r.marcado = true;
                ponerKgCab(r, d.kgCab);
                mostrarRodeo(rec);
                // The frame has one time for the whole outflow, so each matched discharge with a
                // valid time overwrites the previous one and the last prevails.
                if (d.hora.isValid()) DtHora->setTime(d.hora);
                break;
            }
        Totalizar_Rodeos();
        ChRo->setChecked(false);
        ChRo_Click();
    } catch (const VbError& e) {
        ui::showError(errorInProcedure(e, QStringLiteral("CmdModificar_Click"), kPantallaFrmEgresoxAlim, InProcedureTitle::Program),
                      this);
    }
}

// Chooses what to store by Modo_Edicion, asks for confirmation and saves in one call. A refused
// composition, a negative answer or a failed save all leave the frame open with its input intact.
void FrmEgresoxAlim::cmdgrabar_Click() {
    std::vector<Egreso> aGrabar;
    std::optional<qint64> reemplaza;
    if (Modo_Edicion == QLatin1String("modificar")) {
        // The one outflow rebuilt from the frame; the mode lasts until a
        // save commits.
        const std::optional<Egreso> e = componer();
        if (!e) return;
        aGrabar.push_back(*e);
        // Names the template that the new outflow takes the place of. When adding, the value stays
        // empty and nothing is replaced.
        reemplaza = Id_Viaje_Automatico;
    } else if (Modo_Edicion == QLatin1String("agregar")) {
        aGrabar = pendientes;
    } else {
        return;
    }
    if (ui::MsgBox(QStringLiteral("Desea guardar los egresos?"), ui::Buttons::YesNo, ui::Icon::Question,
                   QStringLiteral("Agregar"), this) != ui::Answer::Yes)
        return;
    OpcionesGrabado o;
    o.momento = momentoGrabado;
    o.precioLeche = Precio_Leche_Actual;
    const ResultadoGrabado r = grabarEgresos(conexionPrincipal(), aGrabar, reemplaza, o);
    // Errors come back in the result rather than as an exception handled here. A failure without
    // an error object ends silently.
    if (!r.grabado) {
        if (r.error) ui::showError(*r.error, this);
        return;
    }
    // The milk price passed in with the options comes back with the result and is kept for the
    // next save.
    Precio_Leche_Actual = r.precioLeche;
    for (size_t i = 0; i < aGrabar.size(); ++i)
        if (aGrabar[i].automatizado) Id_Viaje_Automatico = r.ids[i];
    Modo_Edicion = QStringLiteral("agregar");
    ui::MsgBox(kGuardado, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, this);
    Cargar_Viajes_Automaticos();
    // Saved outflows are still in pendientes at this point. Both ways into the frame empty it
    // first, and any new one must do the same or they would be saved twice.
    m_pila->setCurrentIndex(0);
}

}  // namespace pellavo::outflows

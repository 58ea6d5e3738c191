/*
 * Shows the bunk readings of one scenario in a grid where base, reading percentage and final are
 * tied by final = base * reading / 100. Choosing a scenario sets Escenario_Elegido, and
 * Cargar_DATOS rebuilds the grid from it, so the scenarios have to load first. An edit works out
 * the figure that depends on it, writes base and reading to the database, and puts the old cells
 * back if the write fails. Two buttons change many rows: one turns the finals into the new bases,
 * the other runs the synchronising hook and loads the grid again.
 */
#include "herds/FrmComederos.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/CompanyPrint.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "herds/LecturaComederos.h"
#include "core/ui/FormKit.h"
#include "herds/HerdValues.h"

namespace pellavo::herds {

namespace {

const QString kScreenFrmComederos = QStringLiteral("FrmComederos");
const QString kSinEscenarios = QStringLiteral("No Existen Escenarios");
const QString kPreguntaKgms = QStringLiteral("¿Desea actualizar los ''Kgms/cab'' con los ''Kgms/cab final''?");
const QString kSincronizando = QStringLiteral("Sincronizando Lectura de Comederos... Por Favor Espere");

// A figure as the grid shows it, and back: what is no number counts as 0.
QString mostrar(double v) { return Format(v, k2); }
// AsLocale reads the text the way the grid wrote it, unlike figures fresh from the keyboard, where
// a point counts as the decimal mark. Blank text ends as 0, so callers that must tell blank from 0
// test for it first.
double leerCelda(const QString& texto) {
    return readTypedNumber(texto, TypedPoint::AsLocale).value_or(0.0);
}
// A figure with the two decimals it shows.
double comoSeMuestra(double v) { return leerCelda(mostrar(v)); }

// The edit handler's report: OK only, no icon, the program's title.
void informarEdicion(const VbError& e, QWidget* parent) {
    ErrorMessage m = errorEnFormulario(e, QStringLiteral("report_ValueChanging"), kScreenFrmComederos);
    m.icon = MsgIcon::None;
    m.title = kProgramTitle;
    ui::showError(m, parent);
}

}  // namespace

// The one hook lives in a function static and is handed out by reference, so that whoever assigns
// it and cmdLectores_Click see the same object. It starts empty, which callers must test before
// calling.
std::function<void(bool quiet)>& sincronizarLecturas() {
    static std::function<void(bool)> hook;
    return hook;
}

FrmComederos::FrmComederos(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreenFrmComederos);
    setWindowTitle(QStringLiteral("Lectura de Comederos"));
    // Resizable, no minimise button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    resize(707, 578);

    auto* root = new QVBoxLayout(this);
    auto* arriba = new QHBoxLayout;
    GroupBox1 = new QGroupBox(QStringLiteral("Filtro de Escenarios"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* filtro = new QHBoxLayout(GroupBox1);
    Label1 = new QLabel(QStringLiteral("Escenario:"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    CmbEscenario = new QComboBox(GroupBox1);
    CmbEscenario->setObjectName(QStringLiteral("CmbEscenario"));
    CmbEscenario->setMinimumWidth(200);
    filtro->addWidget(Label1);
    filtro->addWidget(CmbEscenario, 1);
    // The scenario's box widens with the window: the filter takes what the
    // buttons beside it leave.
    arriba->addWidget(GroupBox1, 1);
    CmdVer = new QPushButton(ui::iconoTema("view-refresh"), QStringLiteral("Actualizar KGMS"), this);
    CmdVer->setObjectName(QStringLiteral("CmdVer"));
    cmdLectores = new QPushButton(ui::iconoTema("cloud-download"), QStringLiteral("Verificar Lectores"), this);
    cmdLectores->setObjectName(QStringLiteral("cmdLectores"));
    arriba->addWidget(CmdVer);
    arriba->addWidget(cmdLectores);
    root->addLayout(arriba);

    Report = new ui::ReportGrid(this);
    Report->setObjectName(QStringLiteral("Report"));
    Report->setAllowUserGrouping(false);
    // The three figures typed stay inside the window: a long herd name is
    // cut, in its middle.
    Report->setFitColumnsToWidth(true);
    Report->setTextElideMode(Qt::ElideMiddle);
    root->addWidget(Report, 1);

    auto* abajo = new QHBoxLayout;
    abajo->addStretch();
    CmdImprimir = new QPushButton(ui::iconoTema("document-print"), QStringLiteral("Imprimir"), this);
    CmdImprimir->setObjectName(QStringLiteral("CmdImprimir"));
    cmdsalir = new QPushButton(ui::iconoTema("application-exit"), QStringLiteral("Salir"), this);
    cmdsalir->setObjectName(QStringLiteral("cmdsalir"));
    // In a QDialog, Enter presses an auto-default button. Enter belongs to the grid here, where it
    // moves to the next herd, so the four buttons give that up.
    for (QPushButton* b : {CmdVer, cmdLectores, CmdImprimir, cmdsalir}) b->setAutoDefault(false);
    abajo->addWidget(CmdImprimir);
    abajo->addWidget(cmdsalir);
    root->addLayout(abajo);

    pic = new ui::WaitFrame(this);
    pic->setObjectName(QStringLiteral("pic"));
    pic->setCaption(QString());
    pic->hide();

    Report->setValueChangingHandler([this](ui::ReportValueChange& c) { Report_ValueChanging(c); });
    connect(Report, &ui::ReportGrid::keyUp, this, [this](int key, Qt::KeyboardModifiers) { Report_KeyUp(key); });
    connect(Report, &ui::ReportGrid::focusChanged, this, &FrmComederos::Report_FocusChanged);
    // activated fires for the user's choice and not for setCurrentIndex, so filling the combo in
    // Cargar_Escenarios does not load the grid a second time.
    connect(CmbEscenario, &QComboBox::activated, this, [this](int) { CmbEscenario_Click(); });
    connect(CmdVer, &QPushButton::clicked, this, &FrmComederos::CmdVer_Click);
    connect(cmdLectores, &QPushButton::clicked, this, &FrmComederos::cmdLectores_Click);
    connect(CmdImprimir, &QPushButton::clicked, this, &FrmComederos::CmdImprimir_Click);
    connect(cmdsalir, &QPushButton::clicked, this, &QWidget::close);

    vistaPrevia = [this](ui::ReportGrid& grid) { grid.printPreview(this); };
}

void FrmComederos::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog gets a show event each time it appears; the flag keeps the load to the first one.
    if (!m_loaded) Form_Load();
}

void FrmComederos::Form_Load() {
    m_loaded = true;
    if (QScreen* pantalla = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(pantalla->availableGeometry().center());
        move(r.topLeft());
    }
    // Zero tells Cargar_Escenarios to take the first scenario it reads. It must run before
    // Cargar_DATOS, which queries by the scenario chosen here.
    Escenario_Elegido = 0;
    Cargar_Escenarios();
    Cargar_DATOS();
}

void FrmComederos::Cargar_Escenarios() {
    try {
        const std::vector<Escenario> escenarios = Leer_Escenarios(conexionPrincipal());
        CmbEscenario->clear();
        if (escenarios.empty()) {
            // This entry carries no data, which is how CmbEscenario_Click tells it from a real
            // scenario.
            CmbEscenario->addItem(kSinEscenarios);
            CmbEscenario->setCurrentIndex(0);
            return;
        }
        for (const Escenario& e : escenarios) {
            CmbEscenario->addItem(e.descripcion, e.id);
            // The first scenario wins while none is chosen, which matches the entry at index 0
            // selected after the loop.
            if (Escenario_Elegido == 0) Escenario_Elegido = e.id;
        }
        CmbEscenario->setCurrentIndex(0);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Escenarios"), kScreenFrmComederos, this);
    }
}

void FrmComederos::Cargar_DATOS() {
    try {
        Report->clearRecords();
        Report->clearColumns();
        struct Columna {
            const char* caption;
            int width;
            bool visible, editable, numero;
        };
        const Columna columnas[] = {{"escenario", 30, false, false, false},  {"id rodeo", 20, true, false, false},
                                    {"Rodeo", 80, true, false, false},       {"KgMS/Cab", 50, true, true, true},
                                    {"Lectura", 50, true, true, true},       {"KgMS/Cab/Final", 50, true, true, true},
                                    {"Actividad", 80, false, false, false}};
        for (int i = 0; i < int(std::size(columnas)); ++i) {
            const Columna& c = columnas[i];
            // The widths in the table are multiplied by 4, so the herd's 80 becomes 320. The
            // column index has to follow the Col enum, since cells are looked up by it later.
            ui::ReportColumn* col = Report->addColumn(i, QString::fromUtf8(c.caption), c.width * 4, true);
            col->setVisible(c.visible);
            col->setEditable(c.editable);
            col->setAlignment((c.numero ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        for (const LecturaComedero& l : Leer_Lecturas(conexionPrincipal(), Escenario_Elegido)) {
            // A null in the database stays a blank cell instead of 0, because editing treats a
            // blank reading as 100. The final needs both figures: base 10 with reading 85 gives
            // 8.50, and with either one missing it is blank.
            const bool hayBase = !l.kgcab.isNull(), hayLectura = !l.porc.isNull();
            const double base = l.kgcab.toDouble(), lectura = l.porc.toDouble();
            Report->addRecord({l.escenario, l.idRodeo, l.rodeo, hayBase ? mostrar(base) : QString(),
                               hayLectura ? mostrar(lectura) : QString(),
                               hayBase && hayLectura ? mostrar(base * lectura / 100) : QString(), l.actividad});
        }
        Report->populate();
        Report->setAllowEdit(true);
    } catch (const VbError& e) {
        // What was added before the failure is still laid out, and the message comes after it.
        Report->populate();
        ui::showError(e, QStringLiteral("Cargar_DATOS"), kScreenFrmComederos, this);
    }
}

void FrmComederos::Arrange(int column, ui::ReportGrid* grid) {
    if (!grid) return;
    ui::ReportColumn* c = grid->column(column);
    if (!c) return;
    grid->clearSortColumns();
    grid->addSortColumn(c);
    grid->populate();
}

void FrmComederos::CmbEscenario_Click() {
    const QVariant dato = CmbEscenario->currentData();
    // No scenario behind the entry: none is shown, the grid as it was.
    if (!dato.isValid() || dato.isNull()) {
        Escenario_Elegido = 0;
        return;
    }
    Escenario_Elegido = dato.toLongLong();
    Cargar_DATOS();
}

void FrmComederos::Report_ValueChanging(ui::ReportValueChange& change) {
    ui::ReportRecord* rec = change.record;
    if (!rec) return;
    // The herd's id and name refuse edits; the three figures go on.
    if (change.column != ColKgCab && change.column != ColLectura && change.column != ColFinal) {
        change.cancel = true;
        return;
    }
    const auto celda = [rec](int c) { return rec->item(c)->value().toString(); };
    // As they were, should the write fail.
    const QVariant antes3 = rec->item(ColKgCab)->value(), antes4 = rec->item(ColLectura)->value(),
                   antes5 = rec->item(ColFinal)->value();
    // A point typed is the decimal mark; what is no number counts as 0.
    const double v = readTypedNumber(change.newValue.toString()).value_or(0.0);
    // The grid shows the number as it was understood, so a word typed by mistake comes back as 0
    // with two decimals.
    change.newValue = mostrar(v);
    switch (change.column) {
    // A new base keeps the reading and moves the final. Base 12 with reading 80 gives 9.60; with a
    // blank reading, 100 is filled in and the final equals the base.
    case ColKgCab: {
        double lectura = 100;
        if (celda(ColLectura).isEmpty())
            rec->item(ColLectura)->setValue(mostrar(100));
        else
            lectura = leerCelda(celda(ColLectura));
        rec->item(ColKgCab)->setValue(change.newValue);
        rec->item(ColFinal)->setValue(mostrar(v * lectura / 100));
        break;
    }
    // A new reading keeps the base and moves the final. Base 10 with reading 85 gives 8.50; a
    // blank base is filled with 0, and so the final is 0.
    case ColLectura: {
        double base = 0;
        if (celda(ColKgCab).isEmpty())
            rec->item(ColKgCab)->setValue(mostrar(0));
        else
            base = leerCelda(celda(ColKgCab));
        rec->item(ColLectura)->setValue(change.newValue);
        rec->item(ColFinal)->setValue(mostrar(base * v / 100));
        break;
    }
    // A new final keeps the base and works out the reading. Base 10 with final 8.5 gives 85. A
    // blank base takes the final itself, and the reading becomes 100.
    default: {  // the final
        double base = v;
        if (celda(ColKgCab).isEmpty())
            rec->item(ColKgCab)->setValue(mostrar(v));
        else
            base = leerCelda(celda(ColKgCab));
        if (base == 0 && v != 0) {
            // No reading gives a final from a base of 0: nothing changes.
            change.cancel = true;
            rec->item(ColKgCab)->setValue(antes3);
            informarEdicion(VbError(err::DivisionByZero, vbErrorDescription(err::DivisionByZero)), this);
            return;
        }
        // A base of 0 gets this far only with a final of 0, and the reading is then left alone, as
        // there is nothing to divide by.
        if (base != 0) rec->item(ColLectura)->setValue(mostrar(v / base * 100));
        rec->item(ColFinal)->setValue(change.newValue);
        break;
    }
    }
    // The figures shown, with their two decimals.
    try {
        // Base and reading are what is stored; the final is not, and Cargar_DATOS works it out
        // again. Both are read back from the cells, so the rounded figures on screen are the ones
        // saved.
        Grabar_Lectura(conexionPrincipal(), celda(ColIdRodeo), rec->item(ColEscenario)->value().toLongLong(),
                       leerCelda(celda(ColKgCab)), leerCelda(celda(ColLectura)));
    } catch (const VbError& e) {
        // All three cells return to their old values, since the edit may have filled in a
        // neighbour as well as the cell typed in.
        rec->item(ColKgCab)->setValue(antes3);
        rec->item(ColLectura)->setValue(antes4);
        rec->item(ColFinal)->setValue(antes5);
        change.cancel = true;
        informarEdicion(e, this);
        return;
    }
    Report->populate();
}

// Enter walks down the column: it drops the selection, selects the next row and opens the cell of
// the column last focused. On the last row the selection is dropped and no editor opens.
void FrmComederos::Report_KeyUp(int key) {
    if (key != 13 && key != Qt::Key_Return && key != Qt::Key_Enter) return;
    try {
        const QList<int> elegidas = Report->selectedRows();
        if (elegidas.isEmpty()) return;
        const int fila = elegidas.first();
        Report->row(fila).setSelected(false);
        if (fila + 1 >= Report->rowCount()) return;
        Report->row(fila + 1).setSelected(true);
        Report->setFocusedRow(fila + 1, Columna_Actual);
        Report->editItem(fila + 1, Columna_Actual);
    } catch (const VbError&) {
    }
}

void FrmComederos::Report_FocusChanged(int, int column) {
    // A negative column is no cell; ignoring it keeps the last real column for Report_KeyUp.
    if (column >= 0) Columna_Actual = column;
}

void FrmComederos::CmdVer_Click() {
    if (ui::MsgBox(kPreguntaKgms, ui::Buttons::YesNo, ui::Icon::Question, kProgramTitle, this) != ui::Answer::Yes) return;
    // One entry per record, in record order. The loop that refreshes the grid reads bases[i] for
    // record i, so the records must not be added, removed or reordered in between.
    std::vector<BaseNueva> bases;
    for (int i = 0; i < Report->recordCount(); ++i) {
        ui::ReportRecord* rec = Report->record(i);
        // A final that is no number counts as 0.
        const double final = comoSeMuestra(leerCelda(rec->item(ColFinal)->value().toString()));
        bases.push_back({rec->item(ColIdRodeo)->value().toString(), rec->item(ColEscenario)->value().toLongLong(),
                         final});
    }
    try {
        Actualizar_Kgms(conexionPrincipal(), bases);
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("CmdVer_Click"), kScreenFrmComederos), this);
        return;
    }
    // The cells change after the database call has succeeded, so a failure leaves the grid as it
    // was. A row with base 10, reading 85 and final 8.50 becomes base 8.50, reading 100, final
    // 8.50, so the herd's ration stays the same.
    for (int i = 0; i < Report->recordCount(); ++i) {
        ui::ReportRecord* rec = Report->record(i);
        const QString final = mostrar(bases[size_t(i)].kgcab);
        rec->item(ColLectura)->setValue(mostrar(100));
        rec->item(ColKgCab)->setValue(final);
        rec->item(ColFinal)->setValue(final);
    }
    Report->populate();
}

void FrmComederos::cmdLectores_Click() {
    const auto& sincronizar = sincronizarLecturas();
    if (!sincronizar) {
        ui::MsgBox(ui::kScreenNotAvailable, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, this);
        return;
    }
    pic->setMaximum(100);
    pic->setValue(50);
    pic->setCaption(kSincronizando);
    pic->showInFront();
    // Lets the panel be painted before the synchronising call holds up this thread.
    ui::letScreensBreathe();
    try {
        // An error raised by the hook gets no message here. Either way the panel is hidden and the
        // grid is loaded again from the database.
        sincronizar(true);
    } catch (const VbError&) {
    }
    pic->setValue(100);
    pic->hide();
    Cargar_DATOS();
}

void FrmComederos::CmdImprimir_Click() {
    try {
        Report->setPrintHeader(QStringLiteral("Lectura de Comederos - ") + CmbEscenario->currentText());
        QFont f = Report->printHeaderFont();
        f.setBold(true);
        f.setPointSize(12);
        Report->setPrintHeaderFont(f);
        Report->setPrintFooter(kProgramTitle, ui::companyLine());
        // An empty vistaPrevia skips the preview, because calling an empty std::function throws.
        if (vistaPrevia) vistaPrevia(*Report);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CmdImprimir_Click"), kScreenFrmComederos, this);
    }
}

}  // namespace pellavo::herds

/*
 * Projects how long each feed's stock lasts, in a dialog that loads itself the first time it is
 * shown. Scenario, ticked recipes and the teorico/real choice feed Cargar_Alimentos, which
 * rebuilds the list of feeds with their daily consumption; Cargar_a_Proy turns the date into
 * Dias_Proyeccion, and Proyectar combines that with the current balances to fill the stock columns
 * and the total. The grid is the working state: later steps read the consumption back from its
 * cells, so the order load, days, projection matters. Handlers rerun as much of that chain as
 * their change needs, and VbError ends in a message inside each step.
 */
#include "stock/projection/FrmProyStk.h"

#include <QtGui/QShowEvent>
#include <algorithm>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/WindowPlacement.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/grid/CompanyPrint.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "stock/StockBalance.h"

namespace pellavo::stock::projection {

namespace {

const QString kScreenFrmProyStk = QStringLiteral("FrmProyStk");
const QString kCaptionFrmProyStk = QStringLiteral("Proyeccion de Stock");
const QString kEnteroFrmProyStk = QStringLiteral("#,##0");
// Twips to a pixel at 96 dpi (1440 / 96). The form's measures divide without remainder, so integer
// division loses nothing: 15735 / 15 = 1049 and 10140 / 15 = 676.
constexpr int kTwipsFrmProyStk = 15;

// Raises ObjectNotSet rather than dereferencing an empty pointer when there is no main connection.
// Each caller asks for it inside its own try block, so that a missing connection is reported like
// any other database error.
db::Connection& conexionFrmProyStk() {
    const auto& c = G().Conexion_Principal;
    if (!c) pellavo::raise(err::ObjectNotSet);
    return *c;
}

// The export table: rows of texts under five field names.
class TablaTextos final : public db::RecordsetBase {
public:
    // The field names fix the width that value() accepts; agregar does not check a row against it.
    explicit TablaTextos(const QStringList& campos) { m_fieldNames = campos; }
    void agregar(const QStringList& fila) { m_filas.push_back(fila); }

    bool isOpen() const override { return true; }
    void close() override {}
    bool eof() const override { return m_pos >= qsizetype(m_filas.size()); }
    // An empty table is at both ends at once, as a recordset without rows is; otherwise position
    // -1, reached by movePrevious from the first row, means before the start.
    bool bof() const override { return m_pos < 0 || m_filas.empty(); }
    void moveNext() override { ++m_pos; }
    void movePrevious() override { --m_pos; }
    void moveFirst() override { m_pos = 0; }
    void moveLast() override { m_pos = qsizetype(m_filas.size()) - 1; }
    qint64 recordCount() override { return qint64(m_filas.size()); }
    // The position is checked before the column, so the index into m_filas is in range whenever it
    // is used. A row shorter than the field list gives an empty text for its missing columns,
    // because QStringList::value does not fail out of range.
    QVariant value(int index) const override {
        if (eof() || bof()) pellavo::raise(err::BofOrEof);
        if (index < 0 || index >= m_fieldNames.size()) pellavo::raise(err::SubscriptOutOfRange);
        return m_filas[size_t(m_pos)].value(index);
    }
    // The table is a read-only view for the export: the calls that would change a row raise
    // NotUpdatable, while cancelUpdate has nothing to undo and does nothing.
    void addNew() override { pellavo::raise(err::NotUpdatable); }
    void setValue(int, const QVariant&) override { pellavo::raise(err::NotUpdatable); }
    void update() override { pellavo::raise(err::NotUpdatable); }
    void cancelUpdate() override {}
    void deleteCurrent() override { pellavo::raise(err::NotUpdatable); }

private:
    std::vector<QStringList> m_filas;
    // Zero-based current row. It starts on the first row, and moves are not clamped: eof(), bof()
    // and value() judge the position afterwards.
    qsizetype m_pos = 0;
};

// Blanks alone count as empty, so a cell holding just spaces is treated as not filled in. The
// record must not be null.
bool vacio(const ui::ReportRecord* r, int item) { return r->text(item).trimmed().isEmpty(); }

}  // namespace

// Builds the widgets and wires them without touching the database; the lists stay empty, even
// without columns, until the first showEvent runs Form_Load.
FrmProyStk::FrmProyStk(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreenFrmProyStk);
    setWindowTitle(kCaptionFrmProyStk);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    // Its design size, taken down to the desktop when that is smaller.
    resize(15735 / kTwipsFrmProyStk, 10140 / kTwipsFrmProyStk);
    setMinimumSize(700, 450);

    auto* root = new QVBoxLayout(this);
    auto* medio = new QHBoxLayout;
    root->addLayout(medio, 1);

    FrRec = new QGroupBox(QStringLiteral("Seleccione para proyectar por receta"), this);
    FrRec->setObjectName(QStringLiteral("FrRec"));
    auto* rl = new QVBoxLayout(FrRec);
    auto* label2 = new QLabel(QStringLiteral("Escenario:"), FrRec);
    label2->setObjectName(QStringLiteral("Label2"));
    rl->addWidget(label2);
    CmbEscenario = new QComboBox(FrRec);
    CmbEscenario->setObjectName(QStringLiteral("CmbEscenario"));
    rl->addWidget(CmbEscenario);
    ReportRe = new ui::ReportGrid(FrRec);
    ReportRe->setObjectName(QStringLiteral("ReportRe"));
    // The frame keeps its width: a long recipe name is cut in its middle,
    // whole in its tooltip, rather than scrolled to.
    ReportRe->setFitColumnsToWidth(true);
    ReportRe->setTextElideMode(Qt::ElideMiddle);
    rl->addWidget(ReportRe, 1);
    // Its width, or more when its title needs it.
    FrRec->setFixedWidth(std::max(2985 / kTwipsFrmProyStk + 20, FrRec->minimumSizeHint().width()));
    medio->addWidget(FrRec);

    FrPre = new QGroupBox(QStringLiteral("Listado de Consumos"), this);
    FrPre->setObjectName(QStringLiteral("FrPre"));
    auto* pl = new QVBoxLayout(FrPre);
    auto* arriba = new QGridLayout;
    auto* label1 = new QLabel(QStringLiteral("Proyectado a:"), FrPre);
    label1->setObjectName(QStringLiteral("Label1"));
    DT = new ui::DatePicker(FrPre);
    DT->setObjectName(QStringLiteral("DT"));
    OptTeo = new QRadioButton(QStringLiteral("Teorico"), FrPre);
    OptTeo->setObjectName(QStringLiteral("OptTeo"));
    OptReal = new QRadioButton(QStringLiteral("Real"), FrPre);
    OptReal->setObjectName(QStringLiteral("OptReal"));
    Lbl = new QLabel(FrPre);
    Lbl->setObjectName(QStringLiteral("Lbl"));
    Lbl->setWordWrap(true);
    ChInc = new QCheckBox(QStringLiteral("Incluir Con. x Concentrado"), FrPre);
    ChInc->setObjectName(QStringLiteral("ChInc"));
    PushButton1 = new QPushButton(QStringLiteral("Consumo X Concentrado"), FrPre);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    arriba->addWidget(label1, 0, 0);
    arriba->addWidget(DT, 0, 1);
    arriba->addWidget(OptTeo, 0, 2);
    arriba->addWidget(OptReal, 1, 2);
    arriba->addWidget(ChInc, 0, 4);
    arriba->addWidget(PushButton1, 1, 4);
    arriba->setColumnStretch(3, 1);
    // Where the data come from, across the frame under the choices: in a
    // large type the choices and the check box take the whole width.
    arriba->addWidget(Lbl, 2, 0, 1, 5);
    pl->addLayout(arriba);
    Report = new ui::ReportGrid(FrPre);
    Report->setObjectName(QStringLiteral("Report"));
    // Every column inside the list, its typed feed and consumption and its
    // row buttons in sight: the headings take two lines where one does not
    // hold them, a long feed name is cut in its middle.
    Report->setFitColumnsToWidth(true);
    Report->setWrapHeadings(true);
    Report->setWrapTypedHeadings(true);
    Report->setTextElideMode(Qt::ElideMiddle);
    pl->addWidget(Report, 1);
    medio->addWidget(FrPre, 1);

    auto* botones = new QHBoxLayout;
    CmdExportar = new QPushButton(QStringLiteral("EXPORTAR"), this);
    CmdExportar->setObjectName(QStringLiteral("CmdExportar"));
    CmdImprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    CmdImprimir->setObjectName(QStringLiteral("CmdImprimir"));
    cmdsalir = new QPushButton(QStringLiteral("Salir"), this);
    cmdsalir->setObjectName(QStringLiteral("cmdsalir"));
    botones->addStretch(1);
    botones->addWidget(CmdExportar);
    botones->addWidget(CmdImprimir);
    botones->addWidget(cmdsalir);
    root->addLayout(botones);

    // The breakdown floats over the list, hidden until asked for.
    FrDesglose = new QGroupBox(QStringLiteral("Consumo de Alimentos por concentrado"), this);
    FrDesglose->setObjectName(QStringLiteral("FrDesglose"));
    auto* dl = new QVBoxLayout(FrDesglose);
    PushButton2 = new QPushButton(QStringLiteral("X"), FrDesglose);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    PushButton2->setFixedWidth(28);
    dl->addWidget(PushButton2, 0, Qt::AlignRight);
    ReportCon = new ui::ReportGrid(FrDesglose);
    ReportCon->setObjectName(QStringLiteral("ReportCon"));
    dl->addWidget(ReportCon, 1);
    // The frame belongs to no layout, so its place and size (423 by 467 pixels) are set by hand.
    // It needs its background filled, or the list beneath would show through it.
    FrDesglose->setGeometry(260, 140, 6345 / kTwipsFrmProyStk, 7005 / kTwipsFrmProyStk);
    FrDesglose->setAutoFillBackground(true);
    FrDesglose->hide();

    // The defaults are set before the handlers are connected, so choosing them starts no load;
    // Form_Load later reads them from the controls.
    OptTeo->setChecked(true);
    ChInc->setChecked(true);
    // The icons are registered under the same numbers that agregarBotones gives the row buttons; a
    // new kind of button needs its number here as well.
    for (int n : {ui::rowicon::Delete, ui::rowicon::Insert})
        Report->setIcon(n, ui::programIcon(ui::ImageSet::Row, n, QSize(16, 16)));
    Report->setAllowUserGrouping(false);
    ReportRe->setAllowUserGrouping(false);
    ReportCon->setAllowUserGrouping(false);
    ReportCon->setAllowEdit(false);

    connect(ChInc, &QCheckBox::clicked, this, &FrmProyStk::ChInc_Click);
    connect(OptTeo, &QRadioButton::clicked, this, &FrmProyStk::OptTeo_Click);
    connect(OptReal, &QRadioButton::clicked, this, &FrmProyStk::OptReal_Click);
    // activated is sent for a choice by the user and not for setCurrentIndex, so filling the combo
    // in Cargar_Escenarios does not set off a recalculation.
    connect(CmbEscenario, qOverload<int>(&QComboBox::activated), this, &FrmProyStk::CmbEscenario_Click);
    // Form_Load sets the date while m_cargando is true. Without that check the change would reach
    // Proyectar while the list has no columns yet, and Proyectar writes the footer of column 4.
    connect(DT, &QDateEdit::dateChanged, this, [this] {
        if (!m_cargando) DT_Change();
    });
    // Refuses a date before today by setting cancel; for an accepted one it runs the same two
    // steps as DT_Change, days first and then the projection.
    DT->setValidateHook([this](bool& cancel) {
        if (!fechaValida()) {
            cancel = true;
            return;
        }
        Cargar_a_Proy();
        Proyectar();
    });
    connect(ReportRe, &ui::ReportGrid::itemCheck, this, [this] { ReportRe_ItemCheck(); });
    connect(Report, &ui::ReportGrid::itemButtonClick, this,
            [this](int row, int column, int) { Report_ItemButtonClick(row, column); });
    Report->setValueChangingHandler([this](ui::ReportValueChange& c) { Report_ValueChanging(c); });
    connect(PushButton1, &QPushButton::clicked, this, [this] {
        FrDesglose->show();
        FrDesglose->raise();
    });
    connect(PushButton2, &QPushButton::clicked, FrDesglose, &QWidget::hide);
    connect(CmdExportar, &QPushButton::clicked, this, &FrmProyStk::CmdExportar_Click);
    connect(CmdImprimir, &QPushButton::clicked, this, &FrmProyStk::CmdImprimir_Click);
    connect(cmdsalir, &QPushButton::clicked, this, &QDialog::reject);
    // The default preview. As a replaceable function it lets CmdImprimir_Click run without opening
    // a window.
    vistaPrevia = [this](ui::ReportGrid& grid) { grid.printPreview(this); };
}

FrmProyStk::~FrmProyStk() = default;

// A dialog receives a show event each time it is shown again, so m_cargado limits the load to the
// first one and keeps the user's typed rows afterwards.
void FrmProyStk::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_cargado) return;
    Form_Load();
    // The lists loaded ask for more room than the window took before: it
    // widens to them as far as the desktop allows.
    ui::refitToContent(this);
}

// The flag goes up before anything else, so a show event arriving during the load, for instance
// around an error message, does not start a second one. Scenarios come first because
// Cargar_Alimentos passes on Escenario_Elegido. Recipes can follow the feeds here, since freshly
// loaded ones are unticked and would narrow nothing. Proyectar comes last: it needs the rows and
// the Dias_Proyeccion that Cargar_Alimentos sets through Cargar_a_Proy.
void FrmProyStk::Form_Load() {
    m_cargado = true;
    m_cargando = true;
    DT->setValue(QDate::currentDate());
    m_cargando = false;
    Escenario_Elegido = 0;
    Cargar_Escenarios();
    Cargar_Alimentos();
    Cargar_Recetas();
    Proyectar();
}

void FrmProyStk::Cargar_Escenarios() {
    try {
        CmbEscenario->clear();
        auto rs = conexionFrmProyStk().open(QStringLiteral("select id, descripcion from escenarios order by descripcion"), {},
                                  db::LockType::ReadOnly);
        if (rs->eof()) {
            // The placeholder carries an invalid QVariant instead of an id, which is how
            // CmbEscenario_Click tells it from a real scenario. Escenario_Elegido is left as it
            // was, 0 during the first load.
            CmbEscenario->addItem(QStringLiteral("No Existen Escenarios"), QVariant());
            CmbEscenario->setCurrentIndex(0);
            return;
        }
        for (; !rs->eof(); rs->moveNext()) {
            CmbEscenario->addItem(rs->value(1).toString(), rs->value(0));
            // Only the first id is taken while nothing is chosen, so it agrees with the index 0
            // selected below: with ids 4 and 7 in that order, 4 is kept.
            if (Escenario_Elegido == 0) Escenario_Elegido = rs->value(0).toLongLong();
        }
        CmbEscenario->setCurrentIndex(0);
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("Cargar_Escenarios"), QStringLiteral("FrmViajes")), this);
    }
}

// Rebuilds the recipe list from the source that matches the option: recipes found in the real
// loads, or the diets. Clearing the records also drops the user's ticks, so callers that must keep
// them do not come through here.
void FrmProyStk::Cargar_Recetas() {
    try {
        ReportRe->clearColumns();
        ReportRe->clearRecords();
        {
            ui::ReportGrid::UpdateScope batch(*ReportRe);
            ui::ReportColumn* c0 = ReportRe->addColumn(0, QString(), 18, false);
            c0->setEditable(true);
            c0->setAutoSize(false);
            ui::ReportColumn* c1 = ReportRe->addColumn(1, QStringLiteral("Receta"), 100, true);
            c1->setEditable(false);
        }
        auto rs = conexionFrmProyStk().open(OptReal->isChecked()
                                      ? QStringLiteral("select distinct des_receta, id_receta from lectura_viajes "
                                                       "order by des_receta")
                                      : QStringLiteral("select Descripcion, Id_Dieta from dietas order by descripcion"),
                                  {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            // Both queries return the name first and the id second, and the record swaps them.
            // Item 0 carries the id together with the checkbox; Cargar_Alimentos reads the tick
            // there but passes on the name from item 1, not the id.
            ui::ReportRecord* r = ReportRe->addRecord({rs->value(1), rs->value(0).toString()});
            r->item(0)->setHasCheckbox(true);
            r->item(0)->setChecked(false);
            r->item(0)->setCaption(QString());
            r->item(1)->setEditable(false);
        }
        ReportRe->populate();
    } catch (const VbError& e) {
        ReportRe->populate();
        ui::showError(errorEnFormulario(e, QStringLiteral("Cargar_Recetas"), kScreenFrmProyStk), this);
    }
}

// Shared by loaded and inserted rows, so both behave alike. Report_ItemButtonClick recognises the
// buttons by their columns, 8 and 9, not by icon. Items 3 to 9 are locked because they are
// calculated or hold buttons, which leaves the feed and its consumption to be typed.
void FrmProyStk::agregarBotones(ui::ReportRecord* r) {
    r->item(8)->addButton(ui::rowicon::Delete, 22);
    r->item(9)->addButton(ui::rowicon::Insert, 22);
    for (int i : {3, 4, 5, 6, 7, 8, 9}) r->item(i)->setEditable(false);
}

// Starts the list again from nothing, so rows the user added and consumptions typed by hand are
// replaced by those of the source. Columns 3, 5 and 6 are left empty for Proyectar, which the
// callers run afterwards.
void FrmProyStk::Cargar_Alimentos() {
    try {
        Report->clearColumns();
        Report->clearRecords();
        ui::ReportColumn* alimento = nullptr;
        {
            ui::ReportGrid::UpdateScope batch(*Report);
            struct Def {
                const char* caption;
                int width;
                bool resizable, visible, editable, right;
            };
            // The position in this table is the item number used throughout the class: 0 is the
            // hidden feed id, 2 the daily consumption that the calculations read, 4 the projected
            // one. Moving or adding a column means changing those numbers, the loop limits of 10
            // and the ten values given to addRecord and insertRecord.
            const Def defs[] = {{"ID", 18, false, false, true, false},
                                {"Alimento", 100, true, true, true, false},
                                {"Consumo", 60, true, true, true, true},
                                {"Stock Actual", 60, true, true, false, true},
                                {"Consumo Proyectado", 60, true, true, false, true},
                                {"Stock Proyectado", 60, true, true, false, true},
                                {"En el Tiempo", 60, true, true, false, true},
                                {"Stock MS", 60, true, true, false, true},
                                {"", 20, false, true, false, false},
                                {"", 20, false, true, false, false}};
            for (int i = 0; i < 10; ++i) {
                ui::ReportColumn* c = Report->addColumn(i, QLatin1String(defs[i].caption), defs[i].width, defs[i].resizable);
                c->setVisible(defs[i].visible);
                c->setEditable(defs[i].editable);
                if (defs[i].right) c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                if (i >= 8) c->setAutoSize(false);
            }
            alimento = Report->column(1);
            auto rs = conexionFrmProyStk().open(QStringLiteral("select id, descripcion from Alimentos where alimento <> 0 or "
                                                     "concentrado <> 0 order by descripcion"),
                                      {}, db::LockType::ReadOnly);
            if (rs->eof()) alimento->addChoice(QStringLiteral("No Existen Alimentos"), 0);
            // Each choice pairs the name shown with the feed's id; Report_ValueChanging uses the
            // pair to get from the chosen text back to the id.
            for (; !rs->eof(); rs->moveNext()) alimento->addChoice(rs->value(1).toString(), rs->value(0));
            alimento->setFooterText(QStringLiteral("Total:"));
        }
        Report->setShowFooter(true);
        OpcionesConsumo o;
        o.real = OptReal->isChecked();
        o.incluirConcentrados = ChInc->isChecked();
        o.escenario = Escenario_Elegido;
        // The filter is taken from the ticks as they stand in the recipe grid, so that grid must
        // already hold the wanted state when this runs.
        for (int i = 0; i < ReportRe->recordCount(); ++i) {
            const ui::ReportRecord* r = ReportRe->record(i);
            if (r->item(0)->checked()) o.recetas << r->text(1);
        }
        const ConsumoDiario consumo = cargarConsumo(conexionFrmProyStk(), o);
        // Without a source there are no rows, but the columns are already in place, so the
        // Proyectar that follows still finds column 4 for its footer.
        if (!consumo.hayFuente) {
            Report->populate();
            return;
        }
        Report->column(2)->setCaption(consumo.tituloColumna);
        for (const RenglonConsumo& r : consumo.renglones) {
            // Ten values, one for each column. An invalid ms becomes an empty text, so the cell
            // stays blank rather than showing a zero.
            ui::ReportRecord* rec = Report->addRecord({r.id, r.nombre, r.consumo, QString(), QString(), QString(),
                                                       QString(), r.ms.isValid() ? r.ms : QVariant(QString()),
                                                       QString(), QString()});
            agregarBotones(rec);
        }
        ui::ReportColumn* consumoCol = Report->column(2);
        consumoCol->setFooterText(Format(consumo.total, QStringLiteral("#,##0 Kg")));
        consumoCol->setFooterAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Report->populate();
        Lbl->setText(consumo.etiqueta);
        // Kept before Cargar_ConsumosxCon, which fills the breakdown from this member and not from
        // the query result.
        Desglose = consumo.desglose;
        Cargar_a_Proy();
        Cargar_ConsumosxCon();
    } catch (const VbError& e) {
        Report->populate();
        ui::showError(errorEnProcedimiento(e, QStringLiteral("Cargar_Alimentos")), this);
    }
}

// Sets Dias_Proyeccion from the chosen date and rewrites column 4 from the consumption cells, read
// back as text. With 250 in column 2 and 10 days, the cell gets 2500 in the whole-number format.
// Proyectar uses the same member, so this has to run before it whenever the date changes.
void FrmProyStk::Cargar_a_Proy() {
    try {
        Dias_Proyeccion = diasHasta(DT->value());
        for (int i = 0; i < Report->recordCount(); ++i) {
            ui::ReportRecord* r = Report->record(i);
            // A row still without its consumption waits for it.
            if (vacio(r, 2)) continue;
            r->item(4)->setValue(Format(CDbl(r->text(2)) * Dias_Proyeccion, kEnteroFrmProyStk));
        }
        Report->redraw();
    } catch (const VbError& e) {
        ui::showError(errorEnProcedimiento(e, QStringLiteral("Cargar_a_Proy")), this);
    }
}

void FrmProyStk::Cargar_ConsumosxCon() {
    try {
        ReportCon->clearColumns();
        ReportCon->clearRecords();
        {
            ui::ReportGrid::UpdateScope batch(*ReportCon);
            ReportCon->addColumn(0, QStringLiteral("Concentrado"), 100, true)->setVisible(false);
            ReportCon->addColumn(1, QStringLiteral("Alimento"), 100, true);
            ReportCon->addColumn(2, QStringLiteral("Cantidad"), 50, true)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        for (const LineaDesglose& l : Desglose) ReportCon->addRecord({l.nomConc, l.nomAlim, l.kg});
        // The grouping is reset before it is set, so a reload leaves one level. The concentrate's
        // column is hidden because its name serves as the group heading over its feeds.
        ReportCon->clearGroupColumns();
        ReportCon->addGroupColumn(ReportCon->column(0));
        ReportCon->populate();
        ReportCon->expandAll();
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("Cargar_ConsumosxCon"), kScreenFrmProyStk), this);
    }
}

// Reads the balances once and then works row by row from the id and the consumption in the cells,
// so rows added or typed by the user are projected like loaded ones. It relies on the
// Dias_Proyeccion left by Cargar_a_Proy.
void FrmProyStk::Proyectar() {
    try {
        const Saldos saldos = leerSaldos(conexionFrmProyStk());
        double total = 0;
        for (int i = 0; i < Report->recordCount(); ++i) {
            ui::ReportRecord* r = Report->record(i);
            // A blank row waits for its feed and consumption.
            if (vacio(r, 0) || vacio(r, 2)) continue;
            const qint64 id = r->item(0)->value().toLongLong();
            const double d = CDbl(r->text(2));
            const CeldasProyeccion c = proyectarRenglon(saldos.saldo(id), d, Dias_Proyeccion);
            r->item(3)->setValue(c.stockActual);
            r->item(3)->setTextColorBgr(c.colorActual);
            r->item(4)->setValue(c.consumoProyectado);
            r->item(4)->setTextColorBgr(c.colorActual);
            r->item(5)->setValue(c.stockProyectado);
            r->item(5)->setTextColorBgr(c.colorProyectado);
            r->item(6)->setValue(c.enElTiempo);
            r->item(6)->setTextColorBgr(c.colorTiempo);
            // Adds the value just put in the cell instead of multiplying again, so the footer
            // agrees with the column as shown. Rows passed over above do not count.
            total += CDbl(c.consumoProyectado);
        }
        ui::ReportColumn* col = Report->column(4);
        col->setFooterText(Format(total, QStringLiteral("#,##0 Kg")));
        col->setFooterAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Report->populate();
    } catch (const VbError& e) {
        // The footer is written after the loop, so on an error it keeps its former total while the
        // rows already worked through show their new figures.
        Report->redraw();
        ui::showError(errorEnProcedimiento(e, QStringLiteral("Proyectar")), this);
    }
}

// Today itself is accepted and yesterday is the first date refused. The date is not put back;
// callers simply stop, which leaves the figures as they were.
bool FrmProyStk::fechaValida() {
    if (DT->value() >= QDate::currentDate()) return true;
    ui::MsgBox(QStringLiteral("No puede elegir una fecha de proyección menor a la actual "), ui::Buttons::Ok,
               ui::Icon::Exclamation, QStringLiteral("Seleccion de proyección"), this);
    return false;
}

// The recipes go first because Cargar_Alimentos reads their ticks: with true they are reloaded
// unticked and the feeds come unfiltered, with false the current ticks stay in force. Proyectar
// closes the chain, as the reloaded rows have no stock figures yet.
void FrmProyStk::recomputarTodo(bool recetas) {
    if (recetas) Cargar_Recetas();
    Cargar_Alimentos();
    Cargar_a_Proy();
    Proyectar();
}

void FrmProyStk::ChInc_Click() { recomputarTodo(true); }

void FrmProyStk::OptTeo_Click() {
    if (!fechaValida()) return;
    recomputarTodo(true);
}

// The recipes are reloaded along with the feeds because the two options list them from different
// tables.
void FrmProyStk::OptReal_Click() {
    if (!fechaValida()) return;
    recomputarTodo(true);
}

// The placeholder, or no valid index, sets the scenario to 0 and leaves the lists alone. For a
// real scenario the recipe list is kept, ticks included, since its queries do not depend on the
// scenario.
void FrmProyStk::CmbEscenario_Click(int index) {
    const QVariant id = CmbEscenario->itemData(index);
    if (index < 0 || !id.isValid() || id.isNull()) {
        Escenario_Elegido = 0;
        return;
    }
    Escenario_Elegido = id.toLongLong();
    recomputarTodo(false);
}

// Only the number of days changes here, so the feeds are not reloaded and the rows the user added
// or typed survive.
void FrmProyStk::DT_Change() {
    if (!fechaValida()) return;
    Cargar_a_Proy();
    Proyectar();
}

// Must not reload the recipes: that would clear the very tick that brought it here.
void FrmProyStk::ReportRe_ItemCheck() { recomputarTodo(false); }

void FrmProyStk::Report_ItemButtonClick(int row, int column) {
    // A click where there is no item gives a null pointer, and the handler then does nothing.
    ui::ReportRecord* r = Report->itemAt(row, column) ? Report->itemAt(row, column)->record() : nullptr;
    if (!r) return;
    if (column == 8) {
        Report->removeRecord(r);
        Report->populate();
    } else if (column == 9) {
        // The new row goes directly under the one clicked and starts with ten empty values.
        // Proyectar skips it until it has both a feed id and a consumption.
        ui::ReportRecord* nuevo = Report->insertRecord(r->index() + 1, {QString(), QString(), QString(), QString(),
                                                                        QString(), QString(), QString(), QString(),
                                                                        QString(), QString()});
        agregarBotones(nuevo);
        Report->populate();
    }
}

// Handles an edit while the grid still waits for the answer: setting cancel refuses it, and
// changing newValue replaces what was typed. Column 1 picks a feed, column 2 takes its daily
// consumption.
void FrmProyStk::Report_ValueChanging(ui::ReportValueChange& change) {
    try {
        QString valor = change.newValue.toString();
        // With a comma as decimal mark, a point typed on the numeric keypad is taken as the comma:
        // "12.5" becomes "12,5" before the number is read.
        if (valor.contains(QLatin1Char('.')) && G().Separador_Decimal == QStringLiteral(",")) {
            valor.replace(QLatin1Char('.'), QLatin1Char(','));
            change.newValue = valor;
        }
        ui::ReportRecord* r = change.record;
        if (!r) return;
        if (change.column == 1) {
            const ui::ReportColumn* col = Report->columnByItemIndex(1);
            const int k = col->findChoice(valor);
            // The id goes into the row first because the query asks for name and id together,
            // which tells apart two feeds with the same description.
            if (k >= 0) r->item(0)->setValue(col->choices()[size_t(k)].data);
            auto rs = conexionFrmProyStk().open(QStringLiteral("select id, ms, alimento, concentrado, mezcla from alimentos "
                                                     "where descripcion = ? and id = ?"),
                                      {valor, r->item(0)->value()}, db::LockType::ReadOnly);
            if (rs->eof()) return;
            // A feed may appear once. The search runs before the row takes the new name, since
            // afterwards the row would match itself. On a repeat the whole row is emptied, id
            // included, so that Proyectar passes over it, and the edit is refused.
            for (int i = 0; i < Report->recordCount(); ++i) {
                if (Report->record(i)->text(1) != valor) continue;
                ui::MsgBox(QStringLiteral("Ya existe este alimento en la grilla"), ui::Buttons::Ok,
                           ui::Icon::Exclamation, QStringLiteral("Alimento ya esta agregado"), this);
                for (int j = 0; j < 10; ++j) r->item(j)->setValue(QString());
                change.cancel = true;
                Report->populate();
                return;
            }
            const qint64 id = rs->value(0).toLongLong();
            r->item(0)->setValue(id);
            // Reads a database flag: null and zero are false, any other number is true, so 1 and
            // -1 both count.
            const auto num = [](const QVariant& v) { return v.isValid() && !v.isNull() && v.toDouble() != 0; };
            double saldo = 0, precio = 0;
            // The position of the id among the arguments says what it is: feed first, concentrate
            // second, mixture third. The mixture is tested before the plain concentrate because it
            // has the concentrate flag as well and would otherwise be taken for one. With no flag
            // set the balance stays 0.
            if (num(rs->value(2)))
                Comprobar_Stock(conexionFrmProyStk(), double(id), 0, 0, saldo, QString(), precio, false);
            else if (num(rs->value(3)) && num(rs->value(4)))
                Comprobar_Stock(conexionFrmProyStk(), 0, 0, double(id), saldo, QString(), precio, false);
            else if (num(rs->value(3)))
                Comprobar_Stock(conexionFrmProyStk(), 0, double(id), 0, saldo, QString(), precio, false);
            r->item(3)->setValue(Format(saldo, kEnteroFrmProyStk));
            r->item(7)->setValue(rs->value(1).isValid() ? rs->value(1).toDouble() : 0.0);
            r->item(1)->setValue(valor);
            // Without a consumption there is nothing to project yet; the row shows its stock and
            // waits for column 2.
            if (!vacio(r, 2)) {
                Cargar_a_Proy();
                Proyectar();
            }
        } else if (change.column == 2) {
            // An empty result means the text is not a number; the edit is then refused and the row
            // keeps its previous consumption.
            const std::optional<double> v = readTypedNumber(valor, TypedPoint::AsLocale);
            if (!v) {
                ui::MsgBox(QStringLiteral("El consumo \"") + valor +
                               QStringLiteral("\" no es un numero. Escriba los kilos por dia, por ejemplo 12,5."),
                           ui::Buttons::Ok, ui::Icon::Exclamation, kCaptionFrmProyStk, this);
                change.cancel = true;
                return;
            }
            const QString texto = Format(*v, QStringLiteral("#,##0.00"));
            change.newValue = texto;
            // The cell is written here as well as through newValue because the two calls below
            // read the consumption from the grid at once. A typed 12,5 is stored with two decimals
            // and, over 10 days, gives 125 in column 4.
            r->item(2)->setValue(texto);
            // A row with a consumption but no feed yet gets its column 4 from this call, while
            // Proyectar leaves it out of the stock figures and the total.
            Cargar_a_Proy();
            Proyectar();
        }
    } catch (const VbError& e) {
        ui::showError(errorConTitulo(e.description() + QStringLiteral(" en Procedimiento Report_ValueChanging de "
                                                                      "Formulario FrmProyStk"),
                                     QStringLiteral("Error ") + QString::number(e.number())),
                      this);
    }
}

void FrmProyStk::CmdExportar_Click() {
    try {
        TablaTextos t({QStringLiteral("Alimento"), QStringLiteral("Consumo_Proyectado"), QStringLiteral("Stock_Actual"),
                       QStringLiteral("Stock_Proyectado"), QStringLiteral("Stock_Para")});
        for (int i = 0; i < Report->recordCount(); ++i) {
            const ui::ReportRecord* r = Report->record(i);
            // The order follows the field names above, not the grid: projected consumption (item
            // 4) comes before current stock (item 3). Texts are exported as the cells show them,
            // and blank rows go along too.
            t.agregar({r->text(1), r->text(4), r->text(3), r->text(5), r->text(6)});
        }
        t.moveFirst();
        ui::Exportar_Excel(t, QStringLiteral("Hoja1"), QStringLiteral("Proyeccion de Stock"), QString(), QString());
    } catch (const VbError& e) {
        ui::showError(errorConTitulo(e.description() + QStringLiteral(" in procedure CmdExportar_Click of Formulario "
                                                                      "FrmProyStk"),
                                     QStringLiteral("Error ") + QString::number(e.number())),
                      this);
    }
}

void FrmProyStk::CmdImprimir_Click() {
    try {
        // The title with the projection date is put on the grid before the preview opens. An empty
        // vistaPrevia is skipped, as calling an empty std::function would throw.
        ui::prepararImpresion(*Report, QStringLiteral("Consumo Proyectado al dia ") +
                                           Format(DT->value(), QStringLiteral("dd/mm/yyyy")));
        if (vistaPrevia) vistaPrevia(*Report);
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("CmdImprimir_Click"), QStringLiteral("FrmAuditoria")), this);
    }
}

}  // namespace pellavo::stock::projection

/*
 * Keeps the concentrated feeds: a list grid with each concentrate and its component lines, and an
 * edit panel whose composition grid yields proportions, dry matter and price. Releasing a key or
 * the mouse on a list row loads that concentrate through Mostrar_Detalles; Agregar or Modificar
 * then set Modo_Edicion, without which CmdGrabar_Click does nothing. An accepted cell edit runs
 * Totalizar_Detalle and then Aplicar_Adicionado, in that order because the second divides the
 * totals the first leaves. Buscar_Det fills the same totals, Filas_Detalle and price for both the
 * list walk and the panel, so each load overwrites the one before. Saving and deleting run in a
 * database transaction and reload the list afterwards.
 */
#include "feeds/FrmConcentrados.h"

#include <algorithm>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/settings/ProgramDir.h"
#include "core/ui/FormKit.h"
#include "core/ui/FormHelpers.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/grid/CompanyPrint.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/Composition.h"
#include "feeds/DeleteGuard.h"
#include "feeds/FeedHistoryPanel.h"
#include "feeds/Lookups.h"
#include "feeds/RecipeCalc.h"

namespace pellavo::feeds {

namespace {

const QString kScreenFrmConcentrados = QStringLiteral("FrmConcentrados");
// Not only for show: many cells and proportions are read back from text in this format, so the
// sums work from two decimals; 33.333 counts as 33.33.
const QString kDos = QStringLiteral("#,##0.00");
constexpr int kIconBorrar = ui::rowicon::Delete;
constexpr int kIconInsertar = ui::rowicon::Insert;

// The one provider shared by the whole program, held in a function static so that it exists
// whenever it is first asked for, even during start-up.
StockConcentrado& stockConcentrado() {
    static StockConcentrado p;
    return p;
}

QString textoFrmConcentrados(const QVariant& v) { return v.isValid() && !v.isNull() ? CStr(v) : QString(); }

// A yes/no column: null reads as no.
bool siNo(const QVariant& v) { return v.isValid() && !v.isNull() && v.toDouble() != 0; }

// A cell's text as a number; ok false when empty or not a number.
double numero(const QString& text, bool* ok = nullptr) {
    const QString t = text.trimmed();
    const bool good = !t.isEmpty() && IsNumeric(t);
    if (ok) *ok = good;
    return good ? CDbl(t) : 0.0;
}

}  // namespace

// Replaces the provider for every later load of the list; an empty one makes each stock read 0.
void setStockConcentrado(StockConcentrado provider) { stockConcentrado() = std::move(provider); }

// Builds the widgets and connects them, but reads no data: the database is first touched by
// Form_Load, when the dialog is shown.
FrmConcentrados::FrmConcentrados(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreenFrmConcentrados);
    setWindowTitle(QStringLiteral("Alimentos Concentrados"));
    resize(1150, 680);

    auto* root = new QVBoxLayout(this);
    auto* arriba = new QHBoxLayout;
    auto* FrConc = new QGroupBox(QStringLiteral("Alimentos Concentrados Cargados"), this);
    auto* concLay = new QVBoxLayout(FrConc);
    CmdVer = new QPushButton(QStringLiteral("Cargar"), FrConc);
    concLay->addWidget(CmdVer, 0, Qt::AlignRight);
    Report = new ui::ReportGrid(FrConc);
    Report->setObjectName(QStringLiteral("Report"));
    Report->setAllowUserGrouping(false);
    Report->setAllowEdit(false);
    // A concentrate is picked by its name.
    ui::nombresEnSuLugar(Report);
    concLay->addWidget(Report, 1);
    arriba->addWidget(FrConc, 3);

    FRMatSec = new FeedHistoryPanel(QStringLiteral("Mezcla"), kScreenFrmConcentrados, this);
    FRMatSec->setTitle(QStringLiteral("Historial de Precios y Materia Seca por el Alimento seleccionado"));
    FRMatSec->hide();
    arriba->addWidget(FRMatSec, 2);

    FrConcentrado = new QGroupBox(QStringLiteral("Detalles del Concentrado"), this);
    FrConcentrado->setObjectName(QStringLiteral("FrConcentrado"));
    auto* edLay = new QVBoxLayout(FrConcentrado);
    auto* form = new QFormLayout;
    TxtDes = new QLineEdit(FrConcentrado);
    TxtConsu = new QLineEdit(FrConcentrado);
    txtPre = new QLineEdit(FrConcentrado);
    txtPre->setReadOnly(true);
    txtPre->setAlignment(Qt::AlignRight);
    txtPre->setStyleSheet(QStringLiteral("background-color: #c0c0c0"));
    TxtPor = new QLineEdit(FrConcentrado);
    TxtPor->setAlignment(Qt::AlignRight);
    txtOb = new QPlainTextEdit(FrConcentrado);
    txtOb->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtOb->setMaximumHeight(60);
    ChMezcla = new QCheckBox(QStringLiteral("Mezcla"), FrConcentrado);
    ChMezcla->setChecked(true);
    ChInactivo = new QCheckBox(QStringLiteral("Desactivado"), FrConcentrado);
    form->addRow(QStringLiteral("Descripción:"), TxtDes);
    form->addRow(QStringLiteral("Codigo para Exportar:"), TxtConsu);
    form->addRow(QStringLiteral("Precio:"), txtPre);
    form->addRow(QStringLiteral("% Adicionado:"), TxtPor);
    form->addRow(QStringLiteral("Observación:"), txtOb);
    auto* checks = new QHBoxLayout;
    checks->addWidget(ChMezcla);
    checks->addWidget(ChInactivo);
    form->addRow(checks);
    edLay->addLayout(form);
    auto* FrDet = new QGroupBox(QStringLiteral("Detalle de Concentrado"), FrConcentrado);
    auto* detLay = new QHBoxLayout(FrDet);
    ReportA = new ui::ReportGrid(FrDet);
    ReportA->setObjectName(QStringLiteral("ReportA"));
    ReportA->setAllowUserGrouping(false);
    ReportA->setMultipleSelection(true);
    ReportA->setShowFooter(true);
    // The row buttons and every heading stay in sight: a long feed name is
    // cut instead.
    ReportA->setFitColumnsToWidth(true);
    for (int icon : {kIconBorrar, kIconInsertar}) ReportA->setIcon(icon, ui::programIcon(ui::ImageSet::Row, icon));
    detLay->addWidget(ReportA, 1);
    auto* mover = new QVBoxLayout;
    PushButton1 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowUp), QString(), FrDet);
    PushButton2 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown), QString(), FrDet);
    mover->addWidget(PushButton1);
    mover->addWidget(PushButton2);
    mover->addStretch();
    detLay->addLayout(mover);
    edLay->addWidget(FrDet, 1);
    auto* pie = new QHBoxLayout;
    TxTTot = new QLineEdit(FrConcentrado);
    TxTTot->setAlignment(Qt::AlignRight);
    pie->addWidget(new QLabel(QStringLiteral("Total de Carga TC:"), FrConcentrado));
    pie->addWidget(TxTTot);
    pie->addStretch();
    cmdgrabar = new QPushButton(QStringLiteral("Grabar"), FrConcentrado);
    cmdcancelar = new QPushButton(QStringLiteral("Cancelar"), FrConcentrado);
    pie->addWidget(cmdgrabar);
    pie->addWidget(cmdcancelar);
    edLay->addLayout(pie);
    // Hidden until Agregar or Modificar opens it; its fields are filled all the same while it is
    // hidden.
    FrConcentrado->hide();
    arriba->addWidget(FrConcentrado, 3);
    root->addLayout(arriba, 1);

    auto* botones = new QHBoxLayout;
    auto* FrB = new QGroupBox(this);
    auto* frbLay = new QHBoxLayout(FrB);
    cmdagregar = new QPushButton(QStringLiteral("Agregar"), FrB);
    cmdborrar = new QPushButton(QStringLiteral("Eliminar"), FrB);
    CmdModificar = new QPushButton(QStringLiteral("Modificar"), FrB);
    for (QPushButton* b : {cmdagregar, cmdborrar, CmdModificar}) frbLay->addWidget(b);
    CmdHistorial = new QPushButton(QStringLiteral("Historial de Precios y Ms"), this);
    CmdExportar = new QPushButton(QStringLiteral("EXPORTAR"), this);
    CmdImprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    cmdsalir = new QPushButton(QStringLiteral("Salir"), this);
    botones->addWidget(FrB);
    botones->addWidget(CmdHistorial);
    botones->addStretch();
    botones->addWidget(CmdExportar);
    botones->addWidget(CmdImprimir);
    botones->addWidget(cmdsalir);
    root->addLayout(botones);
    cmdborrar->setEnabled(false);
    CmdModificar->setEnabled(false);

    FrEspere = new ui::WaitFrame(this);
    FrEspere->hide();

    // Details load on key and mouse release rather than on selectionChanged, so a selection made
    // by code, as in seleccionarId, does not reload the panel.
    connect(Report, &ui::ReportGrid::keyUp, this, [this](int, Qt::KeyboardModifiers) { Mostrar_Detalles(); });
    connect(Report, &ui::ReportGrid::mouseUp, this,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { Mostrar_Detalles(); });
    // The button's state doubles as the permission: a double click does nothing on a component row
    // or while a new concentrate is being entered.
    connect(Report, &ui::ReportGrid::rowDoubleClick, this, [this](int, int) {
        if (CmdModificar->isEnabled()) CmdModificar_Click();
    });
    // The history follows the selection only while its panel is open, which spares its load on
    // every move through the list.
    connect(Report, &ui::ReportGrid::selectionChanged, this, [this] {
        botonesLista();
        if (FRMatSec->isVisible()) FRMatSec->CmdHisMS();
    });
    // The panel asks here which feed its history is for. With no concentrate selected, id is left
    // as the panel passed it.
    connect(FRMatSec, &FeedHistoryPanel::needItem, this, [this](qint64& id) {
        if (ui::ReportRecord* r = concentradoSeleccionado()) id = r->text(ColId).toLongLong();
    });
    // The handler gets each edit before the grid stores it, so it can refuse the value or replace
    // it with the rounded one.
    ReportA->setValueChangingHandler([this](ui::ReportValueChange& c) { ReportA_ValueChanging(c); });
    connect(ReportA, &ui::ReportGrid::itemButtonClick, this,
            [this](int row, int column, int) { ReportA_ItemButtonClick(row, column); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { Mover(true); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { Mover(false); });
    connect(TxtPor, &QLineEdit::editingFinished, this, &FrmConcentrados::TxtPor_LostFocus);
    connect(TxTTot, &QLineEdit::editingFinished, this, &FrmConcentrados::TxTTot_LostFocus);
    // Keys typed in both boxes pass through Solo_Numeros, and a point becomes a comma where the
    // program's decimal separator is a comma, so the number pad's point key works there too.
    for (QLineEdit* box : {TxtPor, TxTTot})
        ui::onKeyPress(box, [](int k) {
            k = ui::Solo_Numeros(k);
            if (k == '.' && G().Separador_Decimal == QLatin1String(",")) k = ',';
            return k;
        });
    connect(CmdVer, &QPushButton::clicked, this, &FrmConcentrados::Cargar_Conc);
    connect(cmdagregar, &QPushButton::clicked, this, &FrmConcentrados::cmdagregar_Click);
    connect(CmdModificar, &QPushButton::clicked, this, &FrmConcentrados::CmdModificar_Click);
    connect(cmdborrar, &QPushButton::clicked, this, &FrmConcentrados::cmdborrar_Click);
    connect(cmdgrabar, &QPushButton::clicked, this, &FrmConcentrados::CmdGrabar_Click);
    connect(cmdcancelar, &QPushButton::clicked, this, &FrmConcentrados::cmdcancelar_Click);
    connect(CmdImprimir, &QPushButton::clicked, this, &FrmConcentrados::CmdImprimir_Click);
    connect(CmdExportar, &QPushButton::clicked, this, &FrmConcentrados::CmdExportar_Click);
    connect(CmdHistorial, &QPushButton::clicked, this, &FrmConcentrados::CmdHistorial_Click);
    connect(cmdsalir, &QPushButton::clicked, this, &QWidget::close);

    // Held as a function so that the preview can be replaced without touching CmdImprimir_Click.
    vistaPrevia = [this](ui::ReportGrid& grid) { grid.printPreview(this); };
}

FrmConcentrados::~FrmConcentrados() = default;

// Loads on the first show only; m_loaded keeps a later hide and show from rebuilding the grids and
// resetting the history dates.
void FrmConcentrados::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_loaded) Form_Load();
}

void FrmConcentrados::Form_Load() {
    m_loaded = true;
    const QDate hoy = QDate::currentDate();
    // The history opens on the last six months, up to today.
    FRMatSec->DtDesde->setValue(hoy.addMonths(-6));
    FRMatSec->DtHasta->setValue(hoy);
    prepararGrilla();
    Cargar_Conc();
}

// ---- list

ui::ReportRecord* FrmConcentrados::concentradoSeleccionado() const {
    // The first selected row that has a record decides: a component row gives null even if a
    // concentrate is selected further down, and rows without a record are passed over.
    for (int r : Report->selectedRows()) {
        ui::ReportRecord* rec = Report->row(r).record();
        if (rec) return rec->parentRecord() ? nullptr : rec;
    }
    return nullptr;
}

// Modify and delete act on the selected concentrate only.
void FrmConcentrados::botonesLista() {
    // While adding, both stay off whatever is selected, so the new entry cannot be turned into a
    // change of another concentrate.
    const bool on = Modo_Edicion != QLatin1String("agregar") && concentradoSeleccionado() != nullptr;
    CmdModificar->setEnabled(on);
    cmdborrar->setEnabled(on);
}

// Finds the concentrate among the top-level rows, because a component row can carry the same id
// when one concentrate is part of another. An id that is not listed leaves nothing selected and
// both buttons off.
void FrmConcentrados::seleccionarId(qint64 id) {
    Report->clearSelection();
    for (int i = 0; i < Report->rowCount(); ++i) {
        ui::ReportRecord* rec = Report->row(i).record();
        if (rec && !rec->parentRecord() && rec->text(ColId).toLongLong() == id) {
            Report->row(i).setSelected(true);
            Report->setFocusedRow(i, ColDescripcion);
            break;
        }
    }
    botonesLista();
}

// Reads the stored composition of one concentrate into Filas_Detalle, then totals and prices it.
// The price uses the Porcentaje_Adicionado held at the time, so the caller either sets it first,
// as Cargar_Conc does, or prices again afterwards, as Mostrar_Detalles does.
void FrmConcentrados::Buscar_Det(db::Connection& conn, qint64 id) {
    Filas_Detalle.clear();
    Total_TC = Total_MS = 0;
    auto rs = conn.open(QStringLiteral("select id_ali, prop, prop_ms from detalle_concentrado where id_con = ? order by orden"),
                        {id}, db::LockType::ReadOnly);
    // Lines beyond kMaxFilas are not read, and so count neither in the totals nor in the price.
    for (; !rs->eof() && int(Filas_Detalle.size()) < kMaxFilas; rs->moveNext()) {
        FilaDetalle f;
        f.idAli = rs->value(0).toLongLong();
        // The price works from the two-decimal proportion as shown.
        f.prop = CDbl(Format(rs->value(1).toDouble(), kDos));
        Total_TC += f.prop;
        const lookup::Concentrados::Alimento a = lookup::Concentrados::Buscar_Ali(conn, f.idAli);
        f.nombre = a.descripcion;
        f.ms = a.ms.isNull() ? 0.0 : a.ms.toDouble();
        f.precio = lookup::Concentrados::Buscar_Precio_C(conn, f.idAli);
        // Proportion times price, a weight for the average and not money spent: 60 at a price of
        // 10 gives 600.
        f.costo = f.prop * f.precio;
        f.propMs = rs->value(2).isNull() ? 0.0 : rs->value(2).toDouble();
        Total_MS += f.ms * f.prop;
        Filas_Detalle.push_back(f);
    }
    Sumar_Composicion();
    Calcular_Precio_Concentrado();
}

// Leaves in Total_TC and Total_Costo the two sums the price is divided from. Lines with feed id 0
// stand for no feed and are passed over.
void FrmConcentrados::Sumar_Composicion() {
    Total_TC = Total_Costo = 0;
    for (const FilaDetalle& f : Filas_Detalle) {
        if (f.idAli == 0) continue;
        Total_TC += f.prop;
        Total_Costo += f.costo;
    }
}

// The price is the average of the component prices weighted by proportion, raised by the added
// percentage. With 60 at 10 and 40 at 20 the cost is 1400 over 100, or 14; with 7 percent added it
// becomes 14.98.
void FrmConcentrados::Calcular_Precio_Concentrado() {
    // An empty composition, or one whose proportions are all 0, is priced 0 instead of dividing by
    // zero.
    if (Total_TC == 0) {
        Precio_Concentrado = 0;
        return;
    }
    const double p = Total_Costo / Total_TC;
    Precio_Concentrado = p + p * Porcentaje_Adicionado / 100;
}

// Rebuilds the list from the database, pricing every concentrate again from its components instead
// of reading a stored price. The walk reuses the shared percentage, lines and totals, so
// afterwards they belong to the last concentrate read, not to the one selected.
void FrmConcentrados::Cargar_Conc() {
    // The list's own walk must not move the current concentrate.
    const qint64 actual = Id_Concentrado;
    try {
        Report->clearRecords();
        Report->clearColumns();
        // The position in this table is the item index, so its order must match the values given
        // to addRecord below, with the state as the tenth.
        const struct {
            const char* caption;
            int width;
            Qt::Alignment align;
        } cols[] = {{"ID", 30, Qt::AlignLeft},
                    {"Descripcion", 100, Qt::AlignLeft},
                    {"Stock", 40, Qt::AlignRight},
                    {"Precio", 40, Qt::AlignRight},
                    {"MS", 40, Qt::AlignRight},
                    {"% Adicionado", 40, Qt::AlignRight},
                    {"Ultima Modificacion", 40, Qt::AlignRight},
                    {"Cod Exporta", 40, Qt::AlignRight},
                    {"Observacion", 100, Qt::AlignRight},
                    {"Estado", 50, Qt::AlignHCenter}};
        // The resizable columns (all but the hidden id) share the grid's width.
        for (int i = 0; i < 10; ++i) {
            ui::ReportColumn* c = Report->addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width, i != ColId);
            c->setEditable(false);
            c->setAlignment(cols[i].align | Qt::AlignVCenter);
            c->setAutoSize(i != ColId);
        }
        Report->column(ColId)->setVisible(false);
        Report->column(ColDescripcion)->setTreeColumn(true);

        db::Connection& conn = conexionPrincipal();
        // The fields are read by position further down, so a column added to this select must go
        // at the end or the indexes must be moved with it.
        auto rs = conn.open(QStringLiteral("select id, descripcion, adicionado, fec_mod, Consumo, MS, Mezcla, Observacion, "
                                           "inactivo from alimentos where concentrado = -1 order by Descripcion"),
                            {}, db::LockType::ReadOnly);
        const qint64 n = rs->recordCount();
        FrEspere->setValue(0);
        if (n > 0) FrEspere->setMaximum(int(n));
        FrEspere->showInFront();
        ui::letScreensBreathe();
        for (; !rs->eof(); rs->moveNext()) {
            const qint64 id = rs->value(0).toLongLong();
            const bool mezcla = siNo(rs->value(6));
            // Without a provider the stock reads 0. The Mezcla flag goes along with the id for the
            // provider to use.
            const double stock = stockConcentrado() ? stockConcentrado()(conn, id, mezcla) : 0.0;
            // Must be set before Buscar_Det, which prices the concentrate with it; one line later
            // and each row would show the percentage of the row before.
            Porcentaje_Adicionado = rs->value(2).isNull() ? 0.0 : rs->value(2).toDouble();
            Buscar_Det(conn, id);
            const QVariant fec = rs->value(3);
            ui::ReportRecord* rec = Report->addRecord(
                {QString::number(id), textoFrmConcentrados(rs->value(1)), Format(stock, QStringLiteral("#,##0")),
                 Format(Precio_Concentrado, kDos), Format(rs->value(5).isNull() ? 0.0 : rs->value(5).toDouble(),
                                                          QStringLiteral("#,##0.000")),
                 Format(Porcentaje_Adicionado, kDos),
                 fec.isNull() ? QString() : fec.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy")),
                 textoFrmConcentrados(rs->value(4)), textoFrmConcentrados(rs->value(7))});
            // Component rows share the parent's columns, so the proportion stands under Stock,
            // with the price and the dry matter under their own headings. The remaining cells are
            // blank, and these rows get no state item.
            for (const FilaDetalle& f : Filas_Detalle)
                rec->addChild({QString::number(f.idAli), f.nombre, Format(f.prop, QStringLiteral("##,###,##0.00")),
                               Format(f.precio, kDos), Format(f.ms, QStringLiteral("0.000")), QString(), QString(),
                               QString(), QString()});
            const bool inactivo = siNo(rs->value(8));
            rec->addItem(inactivo ? QStringLiteral("DESACTIVADO") : QStringLiteral("ACTIVO"));
            // The colour is in blue-green-red order: 255 is red for a disabled concentrate and
            // 65280 is green for an active one.
            rec->item(ColEstado)->setTextColorBgr(inactivo ? 255 : 65280);
            FrEspere->setValue(FrEspere->value() + 1);
        }
        FrEspere->hide();
        Report->populate();
    } catch (const VbError& e) {
        // After a failure the wait frame must still go away, and the rows read so far are shown
        // under the error message.
        FrEspere->hide();
        Report->populate();
        ui::MsgBox(QStringLiteral("Error ") + QString::number(e.number()) + QStringLiteral(" (") + e.description() +
                       QStringLiteral(") en procedimiento Cargar_Conc de Formulario FrmConcentrados"),
                   ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error en  Cargar_Conc"), this);
    }
    // Put back even after an error, so a reload leaves the same concentrate current. A caller that
    // wants none current must set it to 0 before calling, as cmdborrar_Click does.
    Id_Concentrado = actual;
    botonesLista();
}

// ---- composition grid

void FrmConcentrados::prepararGrilla() {
    // Empties and rebuilds the composition grid. The sort left by Mover is dropped too, so the
    // lines of the next concentrate start in the order they are added.
    ReportA->clearRecords();
    ReportA->clearColumns();
    ReportA->clearSortColumns();
    // The position is again the item index. The two narrow columns without a caption hold the dry
    // matter and the as-fed kilograms and also carry the row buttons; the cost, the mark and the
    // order number are kept in hidden columns.
    const struct {
        const char* caption;
        int width;
        bool editable;
        bool visible;
        Qt::Alignment align;
    } cols[] = {{"ID", 30, false, false, Qt::AlignLeft},        {"Alimento", 100, true, true, Qt::AlignLeft},
                {"Proporcion TC", 40, true, true, Qt::AlignRight}, {"Kg MS", 40, true, true, Qt::AlignRight},
                {"Precio", 40, false, true, Qt::AlignRight},    {"", 40, false, false, Qt::AlignRight},
                {"", 40, false, false, Qt::AlignRight},         {"", 12, false, true, Qt::AlignLeft},
                {"", 12, false, true, Qt::AlignLeft},           {"orden", 10, true, false, Qt::AlignLeft}};
    for (int i = 0; i < 10; ++i) {
        ui::ReportColumn* c = ReportA->addColumn(i, QString::fromUtf8(cols[i].caption), cols[i].width, true);
        c->setEditable(cols[i].editable);
        c->setVisible(cols[i].visible);
        c->setAlignment(cols[i].align | Qt::AlignVCenter);
        // The user cannot sort by a heading: the shown order is the order of the lines, and
        // renumerar turns it into order numbers.
        c->setSortable(false);
    }
    ui::ReportColumn* ali = ReportA->column(AAlimento);
    // Concentrates are offered as components besides plain feeds, which makes nesting possible and
    // is why saving checks for cycles. The list is read only here, so it is renewed each time the
    // grid is prepared.
    auto rs = conexionPrincipal().open(
        QStringLiteral("select id, descripcion from alimentos where concentrado = -1 or alimento = -1 order by descripcion"),
        {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) ali->addChoice(textoFrmConcentrados(rs->value(1)), rs->value(0).toLongLong());
    // Keeps the choice list from being empty. Its id 0 counts as no feed, both in the totals and
    // when saving.
    if (ali->choices().empty()) ali->addChoice(QStringLiteral("No Existen Alimentos"), 0);
    ali->setChoicesOnly(true);
}

// Adds a line with its two buttons: delete sits on the dry matter cell and insert on the as-fed
// cell. ReportA_ItemButtonClick tells them apart by that column alone, so both places must change
// together.
void FrmConcentrados::agregarLinea(int index, const QVariantList& values) {
    ui::ReportRecord* rec = ReportA->insertRecord(index, values);
    rec->item(AMs)->addButton(kIconBorrar, 22);
    rec->item(AKgTc)->addButton(kIconInsertar, 22);
}

// Leaves the grid with one blank line numbered 1, ready for a new concentrate. The line has no
// feed yet, so the totals in the footer read 0.
void FrmConcentrados::Setear_Reports() {
    try {
        prepararGrilla();
        QVariantList v;
        for (int i = 0; i < 9; ++i) v << QString();
        v << 1;
        agregarLinea(0, v);
        ReportA->populate();
        Totalizar_Detalle();
    } catch (const VbError& e) {
        ui::MsgBox(e.description() + QStringLiteral(" en procedimiento Setear_Reports "), ui::Buttons::Ok,
                   ui::Icon::Critical, QStringLiteral("Error ") + QString::number(e.number()), this);
    }
}

// Makes the selected concentrate the current one and fills the panel and the composition grid from
// the database. It does so even while the panel is hidden, which is why CmdModificar_Click only
// has to show it.
void FrmConcentrados::Mostrar_Detalles() {
    try {
        ui::ReportRecord* sel = nullptr;
        for (int r : Report->selectedRows())
            if ((sel = Report->row(r).record())) break;
        // A component row leaves the current concentrate as it is.
        if (sel && !sel->parentRecord()) Id_Concentrado = sel->text(ColId).toLongLong();
        // A component row or an empty selection only refreshes the buttons; the fields and lines
        // already loaded stay.
        if (!sel || sel->parentRecord()) {
            botonesLista();
            return;
        }
        db::Connection& conn = conexionPrincipal();
        prepararGrilla();
        Buscar_Det(conn, Id_Concentrado);
        int orden = 1;
        for (const FilaDetalle& f : Filas_Detalle) {
            // The lines are numbered afresh from 1, so gaps in the stored order close up. The mark
            // A makes a line count in the duplicate check, and the as-fed kilograms come from
            // dividing the dry ones by the dry matter: 44 at 0.88 gives 50, and a feed without dry
            // matter gives 0.
            agregarLinea(ReportA->recordCount(),
                         {QString::number(f.idAli), f.nombre, Format(f.prop, QStringLiteral("##,###,##0.00")),
                          Format(f.propMs, QStringLiteral("##,###,##0.00")), Format(f.precio, kDos), Format(f.costo, kDos),
                          QStringLiteral("A"), Format(f.ms, QStringLiteral("0.000")),
                          Format(f.ms > 0 ? f.propMs / f.ms : 0.0, kDos), orden++});
        }
        ReportA->populate();
        auto rs = conn.open(QStringLiteral("select id, descripcion, adicionado, fec_mod, Consumo, MS, Mezcla, Observacion, "
                                           "total, inactivo  from alimentos where id = ?"),
                            {Id_Concentrado}, db::LockType::ReadOnly);
        // The list can be older than the database; a concentrate no longer there can be neither
        // modified nor deleted.
        if (rs->eof()) {
            CmdModificar->setEnabled(false);
            cmdborrar->setEnabled(false);
        } else {
            ChMezcla->setChecked(siNo(rs->value(6)));
            TxtDes->setText(textoFrmConcentrados(rs->value(1)));
            TxtConsu->setText(textoFrmConcentrados(rs->value(4)));
            // Buscar_Det priced the lines before this concentrate's own percentage was read, so
            // the price is worked out again here.
            Porcentaje_Adicionado = rs->value(2).isNull() ? 0.0 : rs->value(2).toDouble();
            Calcular_Precio_Concentrado();
            txtPre->setText(Format(Precio_Concentrado, QStringLiteral("#,##0.000")));
            TxtPor->setText(Format(Porcentaje_Adicionado, kDos));
            txtOb->setPlainText(textoFrmConcentrados(rs->value(7)));
            TxTTot->setText(Format(rs->value(8).isNull() ? 0.0 : rs->value(8).toDouble(), QStringLiteral("#,##0")));
            ChInactivo->setChecked(siNo(rs->value(9)));
            botonesLista();
        }
        Totalizar_Detalle();
    } catch (const VbError& e) {
        ui::MsgBox(QStringLiteral("Error ") + QString::number(e.number()) + QStringLiteral(" (") + e.description() +
                       QStringLiteral(") en procedimiento Mostrar_Detalles de Formulario FrmConcentrados"),
                   ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error en  Mostrar_Detalles"), this);
    }
}

// Recomputes the three totals from the cells as they now stand and shows two of them in the
// footer. Any method that changes a line must call it before Aplicar_Adicionado.
void FrmConcentrados::Totalizar_Detalle() {
    Total_MS = Total_TC = Total_Costo = 0;
    for (int i = 0; i < ReportA->recordCount(); ++i) {
        ui::ReportRecord* rec = ReportA->record(i);
        bool ok = false;
        const double id = numero(rec->text(AId), &ok);
        // Lines without a feed or without an order number count for nothing, so a newly inserted
        // blank line does not disturb the price.
        if (!ok || id == 0 || rec->text(AOrden).trimmed().isEmpty()) continue;
        Total_TC += numero(rec->text(AProp));
        Total_MS += numero(rec->text(AKgMs));
        Total_Costo += numero(rec->text(ACosto));
    }
    ReportA->column(AProp)->setFooterText(Format(Total_TC, kDos));
    ReportA->column(AKgMs)->setFooterText(Format(Total_MS, kDos));
}

// Prices the composition on screen with the percentage typed in the box, not the stored one. It
// trusts Total_TC and Total_Costo to be fresh: a cost of 900 over 60 gives 15, and 10 percent more
// gives 16.5.
void FrmConcentrados::Aplicar_Adicionado() {
    const std::optional<double> por = readTypedNumber(TxtPor->text());
    const double r = por.value_or(0);
    // A percentage that cannot be read, or a total of 0, shows a price of 0 instead of keeping the
    // former one.
    if (!por || Total_TC == 0) {
        Precio_Concentrado = 0;
        txtPre->setText(QStringLiteral("0"));
        return;
    }
    const double u = Total_Costo / Total_TC;
    Precio_Concentrado = u + u * r / 100;
    txtPre->setText(Format(Precio_Concentrado, QStringLiteral("#,##0.000")));
}

// Turns the as-fed kilograms into percentages of their sum. Lines of 30 and 90 add up to 120, so d
// is 1.2 and the proportions become 25 and 75. Each share is rounded to two decimals, so three
// equal lines give 33.33 each and total 99.99.
void FrmConcentrados::Calcular_Porcentajes() {
    double s = 0;
    for (int i = 0; i < ReportA->recordCount(); ++i)
        if (!ReportA->record(i)->text(AKgTc).trimmed().isEmpty()) s += numero(ReportA->record(i)->text(AKgTc));
    const double d = s / 100;
    if (d == 0) return;  // nothing to share out
    // Lines with blank kilograms are left out of the sharing and keep the proportion they had.
    for (int i = 0; i < ReportA->recordCount(); ++i) {
        ui::ReportRecord* rec = ReportA->record(i);
        if (!rec->text(AKgTc).trimmed().isEmpty()) rec->item(AProp)->setValue(Format(numero(rec->text(AKgTc)) / d, kDos));
    }
    ReportA->redraw();
}

// Works out the cells that depend on the edited one. It writes the new value into the record
// itself, because the totals at the end read the cells before the grid has stored the edit. A
// refused edit sets cancel and returns before those totals.
void FrmConcentrados::ReportA_ValueChanging(ui::ReportValueChange& change) {
    ui::ReportRecord* rec = change.record;
    if (!rec) return;
    // Reads the proportion from the cell, so it must run after the new proportion is written
    // there; a blank one costs 0.
    auto costo = [rec] {
        const QString p = rec->text(AProp).trimmed();
        rec->item(ACosto)->setValue(Format(p.isEmpty() ? 0.0 : numero(rec->text(APrecio)) * numero(p), kDos));
    };
    auto noNumero = [&] {
        ui::MsgBox(QStringLiteral("Solo puede ingresar numeros"), ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle,
                   this);
        change.cancel = true;
    };
    switch (change.column) {
    case AAlimento: {
        const QString nuevo = change.newValue.toString();
        ui::ReportColumn* col = ReportA->column(AAlimento);
        // The choice is found by its text and its id goes into the hidden column, since totals and
        // saving go by id and not by name.
        const int k = col->findChoice(nuevo);
        if (k >= 0) rec->item(AId)->setValue(QString::number(col->choices()[size_t(k)].data.toLongLong()));
        const qint64 id = rec->text(AId).toLongLong();
        if (!rec->text(AId).trimmed().isEmpty() && id != 0) {
            db::Connection& conn = conexionPrincipal();
            auto rs = conn.open(QStringLiteral("select ms from alimentos where id = ?"), {id}, db::LockType::ReadOnly);
            if (!rs->eof()) {
                // A feed may appear once in a composition. Only lines marked A are compared, by
                // name; on a repeat, the cells from the id to the as-fed kilograms are blanked,
                // including the id just written, while the order number stays.
                for (int i = 0; i < ReportA->recordCount(); ++i) {
                    ui::ReportRecord* o = ReportA->record(i);
                    if (o->text(AMarca) == QLatin1String("A") && o->text(AAlimento) == nuevo) {
                        ui::MsgBox(QStringLiteral("Ya existe este alimento en la grilla"), ui::Buttons::Ok,
                                   ui::Icon::Exclamation, QStringLiteral("Alimento ya esta agregado"), this);
                        for (int c = AId; c <= AKgTc; ++c) rec->item(c)->setValue(QString());
                        change.cancel = true;
                        ReportA->redraw();
                        return;
                    }
                }
                const double precio = lookup::Concentrados::Buscar_Precio_C(conn, id);
                rec->item(APrecio)->setValue(Format(precio, kDos));
                costo();
                rec->item(AMarca)->setValue(QStringLiteral("A"));
                // The dry matter as read: the as-fed kilograms divide by it.
                rec->item(AMs)->setValue(rs->value(0).isNull() ? QVariant() : QVariant(rs->value(0).toDouble()));
            }
        }
        rec->item(AAlimento)->setValue(nuevo);
        break;
    }
    case AProp: {
        const std::optional<double> v = readTypedNumber(change.newValue.toString());
        if (!v) return noNumero();
        const double p = *v;
        const QString antes = rec->text(AProp).trimmed();
        const double q = numero(antes);
        // The dry kilograms follow the proportion: 44 at a proportion of 50 becomes 22 when 25 is
        // typed. A former proportion that is blank or 0 gives no ratio to scale by, so the
        // kilograms become 0.
        if (antes.isEmpty()) rec->item(AKgMs)->setValue(0);
        else rec->item(AKgMs)->setValue(Format(q == 0 ? 0.0 : numero(rec->text(AKgMs)) * p / q, kDos));
        // The rounded value goes into the cell and back into the change, so that what the grid
        // stores equals what the cost is worked out from.
        rec->item(AProp)->setValue(Format(p, kDos));
        change.newValue = rec->item(AProp)->value();
        costo();
        break;
    }
    case AKgMs: {
        const std::optional<double> v = readTypedNumber(change.newValue.toString());
        if (!v) return noNumero();
        const double m = *v;
        const double ms = numero(rec->text(AMs));
        // The dry matter is the divisor below, so a feed with none, or a line with no feed chosen
        // yet, cannot take dry kilograms.
        if (ms <= 0) {
            ui::MsgBox(QStringLiteral("El alimento no tiene materia seca, no se pueden calcular los Kg TC"),
                       ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
            change.cancel = true;
            return;
        }
        rec->item(AKgMs)->setValue(Format(m, kDos));
        change.newValue = rec->item(AKgMs)->value();
        // Typing 44 dry kilograms for a feed with dry matter 0.88 gives 50 as fed. This must be in
        // the cell before Calcular_Porcentajes shares out the sum, and the cost comes last because
        // it needs the resulting proportion.
        rec->item(AKgTc)->setValue(Format(m / ms, kDos));
        Calcular_Porcentajes();
        costo();
        break;
    }
    default:
        break;
    }
    ReportA->redraw();
    // Totals first, then the price that divides them.
    Totalizar_Detalle();
    Aplicar_Adicionado();
}

// Numbers the lines from 1 in the order they are shown. Rows exist only for what populate has laid
// out, so after adding or removing a record the grid must be populated before this runs.
void FrmConcentrados::renumerar() {
    for (int i = 0; i < ReportA->rowCount(); ++i)
        if (ui::ReportRecord* r = ReportA->row(i).record()) r->item(AOrden)->setValue(i + 1);
}

// Deletes the line or inserts a blank one below it, depending on the column of the button. A row
// that cannot be found is ignored, and only the totals and the price are refreshed.
void FrmConcentrados::ReportA_ItemButtonClick(int row, int column) {
    ui::ReportRecord* rec = nullptr;
    try {
        rec = ReportA->row(row).record();
    } catch (const VbError&) {
    }
    if (rec && column == AMs) {
        // Read before the record leaves the grid. Removing a line whose dry kilograms are blank or
        // exactly 0 leaves the other proportions as they are; otherwise the rest is shared out
        // again to make up 100.
        const QString kg = rec->text(AKgMs).trimmed();
        const bool reparte = !kg.isEmpty() && kg != QLatin1String("0");
        ReportA->removeRecord(rec);
        ReportA->populate();
        if (reparte) Calcular_Porcentajes();
        // The first populate drops the removed row so that the numbers run without a gap; the
        // second shows the lines with their new numbers.
        renumerar();
        ReportA->populate();
    } else if (rec && column == AKgTc) {
        QVariantList v;
        for (int i = 0; i < 9; ++i) v << QString();
        v << QString();
        // Numbered in display order with the new line right below the clicked one.
        std::vector<ui::ReportRecord*> vista;
        // Gathered before the insertion, while the rows still show the old lines; the new record
        // gets a row only at the next populate.
        for (int i = 0; i < ReportA->rowCount(); ++i)
            if (ui::ReportRecord* r = ReportA->row(i).record()) vista.push_back(r);
        agregarLinea(rec->index() + 1, v);
        ui::ReportRecord* nueva = ReportA->record(rec->index() + 1);
        vista.insert(std::find(vista.begin(), vista.end(), rec) + 1, nueva);
        for (size_t i = 0; i < vista.size(); ++i) vista[i]->item(AOrden)->setValue(int(i + 1));
        ReportA->populate();
    }
    Totalizar_Detalle();
    Aplicar_Adicionado();
}

// Moves a line by exchanging order numbers with its neighbour: the third line moved up takes 2 and
// the one above it takes 3. This relies on the numbers matching the shown order, which loading,
// inserting and deleting all restore.
void FrmConcentrados::Mover(bool arriba) {
    const int n = ReportA->rowCount();
    for (int r : ReportA->selectedRows()) {
        ui::ReportRecord* rec = ReportA->row(r).record();
        if (!rec) continue;
        const QString o = rec->text(AOrden).trimmed();
        // A blank number counts as the row count when going up and as 0 when going down, so there
        // is always a number to work from.
        const int f = o.isEmpty() ? (arriba ? n : 0) : o.toInt();
        if (arriba && f > 1 && r > 0) {
            rec->item(AOrden)->setValue(f - 1);
            ReportA->row(r - 1).record()->item(AOrden)->setValue(f);
        } else if (!arriba && f < n && r + 1 < n) {
            rec->item(AOrden)->setValue(f + 1);
            ReportA->row(r + 1).record()->item(AOrden)->setValue(f);
        }
    }
    // The records keep their places in the grid; only the sort by order number makes the move
    // visible. From then on shown order and record order can differ, which is why inserting a line
    // works from the shown rows.
    ReportA->clearSortColumns();
    ReportA->addSortColumn(ReportA->column(AOrden), true);
    ReportA->populate();
}

// A blank percentage becomes 0, as Aplicar_Adicionado would otherwise show a price of 0. The
// totals are taken again first, so the price rests on the lines now in the grid.
void FrmConcentrados::TxtPor_LostFocus() {
    if (TxtPor->text().trimmed().isEmpty()) TxtPor->setText(QStringLiteral("0"));
    Totalizar_Detalle();
    Aplicar_Adicionado();
}

// Only a blank is replaced; this total takes no part in the price, so nothing is recalculated.
void FrmConcentrados::TxTTot_LostFocus() {
    if (TxTTot->text().trimmed().isEmpty()) TxTTot->setText(QStringLiteral("0"));
}

// ---- commands

void FrmConcentrados::cmdagregar_Click() {
    // The grid gets its blank line first, then the mode is set, and the defaults further down are
    // written only after the controls are cleared.
    Setear_Reports();
    Modo_Edicion = QStringLiteral("agregar");
    ui::Limpiar_Controles(this);
    TxtDes->clear();
    // These stay off until the entry is saved or cancelled; the mode keeps botonesLista from
    // turning Modificar and Eliminar back on when the selection changes.
    for (QPushButton* b : {cmdagregar, CmdImprimir, CmdModificar, cmdborrar}) b->setEnabled(false);
    FrConcentrado->show();
    FrConcentrado->setFocus();
    TxtDes->setFocus();
    // A new concentrate starts with 7 percent added, which the user can overwrite.
    TxtPor->setText(QStringLiteral("7"));
    ChInactivo->setChecked(false);
}

// Loads nothing: the fields already hold the concentrate that Mostrar_Detalles read when its row
// was clicked or reached by key.
void FrmConcentrados::CmdModificar_Click() {
    if (!concentradoSeleccionado()) return;
    FrConcentrado->show();
    FrConcentrado->setFocus();
    Modo_Edicion = QStringLiteral("modificar");
}

// Leaves the database alone and empties the mode, so a later save does nothing until Agregar or
// Modificar is used again.
void FrmConcentrados::cmdcancelar_Click() {
    FrConcentrado->hide();
    Modo_Edicion.clear();
    ui::Limpiar_Controles(this);
    cmdagregar->setEnabled(true);
    CmdImprimir->setEnabled(true);
    // The fields have just been cleared, so Modificar would open on nothing. The next click or key
    // on a concentrate loads them again and turns both buttons on.
    CmdModificar->setEnabled(false);
    cmdborrar->setEnabled(false);
}

// Saves in three stages: it checks the form and gathers the lines, asks the user, and only then
// writes within one transaction. A check that fails returns with the panel still open and the
// typed data in place.
void FrmConcentrados::CmdGrabar_Click() {
    const bool agregar = Modo_Edicion == QLatin1String("agregar");
    if (Modo_Edicion.isEmpty()) return;
    if (TxtDes->text().trimmed().isEmpty()) {
        ui::MsgBox(QStringLiteral("El campo Descripcion no puede ser nulo"), ui::Buttons::Ok, ui::Icon::Information,
                   QStringLiteral("Guardar Dieta"), this);
        TxtDes->setFocus();
        return;
    }
    // A new concentrate has no id yet; 0 stands for it in the cycle check until the insert gives
    // one.
    qint64 id = agregar ? 0 : Id_Concentrado;
    try {
        db::Connection& conn = conexionPrincipal();
        // A concentrate used in a recipe cannot be disabled. A new one is not asked about, since
        // no recipe can hold it yet.
        if (ChInactivo->isChecked() && !agregar &&
            conn.scalar(QStringLiteral("select count(*) from detalle_dieta where id_alim = ?"), {id}).toLongLong() > 0) {
            ui::MsgBox(QStringLiteral("no puede guardar esta mezcla como desactivada, ya que es parte de una receta"),
                       ui::Buttons::Ok, ui::Icon::Exclamation, QString(), this);
            return;
        }
        // The lines as they will be stored.
        struct Linea {
            qint64 idAli;
            double prop, kgMs;
            int orden;
        };
        std::vector<Linea> lineas;
        QList<qint64> componentes;
        for (int i = 0; i < ReportA->recordCount(); ++i) {
            ui::ReportRecord* rec = ReportA->record(i);
            bool ok = false;
            const qint64 ali = qint64(numero(rec->text(AId), &ok));
            // A blank line left in the grid stops the save instead of being dropped silently; the
            // error is shown by the catch below, with rows counted from 1.
            if (!ok || ali == 0)
                throw VbError(err::TypeMismatch, QStringLiteral("La fila ") + QString::number(i + 1) +
                                                     QStringLiteral(" del detalle no tiene alimento"));
            const QString p = rec->text(AProp).trimmed();
            // A blank proportion is an error, while a typed 0 is accepted here and its line is
            // left out when the lines are stored.
            if (p.isEmpty() || !IsNumeric(p))
                throw VbError(err::TypeMismatch, vbErrorDescription(err::TypeMismatch));
            lineas.push_back({ali, numero(p), numero(rec->text(AKgMs)), rec->text(AOrden).toInt()});
            componentes << ali;
        }
        // If A already contains B, then B cannot take A as a component: working out the price or
        // the dry matter of either would never end.
        if (Composiciones::leer(conn).formaCiclo(id, componentes)) {
            ui::MsgBox(QStringLiteral("Un concentrado no puede contenerse a si mismo, ni directamente ni a traves de "
                                      "otro concentrado"),
                       ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Guardar Concentrado"), this);
            return;
        }
        // The two boxes as typed; text that is no number is refused, not stored as 0.
        const QString porTxt = TxtPor->text().trimmed(), totTxt = TxTTot->text().trimmed();
        // An empty box counts as 0 and passes; only text that cannot be read as a number leaves
        // the value unset.
        const std::optional<double> por = porTxt.isEmpty() ? 0.0 : readTypedNumber(porTxt);
        const std::optional<double> total =
            totTxt.isEmpty() ? 0.0 : readTypedNumber(totTxt, TypedPoint::AsLocale);
        if (!por || !total) {
            ui::MsgBox((!por ? QStringLiteral("El % Adicionado no es un número válido: ") + porTxt
                             : QStringLiteral("El Total de Carga TC no es un número válido: ") + totTxt),
                       ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Guardar Concentrado"), this);
            (!por ? TxtPor : TxTTot)->setFocus();
            return;
        }
        // Refreshes Total_TC, the divisor of the dry matter inside the transaction, from the same
        // cells the lines were just gathered from.
        Totalizar_Detalle();
        // Asked before the transaction: no box is up while it holds the database.
        const QString pregunta = agregar ? QStringLiteral("Desea Agregar el Concentrado actual")
                                         : QStringLiteral("Desea modificar la Concentrado actual");
        if (ui::MsgBox(pregunta, ui::Buttons::YesNo, ui::Icon::Question,
                       agregar ? QStringLiteral("Agregar") : QStringLiteral("Modificar"), this) != ui::Answer::Yes)
            return;
        // Another desk's lock runs the save again whole.
        const qint64 idAntes = id;
        db::runTransaction(conn, [&] {
            // A failed attempt may already have put the id of its own insert here, so each run
            // starts again from the value held before.
            id = idAntes;
            double suma = 0;
            for (const Linea& l : lineas) {
                // Read from the database and not from the grid, where the dry matter may be
                // rounded to three decimals. A component deleted in the meantime stops the save.
                const QVariant ms = conn.scalar(QStringLiteral("select ms from alimentos where id = ?"), {l.idAli});
                if (!ms.isValid()) throw VbError(err::TypeMismatch, QStringLiteral("No existe el alimento ") + QString::number(l.idAli));
                // The dry matter is the average weighted by proportion: 50 at 0.88 and 50 at 0.35
                // add up to 61.5, which over 100 gives 0.615. A component without a value counts
                // as 0 and lowers the average.
                suma += l.prop * (ms.isNull() ? 0.0 : ms.toDouble());
            }
            // This is also where a concentrate with no lines, or with only zero proportions, is
            // refused.
            if (Total_TC == 0) throw VbError(err::DivisionByZero, vbErrorDescription(err::DivisionByZero));
            const double ms = suma / Total_TC;
            // The order must match the columns of both the insert and the update, which appends
            // the id. The date is today at midnight, and the total loses its decimals, with 1500.7
            // stored as 1500 and a negative one as 0. Yes is written as -1 for Mezcla and 1 for
            // inactivo; siNo accepts both.
            db::Params p{TxtDes->text(), ms, TxtConsu->text(), *por,
                         QDateTime(QDate::currentDate(), QTime(0, 0)), txtOb->toPlainText(),
                         ChMezcla->isChecked() ? -1 : 0, *total > 0 ? qint64(*total) : 0, ChInactivo->isChecked() ? 1 : 0};
            if (agregar) {
                conn.execute(QStringLiteral("insert into alimentos (descripcion, ms, Consumo, adicionado, fec_mod, Observacion, "
                                            "mezcla, Total, inactivo, concentrado, alimento) values (?, ?, ?, ?, ?, ?, ?, ?, ?, -1, 0)"),
                             p);
                id = conn.lastInsertId();
                // When the connection reports no id, the highest concentrate id is taken, read
                // inside the same transaction as the insert.
                if (id == 0)
                    id = conn.scalar(QStringLiteral("select id from alimentos where concentrado = -1 order by id desc")).toLongLong();
            } else {
                // An update of a missing row would change nothing and raise no error, and the
                // lines below would then be stored for a concentrate that does not exist.
                if (conn.scalar(QStringLiteral("select count(*) from alimentos where id = ?"), {id}).toLongLong() == 0)
                    throw VbError(err::InvalidProcedureCall, QStringLiteral("No existe el concentrado ") + QString::number(id));
                conn.execute(QStringLiteral("update alimentos set descripcion = ?, ms = ?, Consumo = ?, adicionado = ?, fec_mod = ?, "
                                            "Observacion = ?, mezcla = ?, Total = ?, inactivo = ?, concentrado = -1 where id = ?"),
                             p << id);
            }
            // The lines are replaced whole, so removed, added and reordered ones need no
            // comparison with what was stored.
            conn.execute(QStringLiteral("delete from detalle_concentrado where id_con = ?"), {id});
            for (const Linea& l : lineas) {
                if (l.prop == 0) continue;
                conn.execute(QStringLiteral("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms) values (?, ?, ?, ?, ?)"),
                             {id, l.idAli, l.prop, l.orden, l.kgMs});
            }
        });
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("CmdGrabar_Click"), kScreenFrmConcentrados), this);
        return;
    }
    // Made current only once the transaction has succeeded; after an error the former concentrate
    // stays current.
    Id_Concentrado = id;
    if (G().Mensajes_Exito == QLatin1String("Si")) {
        if (agregar)
            ui::MsgBox(QStringLiteral("El Concentrado se agregó correctamente"), ui::Buttons::Ok, ui::Icon::Information,
                       QStringLiteral("Nuevo Concentrado"), this);
        else
            ui::MsgBox(QStringLiteral("Concentrado Modificado correctamente"), ui::Buttons::Ok, ui::Icon::Information,
                       QStringLiteral("Modificación de Concentrado"), this);
    }
    // Cleared before the list is reloaded, because in adding mode botonesLista would keep
    // Modificar and Eliminar off for the row selected below.
    Modo_Edicion.clear();
    FrConcentrado->hide();
    cmdagregar->setEnabled(true);
    CmdImprimir->setEnabled(true);
    Cargar_Conc();
    // The reload discarded the selection, so the saved concentrate is found again by its id.
    seleccionarId(id);
}

// Deletes the current concentrate with its composition, after a confirmation and a check that
// nothing prevents it. Cancelling, a refusal or an error leaves the panel and the list as they
// were.
void FrmConcentrados::cmdborrar_Click() {
    ui::ReportRecord* sel = concentradoSeleccionado();
    if (!sel) return;
    const qint64 id = Id_Concentrado;
    if (ui::MsgBox(QStringLiteral("Desea eliminar el registro actual"), ui::Buttons::YesNo, ui::Icon::Question,
                   QStringLiteral("Eliminar"), this) != ui::Answer::Yes)
        return;
    try {
        db::Connection& conn = conexionPrincipal();
        // An empty answer means it may be deleted; otherwise the text is the reason shown to the
        // user.
        const QString motivo = Verificar_Eliminar(conn, id, QStringLiteral("Concentrado"));
        if (!motivo.isEmpty()) {
            const QString desc = conn.scalar(QStringLiteral("select descripcion from alimentos where id = ?"), {id}).toString();
            ui::MsgBox(motivo, ui::Buttons::Ok, ui::Icon::Exclamation,
                       QStringLiteral("No se puede eliminar el Concentrado ") + desc, this);
            return;
        }
        // The composition goes together with the feed in one transaction, so neither is deleted
        // without the other.
        db::runTransaction(conn, [&] {
            conn.execute(QStringLiteral("delete from detalle_concentrado where id_con = ?"), {id});
            Eliminar_Alimento(conn, id);
        });
    } catch (const VbError& e) {
        ui::MsgBox(QStringLiteral("Error ") + QString::number(e.number()) + QStringLiteral(" (") + e.description() +
                       QStringLiteral(") en procedimiento cmdborrar_Click de Formulario FrmConcentrados"),
                   ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error en cmdBorrar_Click "), this);
        return;
    }
    // Set to 0 before the reload, which puts back whatever id it finds here and would otherwise
    // keep the deleted one current.
    Id_Concentrado = 0;
    FrConcentrado->hide();
    Modo_Edicion.clear();
    Cargar_Conc();
    // The panel is hidden but still holds the deleted concentrate, so its fields and its lines are
    // emptied as well.
    ui::Limpiar_Controles(this);
    prepararGrilla();
}

void FrmConcentrados::CmdImprimir_Click() {
    try {
        ui::prepararImpresion(*Report, QStringLiteral("Concentrados"));
        // The preview function can be unset, in which case the grid is prepared and nothing is
        // shown.
        if (vistaPrevia) vistaPrevia(*Report);
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("CmdImprimir_Click"), kScreenFrmConcentrados), this);
    }
}

void FrmConcentrados::CmdExportar_Click() {
    try {
        ui::exportarGrilla(*Report, m_exportPath, QStringLiteral("Concentrados.xlsx"), this);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CmdExportar_Click"), kScreenFrmConcentrados, this);
    }
}

// Opens the history beside the list and loads it at once. The panel gets its feed through
// needItem, and once it is visible each change of selection loads it again.
void FrmConcentrados::CmdHistorial_Click() {
    FRMatSec->txtPrecio->clear();
    FRMatSec->TxtMs->clear();
    FRMatSec->show();
    FRMatSec->setFocus();
    FRMatSec->CmdHisMS();
}

}  // namespace pellavo::feeds

/*
 * Shows the stock movements of a period in a grid and lets the user delete, open, export and print
 * them. Cargar rebuilds the grid from the filters: it lays out the columns, then fills them
 * through cargarTodos (vouchers with their lines as children) or cargarAlimento (one feed, with a
 * running balance). The cells double as the form's data: delete and double click read the kind
 * text, the hidden Id and the record's tag to learn what a row stands for, so the cell order must
 * match the Col positions. m_porAlimento remembers which of the two lists is on display, since the
 * filters may change afterwards. Deleting goes through eliminarDelLibro in one transaction, and
 * the grid is then loaded again.
 */
#include "stock/ledger/FrmConStock.h"

#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/grid/CompanyPrint.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "stock/StockBalance.h"
#include "stock/ledger/StockLedger.h"
#include "core/ui/FormKit.h"

namespace pellavo::stock::ledger {

namespace {

const QString kScreen = QStringLiteral("FrmConStock");
const QString kCaption = QStringLiteral("Consulta de Stock");
// Compared as text in unAlimento, so the combo entry and this constant must stay the same string.
const QString kTodos = QStringLiteral("Todos...");
// Rounds to whole units when formatting: 1234.6 becomes 1,235 with the locale's grouping mark.
const QString kEntero = QStringLiteral("#,##0");
const QString kImporte = QStringLiteral("#,##0.00");
// Turns twip lengths into pixels at 96 dpi. The division is whole, so 16740 gives 1116 and 10000
// gives 666.
constexpr int kTwips = 15;

// Cell positions of the ledger rows.
enum Col { cId = 0, cTipo, cFecha, cNumero, cDescripcion, cIngreso, cEgreso, cSaldo, cImporteAlimento };
// The list of all vouchers has no balance column, so its amount sits at index 7, the place cSaldo
// takes in the per-feed list. What cell 7 holds therefore depends on m_porAlimento.
constexpr int cImporteTodos = 7;

// A connection that is not set raises ObjectNotSet instead of dereferencing a null pointer.
// Callers ask for it inside a try block, directly or through Cargar, so the failure ends in an
// error message.
db::Connection& conexion() {
    const auto& c = G().Conexion_Principal;
    if (!c) pellavo::raise(err::ObjectNotSet);
    return *c;
}

// Reads a flag column: null, invalid and zero are false, and any other number is true, so both 1
// and -1 count as set.
bool verdadero(const QVariant& v) { return !v.isNull() && v.isValid() && v.toDouble() != 0; }

// Only null gives a blank. A stored zero gives "0", which still marks the row as having a quantity
// on that side when cargarAlimento looks for an empty cell.
QString kg(const QVariant& v) { return v.isNull() ? QString() : Format(v, kEntero); }

QString fechaTexto(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    return Format(CDate(v), QStringLiteral("dd/mm/yyyy"));
}

QDateTime fechaDe(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    return CDate(v);
}

// Kind text of a voucher from its flags.
QString tipoDe(const QVariant& compra, const QVariant& produccion, const QVariant& recuento) {
    // The order of the tests decides when several flags are set: a voucher with both compra and
    // recuento reads COMPRA. With no flag set the text is empty.
    if (verdadero(compra)) return QStringLiteral("COMPRA");
    if (verdadero(produccion)) return QStringLiteral("PRODUCCION");
    if (verdadero(recuento)) return QStringLiteral("RECUENTO");
    return {};
}

// Rows that carry no voucher: refused for delete and for opening.
bool rechazada(const QString& tipo) {
    // The kind text is the only mark of these rows, so it must be the same constant that
    // cargarAlimento writes in the cell. An empty kind, as the child lines of a voucher have, is
    // accepted.
    return tipo == kConsumo || tipo == kSaldoAnterior || tipo == kMezcla || tipo == kComposicion;
}

// A whole-kilogram cell read back in the locale (grouping marks accepted).
double numeroDe(const QString& texto) { return texto.isEmpty() ? 0.0 : CDbl(texto); }

}  // namespace

FrmConStock::Abridor& FrmConStock::abrirComprobante() {
    // One opener serves every instance of the form. It is built on first use and returned by
    // reference, so it can be assigned before any form exists.
    static Abridor a;
    return a;
}

FrmConStock::FrmConStock(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreen);
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(16740 / kTwips, 10000 / kTwips);
    setMinimumSize(640, 400);

    auto* root = new QVBoxLayout(this);
    auto* medio = new QHBoxLayout;
    root->addLayout(medio, 1);

    FrFiltro = new QGroupBox(QStringLiteral("Filtros"), this);
    FrFiltro->setObjectName(QStringLiteral("FrFiltro"));
    auto* fl = new QVBoxLayout(FrFiltro);
    auto* fechas = ui::nombrado(new QGroupBox(FrFiltro), "FrFechas");
    const ui::RangoFechas rango = ui::rangoFechas(fechas, new QGridLayout(fechas));
    DTdesde = rango.desde;
    DThasta = rango.hasta;
    fl->addWidget(fechas);
    ChAlim = new QCheckBox(QStringLiteral("Por Alimento"), FrFiltro);
    ChAlim->setObjectName(QStringLiteral("ChAlim"));
    fl->addWidget(ChAlim);
    GroupBox2 = new QGroupBox(FrFiltro);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* g2 = new QVBoxLayout(GroupBox2);
    CmbAlimentos = new QComboBox(GroupBox2);
    CmbAlimentos->setObjectName(QStringLiteral("CmbAlimentos"));
    CmbAlimentos->setMinimumWidth(160);
    g2->addWidget(CmbAlimentos);
    ChConsu = new QCheckBox(QStringLiteral("Incluir Consumos"), GroupBox2);
    ChConsu->setObjectName(QStringLiteral("ChConsu"));
    g2->addWidget(ChConsu);
    fl->addWidget(GroupBox2);
    ChExp = new QCheckBox(QStringLiteral("Expandir Resultados"), FrFiltro);
    ChExp->setObjectName(QStringLiteral("ChExp"));
    fl->addWidget(ChExp);
    CmdVer = new QPushButton(QStringLiteral("Cargar"), FrFiltro);
    CmdVer->setObjectName(QStringLiteral("CmdVer"));
    fl->addWidget(CmdVer);
    fl->addStretch(1);
    CmdEliminar = new QPushButton(QStringLiteral("Eliminar Seleccion"), FrFiltro);
    CmdEliminar->setObjectName(QStringLiteral("CmdEliminar"));
    fl->addWidget(CmdEliminar);
    // Its width, or more when the food box needs it.
    FrFiltro->setFixedWidth(std::max(2955 / kTwips, FrFiltro->minimumSizeHint().width()));
    medio->addWidget(FrFiltro);

    Report = new ui::ReportGrid(this);
    Report->setObjectName(QStringLiteral("Report"));
    // Every heading stays in sight: long descriptions are cut instead.
    Report->setFitColumnsToWidth(true);
    medio->addWidget(Report, 1);

    auto* botones = new QHBoxLayout;
    const ui::BotonesPie pie = ui::botonesPie(this, botones);
    CmdExportar = pie.exportar;
    CmdImprimir = pie.imprimir;
    cmdsalir = pie.salir;
    root->addLayout(botones);

    FrEspere = new ui::WaitFrame(this);
    FrEspere->setObjectName(QStringLiteral("FrEspere"));
    FrEspere->hide();

    // The feed group starts off, as "Por Alimento" starts unticked.
    CmbAlimentos->setEnabled(false);
    GroupBox2->setEnabled(false);

    // The check boxes are wired to clicked, which setChecked does not emit, so ticking them from
    // code does not query the database.
    connect(CmdVer, &QPushButton::clicked, this, &FrmConStock::Cargar);
    connect(ChConsu, &QCheckBox::clicked, this, &FrmConStock::Cargar);
    // activated fires only on a choice by the user, so filling the combo in Cargar_Alimentos does
    // not start a load.
    connect(CmbAlimentos, qOverload<int>(&QComboBox::activated), this, [this] { Cargar(); });
    // Ticking this box only enables the feed group. The rows on display stay as they are until the
    // next Cargar.
    connect(ChAlim, &QCheckBox::clicked, this, &FrmConStock::ChAlim_Click);
    connect(ChExp, &QCheckBox::clicked, this, &FrmConStock::ChExp_Click);
    connect(CmdEliminar, &QPushButton::clicked, this, &FrmConStock::CmdEliminar_Click);
    connect(CmdExportar, &QPushButton::clicked, this, &FrmConStock::CmdExportar_Click);
    connect(CmdImprimir, &QPushButton::clicked, this, &FrmConStock::CmdImprimir_Click);
    connect(cmdsalir, &QPushButton::clicked, this, &QDialog::reject);
    connect(Report, &ui::ReportGrid::rowDoubleClick, this, [this](int row, int) { Report_RowDblClick(row); });
    // Leaving either date loads the ledger again; the focus always leaves.
    for (ui::DatePicker* dt : {DTdesde, DThasta})
        dt->setValidateHook([this](bool&) { Cargar(); });
    vistaPrevia = [this](ui::ReportGrid& grid) { grid.printPreview(this); };
}

FrmConStock::~FrmConStock() = default;

void FrmConStock::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown. The flag keeps the dates and the chosen
    // feed when it is hidden and shown again.
    if (!m_cargado) Form_Load();
}

void FrmConStock::Form_Load() {
    // Set before the work starts, so a show event that arrives while the feed list loads cannot
    // run the load twice.
    m_cargado = true;
    Report->setAllowEdit(false);
    Report->setAllowUserGrouping(false);
    Report->setMultipleSelection(true);
    const QDate hoy = QDate::currentDate();
    // Both ends count, so the first period covers eight days: on the 10th it runs from the 3rd to
    // the 10th. The ledger itself is not loaded here.
    DTdesde->setValue(hoy.addDays(-7));
    DThasta->setValue(hoy);
    Cargar_Alimentos();
}

void FrmConStock::Cargar_Alimentos() {
    try {
        auto rs = conexion().open(QStringLiteral("select id, descripcion from alimentos order by descripcion"), {},
                                  db::LockType::ReadOnly);
        // Cleared only once the query has opened, so a failed query leaves the previous list in
        // place.
        CmbAlimentos->clear();
        if (rs->eof()) {
            // Carries no id, and so does the entry for all feeds below. unAlimento tests for that,
            // so neither can be taken for a feed.
            CmbAlimentos->addItem(QStringLiteral("No Existen Alimentos"), QVariant());
            CmbAlimentos->setCurrentIndex(0);
            return;
        }
        CmbAlimentos->addItem(kTodos, QVariant());
        for (; !rs->eof(); rs->moveNext()) CmbAlimentos->addItem(rs->value(1).toString(), rs->value(0));
        CmbAlimentos->setCurrentIndex(0);
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("Cargar_Alimentos"), QStringLiteral("FrmAuditoria")), this);
    }
}

// Sets the three kind flags that cargarAlimento depends on, so it has to run before it for the
// same id. An error is shown here and not passed on to Cargar.
void FrmConStock::Consultar_Alimento(qint64 id) {
    try {
        auto rs = conexion().open(QStringLiteral("select alimento, Concentrado, Mezcla from alimentos where id = ?"),
                                  {id}, db::LockType::ReadOnly);
        if (rs->eof()) return;
        if (verdadero(rs->value(0))) {
            Es_Alimento = true;
            Es_Concentrado = false;
            Es_Mezcla = false;
        } else {
            Es_Alimento = false;
            Es_Concentrado = verdadero(rs->value(1));
            // A mix is a special case of a concentrate: with alimento 0, Concentrado 1 and Mezcla
            // 1 both flags end up true. Code that tells them apart must therefore test Es_Mezcla
            // first.
            Es_Mezcla = Es_Concentrado && verdadero(rs->value(2));
        }
    } catch (const VbError& e) {
        ErrorMessage m = errorEnFormulario(e, QStringLiteral("Consultar_Alimento"), kScreen);
        m.title = QStringLiteral("Error en Consultar Alimento");
        ui::showError(m, this);
    }
}

// Replaces any sort in use with one by the given item index. An index that matches no column
// leaves the grid with no sort column.
void FrmConStock::Arrange(int column) {
    Report->clearSortColumns();
    if (ui::ReportColumn* c = Report->columnByItemIndex(column)) Report->addSortColumn(c, true);
    Report->populate();
}

void FrmConStock::ChAlim_Click() {
    CmbAlimentos->setEnabled(ChAlim->isChecked());
    GroupBox2->setEnabled(ChAlim->isChecked());
}

// Acts on the rows already loaded. Cargar applies the same choice again after each load, because
// new records replace the old ones.
void FrmConStock::ChExp_Click() {
    if (ChExp->isChecked()) Report->expandAll();
    else Report->collapseAll();
}

bool FrmConStock::unAlimento() const {
    const QString t = CmbAlimentos->currentText();
    // All the conditions must hold for the per-feed list. The text test turns away the entry for
    // all feeds, and the id test also turns away the placeholder shown when there are no feeds.
    return ChAlim->isChecked() && !t.isEmpty() && t != kTodos && CmbAlimentos->currentData().isValid();
}

// Starts from an empty grid each time, because the two lists differ in their columns from index 7
// on. The seven common columns come first, then the chosen branch adds its own before its rows.
void FrmConStock::Cargar() {
    Report->clearColumns();
    Report->clearRecords();
    Report->clearSortColumns();
    struct Def {
        const char* caption;
        int width;
        bool right;
    };
    // The place in this array becomes the column's item index, so the order must follow the Col
    // positions up to cEgreso.
    const Def cols[] = {{"Id", 40, false},        {"Tipo", 60, false},      {"Fecha", 40, false},
                        {"Numreo", 60, false},    {"Descripcion", 60, false}, {"Ingreso Kg", 75, true},
                        {"Egreso Kg", 75, true}};
    auto columna = [&](int i, const QString& caption, int width, bool right) {
        ui::ReportColumn* c = Report->addColumn(i, caption, width, true);
        c->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        c->setEditable(false);
        // Room for the captions of the quantity columns.
        if (right) c->setWidth(std::max(width, 85));
        return c;
    };
    {
        ui::ReportGrid::UpdateScope batch(*Report);
        for (int i = 0; i < 7; ++i) columna(i, QLatin1String(cols[i].caption), cols[i].width, cols[i].right);
        // Hidden from the user but still filled, since delete and double click take the voucher id
        // from this cell.
        Report->column(cId)->setVisible(false);
        Report->column(cTipo)->setTreeColumn(true);
    }
    const QDate desde = DTdesde->value();
    const QDate hasta = DThasta->value();
    // Kept for as long as these rows are on display. CmdEliminar_Click needs to know how the rows
    // were built, not what the filters say by then.
    m_porAlimento = unAlimento();
    FrEspere->setCaption(ui::WaitFrame::defaultCaption());
    FrEspere->setValue(0);
    FrEspere->showInFront();
    ui::letScreensBreathe();
    try {
        if (m_porAlimento) {
            const qint64 id = CmbAlimentos->currentData().toLongLong();
            // Must come before cargarAlimento, which picks the opening balance and the mix trips
            // from the flags set here.
            Consultar_Alimento(id);
            {
                ui::ReportGrid::UpdateScope batch(*Report);
                // The balance takes index 7 and the amount index 8, matching cSaldo and
                // cImporteAlimento in the rows that cargarAlimento builds.
                columna(cSaldo, QStringLiteral("Saldo "), 40, true);
                columna(cImporteAlimento, QStringLiteral("Importe $"), 40, true);
            }
            cargarAlimento(desde, hasta, id);
        } else {
            columna(cImporteTodos, QStringLiteral("Importe $"), 40, true);
            cargarTodos(desde, hasta);
        }
    } catch (const VbError& e) {
        // Rows added before the failure stay in the grid and are drawn. The wait frame is hidden
        // before the message so that it does not stay up behind it.
        Report->populate();
        FrEspere->hide();
        ui::showError(errorEnFormulario(e, QStringLiteral("Cargar"), kScreen), this);
        return;
    }
    FrEspere->hide();
    Report->populate();
    Report->setShowFooter(true);
    if (ChExp->isChecked()) Report->expandAll();
    else Report->collapseAll();
}

namespace {

// The period's voucher lines (of one feed or all), in date order, the lines
// of one voucher together.
std::unique_ptr<db::Recordset> lineasDelPeriodo(const QDate& desde, const QDate& hasta,
                                                const std::optional<qint64>& idAlim) {
    // The range runs from midnight of the first day up to, but not including, midnight after the
    // last. From 1 to 3 March the limit is 4 March 00:00, so a voucher of 3 March 18:30 is in. A
    // last date earlier than the first matches nothing.
    db::Params p{QDateTime(desde, QTime(0, 0)), QDateTime(hasta.addDays(1), QTime(0, 0))};
    QString filtro;
    if (idAlim) {
        filtro = QStringLiteral(" and d.id_alim = ? ");
        // Parameters are matched by position: the feed's mark comes after the two dates in the
        // text, so its value is added last.
        p << *idAlim;
    }
    // Callers read the columns by number, so a new one belongs at the end of the list. The join
    // leaves out vouchers that have no lines, and with a feed given only that feed's lines come
    // back.
    return conexion().open(
        QStringLiteral("select m.id, m.compra, m.produccion, m.recuento, m.Fecha, m.N_operacion, m.descripcion, "
                       "m.ingreso, m.egreso, m.totkg, m.totpre, d.Nombre, d.cantidad, d.precio_uni, d.total, "
                       "d.id_linea from movimientos_stock m, detalle_movimiento_stock d where m.id = d.id and "
                       "m.fecha >= ? and m.fecha < ? ") +
            filtro + QStringLiteral(" order by m.fecha, m.id, d.id_linea"),
        p, db::LockType::ReadOnly);
}

}  // namespace

// Walks the joined rows once and opens a new parent record each time the voucher id changes. This
// relies on the query keeping the lines of a voucher together; otherwise the same voucher would
// appear more than once.
void FrmConStock::cargarTodos(const QDate& desde, const QDate& hasta) {
    auto rs = lineasDelPeriodo(desde, hasta, std::nullopt);
    qint64 anterior = 0;
    // Lets the first row open a voucher even if its id equals the 0 that anterior starts with.
    bool primero = true;
    ui::ReportRecord* comprobante = nullptr;
    int n = 0;
    for (; !rs->eof(); rs->moveNext()) {
        const qint64 id = rs->value(0).toLongLong();
        const bool ingreso = verdadero(rs->value(7));
        // Ingreso wins if both flags are set. With neither set, both quantity cells stay blank.
        const bool egreso = !ingreso && verdadero(rs->value(8));
        if (primero || id != anterior) {
            primero = false;
            anterior = id;
            // The voucher's columns repeat on each of its lines, so they are read from the first.
            // Its total goes through kgDelComprobante because it may be stored as text ending in
            // Kg; text that cannot be read as a number is shown as stored.
            comprobante = Report->addRecord(
                {id, tipoDe(rs->value(1), rs->value(2), rs->value(3)), fechaTexto(rs->value(4)),
                 rs->value(5).toString(), rs->value(6).toString(), ingreso ? kgDelComprobante(rs->value(9)) : QString(),
                 egreso ? kgDelComprobante(rs->value(9)) : QString(), Format(rs->value(10), kImporte)});
        }
        // The child repeats the voucher id, so opening a line opens its voucher. Its empty kind
        // cell tells the delete that it is a line and not the voucher.
        ui::ReportRecord* linea =
            comprobante->addChild({id, QString(), QString(), QString(), rs->value(11).toString(),
                                   ingreso ? kg(rs->value(12)) : QString(), egreso ? kg(rs->value(12)) : QString(),
                                   Format(rs->value(14), kImporte)});
        // The line number has no column; the tag is where the delete finds it.
        linea->setTag(rs->value(15));
        if (++n % 1000 == 0) FrEspere->setValue(n);
    }
}

// Collects rows from up to three sources (voucher lines, mix trips, consumption), sorts them by
// date and only then works out the balance, which depends on the final order. Needs the kind flags
// already set and the nine columns already added.
void FrmConStock::cargarAlimento(const QDate& desde, const QDate& hasta, qint64 idAlim) {
    // One row waiting to be sorted. celdas follows the Col positions with the balance left blank
    // until later, idLinea stays invalid for rows that come from trips, and hijos is filled only
    // for mixes.
    struct Fila {
        QDateTime fecha;
        QVariantList celdas;
        QVariant idLinea;
        std::vector<QVariantList> hijos;
    };
    std::vector<Fila> filas;
    const bool consumos = ChConsu->isChecked();
    // Stays 0 unless consumption is included. Without it the balance column shows the net movement
    // of the period and not the stock on hand.
    double saldoInicial = 0;
    if (consumos) {
        if (Es_Alimento || Es_Concentrado) {
            double precio = 0;
            const QString tope = Format(desde, QStringLiteral("dd/mm/yyyy"));
            // The feed id goes in a different argument for each kind, with 0 in the other two. The
            // mix is tested before the plain concentrate because a mix has both flags set.
            if (Es_Alimento)
                Comprobar_Stock(conexion(), double(idAlim), 0, 0, saldoInicial, tope, precio, false);
            else if (Es_Mezcla)
                Comprobar_Stock(conexion(), 0, 0, double(idAlim), saldoInicial, tope, precio, false);
            else
                Comprobar_Stock(conexion(), 0, double(idAlim), 0, saldoInicial, tope, precio, false);
        }
    }

    {
        auto rs = lineasDelPeriodo(desde, hasta, idAlim);
        for (; !rs->eof(); rs->moveNext()) {
            const bool ingreso = verdadero(rs->value(7));
            const bool egreso = !ingreso && verdadero(rs->value(8));
            // The description cell takes the line's own name and not the voucher's description,
            // and the amount is the line's total.
            filas.push_back({fechaDe(rs->value(4)),
                             {rs->value(0), tipoDe(rs->value(1), rs->value(2), rs->value(3)), fechaTexto(rs->value(4)),
                              rs->value(5).toString(), rs->value(11).toString(),
                              ingreso ? kg(rs->value(12)) : QString(), egreso ? kg(rs->value(12)) : QString(),
                              QString(), Format(rs->value(14), kImporte)},
                             rs->value(15),
                             {}});
        }
    }
    // The same day limits as in lineasDelPeriodo, so trips and vouchers cover the same period. The
    // feed id is appended for the third mark of each query below.
    const db::Params periodo{QDateTime(desde, QTime(0, 0)), QDateTime(hasta.addDays(1), QTime(0, 0))};
    if (Es_Mezcla) {
        // The loads of every mix trip of the period in one query.
        std::unordered_map<qint64, std::vector<QVariantList>> cargas;
        {
            // Its filter on period, recipe and turno has to match the trip query below, or loads
            // would be read for trips that are not listed. The order by hour carries over to the
            // children of each trip.
            auto rs = conexion().open(
                QStringLiteral("select c.id_viaje, c.descripcion, c.Kg_Real, c.Hora from lectura_carga c, "
                               "lectura_viajes v where c.id_viaje = v.id and v.fecha >= ? and v.fecha < ? and "
                               "v.id_receta = ? and v.turno = 99 order by c.id_viaje, c.hora"),
                periodo + db::Params{idAlim}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                const QVariant hora = rs->value(3);
                const QString h = hora.isNull() ? QString() : CDate(hora).time().toString(QStringLiteral("HH:mm:ss"));
                // A load shows its time of day in the date cell and its kilograms in the Ingreso
                // cell. As a child row it does not count in the balance.
                cargas[rs->value(0).toLongLong()].push_back({rs->value(0), kComposicion, h, QString(),
                                                             rs->value(1).toString(), kg(rs->value(2)), QString(),
                                                             QString(), QString()});
            }
        }
        auto rs = conexion().open(QStringLiteral("select id, Fecha, des_receta, Kg_tot_Real from Lectura_viajes "
                                                 "where fecha >= ? and fecha < ? and id_receta = ? and turno = 99 "
                                                 "order by fecha"),
                                  periodo + db::Params{idAlim}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            // A mix made counts as stock coming in. The Id cell holds a trip id here, not a
            // voucher id, so rechazada must keep refusing this kind for delete and opening.
            Fila f{fechaDe(rs->value(1)),
                   {rs->value(0), kMezcla, fechaTexto(rs->value(1)), QString(), rs->value(2).toString(),
                    kg(rs->value(3)), QString(), QString(), QString()},
                   {},
                   {}};
            // A trip with no loads is still listed, just without children.
            if (auto it = cargas.find(rs->value(0).toLongLong()); it != cargas.end()) f.hijos = it->second;
            filas.push_back(std::move(f));
        }
    }
    if (consumos) {
        // Gives one outgoing row for each load of the feed, so a trip that loads it twice gives
        // two rows. The Id cell holds the trip's id, which is why rows of this kind are refused
        // for delete and opening.
        auto rs = conexion().open(QStringLiteral("select m.id, m.Fecha, d.descripcion, d.Kg_Real from Lectura_viajes m, "
                                                 "lectura_carga d where m.id = d.id_viaje and m.fecha >= ? and "
                                                 "m.fecha < ? and d.id_alim = ? order by m.fecha"),
                                  periodo + db::Params{idAlim}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            filas.push_back({fechaDe(rs->value(1)),
                             {rs->value(0), kConsumo, fechaTexto(rs->value(1)), QString(), rs->value(2).toString(),
                              QString(), kg(rs->value(3)), QString(), QString()},
                             {},
                             {}});
    }
    // Date order; rows of one day keep the order they were read in.
    std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) { return a.fecha < b.fecha; });

    // The running balance adds the whole kilograms shown.
    double saldo = saldoInicial, entradas = 0, salidas = 0;
    // Added straight to the grid ahead of the sorted rows, so it stays on top and does not count
    // in the totals of kilograms in and out.
    if (consumos)
        Report->addRecord({QVariant(), kSaldoAnterior, 0, QString(), QString(), QString(), QString(),
                           Format(saldoInicial, kEntero), QString()});
    const QColor gris(192, 192, 192);
    int n = 0;
    for (Fila& f : filas) {
        const QString ing = f.celdas[cIngreso].toString();
        // The filled cell decides the direction, and a blank pair changes nothing. From an opening
        // 100, a row with 1,500 in gives 1,600 and a following one with 200 out gives 1,400.
        if (!ing.isEmpty()) {
            // Adds the rounded text and not the stored value, so the column adds up as displayed:
            // two entries of 10.4 kg show as 10 each and add 20, not 21.
            saldo += numeroDe(ing);
            entradas += numeroDe(ing);
        } else {
            const double e = numeroDe(f.celdas[cEgreso].toString());
            saldo -= e;
            salidas += e;
        }
        f.celdas[cSaldo] = Format(saldo, kEntero);
        ui::ReportRecord* r = Report->addRecord(f.celdas);
        r->setTag(f.idLinea);
        for (const QVariantList& h : f.hijos) {
            ui::ReportRecord* c = r->addChild(h);
            // With nine columns the last index is 9 - 4 = 5, so the grey runs through the Ingreso
            // cell and leaves Egreso, Saldo and Importe as they are. The second test stops at the
            // cells the record really has.
            for (int i = 0; i <= Report->columnCount() - 4 && i < c->itemCount(); ++i) c->item(i)->setBackColor(gris);
        }
        if (++n % 1000 == 0) FrEspere->setValue(n);
    }
    // The column pointer is used unchecked, so the column must already be in the grid when this
    // runs.
    auto pie = [&](int col, double v) {
        ui::ReportColumn* c = Report->columnByItemIndex(col);
        c->setFooterText(Format(v, kEntero));
        c->setFooterAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    // The three footers agree with each other: the opening balance plus the kilograms in, less
    // those out, gives the closing balance. With no rows the last one shows the opening balance.
    pie(cIngreso, entradas);
    pie(cEgreso, salidas);
    pie(cSaldo, saldo);
}

void FrmConStock::CmdEliminar_Click() {
    if (ui::MsgBox(QStringLiteral("Desea eliminar los registros Seleccionados "), ui::Buttons::YesNo,
                   ui::Icon::Question, QStringLiteral("Eliminar"), this) != ui::Answer::Yes)
        return;
    // What to delete, in display order; refused rows are told one by one.
    std::vector<Borrado> borrados;
    for (int i : Report->selectedRows()) {
        const ui::ReportRow row = Report->row(i);
        const ui::ReportRecord* rec = row.record();
        if (!rec) continue;
        const QString tipo = rec->text(cTipo);
        if (rechazada(tipo)) {
            ui::MsgBox(QStringLiteral("No puede eliminar un consumo o el ''Saldo anterior a las fechas''"),
                       ui::Buttons::Ok, ui::Icon::Exclamation, QString(), this);
            continue;
        }
        const qint64 id = rec->item(cId)->value().toLongLong();
        // In the list of all vouchers a kind text marks a voucher header; in the per-feed list the
        // lines carry one too. A COMPRA row therefore deletes the whole voucher in the first list
        // and just that line in the second.
        if (!m_porAlimento && !tipo.isEmpty())
            borrados.push_back({Borrado::Clase::Comprobante, id, 0});
        else
            borrados.push_back({Borrado::Clase::Linea, id, rec->tag().toLongLong()});
    }
    // A line whose voucher goes in the same delete goes with it.
    std::erase_if(borrados, [&](const Borrado& b) {
        // If both reached eliminarDelLibro, the one handled second could find nothing left to
        // delete, and that rolls back the whole selection.
        return b.clase == Borrado::Clase::Linea &&
               std::any_of(borrados.begin(), borrados.end(), [&](const Borrado& o) {
                   return o.clase == Borrado::Clase::Comprobante && o.idComprobante == b.idComprobante;
               });
    });
    try {
        // Runs as one transaction: the first row that removes nothing undoes the rest and is named
        // in r.fallido. That case comes back as a result and not as an exception.
        const ResultadoBorrado r = eliminarDelLibro(conexion(), borrados);
        if (!r.ok()) {
            ui::MsgBox(QStringLiteral("No se encontró ") + r.fallido +
                           QStringLiteral(" en la base de datos (ya fue eliminado o modificado). No se eliminó ningún "
                                          "registro."),
                       ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Eliminar"), this);
        }
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("CmdEliminar_Click"), kScreen), this);
        // After a database error the grid and its selection are left alone. A row that was not
        // found does reach the reload below, which brings the list up to date.
        return;
    }
    Cargar();
}

void FrmConStock::Report_RowDblClick(int row) {
    try {
        const ui::ReportRow r = Report->row(row);
        const ui::ReportRecord* rec = r.record();
        if (!rec) return;
        if (rechazada(rec->text(cTipo))) {
            ui::MsgBox(QStringLiteral("No puede modificar un consumo o el ''Saldo anterior a las fechas''"),
                       ui::Buttons::Ok, ui::Icon::Exclamation, QString(), this);
            return;
        }
        // The direction comes from the cell and not from the voucher's flags: any text there, even
        // 0, means stock-in, and a blank means stock-out.
        const bool ingreso = !rec->text(cIngreso).isEmpty();
        const qint64 id = rec->item(cId)->value().toLongLong();
        // Calling an empty std::function would throw bad_function_call, which the VbError handler
        // does not catch.
        if (!abrirComprobante()) {
            ui::MsgBox(ui::kScreenNotAvailable, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, this);
            return;
        }
        // The voucher screen is modal, so the reload below runs after it closes and shows the
        // corrected figures. That reload clears the records, so rec must not be used after it.
        abrirComprobante()(this, ingreso, id);
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("Report_RowDblClick"), kScreen), this);
        return;
    }
    Cargar();
}

void FrmConStock::CmdExportar_Click() {
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the cursor however the block ends. On an exception it is destroyed before the
        // handler runs, so the error message appears with the normal cursor.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        ui::exportarGrilla(*Report, m_exportPath, QStringLiteral("Consulta de Stock.xlsx"), this);
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("CmdExportar_Click"), QStringLiteral("FrmAuditoria")), this);
    }
}

void FrmConStock::CmdImprimir_Click() {
    try {
        ui::prepararImpresion(*Report, kCaption);
        // An empty function skips the preview, but the grid has already been prepared for printing
        // by then.
        if (vistaPrevia) vistaPrevia(*Report);
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("CmdImprimir_Click"), QStringLiteral("FrmAuditoria")), this);
    }
}

}  // namespace pellavo::stock::ledger

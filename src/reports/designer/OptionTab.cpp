/*
 * Edits one option of a report on a tab: its name, main SQL, filters, grouping, totals, chart and
 * sub query. An Opcion goes into the widgets through mostrar() and is read back by opcion(); the
 * two SQL texts have no box of their own and live in m_sql and m_subSql. Editing the main SQL
 * lists its columns through ReadOnlySql, rebuilds the X list, the totals and the grouping grid,
 * and puts back the earlier choices by column name. Filters are set by hand or with a floating
 * picker that marks a piece of the text after "where"; m_rowSel holds the filter row the picker
 * works for.
 */
#include "reports/designer/OptionTab.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QTextCursor>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

#include "core/Globals.h"
#include "core/db/ReadOnly.h"
#include "core/ui/DraggableFrame.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "reports/designer/FrmSQL.h"
#include "reports/designer/ReadOnlySql.h"

namespace pellavo::reports {

namespace {

// Icon ids of the filter grid's in-cell buttons.
constexpr int kIcoReemplazo = 2;
constexpr int kIcoSqlCarga = 45;
constexpr int kIcoElim = 76;

const QString kForm = QStringLiteral("FrmCreacion");
// The row buttons' messages name the trip window, as they always have.
const QString kFormFilas = QStringLiteral("FrmViajes");

// Shown by abrirSelector() when the main SQL has no "where" to pick from.
const QString kSinWhere = QStringLiteral("la consulta no posee filtros, agrege la clausula where a la misma");
const QString kSinReemplazo =
    QStringLiteral("Advertencia no se encontro la informacion de reemplazo para este filtro en la consulta sql");
const QString kTituloReemplazo = QStringLiteral("Advertencia de reemplazo");

// A missing record, a missing item and a null value all come back as an empty string, so callers
// can read a cell without checking first.
QString texto(const ui::ReportRecord* rec, int item) {
    const ui::ReportItem* it = rec ? rec->itemOrNull(item) : nullptr;
    if (!it || it->value().isNull()) return {};
    return it->value().toString();
}

// A failure of the SQL the user typed: the read-only refusal with its own
// text, anything else as the procedure's error.
void informar(const VbError& e, const QString& proc, QWidget* parent) {
    // The refusal's description is shown as it stands; other errors go out with the procedure and
    // form name.
    if (e.number() == err::ReadOnlyRefused)
        ui::MsgBox(e.description(), ui::Buttons::Ok, ui::Icon::Critical, ui::kDefaultTitle, parent);
    else
        ui::showError(e, proc, kForm, parent);
}

QGroupBox* grupo(const QString& titulo, QWidget* parent) {
    auto* g = new QGroupBox(titulo, parent);
    return g;
}

}  // namespace

// The date delimiter is tested before the quote, so a text holding both is a date. With "#" as
// delimiter, #01/02/2024# gives Fecha, 'ABC' gives Texto and 15 gives Numerico, which is also the
// result for an empty text. The isEmpty() test is needed because a QString contains the empty
// string: without it, an unset delimiter would turn every text into Fecha.
QString tipoDeReemplazo(const QString& texto, const QString& delimitadorFecha) {
    if (!delimitadorFecha.isEmpty() && texto.contains(delimitadorFecha)) return QStringLiteral("Fecha");
    if (texto.contains(QLatin1Char('\''))) return QStringLiteral("Texto");
    return QStringLiteral("Numerico");
}

// ---------------------------------------------------------------- layout

OptionTab::OptionTab(int indice, QWidget* parent) : QWidget(parent), m_indice(indice) {
    setObjectName(QStringLiteral("Op1_%1").arg(indice));
    buildLayout();
    // Must follow buildLayout(), as it writes into the widgets created there.
    limpiar();
}

OptionTab::~OptionTab() = default;

QGroupBox* OptionTab::frReemp() const { return m_frReemp; }

// Builds the widgets first and connects the signals last. The totals grid gets its fixed columns
// here once; the filter grid and the grouping grid get theirs whenever an option is shown.
void OptionTab::buildLayout() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(6);

    // Name and main SQL.
    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Nombre de Opcion:"), this));
    m_txtNomOp = new QLineEdit(this);
    m_txtNomOp->setObjectName(QStringLiteral("TxtNomOp"));
    cabecera->addWidget(m_txtNomOp, 1);
    cabecera->addSpacing(20);
    cabecera->addWidget(new QLabel(QStringLiteral("Conulta SQL de la Opcion"), this));
    m_cmdProbar1 = new QPushButton(QStringLiteral("Editar SQL..."), this);
    m_cmdProbar1->setObjectName(QStringLiteral("CmdProbar1"));
    m_cmdProbar1->setToolTip(QStringLiteral("Editar y probar la consulta de la opción"));
    cabecera->addWidget(m_cmdProbar1);
    root->addLayout(cabecera);

    auto* cuerpo = new QHBoxLayout;
    cuerpo->setSpacing(8);
    auto* izquierda = new QVBoxLayout;
    auto* derecha = new QVBoxLayout;
    cuerpo->addLayout(izquierda, 3);
    cuerpo->addLayout(derecha, 2);
    root->addLayout(cuerpo, 1);

    // Filters.
    QGroupBox* frFiltros = grupo(QStringLiteral("Filtros"), this);
    auto* filtros = new QHBoxLayout(frFiltros);
    m_reportF1 = new ui::ReportGrid(frFiltros);
    m_reportF1->setObjectName(QStringLiteral("ReportF1"));
    m_reportF1->setAllowUserGrouping(false);
    m_reportF1->setHeaderMenuEnabled(false);
    // The theme icon is used when the desktop theme has it; otherwise the program's own edit icon
    // takes its place.
    m_reportF1->setIcon(kIcoReemplazo, QIcon::fromTheme(QStringLiteral("edit-select-text"),
                                                        ui::programIcon(ui::ImageSet::Row, ui::rowicon::Edit)));
    m_reportF1->setIcon(kIcoSqlCarga, QIcon::fromTheme(QStringLiteral("server-database"),
                                                       ui::programIcon(ui::ImageSet::Row, ui::rowicon::Edit)));
    m_reportF1->setIcon(kIcoElim, ui::programIcon(ui::ImageSet::Row, ui::rowicon::Delete));
    filtros->addWidget(m_reportF1, 1);
    auto* flechas = new QVBoxLayout;
    m_cmdUp = new QPushButton(frFiltros);
    m_cmdUp->setObjectName(QStringLiteral("CmdUp"));
    m_cmdUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    m_cmdUp->setToolTip(QStringLiteral("Subir el filtro"));
    m_cmdDown = new QPushButton(frFiltros);
    m_cmdDown->setObjectName(QStringLiteral("CmdDown"));
    m_cmdDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    m_cmdDown->setToolTip(QStringLiteral("Bajar el filtro"));
    for (QPushButton* b : {m_cmdUp, m_cmdDown}) b->setFixedSize(32, 32);
    flechas->addStretch(1);
    flechas->addWidget(m_cmdUp);
    flechas->addWidget(m_cmdDown);
    flechas->addStretch(1);
    filtros->addLayout(flechas);
    izquierda->addWidget(frFiltros, 3);

    // Grouping.
    QGroupBox* frAgrupa = grupo(QStringLiteral("Agrupar filas cuando se repitan las siguientes columnas:"), this);
    auto* agrupa = new QVBoxLayout(frAgrupa);
    m_chAgru = new QCheckBox(QStringLiteral("Agrupar"), frAgrupa);
    m_chAgru->setObjectName(QStringLiteral("CHAgru"));
    agrupa->addWidget(m_chAgru);
    m_reportA = new ui::ReportGrid(frAgrupa);
    m_reportA->setObjectName(QStringLiteral("ReportA"));
    m_reportA->setAllowUserGrouping(false);
    m_reportA->setHeaderMenuEnabled(false);
    m_reportA->setAutoColumnSizing(false);
    m_reportA->setMinimumHeight(90);
    agrupa->addWidget(m_reportA, 1);
    izquierda->addWidget(frAgrupa, 1);

    // Totals and chart.
    QGroupBox* frTotal = grupo(QStringLiteral("Totalizar Automaticamente:"), this);
    auto* total = new QGridLayout(frTotal);
    total->addWidget(new QLabel(QStringLiteral("Columna X:"), frTotal), 0, 0);
    m_cmbOrd = new QComboBox(frTotal);
    m_cmbOrd->setObjectName(QStringLiteral("CmbOrd"));
    // The box is editable so that it can show an X column missing from the list. NoInsert keeps a
    // typed text from becoming an entry on Enter, so the list stays as mostrarColumnas() filled
    // it; opcion() still reads the typed text as the X axis.
    m_cmbOrd->setEditable(true);
    m_cmbOrd->setInsertPolicy(QComboBox::NoInsert);
    total->addWidget(m_cmbOrd, 0, 1);
    total->addWidget(new QLabel(QStringLiteral("Columna Y:"), frTotal), 1, 0, Qt::AlignTop);
    m_reportY = new ui::ReportGrid(frTotal);
    m_reportY->setObjectName(QStringLiteral("ReportY"));
    m_reportY->setAllowUserGrouping(false);
    m_reportY->setHeaderMenuEnabled(false);
    total->addWidget(m_reportY, 1, 1);
    QGroupBox* frGrafico = grupo(QStringLiteral("Graficar por las columnas seleccionadas"), frTotal);
    auto* grafico = new QHBoxLayout(frGrafico);
    grafico->addWidget(new QLabel(QStringLiteral("Tipo de Grafico:"), frGrafico));
    m_cmbTipo = new QComboBox(frGrafico);
    m_cmbTipo->setObjectName(QStringLiteral("CmbTipo"));
    // setCmbTipo() looks a saved chart type up by its exact text, so changing a word here makes
    // options saved with the old word show no type.
    m_cmbTipo->addItems({QStringLiteral("Lineas"), QStringLiteral("Barras"), QStringLiteral("Torta")});
    grafico->addWidget(m_cmbTipo, 1);
    total->addWidget(frGrafico, 2, 0, 1, 2);
    total->setColumnStretch(1, 1);
    total->setRowStretch(1, 1);
    derecha->addWidget(frTotal, 3);

    // Drill-down SQL.
    QGroupBox* frSub = grupo(QStringLiteral("Sub Consulta"), this);
    auto* sub = new QHBoxLayout(frSub);
    auto* nota = new QLabel(QStringLiteral("Al hacer doble clic sobre un ítem de la grilla, se mostrarán registros "
                                           "anidados a esta a través de la siguiente consulta SQL a proporcionar"),
                            frSub);
    nota->setWordWrap(true);
    sub->addWidget(nota, 1);
    m_cmdProbar2 = new QPushButton(QStringLiteral("Editar SQL..."), frSub);
    m_cmdProbar2->setObjectName(QStringLiteral("CmdProbar2"));
    m_cmdProbar2->setToolTip(QStringLiteral("Editar y probar la sub consulta"));
    sub->addWidget(m_cmdProbar2, 0, Qt::AlignVCenter);
    derecha->addWidget(frSub, 1);

    // The replacement-text picker: a floating frame over the tab.
    m_frReemp = new ui::DraggableFrame(QStringLiteral("Seleccione el texto a reemplazar por este filtro"), this);
    // No layout of the tab holds this frame: it floats over the other controls, and
    // mostrarSelector() sizes and centres it each time it opens.
    m_frReemp->setObjectName(QStringLiteral("FrReemp"));
    // Without a background of its own, the controls underneath could show through the frame.
    m_frReemp->setAutoFillBackground(true);
    auto* picker = new QGridLayout(m_frReemp);
    m_pushButton2 = new QPushButton(QStringLiteral("X"), m_frReemp);
    m_pushButton2->setObjectName(QStringLiteral("PushButton2"));
    m_pushButton2->setToolTip(QStringLiteral("Cerrar"));
    m_pushButton2->setFixedSize(24, 22);
    picker->addWidget(m_pushButton2, 0, 1, Qt::AlignRight);
    m_txtSql = new SqlEdit(m_frReemp);
    m_txtSql->setObjectName(QStringLiteral("TxtSql"));
    m_txtSql->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    picker->addWidget(m_txtSql, 1, 0, 1, 2);
    m_cmdSel = new QPushButton(QStringLiteral("Seleccionar"), m_frReemp);
    m_cmdSel->setObjectName(QStringLiteral("CmdSel"));
    picker->addWidget(m_cmdSel, 2, 1, Qt::AlignRight);
    picker->setRowStretch(1, 1);
    m_frReemp->resize(520, 300);
    m_frReemp->hide();

    // Has to run before the first mostrar(), which adds rows to these columns.
    armarTotales();

    connect(m_cmdUp, &QPushButton::clicked, this, &OptionTab::CmdUp_Click);
    connect(m_cmdDown, &QPushButton::clicked, this, &OptionTab::CmdDown_Click);
    connect(m_cmdSel, &QPushButton::clicked, this, &OptionTab::CmdSel_Click);
    connect(m_pushButton2, &QPushButton::clicked, this, &OptionTab::PushButton2_Click);
    connect(m_cmdProbar1, &QPushButton::clicked, this, &OptionTab::CmdProbar1_Click);
    connect(m_cmdProbar2, &QPushButton::clicked, this, &OptionTab::CmdProbar2_Click);
    // The third argument is dropped because the column is enough to tell the buttons apart: a cell
    // of the filter grid has at most one.
    connect(m_reportF1, &ui::ReportGrid::itemButtonClick, this,
            [this](int row, int column, int) { ReportF1_ItemButtonClick(row, column); });
    // Any tick or untick in the grouping grid turns grouping on; nothing
    // there turns it off.
    connect(m_reportA, &ui::ReportGrid::itemCheck, this, [this](int, int) { m_chAgru->setChecked(true); });
    // The first row of the grouping grid holds only its boxes.
    m_reportA->setValueChangingHandler([this](ui::ReportValueChange& change) {
        // Cancelling by record leaves the second row, with the operations, open for editing. The
        // count is checked first because the grid may have no records yet.
        if (change.record && m_reportA->recordCount() > 0 && change.record == m_reportA->record(0))
            change.cancel = true;
    });
}

// ---------------------------------------------------------------- grids

void OptionTab::Armar_Grilla_Filtros(int rows) {
    // Rebuilds the filter grid from nothing, with blank rows numbered 1 to `rows` in "orden".
    // Whatever the grid held is lost, so mostrar() writes the filters in afterwards.
    ui::ReportGrid* g = m_reportF1;
    {
        // The inner block closes the batch before populate() is called.
        ui::ReportGrid::UpdateScope batch(*g);
        g->clearRecords();
        g->clearSortColumns();
        g->clearColumns();
        struct Def {
            const char* caption;
            int width;
            bool editable;
        };
        // The order here must match the Col... constants, since entry i becomes column i and cells
        // are reached through those constants. A new entry also needs a higher loop bound below
        // and one more value in addRecord().
        const Def defs[] = {{"cod", 0, false},
                            {"Nombre", 100, true},
                            {"Tipo", 70, true},
                            {"Texto de Reemplazo", 145, true},
                            {"SQL de Carga", 110, true},
                            {"Elim", 34, false},
                            {"orden", 15, false}};
        // Each shown column at least as wide as its heading.
        const QFontMetrics fm(g->font());
        for (int i = 0; i < 7; ++i) {
            const QString titulo = QString::fromLatin1(defs[i].caption);
            // The "cod" and "orden" columns keep the width of the table. The others grow with
            // their heading: if "Texto de Reemplazo" measures 130 pixels, 130 + 24 = 154 beats 145
            // and the column gets 154.
            const int ancho = i == ColCod || i == ColOrden ? defs[i].width
                                                           : std::max(defs[i].width, fm.horizontalAdvance(titulo) + 24);
            ui::ReportColumn* c = g->addColumn(i, titulo, ancho, i != ColCod);
            c->setEditable(defs[i].editable);
            c->setSortable(false);
            c->setGroupable(false);
        }
        g->column(ColCod)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->column(ColCod)->setVisible(false);
        // Hidden, but in use: moverFiltro() swaps these numbers and Arrange() sorts by them.
        g->column(ColOrden)->setVisible(false);
        g->column(ColElim)->setAutoSize(false);
        g->column(ColReemplazo)->setAutoSize(false);
        // The choices are the three words tipoDeReemplazo() returns; CmdSel_Click() writes its
        // result into this column, so both lists must stay the same.
        ui::ReportColumn* tipo = g->column(ColTipo);
        for (const char* t : {"Fecha", "Texto", "Numerico"}) tipo->addChoice(QString::fromLatin1(t));
        tipo->setChoicesOnly(true);
        for (int i = 1; i <= rows; ++i) {
            // Seven values, one for each column. The last is the row's place counted from 1, which
            // moverFiltro() relies on when it refuses to move number 1 up.
            ui::ReportRecord* rec = g->addRecord({QString(), QString(), QString(), QString(), QString(), QString(), i});
            rec->item(ColReemplazo)->addButton(kIcoReemplazo);
            rec->item(ColSqlCarga)->addButton(kIcoSqlCarga);
            rec->item(ColElim)->addButton(kIcoElim);
        }
    }
    g->populate();
}

// Sets up the three columns of the totals grid and leaves it without rows; mostrarColumnas() adds
// one row for each result column.
void OptionTab::armarTotales() {
    ui::ReportGrid* g = m_reportY;
    ui::ReportGrid::UpdateScope batch(*g);
    g->clearRecords();
    g->clearColumns();
    // Each column at least as wide as its heading; the box column keeps its
    // width when the others share the room.
    const QFontMetrics fm(g->font());
    auto ancho = [&](const QString& titulo, int minimo) { return std::max(minimo, fm.horizontalAdvance(titulo) + 24); };
    ui::ReportColumn* sel = g->addColumn(0, QStringLiteral("Seleccion"), ancho(QStringLiteral("Seleccion"), 75));
    sel->setAutoSize(false);
    ui::ReportColumn* campo = g->addColumn(1, QStringLiteral("Campo"), ancho(QStringLiteral("Campo"), 100));
    ui::ReportColumn* calculo = g->addColumn(2, QStringLiteral("Calculo"), ancho(QStringLiteral("Calculo"), 100));
    // The position is not for editing; its box is.
    sel->setEditable(false);
    // The field name is the key by which CmdProbar1_Click() finds a row again after the query
    // changes, so it must not be edited.
    campo->setEditable(false);
    calculo->setEditable(true);
    for (ui::ReportColumn* c : {sel, campo, calculo}) {
        c->setSortable(false);
        c->setGroupable(false);
    }
}

// Turns the grid on its side: one grid column for each result column, and two records. Record 0
// holds the tick boxes and record 1 the operation; mostrarColumnas(), opcion() and
// CmdProbar1_Click() count on that order. Earlier ticks and operations are lost.
void OptionTab::armarAgrupa(const QStringList& columnas) {
    ui::ReportGrid* g = m_reportA;
    {
        ui::ReportGrid::UpdateScope batch(*g);
        g->clearRecords();
        g->clearColumns();
        // Each column at least as wide as its caption.
        const QFontMetrics fm(g->font());
        for (int i = 0; i < columnas.size(); ++i) {
            const QString& nombre = columnas[i];
            ui::ReportColumn* c = g->addColumn(i, nombre, std::max(50, fm.horizontalAdvance(nombre) + 24), true);
            c->setAutoSize(false);
            c->setEditable(true);
            c->setSortable(false);
            c->setGroupable(false);
            c->addChoice(QStringLiteral("Suma"), 1);
            c->addChoice(QStringLiteral("Promedia"), 2);
            c->setChoicesOnly(true);
            // Marks inside the column name steer its look: "Importe'" or "Importe^" is aligned
            // right, "~id" is hidden. The first test wins, so a name with both ' and ~ stays
            // visible. A hidden column still gets its two cells below.
            if (nombre.contains(QLatin1Char('\'')) || nombre.contains(QLatin1Char('^')))
                c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            else if (nombre.contains(QLatin1Char('~')))
                c->setVisible(false);
        }
        ui::ReportRecord* marcas = g->addRecord();
        ui::ReportRecord* operaciones = g->addRecord();
        for (int i = 0; i < columnas.size(); ++i) {
            // Cells are added in the order of the columns, so that item index i belongs to column
            // i.
            marcas->addItem(QString())->setHasCheckbox(true);
            operaciones->addItem(QString());
        }
    }
    g->populate();
}

// The X list, the totals rows and the grouping grid of a result's columns,
// all unticked and empty.
void OptionTab::llenarColumnas(const QStringList& columnas) {
    // A fresh Opcion would reset the chart type and the grouping box, so their present values are
    // copied in before it is shown.
    Opcion o;
    listarColumnas(o, columnas);
    o.tipoGrafico = m_cmbTipo->currentText();
    o.agrupar = m_chAgru->isChecked();
    mostrarColumnas(o);
}

// Shows the parts of an option that depend on the columns of its query. The lists are replaced,
// not merged, so what was ticked before is gone unless `op` carries it.
void OptionTab::mostrarColumnas(const Opcion& op) {
    m_cmbOrd->clear();
    // The column's position travels as item data; opcion() skips entries that have none.
    for (const auto& [nombre, pos] : op.columnasX) m_cmbOrd->addItem(nombre, pos);
    // Comes after the list is filled, because setCmbOrd() searches it.
    setCmbOrd(op.ejeX);

    {
        ui::ReportGrid::UpdateScope batch(*m_reportY);
        m_reportY->clearRecords();
        for (const ColumnaTotal& c : op.columnas) {
            // The values follow the columns set up in armarTotales(): position, field name,
            // calculation.
            ui::ReportRecord* rec = m_reportY->addRecord({c.idCampo, c.campo, c.calculo});
            rec->item(0)->setHasCheckbox(true);
            rec->item(0)->setChecked(c.seleccion);
            rec->item(1)->setEditable(false);
        }
    }
    m_reportY->populate();

    QStringList campos;
    for (const ColumnaAgrupa& g : op.grupos) campos << g.campo;
    // Clears both records of the grouping grid, so the ticks and operations can be written only
    // after it. Columns are built in the order of op.grupos, which is why i serves as the item
    // index.
    armarAgrupa(campos);
    for (size_t i = 0; i < op.grupos.size(); ++i) {
        m_reportA->record(0)->item(int(i))->setChecked(op.grupos[i].agrupa);
        m_reportA->record(1)->item(int(i))->setValue(op.grupos[i].operacion);
    }
    m_reportA->redraw();
    // Set after the ticks so that the option's own value stands, even if a tick written above
    // reached the itemCheck handler, which turns grouping on.
    m_chAgru->setChecked(op.agrupar);
    setCmbTipo(op.tipoGrafico);
}

void OptionTab::setCmbOrd(const QString& text) {
    // A name missing from the list gives index -1, yet the text is still shown and so survives the
    // next opcion(). The index must be set first, since changing it replaces the edit text.
    const int i = text.isEmpty() ? -1 : m_cmbOrd->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_cmbOrd->setCurrentIndex(i);
    m_cmbOrd->setEditText(text);
}

void OptionTab::setCmbTipo(const QString& text) {
    // This box is not editable, so an unknown type leaves it blank and opcion() then returns an
    // empty chart type.
    m_cmbTipo->setCurrentIndex(
        text.isEmpty() ? -1 : m_cmbTipo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// ---------------------------------------------------------------- state

void OptionTab::limpiar() { mostrar(Opcion{}); }

// Replaces everything on the tab with `op`. The picker is closed and emptied first, as its text
// and row belong to the option shown before.
void OptionTab::mostrar(const Opcion& op) {
    m_frReemp->hide();
    m_txtSql->clear();
    // With -1, CmdSel_Click() stores nothing until the picker is opened for a row again.
    m_rowSel = -1;
    m_txtNomOp->setText(op.nombre);
    m_sql = op.sql;
    m_subSql = op.subSql;

    // Leaves at least kFiltros rows, blank where there is no filter; an option with more filters
    // than that gets a row for each of them.
    Armar_Grilla_Filtros(std::max(kFiltros, int(op.filtros.size())));
    for (size_t r = 0; r < op.filtros.size(); ++r) {
        ui::ReportRecord* rec = m_reportF1->record(int(r));
        const Filtro& f = op.filtros[r];
        rec->item(ColNombre)->setValue(f.nombre);
        rec->item(ColTipo)->setValue(f.tipo);
        rec->item(ColReemplazo)->setValue(f.reemplazo);
        rec->item(ColSqlCarga)->setValue(f.sql);
    }
    m_reportF1->redraw();
    mostrarColumnas(op);
}

// Reads the tab back into an Opcion without changing it. Filters are taken by displayed row, not
// by record, so moves made with the arrows decide their order. Blank filter rows are included, so
// the list can be longer than the one passed to mostrar().
Opcion OptionTab::opcion() const {
    Opcion o;
    o.nombre = m_txtNomOp->text();
    o.sql = m_sql;
    o.subSql = m_subSql;
    for (int r = 0; r < m_reportF1->rowCount(); ++r) {
        const ui::ReportRecord* rec = m_reportF1->row(r).record();
        if (!rec) continue;
        o.filtros.push_back({texto(rec, ColNombre), texto(rec, ColTipo), texto(rec, ColReemplazo),
                             texto(rec, ColSqlCarga)});
    }
    o.tipoGrafico = m_cmbTipo->currentText();
    // Takes the edit text rather than the chosen entry, so a name that is not in the list is kept
    // too.
    o.ejeX = m_cmbOrd->currentText();
    for (int i = 0; i < m_cmbOrd->count(); ++i) {
        const QVariant pos = m_cmbOrd->itemData(i);
        if (pos.isValid()) o.columnasX.emplace_back(m_cmbOrd->itemText(i), pos.toInt());
    }
    for (int i = 0; i < m_reportY->recordCount(); ++i) {
        const ui::ReportRecord* rec = m_reportY->record(i);
        const ui::ReportItem* sel = rec->itemOrNull(0);
        o.columnas.push_back({sel ? sel->value().toInt() : 0, texto(rec, 1), texto(rec, 2), sel && sel->checked()});
    }
    o.agrupar = m_chAgru->isChecked();
    // Without both records there is nothing to read, and the option gets no grouping entries.
    if (m_reportA->recordCount() >= 2) {
        const ui::ReportRecord* marcas = m_reportA->record(0);
        const ui::ReportRecord* operaciones = m_reportA->record(1);
        for (int c = 0; c < m_reportA->columnCount(); ++c) {
            const ui::ReportColumn* col = m_reportA->column(c);
            // The cell is found through the column's item index, not its place in the grid, so
            // caption, tick and operation stay together even if columns are shown in another
            // order.
            const ui::ReportItem* marca = marcas->itemOrNull(col->itemIndex());
            o.grupos.push_back({col->caption(), marca && marca->checked(), texto(operaciones, col->itemIndex())});
        }
    }
    return o;
}

// ---------------------------------------------------------------- handlers

void OptionTab::Arrange(int column, ui::ReportGrid* grid) {
    // The selection is kept as records because sorting changes the row numbers; each record's new
    // row is looked up after the sort.
    std::vector<ui::ReportRecord*> elegidos;
    for (int r : grid->selectedRows())
        if (ui::ReportRecord* rec = grid->row(r).record()) elegidos.push_back(rec);
    ui::ReportColumn* c = grid->columnByItemIndex(column);
    // The same error number as a move past the edge, so moverFiltro() ends without a message here
    // too.
    if (!c) pellavo::raise(err::InvalidProcedureCall);
    grid->sortBy(c, true);
    bool primero = true;
    for (ui::ReportRecord* rec : elegidos) {
        ui::ReportRow row = grid->rowOfRecord(rec);
        // A record that has no row after the sort is left out of the selection.
        if (row.isNull() || row.index() < 0) continue;
        // The first record found takes the focus; the others are added to the selection after it.
        if (primero) grid->setFocusedRow(row.index());
        else row.setSelected(true);
        primero = false;
    }
    grid->redraw();
}

void OptionTab::CmdUp_Click() { moverFiltro(false); }
void OptionTab::CmdDown_Click() { moverFiltro(true); }

// The selected row changes places with its neighbour by their "orden"
// numbers; the grid is then sorted by them. The first row never goes up,
// the last never goes down.
void OptionTab::moverFiltro(bool abajo) {
    // With rows 1, 2, 3 and the second selected, moving up gives it 1 and its neighbour 2; moving
    // down gives it 3 and its neighbour 2. Rows stay where they are during the loop, and Arrange()
    // then sorts them into place and selects the moved row again.
    ui::ReportGrid* g = m_reportF1;
    try {
        const int count = g->rowCount();
        for (int i = 0; i < count; ++i) {
            const ui::ReportRow row = g->row(i);
            if (!row.selected()) continue;
            ui::ReportRecord* rec = row.record();
            const QVariant v = rec->item(ColOrden)->value();
            // A row without a number counts as the last one.
            const int n = v.isNull() || v.toString().isEmpty() ? count : v.toInt();
            if (abajo && n > 0) {
                // The neighbour is fetched before either number is written, so the error at the
                // edge leaves this pair unchanged.
                ui::ReportRecord* siguiente = g->row(i + 1).record();  // past the last: error 5
                rec->item(ColOrden)->setValue(n + 1);
                siguiente->item(ColOrden)->setValue(n);
            } else if (!abajo && n > 1) {
                ui::ReportRecord* anterior = g->row(i - 1).record();  // before the first: error 5
                rec->item(ColOrden)->setValue(n - 1);
                anterior->item(ColOrden)->setValue(n);
            }
        }
        Arrange(ColOrden, g);
    } catch (const VbError& e) {
        // Expected at the first or last row: the move ends quietly and the grid is not sorted.
        if (e.number() == err::InvalidProcedureCall) return;
        ui::showError(e, abajo ? QStringLiteral("CmdDown_Click") : QStringLiteral("CmdUp_Click"), kFormFilas, this);
    }
}

void OptionTab::ReportF1_ItemButtonClick(int row, int column) {
    ui::ReportGrid* g = m_reportF1;
    if (column == ColElim) {
        // Deleting shifts the rows below, so the other selected rows are remembered as records and
        // selected again afterwards.
        std::vector<ui::ReportRecord*> elegidos;
        for (int r : g->selectedRows())
            if (ui::ReportRecord* rec = g->row(r).record()) elegidos.push_back(rec);
        ui::ReportRecord* rec = g->row(row).record();
        if (!rec) return;
        // The clicked record must leave the list before it is removed, because the loop below
        // still uses the records in it.
        std::erase(elegidos, rec);
        g->removeRecord(rec);
        g->populate();
        for (ui::ReportRecord* e : elegidos) {
            ui::ReportRow r = g->rowOfRecord(e);
            if (!r.isNull()) r.setSelected(true);
        }
        g->redraw();
        return;
    }
    if (column == ColReemplazo) {
        abrirSelector(row);
        return;
    }
    if (column == ColSqlCarga) {
        try {
            ui::ReportItem* it = g->row(row).record()->item(ColSqlCarga);
            // The editor is modal and gives back its text as it stands at the close, whether or
            // not a test succeeded, so the cell takes that text in any case.
            const QString sql = FrmSQL::editSql(texto(it->record(), ColSqlCarga), this);
            it->setValue(sql);
            g->redraw();
        } catch (const VbError&) {
            ui::MsgBox(kSinReemplazo, ui::Buttons::Ok, ui::Icon::Exclamation, kTituloReemplazo, this);
        }
    }
}

// Opens the picker with the part of the main SQL after the first "where", in any letter case, and
// marks the row's present replacement text in it. Without a "where" there is a message and no
// picker.
void OptionTab::abrirSelector(int row) {
    const qsizetype p = m_sql.indexOf(QLatin1String("where"), 0, Qt::CaseInsensitive);
    if (p < 0) {
        ui::MsgBox(kSinWhere, ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, this);
        return;
    }
    try {
        // "where" and the one character after it are left out; a text that
        // ends with "where" has nothing to offer.
        if (p + 5 >= m_sql.size()) pellavo::raise(err::InvalidProcedureCall);
        // For "SELECT * FROM t WHERE id=5" the word starts at 16, so the box gets the text from 22
        // on: "id=5".
        m_txtSql->ponerTexto(m_sql.mid(p + 6));
        mostrarSelector();
        // Set before the search below, so when the old replacement text is not found the warning
        // appears but the picker stays open and a new choice still goes to this row.
        m_rowSel = row;
        // The box shows line ends as bare line feeds.
        QString reemplazo = texto(m_reportF1->row(row).record(), ColReemplazo);
        reemplazo.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // An empty replacement text is found at position 0, so a blank filter opens with nothing
        // marked and no warning.
        const qsizetype at = m_txtSql->toPlainText().indexOf(reemplazo);
        if (at < 0) pellavo::raise(err::InvalidProcedureCall);
        m_txtSql->setFocus();
        QTextCursor c = m_txtSql->textCursor();
        // The first call puts both ends of the selection at the start of the match; the second
        // moves one end and leaves the anchor behind.
        c.setPosition(int(at));
        c.setPosition(int(at + reemplazo.size()), QTextCursor::KeepAnchor);
        m_txtSql->setTextCursor(c);
    } catch (const VbError&) {
        ui::MsgBox(kSinReemplazo, ui::Buttons::Ok, ui::Icon::Exclamation, kTituloReemplazo, this);
    }
}

void OptionTab::mostrarSelector() {
    // Wants 520 by 300 with 20 pixels free on each side, but never goes below 200 by 150. A tab of
    // 600 by 400 gets 520 by 300 at (40, 50); one of 300 by 170 gets 260 by 150 at (20, 10).
    const QSize s(std::min(520, std::max(200, width() - 40)), std::min(300, std::max(150, height() - 40)));
    m_frReemp->resize(s);
    m_frReemp->move((width() - s.width()) / 2, (height() - s.height()) / 2);
    m_frReemp->show();
    m_frReemp->raise();
    m_frReemp->setFocus();
}

void OptionTab::CmdSel_Click() {
    const QTextCursor c = m_txtSql->textCursor();
    // With nothing marked, or a row number outside the grid, the filter is left alone and the
    // picker just closes.
    if (c.hasSelection() && m_rowSel >= 0 && m_rowSel < m_reportF1->rowCount()) {
        // Cut from the plain text because QTextCursor::selectedText() gives line breaks as the
        // Unicode paragraph separator, which would not match the SQL.
        QString s = m_txtSql->toPlainText().mid(c.selectionStart(), c.selectionEnd() - c.selectionStart());
        // The box shows line ends as bare line feeds; the replacement text
        // must match the SQL character for character.
        s.remove(QLatin1Char('\r'));
        // Reverses the change made in abrirSelector(): if the SQL uses carriage return and line
        // feed, each bare line feed becomes that pair again.
        if (m_sql.contains(QLatin1String("\r\n"))) s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        if (ui::ReportRecord* rec = m_reportF1->row(m_rowSel).record()) {
            // The type is worked out anew from the chosen text and replaces one set by hand:
            // marking 'ABC' sets Texto, marking 15 sets Numerico.
            rec->item(ColTipo)->setValue(tipoDeReemplazo(s, G().Delimitador_Fecha));
            rec->item(ColReemplazo)->setValue(s);
        }
    }
    m_frReemp->hide();
    m_reportF1->redraw();
}

// Closes without storing, so the filter keeps its type and replacement text.
void OptionTab::PushButton2_Click() { m_frReemp->hide(); }

// Rebuilds the grouping grid alone from the columns of `sql`. They are read before the grid is
// touched, so on failure the user sees the error, the grid stays as it was and the result is
// false.
bool OptionTab::Listar_Columnas(const QString& sql) {
    try {
        armarAgrupa(ReadOnlySql::forMain().columns(sql));
        return true;
    } catch (const VbError& e) {
        informar(e, QStringLiteral("Listar_Columnas"), this);
        return false;
    }
}

void OptionTab::CmdProbar1_Click() {
    try {
        // Taken before the editor opens, because llenarColumnas() clears the ticks, operations and
        // calculations that are put back below.
        m_retenido = opcion();
        m_sql = FrmSQL::editSql(m_sql, this);
        // Stored first: a text that cannot be listed stays for the next edit.
        if (m_sql.trimmed().isEmpty()) return;
        // Read before any grid is changed: if the new text fails, the grids still show the columns
        // of the earlier query.
        const QStringList columnas = ReadOnlySql::forMain().columns(m_sql);

        llenarColumnas(columnas);
        // Choices are matched by name, in exact letter case. If "Cliente" was ticked and "Importe"
        // set to Suma, and the new query returns "Importe" and "Fecha", then "Importe" gets Suma
        // back, "Fecha" starts blank and the tick of "Cliente" is dropped.
        const Opcion& h = *m_retenido;
        // Grouping choices, by column caption (every column of that caption).
        for (const ColumnaAgrupa& c : h.grupos)
            for (int k = 0; k < m_reportA->columnCount(); ++k) {
                const ui::ReportColumn* col = m_reportA->column(k);
                if (col->caption() != c.campo) continue;
                m_reportA->record(0)->item(col->itemIndex())->setChecked(c.agrupa);
                m_reportA->record(1)->item(col->itemIndex())->setValue(c.operacion);
            }
        m_reportA->redraw();
        // Totals and chart choices, by "Campo".
        for (const ColumnaTotal& c : h.columnas)
            for (int s = 0; s < m_reportY->recordCount(); ++s) {
                ui::ReportRecord* rec = m_reportY->record(s);
                if (texto(rec, 1) != c.campo) continue;
                rec->item(2)->setValue(c.calculo);
                rec->item(0)->setChecked(c.seleccion);
            }
        m_reportY->redraw();
        // An X column that left the query (or lost its plain name) goes with it.
        setCmbOrd(m_cmbOrd->findText(h.ejeX, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0 ? h.ejeX : QString());
        setCmbTipo(h.tipoGrafico);
    } catch (const VbError& e) {
        // Handled like a blank text: no message, and the grids keep their columns.
        if (e.number() == err::AdoEmptyCommand) return;
        informar(e, QStringLiteral("CmdProbar1_Click"), this);
    }
}

void OptionTab::CmdProbar2_Click() {
    try {
        // The sub query is just stored: its columns are not listed, so no grid changes.
        m_subSql = FrmSQL::editSql(m_subSql, this);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CmdProbar2_Click"), kForm, this);
    }
}

}  // namespace pellavo::reports

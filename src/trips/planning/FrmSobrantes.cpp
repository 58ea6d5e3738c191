/*
 * Fills in the leftovers editor on top of SmallEditorScreen: its columns, the checks on typed
 * values, and a panel that assigns herds to one leftover. The rows come from Leer_Sobrantes and go
 * back through Grabar_Sobrantes; in between, edits live in the EditorRow values and the grid
 * merely shows them. The pens button stores the row's key in Fila_Sobrante_Actual and opens the
 * panel, Cargar_Rodeos fills it, and PushButton1_Click finds the row again by that key and
 * replaces its herds. decorate must run after rows are added, since it gives new records their
 * button and child rows.
 */
#include "trips/planning/FrmSobrantes.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/ui/FormKit.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::planning {

namespace {

const QString k2 = QStringLiteral("#,##0.00");
const QString kNuevo = QStringLiteral("999");
const QString kMsEnCero = QStringLiteral("Los sobrantes no pueden tener MS en cero, debe definir este campo");

}  // namespace

FrmSobrantes::FrmSobrantes(QWidget* parent) : SmallEditorScreen(QStringLiteral("FrmSobrantes"), parent) {
    setFixedSize(620, 560);
    // Registers the picture for the Edit icon number, which decorate later gives to the pens
    // button of each record.
    Report->setIcon(ui::rowicon::Edit, ui::programIcon(ui::ImageSet::Row, ui::rowicon::Edit));

    FrRod = new QFrame(this);
    FrRod->setObjectName(QStringLiteral("FrRod"));
    FrRod->setFrameShape(QFrame::StyledPanel);
    auto* panel = new QVBoxLayout(FrRod);
    LblRod = new QLabel(QStringLiteral("RODEOS A ASIGNARLE AL SOBRANTE SELECCIONADO "), FrRod);
    panel->addWidget(LblRod);
    ReportC = new ui::ReportGrid(FrRod);
    ReportC->setObjectName(QStringLiteral("ReportC"));
    ReportC->setAllowUserGrouping(false);
    ReportC->setHeaderMenuEnabled(false);
    // A herd is picked by its name.
    ui::nombresEnSuLugar(ReportC);
    panel->addWidget(ReportC, 1);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    PushButton1 = new QPushButton(QStringLiteral("Asignar"), FrRod);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton2 = new QPushButton(QStringLiteral("Cancelar"), FrRod);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    for (QPushButton* b : {PushButton1, PushButton2}) {
        // In a Qt dialog an auto-default button can be pressed by Enter; switched off, Enter typed
        // in a grid cannot assign or close the panel by accident.
        b->setAutoDefault(false);
        botones->addWidget(b);
    }
    panel->addLayout(botones);
    // The panel goes in as the second item of the screen's own layout with a stretch of 1, so
    // while shown it shares the spare height with the other stretched items.
    if (auto* root = qobject_cast<QVBoxLayout*>(layout())) root->insertWidget(1, FrRod, 1);
    FrRod->hide();

    // After the editor's own handling (a new row appended, a row deleted).
    connect(Report, &ui::ReportGrid::itemButtonClick, this, [this](int row, int column, int) { onButton(row, column); });
    connect(PushButton1, &QPushButton::clicked, this, &FrmSobrantes::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &FrmSobrantes::PushButton2_Click);
}

void FrmSobrantes::Form_Load() {
    SmallEditorScreen::Form_Load();
    setWindowTitle(QStringLiteral("Sobrantes"));
    // Comes after the base class's load because decorate walks the records already in Report.
    decorate();
}

// One entry per value of Col, in the same order; the three without a caption hold the add, delete
// and pens buttons.
std::vector<FrmSobrantes::ColumnSpec> FrmSobrantes::columns() const {
    return {{QStringLiteral("ID"), 16, false, false, false},
            {QStringLiteral("Descripción"), 100, true, false, false},
            {QStringLiteral("MS"), 40, true, true, false},
            {QString(), kButtonColumnWidth, false, false, true},
            {QString(), kButtonColumnWidth, false, false, true},
            {QString(), kButtonColumnWidth, false, false, true}};
}

QVariantList FrmSobrantes::cells(const ui::EditorRow& row) const {
    const QVariant ms = row.value(SobMs);
    return {row.idText(kNuevo), row.value(SobDescripcion).toString(), ms.isNull() ? QString() : CStr(ms), QString(),
            QString(), QString()};
}

// The dry matter starts at 1 and not at 0, because editCell refuses 0. The new leftover has no
// herds yet.
QVariantList FrmSobrantes::newValues() const { return {QString(), 1.0, QVariantList()}; }

void FrmSobrantes::editCell(ui::EditorRow& row, ui::ReportValueChange& change) {
    const QString texto = change.newValue.toString();
    switch (change.column) {
    case ColDescripcion:
        // A description keeps its points.
        row.setValue(SobDescripcion, texto);
        break;
    case ColMs: {
        // A point typed is the decimal mark; what is no number counts as 0.
        const double ms = readTypedNumber(texto).value_or(0.0);
        // Text that is no number arrives here as 0 too, so both are refused: the change is
        // cancelled and the row keeps its earlier dry matter.
        if (ms == 0) {
            ui::MsgBox(kMsEnCero, ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
            change.cancel = true;
            return;
        }
        const QString mostrado = Format(ms, k2);
        change.newValue = mostrado;
        // The row takes the figure read back from the shown text, so grid and row agree: 88.456 is
        // shown as 88.46 and stored as 88.46.
        row.setValue(SobMs, CDbl(mostrado));
        break;
    }
    default:
        change.cancel = true;
    }
}

void FrmSobrantes::readRows(db::Connection& conn, ui::EditorRows& rows) {
    FrRod->hide();
    // A reload replaces the rows, so the panel is closed and its key cleared; otherwise "Asignar"
    // could act on a row from before the reload.
    Fila_Sobrante_Actual = 0;
    Leer_Sobrantes(conn, rows);
}

void FrmSobrantes::writeRows(db::Connection& conn, ui::EditorRows& rows) { Grabar_Sobrantes(conn, rows); }

void FrmSobrantes::showHerds(ui::ReportRecord* record, const ui::EditorRow& row) {
    // The old child rows go first, so the method can be called again after a new assignment
    // without doubling the herds.
    record->clearChildren();
    for (const QVariant& r : row.value(SobRodeos).toList()) {
        const QStringList p = r.toStringList();
        record->addChild({p.value(0), p.value(1)});
    }
    record->setExpanded(true);
}

void FrmSobrantes::decorate() {
    bool changed = false;
    for (int i = 0; i < Report->recordCount(); ++i) {
        ui::ReportRecord* rec = Report->record(i);
        ui::ReportItem* item = rec->itemOrNull(ColRodeos);
        const ui::EditorRow* row = rowOf(rec);
        // A record that already has a button was handled before and is skipped, which lets
        // decorate run after each added row without adding second buttons.
        if (!item || !row || item->buttonCount() > 0) continue;
        item->addButton(ui::rowicon::Edit, kButtonColumnWidth - 6);
        showHerds(rec, *row);
        changed = true;
    }
    if (changed) Report->populate();
}

void FrmSobrantes::onButton(int row, int column) {
    if (column == ColNuevo) {
        // The editor has already appended the new row by now, and it still lacks its pens button.
        decorate();
        return;
    }
    if (column != ColRodeos) return;
    const ui::EditorRow* r = rowOf(Report->row(row).record());
    if (!r) return;
    // The key is kept instead of a pointer or a row number, as rows can be added or deleted while
    // the panel is open.
    Fila_Sobrante_Actual = r->key;
    FrRod->show();
    ReportC->setFocus();
    Cargar_Rodeos();
}

void FrmSobrantes::Cargar_Rodeos() {
    try {
        ReportC->clearRecords();
        ReportC->clearColumns();
        ReportC->addColumn(0, QStringLiteral("ID_Rodeo"), 14, true)->setEditable(true);
        ReportC->addColumn(1, QStringLiteral("Descripción"), 100, true)->setEditable(false);
        for (const RodeoSobrante& h : Leer_Rodeos_Sobrante(conexionPrincipal())) {
            ui::ReportRecord* rec = ReportC->addRecord({h.id, h.descripcion});
            rec->item(0)->setHasCheckbox(true);
            rec->item(0)->setChecked(false);
        }
        ReportC->populate();
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Rodeos"), screenName(), this);
    }
}

void FrmSobrantes::PushButton1_Click() {
    // Finds nothing when the leftover was deleted while the panel was open; then the panel just
    // closes.
    ui::EditorRow* row = Filas.find(Fila_Sobrante_Actual);
    if (row) {
        QVariantList rodeos;
        for (int i = 0; i < ReportC->recordCount(); ++i) {
            const ui::ReportRecord* rec = ReportC->record(i);
            // Each herd is stored as a pair of texts, id then name, the form showHerds reads back.
            if (rec->item(0)->checked()) rodeos.append(QStringList{rec->text(0), rec->text(1)});
        }
        row->setValue(SobRodeos, rodeos);
        for (int i = 0; i < Report->recordCount(); ++i)
            if (rowOf(Report->record(i)) == row) showHerds(Report->record(i), *row);
        Report->populate();
    }
    FrRod->hide();
}

void FrmSobrantes::PushButton2_Click() { FrRod->hide(); }

}  // namespace pellavo::planning

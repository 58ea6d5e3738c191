/*
 * Keeps a grid and a working copy of rows in step, joined by the row key that each grid record
 * carries as its tag. The first showing fills both from the columns and rows a derived screen
 * supplies. Edits and row buttons then come back from the grid as handlers, which change the copy
 * as well as the grid. Writing is left to the derived screen's writeRows(), and the window is
 * accepted once that returns without raising.
 */
#include "core/ui/SmallEditorScreen.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"
#include "core/ui/FormKit.h"

namespace pellavo::ui {

namespace {

}  // namespace

// Builds only what needs nothing from the derived screen: columns() and readRows() are pure
// virtual and cannot be reached from here, so loading waits for showEvent().
SmallEditorScreen::SmallEditorScreen(const QString& screenName, QWidget* parent)
    : QDialog(parent), m_screen(screenName) {
    setObjectName(screenName);
    setWindowTitle(QStringLiteral("Agregar"));
    // Fixed size, no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(480, 340);

    auto* root = new QVBoxLayout(this);
    Report = new ReportGrid(this);
    Report->setObjectName(QStringLiteral("Report"));
    Report->setAllowUserGrouping(false);
    Report->setHeaderMenuEnabled(false);
    // The window has a fixed size: every heading and row button stays in
    // sight, a long name is cut instead, in its middle, so that names that
    // begin alike or end alike read apart.
    Report->setFitColumnsToWidth(true);
    Report->setTextElideMode(Qt::ElideMiddle);
    Report->setIcon(rowicon::Insert, programIcon(ImageSet::Row, rowicon::Insert));
    Report->setIcon(rowicon::Delete, programIcon(ImageSet::Row, rowicon::Delete));
    root->addWidget(Report, 1);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    cmdgrabar = new QPushButton(iconoTema("document-save"), QStringLiteral("Grabar"), this);
    cmdgrabar->setObjectName(QStringLiteral("cmdgrabar"));
    cmdcancelar = new QPushButton(iconoTema("dialog-cancel"), QStringLiteral("Cancelar"), this);
    cmdcancelar->setObjectName(QStringLiteral("cmdcancelar"));
    for (QPushButton* b : {cmdgrabar, cmdcancelar}) {
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed in
        // the grid could then press "Grabar".
        b->setAutoDefault(false);
        b->setMinimumWidth(100);
        botones->addWidget(b);
    }
    root->addLayout(botones);

    Report->setValueChangingHandler([this](ReportValueChange& c) { Report_ValueChanging(c); });
    connect(Report, &ReportGrid::itemButtonClick, this, [this](int row, int column, int) {
        Report_ItemButtonClick(row, column);
    });
    connect(cmdgrabar, &QPushButton::clicked, this, &SmallEditorScreen::cmdgrabar_Click);
    connect(cmdcancelar, &QPushButton::clicked, this, &SmallEditorScreen::cmdcancelar_Click);
}

void SmallEditorScreen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Hiding and showing the window again must not reload: Cargar_DATOS() empties the copy, and
    // the unsaved edits would go with it.
    if (!m_loaded) {
        m_loaded = true;
        Form_Load();
    }
}

void SmallEditorScreen::Form_Load() {
    // Set here too, so that a direct call before the first showing is not followed by a second
    // load.
    m_loaded = true;
    if (QScreen* pantalla = QGuiApplication::primaryScreen()) {
        // move() places the frame's corner, so the centring is done on the frame, title bar
        // included.
        QRect r = frameGeometry();
        r.moveCenter(pantalla->availableGeometry().center());
        move(r.topLeft());
    }
    // Tabla_Catalogo must be set before the first showing, since the caption is taken from it
    // once, here.
    setWindowTitle(QStringLiteral("Agregar ") + G().Tabla_Catalogo);
    Cargar_DATOS();
}

ReportRecord* SmallEditorScreen::addRecord(const EditorRow& row) {
    ReportRecord* rec = Report->addRecord(cells(row));
    // The key stays right when rows above are removed, which a grid position would not.
    rec->setTag(row.key);
    rec->item(addButtonColumn())->addButton(rowicon::Insert, kButtonColumnWidth - 6);
    rec->item(deleteButtonColumn())->addButton(rowicon::Delete, kButtonColumnWidth - 6);
    return rec;
}

// The pointer leads into the copy's vector: use it at once, since adding or removing a row may
// move the others.
EditorRow* SmallEditorScreen::rowOf(const ReportRecord* record) {
    return record && record->tag().isValid() ? Filas.find(record->tag().toInt()) : nullptr;
}

void SmallEditorScreen::Cargar_DATOS() {
    try {
        Report->clearRecords();
        Report->clearColumns();
        Filas.clear();
        const std::vector<ColumnSpec> specs = columns();
        for (int i = 0; i < int(specs.size()); ++i) {
            const ColumnSpec& s = specs[size_t(i)];
            ReportColumn* c = Report->addColumn(i, s.caption, s.width, !s.fixed);
            c->setEditable(s.editable);
            c->setSortable(false);
            c->setAutoSize(!s.fixed);
            c->setAlignment((s.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        columnsAdded();
        // Runs on leaving the try block, also when readRows() raises: the grid is then populated
        // with its columns before the error message appears.
        auto poblar = qScopeGuard([this] { Report->populate(); });
        readRows(conexionPrincipal(), Filas);
        for (const EditorRow& r : Filas.rows()) addRecord(r);
    } catch (const VbError& e) {
        showError(e, QStringLiteral("Cargar_DATOS"), m_screen, this);
    }
}

void SmallEditorScreen::Uno_Nuevo() {
    try {
        addRecord(Filas.addNew(newValues()));
        Report->populate();
    } catch (const VbError& e) {
        showError(e, QStringLiteral("Uno_Nuevo"), m_screen, this);
    }
}

void SmallEditorScreen::Report_ValueChanging(ReportValueChange& change) {
    EditorRow* row = rowOf(change.record);
    if (!row) {
        // A change with no row behind it would show in the grid yet never reach the save.
        change.cancel = true;
        return;
    }
    editCell(*row, change);
}

void SmallEditorScreen::Report_ItemButtonClick(int row, int column) {
    if (column == addButtonColumn()) {
        Uno_Nuevo();
        return;
    }
    if (column != deleteButtonColumn()) return;
    try {
        ReportRecord* rec = Report->row(row).record();
        if (!rec) return;
        // The copy's row goes first, while the record's tag can still name it. The key is passed
        // by value, so it outlives the row r points to.
        if (const EditorRow* r = rowOf(rec)) Filas.remove(r->key);
        Report->removeRecord(rec);
        Report->populate();
    } catch (const VbError& e) {
        showError(e, QStringLiteral("Report_ItemButtonClick"), m_screen, this);
    }
}

void SmallEditorScreen::cmdgrabar_Click() {
    // An edit still open goes into the copy first.
    cmdgrabar->setFocus();
    if (!canSave()) return;
    try {
        writeRows(conexionPrincipal(), Filas);
    } catch (const VbError& e) {
        showError(errorNumeroDescripcion(e, windowTitle()), this);
        return;
    }
    // Set before accept(), which signals the closing, so whoever listens already finds the mode.
    // After a failed save it is left untouched.
    Modo_Cierre = QStringLiteral("grabar");
    accept();
}

void SmallEditorScreen::cmdcancelar_Click() {
    // Only the button comes through here: Escape and the close box go straight to QDialog's
    // reject() and leave Modo_Cierre as it was.
    Modo_Cierre = QStringLiteral("cancelar");
    reject();
}

}  // namespace pellavo::ui

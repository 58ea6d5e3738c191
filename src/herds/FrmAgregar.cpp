/*
 * Supplies what the small editor base asks for: the columns, the cells of a row, the edit rule,
 * and the read and write calls. Form_Load first resolves the global Tabla_Catalogo into m_tabla,
 * and readRows and writeRows both work from that copy, so a window loads and saves the same table.
 * When the name resolves to nothing, the base load is skipped and the dialog rejects itself.
 */
#include "herds/FrmAgregar.h"

#include <QtCore/QTimer>

#include "core/Globals.h"
#include "core/ui/Messages.h"
#include "core/ui/grid/ReportGrid.h"
#include <QtWidgets/QPushButton>
#include "herds/Catalogos.h"

namespace pellavo::herds {

FrmAgregar::FrmAgregar(QWidget* parent) : SmallEditorScreen(QStringLiteral("FrmAgregar"), parent) {}

void FrmAgregar::Form_Load() {
    m_tabla = Tabla_De_Catalogo(G().Tabla_Catalogo);
    if (m_tabla.isEmpty()) {
        setWindowTitle(QStringLiteral("Agregar ") + G().Tabla_Catalogo);
        ui::MsgBox(QStringLiteral("Esta pantalla edita las actividades, los escenarios y los turnos; no la tabla \"") +
                       G().Tabla_Catalogo + QStringLiteral("\"."),
                   ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
        // Closed once it is up (it may be opening modally right now).
        Modo_Cierre = QStringLiteral("cancelar");
        cmdgrabar->setEnabled(false);
        // A zero timeout puts the reject behind Form_Load's return; with this as its context, it
        // is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    SmallEditorScreen::Form_Load();
}

std::vector<FrmAgregar::ColumnSpec> FrmAgregar::columns() const {
    return {{QStringLiteral("ID"), 40, false, false, false},
            {QStringLiteral("Descripción"), 250, true, false, false},
            {QString(), kButtonColumnWidth, false, false, true},
            {QString(), kButtonColumnWidth, false, false, true}};
}

QVariantList FrmAgregar::cells(const ui::EditorRow& row) const {
    return {row.idText(), row.value(CatalogoDescripcion).toString(), QString(), QString()};
}

QVariantList FrmAgregar::newValues() const { return {QString()}; }

void FrmAgregar::editCell(ui::EditorRow& row, ui::ReportValueChange& change) {
    // The id and the two button cells refuse edits, leaving the description as the one field that
    // changes.
    if (change.column != ColDescripcion) {
        change.cancel = true;
        return;
    }
    // Typed as it is, points and quotes included.
    row.setValue(CatalogoDescripcion, change.newValue.toString());
}

void FrmAgregar::readRows(db::Connection& conn, ui::EditorRows& rows) { Leer_Catalogo(conn, m_tabla, rows); }

void FrmAgregar::writeRows(db::Connection& conn, ui::EditorRows& rows) { Grabar_Catalogo(conn, m_tabla, rows); }

}  // namespace pellavo::herds

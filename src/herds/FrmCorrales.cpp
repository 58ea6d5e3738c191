/*
 * Edits the pens through the small editor base, with an activity column limited to a drop-down
 * list. readRows fetches the activities first, since both the list and the names in the cells come
 * from m_actividades. A row stores the activity's id while the grid shows its name, and editCell
 * keeps the two in step. canSave stops a save while a pen has no activity.
 */
#include "herds/FrmCorrales.h"

#include "core/Globals.h"
#include "core/ui/Messages.h"
#include "core/ui/grid/ReportGrid.h"

namespace pellavo::herds {

FrmCorrales::FrmCorrales(QWidget* parent) : SmallEditorScreen(QStringLiteral("FrmCorrales"), parent) {}

std::vector<FrmCorrales::ColumnSpec> FrmCorrales::columns() const {
    // Relative widths: the name takes twice the activity's share.
    return {{QStringLiteral("ID"), 32, false, false, false},
            {QStringLiteral("Descripción"), 200, true, false, false},
            {QStringLiteral("Actividad"), 100, true, false, false},
            {QString(), kButtonColumnWidth + 30, false, true, true},
            {QString(), kButtonColumnWidth, false, false, true}};
}

void FrmCorrales::columnsAdded() {
    ui::ReportColumn* c = Report->column(ColActividad);
    // This runs more than once, when the columns are made and again from readRows, so the old
    // choices go first or they would be listed twice.
    c->clearChoices();
    for (const Actividad& a : m_actividades) c->addChoice(a.descripcion, a.id);
    c->setChoicesOnly(true);
}

// A null id and an id that no loaded activity has both give kSinActividad.
QString FrmCorrales::Buscar_Actividad(const QVariant& id) const {
    if (!id.isNull() && id.isValid())
        for (const Actividad& a : m_actividades)
            if (a.id == id.toLongLong()) return a.descripcion;
    return kSinActividad;
}

QVariantList FrmCorrales::cells(const ui::EditorRow& row) const {
    const QVariant act = row.value(CorralActividad);
    // A new row without an activity shows a blank to fill in, whereas a stored one shows
    // kSinActividad.
    const bool sinElegir = row.isNew && act.isNull();
    return {row.idText(), row.value(CorralNombre).toString(), sinElegir ? QString() : Buscar_Actividad(act),
            act.isNull() ? QString() : QString::number(act.toLongLong()), QString()};
}

QVariantList FrmCorrales::newValues() const { return {QString(), QVariant()}; }

void FrmCorrales::editCell(ui::EditorRow& row, ui::ReportValueChange& change) {
    switch (change.column) {
    case ColDescripcion:
        row.setValue(CorralNombre, change.newValue.toString());
        break;
    case ColActividad: {
        // The first activity of that name, as the list shows them.
        const int i = Report->column(ColActividad)->findChoice(change.newValue.toString());
        if (i < 0) {
            change.cancel = true;
            return;
        }
        const qint64 id = Report->column(ColActividad)->choices()[size_t(i)].data.toLongLong();
        row.setValue(CorralActividad, id);
        // The id cell beside the name is written by hand so that it follows the choice at once.
        change.record->item(ColIdActividad)->setValue(QString::number(id));
        break;
    }
    default:
        change.cancel = true;
    }
}

void FrmCorrales::readRows(db::Connection& conn, ui::EditorRows& rows) {
    m_actividades = Leer_Actividades(conn);
    // The drop-down list was made before the activities were read.
    columnsAdded();
    Leer_Corrales(conn, rows);
}

// The pen found is looked for among the grid's rows by its address, as the position on screen need
// not be its position in Filas. The focus goes to its activity cell, ready for the choice.
bool FrmCorrales::canSave() {
    const ui::EditorRow* falta = Corral_Sin_Actividad(Filas);
    if (!falta) return true;
    for (int i = 0; i < Report->rowCount(); ++i) {
        if (rowOf(Report->row(i).record()) == falta) {
            Report->clearSelection();
            Report->row(i).setSelected(true);
            Report->setFocusedRow(i, ColActividad);
            break;
        }
    }
    ui::MsgBox(QStringLiteral("Elija la actividad del corral \"") + falta->value(CorralNombre).toString() +
                   QStringLiteral("\" antes de grabar."),
               ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, this);
    return false;
}

void FrmCorrales::writeRows(db::Connection& conn, ui::EditorRows& rows) { Grabar_Corrales(conn, rows); }

}  // namespace pellavo::herds

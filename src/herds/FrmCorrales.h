// The pens editor: each pen with its name and its activity, chosen from a
// drop-down list of the activities. A small editor (see
// core/ui/SmallEditorScreen.h) opened by the main window's "corrales" and
// by the herd register's pens button, after Tabla_Catalogo = "Corral".
// Every pen stored needs an activity: the save names the first one
// without and writes nothing.
#pragma once
#include <vector>

#include "core/ui/SmallEditorScreen.h"
#include "herds/Corrales.h"

namespace pellavo::herds {

class FrmCorrales : public ui::SmallEditorScreen {
    Q_OBJECT
public:
    explicit FrmCorrales(QWidget* parent = nullptr);

    // Grid columns (item indexes): the activity id shows beside the add
    // button.
    enum Col { ColId = 0, ColDescripcion = 1, ColActividad = 2, ColIdActividad = 3, ColEliminar = 4 };

    // The activities of the drop-down list, as loaded.
    const std::vector<Actividad>& actividades() const { return m_actividades; }

protected:
    std::vector<ColumnSpec> columns() const override;
    int addButtonColumn() const override { return ColIdActividad; }
    int deleteButtonColumn() const override { return ColEliminar; }
    void columnsAdded() override;
    QVariantList cells(const ui::EditorRow& row) const override;
    QVariantList newValues() const override;
    void editCell(ui::EditorRow& row, ui::ReportValueChange& change) override;
    void readRows(db::Connection& conn, ui::EditorRows& rows) override;
    bool canSave() override;
    void writeRows(db::Connection& conn, ui::EditorRows& rows) override;

private:
    QString Buscar_Actividad(const QVariant& id) const;
    std::vector<Actividad> m_actividades;
};

}  // namespace pellavo::herds

// The catalogue editor: activities, feeding scenarios or shifts, whichever
// table Tabla_Catalogo names ("actividad", "escenarios", "turnos", in any
// case); any other name is refused. A small editor (see
// core/ui/SmallEditorScreen.h): renaming a shift renames it in the planned
// trips in the same save.
#pragma once
#include "core/ui/SmallEditorScreen.h"

namespace pellavo::herds {

class FrmAgregar : public ui::SmallEditorScreen {
    Q_OBJECT
public:
    explicit FrmAgregar(QWidget* parent = nullptr);

    // Grid columns (item indexes).
    enum Col { ColId = 0, ColDescripcion = 1, ColAgregar = 2, ColEliminar = 3 };

    // The table it edits, "" when Tabla_Catalogo named none of its three.
    QString tabla() const { return m_tabla; }

    // Takes the table from Tabla_Catalogo; an unknown name is said and the
    // window closes without loading anything.
    void Form_Load() override;

protected:
    std::vector<ColumnSpec> columns() const override;
    int addButtonColumn() const override { return ColAgregar; }
    int deleteButtonColumn() const override { return ColEliminar; }
    QVariantList cells(const ui::EditorRow& row) const override;
    QVariantList newValues() const override;
    void editCell(ui::EditorRow& row, ui::ReportValueChange& change) override;
    void readRows(db::Connection& conn, ui::EditorRows& rows) override;
    void writeRows(db::Connection& conn, ui::EditorRows& rows) override;

private:
    QString m_tabla;
};

}  // namespace pellavo::herds

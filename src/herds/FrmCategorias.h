// The animal categories that herds belong to, with their daily gain: a
// small editor (see core/ui/SmallEditorScreen.h) opened by the main
// window's "Categorias" and by the herd register's categories button,
// both after setting Tabla_Catalogo to "categorias_Hacienda".
#pragma once
#include "core/ui/SmallEditorScreen.h"

namespace pellavo::herds {

class FrmCategorias : public ui::SmallEditorScreen {
    Q_OBJECT
public:
    explicit FrmCategorias(QWidget* parent = nullptr);

    // Grid columns (item indexes).
    enum Col { ColId = 0, ColDescripcion = 1, ColAgregar = 2, ColEliminar = 3, ColEngorde = 4 };

protected:
    std::vector<ColumnSpec> columns() const override;
    int addButtonColumn() const override { return ColAgregar; }
    int deleteButtonColumn() const override { return ColEliminar; }
    QVariantList cells(const ui::EditorRow& row) const override;
    QVariantList newValues() const override;
    void editCell(ui::EditorRow& row, ui::ReportValueChange& change) override;
    void readRows(db::Connection& conn, ui::EditorRows& rows) override;
    void writeRows(db::Connection& conn, ui::EditorRows& rows) override;
};

}  // namespace pellavo::herds

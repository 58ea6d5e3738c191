// The leftovers editor "Sobrantes": each leftover feed with its dry matter
// and the herds that produce it, shown as rows under it. A small editor
// (see core/ui/SmallEditorScreen.h) opened by the main window's
// "sobrantes" and by the trip editor's leftovers button: nothing reaches
// the database until "Grabar", which writes everything in one short
// transaction; "Cancelar" and the close box leave the tables as they were
// (a leftover deleted meanwhile included).
//
// The pens button of a row opens the panel FrRod with every herd, unticked;
// "Asignar" replaces the leftover's herds with the ticked ones (in the
// grid only, until "Grabar"), its "Cancelar" just hides it.
#pragma once
#include <vector>

#include "core/ui/SmallEditorScreen.h"
#include "trips/planning/Sobrantes.h"

class QFrame;
class QLabel;

namespace pellavo::planning {

class FrmSobrantes : public ui::SmallEditorScreen {
    Q_OBJECT
public:
    explicit FrmSobrantes(QWidget* parent = nullptr);

    enum Col { ColId = 0, ColDescripcion = 1, ColMs = 2, ColNuevo = 3, ColEliminar = 4, ColRodeos = 5 };

    QFrame* FrRod = nullptr;
    QLabel* LblRod = nullptr;
    ui::ReportGrid* ReportC = nullptr;
    QPushButton* PushButton1 = nullptr;  // "Asignar"
    QPushButton* PushButton2 = nullptr;  // "Cancelar" of the panel

    // The key of the leftover whose pens panel is open; 0 before any.
    int Fila_Sobrante_Actual = 0;

    void Form_Load() override;
    void Cargar_Rodeos();
    void PushButton1_Click();
    void PushButton2_Click();

protected:
    std::vector<ColumnSpec> columns() const override;
    int addButtonColumn() const override { return ColNuevo; }
    int deleteButtonColumn() const override { return ColEliminar; }
    QVariantList cells(const ui::EditorRow& row) const override;
    QVariantList newValues() const override;
    void editCell(ui::EditorRow& row, ui::ReportValueChange& change) override;
    void readRows(db::Connection& conn, ui::EditorRows& rows) override;
    void writeRows(db::Connection& conn, ui::EditorRows& rows) override;

private:
    void onButton(int row, int column);
    // Gives every leftover record its pens button and its herds as child
    // records, once.
    void decorate();
    void showHerds(ui::ReportRecord* record, const ui::EditorRow& row);
};

}  // namespace pellavo::planning

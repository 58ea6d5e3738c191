// The window of a small editor (see SmallEditor.h): a fixed-size window
// captioned "Agregar " + Tabla_Catalogo, the grid of the working copy over
// its whole width with an add and a delete button on every row, and
// "Grabar" and "Cancelar" below it at the right.
//
// A screen gives its columns, the cells of a row, what an edit does and
// how the copy is read and written; this class does the rest: the first
// showing loads the copy ("99" in the ID cell of new rows), the add button
// appends a row at the end whichever row it is on, the delete button
// removes its row without asking, "Grabar" writes the copy in one short
// transaction and closes, and "Cancelar", Escape or the close box close
// without writing. A failed "Grabar" says "Numero: n, Descripción: d"
// (critical icon, title " error " + caption + " ") once the transaction is
// rolled back, and leaves the window open with the copy as it was.
#pragma once
#include <QtWidgets/QDialog>

#include "core/ui/SmallEditor.h"

class QPushButton;

namespace pellavo::db {
class Connection;
}

namespace pellavo::ui {

class ReportGrid;
class ReportRecord;
struct ReportValueChange;

class SmallEditorScreen : public QDialog {
    Q_OBJECT
public:
    // screenName: the screen's name in error reports (object name too).
    SmallEditorScreen(const QString& screenName, QWidget* parent = nullptr);

    ReportGrid* Report = nullptr;
    QPushButton* cmdgrabar = nullptr;
    QPushButton* cmdcancelar = nullptr;

    // "grabar" after a save, "cancelar" after "Cancelar", "" before.
    QString Modo_Cierre;
    // The working copy.
    EditorRows Filas;

    // Opening: caption and loading (run by the first showing).
    virtual void Form_Load();
    // Builds the columns and fills the grid from the table.
    void Cargar_DATOS();
    // Appends a new row at the end.
    void Uno_Nuevo();
    void Report_ValueChanging(ReportValueChange& change);
    void Report_ItemButtonClick(int row, int column);
    void cmdgrabar_Click();
    void cmdcancelar_Click();

    // The copy's row a grid record shows; nullptr for none.
    EditorRow* rowOf(const ReportRecord* record);

protected:
    struct ColumnSpec {
        QString caption;
        int width = 50;  // grid units; shared in proportion unless fixed
        bool editable = false;
        bool right = false;  // right-aligned
        bool fixed = false;  // keeps its width (button columns)
    };
    // Width of a column that only carries a row button.
    static constexpr int kButtonColumnWidth = 30;

    // The columns, by item index from 0; item 0 is the ID.
    virtual std::vector<ColumnSpec> columns() const = 0;
    // Items of the add and delete buttons.
    virtual int addButtonColumn() const = 0;
    virtual int deleteButtonColumn() const = 0;
    // More set-up of the columns once added (drop-down lists...).
    virtual void columnsAdded() {}
    // The grid cells of a row (the ID cell included).
    virtual QVariantList cells(const EditorRow& row) const = 0;
    // The values of a new row.
    virtual QVariantList newValues() const = 0;
    // An in-place edit of a cell of the row: may rewrite or cancel the
    // change and updates the row's values.
    virtual void editCell(EditorRow& row, ReportValueChange& change) = 0;
    // Reads the table into the copy (an empty table: one new row).
    virtual void readRows(db::Connection& conn, EditorRows& rows) = 0;
    // Checks before the save; false (having said why) stops it.
    virtual bool canSave() { return true; }
    // Writes the copy in one transaction (raises on a failure).
    virtual void writeRows(db::Connection& conn, EditorRows& rows) = 0;

    // The grid record of the copy's row.
    ReportRecord* addRecord(const EditorRow& row);
    const QString& screenName() const { return m_screen; }

    void showEvent(QShowEvent* event) override;

private:
    QString m_screen;
    bool m_loaded = false;
};

}  // namespace pellavo::ui

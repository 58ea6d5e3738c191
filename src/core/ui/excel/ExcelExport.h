// Excel exports (module Exportarxls): a report grid saved as a workbook, and a
// recordset under title rows opened in the desktop's spreadsheet program.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <vector>

class QWidget;

namespace pellavo {
namespace db {
class Recordset;
}
namespace ui {

class ReportGrid;

namespace excel {

// The rows a grid shows, as the grid export reads them. Any call may raise
// VbError; error 5 skips the step that raised it.
class ExportSource {
public:
    virtual ~ExportSource();
    virtual int columnCount() const = 0;
    virtual QString columnCaption(int column) const = 0;
    // Rows on show, in display order (hidden rows and children of folded rows left out).
    virtual int rowCount() const = 0;
    virtual bool isGroupRow(int row) const = 0;
    virtual QString groupCaption(int row) const = 0;
    virtual QString cellText(int row, int column) const = 0;
};

// A plain table of texts.
class TextTable : public ExportSource {
public:
    struct Row {
        bool group = false;
        QString caption;     // group rows
        QStringList cells;   // other rows
    };
    QStringList captions;
    std::vector<Row> rows;

    void addGroup(const QString& caption) { rows.push_back({true, caption, {}}); }
    void addRow(const QStringList& cells) { rows.push_back({false, {}, cells}); }

    int columnCount() const override { return int(captions.size()); }
    QString columnCaption(int column) const override { return captions.value(column); }
    int rowCount() const override { return int(rows.size()); }
    bool isGroupRow(int row) const override { return rows[size_t(row)].group; }
    QString groupCaption(int row) const override { return rows[size_t(row)].caption; }
    QString cellText(int row, int column) const override { return rows[size_t(row)].cells.value(column); }
};

// Writes the rows into a new one-sheet workbook at path. Raises VbError on
// failure; nothing is left under path then (the workbook is written beside
// it under a temporary name and renamed at the end).
void writeGridWorkbook(const QString& path, const ExportSource& source);

// Opens a finished workbook in the user's spreadsheet program. Returns false
// when it could not be opened.
using WorkbookOpener = std::function<bool(const QString& path)>;
// Installs an opener (tests); returns the previous one. An empty function
// restores the desktop's default application.
WorkbookOpener setWorkbookOpener(WorkbookOpener opener);

}  // namespace excel

// The grid as shown, into a new workbook saved at path. Reports its own
// errors; true when the workbook was written.
bool ExportarReport_Excel(const QString& path, ReportGrid& grid);
bool ExportarReport_Excel(const QString& path, const excel::ExportSource& source);

// A screen's export command: asks where to save (proposing lastPath, or
// defaultName in the program folder), exports the grid's rows and shows
// " Datos exportados en " + path. lastPath keeps the chosen path. A cancelled
// dialog raises 32755 for the caller; export errors are shown by
// ExportarReport_Excel, which then returns false.
bool exportarGrilla(ReportGrid& grid, QString& lastPath, const QString& defaultName, QWidget* parent);

// The recordset, under one or two title rows, in a new workbook that is left
// open in the spreadsheet program and unsaved. Reports its own errors.
bool Exportar_Excel(db::Recordset& rs, const QString& sheetName, const QString& title,
                    const QString& secondTitle, const QString& subject);

}  // namespace ui
}  // namespace pellavo

// Milkings taken from a dairy's workbook: the sheet "VELNOR" holds the herd
// codes in row 3 (from column 2 on, each heading a column of heads with its
// litres in the column to its right) and one milking date per row in
// column 1 from row 4 down. The rows after the newest stored milking that
// has lines, down to the first empty date cell, become milkings of the
// shift "Archivo Excel", queued "AGREGAR" for the cloud. .xlsx workbooks go
// through the kit's reader, .xls ones through the reader program
// pellavo-xls-reader in a process of its own (XlsWorkbook.h).
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "core/ui/Messages.h"
#include "milk/XlsWorkbook.h"

class QWidget;

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class WaitFrame;
}
namespace pellavo::ui::excel {
struct XlsxCell;
}

namespace pellavo::milk {

inline const QString kExcelShift = QStringLiteral("Archivo Excel");
inline const QString kNoVelnorSheet =
    QStringLiteral("No Existe una Hoja dentro del Archivo seleccionado que contenga el nombre VELNOR");
inline const QString kNoVelnorSheetTitle = QStringLiteral("Archivo no programado");
inline const QString kNoNewRows = QStringLiteral("No hay nuevos datos a tomar desde ");
inline const QString kNoNewRowsTitle = QStringLiteral("Importar Archivo Excel");
inline const QString kBadCellTitle = QStringLiteral("Importar Archivo Excel");
// %1: where the reader program of .xls workbooks was looked for.
inline const QString kNoXlsReader =
    QStringLiteral("No se encuentra el programa que lee los libros .xls (%1). Vuelva a instalar el programa.");

// The sheet "VELNOR" of a workbook, cells 1-based as the spreadsheet numbers
// them. Raises VbError 9 when the workbook has no such sheet (names compare
// without case), 53 for a missing file and 321 for a file that is no
// workbook of its kind (an .xls workbook its reader program could not read:
// it crashed, failed, took too long or replied nonsense). Throws
// XlsReaderMissing when an .xls workbook's reader program is not there.
struct MilkSheet {
    int rows = 0;     // highest row holding a cell
    int columns = 0;  // highest column holding a cell
    std::function<ui::excel::XlsxCell(int row, int column)> cell;
};
MilkSheet readVelnorSheet(const QString& path);
// The sheet VELNOR of an .xls workbook as its reader program read it (nothing:
// the reader failed), with the errors of readVelnorSheet.
MilkSheet xlsVelnorSheet(const std::optional<XlsBook>& book);

// What an import did and what to tell the user (empty text: nothing).
struct ExcelImport {
    int stored = 0;  // milkings stored
    QString message;
    QString title;
    ui::Icon icon = ui::Icon::None;
};

// Reads and stores the workbook's new rows in one transaction: a cell that
// cannot be read (a date cell that is no date, a heads or litres cell that
// is no number) refuses the whole workbook with a message naming the cell,
// and nothing is stored. Codes match a herd's import code (each of a
// ","-separated list) as numbers when both read as numbers, else as the
// same text. onRow, when given, is called once per row handled. Without
// the reader program of .xls workbooks, its message (kNoXlsReader).
ExcelImport importMilkWorkbook(db::Connection& conn, const QString& path, const QString& user,
                               const std::function<void()>& onRow = {});
// The same on a sheet already read.
ExcelImport importMilkSheet(db::Connection& conn, const MilkSheet& sheet, const QString& user,
                            const std::function<void()>& onRow = {});

// The screen's Excel import: importMilkWorkbook on Conexion_Principal with
// Nombre_Usuario, the wait frame shown meanwhile (progress per row) and the
// outcome's message shown. The list is not reloaded.
void LeerDatos_Exel(const QString& path, ui::WaitFrame* frame = nullptr, QWidget* parent = nullptr);

}  // namespace pellavo::milk

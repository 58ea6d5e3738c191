// The report grid as a source of the grid export.
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/grid/ReportGrid.h"

#include <QtGui/QGuiApplication>

#include "core/settings/ProgramDir.h"
#include "core/ui/Messages.h"

namespace pellavo::ui {

namespace {

// Adapts a ReportGrid to the interface the export reads from. It holds a reference, so the grid
// must outlive it, and the grid should not change while it is in use because the last row handle
// is cached.
class GridSource : public excel::ExportSource {
public:
    explicit GridSource(ReportGrid& grid) : m_grid(grid) {}

    int columnCount() const override { return m_grid.columnCount(); }
    QString columnCaption(int column) const override { return m_grid.column(column)->caption(); }
    int rowCount() const override { return m_grid.rowCount(); }
    bool isGroupRow(int row) const override { return rowAt(row).isGroupRow(); }
    QString groupCaption(int row) const override { return rowAt(row).groupCaption(); }
    QString cellText(int row, int column) const override {
        return rowAt(row).text(m_grid.column(column)->itemIndex());
    }

private:
    // The export reads a row's cells one after another: keep the last handle.
    const ReportRow& rowAt(int row) const {
        // The handle is fetched again when the row changes or the cached one is null, so reading
        // ten cells of one row asks the grid for it once.
        if (row != m_rowIndex || m_row.isNull()) {
            m_row = m_grid.row(row);
            m_rowIndex = row;
        }
        return m_row;
    }

    ReportGrid& m_grid;
    mutable ReportRow m_row;
    mutable int m_rowIndex = -1;
};

}  // namespace

bool ExportarReport_Excel(const QString& path, ReportGrid& grid) {
    // The adapter lives just for this call; passing it selects the overload that takes an export
    // source.
    const GridSource source(grid);
    return ExportarReport_Excel(path, source);
}

bool exportarGrilla(ReportGrid& grid, QString& lastPath, const QString& defaultName, QWidget* parent) {
    if (lastPath.isEmpty()) lastPath = programFile(defaultName);
    const QString path = cancelIsError(messages().saveFile(QStringLiteral("Seleccione la carpeta de destino"), lastPath,
                                                           qtFileFilter(QStringLiteral("[Archivos XLSX]|*.xlsx")), parent));
    // Stored after the dialog call returns, so an exception from it leaves the earlier path, or
    // the default filled in above.
    lastPath = path;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    try {
        ok = ExportarReport_Excel(path, grid);
    } catch (...) {
        // Override cursors stack, so the one set above must also come off when the export throws.
        QGuiApplication::restoreOverrideCursor();
        throw;
    }
    // Restored before the message box, which would otherwise open under the wait cursor.
    QGuiApplication::restoreOverrideCursor();
    if (ok)
        MsgBox(QStringLiteral(" Datos exportados en ") + path, Buttons::Ok, Icon::Information, kDefaultTitle, parent);
    return ok;
}

}  // namespace pellavo::ui

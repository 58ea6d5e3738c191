/*
 * Carries out the export and print commands of a screen according to its OutputSettings. Printing
 * splits into a grid preview and a chart page drawn directly on the shared printer, and the errors
 * of both end in reportPrintError, while an export reports its own. The preview and the printer
 * dialog can each be replaced by a function held for the whole process, so a replacement affects
 * every AnalysisOutput until the previous one is put back.
 */
#include "printing/AnalysisOutput.h"

#include <QtCharts/QChartView>
#include <QtGui/QImage>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

#include "core/ui/Messages.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/grid/CompanyPrint.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"
#include "printing/PrintListView.h"
#include "printing/PrintSurface.h"
#include "core/ui/EventWaits.h"

namespace pellavo::printing {

namespace {

// Created empty on first use; empty means that the grid's own preview is shown.
GridPreview& gridPreview() {
    static GridPreview preview;
    return preview;
}

PrinterChooser& printerChooser() {
    static PrinterChooser chooser;
    return chooser;
}

// An installed chooser decides alone and no dialog opens. The dialog works directly on the system
// printer, so what the user picks there stays set on it.
bool choosePrinter(QWidget* owner) {
    if (printerChooser()) return printerChooser()(owner);
    QPrintDialog dialog(&systemPrinter(), owner);
    return ui::execDialog(dialog) == QDialog::Accepted;
}

// A picture at its own size, as twips.
void paintAtOwnSize(PrintSurface& printer, const QImage& picture, double x, double y) {
    // Himetric units are hundredths of a millimetre, so a picture one inch wide measures 2540 of
    // them and is painted 1440 twips wide.
    printer.PaintPicture(picture, x, y, pictureWidthHimetric(picture) * kTwipsPerHimetric,
                         pictureHeightHimetric(picture) * kTwipsPerHimetric);
}

}  // namespace

// For "Viajes" and the first and last day of March 2024 it gives "Viajes - Desde: 01/03/2024
// Hasta: 31/03/2024". An invalid date leaves its place empty.
QString tituloConRango(const QString& caption, const QDate& desde, const QDate& hasta) {
    const QString f = QStringLiteral("dd/MM/yyyy");
    return caption + QStringLiteral(" - Desde: ") + desde.toString(f) + QStringLiteral(" Hasta: ") + hasta.toString(f);
}

QImage chartPicture(const ui::Chart& chart) {
    QSize size = chart.view() ? chart.view()->viewport()->size() : chart.size();
    // One short side is enough to replace both: 640 x 30 becomes 800 x 500, not 640 x 500.
    if (size.width() < 50 || size.height() < 50) size = QSize(800, 500);
    return chart.toImage(size);
}

GridPreview setGridPreview(GridPreview preview) {
    // The old function is moved out before the new one takes its place, so the caller can hand it
    // back later to undo the change.
    GridPreview previous = std::move(gridPreview());
    gridPreview() = std::move(preview);
    return previous;
}

PrinterChooser setPrinterChooser(PrinterChooser chooser) {
    PrinterChooser previous = std::move(printerChooser());
    printerChooser() = std::move(chooser);
    return previous;
}

AnalysisOutput::AnalysisOutput(QWidget* owner, OutputSettings settings)
    : m_owner(owner), m_settings(std::move(settings)) {}

bool AnalysisOutput::exportar(ui::ReportGrid& grid) {
    // When paths are not remembered, each export starts from an empty path and m_exportPath is
    // left alone.
    QString path = m_settings.rememberExportPath ? m_exportPath : QString();
    try {
        const bool ok = ui::exportarGrilla(grid, path, m_settings.exportFileName, m_owner);
        // The path is kept even when the result is false, but an exception skips this line and the
        // earlier path survives.
        if (m_settings.rememberExportPath) m_exportPath = path;
        return ok;
    } catch (const VbError& e) {
        ui::showError(e, m_settings.exportProcedure, m_settings.exportScreen, m_owner);
        return false;
    }
}

// A chart takes precedence, and pageTitle is then not used.
void AnalysisOutput::imprimir(ui::ReportGrid& grid, const QString& pageTitle, ui::Chart* chart) {
    if (chart) imprimirGrafico(*chart);
    else imprimirGrilla(grid, pageTitle);
}

void AnalysisOutput::imprimirGrilla(ui::ReportGrid& grid, const QString& pageTitle) {
    try {
        ui::prepararImpresion(grid, pageTitle);
        // This is a copy of the header font: the family is kept, and the changes count only once
        // it is set back.
        QFont font = grid.printHeaderFont();
        font.setBold(true);
        font.setPointSize(12);
        grid.setPrintHeaderFont(font);
        if (gridPreview()) gridPreview()(grid, m_owner);
        else grid.printPreview(m_owner);
    } catch (const VbError& e) {
        reportPrintError(e.number(), e.description());
    }
}

void AnalysisOutput::imprimirGrafico(ui::Chart& chart) {
    // Records whether the printer was switched to landscape, so that a cancelled dialog, raised as
    // an error just below, leaves the printer untouched in the handler.
    bool turned = false;
    try {
        if (!choosePrinter(m_owner)) raise(err::DialogCancelled);
        const QImage picture = chartPicture(chart);
        PrintSurface& printer = Printer();
        printer.setLandscape(true);
        turned = true;
        paintAtOwnSize(printer, picture, kChartLeft, kChartTop);
        const QImage logo = reportLogo();
        // The logo is optional; without one the page carries just the chart.
        if (!logo.isNull()) paintAtOwnSize(printer, logo, kLogoLeft, kLogoTop);
        printer.EndDoc();
        printer.setLandscape(false);
    } catch (const VbError& e) {
        // Repeats the closing steps of the normal path in the same order, ending the job before
        // turning the page back. Without them the shared printer would stay in landscape for the
        // next job.
        if (turned) {
            Printer().EndDoc();
            Printer().setLandscape(false);
        }
        reportPrintError(e.number(), e.description());
    }
}

void AnalysisOutput::reportPrintError(int number, const QString& description) {
    if (m_settings.printErrorStyle == PrintErrorStyle::InProcedure)
        ui::showError(errorInProcedure(number, description, m_settings.printProcedure, m_settings.printScreen,
                                       InProcedureTitle::Program, MsgIcon::None),
                      m_owner);
    else
        ui::showError(errorEnFormulario(number, description, m_settings.printProcedure, m_settings.printScreen),
                      m_owner);
}

}  // namespace pellavo::printing

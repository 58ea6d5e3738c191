// Export and print of the analysis screens (the trip audit and the analysis
// windows): their "EXPORTAR" and "Imprimir" buttons are one family and differ
// only in what OutputSettings says.
//
// - Export: a save dialog (title "Seleccione la carpeta de destino", in the
//   program's folder, proposing the screen's file name or the path chosen
//   before), the hourglass while the grid is written, " Datos exportados en "
//   + path when it was. A cancelled dialog and every other error show the
//   screen's error report; the workbook writer reports its own failures.
// - Grid print: page header in bold 12 pt, footers "Velnor - " + today and
//   the company line, the grid's print preview.
// - Chart page: the printer dialog, then on the process-wide printer one
//   landscape page with the chart's picture at (500, 1500) twips and the
//   report logo at (14000, 20), the job ended and the printer set back to
//   portrait. A cancelled dialog is reported as an error and prints nothing.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <functional>

class QImage;
class QWidget;

namespace pellavo::ui {
class Chart;
class ReportGrid;
}  // namespace pellavo::ui

namespace pellavo::printing {

// How a print error is reported.
enum class PrintErrorStyle {
    // "Error n (d) in procedure P of Formulario S", OK only, no icon, the
    // program's title.
    InProcedure,
    // "Error n (d) en procedimiento P de Formulario S", critical icon, title
    // "Error en P ".
    EnProcedimiento
};

struct OutputSettings {
    // Form named in the export's error report.
    QString exportScreen;
    QString exportProcedure = QStringLiteral("CmdExportar_Click");
    // File name the first export proposes in the program's folder; empty
    // proposes none.
    QString exportFileName;
    // The next export proposes the path chosen by the last one.
    bool rememberExportPath = true;

    // Form and procedure named in the print's error report, and its style.
    QString printScreen;
    QString printProcedure = QStringLiteral("CmdImprimir_Click");
    PrintErrorStyle printErrorStyle = PrintErrorStyle::EnProcedimiento;
};

// Chart page placement, twips from the top left of the printable area.
constexpr double kChartLeft = 500;
constexpr double kChartTop = 1500;
constexpr double kLogoLeft = 14000;
constexpr double kLogoTop = 20;

// caption + " - Desde: " + from + " Hasta: " + to, the dates as dd/MM/yyyy:
// the page title of the windows that print their range.
QString tituloConRango(const QString& caption, const QDate& desde, const QDate& hasta);

// One per open screen: it keeps the path of the screen's last export.
class AnalysisOutput {
public:
    AnalysisOutput(QWidget* owner, OutputSettings settings);

    const OutputSettings& settings() const { return m_settings; }
    // The path the next export proposes ("" before the first one).
    const QString& exportPath() const { return m_exportPath; }

    // CmdExportar_Click: true when the workbook was written.
    bool exportar(ui::ReportGrid& grid);
    // CmdImprimir_Click: the chart when one is given (the "Grafico" tab in
    // front), otherwise the grid under pageTitle.
    void imprimir(ui::ReportGrid& grid, const QString& pageTitle, ui::Chart* chart = nullptr);
    void imprimirGrilla(ui::ReportGrid& grid, const QString& pageTitle);
    void imprimirGrafico(ui::Chart& chart);

private:
    void reportPrintError(int number, const QString& description);

    QWidget* m_owner;
    OutputSettings m_settings;
    QString m_exportPath;
};

// The chart's picture as printed: its current size on screen (a default
// size while it was never laid out).
QImage chartPicture(const ui::Chart& chart);

// The grid's print preview (tests install one that prints to a file).
// Returns the previous one; an empty function restores the preview dialog.
using GridPreview = std::function<void(ui::ReportGrid& grid, QWidget* owner)>;
GridPreview setGridPreview(GridPreview preview);

// The printer dialog over the system printer: true when the user chose to
// print (tests install an answer). Returns the previous one; an empty
// function restores the dialog.
using PrinterChooser = std::function<bool(QWidget* owner)>;
PrinterChooser setPrinterChooser(PrinterChooser chooser);

}  // namespace pellavo::printing

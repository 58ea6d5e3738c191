/*
 * Checks how an analysis window's grid and chart leave the program: as a workbook, through the
 * grid preview, or as a drawn page. Each test builds an AnalysisOutput from settings that name the
 * screen, scripts the answers a user would give, runs the output and then inspects the file, the
 * drawn page or the recorded messages. Save paths must be queued before the export that asks for
 * them. The logo, the printer choice, the preview and the print surface are replaced through
 * program-wide hooks, which have to be put back before the next test.
 */
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSizeF>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtPrintSupport/QPrinter>
#include <gtest/gtest.h>

#include "core/settings/ProgramDir.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/ui/grid/CompanyPrint.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "printing/AnalysisOutput.h"
#include "printing/PrintListView.h"
#include "printing/PrintSurface.h"

using namespace pellavo;
using namespace pellavo::printing;
using pellavo::ui::ScriptedMessages;

namespace {

// Common starting point; tests alter their own copy. The two screen names end up in the error
// messages, which is why some tests replace them.
OutputSettings auditSettings() {
    OutputSettings s;
    s.exportScreen = QStringLiteral("FrmAuditoria");
    s.exportFileName = QStringLiteral("Auditoria.xlsx");
    s.printScreen = QStringLiteral("FrmAuditoria");
    return s;
}

// Two days of three lines, grouped by day.
void fillGrid(ui::ReportGrid& grid, bool grouped) {
    grid.addColumn(0, QStringLiteral("Fecha"), 90);
    grid.addColumn(1, QStringLiteral("Receta"), 120);
    grid.addColumn(2, QStringLiteral("Kg Reales"), 80);
    grid.addRecord({QStringLiteral("01/03/2026"), QStringLiteral("Engorde"), 1200});
    grid.addRecord({QStringLiteral("01/03/2026"), QStringLiteral("Recria"), 800});
    grid.addRecord({QStringLiteral("02/03/2026"), QStringLiteral("Engorde"), 1150});
    // Grouping by Fecha adds a caption row per day: one above the 1200 and 800 lines and one above
    // 1150, so three records show as five rows.
    if (grouped) grid.addGroupColumn(grid.column(0));
    grid.populate();
}

// The outer page boxes of a PDF written by Qt, one per page.
QList<QSizeF> mediaBoxes(const QString& path) {
    // Searches the raw bytes for page boxes instead of parsing the PDF. A file that cannot be
    // opened gives an empty list, which a caller sees as zero pages.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray pdf = f.readAll();
    QList<QSizeF> boxes;
    // Each pass resumes one byte after the last match, so the same box is not found twice; indexOf
    // returns -1 after the last one and ends the loop.
    for (qsizetype at = 0; (at = pdf.indexOf("/MediaBox [", at)) >= 0; ++at) {
        // The searched text is 11 characters long, so this is the first byte after the bracket.
        const qsizetype from = at + 11;
        const QList<QByteArray> n = pdf.mid(from, pdf.indexOf(']', from) - from).simplified().split(' ');
        // A box holds left, bottom, right and top, so the size is a difference: "0 0 842 595"
        // gives 842 by 595. Entries without exactly four parts are skipped.
        if (n.size() == 4) boxes << QSizeF(n[2].toDouble() - n[0].toDouble(), n[3].toDouble() - n[1].toDouble());
    }
    return boxes;
}

// Installs a logo for the guard's lifetime. The provider keeps its own copy of the image, and the
// destructor leaves an empty provider, not the one that was there before.
struct LogoGuard {
    explicit LogoGuard(QImage logo) { setReportLogoProvider([logo] { return logo; }); }
    ~LogoGuard() { setReportLogoProvider({}); }
};

// Answers the printer dialog without showing it: true accepts, false cancels. The destructor
// clears the chooser, so the answer does not reach later tests.
struct ChooserGuard {
    explicit ChooserGuard(bool answer) { setPrinterChooser([answer](QWidget*) { return answer; }); }
    ~ChooserGuard() { setPrinterChooser({}); }
};

}  // namespace

TEST(AnalysisOutput, ExportWritesTheGridAsShownAndProposesTheLastPath) {
    QTemporaryDir dir;
    ui::ScopedScriptedMessages msgs;
    ui::ReportGrid grid;
    fillGrid(grid, true);
    // One object serves both exports because the path it remembers is part of what is tested.
    AnalysisOutput out(nullptr, auditSettings());

    const QString first = dir.filePath("primera.xlsx");
    msgs->pushPath(first);
    ASSERT_TRUE(out.exportar(grid));
    const QString second = dir.filePath("segunda.xlsx");
    msgs->pushPath(second);
    ASSERT_TRUE(out.exportar(grid));

    const auto dialogs = msgs->calls(ScriptedMessages::Kind::SaveFile);
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs[0].text, QStringLiteral("Seleccione la carpeta de destino"));
    // With nothing exported yet, the proposal is the configured file name in the program's folder;
    // the second dialog proposes the path chosen in the first.
    EXPECT_EQ(dialogs[0].defaultText, programFile(QStringLiteral("Auditoria.xlsx")));
    EXPECT_EQ(dialogs[1].defaultText, first);
    EXPECT_EQ(out.exportPath(), second);

    const auto boxes = msgs->calls(ScriptedMessages::Kind::MsgBox);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, QStringLiteral(" Datos exportados en ") + first);
    EXPECT_EQ(boxes[0].icon, ui::Icon::Information);
    EXPECT_EQ(boxes[0].title, kProgramTitle);

    // Captions in upper case, then each group's caption alone in column 1
    // followed by its lines.
    const ui::excel::XlsxSheet sheet = ui::excel::XlsxReader(first).sheet(0);
    EXPECT_EQ(sheet.value(1, 1).toString(), QStringLiteral("FECHA"));
    EXPECT_EQ(sheet.value(1, 3).toString(), QStringLiteral("KG REALES"));
    // One row of column captions, two group captions and three lines make six: the groups are rows
    // 2 and 5, the lines rows 3, 4 and 6.
    ASSERT_EQ(sheet.rowCount(), 1 + 2 + 3);
    EXPECT_TRUE(sheet.value(2, 1).toString().contains(QStringLiteral("01/03/2026")));
    // An empty second cell is what tells a group caption from a line, which has its recipe there.
    EXPECT_TRUE(sheet.cell(2, 2).isEmpty());
    EXPECT_EQ(sheet.value(3, 2).toString(), QStringLiteral("Engorde"));
    EXPECT_EQ(sheet.value(3, 3).toDouble(), 1200);
    EXPECT_TRUE(sheet.value(5, 1).toString().contains(QStringLiteral("02/03/2026")));
    EXPECT_TRUE(sheet.cell(5, 2).isEmpty());
}

TEST(AnalysisOutput, ExportOfAnEmptyGridWritesTheCaptionsAlone) {
    QTemporaryDir dir;
    ui::ScopedScriptedMessages msgs;
    ui::ReportGrid grid;
    grid.addColumn(0, QStringLiteral("Fecha"));
    grid.addColumn(1, QStringLiteral("Kg"));
    grid.populate();
    OutputSettings s = auditSettings();
    // Without a file name, the proposal is the folder alone.
    s.exportFileName.clear();
    s.rememberExportPath = false;
    AnalysisOutput out(nullptr, s);
    const QString path = dir.filePath("vacia.xlsx");
    msgs->pushPath(path);
    ASSERT_TRUE(out.exportar(grid));
    msgs->pushPath(dir.filePath("otra.xlsx"));
    ASSERT_TRUE(out.exportar(grid));
    // Windows that do not remember propose the program's folder each time.
    const auto dialogs = msgs->calls(ScriptedMessages::Kind::SaveFile);
    EXPECT_EQ(QFileInfo(dialogs[0].defaultText).absoluteFilePath(), QFileInfo(programDir()).absoluteFilePath());
    // The first export succeeded with a chosen path, yet the second dialog must not propose it.
    EXPECT_EQ(dialogs[1].defaultText, dialogs[0].defaultText);

    const ui::excel::XlsxSheet sheet = ui::excel::XlsxReader(path).sheet(0);
    EXPECT_EQ(sheet.rowCount(), 1);
    EXPECT_EQ(sheet.value(1, 2).toString(), QStringLiteral("KG"));
}

TEST(AnalysisOutput, CancelledSaveDialogReportsTheScreensErrorAndWritesNothing) {
    QTemporaryDir dir;
    ui::ScopedScriptedMessages msgs;
    ui::ReportGrid grid;
    fillGrid(grid, false);
    OutputSettings s = auditSettings();
    // Differs from the print screen's name, so the message below proves that the export's own
    // setting is used.
    s.exportScreen = QStringLiteral("FrmViaFalt");
    AnalysisOutput out(nullptr, s);
    // An empty path stands for a cancelled dialog.
    msgs->pushPath(QString());
    EXPECT_FALSE(out.exportar(grid));
    const auto boxes = msgs->calls(ScriptedMessages::Kind::MsgBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Error 32755 (Se eligió Cancelar.) en procedimiento CmdExportar_Click de Formulario FrmViaFalt"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("Error en CmdExportar_Click "));
    EXPECT_EQ(boxes[0].icon, ui::Icon::Critical);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // A cancelled export must not be remembered as the last path.
    EXPECT_TRUE(out.exportPath().isEmpty());
}

TEST(AnalysisOutput, GridPrintSetsTheHeaderAndFootersAndGoesToThePreview) {
    QTemporaryDir dir;
    ui::ScopedScriptedMessages msgs;
    ui::ReportGrid grid;
    fillGrid(grid, true);
    const QString pdf = dir.filePath("grilla.pdf");
    int previews = 0;
    // Stands in for the preview window and prints the grid it receives. The failing assertion
    // would leave only this lambda, so the call is counted first.
    setGridPreview([&](ui::ReportGrid& g, QWidget*) {
        ++previews;
        ASSERT_TRUE(g.printToPdf(pdf));
    });
    ChooserGuard noDialog(false);  // the grid branch never asks for a printer
    AnalysisOutput out(nullptr, auditSettings());
    out.imprimir(grid, QStringLiteral("Auditoria"));
    // The preview refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    setGridPreview({});

    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(msgs->calls().isEmpty());
    EXPECT_EQ(grid.printHeader(), QStringLiteral("Auditoria"));
    EXPECT_TRUE(grid.printHeaderFont().bold());
    EXPECT_EQ(grid.printHeaderFont().pointSize(), 12);
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(grid.printFooterLeft(), kProgramTitle + QStringLiteral(" - ") + today);
    EXPECT_EQ(grid.printFooterRight(), ui::companyLine());
    EXPECT_GT(QFileInfo(pdf).size(), 0);
}

TEST(AnalysisOutput, PageTitleWithRange) {
    // Dates are written day first, so 1 March 2026 becomes 01/03/2026.
    EXPECT_EQ(tituloConRango(QStringLiteral("Grafico de Horarios"), QDate(2026, 3, 1), QDate(2026, 3, 31)),
              QStringLiteral("Grafico de Horarios - Desde: 01/03/2026 Hasta: 31/03/2026"));
}

TEST(AnalysisOutput, ChartPageIsOneLandscapePageWithChartAndLogoThenPortrait) {
    QTemporaryDir dir;
    ui::ScopedScriptedMessages msgs;
    ui::ReportGrid grid;
    ui::Chart chart;
    chart.setXLabels({QStringLiteral("01/03"), QStringLiteral("02/03")});
    chart.addSeries(QStringLiteral("Kg Reales"), QList<double>{1200, 1150}, 0x0000FF);
    chart.render();
    // A plain red square can be recognised on the page by a single pixel.
    QImage logo(40, 40, QImage::Format_RGB32);
    logo.fill(Qt::red);
    LogoGuard withLogo(logo);
    ChooserGuard accept(true);
    AnalysisOutput out(nullptr, auditSettings());

    // The page's geometry, on pages drawn as images (100 dpi: 14.4 twips a pixel).
    {
        // At 100 dots per inch, 827 by 1169 pixels is an upright A4 page. An inch has 1440 twips,
        // hence 14.4 to a pixel.
        auto surface = std::make_unique<ImageSurface>(QSize(827, 1169), 100);
        // The surface is moved into the ScopedPrinter, so this pointer is for looking only and
        // must not be used after the block.
        ImageSurface* pages = surface.get();
        ScopedPrinter scoped(std::move(surface));
        // Passing a chart selects the drawn page; without one, the same call takes the grid to the
        // preview.
        out.imprimir(grid, QStringLiteral("Auditoria"), &chart);
        ASSERT_EQ(pages->pages().size(), 1u);
        const QImage& page = pages->pages().front();
        EXPECT_GT(page.width(), page.height());
        // The drawn page is wider than high, but the surface itself must be upright again for
        // whatever is printed next.
        EXPECT_FALSE(pages->landscape());
        const QImage picture = chartPicture(chart);
        // 500 / 14.4 gives pixel 34 and 1500 / 14.4 gives pixel 104, both cut to whole pixels.
        const int left = int(kChartLeft / 14.4), top = int(kChartTop / 14.4);
        // The chart's own picture, from (500, 1500) twips, at its own size.
        EXPECT_EQ(page.pixelColor(left + 30, top + 30).rgb(), picture.pixelColor(28, 28).rgb());
        // White just left of the picture shows that it does not begin before its margin.
        EXPECT_EQ(page.pixelColor(left - 5, top + 30), QColor(Qt::white));
        // The logo at (14000, 20) twips.
        EXPECT_EQ(page.pixelColor(int(kLogoLeft / 14.4) + 10, 12), QColor(Qt::red));
    }
    // On a printer writing a PDF file.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath("grafico.pdf");
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    {
        // The surface draws on the printer declared outside this block, which must outlive it; the
        // block ends before the file is read.
        ScopedPrinter scoped(std::make_unique<PainterSurface>(&printer));
        out.imprimirGrafico(chart);
    }
    EXPECT_TRUE(msgs->calls().isEmpty());
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    // One A4 page (points), landscape.
    const QList<QSizeF> pages = mediaBoxes(pdf);
    ASSERT_EQ(pages.size(), 1);
    // A4 is 297 by 210 mm, about 841.9 by 595.3 points; the tolerance of 1 absorbs the rounding.
    EXPECT_NEAR(pages[0].width(), 842, 1);
    EXPECT_NEAR(pages[0].height(), 595, 1);
}

TEST(AnalysisOutput, CancelledPrinterDialogPrintsNothingAndReportsInTheMembersStyle) {
    struct Case {
        PrintErrorStyle style;
        QString screen;
        QString text;
        QString title;
        ui::Icon icon;
    };
    // Both styles share this opening and differ in the words after it, the title and the icon.
    const QString head = QStringLiteral("Error 32755 (Se eligió Cancelar.) ");
    const std::vector<Case> cases = {
        {PrintErrorStyle::InProcedure, QStringLiteral("FrmRecetas"),
         head + QStringLiteral("in procedure CmdImprimir_Click of Formulario FrmRecetas"), kProgramTitle, ui::Icon::None},
        {PrintErrorStyle::EnProcedimiento, QStringLiteral("FrmAuditoria"),
         head + QStringLiteral("en procedimiento CmdImprimir_Click de Formulario FrmAuditoria"),
         QStringLiteral("Error en CmdImprimir_Click "), ui::Icon::Critical},
    };
    // Declared outside the loop, so the cancelled dialog holds for both cases.
    ChooserGuard cancel(false);
    for (const Case& c : cases) {
        // A new recorder for each case keeps the count of one message from including the previous
        // case's.
        ui::ScopedScriptedMessages msgs;
        ui::ReportGrid grid;
        ui::Chart chart;
        OutputSettings s = auditSettings();
        s.printScreen = c.screen;
        s.printErrorStyle = c.style;
        AnalysisOutput out(nullptr, s);
        auto surface = std::make_unique<ImageSurface>(QSize(827, 1169), 100);
        ImageSurface* pages = surface.get();
        ScopedPrinter scoped(std::move(surface));
        out.imprimir(grid, QStringLiteral("Prescripciones"), &chart);
        EXPECT_TRUE(pages->pages().empty());
        // Cancelling must also leave the surface upright, not turned for a page that was never
        // drawn.
        EXPECT_FALSE(pages->landscape());
        const auto boxes = msgs->calls(ScriptedMessages::Kind::MsgBox);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].title, c.title);
        EXPECT_EQ(boxes[0].icon, c.icon);
        EXPECT_EQ(boxes[0].buttons, ui::Buttons::Ok);
    }
}

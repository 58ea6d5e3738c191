/*
 * Runs the audit form's export and print commands and judges them by the files they leave behind.
 * A test fills the form through load(), queues dialog answers or swaps in printing hooks, calls
 * the click handler, then reads the workbook or PDF back and compares it with the grid still held
 * by the form. Answers and hooks have to be in place before the click, because the handler
 * consumes them while it runs. The hooks outlive a single call, so tests reset them once they are
 * done.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSizeF>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTabWidget>

#include "AuditDb.h"
#include "CellFit.h"
#include "audit/FrmAuditoria.h"
#include "core/settings/ProgramDir.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/ui/grid/ReportGrid.h"
#include "printing/AnalysisOutput.h"
#include "printing/PrintSurface.h"

using namespace pellavo;
using namespace pellavo::audit;
using pellavo::test::AuditDbTest;
using pellavo::ui::ScriptedMessages;

namespace {

class AuditExport : public AuditDbTest {
protected:
    void SetUp() override {
        AuditDbTest::SetUp();
        G().Fecha_Datos_Reales = QDate(2024, 5, 6);
        fixture();
    }
    // Sets the grouping and the range, day 1 to day 7, before CmdVer_Click reads them, then calls
    // T1_Timer directly instead of waiting for the timer to fire. A groupBy text missing from the
    // combo gives index -1, which leaves no grouping selected.
    static void load(FrmAuditoria& s, const QString& groupBy) {
        s.CmbColum->setCurrentIndex(s.CmbColum->findText(groupBy));
        s.DTdesde->setValue(day(1));
        s.DThasta->setValue(day(7));
        s.CmdVer_Click();
        s.T1_Timer();
    }
    // Sheet rows and columns count from 1 and row 1 holds the captions, so 0 is free to mean "not
    // found"; callers check for a result above 0 before using it.
    static int columnOf(const ui::excel::XlsxSheet& sheet, const QString& caption) {
        for (int c = 1; c <= sheet.columnCount(); ++c)
            if (sheet.value(1, c).toString() == caption) return c;
        return 0;
    }
    // Each test gets its own fixture object and so its own empty folder, deleted with it; the
    // check on the full file listing relies on that.
    QTemporaryDir dir;
};

// The page boxes of a PDF written by Qt, one per page.
QList<QSizeF> mediaBoxes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray pdf = f.readAll();
    QList<QSizeF> boxes;
    // Searches the raw bytes, with no PDF parser. The key with its bracket is 11 characters long,
    // so the numbers start at at + 11, and ++at moves past the current match so that it is not
    // found again.
    for (qsizetype at = 0; (at = pdf.indexOf("/MediaBox [", at)) >= 0; ++at) {
        const qsizetype from = at + 11;
        const QList<QByteArray> n = pdf.mid(from, pdf.indexOf(']', from) - from).simplified().split(' ');
        // The four numbers are two opposite corners, so the size is their difference: "0 0 842
        // 595" gives 842 by 595, a landscape page.
        if (n.size() == 4) boxes << QSizeF(n[2].toDouble() - n[0].toDouble(), n[3].toDouble() - n[1].toDouble());
    }
    return boxes;
}

}  // namespace

TEST_P(AuditExport, GroupedTripsAreWrittenAsShownAndTheSecondExportProposesTheFirstPath) {
    FrmAuditoria s;
    load(s, "Fecha");
    const QString first = dir.filePath("auditoria.xlsx");
    m_msgs->pushPath(first);
    s.CmdExportar_Click();
    ASSERT_TRUE(QFileInfo::exists(first));
    EXPECT_EQ(messages(), QStringList{" Datos exportados en " + first});

    const ui::excel::XlsxSheet sheet = ui::excel::XlsxReader(first).sheet(0);
    EXPECT_EQ(sheet.value(1, 1).toString(), "ID VIAJE");
    EXPECT_GT(columnOf(sheet, "KG CARGA"), 0);
    // Rows as the grid lists them: each day's caption alone in column 1,
    // then its trips and its total.
    ASSERT_EQ(sheet.rowCount(), 1 + s.Report->rowCount());
    int groups = 0;
    // Grid row i lands on sheet row i + 2: one for the caption row and one because the sheet
    // counts from 1.
    for (int i = 0; i < s.Report->rowCount(); ++i) {
        const ui::ReportRow row = s.Report->row(i);
        if (row.isGroupRow()) {
            ++groups;
            EXPECT_EQ(sheet.value(i + 2, 1).toString(), row.groupCaption());
            EXPECT_TRUE(sheet.cell(i + 2, 2).isEmpty());
        } else {
            EXPECT_EQ(sheet.value(i + 2, 1).toString(), row.record()->text(0));
        }
    }
    EXPECT_EQ(groups, 3);
    int totals = 0;
    // The comparison adds 1 for each matching row; three totals for three day groups means that
    // every day closes with its own.
    for (int r = 2; r <= sheet.rowCount(); ++r) totals += sheet.value(r, 1).toString() == kTotalGrupal;
    EXPECT_EQ(totals, 3);

    // The next export proposes that path; a cancelled one says so and writes nothing.
    m_msgs->pushPath(QString());
    s.CmdExportar_Click();
    const auto dialogs = m_msgs->calls(ScriptedMessages::Kind::SaveFile);
    // Stops here unless both dialogs were recorded, since the next lines index them.
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs[0].defaultText, programFile("Auditoria.xlsx"));
    EXPECT_EQ(dialogs[0].text, "Seleccione la carpeta de destino");
    EXPECT_EQ(dialogs[1].defaultText, first);
    const auto last = m_msgs->calls().back();
    EXPECT_EQ(last.text, "Error 32755 (Se eligió Cancelar.) en procedimiento CmdExportar_Click de Formulario FrmAuditoria");
    EXPECT_EQ(last.title, "Error en CmdExportar_Click ");
    EXPECT_EQ(last.icon, ui::Icon::Critical);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"auditoria.xlsx"});
}

TEST_P(AuditExport, LoadsWithTheGradeFilterAtMalWriteOnlyTheMalLines) {
    FrmAuditoria s;
    s.OptCargas_Click();
    // The grade is chosen before load(), so the filter is already set when the rows arrive.
    s.CmbPic->setCurrentIndex(s.CmbPic->findText("Mal"));
    load(s, "Sin Agrupar");
    int mal = 0, hidden = 0;
    for (int i = 0; i < s.Report->recordCount(); ++i) {
        const ui::ReportRecord* r = s.Report->record(i);
        // Filtered records stay in the grid and are still counted by recordCount(); only their
        // visible flag tells them apart.
        if (!r->visible()) ++hidden;
        else if (r->item(colc::Puntos)->value().toDouble() <= 4.9) ++mal;
    }
    // Both kinds must be present, or the export check would pass without showing that the filter
    // left anything out.
    ASSERT_GT(mal, 0);
    ASSERT_GT(hidden, 0);
    const QString path = dir.filePath("cargas.xlsx");
    m_msgs->pushPath(path);
    s.CmdExportar_Click();
    const ui::excel::XlsxSheet sheet = ui::excel::XlsxReader(path).sheet(0);
    // A visible line above 4.9 is not counted in mal, so if one were exported the sheet would have
    // more rows than 1 + mal.
    ASSERT_EQ(sheet.rowCount(), 1 + mal);
    const int puntos = columnOf(sheet, "PUNTOS");
    ASSERT_GT(puntos, 0);
    for (int r = 2; r <= sheet.rowCount(); ++r) EXPECT_LE(sheet.value(r, puntos).toDouble(), 4.9);
}

TEST_P(AuditExport, DataTabPrintsTheGridAndChartTabOneLandscapePage) {
    FrmAuditoria s;
    load(s, "Fecha");
    // "Datos": the grid's preview, no printer dialog.
    const QString grid = dir.filePath("grilla.pdf");
    int asked = 0;
    // The comma expression counts the call and then accepts. This chooser stays installed for the
    // chart part, so asked must be 0 after the grid and 1 after the chart.
    printing::setPrinterChooser([&](QWidget*) { return ++asked, true; });
    printing::setGridPreview([&](ui::ReportGrid& g, QWidget*) { EXPECT_TRUE(g.printToPdf(grid)); });
    s.Tabb->setCurrentIndex(0);
    s.CmdImprimir_Click();
    // The hook captures local variables by reference, so it must not outlive them.
    printing::setGridPreview({});
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(s.Report->printHeader(), "Auditoria");
    EXPECT_TRUE(s.Report->printHeaderFont().bold());
    EXPECT_EQ(s.Report->printHeaderFont().pointSize(), 12);
    EXPECT_GT(QFileInfo(grid).size(), 0);

    // "Grafico": the printer dialog, then the chart on one landscape page.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString chart = dir.filePath("grafico.pdf");
    printer.setOutputFileName(chart);
    printer.setPageSize(QPageSize(QPageSize::A4));
    s.Tabb->setCurrentIndex(1);
    {
        // The block ends the surface's life before the PDF is read, so the file is complete by
        // then; the printer itself still belongs to the test.
        printing::ScopedPrinter scoped(std::make_unique<printing::PainterSurface>(&printer));
        s.CmdImprimir_Click();
    }
    EXPECT_EQ(asked, 1);
    // The landscape page must not leave the caller's printer turned: its own layout still reads
    // portrait.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    const QList<QSizeF> sheets = mediaBoxes(chart);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_GT(sheets[0].width(), sheets[0].height());
    EXPECT_TRUE(messages().isEmpty());

    // A cancelled printer dialog prints nothing and says so.
    printing::setPrinterChooser([](QWidget*) { return false; });
    auto surface = std::make_unique<printing::ImageSurface>();
    // Ownership moves to the scoped printer, so this plain pointer is valid only inside the block
    // below, where the pages are checked.
    printing::ImageSurface* pages = surface.get();
    {
        printing::ScopedPrinter scoped(std::move(surface));
        s.CmdImprimir_Click();
        EXPECT_TRUE(pages->pages().empty());
    }
    printing::setPrinterChooser({});
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_EQ(m_msgs->calls()[0].text,
              "Error 32755 (Se eligió Cancelar.) en procedimiento CmdImprimir_Click de Formulario FrmAuditoria");
    EXPECT_EQ(m_msgs->calls()[0].title, "Error en CmdImprimir_Click ");
    EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::Critical);
}

// The trips view as the screen shows it at both desktop sizes, with no trip
// giving a scenario and no trip row a GPS mark: every shown column prints,
// "Escenario" and "GPS" included, each caption whole and in the same type,
// and each footer total whole inside its own column.
TEST_P(AuditExport, TripsPrintEveryShownColumnWithItsCaptionAndFooterInside) {
    conn().execute("delete from prescripcion_viajes");
    conn().execute("update lectura_viajes set turno = 1 where turno = 99");  // "-" in both
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        FrmAuditoria s;
        s.resize(size);
        s.show();
        load(s, "Sin Agrupar");
        // Lets pending layout events run, so the column widths match the window size before they
        // are checked and printed.
        QApplication::processEvents();
        ASSERT_GT(s.Report->rowCount(), 0);
        for (const char* caption : {"Escenario", "GPS"}) {
            const ui::ReportColumn* c = nullptr;
            for (int p = 0; p < s.Report->columnCount(); ++p)
                if (s.Report->column(p)->caption() == caption) c = s.Report->column(p);
            ASSERT_TRUE(c && c->visible() && c->width() > 0) << caption;
            // A column's position in the grid can differ from its cell index in the record, so the
            // text is read through itemIndex().
            for (int r = 0; r < s.Report->rowCount(); ++r) EXPECT_EQ(s.Report->row(r).text(c->itemIndex()), "");
        }
        const QString pdf = dir.filePath(QStringLiteral("viajes%1.pdf").arg(size.width()));
        ui::PrintLayout layout;
        // printToPdf also fills layout, which later tells misprinted() where each text was meant
        // to go in the PDF.
        printing::setGridPreview([&](ui::ReportGrid& g, QWidget*) { EXPECT_TRUE(g.printToPdf(pdf, &layout)); });
        s.Tabb->setCurrentIndex(0);
        s.CmdImprimir_Click();
        printing::setGridPreview({});
        test::savePdfShot(pdf, QStringLiteral("Auditoria-viajes-%1").arg(size.width()));
        // The skip returns from the whole test, so without the tool the loop ends at the first
        // size, after its PDF shot has been saved.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        const QStringList wrong = test::misprinted(*s.Report, layout, pdf);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(" | ")).toStdString();
        s.close();
    }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, AuditExport, ::testing::Values(db::Engine::Sqlite), test::engineName);

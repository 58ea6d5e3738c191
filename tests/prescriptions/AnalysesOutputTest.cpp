/*
 * Drives the export and print buttons of two analysis windows, Frminfter and FrmGrafHor, over the
 * same small company. Each test seeds the data, sets a one-day range, loads the window and passes
 * it to exportAndPrint(), which works on both because they share AnalysisFrame. Dialog answers
 * come from a scripted queue and printing goes through replaceable hooks, so no real dialog opens.
 * The hooks are global and capture locals, so each is replaced or reset before the helper's normal
 * end.
 */
#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include "AnalysesDb.h"
#include "TestSupport.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/ui/grid/ReportGrid.h"
#include "printing/AnalysisOutput.h"
#include "printing/PrintSurface.h"
#include "prescriptions/FrmGrafHor.h"
#include "prescriptions/Frminfter.h"

using namespace pellavo;
using prescriptions::AnalysisFrame;
using ui::ScriptedMessages;

namespace {

const QDate d1(2024, 5, 1);

class AnalysesOutput : public test::AnalysesDbTest {
protected:
    // One reading with two unloads at 07:30 and 16:05 gives the feeding times two rows. The recipe
    // comparison sets 1000 kg prescribed against 1234 kg loaded.
    void company() {
        pres(1, d1);
        presTrip(1, 1, QStringLiteral("Recria"), 1);
        presFeed(1, 1, QStringLiteral("Maiz"), 1000);
        read(11, d1, QStringLiteral("Recria"));
        readLoad(11, QStringLiteral("Maiz"), 1234);
        readUnload(11, QStringLiteral("Corral 1"), QTime(7, 30));
        readUnload(11, QStringLiteral("Corral 1"), QTime(16, 5));
    }

    // Export read back, then the grid printed under its title, the chart
    // on one landscape page, and the cancelled dialogs' reports.
    void exportAndPrint(AnalysisFrame& w, const QStringList& headers, const QString& firstCell, int rows) {
        const QString path = dir.filePath(w.objectName() + QStringLiteral(".xlsx"));
        // The answer must be queued before the click, because the dialog is answered while the
        // click is being handled.
        m_msgs->pushPath(path);
        w.CmdExportar->click();
        // A failed ASSERT leaves only this helper, not the calling test, so the tests call it
        // last.
        ASSERT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(messages(), QStringList{QStringLiteral(" Datos exportados en ") + path});
        const auto dialogs = m_msgs->calls(ScriptedMessages::Kind::SaveFile);
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs[0].text, QStringLiteral("Seleccione la carpeta de destino"));
        const ui::excel::XlsxSheet sheet = ui::excel::XlsxReader(path).sheet(0);
        // Sheet cells count from 1 and the header list from 0, hence c + 1.
        for (int c = 0; c < headers.size(); ++c) EXPECT_EQ(sheet.value(1, c + 1).toString(), headers[c]);
        // The count includes the header row: 3 for the feeding times is the header plus two
        // unloads.
        EXPECT_EQ(sheet.rowCount(), rows);
        // Only the start is compared, so a date cell that reads back with a time after the day
        // still matches "2024-05-01".
        EXPECT_EQ(sheet.value(2, 1).toString().left(firstCell.size()), firstCell);
        // Clears the export's message and dialog call, so the later counts cover printing and
        // cancelling alone.
        m_msgs->clear();

        const QString title = printing::tituloConRango(w.windowTitle(), w.DTdesde->value(), w.DThasta->value());
        const QString grid = dir.filePath(QStringLiteral("grilla.pdf"));
        int asked = 0;
        // Counts the request and then accepts; the comma expression returns its last value, true.
        printing::setPrinterChooser([&](QWidget*) { return ++asked, true; });
        // Stands in for the preview window and writes the grid to a PDF that can be measured.
        printing::setGridPreview([&](ui::ReportGrid& g, QWidget*) { EXPECT_TRUE(g.printToPdf(grid)); });
        w.Tabb->setCurrentIndex(AnalysisFrame::kTabDatos);
        w.CmdImprimir->click();
        printing::setGridPreview({});
        // The grid goes through the preview without asking for a printer; the chart below asks
        // exactly once.
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(w.Report->printHeader(), title);
        EXPECT_GT(QFileInfo(grid).size(), 0);

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString chart = dir.filePath(QStringLiteral("grafico.pdf"));
        printer.setOutputFileName(chart);
        w.Tabb->setCurrentIndex(AnalysisFrame::kTabGrafico);
        {
            // The scope puts the surface in place for this one click and ends before the file's
            // size is read.
            printing::ScopedPrinter scoped(std::make_unique<printing::PainterSurface>(&printer));
            w.CmdImprimir->click();
        }
        EXPECT_EQ(asked, 1);
        // The landscape page must not leave the caller's printer turned.
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
        EXPECT_GT(QFileInfo(chart).size(), 0);
        EXPECT_EQ(messages(), QStringList());

        // Returning false plays the user cancelling the printer dialog.
        printing::setPrinterChooser([](QWidget*) { return false; });
        {
            auto surface = std::make_unique<printing::ImageSurface>();
            // The raw pointer is taken before the move and is valid only while the scoped printer
            // holds the surface.
            printing::ImageSurface* pages = surface.get();
            printing::ScopedPrinter scoped(std::move(surface));
            w.CmdImprimir->click();
            EXPECT_TRUE(pages->pages().empty());
        }
        printing::setPrinterChooser({});
        // A null path makes the scripted save dialog end as cancelled.
        m_msgs->pushPath(QString());
        w.CmdExportar->click();
        // One message from the cancelled print, then one from the cancelled export; save dialogs
        // are a different kind and don't count.
        ASSERT_EQ(m_msgs->calls(ScriptedMessages::Kind::MsgBox).size(), 2);
        EXPECT_EQ(messages(),
                  QStringList({QStringLiteral("Error 32755 (Se eligió Cancelar.) en procedimiento CmdImprimir_Click "
                                              "de Formulario FrmAuditoria"),
                               QStringLiteral("Error 32755 (Se eligió Cancelar.) en procedimiento CmdExportar_Click "
                                              "de Formulario FrmAuditoria")}));
    }

    test::ProgramDir programDir;
    // Removed with its files after each test, so the fixed PDF names can't meet an older file.
    QTemporaryDir dir;
};

}  // namespace

TEST_P(AnalysesOutput, RecipeComparison) {
    company();
    prescriptions::Frminfter w;
    w.DTdesde->setValue(d1);
    w.DThasta->setValue(d1);
    w.ChFec->setChecked(true);
    // setChecked() doesn't emit clicked(), so the handler is called by hand.
    w.ChFec_Click();
    w.Cargar();
    // Runs the timer's step directly, without waiting for the event loop.
    w.T1_Timer();
    // A group caption row, the day's row and its total.
    exportAndPrint(w, {QStringLiteral("FECHA"), QStringLiteral("RECETA"), QStringLiteral("ALIMENTO")},
                   QStringLiteral("Fecha: 01/05/2024"), 4);
}

TEST_P(AnalysesOutput, FeedingTimes) {
    company();
    prescriptions::FrmGrafHor w;
    w.DTdesde->setValue(d1);
    w.DThasta->setValue(d1);
    // The herd must be the full name, as stored by company(), for its two unloads to load.
    w.CmbFiltro->setEditText(QStringLiteral("Corral 1"));
    w.Cargar();
    exportAndPrint(w, {QStringLiteral("FECHA"), QStringLiteral("VIAJE"), QStringLiteral("HORA")},
                   QStringLiteral("2024-05-01"), 3);  // written as a date
}

INSTANTIATE_TEST_SUITE_P(Sqlite, AnalysesOutput, ::testing::Values(db::Engine::Sqlite), test::engineName);

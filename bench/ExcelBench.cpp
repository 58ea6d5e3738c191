// Grid export to .xlsx: 20,000 rows of 12 columns of shown texts.
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "core/Globals.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/grid/ReportGrid.h"

namespace {

using namespace pellavo;

constexpr int kRowsExcel = 20000;
// Has to equal the number of texts that captions() and rowTexts() return: the grid benchmark reads
// caps[c] for each c below it, and a count above 12 would read past the list.
constexpr int kColumnsExcel = 12;

QStringList captions() {
    return {QStringLiteral("Fecha"),     QStringLiteral("Hora"),       QStringLiteral("Receta"),
            QStringLiteral("Mixer"),     QStringLiteral("Operario"),   QStringLiteral("Kg Prescriptos"),
            QStringLiteral("Kg Carga"),  QStringLiteral("Kg Descarga"), QStringLiteral("Diferencia"),
            QStringLiteral("Porcentaje"), QStringLiteral("Id Viaje"),  QStringLiteral("Estado")};
}

// Texts as the grids show them (decimal comma).
QStringList rowTexts(int r) {
    // Integer division gives 200 rows to a day: rows 0 to 199 fall on 01/01/2024 and the last row,
    // 19999, on day 99, 09/04/2024.
    const QDate day = QDate(2024, 1, 1).addDays(r / 200);
    // Spreads the weights from 1000.25 to 9999.25; row 1 gives 1037.25, shown as 1.037,25.
    const double kg = 1000 + (r * 37 % 9000) + 0.25;
    const QString kgText = QLocale(QLocale::Spanish, QLocale::Argentina).toString(kg, 'f', 2);
    return {day.toString(QStringLiteral("dd/MM/yyyy")),
            QTime(6, 0).addSecs(r * 13 % 50000).toString(QStringLiteral("HH:mm:ss")),
            QStringLiteral("Receta %1").arg(r % 17),
            QStringLiteral("Mixer %1").arg(r % 3),
            QStringLiteral("Operario, Nombre %1").arg(r % 11),
            kgText,
            kgText,
            kgText,
            QStringLiteral("-12,50"),
            QStringLiteral("98,7"),
            QString::number(100000 + r),
            r % 5 ? QStringLiteral("OK") : QStringLiteral("Revisar")};
}

void BM_ExcelExportTable(benchmark::State& state) {
    // Set before the export so that the global separator agrees with the comma in rowTexts().
    G().Separador_Decimal = QStringLiteral(",");
    ui::excel::TextTable table;
    table.captions = captions();
    for (int r = 0; r < kRowsExcel; ++r) {
        // The 200 matches the day step in rowTexts(), so a heading comes before the first row of
        // each date, 100 headings in all.
        if (r % 200 == 0) table.addGroup(QStringLiteral("Fecha: ") + rowTexts(r)[0]);
        table.addRow(rowTexts(r));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.xlsx"));
    // The table is built outside the loop, so an iteration times the writing alone, over the same
    // path.
    for (auto _ : state) ui::excel::writeGridWorkbook(path, table);
    // Counts cells: 20,000 by 12 makes 240,000 per iteration; the group headings are left out.
    state.SetItemsProcessed(state.iterations() * kRowsExcel * kColumnsExcel);
}
BENCHMARK(BM_ExcelExportTable)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ExcelExportReportGrid(benchmark::State& state) {
    pellavo::bench::ensureApp();
    G().Separador_Decimal = QStringLiteral(",");
    auto* grid = new ui::ReportGrid;  // lives until the process ends, like the application
    const QStringList caps = captions();
    for (int c = 0; c < kColumnsExcel; ++c) grid->addColumn(c, caps[c]);
    for (int r = 0; r < kRowsExcel; ++r) {
        QVariantList values;
        // Dates and numbers go in as string variants too, so the grid receives shown texts, not
        // typed values.
        for (const QString& t : rowTexts(r)) values << t;
        grid->addRecord(values);
    }
    grid->populate();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.xlsx"));
    ui::ScopedScriptedMessages msgs;
    for (auto _ : state) {
        if (!ui::ExportarReport_Excel(path, *grid)) state.SkipWithError("export failed");
    }
    state.SetItemsProcessed(state.iterations() * kRowsExcel * kColumnsExcel);
}
BENCHMARK(BM_ExcelExportReportGrid)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

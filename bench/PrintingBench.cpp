// List printer: a 5,000-row list printed to a PDF file, and the table printer
// alone drawing the same rows on images.
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "printing/PrintListView.h"
#include "printing/PrintSurface.h"

using namespace pellavo::printing;

namespace {

constexpr int kListRows = 5000;

// The feed price history's list: hidden id, date, unit, price, state.
std::unique_ptr<QTreeWidget> priceList() {
    auto list = std::make_unique<QTreeWidget>();
    list->setColumnCount(5);
    list->setHeaderLabels({"id", "Fecha", "Medida", "Precio", "Vigente"});
    list->headerItem()->setTextAlignment(3, Qt::AlignRight);
    list->header()->setStretchLastSection(false);
    const int widths[] = {0, 80, 103, 103, 112};
    for (int c = 1; c < 5; ++c) list->header()->resizeSection(c, widths[c]);
    list->header()->setSectionHidden(0, true);
    const QDate first(2020, 1, 1);
    for (int i = 0; i < kListRows; ++i) {
        new QTreeWidgetItem(list.get(), {QString::number(i + 1), first.addDays(i).toString("dd/MM/yyyy"),
                                         i % 3 ? "Kilogramo" : "Tonelada",
                                         QStringLiteral("%1,000").arg(100 + i % 977),
                                         i % 50 ? "No" : "Vigente Actualmente"});
    }
    return list;
}

void BM_ListToPdf(benchmark::State& state) {
    if (!pellavo::bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    auto list = priceList();
    QTemporaryDir dir;
    PrintListView printer;
    printer.setTextEncabezado1("Historial de Precios del Alimento: Maiz");
    printer.setTextPiePagina("Impreso por el usuario: Prueba");
    printer.setPrinterIconos(true);
    for (auto _ : state) {
        ScopedPrinter pdf(std::make_unique<PdfSurface>(dir.filePath("lista.pdf")));
        printer.ImprimirListView(*list);
    }
    state.counters["rows"] = kListRows;
    state.counters["pdf_kb"] = double(QFileInfo(dir.filePath("lista.pdf")).size()) / 1024.0;
}
BENCHMARK(BM_ListToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_TableToImages(benchmark::State& state) {
    if (!pellavo::bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    auto list = priceList();
    for (auto _ : state) {
        clsTablePrintL table;
        Importar_ListView(table, *list, -1, false);
        table.PrintHeaderOnEveryPage = true;
        table.setMarginTop(567);
        table.setMarginBottom(567);
        table.setMarginLeft(567);
        ImageSurface pages;
        table.NewPage = [](PrintSurface& out, bool&, bool&, int) { out.NewPage(); };
        pages.setCurrentY(567);
        table.DrawTable(pages, 0, 1);
        state.counters["pages"] = double(pages.pages().size());
    }
}
BENCHMARK(BM_TableToImages)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

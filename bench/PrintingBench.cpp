// List printer: a 5,000-row list printed to a PDF file, and the table printer
// alone drawing the same rows on images; the report grid's own printout of
// as many rows.
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "core/ui/grid/ReportGrid.h"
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

// The report grid's own printout: 5,000 trips of the audit's trips view
// (captions, an empty scenario column, footer totals) printed to a PDF file.
void BM_GridToPdf(benchmark::State& state) {
    if (!pellavo::bench::ensureApp()) {
        state.SkipWithError("no QApplication");
        return;
    }
    pellavo::ui::ReportGrid grid;
    const char* captions[] = {"Id Viaje", "Fecha",      "Escenario",    "Turno", "Receta", "Kg Prescriptos",
                              "Kg Carga", "Kg Descarga", "Diferencia", "Diferencia %", "GPS", "Estado", "Puntos"};
    const int widths[] = {40, 40, 60, 60, 100, 40, 40, 40, 40, 40, 10, 20, 30};
    for (int c = 0; c < 13; ++c) {
        pellavo::ui::ReportColumn* col = grid.addColumn(c, QString::fromUtf8(captions[c]), widths[c]);
        if (c >= 5) col->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (c >= 5 && c <= 9) col->setFooterText(QStringLiteral("1.234.567"));
    }
    grid.column(0)->setFooterText(QStringLiteral("Viajes: %1").arg(kListRows));
    const QDate first(2024, 1, 1);
    for (int i = 0; i < kListRows; ++i)
        grid.addRecord({i + 1, first.addDays(i % 365).toString(QStringLiteral("dd/MM/yyyy")), QString(),
                        QStringLiteral("Mañana"), QStringLiteral("Receta %1").arg(i % 40), QString::number(3000 + i % 977),
                        QString::number(2900 + i % 911), QString::number(2800 + i % 899), QString::number(-100 - i % 97),
                        QStringLiteral("-3,%1").arg(i % 100, 2, 10, QLatin1Char('0')), QString(), QString(),
                        QStringLiteral("%1,%2").arg(i % 11).arg(i % 10)});
    grid.setShowFooter(true);
    grid.populate();
    grid.setPrintHeader(QStringLiteral("Auditoria"));
    grid.setPrintFooter(QStringLiteral("Velnor - 01/02/2025"), QStringLiteral("Empresa - Calle 1"));
    QTemporaryDir dir;
    for (auto _ : state) grid.printToPdf(dir.filePath("grilla.pdf"));
    state.counters["rows"] = kListRows;
    state.counters["pdf_kb"] = double(QFileInfo(dir.filePath("grilla.pdf")).size()) / 1024.0;
}
BENCHMARK(BM_GridToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

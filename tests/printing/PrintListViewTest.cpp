/*
 * Checks how a tree widget is printed as a table, with header lines above, a footer below and page
 * breaks in between. The list is first imported into a table object, which then draws itself on
 * the current printer, so a test has to install its surface before calling ImprimirListView. One
 * test writes a real PDF and reads its text back; the layout tests use a RecordingSurface and look
 * at the texts, boxes and pages it kept. Positions are in twips, 1440 to the inch, except for the
 * recorded boxes, which are in pixels.
 */
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/ui/ScriptedMessages.h"
#include "core/vb/VbError.h"
#include "printing/PrintListView.h"
#include "RecordingSurface.h"

using namespace pellavo;
using namespace pellavo::printing;
using pellavo::printing::test::RecordingSurface;

namespace {

// A price list like the feed price history: a hidden id column, a date, a
// unit and a right-aligned price.
std::unique_ptr<QTreeWidget> priceList(int rows) {
    auto list = std::make_unique<QTreeWidget>();
    list->setColumnCount(4);
    list->setHeaderLabels({"id", "Fecha", "Medida", "Precio"});
    list->headerItem()->setTextAlignment(3, Qt::AlignRight);
    list->setRootIsDecorated(false);
    QHeaderView* h = list->header();
    h->setStretchLastSection(false);
    h->resizeSection(1, 80);
    h->resizeSection(2, 103);
    h->resizeSection(3, 103);
    h->setSectionHidden(0, true);
    for (int i = 0; i < rows; ++i) {
        auto* item = new QTreeWidgetItem(list.get());
        // Three digits keep one row's text from being found inside another's: "F1" would also
        // match "F10".
        const QString n = QString::number(i).rightJustified(3, u'0');
        item->setText(0, QString::number(i + 1));
        item->setText(1, "F" + n);
        item->setText(2, "Kg");
        item->setText(3, "P" + n);
    }
    return list;
}

// A recording surface installed as the printer for the life of the object.
struct RecordingPrinter {
    RecordingPrinter(double height = 15000) {
        auto s = std::make_unique<RecordingSurface>(height);
        // The raw pointer is taken before the move hands the surface over to ScopedPrinter. It is
        // valid only while that owner keeps the surface alive.
        surface = s.get();
        scoped = std::make_unique<ScopedPrinter>(std::move(s));
    }
    RecordingSurface* surface;
    std::unique_ptr<ScopedPrinter> scoped;
};

double twipsPerPixel(const QWidget& w) {
    // At 96 dots per inch a pixel is 1440 / 96 = 15 twips.
    return 1440.0 / w.logicalDpiX();
}

}  // namespace

TEST(PrintListView, ListPrintedToPdfHoldsTitlesRowsAndFooterInOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lista.pdf");
    // The footer text contains this global name, so it is kept here and put back after printing.
    // The logo provider is reset at the same point.
    const QString keptUser = G().Nombre_Usuario;
    G().Nombre_Usuario = "Pereyra, Ana";
    setReportLogoProvider([] {
        QImage logo(60, 30, QImage::Format_RGB32);
        logo.fill(Qt::darkGreen);
        return logo;
    });
    auto list = priceList(150);
    PrintListView printer;
    printer.setTextEncabezado1("Historial de Precios del Alimento: Maiz");
    printer.setTextEncabezado2("Entre las Fechas: 01/01/2024 y 31/03/2024");
    printer.setSizeEncabezado1(12);
    // 5 March 2024 was a Tuesday, hence "martes 05 de marzo" in the expected footer.
    printer.setTextPiePagina(textoImpresoPor(QDate(2024, 3, 5)));
    printer.setPrinterIconos(true);
    {
        ui::ScopedScriptedMessages messages;
        // The surface is destroyed at the end of this block, before the file is read back below.
        ScopedPrinter pdf(std::make_unique<PdfSurface>(path));
        printer.ImprimirListView(*list, "", "");
        EXPECT_TRUE(messages->calls().isEmpty());
        EXPECT_EQ(printer.tablePrinter(), nullptr);  // the job was closed
    }
    setReportLogoProvider({});
    G().Nombre_Usuario = keptUser;

    const QString text = test::pdfText(path);
    ASSERT_FALSE(text.isEmpty());
    QStringList pages = text.split(u'\f');
    // A form feed after the last page leaves an empty piece at the end, which is not a page.
    if (pages.last().trimmed().isEmpty()) pages.removeLast();
    ASSERT_GE(pages.size(), 3);

    // Header lines, then the column titles, then the rows in order, then the footer.
    qsizetype at = text.indexOf("Historial de Precios del Alimento: Maiz");
    ASSERT_GE(at, 0);
    // Searches past the previous hit, so the checks prove order as well as presence. After a miss
    // the position stays put and the later searches still make sense.
    auto next = [&](const QString& what) {
        const qsizetype found = text.indexOf(what, at + 1);
        EXPECT_GT(found, at) << what.toStdString();
        if (found > at) at = found;
    };
    next("Entre las Fechas: 01/01/2024 y 31/03/2024");
    next("Precio");
    for (int i = 0; i < 150; ++i) next("F" + QString::number(i).rightJustified(3, u'0'));
    next("Impreso el dia martes 05 de marzo de 2024 por el usuario: Pereyra, Ana");

    // The column titles are repeated on every page; the header lines only on the first.
    for (const QString& page : pages) {
        EXPECT_TRUE(page.contains("Medida"));
        // Prices run from P000 to P149, so a page with rows has P0 or P1 on it; the title "Precio"
        // matches neither.
        EXPECT_TRUE(page.contains("P1") || page.contains("P0"));
    }
    EXPECT_FALSE(pages[1].contains("Historial"));
    EXPECT_TRUE(pages.last().contains("P149"));
    EXPECT_TRUE(pages.last().contains("Impreso el dia"));
    // The row texts stop at 149 because they count from 0, while the ids count from 1. Thus 150
    // could come only from the id column.
    EXPECT_FALSE(text.contains("150"));  // the hidden id column has no width
}

TEST(PrintListView, ImportTakesDisplayOrderAlignmentWidthsAndIcons) {
    QTreeWidget list;
    list.setColumnCount(3);
    list.setHeaderLabels({"A", "B", "C"});
    list.headerItem()->setTextAlignment(1, Qt::AlignHCenter);
    list.headerItem()->setTextAlignment(2, Qt::AlignRight);
    list.header()->setStretchLastSection(false);
    list.header()->resizeSection(0, 100);
    list.header()->resizeSection(1, 50);
    list.header()->resizeSection(2, 150);
    QPixmap icon(16, 16);
    icon.fill(Qt::blue);
    for (int i = 0; i < 2; ++i) {
        auto* item = new QTreeWidgetItem(&list, {"a" + QString::number(i), "b" + QString::number(i), "c"});
        item->setIcon(0, QIcon(icon));
    }
    list.header()->moveSection(2, 0);  // shown as C, A, B

    clsTablePrintL t;
    // Here -1 keeps the widths of the list, and true brings the icons along.
    Importar_ListView(t, list, -1, true);
    EXPECT_EQ(t.rows(), 2);
    EXPECT_EQ(t.Cols(), 3);
    EXPECT_EQ(t.HeaderText(0, 0), "C");
    EXPECT_EQ(t.HeaderText(0, 1), "A");
    EXPECT_EQ(t.HeaderText(0, 2), "B");
    // The codes are 0 for left, 1 for centre and 2 for right, listed in display order: C is
    // right-aligned, A left and B centred.
    EXPECT_EQ(t.ColAlignment(0), 2);
    EXPECT_EQ(t.ColAlignment(1), 0);
    EXPECT_EQ(t.ColAlignment(2), 1);
    const double tpp = twipsPerPixel(list);
    EXPECT_DOUBLE_EQ(t.ColWidth(0), 150 * tpp);
    EXPECT_DOUBLE_EQ(t.ColWidth(2), 50 * tpp);
    // The item texts stay in the first printed column, behind the icon's room.
    const QString first = t.TextMatrix(1, 0);
    EXPECT_TRUE(first.endsWith("a1"));
    // What remains after taking off the two characters of "a1" is the number of leading blanks.
    const int room = int(first.size()) - 2;
    const double blank = QFontMetricsF(list.font()).horizontalAdvance(u' ') * tpp;
    // The icon's width is expressed in blanks and two are added. If a blank were 4 pixels wide,
    // that would be 16 / 4 + 2 = 6.
    EXPECT_EQ(room, int(16 * tpp / blank) + 2);
    EXPECT_EQ(first.left(room).trimmed(), "");
    EXPECT_EQ(t.TextMatrix(1, 1), "");    // under A's own title
    EXPECT_EQ(t.TextMatrix(1, 2), "b1");  // C's texts are not printed
    EXPECT_NE(t.PictureMatrix(0, 0), nullptr);
    // The cells share the font object of the header, not an equal copy.
    EXPECT_EQ(t.FontMatrix(0, 0).get(), t.HeaderFont(0, 2).get());
    EXPECT_EQ(t.HeaderLineThickness(), 2);
    EXPECT_EQ(t.CellXOffset(), 60);
    EXPECT_EQ(t.CellYOffset(), 30);
    EXPECT_TRUE(t.PrintHeaderOnEveryPage);
    EXPECT_TRUE(t.ResizeCellsToPicHeight);
    EXPECT_FALSE(t.HasFooter());

    clsTablePrintL fitted;
    // A total of 6000 twips is shared out in proportion to the widths 150, 100 and 50: C gets 150
    // / 300 of it, which is 3000, then A 2000 and B 1000.
    Importar_ListView(fitted, list, 6000, false);
    EXPECT_DOUBLE_EQ(fitted.ColWidth(0), 3000);
    EXPECT_DOUBLE_EQ(fitted.ColWidth(1), 2000);
    EXPECT_DOUBLE_EQ(fitted.ColWidth(2), 1000);
    // Without icons no room is reserved, so the text has no leading blanks.
    EXPECT_EQ(fitted.TextMatrix(0, 0), "a0");
    EXPECT_EQ(fitted.PictureMatrix(0, 0), nullptr);
}

TEST(PrintListView, HeaderLinesEncAndFooter) {
    auto list = priceList(3);
    struct Case {
        QString enc;
        QString head1, head2;
        QStringList printed;
        int tableTopPx;
    };
    // Every line is 200 twips; the table starts 567 below the last header line.
    const QList<Case> cases{
        {"", "Uno", "Dos", {"Uno", "Dos"}, 94},          // 600 + 250 + 567 twips
        {"Solo esto", "Uno", "", {"Solo esto"}, 81},      // the 250 gap still follows
        {"", "", "", {}, 51},                             // only the empty first line
    };
    for (const Case& c : cases) {
        RecordingPrinter rec;
        PrintListView p;
        p.setTextEncabezado1(c.head1);
        p.setTextEncabezado2(c.head2);
        // The red part is in the lowest byte, so 255 is red; the footer's 0xFF0000 below is blue
        // for the same reason.
        p.setColorEncabezado2(255);
        p.setSizeEncabezado2(14);
        p.ImprimirListView(*list, "", c.enc);
        QStringList printed;
        // Header lines are recorded with alignment -1, which separates them from the texts of the
        // table cells.
        for (const auto& t : rec.surface->texts)
            if (t.alignment == -1) printed << t.text;
        EXPECT_EQ(printed, c.printed) << c.enc.toStdString();
        ASSERT_FALSE(rec.surface->boxes.empty());
        // At 15 twips a pixel the first case gives 600 + 250 + 567 = 1417 twips, or 94 pixels; the
        // second 1217, or 81; the third 767, or 51.
        EXPECT_EQ(rec.surface->boxes.front().top, c.tableTopPx) << c.enc.toStdString();
        EXPECT_EQ(rec.surface->boxes.front().left, 38);  // 567 twips
        EXPECT_EQ(rec.surface->endDocs, 1);
        for (const auto& t : rec.surface->texts) {
            if (t.text == "Uno") {
                EXPECT_EQ(t.size, 8);  // size 0 prints in 8 points
            }
            // The text passed in the call replaces both header lines and takes the size and colour
            // of the second one.
            if (t.text == "Solo esto" || t.text == "Dos") {
                EXPECT_EQ(t.size, 14);
                EXPECT_EQ(t.color, QColor(Qt::red));
            }
        }
    }

    // The footer: 500 twips and one line under the table, at the left edge.
    RecordingPrinter rec;
    PrintListView p;
    p.setTextPiePagina("Pie");
    p.setColorPiePagina(0xFF0000);
    p.ImprimirListView(*list);
    const RecordingSurface::Text* footer = rec.surface->findText(1, "Pie");
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->left, 0);
    EXPECT_EQ(footer->size, 8);
    EXPECT_EQ(footer->color, QColor(Qt::blue));
    // The table: empty line, 567, header row and three rows of 260 twips each.
    EXPECT_EQ(footer->top, 200 + 567 + 4 * 260 + 500 + 200);
}

TEST(PrintListView, OpenJobContinuesAndErrorsAreShown) {
    auto list = priceList(2);
    RecordingPrinter rec(3000);
    PrintListView p;
    p.setTextPiePagina("Pie");
    // A second argument that is not empty leaves the job open: no document end is recorded and the
    // table printer stays available for the next call.
    p.ImprimirListView(*list, "abierto", "Primera");
    EXPECT_EQ(rec.surface->endDocs, 0);
    EXPECT_NE(p.tablePrinter(), nullptr);
    const double afterFirst = rec.surface->CurrentY();
    p.ImprimirListView(*list, "", "Segunda");
    EXPECT_EQ(rec.surface->endDocs, 1);
    const RecordingSurface::Text* second = rec.surface->findText(rec.surface->Page(), "Segunda");
    ASSERT_NE(second, nullptr);
    // The second list either moved to a new page or starts below the first; which one depends on
    // the room left.
    EXPECT_TRUE(second->page > 1 || second->top >= afterFirst);

    // A list without columns: the error's description, titled "Error", after
    // the header lines; the job is left open.
    QTreeWidget empty;
    empty.setColumnCount(0);
    RecordingPrinter rec2;
    // Takes the message box in place of a user, so the error text can be checked and the test does
    // not wait for a click.
    ui::ScopedScriptedMessages messages;
    p.ImprimirListView(empty, "", "Encabezado");
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_EQ(messages->calls()[0].title, "Error");
    EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Critical);
    EXPECT_EQ(messages->calls()[0].text, vbErrorDescription(err::InvalidPropertyValue));
    EXPECT_NE(rec2.surface->findText(1, "Encabezado"), nullptr);
    EXPECT_EQ(rec2.surface->endDocs, 0);

    // Fitting the columns to the page when every column is 0 wide.
    QTreeWidget zero;
    zero.setColumnCount(2);
    // Hidden columns count as 0 wide, so the widths add up to 0 and no proportion can be worked
    // out. The failure is shown as an Overflow message and does not leave the call as an
    // exception.
    zero.header()->setSectionHidden(0, true);
    zero.header()->setSectionHidden(1, true);
    p.setAjustarColumnas(true);
    p.ImprimirListView(zero);
    ASSERT_EQ(messages->calls().size(), 2);
    EXPECT_EQ(messages->calls()[1].text, vbErrorDescription(err::Overflow));
}

TEST(PrintListView, TableBreaksPagesOnThePrinter) {
    auto list = priceList(40);
    // Forty rows of 260 twips need 10400, more than two pages of 4000 can hold.
    RecordingPrinter rec(4000);
    PrintListView p;
    p.setTextPiePagina("Pie");
    p.ImprimirListView(*list);
    EXPECT_GE(rec.surface->Page(), 3);
    // Every page has the column titles, every row is printed once, in order.
    QStringList rows;
    for (int page = 1; page <= rec.surface->Page(); ++page) {
        const QStringList texts = rec.surface->pageTexts(page);
        EXPECT_TRUE(texts.contains("Fecha")) << page;
        // The title "Fecha" also starts with F and is repeated on each page, so it must be kept
        // out of the row count.
        for (const QString& t : texts)
            if (t.startsWith('F') && t != "Fecha") rows << t;
    }
    ASSERT_EQ(rows.size(), 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(rows[i], "F" + QString::number(i).rightJustified(3, u'0'));
    EXPECT_NE(rec.surface->findText(rec.surface->Page(), "Pie"), nullptr);
}

TEST(PrinterFlex, HandlesThePageBreaksOfItsTable) {
    RecordingPrinter rec(1000);
    PrinterFlex flex;
    flex.setTextEncabezado1("Uno");
    auto table = std::make_shared<clsTablePrint>();
    table->setHasFooter(false);
    table->setCols(1);
    table->setRows(12);
    // From here on the flex reacts to the page breaks of this table, which the test goes on using
    // through the shared pointer.
    flex.setcTP(table);
    flex.Imprimir_Encabezado();
    // One empty line, the line "Uno" and the gap of 250. The 567 twips seen above a printed list
    // are not part of this call.
    EXPECT_DOUBLE_EQ(Printer().CurrentY(), 200 + 200 + 250);
    table->DrawTable(Printer(), 0, 1);
    EXPECT_GE(rec.surface->Page(), 3);

    // Drawing elsewhere than on the printer starts no printer page.
    RecordingSurface other(1000);
    // The table is as long on the other surface, but a break there must not advance the printer,
    // so its page count is noted first.
    const int pages = rec.surface->Page();
    table->DrawTable(other, 0, 1);
    EXPECT_EQ(rec.surface->Page(), pages);
    EXPECT_EQ(other.Page(), 1);
}

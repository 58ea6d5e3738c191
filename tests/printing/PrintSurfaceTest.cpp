/*
 * Exercises two kinds of print surface: pages kept as images in memory, and a QPrinter that writes
 * a PDF. The first test measures, prints, overflows a page and provokes a picture error on one
 * ImageSurface, so later steps depend on the page and position left by earlier ones. The second
 * draws a long table with clsTablePrint and reads the finished PDF back as text to check what
 * reached its pages.
 */
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>

#include "core/vb/VbError.h"
#include "printing/PrintSurface.h"
#include "printing/TablePrint.h"
#include "RecordingSurface.h"

using namespace pellavo;
using namespace pellavo::printing;

TEST(PrintSurface, ImagePagesMeasureAndPrintInTwips) {
    ImageSurface s(QSize(800, 1000), 100);  // 14.4 twips to the pixel
    EXPECT_DOUBLE_EQ(s.twipsPerPixelX(), 14.4);
    EXPECT_DOUBLE_EQ(s.ScaleWidth(), 800 * 14.4);
    EXPECT_DOUBLE_EQ(s.ScaleHeight(), 1000 * 14.4);
    EXPECT_EQ(s.toPixelsX(21.6), 2);  // 1.5 pixels: halves to even
    EXPECT_EQ(s.toPixelsX(36), 2);    // 2.5 pixels
    const double line = s.TextHeight("x");
    EXPECT_GT(line, 0);
    // Both \n and \r\n count as one line break, so this text measures three lines.
    EXPECT_DOUBLE_EQ(s.TextHeight("a\nb\r\nc"), 3 * line);
    EXPECT_GT(s.TextWidth("abcdef"), s.TextWidth("abc"));

    s.setCurrentX(500);
    s.Print("uno\ndos");
    EXPECT_EQ(s.CurrentX(), 0);
    // X went back from 500 to 0, and two printed lines leave Y at the start of a third.
    EXPECT_DOUBLE_EQ(s.CurrentY(), 2 * line);
    // A line past the bottom goes to the top of a new page, at the same X.
    s.setCurrentY(s.ScaleHeight() - line / 2);
    s.setCurrentX(700);
    s.Print("tres");
    EXPECT_EQ(s.Page(), 2);
    EXPECT_DOUBLE_EQ(s.CurrentY(), line);
    ASSERT_EQ(s.pages().size(), 2u);
    // Without page breaks the line stays on its page.
    s.setCurrentY(s.ScaleHeight() - line / 2);
    s.Print("cuatro", false);
    EXPECT_EQ(s.Page(), 2);

    // Drawing lands on the page: something other than white near the text.
    bool inked = false;
    const QImage& first = s.pages().front();
    // 500 twips at 14.4 to the pixel is about 34.7, so the first word starts inside this strip.
    for (int x = 30; x < 120 && !inked; ++x)
        for (int y = 0; y < 20 && !inked; ++y) inked = first.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(inked);

    try {
        s.PaintPicture(QImage(), 0, 0, 100, 100);
        FAIL();
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 481);
    }
    // 96 pixels at 96 dpi are one inch, 2540 hundredths of a millimetre; the tolerance covers a
    // resolution kept in whole dots per metre.
    EXPECT_NEAR(pictureWidthHimetric(QImage(96, 10, QImage::Format_RGB32)), 2540, 1);
}

TEST(PrintSurface, TableOnAQPrinterWritingPdf) {
    QTemporaryDir dir;
    const QString path = dir.filePath("impresora.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    PainterSurface surface(&printer);
    EXPECT_GT(surface.ScaleHeight(), 10000);
    EXPECT_GE(surface.Height(), surface.ScaleHeight());

    clsTablePrint t;
    t.setCols(2);
    t.setRows(120);
    t.setColWidth(-1, 2000);
    t.setHeaderText(0, 0, "Lote");
    t.setHeaderText(0, 1, "Cabezas");
    for (int r = 0; r < 120; ++r) {
        t.setTextMatrix(r, 0, "Lote " + QString::number(r));
        t.setTextMatrix(r, 1, QString::number(r * 3));
    }
    t.setFooterText(0, "Total");
    t.setFooterText(1, "17.820");
    t.PrintHeaderOnEveryPage = true;
    t.setMarginTop(567);
    t.setMarginBottom(567);
    t.NewPage = [](PrintSurface& out, bool&, bool&, int) { out.NewPage(); };
    surface.setCurrentY(567);
    t.DrawTable(surface, 0, 1);
    EXPECT_GT(surface.Page(), 1);
    // The document has to be ended before its file is read back below.
    surface.EndDoc();

    const QString text = test::pdfText(path);
    QStringList pages = text.split(u'\f');
    // A form feed after the last page leaves an empty piece at the end: "A\fB\f" splits into A, B
    // and nothing.
    if (pages.last().trimmed().isEmpty()) pages.removeLast();
    EXPECT_GT(pages.size(), 1);
    for (const QString& page : pages) EXPECT_TRUE(page.contains("Cabezas"));
    EXPECT_TRUE(pages.last().contains("Lote 119"));
    EXPECT_TRUE(pages.last().contains("17.820"));
}

/*
 * Checks the clsTablePrint table model and how DrawTable lays it out, mostly on a RecordingSurface
 * whose round metrics let page breaks be worked out by hand. A test sets the dimensions first,
 * because changing them clears the table, then fills cells, installs a NewPage handler and draws.
 * DrawTable calls that handler when the next row has no room; the handler moves the surface to a
 * new page and may report a top position of its own or cancel. The recorded boxes, texts and
 * pictures then show what landed on which page.
 */
#include <gtest/gtest.h>

#include "core/vb/VbError.h"
#include "TestSupport.h"
#include "printing/TablePrint.h"
#include "RecordingSurface.h"

using namespace pellavo;
using namespace pellavo::printing;
using pellavo::printing::test::RecordingSurface;

namespace {

// One column of five rows under one header row; every line is 200 twips.
clsTablePrint fiveRows() {
    // The footer is switched off before the dimensions are set, since its arrays follow the flag
    // only at a dimension change. Texts come last because setCols and setRows clear them. The
    // header pen of 2 sets header boxes apart from body boxes, which use pen 1.
    clsTablePrint t;
    t.setHasFooter(false);
    t.setCols(1);
    t.setRows(5);
    t.setHeaderLineThickness(2);
    t.setHeaderText(0, 0, "H");
    for (int r = 0; r < 5; ++r) t.setTextMatrix(r, 0, "r" + QString::number(r));
    return t;
}

// Starts a new page on the surface and records the last row of each page.
NewPageHandler pageBreaks(std::vector<int>& lastRows) {
    // The vector is captured by reference and must outlive the drawing. The index received is that
    // of the last row drawn, counted from 0, or -1 when none was drawn yet.
    return [&lastRows](PrintSurface& out, bool&, bool&, int last) {
        lastRows.push_back(last);
        out.NewPage();
    };
}

// Keeps drawing order, so the results can be checked by index from top to bottom or left to right.
std::vector<RecordingSurface::Box> boxesOf(const RecordingSurface& s, int page, int width) {
    std::vector<RecordingSurface::Box> out;
    for (const auto& b : s.boxes)
        if (b.page == page && b.width == width) out.push_back(b);
    return out;
}

}  // namespace

TEST(TablePrintModel, NewTableHasItsDefaults) {
    clsTablePrintL t;
    EXPECT_EQ(t.rows(), 5);
    EXPECT_EQ(t.Cols(), 2);
    EXPECT_EQ(t.HeaderRows(), 1);
    EXPECT_TRUE(t.HasFooter());
    EXPECT_TRUE(t.hasFooterArrays());
    EXPECT_EQ(t.LineThickness(), 1);
    EXPECT_EQ(t.HeaderLineThickness(), 1);
    EXPECT_EQ(t.FooterLineThickness(), 1);
    for (int c = 0; c < 2; ++c) {
        // A new column is 15 twips wide, a single pixel on RecordingSurface, so a test that checks
        // horizontal positions has to set widths.
        EXPECT_EQ(t.ColWidth(c), 15);
        EXPECT_EQ(t.ColAlignment(c), 0);
        EXPECT_FALSE(t.MergeCol(c));
        EXPECT_FALSE(t.MergeHeaderCol(c));
        EXPECT_EQ(t.FooterText(c), "");
        EXPECT_EQ(t.FooterFont(c), nullptr);
        EXPECT_EQ(t.HeaderText(0, c), "");
        for (int r = 0; r < 5; ++r) {
            EXPECT_EQ(t.TextMatrix(r, c), "");
            EXPECT_EQ(t.FontMatrix(r, c), nullptr);
            EXPECT_EQ(t.PictureMatrix(r, c), nullptr);
        }
    }
    EXPECT_FALSE(t.MergeRow(4));
    EXPECT_FALSE(t.MergeHeaderRow(0));
    EXPECT_FALSE(t.PrintHeaderOnEveryPage);
    EXPECT_EQ(t.MarginTop(), 0);
}

TEST(TablePrintModel, NegativeIndicesFillRanges) {
    clsTablePrint t;
    t.setCols(3);
    // -1 stands for the whole range of that index: both give every cell, a row of -1 gives a
    // column, and a column of -1 gives a row. Later writes win, so cell (2, 1) goes from "t" to
    // "col" to "row".
    t.setTextMatrix(-1, -1, "t");
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(t.TextMatrix(r, c), "t");
    t.setTextMatrix(-1, 1, "col");
    t.setTextMatrix(2, -1, "row");
    EXPECT_EQ(t.TextMatrix(0, 1), "col");
    EXPECT_EQ(t.TextMatrix(4, 1), "col");
    EXPECT_EQ(t.TextMatrix(0, 0), "t");
    EXPECT_EQ(t.TextMatrix(2, 0), "row");
    EXPECT_EQ(t.TextMatrix(2, 1), "row");

    t.setColWidth(-1, 1000);
    EXPECT_EQ(t.ColWidth(2), 1000);
    // Setting the same number of columns again still counts as a dimension change.
    t.setCols(3);  // every dimension change clears the table
    EXPECT_EQ(t.ColWidth(2), 15);
    EXPECT_EQ(t.TextMatrix(2, 0), "");

    const FontRef f = makeFont(QFont("Arial", 9));
    t.setColFont(1, f);
    // Pointers are compared to show that the cells share one font object instead of holding
    // copies.
    for (int r = 0; r < 5; ++r) EXPECT_EQ(t.FontMatrix(r, 1).get(), f.get());
    EXPECT_EQ(t.ColFont(1).get(), f.get());
    EXPECT_EQ(t.FontMatrix(0, 0), nullptr);
}

TEST(TablePrintModel, BadDimensionsAndIndicesRaise) {
    clsTablePrint t;
    // A table may have no rows, but it needs at least one column and one header row. A refused
    // value leaves the old dimension in place.
    t.setRows(0);
    EXPECT_EQ(t.rows(), 0);
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { t.MergeRow(0); }), err::SubscriptOutOfRange);
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { t.setRows(-1); }), err::InvalidPropertyValue);
    EXPECT_EQ(t.rows(), 0);
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { t.setCols(0); }), err::InvalidPropertyValue);
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { t.setHeaderRows(0); }), err::InvalidPropertyValue);
    EXPECT_EQ(t.Cols(), 2);
    t.setRows(3);
    // -1 means a range only when setting; reading with it is an error.
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { t.MergeRow(-1); }), err::SubscriptOutOfRange);
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { t.TextMatrix(3, 0); }), err::SubscriptOutOfRange);
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { t.ColWidth(2); }), err::SubscriptOutOfRange);

    t.setHasFooter(false);
    EXPECT_EQ(t.FooterText(0), "");  // the arrays stay until the next dimension change
    // Same column count as before, but it rebuilds the arrays and, with the footer off, drops
    // those of the footer.
    t.setCols(2);
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { t.FooterText(0); }), err::SubscriptOutOfRange);
    t.setHasFooter(true);  // without a dimension change the arrays stay missing
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { t.setFooterText(0, "x"); }), err::SubscriptOutOfRange);
    RecordingSurface s;
    // The footer is on but has no arrays, so drawing it fails as well.
    EXPECT_EQ(pellavo::test::errorNumberOf([&] { t.DrawTable(s, 0, 1); }), err::SubscriptOutOfRange);
}

// Five rows of height h, header h on every page, room for 3.5 h per page.
TEST(TablePrintPaging, WorkedExampleBreaksAfterRowsOneAndThree) {
    clsTablePrint t = fiveRows();
    t.PrintHeaderOnEveryPage = true;
    std::vector<int> lastRows;
    t.NewPage = pageBreaks(lastRows);
    // Height 700 at 200 a row: header, r0 and r1 end at 600, and r2 would end at 800. Page 2
    // repeats the header and takes r2 and r3, leaving r4 for page 3.
    RecordingSurface s(700);
    t.DrawTable(s, 0, 1);

    EXPECT_EQ(lastRows, (std::vector<int>{1, 3}));
    EXPECT_EQ(s.Page(), 3);
    EXPECT_EQ(s.pageTexts(1), (QStringList{"H", "r0", "r1"}));
    EXPECT_EQ(s.pageTexts(2), (QStringList{"H", "r2", "r3"}));
    EXPECT_EQ(s.pageTexts(3), (QStringList{"H", "r4"}));
    EXPECT_DOUBLE_EQ(s.CurrentY(), 400);  // under the last row drawn
    // Header box then rows, 13 pixels each (200 twips at 15 to the pixel).
    const auto body = boxesOf(s, 1, 1);
    ASSERT_EQ(body.size(), 2u);
    // 200 twips are 13.3 pixels, cut to 13. The cells then stack in whole pixels: 13, 26, 39.
    EXPECT_EQ(body[0].top, 13);
    EXPECT_EQ(body[0].bottom, 26);
    EXPECT_EQ(body[1].bottom, 39);
    EXPECT_EQ(boxesOf(s, 1, 1).size() + boxesOf(s, 1, 2).size(), 3u);

    // With the header 500 twips remain, 2.5 rows, giving 2; without it 700 twips are 3.5 rows,
    // giving 3.
    EXPECT_EQ(t.CalcNumRowsPerPage(s, true, false), 2);
    EXPECT_EQ(t.CalcNumRowsPerPage(s, false), 3);
}

TEST(TablePrintPaging, HeaderOnlyOnPageOneUnlessEveryPage) {
    {
        clsTablePrint t = fiveRows();
        std::vector<int> lastRows;
        t.NewPage = pageBreaks(lastRows);
        RecordingSurface s(700);
        t.DrawTable(s, 0, 1);
        EXPECT_EQ(lastRows, (std::vector<int>{1}));
        EXPECT_EQ(s.pageTexts(1), (QStringList{"H", "r0", "r1"}));
        // Without a header all three remaining rows fit, ending at 600 of 700.
        EXPECT_EQ(s.pageTexts(2), (QStringList{"r2", "r3", "r4"}));
    }
    {
        clsTablePrint t = fiveRows();
        std::vector<int> lastRows;
        t.NewPage = pageBreaks(lastRows);
        RecordingSurface s(700);
        // The last argument numbers the starting page independently of the surface's own count.
        // Starting at 2 skips the header, so three rows fit on the first page.
        t.DrawTable(s, 0, 2);  // no page is number 1
        EXPECT_EQ(lastRows, (std::vector<int>{2}));
        EXPECT_EQ(s.pageTexts(1), (QStringList{"r0", "r1", "r2"}));
    }
}

TEST(TablePrintPaging, StartsAndEndsWhereTold) {
    clsTablePrint t = fiveRows();
    t.setHasFooter(true);
    t.setRows(2);  // the footer arrays come with the dimension change
    // setRows cleared the header text that fiveRows had set, so it is given again.
    t.setHeaderText(0, 0, "H");
    t.setFooterText(0, "Total");
    std::vector<int> lastRows;
    t.NewPage = pageBreaks(lastRows);

    RecordingSurface s(5000);
    // The second argument is the first row to draw; 2 equals the row count, which is allowed and
    // leaves no body.
    t.DrawTable(s, 2, 1);  // nothing left to draw: header and footer only
    EXPECT_TRUE(lastRows.empty());
    EXPECT_EQ(s.pageTexts(1), (QStringList{"H", "Total"}));

    RecordingSurface low(5000);
    // Only 100 of the 5000 twips are left, so the break comes before any row and the handler gets
    // -1.
    low.setCurrentY(4900);  // less than one row left on this page
    t.setTextMatrix(-1, -1, "x");
    t.DrawTable(low, 0, 1);
    ASSERT_FALSE(lastRows.empty());
    EXPECT_EQ(lastRows.front(), -1);
    EXPECT_TRUE(low.pageTexts(1).isEmpty());
    // The header belongs to page number 1, which had no room for it.
    EXPECT_EQ(low.pageTexts(2), (QStringList{"x", "x", "Total"}));
}

TEST(TablePrintPaging, CancelStopsAndGivesTheFontBack) {
    clsTablePrint t;
    t.setCols(1);
    t.setRows(5);
    t.setFooterText(0, "Total");
    t.PrintHeaderOnEveryPage = true;
    // A cell font different from the surface's own shows whether the original is put back after
    // cancelling.
    t.setFontMatrix(-1, -1, makeFont(QFont("CellFont")));
    int calls = 0;
    t.NewPage = [&](PrintSurface&, bool&, bool& cancel, int) {
        ++calls;
        cancel = true;
    };
    RecordingSurface s(700);
    t.DrawTable(s, 0, 1);
    // After cancel the drawing ends at once: no second page request and no footer.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.Font().family(), "Surface");
    for (const auto& text : s.texts) EXPECT_NE(text.text, "Total");
}

TEST(TablePrintPaging, TopMarginIsSetUnlessTheHandlerDidIt) {
    clsTablePrint t = fiveRows();
    t.PrintHeaderOnEveryPage = true;
    t.setMarginTop(100);
    t.NewPage = [](PrintSurface& out, bool& topSet, bool&, int last) {
        out.NewPage();
        // Page 2 starts at 100, so its header, r2 and r3 end at exactly 700, which still fits. The
        // handler then sees 3 as the last row and chooses the top of page 3 itself.
        if (last == 3) {
            out.setCurrentY(300);
            topSet = true;
        }
    };
    RecordingSurface s(700);
    t.DrawTable(s, 0, 1);
    const auto* p2 = s.findText(2, "H");
    const auto* p3 = s.findText(3, "H");
    ASSERT_TRUE(p2 && p3);
    // 100 twips are 6.67 pixels, rounded to 7.
    EXPECT_EQ(p2->top, 7);   // margin top 100 twips
    EXPECT_EQ(p3->top, 20);            // 300 twips
}

TEST(TablePrintPaging, PageTooSmallForHeaderAndARowStopsWithAMessage) {
    clsTablePrint t = fiveRows();
    t.PrintHeaderOnEveryPage = true;
    t.setFontMatrix(-1, -1, makeFont(QFont("CellFont")));
    int calls = 0;
    t.NewPage = [&](PrintSurface& out, bool&, bool&, int) {
        ++calls;
        out.NewPage();
    };
    // Header and one row need 400 twips, so a page of 300 can never hold them.
    RecordingSurface s(300);
    try {
        t.DrawTable(s, 0, 1);
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), kPageTooSmall);
        EXPECT_TRUE(e.description().startsWith("La página es demasiado chica")) << e.description().toStdString();
    }
    // One new page is tried; when that has no room either, the error is raised instead of asking
    // for pages forever. The surface font is restored on this path too.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.Page(), 2);
    EXPECT_EQ(s.Font().family(), "Surface");
}

TEST(TablePrintPaging, FooterKeepsItsRoomOnThePageOfTheLastRow) {
    clsTablePrint t;
    t.setCols(1);
    t.setRows(2);
    t.setHeaderText(0, 0, "H");
    t.setTextMatrix(0, 0, "r0");
    t.setTextMatrix(1, 0, "r1");
    t.setFooterText(0, "Total");
    t.PrintHeaderOnEveryPage = true;
    std::vector<int> lastRows;
    t.NewPage = pageBreaks(lastRows);
    RecordingSurface s(700);
    t.DrawTable(s, 0, 1);
    // Header and two rows would end at 600, but the footer needs 200 more and the page has 700.
    // Row 1 is the last row, so it moves to page 2 to stay with the footer.
    EXPECT_EQ(lastRows, (std::vector<int>{0}));
    EXPECT_EQ(s.pageTexts(2), (QStringList{"H", "r1", "Total"}));
    // The footer frame is recorded in twips, apart from the pixel boxes of the cells, so this list
    // holds it alone.
    ASSERT_EQ(s.twipBoxes.size(), 1u);
    EXPECT_LE(s.twipBoxes[0].bottom, 700);
}

TEST(TablePrintMerge, VerticalRunsStopAtThePageBreak) {
    clsTablePrint t;
    t.setHasFooter(false);
    t.setCols(1);
    t.setRows(5);
    t.PrintHeaderOnEveryPage = true;
    t.setHeaderLineThickness(2);
    // Three equal texts, but rows 0 and 1 fill page 1. The run is closed there and row 2 opens a
    // new one, so "A" is written again on page 2.
    const QStringList texts{"A", "A", "A", "B", "C"};
    for (int r = 0; r < 5; ++r) t.setTextMatrix(r, 0, texts[r]);
    t.setMergeCol(0, true);
    std::vector<int> lastRows;
    t.NewPage = pageBreaks(lastRows);
    RecordingSurface s(700);
    t.DrawTable(s, 0, 1);

    const auto page1 = boxesOf(s, 1, 1);
    ASSERT_EQ(page1.size(), 1u);  // one box over rows 0 and 1
    EXPECT_EQ(page1[0].top, 13);
    // Two joined rows of 13 pixels below the 13-pixel header: 13 + 26 = 39.
    EXPECT_EQ(page1[0].bottom, 39);
    EXPECT_EQ(s.pageTexts(1), (QStringList{"A"}));
    EXPECT_EQ(boxesOf(s, 2, 1).size(), 2u);
    EXPECT_EQ(s.pageTexts(2), (QStringList{"A", "B"}));
}

TEST(TablePrintMerge, HorizontalRunTakesTheAlignmentOfItsLastColumn) {
    clsTablePrint t;
    t.setHasFooter(false);
    t.setCols(3);
    t.setRows(1);
    t.setColWidth(-1, 1500);
    t.setCellXOffset(60);
    t.setHeaderLineThickness(2);
    // Column 0 keeps alignment 0, so the 2 found on the joined cell below must come from column 1.
    t.setColAlignment(1, 2);
    t.setTextMatrix(0, 0, "A");
    t.setTextMatrix(0, 1, "A");
    t.setTextMatrix(0, 2, "B");
    t.setMergeRow(0, true);
    RecordingSurface s;
    t.DrawTable(s, 0, 1);
    const auto body = boxesOf(s, 1, 1);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[0].left, 0);
    EXPECT_EQ(body[0].right, 200);  // columns 0 and 1, 100 pixels each
    EXPECT_EQ(body[1].left, 200);
    const auto* a = s.findText(1, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->alignment, 2);
    // The offset of 60 twips is 4 pixels, taken off both sides of the 200-pixel run: 4 to 196.
    EXPECT_EQ(a->left, 4);
    EXPECT_EQ(a->right, 196);
    EXPECT_EQ(s.pageTexts(1), (QStringList{"A", "B"}));
}

TEST(TablePrintMerge, JoinedHeaderCellsAreCentred) {
    struct Case {
        QStringList header;
        bool merge;
        QList<int> alignments;  // of A, then the others in order
    };
    const QList<Case> cases{
        {{"A", "A", "B", "C"}, true, {1, 2, 0}},
        {{"A", "A", "B"}, true, {1, 1}},  // the group is still closing at the last column
        {{"A", "A", "B"}, false, {0, 0, 2}},
    };
    for (const Case& c : cases) {
        clsTablePrint t;
        t.setHasFooter(false);
        // No body rows, so the texts and boxes recorded come from the header alone.
        t.setRows(0);
        t.setCols(int(c.header.size()));
        for (int k = 0; k < c.header.size(); ++k) t.setHeaderText(0, k, c.header[k]);
        // Column 2 has its own alignment, which shows where centring replaces it: B gets 2 in the
        // first case but 1 in the second, where it is the last column.
        t.setColAlignment(2, 2);
        t.setMergeHeaderRow(0, c.merge);
        t.CenterMergedHeader = true;
        RecordingSurface s;
        t.DrawTable(s, 0, 1);
        QList<int> got;
        for (const auto& text : s.texts) got << text.alignment;
        EXPECT_EQ(got, c.alignments) << c.header.join(",").toStdString() << " merge " << c.merge;
        // A joined group draws one box and one text, so both counts match the list of alignments.
        EXPECT_EQ(s.boxes.size(), size_t(c.alignments.size()));
    }
}

TEST(TablePrintMerge, VerticalHeaderRuns) {
    {
        clsTablePrint t;
        t.setHasFooter(false);
        t.setCols(1);
        t.setRows(4);
        t.setHeaderRows(3);
        t.setHeaderText(0, 0, "A");
        t.setHeaderText(1, 0, "A");
        t.setHeaderText(2, 0, "B");
        t.setMergeHeaderCol(0, true);
        t.PrintHeaderOnEveryPage = true;
        std::vector<int> lastRows;
        t.NewPage = pageBreaks(lastRows);
        // The header takes 600 twips and two rows 400, filling the page exactly. Four rows
        // therefore need one break, and the joined header is drawn again on page 2.
        RecordingSurface s(1000);
        t.DrawTable(s, 0, 1);
        ASSERT_EQ(lastRows.size(), 1u);
        for (int page = 1; page <= 2; ++page) {
            EXPECT_EQ(s.pageTexts(page).mid(0, 2), (QStringList{"A", "B"}));
        }
        // Header boxes are drawn in pen 1 here too; the first spans two rows.
        EXPECT_EQ(s.boxes[0].top, 0);
        // Two header rows are 400 twips, 26.67 pixels, rounded to 27.
        EXPECT_EQ(s.boxes[0].bottom, 27);
        EXPECT_EQ(s.boxes[1].top, 27);
    }
    {
        // Column 0 joins its two header rows; column 1 does not: in the first
        // row column 1 is drawn from the left edge of column 0.
        clsTablePrint t;
        t.setHasFooter(false);
        t.setCols(2);
        t.setRows(0);
        t.setHeaderRows(2);
        t.setColWidth(-1, 1500);
        t.setHeaderText(-1, 0, "A");
        t.setHeaderText(0, 1, "X");
        t.setHeaderText(1, 1, "Y");
        t.setMergeHeaderCol(0, true);
        RecordingSurface s;
        t.DrawTable(s, 0, 1);
        const auto* x = s.findText(1, "X");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->left, 0);
        EXPECT_EQ(x->right, 200);
        // A vertical run is drawn once it ends, here in the second header row, so A comes after X.
        EXPECT_EQ(s.pageTexts(1), (QStringList{"X", "A", "Y"}));
    }
}

TEST(TablePrintPictures, PicturesAreCutToTheCellAndBadOnesSkipped) {
    QImage tall(40, 40, QImage::Format_RGB32);  // 600 twips at 96 dpi
    tall.fill(Qt::red);
    tall.setDotsPerMeterX(3780);
    tall.setDotsPerMeterY(3780);

    clsTablePrint t;
    t.setHasFooter(false);
    t.setCols(1);
    t.setRows(2);
    t.setColWidth(0, 300);
    t.setHeaderLineThickness(2);
    t.setPictureMatrix(0, 0, makePicture(tall));
    // A missing file loads as a null image, for which RecordingSurface throws if asked to paint
    // it. The bad picture must not stop the table: the text of both rows is still expected.
    t.setPictureMatrix(1, 0, makePicture(QImage("/no/such/picture.png")));
    t.setTextMatrix(-1, 0, "x");
    RecordingSurface s;
    t.DrawTable(s, 0, 1);
    ASSERT_EQ(s.pictures.size(), 1u);
    EXPECT_DOUBLE_EQ(s.pictures[0].width, 300);     // cut to the column
    // 13 pixels at 15 twips make 195, less than the picture's 600.
    EXPECT_NEAR(s.pictures[0].height, 195, 0.5);    // cut to the 13-pixel cell
    EXPECT_DOUBLE_EQ(s.pictures[0].y, 200);         // at the top of the row
    EXPECT_EQ(s.pageTexts(1), (QStringList{"x", "x"}));

    t.ResizeCellsToPicHeight = true;
    t.setCellYOffset(30);
    RecordingSurface grown;
    t.DrawTable(grown, 0, 1);
    const auto body = boxesOf(grown, 1, 1);
    ASSERT_EQ(body.size(), 2u);
    // 660 twips at 15 to the pixel are 44. Row 1 has no usable picture but grows with row 0.
    EXPECT_EQ(body[0].bottom - body[0].top, 44);  // 600 + 2 x 30 twips, every row
    EXPECT_EQ(body[1].bottom - body[1].top, 44);
}

TEST(TablePrintLayout, RowsPerPageAndSharedFonts) {
    clsTablePrint t;
    t.setHasFooter(false);
    t.setCols(2);
    t.setRows(200);
    // The offset applies above and below the text, so a row is 200 + 2 x 50 = 300 twips. The
    // margins leave 9000 of 10000, enough for 30 rows, or 29 beside a header.
    t.setCellYOffset(50);
    t.setMarginTop(500);
    t.setMarginBottom(500);
    t.setHeaderFont(-1, -1, makeFont(QFont("HeaderFont")));
    t.setFontMatrix(-1, -1, makeFont(QFont("CellFont")));
    t.setTextMatrix(-1, -1, "x");
    RecordingSurface s(10000);
    EXPECT_EQ(t.CalcNumRowsPerPage(s, false, false), 30);
    EXPECT_EQ(t.CalcNumRowsPerPage(s, true, false), 29);

    t.PrintHeaderOnEveryPage = true;
    t.NewPage = [](PrintSurface& out, bool&, bool&, int) { out.NewPage(); };
    s.setFont(QFont("Surface"));  // measuring may leave another font on the surface
    s.fontChanges = 0;
    // The first page begins at the top margin so that it has the same room as the later ones.
    s.setCurrentY(500);
    t.DrawTable(s, 0, 1);
    // 200 rows at 29 a page need 6.9 pages, so 7.
    EXPECT_EQ(s.Page(), 7);  // 29 rows a page
    // Fonts are set when the reference changes: header, body, per page, not per cell.
    EXPECT_LT(s.fontChanges, 40);
    EXPECT_EQ(s.Font().family(), "Surface");
    for (const auto& text : s.texts) EXPECT_EQ(text.font, text.text == "x" ? "CellFont" : "HeaderFont");
}

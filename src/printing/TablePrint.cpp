/*
 * Holds a table as flat row-by-row arrays of texts, fonts and pictures, and draws it over as many
 * pages as it needs. Changing the number of rows, columns or header rows rebuilds and empties the
 * arrays, so sizes are set before contents. Drawing first measures the whole table to get one
 * height for all body rows, one for header rows and one for the footer, then fills page after page
 * from the surface's current Y. Between pages it calls the NewPage handler, which has to move the
 * surface to the new page; the code here only sets Y and goes on with the next row. Positions run
 * in twips and in device pixels side by side.
 */
#include "printing/TablePrint.h"

#include <algorithm>
#include <cmath>

#include "core/vb/VbError.h"
#include "printing/PrintSurface.h"

namespace pellavo::printing {

namespace {

double pictureHeightTwips(const PictureRef& picture) {
    // A missing picture counts as 0 and so never raises a row height. 2540 HIMETRIC, one inch,
    // become 1440 twips.
    return picture ? pictureHeightHimetric(*picture) * kTwipsPerHimetric : 0.0;
}

double pictureWidthTwips(const PictureRef& picture) {
    return picture ? pictureWidthHimetric(*picture) * kTwipsPerHimetric : 0.0;
}

}  // namespace

// The font the surface was given last, by reference; a cell without a font
// stands for the surface's own font.
class clsTablePrint::FontState {
public:
    // With surfaceFontIsCurrent true, a first cell without a font needs no setFont call; with
    // false, the first use sets the font in any case. The base font is read here, so the object
    // must be made before anything else changes the surface's font.
    FontState(PrintSurface& out, bool surfaceFontIsCurrent)
        : m_out(out), m_base(out.Font()), m_started(surfaceFontIsCurrent) {}

    void use(const FontRef& font) {
        const QFont* wanted = font.get();
        // Fonts are compared by address, not by content: cells sharing one font object cause a
        // single setFont, while equal fonts in separate objects are set again.
        if (m_started && wanted == m_current) return;
        m_out.setFont(font ? *font : m_base);
        m_current = wanted;
        m_started = true;
    }
    void giveBack() { m_out.setFont(m_base); }

private:
    PrintSurface& m_out;
    QFont m_base;
    const QFont* m_current = nullptr;
    bool m_started;
};

clsTablePrint::clsTablePrint() {
    ResizeArrays();
}

// ---- Model

void clsTablePrint::ResizeArrays() {
    // Everything the table holds is replaced here, merge flags, widths and alignments included;
    // nothing is carried over to the new size.
    const size_t cells = size_t(m_rows) * size_t(m_cols);
    m_text.assign(cells, QString());
    m_font.assign(cells, nullptr);
    m_picture.assign(cells, nullptr);
    m_colAlignment.assign(size_t(m_cols), 0);
    m_headerText.assign(size_t(m_headerRows) * size_t(m_cols), QString());
    m_headerFont.assign(size_t(m_headerRows) * size_t(m_cols), nullptr);
    m_colWidth.assign(size_t(m_cols), 0);
    m_mergeCol.assign(size_t(m_cols), 0);
    m_mergeHeaderCol.assign(size_t(m_cols), 0);
    m_mergeRow.assign(size_t(m_rows), 0);
    m_mergeHeaderRow.assign(size_t(m_headerRows), 0);
    // Remembers whether the footer arrays were built in this call. The footer accessors test this
    // flag, because it is what tells whether there are elements to index.
    m_footerArrays = m_hasFooter;
    if (m_footerArrays) {
        m_footerText.assign(size_t(m_cols), QString());
        m_footerFont.assign(size_t(m_cols), nullptr);
    } else {
        m_footerText.clear();
        m_footerFont.clear();
    }
    std::fill(m_colWidth.begin(), m_colWidth.end(), 15.0);
}

void clsTablePrint::setRows(int value) {
    // Checked before the assignment, so a refused value leaves the table as it was. 0 is allowed
    // and gives a table of header and footer alone.
    if (value < 0) raise(err::InvalidPropertyValue);
    m_rows = value;
    ResizeArrays();
}

void clsTablePrint::setCols(int value) {
    if (value < 1) raise(err::InvalidPropertyValue);
    m_cols = value;
    ResizeArrays();
}

void clsTablePrint::setHeaderRows(int value) {
    if (value < 1) raise(err::InvalidPropertyValue);
    m_headerRows = value;
    ResizeArrays();
}

size_t clsTablePrint::cell(int row, int col) const {
    // Both indexes are checked separately, because a column too large would otherwise land in the
    // next row. With 4 columns, row 2 and column 1 give element 9.
    if (row < 0 || row >= m_rows || col < 0 || col >= m_cols) raise(err::SubscriptOutOfRange);
    return size_t(row) * size_t(m_cols) + size_t(col);
}

size_t clsTablePrint::headerCell(int row, int col) const {
    if (row < 0 || row >= m_headerRows || col < 0 || col >= m_cols) raise(err::SubscriptOutOfRange);
    return size_t(row) * size_t(m_cols) + size_t(col);
}

size_t clsTablePrint::column(int col) const {
    if (col < 0 || col >= m_cols) raise(err::SubscriptOutOfRange);
    return size_t(col);
}

size_t clsTablePrint::footerColumn(int col) const {
    // Raises for every column while there are no footer arrays, which also guards the footer loop
    // in DrawTable.
    if (!m_footerArrays || col < 0 || col >= m_cols) raise(err::SubscriptOutOfRange);
    return size_t(col);
}

// The range rule: negative row and column every cell, a negative row every
// row of the column, a negative column every column of the row.
template <typename T, typename Setter>
void clsTablePrint::fillCells(int row, int col, int rowCount, const T& value, Setter set) {
    // The setter checks the indexes, so a bad column with a negative row raises at the first cell,
    // before anything is written. With no rows the loops do nothing and such a column goes
    // unnoticed.
    if (row < 0 && col < 0) {
        for (int r = 0; r < rowCount; ++r)
            for (int c = 0; c < m_cols; ++c) set(r, c, value);
    } else if (row < 0) {
        for (int r = 0; r < rowCount; ++r) set(r, col, value);
    } else if (col < 0) {
        for (int c = 0; c < m_cols; ++c) set(row, c, value);
    } else {
        set(row, col, value);
    }
}

void clsTablePrint::setTextMatrix(int row, int col, const QString& text) {
    fillCells(row, col, m_rows, text, [this](int r, int c, const QString& v) { m_text[cell(r, c)] = v; });
}

QString clsTablePrint::TextMatrix(int row, int col) const {
    return m_text[cell(row, col)];
}

void clsTablePrint::setFontMatrix(int row, int col, const FontRef& font) {
    // A range stores the same font reference in each of its cells, which lets FontState skip
    // repeated setFont calls.
    fillCells(row, col, m_rows, font, [this](int r, int c, const FontRef& v) { m_font[cell(r, c)] = v; });
}

FontRef clsTablePrint::FontMatrix(int row, int col) const {
    return m_font[cell(row, col)];
}

void clsTablePrint::setPictureMatrix(int row, int col, const PictureRef& picture) {
    fillCells(row, col, m_rows, picture, [this](int r, int c, const PictureRef& v) { m_picture[cell(r, c)] = v; });
}

PictureRef clsTablePrint::PictureMatrix(int row, int col) const {
    return m_picture[cell(row, col)];
}

void clsTablePrint::setHeaderText(int row, int col, const QString& text) {
    fillCells(row, col, m_headerRows, text,
              [this](int r, int c, const QString& v) { m_headerText[headerCell(r, c)] = v; });
}

QString clsTablePrint::HeaderText(int row, int col) const {
    return m_headerText[headerCell(row, col)];
}

void clsTablePrint::setHeaderFont(int row, int col, const FontRef& font) {
    fillCells(row, col, m_headerRows, font,
              [this](int r, int c, const FontRef& v) { m_headerFont[headerCell(r, c)] = v; });
}

FontRef clsTablePrint::HeaderFont(int row, int col) const {
    return m_headerFont[headerCell(row, col)];
}

void clsTablePrint::setColWidth(int col, double width) {
    if (col < 0)
        std::fill(m_colWidth.begin(), m_colWidth.end(), width);
    else
        m_colWidth[column(col)] = width;
}

double clsTablePrint::ColWidth(int col) const {
    return m_colWidth[column(col)];
}

void clsTablePrint::setColAlignment(int col, int alignment) {
    if (col < 0)
        std::fill(m_colAlignment.begin(), m_colAlignment.end(), alignment);
    else
        m_colAlignment[column(col)] = alignment;
}

int clsTablePrint::ColAlignment(int col) const {
    return m_colAlignment[column(col)];
}

void clsTablePrint::setFooterText(int col, const QString& text) {
    // Needed for a negative column: filling an empty array would otherwise do nothing without an
    // error.
    if (!m_footerArrays) raise(err::SubscriptOutOfRange);
    if (col < 0)
        std::fill(m_footerText.begin(), m_footerText.end(), text);
    else
        m_footerText[footerColumn(col)] = text;
}

QString clsTablePrint::FooterText(int col) const {
    return m_footerText[footerColumn(col)];
}

void clsTablePrint::setFooterFont(int col, const FontRef& font) {
    if (!m_footerArrays) raise(err::SubscriptOutOfRange);
    if (col < 0)
        std::fill(m_footerFont.begin(), m_footerFont.end(), font);
    else
        m_footerFont[footerColumn(col)] = font;
}

FontRef clsTablePrint::FooterFont(int col) const {
    return m_footerFont[footerColumn(col)];
}

void clsTablePrint::setColFont(int col, const FontRef& font) {
    // Sets body cells only; header and footer fonts stay. A later setFontMatrix on single cells
    // overrides it.
    setFontMatrix(-1, col, font);
}

FontRef clsTablePrint::ColFont(int col) const {
    // Row 0 speaks for the whole column, even when other rows were given fonts of their own. A
    // table without rows raises.
    return FontMatrix(0, col);
}

bool clsTablePrint::MergeRow(int row) const {
    if (row < 0 || row >= m_rows) raise(err::SubscriptOutOfRange);
    return m_mergeRow[size_t(row)];
}

void clsTablePrint::setMergeRow(int row, bool on) {
    if (row < 0 || row >= m_rows) raise(err::SubscriptOutOfRange);
    m_mergeRow[size_t(row)] = on;
}

bool clsTablePrint::MergeCol(int col) const {
    return m_mergeCol[column(col)];
}

void clsTablePrint::setMergeCol(int col, bool on) {
    m_mergeCol[column(col)] = on;
}

bool clsTablePrint::MergeHeaderRow(int row) const {
    if (row < 0 || row >= m_headerRows) raise(err::SubscriptOutOfRange);
    return m_mergeHeaderRow[size_t(row)];
}

void clsTablePrint::setMergeHeaderRow(int row, bool on) {
    if (row < 0 || row >= m_headerRows) raise(err::SubscriptOutOfRange);
    m_mergeHeaderRow[size_t(row)] = on;
}

bool clsTablePrint::MergeHeaderCol(int col) const {
    return m_mergeHeaderCol[column(col)];
}

void clsTablePrint::setMergeHeaderCol(int col, bool on) {
    m_mergeHeaderCol[column(col)] = on;
}

// ---- Layout

clsTablePrint::Heights clsTablePrint::measure(PrintSurface& out, FontState& fonts) const {
    // The minimum heights include the cell's padding, so it is taken off here and put back at the
    // end. With a minimum of 300 and an offset of 30 the start is 240: a text of 200 gives 300,
    // one of 270 gives 330.
    double body = RowHeightMin - 2 * m_cellYOffset;
    double header = HeaderRowHeightMin - 2 * m_cellYOffset;
    double footer = FooterRowHeightMin - 2 * m_cellYOffset;
    for (int k = 0; k < m_cols; ++k) {
        for (int r = 0; r < m_rows; ++r) {
            const size_t i = size_t(r) * size_t(m_cols) + size_t(k);
            // TextHeight measures in the surface's current font, so the cell's font has to be set
            // first.
            fonts.use(m_font[i]);
            body = std::max(body, out.TextHeight(m_text[i]));
            // Without ResizeCellsToPicHeight pictures do not affect the row height, and DrawTable
            // cuts those taller than their cell.
            if (ResizeCellsToPicHeight && m_picture[i]) body = std::max(body, pictureHeightTwips(m_picture[i]));
        }
        for (int h = 0; h < m_headerRows; ++h) {
            const size_t i = size_t(h) * size_t(m_cols) + size_t(k);
            fonts.use(m_headerFont[i]);
            header = std::max(header, out.TextHeight(m_headerText[i]));
        }
        if (m_hasFooter) {
            const size_t i = footerColumn(k);
            fonts.use(m_footerFont[i]);
            footer = std::max(footer, out.TextHeight(m_footerText[i]));
        }
    }
    Heights result;
    result.body = body + 2 * m_cellYOffset;
    result.header = header + 2 * m_cellYOffset;
    // A footer without height gets no padding, and DrawTable then reserves no room for it.
    result.footer = footer > 0 ? footer + 2 * m_cellYOffset : footer;
    return result;
}

double clsTablePrint::CalcNumRowsPerPage(PrintSurface& objOutput, bool bWithHeader, std::optional<bool> bWithFooter) {
    FontState fonts(objOutput, false);
    const Heights h = measure(objOutput, fonts);
    // Counts for a full page between the margins, whatever the current Y or the number of rows.
    // With 15000 twips between the margins, one header row of 400, a footer of 300 and rows of
    // 350, 14300 / 350 gives 40 rows.
    double available = objOutput.ScaleHeight() - m_marginBottom - m_marginTop;
    if (bWithHeader) available -= h.header * m_headerRows;
    if (bWithFooter.value_or(m_hasFooter)) available -= h.footer;
    return std::floor(available / h.body);
}

namespace {

// The text rectangle of the cell being placed, device pixels.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

void centerTextVertically(PrintSurface& out, PixelRect& rect, const QString& text) {
    const int textHeight = out.textHeightPixels(text);
    // Only the top moves, because the text is drawn from the top of its rectangle. In a cell from
    // 100 to 140 a text 20 high starts at 110. A taller text makes the shift negative and starts
    // above the cell.
    rect.top += (rect.bottom - rect.top - textHeight) / 2;
}

void drawCellText(PrintSurface& out, const PixelRect& rect, const QString& text, int alignment) {
    out.drawTextPixels(rect.left, rect.top, rect.right, rect.bottom, text, alignment);
}

// Rows of height `row` that fit in `space`, never more than the table's
// `rows`: a row of no height (a table without rows and no minimum height)
// takes no room, so all of them fit.
int rowsFitting(double space, double row, int rows) {
    // Clamped before the conversion to int, so negative space gives 0 and a tiny row height cannot
    // overflow. 1000 twips with rows of 300 give 3.
    if (!(row > 0)) return rows;
    return int(std::clamp(std::floor(space / row), 0.0, double(rows)));
}

}  // namespace

void clsTablePrint::DrawTable(PrintSurface& objOutput, int lRowToStart, int lStartPage) {
    PrintSurface& out = objOutput;
    // The surface's own font is taken as current. The same object serves measuring and drawing, so
    // it still knows which font measuring left set.
    FontState fonts(out, true);

    // Set-up: heights from the whole table, the table's right edge and the
    // columns in pixels.
    const Heights h = measure(out, fonts);
    double rightEdge = m_marginLeft;
    std::vector<int> colPx(static_cast<size_t>(m_cols));
    // For each column, the header row where a vertical merge waiting to be drawn began, or -1 for
    // none. It lies outside the row loop because a merge spans several header rows.
    std::vector<int> headerRunStart(size_t(m_cols), -1);
    for (int k = 0; k < m_cols; ++k) {
        rightEdge += m_colWidth[size_t(k)];
        // Each width is rounded once and pixel edges are sums of these, so neighbouring boxes meet
        // on the same pixel. rightEdge stays in twips for the footer's frame.
        colPx[size_t(k)] = out.toPixelsX(m_colWidth[size_t(k)]);
    }
    const int leftPx = out.toPixelsX(m_marginLeft);
    const int insetPx = out.toPixelsX(m_cellXOffset);
    const int bodyPx = out.toPixelsY(h.body);
    const double headerPxHeight = out.pixelsY(h.header);

    int page = lStartPage;
    // The last row already placed; each page starts at the row after it.
    int last = lRowToStart - 1;
    // Set once a new page has been asked for. If a row still does not fit then, another page would
    // not help, and the job stops instead of asking for pages without end.
    bool afterNewPage = false;
    auto tooSmall = [&] {
        // raise leaves DrawTable, so the surface gets its own font back first.
        fonts.giveBack();
        raise(kPageTooSmall, QStringLiteral("La página es demasiado chica para el encabezado y una fila de la "
                                            "tabla: la impresión se detiene."));
    };

    for (;;) {
        double available = out.ScaleHeight() - out.CurrentY() - m_marginBottom;
        // With less than one row's height left nothing is drawn here, and the table moves on to a
        // new page.
        if (available >= h.body) {
            const bool headerDue = PrintHeaderOnEveryPage || page == 1;
            if (headerDue) available -= h.header * m_headerRows;
            const int first = last + 1;
            int onPage = rowsFitting(available, h.body, m_rows);
            // The footer goes under the last row: keep room for it on the page
            // that would take the last rows, when a row still fits with it.
            const int remaining = m_rows - 1 - last;
            if (m_hasFooter && h.footer > 0 && remaining > 0 && onPage >= remaining) {
                // With 4 rows left, 1250 twips free, rows of 300 and a footer of 300, all 4 rows
                // fit but only 3 with the footer: 3 are printed, and the last row goes to the next
                // page with the footer.
                const int withFooter = rowsFitting(available - h.footer, h.body, m_rows);
                // 0 rows are accepted only before the first new page, where the rest can still
                // move on. On a fresh page the rows stay, so that each page makes progress.
                if (withFooter < remaining && (withFooter >= 1 || !afterNewPage)) onPage = withFooter;
            }
            if (afterNewPage && onPage <= 0) tooSmall();
            last = std::min(last + onPage, m_rows - 1);

            const double pageTop = out.CurrentY();
            double y = pageTop;
            PixelRect rect;

            if (headerDue) {
                out.setDrawWidth(m_headerLineThickness);
                for (int hr = 0; hr < m_headerRows; ++hr) {
                    // left and right are the text edges, one inset inside the box. With leftPx
                    // 100, an inset of 5 and a column of 80 pixels the text runs from 105 to 175,
                    // the box from 100 to 180.
                    int left = leftPx + insetPx;
                    int right = leftPx - insetPx;
                    bool drawNow = false;
                    bool closing = false;
                    for (int k = 0; k < m_cols; ++k) {
                        const size_t uk = size_t(k);
                        const QString& text = m_headerText[size_t(hr) * size_t(m_cols) + uk];
                        bool due = true;
                        // A header cell with the same text below it waits, and the last row of the
                        // run draws one box for all. Equal texts in rows 0 and 1 record start 0,
                        // and row 1 then draws two rows' height from the top of row 0.
                        if (m_mergeHeaderCol[uk] && hr < m_headerRows - 1 &&
                            m_headerText[size_t(hr + 1) * size_t(m_cols) + uk] == text) {
                            due = false;
                            if (headerRunStart[uk] == -1) headerRunStart[uk] = hr;
                        } else if (!m_mergeHeaderCol[uk]) {
                            headerRunStart[uk] = -1;
                        }
                        right += colPx[uk];
                        if (due) {
                            const int s = headerRunStart[uk];
                            if (s == -1) {
                                rect.top = out.toPixelsY(pageTop + h.header * hr);
                                rect.bottom = int(std::lrint(rect.top + headerPxHeight));
                            } else {
                                rect.top = out.toPixelsY(pageTop + h.header * s);
                                rect.bottom = int(std::lrint(rect.top + out.pixelsY(h.header * (hr - s + 1))));
                                headerRunStart[uk] = -1;
                            }
                            fonts.use(m_headerFont[size_t(hr) * size_t(m_cols) + uk]);
                            if (m_mergeHeaderRow[size_t(hr)] && k < m_cols - 1) {
                                // Equal text to the right postpones drawing while left stays put,
                                // so the closing cell's box spans the run. For A A B C, column 0
                                // waits, column 1 draws across both with closing set, and column 2
                                // clears closing.
                                if (m_headerText[size_t(hr) * size_t(m_cols) + uk + 1] == text) {
                                    drawNow = false;
                                    closing = true;
                                } else {
                                    if (closing && drawNow) closing = false;
                                    drawNow = true;
                                }
                            } else {
                                drawNow = true;
                            }
                            if (drawNow) {
                                rect.left = left;
                                rect.right = right;
                                // The box comes before the centring, which moves rect.top down for
                                // the text.
                                out.drawBoxPixels(left - insetPx, rect.top, right + insetPx, rect.bottom);
                                centerTextVertically(out, rect, text);
                                drawCellText(out, rect, text,
                                             closing && CenterMergedHeader ? 1 : m_colAlignment[uk]);
                            }
                        }
                        if (drawNow) left = right + 2 * insetPx;
                    }
                }
                y = pageTop + h.header * m_headerRows;
            }

            // Body, column by column.
            out.setDrawWidth(m_lineThickness);
            const double y0 = y;
            // For each row on this page, the left pixel of a horizontal merge still waiting, or
            // -1. It is kept by row because the columns are drawn one after another. The size is
            // held at 0 when no row fits.
            std::vector<int> runStart(size_t(std::max(0, last - first + 1)), -1);
            int left = leftPx + insetPx;
            double xEdge = m_marginLeft;
            for (int k = 0; k < m_cols; ++k) {
                const size_t uk = size_t(k);
                rect.top = out.toPixelsY(y0);
                y = y0;
                rect.left = left;
                rect.right = left + colPx[uk] - 2 * insetPx;
                rect.bottom = rect.top;
                for (int r = first; r <= last; ++r) {
                    const size_t i = size_t(r) * size_t(m_cols) + uk;
                    fonts.use(m_font[i]);
                    rect.bottom += bodyPx;
                    // The page's last row is always due: a vertical merge is closed at the foot of
                    // the page and starts again on the next, and the text below is not read past
                    // the array. Until a cell is due, rect.bottom grows while rect.top stays, so
                    // its box covers the whole run.
                    const bool due = !(m_mergeCol[uk] && r < last) || m_text[i + size_t(m_cols)] != m_text[i];
                    if (due) {
                        int& start = runStart[size_t(r - first)];
                        bool now = true;
                        if (m_mergeRow[size_t(r)]) {
                            // The column test comes first, as the element after the last column
                            // belongs to the next row. Only the first cell of a run records its
                            // left edge.
                            if (k < m_cols - 1 && m_text[i + 1] == m_text[i]) {
                                if (start == -1) start = rect.left;
                                now = false;
                            }
                        } else {
                            start = -1;
                        }
                        if (now) {
                            const int keptLeft = rect.left;
                            if (start != -1) rect.left = start;
                            // The picture is painted first, so that frame and text lie over it. In
                            // a horizontal merge only the closing cell's picture is used.
                            if (const PictureRef& picture = m_picture[i]) {
                                try {
                                    double width = pictureWidthTwips(picture);
                                    double height = pictureHeightTwips(picture);
                                    const double inner = m_colWidth[uk] - 2 * m_cellXOffset;
                                    if (inner < width) width = inner;
                                    double offset = (out.twipsY(rect.bottom - rect.top) - height) / 2;
                                    if (offset < 0) {
                                        // Cuts the height to the cell: a picture of 800 in a cell
                                        // of 600 gives an offset of -100, so the height becomes
                                        // 600 and the offset 0. The part painted is the picture's
                                        // top.
                                        height += 2 * offset;
                                        offset = 0;
                                    }
                                    // Right and centred pictures are placed within their own
                                    // column. With xEdge 1000, a column of 2000, an offset of 50
                                    // and a picture of 500 wide, right alignment gives 2450 and
                                    // centring 1750.
                                    double px = out.twipsX(rect.left);
                                    if (m_colAlignment[uk] == 2)
                                        px = xEdge + m_colWidth[uk] - m_cellXOffset - width;
                                    else if (m_colAlignment[uk] == 1)
                                        px = xEdge + (m_colWidth[uk] - width) / 2;
                                    out.PaintPicture(*picture, px, y + offset, width, height);
                                } catch (const std::exception&) {
                                    // A picture that cannot be painted is left out.
                                }
                            }
                            out.drawBoxPixels(rect.left - insetPx, rect.top, rect.right + insetPx, rect.bottom);
                            // A copy, because centring changes the top and the left edge, while
                            // rect still has to carry on to the next row.
                            PixelRect textRect = rect;
                            centerTextVertically(out, textRect, m_text[i]);
                            drawCellText(out, textRect, m_text[i], m_colAlignment[uk]);
                            if (start != -1) {
                                start = -1;
                                // The left edge was widened for this row's merge only; the rows
                                // below in this column need their own.
                                rect.left = keptLeft;
                            }
                        }
                        rect.top = rect.bottom;
                    }
                    y += h.body;
                }
                left = rect.right + 2 * insetPx;
                xEdge += m_colWidth[uk];
            }

            if (last >= m_rows - 1 && m_hasFooter) {
                out.setDrawWidth(m_footerLineThickness);
                out.drawBox(m_marginLeft, y, rightEdge, y + h.footer);
                // The last row always closes its box, so rect.top is now its lower edge in pixels,
                // or the top of the body when there are no rows.
                const int footerTop = rect.top;
                const int footerBottom = int(std::lrint(footerTop + out.pixelsY(h.footer)));
                int fLeft = leftPx + insetPx;
                double x = m_marginLeft;
                for (int k = 0; k < m_cols; ++k) {
                    const size_t uk = footerColumn(k);
                    fonts.use(m_footerFont[uk]);
                    PixelRect cellRect{fLeft, footerTop, fLeft + colPx[uk] - 2 * insetPx, footerBottom};
                    centerTextVertically(out, cellRect, m_footerText[uk]);
                    drawCellText(out, cellRect, m_footerText[uk], m_colAlignment[uk]);
                    fLeft = cellRect.right + 2 * insetPx;
                    // The frame already gives the outer edges, so only the lines between columns
                    // are drawn.
                    if (k > 0) out.drawLine(x, y, x, y + h.footer);
                    x += m_colWidth[uk];
                }
                y += h.footer;
            }
            // Leaves the position below what was drawn, for the NewPage handler or for whatever
            // the caller prints after the table.
            out.setCurrentY(y);
        } else if (afterNewPage) {
            tooSmall();
        }

        if (last >= m_rows - 1) break;
        bool topMarginAlreadySet = false;
        bool cancel = false;
        if (NewPage) NewPage(out, topMarginAlreadySet, cancel, last);
        // Cancelling leaves the loop rather than the method, so the font is still given back.
        if (cancel) break;
        // A handler that has printed something at the top of the page sets the flag to keep its
        // own Y as the table's start.
        if (!topMarginAlreadySet) out.setCurrentY(m_marginTop);
        ++page;
        std::fill(headerRunStart.begin(), headerRunStart.end(), -1);
        afterNewPage = true;
    }
    fonts.giveBack();
}

}  // namespace pellavo::printing

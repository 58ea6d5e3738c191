// The table printer: a table of body rows, header rows and a footer row held
// in memory and drawn page by page on a printer surface. Lengths are in the
// surface's units (twips), pen widths in device pixels, picture sizes come
// from the pictures themselves (HIMETRIC).
//
// Fonts and pictures are shared references: a range set with one font holds
// the same reference in every cell, and drawing switches the surface's font
// only when a cell's reference differs from the current one. A cell without a
// font is measured and drawn in the surface's own font.
//
// Bad indices raise VbError 9, bad dimensions 380; drawing errors go to the
// caller (a picture that cannot be painted is skipped).
#pragma once
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellavo::printing {

class PrintSurface;

using FontRef = std::shared_ptr<const QFont>;
using PictureRef = std::shared_ptr<const QImage>;

inline FontRef makeFont(const QFont& font) {
    return std::make_shared<const QFont>(font);
}
inline PictureRef makePicture(const QImage& picture) {
    return std::make_shared<const QImage>(picture);
}

// Raised between pages: objOutput is the surface being drawn on; set
// TopMarginAlreadySet when the handler placed CurrentY itself, bCancel to
// stop. lLastPrintedRow is the last body row drawn so far.
using NewPageHandler =
    std::function<void(PrintSurface& objOutput, bool& TopMarginAlreadySet, bool& bCancel, int lLastPrintedRow)>;

// Error number of a page too small to hold the header and one body row.
constexpr int kPageTooSmall = 5;

class clsTablePrint {
public:
    clsTablePrint();

    bool PrintHeaderOnEveryPage = false;
    bool CenterMergedHeader = false;
    double RowHeightMin = 0;
    double HeaderRowHeightMin = 0;
    double FooterRowHeightMin = 0;
    bool ResizeCellsToPicHeight = false;

    // The one event.
    NewPageHandler NewPage;

    // Body rows that fit on a full page (a whole number).
    double CalcNumRowsPerPage(PrintSurface& objOutput, bool bWithHeader,
                              std::optional<bool> bWithFooter = std::nullopt);
    // Draws from the surface's CurrentY on, starting with body row
    // lRowToStart, the first page being number lStartPage.
    void DrawTable(PrintSurface& objOutput, int lRowToStart = 0, int lStartPage = 1);

    // Dimensions; each setter clears the table.
    int rows() const { return m_rows; }
    void setRows(int value);
    int Cols() const { return m_cols; }
    void setCols(int value);
    int HeaderRows() const { return m_headerRows; }
    void setHeaderRows(int value);

    // Cells: a negative row or column stands for all of them.
    void setTextMatrix(int row, int col, const QString& text);
    QString TextMatrix(int row, int col) const;
    void setFontMatrix(int row, int col, const FontRef& font);
    FontRef FontMatrix(int row, int col) const;
    void setPictureMatrix(int row, int col, const PictureRef& picture);
    PictureRef PictureMatrix(int row, int col) const;
    void setHeaderText(int row, int col, const QString& text);
    QString HeaderText(int row, int col) const;
    void setHeaderFont(int row, int col, const FontRef& font);
    FontRef HeaderFont(int row, int col) const;

    // Columns: a negative column stands for all of them.
    void setColWidth(int col, double width);
    double ColWidth(int col) const;
    void setColAlignment(int col, int alignment);  // 0 left, 1 centred, 2 right
    int ColAlignment(int col) const;
    void setFooterText(int col, const QString& text);
    QString FooterText(int col) const;
    void setFooterFont(int col, const FontRef& font);
    FontRef FooterFont(int col) const;
    // Every body row of a column (a negative column: every cell).
    void setColFont(int col, const FontRef& font);
    FontRef ColFont(int col) const;

    // Merge flags, one entry each; a negative index is out of range.
    bool MergeRow(int row) const;
    void setMergeRow(int row, bool on);
    bool MergeCol(int col) const;
    void setMergeCol(int col, bool on);
    bool MergeHeaderRow(int row) const;
    void setMergeHeaderRow(int row, bool on);
    bool MergeHeaderCol(int col) const;
    void setMergeHeaderCol(int col, bool on);

    // Settings.
    bool HasFooter() const { return m_hasFooter; }
    void setHasFooter(bool on) { m_hasFooter = on; }
    double MarginTop() const { return m_marginTop; }
    void setMarginTop(double v) { m_marginTop = v; }
    double MarginBottom() const { return m_marginBottom; }
    void setMarginBottom(double v) { m_marginBottom = v; }
    double MarginLeft() const { return m_marginLeft; }
    void setMarginLeft(double v) { m_marginLeft = v; }
    double CellXOffset() const { return m_cellXOffset; }
    void setCellXOffset(double v) { m_cellXOffset = v; }
    double CellYOffset() const { return m_cellYOffset; }
    void setCellYOffset(double v) { m_cellYOffset = v; }
    int LineThickness() const { return m_lineThickness; }
    void setLineThickness(int v) { m_lineThickness = v; }
    int HeaderLineThickness() const { return m_headerLineThickness; }
    void setHeaderLineThickness(int v) { m_headerLineThickness = v; }
    int FooterLineThickness() const { return m_footerLineThickness; }
    void setFooterLineThickness(int v) { m_footerLineThickness = v; }

    // True while the footer arrays exist (HasFooter at the last dimension change).
    bool hasFooterArrays() const { return m_footerArrays; }

private:
    struct Heights {
        double body = 0;
        double header = 0;
        double footer = 0;
    };
    class FontState;

    void ResizeArrays();
    size_t cell(int row, int col) const;
    size_t headerCell(int row, int col) const;
    size_t column(int col) const;
    size_t footerColumn(int col) const;
    template <typename T, typename Setter>
    void fillCells(int row, int col, int rowCount, const T& value, Setter set);
    Heights measure(PrintSurface& out, FontState& fonts) const;

    int m_rows = 5;
    int m_cols = 2;
    int m_headerRows = 1;
    bool m_hasFooter = true;
    bool m_footerArrays = false;
    double m_marginTop = 0;
    double m_marginBottom = 0;
    double m_marginLeft = 0;
    double m_cellXOffset = 0;
    double m_cellYOffset = 0;
    int m_lineThickness = 1;
    int m_headerLineThickness = 1;
    int m_footerLineThickness = 1;

    std::vector<QString> m_text;
    std::vector<FontRef> m_font;
    std::vector<PictureRef> m_picture;
    std::vector<QString> m_headerText;
    std::vector<FontRef> m_headerFont;
    std::vector<double> m_colWidth;
    std::vector<int> m_colAlignment;
    std::vector<char> m_mergeCol;
    std::vector<char> m_mergeHeaderCol;
    std::vector<char> m_mergeRow;
    std::vector<char> m_mergeHeaderRow;
    std::vector<QString> m_footerText;
    std::vector<FontRef> m_footerFont;
};

// The twin used by the list printer: the same class.
using clsTablePrintL = clsTablePrint;

}  // namespace pellavo::printing

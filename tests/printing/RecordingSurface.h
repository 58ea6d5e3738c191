// A printer surface that records what is drawn, page by page, with simple
// metrics: 15 twips to the pixel, every text line 200 twips high (13 pixels
// in the cell measure), 100 twips per character.
#pragma once
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <vector>

#include "printing/PrintSurface.h"

namespace pellavo::printing::test {

// Each drawing call appends an entry tagged with the current page, so a test can draw first and
// look at any page afterwards. Nothing here breaks pages or moves the current position while
// drawing; the caller has to do both. The full size equals the printable size, so there are no
// unprintable edges to allow for.
class RecordingSurface : public PrintSurface {
public:
    // Holds pixels in boxes but whole twips in twipBoxes. The width is the pen width at the time
    // of drawing, which lets a test tell header boxes from body boxes.
    struct Box {
        int page, left, top, right, bottom, width;
    };
    // Entries from drawTextPixels have four pixel edges. Those from drawText have a position in
    // twips, right and bottom 0, and alignment -1.
    struct Text {
        int page, left, top, right, bottom;
        QString text;
        int alignment;
        QString font;  // family of the font in use
        double size;   // its point size
        QColor color;
    };
    struct Line {
        int page;
        double x1, y1, x2, y2;
    };
    struct Picture {
        int page;
        double x, y, width, height;
    };

    explicit RecordingSurface(double scaleHeight = 15000, double scaleWidth = 11000)
        : m_scaleHeight(scaleHeight), m_scaleWidth(scaleWidth) {}

    double ScaleWidth() const override { return m_scaleWidth; }
    double ScaleHeight() const override { return m_scaleHeight; }
    double Width() const override { return m_scaleWidth; }
    double Height() const override { return m_scaleHeight; }
    int Page() const override { return m_page; }
    QFont Font() const override { return m_font; }
    // Counts every call, even one that sets the same font again, so fontChanges shows needless
    // switching.
    void setFont(const QFont& font) override {
        m_font = font;
        ++fontChanges;
    }
    double twipsPerPixelX() const override { return 15; }
    double twipsPerPixelY() const override { return 15; }
    double TextHeight(const QString& text) const override { return 200.0 * lines(text); }
    // Line breaks count as characters too: "a\nb" is 300 twips wide and, by TextHeight, 400 high.
    double TextWidth(const QString& text) const override { return 100.0 * text.size(); }
    int textHeightPixels(const QString& text) const override { return 13 * lines(text); }
    void drawLine(double x1, double y1, double x2, double y2) override {
        if (record) lineList.push_back({m_page, x1, y1, x2, y2});
    }
    void drawBox(double x1, double y1, double x2, double y2) override {
        if (record)
            twipBoxes.push_back({m_page, int(x1), int(y1), int(x2), int(y2), DrawWidth()});
    }
    void drawBoxPixels(int left, int top, int right, int bottom) override {
        if (record) boxes.push_back({m_page, left, top, right, bottom, DrawWidth()});
    }
    void drawTextPixels(int left, int top, int right, int bottom, const QString& text, int alignment) override {
        if (record) texts.push_back({m_page, left, top, right, bottom, text, alignment, m_font.family(), m_font.pointSizeF(), ForeColor()});
    }
    void drawText(double x, double y, const QString& text) override {
        ++printed;
        if (record) texts.push_back({m_page, int(x), int(y), 0, 0, text, -1, m_font.family(), m_font.pointSizeF(), ForeColor()});
    }
    // A null picture throws even when recording is off, so a caller has to cope with the failure
    // either way.
    void PaintPicture(const QImage& picture, double x, double y, double width, double height) override {
        if (picture.isNull()) throw std::runtime_error("invalid picture");
        if (record) pictures.push_back({m_page, x, y, width, height});
    }
    // The position goes to the very top, not to a margin; the font carries over to the new page.
    void NewPage() override {
        ++m_page;
        setCurrentX(0);
        setCurrentY(0);
    }
    void EndDoc() override { ++endDocs; }

    // Texts of one page, in drawing order.
    QStringList pageTexts(int page) const {
        QStringList out;
        for (const Text& t : texts)
            if (t.page == page && !t.text.trimmed().isEmpty()) out << t.text.trimmed();
        return out;
    }
    // Compares the whole text untrimmed and returns the first match, or null. The pointer goes
    // into texts, so drawing more text can invalidate it.
    const Text* findText(int page, const QString& text) const {
        for (const Text& t : texts)
            if (t.page == page && t.text == text) return &t;
        return nullptr;
    }

    std::vector<Box> boxes;
    std::vector<Box> twipBoxes;
    std::vector<Text> texts;
    std::vector<Line> lineList;
    std::vector<Picture> pictures;
    int fontChanges = 0;
    int endDocs = 0;
    int printed = 0;
    // When false, nothing is stored, but pages, font changes and printed texts are still counted.
    bool record = true;

private:
    // An empty text counts as one line, and a trailing line break adds one.
    static int lines(const QString& text) { return int(text.count(u'\n')) + 1; }
    double m_scaleHeight;
    double m_scaleWidth;
    int m_page = 1;
    QFont m_font = QFont(QStringLiteral("Surface"));
};

// Text of a PDF file read back with pdftotext (layout kept); pages end with
// a form feed.
inline QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Failing to start, running over 60 seconds or a non-zero exit code all give an empty string.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace pellavo::printing::test

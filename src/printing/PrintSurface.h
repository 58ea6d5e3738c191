// The printer surface: a page-oriented drawing surface in twips (1440 to the
// inch) with a current position, a font, a colour, a pen width in device
// pixels, text measuring, lines, boxes, pictures, new page and end of job.
// PainterSurface draws it through QPainter on a printer, a PDF file or images.
#pragma once
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPdfWriter;
class QPrinter;
class QWidget;
class QFontMetricsF;

namespace pellavo::printing {

// Twips per HIMETRIC unit (hundredths of a millimetre).
constexpr double kTwipsPerHimetric = 1440.0 / 2540.0;

// Size of a picture in HIMETRIC, from its own resolution (96 dpi when it has none).
double pictureWidthHimetric(const QImage& picture);
double pictureHeightHimetric(const QImage& picture);

class PrintSurface {
public:
    virtual ~PrintSurface();

    // Printable area (ScaleWidth, ScaleHeight) and paper (Width, Height), twips.
    virtual double ScaleWidth() const = 0;
    virtual double ScaleHeight() const = 0;
    virtual double Width() const = 0;
    virtual double Height() const = 0;
    // Number of the current page of the job, from 1.
    virtual int Page() const = 0;

    double CurrentX() const { return m_currentX; }
    double CurrentY() const { return m_currentY; }
    void setCurrentX(double x) { m_currentX = x; }
    void setCurrentY(double y) { m_currentY = y; }

    virtual QFont Font() const = 0;
    virtual void setFont(const QFont& font) = 0;
    void setFontSize(double points);
    void setFontBold(bool bold);
    QColor ForeColor() const { return m_foreColor; }
    void setForeColor(const QColor& color) { m_foreColor = color; }
    // Pen width in device pixels.
    int DrawWidth() const { return m_drawWidth; }
    void setDrawWidth(int pixels) { m_drawWidth = pixels < 1 ? 1 : pixels; }

    // Device pixels <-> twips.
    virtual double twipsPerPixelX() const = 0;
    virtual double twipsPerPixelY() const = 0;
    double pixelsX(double twips) const { return twips / twipsPerPixelX(); }
    double pixelsY(double twips) const { return twips / twipsPerPixelY(); }
    // Rounded to the nearest pixel, halves to even.
    int toPixelsX(double twips) const;
    int toPixelsY(double twips) const;
    double twipsX(double pixels) const { return pixels * twipsPerPixelX(); }
    double twipsY(double pixels) const { return pixels * twipsPerPixelY(); }

    // Height and width of a text in the current font, twips; every line counts.
    virtual double TextHeight(const QString& text) const = 0;
    virtual double TextWidth(const QString& text) const = 0;
    // Height of a text as the cell drawing measures it, device pixels.
    virtual int textHeightPixels(const QString& text) const = 0;

    // Drawing in the current colour and pen width. Twips unless named pixels.
    virtual void drawLine(double x1, double y1, double x2, double y2) = 0;
    virtual void drawBox(double x1, double y1, double x2, double y2) = 0;
    virtual void drawBoxPixels(int left, int top, int right, int bottom) = 0;
    // A text inside a rectangle in device pixels, from its top, clipped to
    // it, lines broken only at the text's own line breaks; alignment 0 left,
    // 1 centred, 2 right.
    virtual void drawTextPixels(int left, int top, int right, int bottom, const QString& text, int alignment) = 0;
    // One line of text with its top left corner at (x, y).
    virtual void drawText(double x, double y, const QString& text) = 0;
    // The top left part (width x height, twips at the picture's own scale) of
    // a picture at (x, y). A null picture raises error 481.
    virtual void PaintPicture(const QImage& picture, double x, double y, double width, double height) = 0;

    virtual void NewPage() = 0;
    // Ends the job; the next drawing starts another.
    virtual void EndDoc() = 0;

    // Orientation of the pages to come; a page already begun keeps its own.
    virtual bool landscape() const { return m_landscape; }
    virtual void setLandscape(bool on) { m_landscape = on; }

    // A line that leaves the current position at its end.
    void Line(double x1, double y1, double x2, double y2);
    // Prints text at the current position, line by line: each line ends with
    // X at 0 and Y one text line lower. A line that would pass the bottom of
    // the page goes to the top of a new page first (at the same X), unless
    // breakPages is false.
    void Print(const QString& text, bool breakPages = true);

protected:
    void resetPosition() {
        m_currentX = 0;
        m_currentY = 0;
    }

private:
    double m_currentX = 0;
    double m_currentY = 0;
    QColor m_foreColor = Qt::black;
    int m_drawWidth = 1;
    bool m_landscape = false;
};

// A surface drawn through QPainter. The job begins with the first drawing.
class PainterSurface : public PrintSurface {
public:
    // A printer or a PDF writer set up by the caller; not owned.
    explicit PainterSurface(QPagedPaintDevice* device);
    ~PainterSurface() override;
    PainterSurface(const PainterSurface&) = delete;
    PainterSurface& operator=(const PainterSurface&) = delete;

    double ScaleWidth() const override;
    double ScaleHeight() const override;
    double Width() const override;
    double Height() const override;
    int Page() const override { return m_page; }
    QFont Font() const override { return m_font; }
    void setFont(const QFont& font) override;
    double twipsPerPixelX() const override { return m_twipsPerPixelX; }
    double twipsPerPixelY() const override { return m_twipsPerPixelY; }
    double TextHeight(const QString& text) const override;
    double TextWidth(const QString& text) const override;
    int textHeightPixels(const QString& text) const override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void drawBox(double x1, double y1, double x2, double y2) override;
    void drawBoxPixels(int left, int top, int right, int bottom) override;
    void drawTextPixels(int left, int top, int right, int bottom, const QString& text, int alignment) override;
    void drawText(double x, double y, const QString& text) override;
    void PaintPicture(const QImage& picture, double x, double y, double width, double height) override;
    void NewPage() override;
    void EndDoc() override;
    bool landscape() const override;
    void setLandscape(bool on) override;

    bool jobOpen() const;

protected:
    // Subclasses with their own pages (images).
    struct ImagePages;
    PainterSurface(QSize pagePixels, int dpi);
    const std::vector<QImage>& imagePages() const;

private:
    void begin();
    QPainter& painter();
    void applyPen();
    const QFontMetricsF& metrics() const;

    QPagedPaintDevice* m_device = nullptr;
    std::unique_ptr<ImagePages> m_images;
    std::unique_ptr<QPainter> m_painter;
    mutable std::unique_ptr<QFontMetricsF> m_metrics;
    QFont m_font;
    QColor m_penColor;
    int m_penWidth = -1;
    int m_page = 1;
    double m_twipsPerPixelX = 1;
    double m_twipsPerPixelY = 1;
    double m_lineHeightPx = 0;
    double m_heightPx = 0;
    double m_ascentPx = 0;
};

// A PDF file, A4 portrait unless told otherwise, the whole sheet printable.
class PdfSurface : public PainterSurface {
public:
    explicit PdfSurface(const QString& path, bool landscape = false);
    ~PdfSurface() override;

private:
    PdfSurface(std::unique_ptr<QPdfWriter> writer);
    std::unique_ptr<QPdfWriter> m_writer;
};

// Pages drawn on images of a fixed size, white at the start.
class ImageSurface : public PainterSurface {
public:
    explicit ImageSurface(QSize pagePixels = QSize(827, 1169), int dpi = 100);
    // The pages drawn so far, the current one last.
    const std::vector<QImage>& pages() const { return imagePages(); }
};

// The process-wide printer. By default the system's default printer.
PrintSurface& Printer();
// Installs a surface as the printer (a PDF file, images, a preview) and
// returns the one installed before; nullptr puts the system printer back.
std::unique_ptr<PrintSurface> setPrinter(std::unique_ptr<PrintSurface> surface);
// The QPrinter behind the system printer, for the print dialog.
QPrinter& systemPrinter();

// Installs a surface as the printer for the life of the object.
class ScopedPrinter {
public:
    explicit ScopedPrinter(std::unique_ptr<PrintSurface> surface);
    ~ScopedPrinter();
    ScopedPrinter(const ScopedPrinter&) = delete;
    ScopedPrinter& operator=(const ScopedPrinter&) = delete;

private:
    std::unique_ptr<PrintSurface> m_previous;
};

// Runs a print job in a print preview: while job runs, the printer is the
// preview's page. The job ends its document itself or is ended afterwards.
void printPreview(QWidget* parent, const std::function<void()>& job);

}  // namespace pellavo::printing

/*
 * Draws text, lines, boxes and pictures, placed in twips or device pixels, through a QPainter onto
 * a paged device or a series of in-memory page images, and keeps track of which surface Printer()
 * hands out. PrintSurface adds the moving current position and line-by-line text on top of the
 * drawing calls that PainterSurface carries out. A job opens by itself at the first drawing call,
 * through painter(), and lasts until EndDoc or destruction. The font and a record of the pen are
 * kept outside the painter, because a painter that begins again starts with defaults. Preview
 * works by installing a temporary surface while the caller's job runs.
 */
#include "printing/PrintSurface.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPagedPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtPrintSupport/QPrinter>
#include <cmath>

#include "core/ui/Messages.h"
#include "core/ui/PrintPreview.h"
#include "core/vb/VbError.h"

namespace pellavo::printing {

namespace {

// Error numbers handed to raise(): 481 for a null picture, 482 when a job or a page cannot start.
constexpr int kInvalidPicture = 481;
constexpr int kPrinterError = 482;

// Images that carry no resolution count as 96 dpi, which also avoids a division by zero in the
// size functions below.
double dpiOf(int dotsPerMeter) {
    return dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : 96.0;
}

// Counts LF, CR and CR LF each as one break, in step with splitLines, so measured heights match
// the lines printed. An empty text is one line and "a\r\nb" is two; a break at the end adds an
// empty line.
int lineCount(const QString& text) {
    int lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n') {
            ++lines;
        } else if (c == u'\r') {
            ++lines;
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        }
    }
    return lines;
}

QStringList splitLines(const QString& text) {
    QString t = text;
    // The pairs go first; otherwise the CR of a CR LF would turn into a second line break.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

}  // namespace

// Himetric is 1/100 mm, 2540 to the inch: 96 pixels at 96 dpi give 2540.
double pictureWidthHimetric(const QImage& picture) {
    return picture.width() * 2540.0 / dpiOf(picture.dotsPerMeterX());
}

double pictureHeightHimetric(const QImage& picture) {
    return picture.height() * 2540.0 / dpiOf(picture.dotsPerMeterY());
}

// ---- PrintSurface

PrintSurface::~PrintSurface() = default;

int PrintSurface::toPixelsX(double twips) const {
    return int(std::lrint(pixelsX(twips)));
}

int PrintSurface::toPixelsY(double twips) const {
    return int(std::lrint(pixelsY(twips)));
}

void PrintSurface::setFontSize(double points) {
    QFont f = Font();
    // A size of 0 or less keeps the current one, as Qt does not accept such point sizes.
    if (points > 0) f.setPointSizeF(points);
    setFont(f);
}

void PrintSurface::setFontBold(bool bold) {
    QFont f = Font();
    f.setBold(bold);
    setFont(f);
}

// Leaves the current position at the end of the line, so that a following call can continue from
// there.
void PrintSurface::Line(double x1, double y1, double x2, double y2) {
    drawLine(x1, y1, x2, y2);
    setCurrentX(x2);
    setCurrentY(y2);
}

void PrintSurface::Print(const QString& text, bool breakPages) {
    const double lineHeight = TextHeight(QString());
    for (const QString& line : splitLines(text)) {
        // A break is made only below the top of the page, so a line taller than the page does not
        // start one empty page after another.
        if (breakPages && CurrentY() > 0 && CurrentY() + lineHeight > ScaleHeight()) {
            // NewPage resets the position, so the column is saved for the line that moves over.
            // Later lines start at 0 anyway.
            const double x = CurrentX();
            NewPage();
            setCurrentX(x);
        }
        if (!line.isEmpty()) drawText(CurrentX(), CurrentY(), line);
        // Empty lines skip the drawing but still take their height, and the position ends at the
        // left edge under the last line.
        setCurrentX(0);
        setCurrentY(CurrentY() + lineHeight);
    }
}

// ---- PainterSurface

struct PainterSurface::ImagePages {
    QSize size;
    int dpi = 96;
    std::vector<QImage> pages;

    QImage blank() const {
        QImage page(size, QImage::Format_RGB32);
        const int dpm = int(std::lrint(dpi / 0.0254));
        page.setDotsPerMeterX(dpm);
        page.setDotsPerMeterY(dpm);
        // A new QImage has undefined pixels, hence the fill. The resolution set above lets fonts
        // in points come out at the size that setFont measures.
        page.fill(Qt::white);
        return page;
    }
};

// The scale comes from the device's resolution: 600 dpi gives 2.4 twips per pixel. Building the
// surface does not open a job. The scale is read once, so a later change of the device's
// resolution is not followed.
PainterSurface::PainterSurface(QPagedPaintDevice* device) : m_device(device) {
    const int res = device ? device->logicalDpiX() : 96;
    const int resY = device ? device->logicalDpiY() : 96;
    m_twipsPerPixelX = 1440.0 / (res > 0 ? res : 96);
    m_twipsPerPixelY = 1440.0 / (resY > 0 ? resY : 96);
    setFont(QFont(QStringLiteral("Arial"), 10));
}

PainterSurface::PainterSurface(QSize pagePixels, int dpi) : m_images(std::make_unique<ImagePages>()) {
    m_images->size = pagePixels;
    // Must be set before setFont, which measures the font at this resolution.
    m_images->dpi = dpi > 0 ? dpi : 96;
    m_twipsPerPixelX = m_twipsPerPixelY = 1440.0 / m_images->dpi;
    setFont(QFont(QStringLiteral("Arial"), 10));
}

PainterSurface::~PainterSurface() {
    // Ended here explicitly, while the pages or the device it draws on still exist.
    if (m_painter && m_painter->isActive()) m_painter->end();
}

// A device surface has no image pages and returns a shared empty list, so the reference is valid
// in both cases.
const std::vector<QImage>& PainterSurface::imagePages() const {
    static const std::vector<QImage> none;
    return m_images ? m_images->pages : none;
}

bool PainterSurface::jobOpen() const {
    return m_painter && m_painter->isActive();
}

// Does nothing while a job is open. Image pages pile up from job to job, since EndDoc does not
// clear them, although m_page starts again at 1.
void PainterSurface::begin() {
    if (!m_painter) m_painter = std::make_unique<QPainter>();
    if (m_painter->isActive()) return;
    bool ok = false;
    if (m_images) {
        m_images->pages.push_back(m_images->blank());
        ok = m_painter->begin(&m_images->pages.back());
    } else if (m_device) {
        ok = m_painter->begin(m_device);
    }
    if (!ok) raise(kPrinterError, QStringLiteral("No se pudo iniciar la impresión en la impresora."));
    m_page = 1;
    // Marks the recorded pen as out of date: the painter has just gone back to its default pen,
    // even if width and colour are the same as in the last job.
    m_penWidth = -1;
    m_painter->setFont(m_font);
    m_painter->setBrush(Qt::NoBrush);
}

QPainter& PainterSurface::painter() {
    begin();
    return *m_painter;
}

// Sets the pen only when width or colour has changed. It uses m_painter directly, so callers fetch
// painter() first. The width is in device pixels; the square cap runs past the end points by half
// of it, which closes corners where lines meet.
void PainterSurface::applyPen() {
    if (m_penWidth == DrawWidth() && m_penColor == ForeColor()) return;
    m_penWidth = DrawWidth();
    m_penColor = ForeColor();
    QPen pen(m_penColor);
    pen.setWidth(m_penWidth);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter->setPen(pen);
}

const QFontMetricsF& PainterSurface::metrics() const {
    return *m_metrics;
}

double PainterSurface::ScaleWidth() const {
    // Pixel size of the drawing area in twips: an image 960 pixels wide at 96 dpi gives 14400.
    if (m_images) return m_images->size.width() * m_twipsPerPixelX;
    return m_device->width() * m_twipsPerPixelX;
}

double PainterSurface::ScaleHeight() const {
    if (m_images) return m_images->size.height() * m_twipsPerPixelY;
    return m_device->height() * m_twipsPerPixelY;
}

double PainterSurface::Width() const {
    if (m_images) return ScaleWidth();
    // The whole sheet including margins, unlike ScaleWidth; a point is 20 twips. Image pages have
    // no margins, so there the two agree.
    return m_device->pageLayout().fullRect(QPageLayout::Point).width() * 20.0;
}

double PainterSurface::Height() const {
    if (m_images) return ScaleHeight();
    return m_device->pageLayout().fullRect(QPageLayout::Point).height() * 20.0;
}

void PainterSurface::setFont(const QFont& font) {
    m_font = font;
    // Metrics belong to one resolution, so they are taken on a one-pixel image with the pages'
    // resolution.
    if (m_images) {
        // Metrics at the images' resolution.
        QImage probe(1, 1, QImage::Format_RGB32);
        const int dpm = int(std::lrint(m_images->dpi / 0.0254));
        probe.setDotsPerMeterX(dpm);
        probe.setDotsPerMeterY(dpm);
        m_metrics = std::make_unique<QFontMetricsF>(font, &probe);
    } else {
        m_metrics = std::make_unique<QFontMetricsF>(font, m_device);
    }
    m_lineHeightPx = m_metrics->lineSpacing();
    m_heightPx = m_metrics->height();
    m_ascentPx = m_metrics->ascent();
    // Without an open job the font waits in m_font until begin() applies it.
    if (m_painter && m_painter->isActive()) m_painter->setFont(font);
}

double PainterSurface::TextHeight(const QString& text) const {
    // Uses the line spacing, which includes the gap between lines; textHeightPixels uses the bare
    // font height instead.
    return lineCount(text) * m_lineHeightPx * m_twipsPerPixelY;
}

double PainterSurface::TextWidth(const QString& text) const {
    double width = 0;
    // The widest line decides; line breaks themselves add no width.
    for (const QString& line : splitLines(text)) width = std::max(width, metrics().horizontalAdvance(line));
    return width * m_twipsPerPixelX;
}

int PainterSurface::textHeightPixels(const QString& text) const {
    return int(std::lrint(lineCount(text) * m_heightPx));
}

void PainterSurface::drawLine(double x1, double y1, double x2, double y2) {
    QPainter& p = painter();
    applyPen();
    p.drawLine(QPointF(pixelsX(x1), pixelsY(y1)), QPointF(pixelsX(x2), pixelsY(y2)));
}

void PainterSurface::drawBox(double x1, double y1, double x2, double y2) {
    QPainter& p = painter();
    applyPen();
    p.setBrush(Qt::NoBrush);
    // Normalised so that the two corners may come in either order.
    p.drawRect(QRectF(QPointF(pixelsX(x1), pixelsY(y1)), QPointF(pixelsX(x2), pixelsY(y2))).normalized());
}

void PainterSurface::drawBoxPixels(int left, int top, int right, int bottom) {
    QPainter& p = painter();
    applyPen();
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
}

void PainterSurface::drawTextPixels(int left, int top, int right, int bottom, const QString& text, int alignment) {
    // Returning before painter() means that an empty text does not open a job.
    if (text.isEmpty()) return;
    QPainter& p = painter();
    applyPen();
    const QRectF rect(QPointF(left, top), QPointF(right, bottom));
    if (rect.width() <= 0 || rect.height() <= 0) return;
    const bool oneLine = !text.contains(u'\n') && !text.contains(u'\r');
    if (oneLine) {
        const double width = metrics().horizontalAdvance(text);
        double x = left;
        // Alignment 1 is centred, 2 right, anything else left. For a box from 100 to 200 and a
        // text 60 wide, x is 120 centred and 140 right.
        if (alignment == 1)
            x = left + (rect.width() - width) / 2;
        else if (alignment == 2)
            x = right - width;
        // Clipping is set up only for text that overruns the box. The pen was applied before
        // save(), so restore() brings back the same pen and the recorded one stays true.
        const bool clip = width > rect.width() || m_heightPx > rect.height() || x < left;
        if (clip) {
            p.save();
            p.setClipRect(rect);
        }
        p.drawText(QPointF(x, top + m_ascentPx), text);
        if (clip) p.restore();
        return;
    }
    // No word-wrap flag: lines break only where the text has breaks, and what does not fit is
    // clipped.
    const int flags = Qt::AlignTop | (alignment == 1 ? Qt::AlignHCenter : alignment == 2 ? Qt::AlignRight : Qt::AlignLeft);
    p.save();
    p.setClipRect(rect);
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    p.drawText(rect, flags, t);
    p.restore();
}

void PainterSurface::drawText(double x, double y, const QString& text) {
    QPainter& p = painter();
    applyPen();
    // The y given is the top of the line, while QPainter places text by its baseline, so the
    // ascent is added.
    p.drawText(QPointF(pixelsX(x), pixelsY(y) + m_ascentPx), text);
}

void PainterSurface::PaintPicture(const QImage& picture, double x, double y, double width, double height) {
    if (picture.isNull()) raise(kInvalidPicture, QStringLiteral("La imagen no es válida."));
    QPainter& p = painter();
    // The source part, in the picture's own pixels.
    const double picDpiX = dpiOf(picture.dotsPerMeterX());
    const double picDpiY = dpiOf(picture.dotsPerMeterY());
    // Width and height choose both the part of the picture and its printed size, so a smaller
    // width crops instead of shrinking. From a 96 dpi picture, 1440 twips take 96 source pixels
    // and cover 600 pixels at 600 dpi.
    const QRectF source(0, 0, width * picDpiX / 1440.0, height * picDpiY / 1440.0);
    const QRectF target(pixelsX(x), pixelsY(y), pixelsX(width), pixelsY(height));
    if (target.width() <= 0 || target.height() <= 0) return;
    p.drawImage(target, picture, source);
}

void PainterSurface::NewPage() {
    // Opens a job if there is none; the page started that way then stays blank in front of the new
    // one.
    QPainter& p = painter();
    if (m_images) {
        // The painter draws straight into the last element of the vector. It has to end before
        // push_back, which can move the images, and then begin on the new page.
        p.end();
        m_images->pages.push_back(m_images->blank());
        p.begin(&m_images->pages.back());
        p.setFont(m_font);
        // Beginning again resets font and pen. A device keeps the same painter across pages, so
        // that branch needs neither line.
        m_penWidth = -1;
    } else if (!m_device->newPage()) {
        raise(kPrinterError, QStringLiteral("La impresora no pudo comenzar una página nueva."));
    }
    ++m_page;
    resetPosition();
}

void PainterSurface::EndDoc() {
    // With no open job this only resets the page number and position, so a second call does no
    // harm.
    if (m_painter && m_painter->isActive()) m_painter->end();
    m_page = 1;
    resetPosition();
}

bool PainterSurface::landscape() const {
    if (m_device) return m_device->pageLayout().orientation() == QPageLayout::Landscape;
    // A square page counts as portrait.
    return m_images->size.width() > m_images->size.height();
}

void PainterSurface::setLandscape(bool on) {
    if (m_device) {
        m_device->setPageOrientation(on ? QPageLayout::Landscape : QPageLayout::Portrait);
    } else if (on != landscape()) {
        // Image pages: the pages to come turn a quarter.
        m_images->size.transpose();
    }
    PrintSurface::setLandscape(on);
}

// ---- PDF and images

PdfSurface::PdfSurface(const QString& path, bool landscape) : PdfSurface([&] {
    auto writer = std::make_unique<QPdfWriter>(path);
    writer->setResolution(1200);
    writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                      landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    writer->setCreator(QStringLiteral("Pellavo"));
    return writer;
}()) {}

// The base class is initialised first, so writer.get() is read before the pointer moves into
// m_writer.
PdfSurface::PdfSurface(std::unique_ptr<QPdfWriter> writer) : PainterSurface(writer.get()), m_writer(std::move(writer)) {}

PdfSurface::~PdfSurface() {
    // The writer is a member of this class and is gone before the base destructor runs, so the
    // painter has to end here.
    EndDoc();
}

ImageSurface::ImageSurface(QSize pagePixels, int dpi) : PainterSurface(pagePixels, dpi) {}

// ---- The process-wide printer

namespace {

// Members are destroyed in reverse order, so the surface that draws on the system printer goes
// before the printer itself.
struct PrinterState {
    std::unique_ptr<QPrinter> system;
    std::unique_ptr<PainterSurface> systemSurface;
    std::unique_ptr<PrintSurface> installed;
};

PrinterState& printerState() {
    static PrinterState state;
    return state;
}

}  // namespace

QPrinter& systemPrinter() {
    PrinterState& s = printerState();
    if (!s.system) s.system = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *s.system;
}

PrintSurface& Printer() {
    PrinterState& s = printerState();
    // An installed surface takes precedence, and the system printer is not even created until
    // something needs it.
    if (s.installed) return *s.installed;
    if (!s.systemSurface) s.systemSurface = std::make_unique<PainterSurface>(&systemPrinter());
    return *s.systemSurface;
}

// Ownership goes both ways: the old surface is handed back for restoring, and null returns
// Printer() to the system printer. A reference taken from Printer() lasts only as long as its
// surface.
std::unique_ptr<PrintSurface> setPrinter(std::unique_ptr<PrintSurface> surface) {
    std::unique_ptr<PrintSurface> previous = std::move(printerState().installed);
    printerState().installed = std::move(surface);
    return previous;
}

ScopedPrinter::ScopedPrinter(std::unique_ptr<PrintSurface> surface) : m_previous(setPrinter(std::move(surface))) {}

ScopedPrinter::~ScopedPrinter() {
    // The returned surface is not kept, so the one installed for this scope is destroyed here.
    // Nested scopes must end in reverse order.
    setPrinter(std::move(m_previous));
}

void printPreview(QWidget* parent, const std::function<void()>& job) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintPreviewDialog dialog(&printer, parent);
    // The dialog asks for painting again when its settings change, so job must be repeatable.
    // Capturing it by reference works because the dialog ends before this function returns.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&job](QPrinter* target) {
        auto surface = std::make_unique<PainterSurface>(target);
        PainterSurface* raw = surface.get();
        ScopedPrinter scoped(std::move(surface));
        try {
            job();
        } catch (const VbError& e) {
            ui::MsgBox(e.description(), ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error"));
        }
        // Runs after an error too, so the painter lets go of the preview's device. It must come
        // before scoped ends, which destroys the surface behind raw.
        raw->EndDoc();
    });
    ui::execPrintPreview(dialog);
}

}  // namespace pellavo::printing

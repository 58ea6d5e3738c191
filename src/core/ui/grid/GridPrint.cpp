// Printing of the report grid: page header, column headers, the displayed
// rows with page breaks, total rows, footer row and the two page-footer texts.
#include <QtCore/QFileInfo>
#include <cmath>
#include <numeric>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtPrintSupport/QPrinter>

#include "core/ui/PrintPreview.h"
#include "core/ui/grid/GridInternals.h"

namespace pellavo::ui {

using gridimpl::Node;

namespace {

struct PrintColumn {
    const ReportColumn* column;
    int x;
    int width;
};

int depthOf(const Node* n, const Node* root) {
    int depth = 0;
    for (const Node* p = n->parent; p && p != root; p = p->parent) ++depth;
    return depth;
}

}  // namespace

void ReportGrid::print(QPrinter* printer, PrintLayout* layout) const {
    QPainter p;
    if (!printer || !p.begin(printer)) return;
    const QRect page(QPoint(0, 0), printer->pageLayout().paintRectPixels(printer->resolution()).size());

    // Shown columns in display order (a column without width is hidden by
    // it). Their share of the page follows their widths on screen; a grid
    // never shown uses the columns' own widths.
    const QHeaderView* h = d->view->header();
    std::vector<PrintColumn> cols;
    std::vector<double> base;
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (logical < 0 || logical >= columnCount()) continue;
        const ReportColumn* c = m_columns[size_t(logical)].get();
        if (!c->visible() || c->width() == 0) continue;
        const int w = d->view->isVisible() ? h->sectionSize(logical) : c->width();
        if (w <= 0) continue;
        cols.push_back({c, 0, 0});
        base.push_back(w);
    }
    const ReportColumn* tree = treeColumn();
    if (!tree && !m_columns.empty()) tree = m_columns.front().get();
    d->ensureDisplayed();

    // The footer row is printed when it is shown and some shown column has
    // a footer text.
    bool footerRow = false;
    for (const PrintColumn& c : cols) footerRow |= !c.column->footerText().isEmpty();
    footerRow &= d->showFooter;

    // Room each column needs in a font, as the screen counts it: its caption
    // (when captions count) and its footer text in the bold they are printed
    // in, and its cells' texts with margins, check box and the tree column's
    // indentation. A column whose cells are all empty still has room for its
    // caption.
    auto widest = [&](const QFont& font, bool captions, std::vector<int>& least) {
        QFont boldFont = font;
        boldFont.setBold(true);
        const QFontMetrics m(font, printer), mb(boldFont, printer);
        const int pad = qMax(2, m.averageCharWidth() / 2);
        const int indent = m.averageCharWidth() * 2;
        least.assign(cols.size(), 0);
        for (size_t i = 0; i < cols.size(); ++i) {
            const ReportColumn* c = cols[i].column;
            if (captions && !c->caption().isEmpty()) least[i] = mb.horizontalAdvance(c->caption()) + 2 * pad + 1;
            if (footerRow && !c->footerText().isEmpty())
                least[i] = qMax(least[i], mb.horizontalAdvance(c->footerText()) + 2 * pad + 1);
        }
        auto measure = [&](const ReportRecord* rec, int depth) {
            for (size_t i = 0; i < cols.size(); ++i) {
                const ReportItem* item = rec->itemOrNull(cols[i].column->itemIndex());
                if (!item) continue;
                int w = (item->bold() ? mb : m).horizontalAdvance(item->caption()) + 2 * pad + 1;
                if (item->hasCheckbox()) w += m.height() * 2 / 3 + pad;
                if (cols[i].column == tree) w += depth * indent;
                least[i] = qMax(least[i], w);
            }
        };
        for (const Node* n : d->displayed)
            if (!n->isGroup()) measure(n->record, depthOf(n, &d->root));
        for (const auto& t : m_totals) measure(t.get(), 0);
    };

    // A list too wide for the page is printed in a smaller font. When even
    // the smallest cannot give every caption its room (a sheet of many
    // narrow columns under long captions), the columns are sized by what
    // they hold alone and a caption that does not fit is set smaller or cut:
    // the sheet keeps to the page.
    QFont body;
    std::vector<int> least;
    auto fit = [&](bool captions) {
        body = font();
        body.setPointSizeF(9);
        widest(body, captions, least);
        double need = std::accumulate(least.begin(), least.end(), 0.0);
        for (int tries = 0; tries < 8 && need > page.width() && body.pointSizeF() > 5; ++tries) {
            body.setPointSizeF(qMax(5.0, std::floor(body.pointSizeF() * page.width() / need * 10) / 10));
            widest(body, captions, least);
            need = std::accumulate(least.begin(), least.end(), 0.0);
        }
        return need <= page.width();
    };
    if (!fit(true)) fit(false);
    QFont bold = body;
    bold.setBold(true);
    const QFontMetrics fm(body, printer), bfm(bold, printer);
    const QFontMetrics hfm(m_printHeaderFont, printer);
    const int rowH = int(fm.height() * 1.35);
    const int pad = qMax(2, fm.averageCharWidth() / 2);
    const int indent = fm.averageCharWidth() * 2;
    const int headerH = m_printHeader.isEmpty() ? 0 : int(hfm.height() * 1.6);
    const bool hasFooter = !m_printFooterLeft.isEmpty() || !m_printFooterRight.isEmpty();
    const int footerH = hasFooter ? int(fm.height() * 1.8) : 0;
    const int bodyBottom = page.bottom() - footerH;
    const QColor line(0xC0, 0xC0, 0xC0);

    // The page width shared in proportion to the screen widths, no column
    // below its widest text.
    std::vector<int> widths(cols.size(), 0);
    std::vector<size_t> open(cols.size());
    std::iota(open.begin(), open.end(), size_t(0));
    double space = page.width();
    while (!open.empty()) {
        double weight = 0;
        for (size_t i : open) weight += base[i];
        std::vector<size_t> rest;
        for (size_t i : open) {
            if (base[i] * space / weight < least[i]) {
                widths[i] = least[i];
                space -= least[i];
            } else {
                rest.push_back(i);
            }
        }
        if (rest.size() == open.size()) {
            for (size_t i : open) widths[i] = int(base[i] * space / weight);
            break;
        }
        open.swap(rest);
    }
    int x = page.left();
    for (size_t i = 0; i < cols.size(); ++i) {
        cols[i].x = x;
        cols[i].width = i + 1 == cols.size() ? qMax(widths[i], page.right() + 1 - x) : widths[i];
        x += cols[i].width;
    }
    if (layout) {
        const double left = printer->pageLayout().paintRect(QPageLayout::Point).left();
        const double perPixel = 72.0 / printer->resolution();
        layout->pointSize = body.pointSizeF();
        layout->columns.clear();
        for (const PrintColumn& c : cols)
            layout->columns.push_back({c.column->caption(), c.column->itemIndex(), left + c.x * perPixel,
                                       left + (c.x + c.width) * perPixel});
    }

    int y = 0;
    auto drawHeader = [&] {
        y = page.top();
        if (headerH) {
            p.setFont(m_printHeaderFont);
            p.setPen(Qt::black);
            p.drawText(QRect(page.left(), y, page.width(), headerH), Qt::AlignHCenter | Qt::AlignVCenter,
                       m_printHeader);
            y += headerH;
        }
        p.setFont(bold);
        p.fillRect(QRect(page.left(), y, page.width(), rowH), QColor(0xE0, 0xE0, 0xE0));
        p.setPen(Qt::black);
        for (const PrintColumn& c : cols) {
            const QRect cell(c.x + pad, y, c.width - 2 * pad, rowH);
            // A caption wider than its cell (only when the columns could not
            // all give their captions room) is set smaller, down to three
            // quarters of the size, and cut with "…" past that: it stays
            // inside its cell whatever its alignment.
            const int wide = bfm.horizontalAdvance(c.column->caption());
            QFont font = bold;
            if (wide > cell.width() && cell.width() > 0)
                font.setPointSizeF(bold.pointSizeF() * qMax(0.75, double(cell.width()) / wide));
            p.setFont(font);
            p.drawText(cell, int(c.column->alignment() | Qt::AlignVCenter),
                       QFontMetrics(font, printer).elidedText(c.column->caption(), Qt::ElideRight,
                                                              qMax(0, cell.width())));
        }
        p.setFont(bold);
        p.drawLine(page.left(), y + rowH, page.right(), y + rowH);
        y += rowH;
    };
    auto drawFooter = [&] {
        if (!hasFooter) return;
        p.setFont(body);
        p.setPen(line);
        p.drawLine(page.left(), bodyBottom + 2, page.right(), bodyBottom + 2);
        p.setPen(Qt::black);
        const QRect r(page.left(), bodyBottom + 4, page.width(), footerH - 4);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, m_printFooterLeft);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, m_printFooterRight);
    };
    auto room = [&] {
        if (y + rowH <= bodyBottom) return;
        drawFooter();
        printer->newPage();
        drawHeader();
    };
    auto drawRecord = [&](const ReportRecord* rec, int depth) {
        room();
        for (const PrintColumn& c : cols) {
            const ReportItem* item = rec->itemOrNull(c.column->itemIndex());
            QRect cell(c.x, y, c.width, rowH);
            if (item && item->backColor().isValid()) p.fillRect(cell, item->backColor());
            if (!item) continue;
            cell.adjust(pad, 0, -pad, 0);
            if (c.column == tree) cell.setLeft(cell.left() + depth * indent);
            if (item->hasCheckbox()) {
                const int s = fm.height() * 2 / 3;
                const QRect box(cell.left(), y + (rowH - s) / 2, s, s);
                p.setPen(Qt::black);
                p.setBrush(Qt::NoBrush);
                p.drawRect(box);
                if (item->checked()) {
                    p.drawLine(box.topLeft(), box.bottomRight());
                    p.drawLine(box.bottomLeft(), box.topRight());
                }
                cell.setLeft(box.right() + pad);
            }
            p.setFont(item->bold() ? bold : body);
            p.setPen(item->textColor().isValid() ? item->textColor() : QColor(Qt::black));
            const QFontMetrics m(p.font(), printer);
            p.drawText(cell, int(c.column->alignment() | Qt::AlignVCenter),
                       m.elidedText(item->shownText(), Qt::ElideRight, qMax(0, cell.width())));
        }
        p.setPen(line);
        p.drawLine(page.left(), y + rowH, page.right(), y + rowH);
        y += rowH;
    };

    drawHeader();
    for (const Node* n : d->displayed) {
        const int depth = depthOf(n, &d->root);
        if (n->isGroup()) {
            room();
            p.fillRect(QRect(page.left(), y, page.width(), rowH), QColor(0xEE, 0xEE, 0xEE));
            p.setFont(bold);
            p.setPen(Qt::black);
            p.drawText(QRect(page.left() + pad + n->level * indent, y, page.width(), rowH),
                       Qt::AlignLeft | Qt::AlignVCenter, ReportItem::shownText(n->caption()));
            y += rowH;
            continue;
        }
        drawRecord(n->record, depth);
    }
    for (const auto& t : m_totals) drawRecord(t.get(), 0);
    if (footerRow) {
        room();
        p.setPen(Qt::black);
        p.drawLine(page.left(), y, page.right(), y);
        p.setFont(bold);
        for (const PrintColumn& c : cols) {
            const QRect cell(c.x + pad, y, c.width - 2 * pad, rowH);
            p.drawText(cell, int(c.column->footerAlignment() | Qt::AlignVCenter),
                       bfm.elidedText(c.column->footerText(), Qt::ElideRight, qMax(0, cell.width())));
        }
        y += rowH;
    }
    drawFooter();
    p.end();
}

bool ReportGrid::printToPdf(const QString& path, PrintLayout* layout) const {
    QFile::remove(path);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(m_printLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    print(&printer, layout);
    const QFileInfo file(path);
    return file.exists() && file.size() > 0;
}

void ReportGrid::printPreview(QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(m_printLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    QPrintPreviewDialog dialog(&printer, parent ? parent : window());
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pr) { print(pr); });
    execPrintPreview(dialog);
}

}  // namespace pellavo::ui

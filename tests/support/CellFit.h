// Checks of what a screen shows: cells whose text does not fit its column
// (the view would elide it), overlapping controls, and pictures of screens
// for a person to look at (written when PELLAVO_SHOTS_DIR is set); and of
// what a grid prints: the words of its PDF pages and where they stand.
#pragma once
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QRectF>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ui/grid/ReportGrid.h"
#include "exchange/QtPrinting.h"  // what the checks list prints as text

namespace pellavo::test {

// Runs the event loop often enough for the layouts to take in what their
// widgets now ask for: a widget's new least size climbs one nested layout
// per pass (each level's request is posted while the one below it is
// handled, and waits for the next pass).
inline void settleLayouts() {
    for (int pass = 0; pass < 10; ++pass) QCoreApplication::processEvents();
}

// Room the item views keep on each side of a cell's text.
inline int cellTextMargin(const QWidget* view) {
    return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

// Cells of the grid's displayed rows (record rows and total rows) whose
// text is wider than the room its column gives it: "row/caption: text".
// Columns without width (hidden by their width) are left out.
inline QStringList cutCells(const ui::ReportGrid& grid) {
    QStringList out;
    const QTreeView* view = grid.view();
    const QHeaderView* h = view->header();
    const QFontMetrics fm(view->font());
    const int margin = cellTextMargin(view);
    auto check = [&](const ui::ReportRecord* rec, int depth, const QString& where) {
        for (int p = 0; p < grid.columnCount(); ++p) {
            const ui::ReportColumn* c = grid.column(p);
            if (!c->visible() || h->isSectionHidden(p) || c->width() == 0) continue;
            const ui::ReportItem* item = rec->itemOrNull(c->itemIndex());
            if (!item || item->caption().isEmpty()) continue;
            int room = h->sectionSize(p) - 2 * margin;
            for (int b = 0; b < item->buttonCount(); ++b) room -= item->button(b).width;
            if (p == std::max(0, view->treePosition()))
                room -= view->indentation() * (depth + (view->rootIsDecorated() ? 1 : 0));
            if (item->icon() >= 0) room -= view->iconSize().isValid() ? view->iconSize().width() + 4 : 20;
            if (fm.horizontalAdvance(item->caption()) > room)
                out << where + QLatin1Char('/') + c->caption() + QStringLiteral(": ") + item->caption();
        }
    };
    for (int r = 0; r < grid.rowCount(); ++r) {
        const ui::ReportRow row = grid.row(r);
        if (const ui::ReportRecord* rec = row.record()) check(rec, row.depth(), QString::number(r));
    }
    for (int t = 0; t < grid.totalRecordCount(); ++t)
        check(grid.totalRecord(t), 0, QStringLiteral("total ") + QString::number(t));
    return out;
}

// Headings of the grid's shown columns that do not show their whole
// caption (on one line, or on two where the grid's headings wrap): "caption".
// Columns without width are left out.
inline QStringList cutHeadings(const ui::ReportGrid& grid) {
    QStringList out;
    const QHeaderView* h = grid.view()->header();
    for (int p = 0; p < grid.columnCount(); ++p) {
        const ui::ReportColumn* c = grid.column(p);
        if (!c->visible() || h->isSectionHidden(p) || c->width() == 0 || c->caption().isEmpty()) continue;
        if (!grid.headingShownWhole(p)) out << c->caption();
    }
    return out;
}

// Faults of a grid whose columns are to lie inside it: a sideways scroll
// bar, shown sections that do not add up to the rows' width, a heading cut
// (cutHeadings), an in-cell button of a shown row past the rows' right edge.
inline QStringList columnsNotInside(const ui::ReportGrid& grid) {
    QStringList out;
    const QTreeView* view = grid.view();
    const QHeaderView* h = view->header();
    const int rows = view->viewport()->width();
    if (view->horizontalScrollBar()->maximum() > 0 || view->horizontalScrollBar()->isVisible())
        out << QStringLiteral("sideways scroll bar");
    int total = 0;
    for (int p = 0; p < grid.columnCount(); ++p)
        if (!h->isSectionHidden(p)) total += h->sectionSize(p);
    if (total != rows) out << QStringLiteral("columns of %1 px in rows of %2 px").arg(total).arg(rows);
    for (const QString& c : cutHeadings(grid)) out << QStringLiteral("heading cut: ") + c;
    for (int r = 0; r < grid.rowCount(); ++r) {
        const ui::ReportRecord* rec = grid.row(r).record();
        for (int p = 0; rec && p < grid.columnCount(); ++p) {
            const ui::ReportItem* item = rec->itemOrNull(grid.column(p)->itemIndex());
            if (!item || item->buttonCount() == 0 || h->isSectionHidden(p)) continue;
            if (h->sectionViewportPosition(p) + h->sectionSize(p) > rows)
                out << QStringLiteral("button past the edge: row %1, column %2").arg(r).arg(p);
        }
    }
    return out;
}

// Texts of one column of the grid's displayed rows, or of its total rows,
// that read alike as the cells show them (cut to their room) though the
// texts differ: "caption: "shown" for text / other text" ("caption (total):
// …" for total rows).
inline QStringList cutTextsAlike(const ui::ReportGrid& grid) {
    QStringList out;
    for (int p = 0; p < grid.columnCount(); ++p) {
        const ui::ReportColumn* c = grid.column(p);
        if (!c->visible() || c->width() == 0) continue;
        const auto check = [&](int rows, const QString& where, const auto& record, const auto& shownOf) {
            QHash<QString, QString> byShown;  // shown text -> whole text
            for (int r = 0; r < rows; ++r) {
                const ui::ReportRecord* rec = record(r);
                if (!rec) continue;
                const QString whole = ui::ReportItem::shownText(rec->text(c->itemIndex()));
                const QString shown = shownOf(r);
                if (shown.isEmpty()) continue;
                const auto it = byShown.constFind(shown);
                if (it == byShown.constEnd()) byShown.insert(shown, whole);
                else if (*it != whole)
                    out << where + QStringLiteral(": \"") + shown + QStringLiteral("\" for ") + whole +
                               QStringLiteral(" / ") + *it;
            }
        };
        check(grid.rowCount(), c->caption(), [&](int r) { return grid.row(r).record(); },
              [&](int r) { return grid.cellShownText(r, c->itemIndex()); });
        check(grid.totalRecordCount(), c->caption() + QStringLiteral(" (total)"),
              [&](int t) { return grid.totalRecord(t); }, [&](int t) { return grid.totalShownText(t, c->itemIndex()); });
    }
    return out;
}

// The same for a flat tree widget list.
inline QStringList cutCells(const QTreeWidget& list) {
    QStringList out;
    const QFontMetrics fm(list.font());
    const int margin = cellTextMargin(&list);
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = list.topLevelItem(i);
        for (int c = 0; c < list.columnCount(); ++c) {
            if (list.isColumnHidden(c) || it->text(c).isEmpty()) continue;
            if (fm.horizontalAdvance(it->text(c)) > list.header()->sectionSize(c) - 2 * margin)
                out << QString::number(i) + QLatin1Char('/') + list.headerItem()->text(c) + QStringLiteral(": ") +
                           it->text(c);
        }
    }
    return out;
}

// Rows of the grid (record rows and group rows) that its view shows whole,
// as it is scrolled now: their full height lies inside the viewport.
inline int wholeRowsShown(const ui::ReportGrid& grid) {
    const QTreeView* view = grid.view();
    if (!grid.isVisible() || !view->model()) return 0;
    const QHeaderView* h = view->header();
    int shownColumn = -1;
    for (int s = 0; s < h->count() && shownColumn < 0; ++s)
        if (!h->isSectionHidden(s) && h->sectionSize(s) > 0) shownColumn = s;
    if (shownColumn < 0) return 0;
    const QRect port = view->viewport()->rect();
    int whole = 0;
    for (QModelIndex i = view->model()->index(0, shownColumn); i.isValid(); i = view->indexBelow(i)) {
        const QRect r = view->visualRect(i);
        if (r.height() > 0 && r.top() >= port.top() && r.bottom() <= port.bottom()) ++whole;
    }
    return whole;
}

// Where a displayed row's cell under a column (item index) stands in the
// grid's viewport; empty when there is no such row or column.
inline QRect cellRect(const ui::ReportGrid& grid, int row, int itemIndex) {
    const QTreeView* view = grid.view();
    const ui::ReportColumn* c = grid.columnByItemIndex(itemIndex);
    if (!c || !view->model() || row < 0) return {};
    QModelIndex i = view->model()->index(0, c->position());
    for (int r = 0; r < row && i.isValid(); ++r) i = view->indexBelow(i);
    return i.isValid() ? view->visualRect(i) : QRect();
}

// Where the check box of a displayed row's cell under a column (item index)
// stands in the grid's viewport, laid out as the style lays it out; empty
// when there is no such cell.
inline QRect checkBoxRect(const ui::ReportGrid& grid, int row, int itemIndex) {
    const QRect cell = cellRect(grid, row, itemIndex);
    if (cell.isEmpty()) return {};
    const QTreeView* view = grid.view();
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    opt.rect = cell;
    opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, view);
}

// Whether a combo box shows its current text whole: the style draws it in
// the box's edit field, a pixel in from each side, and cuts what is wider.
inline bool comboShowsWhole(const QComboBox& combo) {
    QStyleOptionComboBox opt;
    opt.initFrom(&combo);
    opt.editable = combo.isEditable();
    opt.frame = combo.hasFrame();
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &combo);
    return combo.fontMetrics().horizontalAdvance(combo.currentText()) <= field.width() - 2;
}

// Visible widgets under root (buttons, inputs, lists; not containers) whose
// rectangles overlap one another: "a / b".
inline QStringList overlappingControls(QWidget* root) {
    QList<QWidget*> leaves;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->isWindow()) continue;
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                             w->inherits("QLineEdit") || w->inherits("QComboBox") || w->inherits("QLabel") ||
                             w->inherits("QAbstractSpinBox") || w->inherits("QPlainTextEdit") ||
                             w->inherits("pellavo::ui::ReportGrid");
        if (!control) continue;
        // Parts of a composite control count with it.
        bool inner = false;
        for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<QAbstractItemView*>(p) || p->inherits("QComboBox") || p->inherits("QAbstractSpinBox") ||
                p->inherits("pellavo::ui::ReportGrid") || p->inherits("pellavo::ui::DatePicker"))
                inner = true;
        if (!inner) leaves << w;
    }
    QStringList out;
    for (int i = 0; i < leaves.size(); ++i) {
        const QRect a(leaves[i]->mapTo(root, QPoint(0, 0)), leaves[i]->size());
        for (int j = i + 1; j < leaves.size(); ++j) {
            const QRect b(leaves[j]->mapTo(root, QPoint(0, 0)), leaves[j]->size());
            if (a.intersects(b) && !leaves[i]->isAncestorOf(leaves[j]) && !leaves[j]->isAncestorOf(leaves[i]))
                out << leaves[i]->objectName() + QLatin1Char('(') + leaves[i]->metaObject()->className() +
                           QStringLiteral(") / ") + leaves[j]->objectName() + QLatin1Char('(') +
                           leaves[j]->metaObject()->className() + QLatin1Char(')');
        }
    }
    return out;
}

// Visible buttons under root that do not lie whole inside the room (global
// coordinates) or are cut by a frame or window around them: "name "text"".
inline QStringList buttonsOutside(QWidget* root, const QRect& room) {
    QStringList out;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(root) || b->window() != root->window()) continue;
        const QRect whole(b->mapToGlobal(QPoint(0, 0)), b->size());
        QRect shown = whole & room;
        for (QWidget* p = b->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
            shown &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (shown != whole)
            out << b->objectName() + QStringLiteral(" \"") + b->text() + QLatin1Char('"');
    }
    return out;
}

// Height of the empty band between the lowest visible control and the
// window's bottom edge (controls: visible widgets without visible children).
inline int emptyBandBelow(QWidget* window) {
    int lowest = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow()) continue;
        bool leaf = true;
        for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (c->isVisibleTo(window) && !c->isWindow()) leaf = false;
        if (leaf) lowest = std::max(lowest, w->mapTo(window, QPoint(0, w->height() - 1)).y());
    }
    return window->height() - 1 - lowest;
}

// Text of a PDF file (pdftotext, layout kept); "" when it cannot be read.
inline QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(120000)) return {};
    // Ligatures ("ﬁ") read back as their letters.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// A word of a PDF page and where it lies, in points from the sheet's
// top-left corner.
struct PdfWord {
    int page = 0;  // from 1
    QString text;
    QRectF box;
};

// The words of every page of a PDF file (pdftotext -bbox); empty when it
// cannot be read.
inline std::vector<PdfWord> pdfWords(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!p.waitForFinished(120000)) return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> out;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart(1) < 0) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out.push_back({page, text.normalized(QString::NormalizationForm_KC),
                       QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                              QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return out;
}

// The boxes of each place where a text stands whole on a page of a PDF:
// its words in a row on one line (a text cut with "…" is not found).
inline QList<QRectF> placesOf(const std::vector<PdfWord>& words, int page, const QString& text) {
    const QStringList parts = text.simplified().split(QLatin1Char(' '));
    QList<QRectF> out;
    for (size_t i = 0; i + size_t(parts.size()) <= words.size(); ++i) {
        QRectF box;
        bool whole = true;
        for (qsizetype k = 0; k < parts.size() && whole; ++k) {
            const PdfWord& w = words[i + size_t(k)];
            whole = w.page == page && w.text == parts[k] &&
                    (k == 0 || std::abs(w.box.center().y() - box.center().y()) < w.box.height() / 2);
            box = k == 0 ? w.box : box.united(w.box);
        }
        if (whole) out << box;
    }
    return out;
}

// What a grid's printout got wrong against the columns the grid shows:
// "missing: caption" for a shown column that was not printed, "caption:
// caption" for a caption that does not stand whole inside its column on
// page 1 or stands in a smaller type than the tallest one, and "footer:
// text" for a footer text that does not stand whole inside its column on
// the footer row (the lowest line of the last page that holds the footer
// texts). The layout is the one the printout recorded.
inline QStringList misprinted(const ui::ReportGrid& grid, const ui::PrintLayout& layout, const QString& pdf) {
    QStringList out;
    for (int p = 0; p < grid.columnCount(); ++p) {
        const ui::ReportColumn* c = grid.column(p);
        if (!c->visible() || c->width() == 0) continue;
        bool printed = false;
        for (const ui::PrintedColumn& pc : layout.columns) printed |= pc.itemIndex == c->itemIndex();
        if (!printed) out << QStringLiteral("missing: ") + c->caption();
    }
    const std::vector<PdfWord> words = pdfWords(pdf);
    int last = 0;
    for (const PdfWord& w : words) last = std::max(last, w.page);
    auto inside = [](const QRectF& box, const ui::PrintedColumn& c) {
        return box.left() >= c.left - 0.5 && box.right() <= c.right + 0.5;
    };
    // Each caption's height where it stands whole in its column (0: nowhere).
    std::vector<double> heights;
    for (const ui::PrintedColumn& c : layout.columns) {
        double h = 0;
        for (const QRectF& box : placesOf(words, 1, c.caption))
            if (inside(box, c)) h = std::max(h, box.height());
        heights.push_back(h);
    }
    const double tallest = heights.empty() ? 0 : *std::max_element(heights.begin(), heights.end());
    for (size_t i = 0; i < layout.columns.size(); ++i)
        if (!layout.columns[i].caption.trimmed().isEmpty() && (heights[i] == 0 || heights[i] < 0.95 * tallest))
            out << QStringLiteral("caption: ") + layout.columns[i].caption;
    double footerLine = -1;
    if (!grid.showFooter()) return out;
    for (const ui::PrintedColumn& c : layout.columns) {
        const QString text = grid.columnByItemIndex(c.itemIndex)->footerText();
        if (text.trimmed().isEmpty()) continue;
        const QList<QRectF> places = placesOf(words, last, text);
        QRectF lowest;
        for (const QRectF& box : places)
            if (lowest.isNull() || box.top() > lowest.top()) lowest = box;
        if (footerLine < 0 && !lowest.isNull()) footerLine = lowest.center().y();
        if (lowest.isNull() || !inside(lowest, c) || std::abs(lowest.center().y() - footerLine) > lowest.height() / 2)
            out << QStringLiteral("footer: ") + text;
    }
    return out;
}

// Saves a copy of a PDF to $PELLAVO_SHOTS_DIR/name.pdf when set.
inline void savePdfShot(const QString& path, const QString& name) {
    const QString dir = qEnvironmentVariable("PELLAVO_SHOTS_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    const QString to = QDir(dir).filePath(name + QStringLiteral(".pdf"));
    QFile::remove(to);
    QFile::copy(path, to);
}

// Cell texts of a grid's record rows and total rows, in its shown columns.
inline QStringList shownTexts(const ui::ReportGrid& grid) {
    QStringList out;
    auto add = [&](const ui::ReportRecord* rec) {
        for (int p = 0; p < grid.columnCount(); ++p) {
            const ui::ReportColumn* c = grid.column(p);
            if (!c->visible() || c->width() == 0) continue;
            const QString t = rec->text(c->itemIndex());
            if (!t.trimmed().isEmpty()) out << t.trimmed();
        }
    };
    for (int r = 0; r < grid.rowCount(); ++r)
        if (const ui::ReportRecord* rec = grid.row(r).record()) add(rec);
    for (int t = 0; t < grid.totalRecordCount(); ++t) add(grid.totalRecord(t));
    return out;
}

// Texts of the list that the printout lacks (a cut text is not there whole).
inline QStringList missingFromPrint(const QStringList& texts, const QString& printed) {
    QStringList out;
    for (const QString& t : texts)
        if (!printed.contains(t)) out << t;
    return out;
}

// Saves a picture of the widget to $PELLAVO_SHOTS_DIR/name.png when set.
inline void saveShot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("PELLAVO_SHOTS_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

}  // namespace pellavo::test

// The widths of the grid's columns: measured from their contents, fitted to
// the grid's width, and changed by the user.
#include "core/ui/grid/ReportGrid.h"

#include <QtCore/QCollator>
#include <QtCore/QDateTime>
#include <QtCore/QScopeGuard>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numeric>

#include "core/ui/controls/NameCut.h"
#include "core/ui/grid/GridInternals.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::ui {

using gridimpl::Node;
using gridimpl::applyExpansion;
using gridimpl::valueText;

// ---- column widths

QSize ReportGrid::minimumSizeHint() const {
    QSize least = QWidget::minimumSizeHint();
    if (m_fitColumns) least.setWidth(qMax(least.width(), d->fittedLeast));
    return least;
}

void ReportGrid::userResized(ReportColumn* column, int size) {
    column->m_userWidth = size;
    d->userWidths.insert(QString::number(column->m_itemIndex) + QLatin1Char('\x1f') + column->m_caption, size);
    // The other auto-size columns share what is left, once the drag settles.
    QTimer::singleShot(0, this, [this] { relayoutColumns(); });
}

void ReportGrid::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) contentChanged();
}

void ReportGrid::contentChanged() {
    d->contentDirty = true;
    relayoutColumns();
}

void ReportGrid::measureContent() {
    measureCells(nullptr, d->contentWidth, d->contentFloor);
    d->contentDirty = false;
}

void ReportGrid::measureCells(const ReportRecord* under, std::vector<int>& widest, std::vector<int>& floors) {
    const QTreeView* v = d->view;
    const QStyle* st = v->style();
    const QFont font = v->font();
    QFont boldFont = font;
    boldFont.setBold(true);
    const QFontMetrics fm(font), bfm(boldFont);
    // The item views keep this much room on each side of a cell's text.
    const int margin = st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1;
    const int iconRoom = (v->iconSize().isValid() ? v->iconSize().width()
                                                   : st->pixelMetric(QStyle::PM_SmallIconSize, nullptr, v)) +
                         2 * margin;
    const int checkRoom = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, v) + 2 * margin;
    const int treePosition = qMax(0, d->treeColumn);
    const int indent = v->indentation();
    const int rootLevel = int(m_groupColumns.size()) + (v->rootIsDecorated() ? 1 : 0);
    widest.assign(m_columns.size(), 0);
    floors.assign(m_columns.size(), 0);
    // A text cut to its column keeps at least its "…".
    const int cutText = fm.horizontalAdvance(QChar(0x2026)) + 2 * margin + 1;
    if (!under) {
        d->rowsWithButtons = false;
        d->pressedColumns.assign(m_columns.size(), false);
    }
    // A grid of thousands of rows holds tens of thousands of texts, mostly
    // figures and names in the Latin alphabet: their width is taken as the
    // sum of their characters' advances, each measured once (kerning and
    // ligatures only narrow a text, so the column never cuts it). Other
    // texts are shaped whole, each once.
    struct Advances {
        QFontMetricsF fm;
        const QFontMetrics* whole = nullptr;
        std::array<qreal, 256> latin;
        QHash<QString, int> shaped;
        Advances(const QFont& f, const QFontMetrics& m) : fm(f), whole(&m) { latin.fill(-1); }
        int operator()(const QString& text) {
            if (text.size() > ReportItem::kShownChars) return (*this)(ReportItem::shownText(text));
            qreal sum = 0;
            for (const QChar ch : text) {
                const char16_t u = ch.unicode();
                if (u >= 256) return shapedWidth(text);
                qreal& a = latin[u];
                if (a < 0) a = fm.horizontalAdvance(ch);
                sum += a;
            }
            return int(std::ceil(sum));
        }
        // Width of a text of Latin-1 characters given in a buffer.
        int latinWidth(const char16_t* text, int n) {
            qreal sum = 0;
            for (int i = 0; i < n; ++i) {
                qreal& a = latin[text[i] & 0xFF];
                if (a < 0) a = fm.horizontalAdvance(QChar(text[i]));
                sum += a;
            }
            return int(std::ceil(sum));
        }
        int shapedWidth(const QString& text) {
            const auto found = shaped.constFind(text);
            if (found != shaped.constEnd()) return *found;
            const int w = whole->horizontalAdvance(text);
            shaped.insert(text, w);
            return w;
        }
    };
    Advances advances[2] = {Advances(font, fm), Advances(boldFont, bfm)};
    // Numbers, dates and times show the text of their value: each distinct
    // value is written and measured once, and its text is not kept (the
    // view writes it again for the rows it shows).
    QHash<std::pair<int, quint64>, int> valueWidth[2];
    const auto textWidth = [&](const ReportItem* it) -> int {
        Advances& a = advances[it->m_bold ? 1 : 0];
        if (it->m_hasCaption || it->m_valueTextKept) return it->m_caption.isEmpty() ? 0 : a(it->m_caption);
        const QVariant& v = it->m_value;
        if (!v.isValid() || v.isNull()) return 0;
        quint64 key = 0;
        int kind = v.typeId();
        switch (kind) {
        case QMetaType::QString: {
            const QString& text = *static_cast<const QString*>(v.constData());
            return text.isEmpty() ? 0 : a(text);
        }
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: {
            // Whole numbers are written in plain digits after an optional
            // minus sign: no need to write them to measure them.
            char16_t buf[24];
            int n = sizeof buf / sizeof buf[0];
            const bool negative = kind == QMetaType::Int || kind == QMetaType::LongLong ? v.toLongLong() < 0 : false;
            quint64 rest = negative ? 0 - quint64(v.toLongLong()) : kind == QMetaType::UInt || kind == QMetaType::ULongLong
                                                                        ? v.toULongLong()
                                                                        : quint64(v.toLongLong());
            do {
                buf[--n] = char16_t(u'0' + rest % 10);
                rest /= 10;
            } while (rest);
            if (negative) buf[--n] = u'-';
            return a.latinWidth(buf + n, int(sizeof buf / sizeof buf[0]) - n);
        }
        case QMetaType::QDate: {
            // Written as dd/MM/yyyy.
            const QDate d = *static_cast<const QDate*>(v.constData());
            if (d.isValid() && d.year() >= 1000 && d.year() <= 9999) {
                const int y = d.year();
                const char16_t buf[10] = {char16_t(u'0' + d.day() / 10),  char16_t(u'0' + d.day() % 10),  u'/',
                                          char16_t(u'0' + d.month() / 10), char16_t(u'0' + d.month() % 10), u'/',
                                          char16_t(u'0' + y / 1000),       char16_t(u'0' + y / 100 % 10),
                                          char16_t(u'0' + y / 10 % 10),    char16_t(u'0' + y % 10)};
                return a.latinWidth(buf, 10);
            }
            key = quint64(d.toJulianDay());
            break;
        }
        case QMetaType::Bool:
        case QMetaType::Double:
            key = std::bit_cast<quint64>(v.toDouble());
            break;
        case QMetaType::Float:
            key = std::bit_cast<quint32>(v.toFloat());
            break;
        case QMetaType::QTime:
            key = quint64(v.toTime().msecsSinceStartOfDay());
            break;
        case QMetaType::QDateTime: {
            const QDateTime* t = static_cast<const QDateTime*>(v.constData());
            if (!t->isValid() || t->timeSpec() == Qt::OffsetFromUTC || t->timeSpec() == Qt::TimeZone) {
                const QString text = valueText(v);
                return text.isEmpty() ? 0 : a(text);
            }
            key = quint64(t->toMSecsSinceEpoch());
            kind = (kind << 4) | int(t->timeSpec());
            break;
        }
        default: {
            const QString text = valueText(v);
            return text.isEmpty() ? 0 : a(text);
        }
        }
        auto& known = valueWidth[it->m_bold ? 1 : 0];
        const auto found = known.constFind({kind, key});
        if (found != known.constEnd()) return *found;
        const QString text = valueText(v);
        const int w = text.isEmpty() ? 0 : a(text);
        known.insert({kind, key}, w);
        return w;
    };
    // A text a column fitted to the grid's width may cut: one longer than
    // a short word. Numbers, dates and short texts (an id, a figure, a
    // code, "¿Escenario?") stay whole.
    const auto mayCut = [](const ReportItem* it) {
        if (it->m_hasCaption) return it->m_caption.size() > ReportGrid::kWholeChars;
        if (it->m_value.typeId() != QMetaType::QString) return false;
        return static_cast<const QString*>(it->m_value.constData())->size() > ReportGrid::kWholeChars;
    };
    // Rows under a folded record are not measured (they show nothing),
    // but their buttons count for the rows' common height.
    std::function<void(const ReportRecord*, int, bool)> visit = [&](const ReportRecord* rec, int depth, bool shown) {
        for (const auto& c : m_columns) {
            if (!c->m_visible) continue;
            const ReportItem* it = rec->itemOrNull(c->m_itemIndex);
            if (!it) continue;
            const int buttons = gridimpl::Delegate::buttonsWidth(it);
            if (buttons > 0) d->rowsWithButtons = true;
            if ((buttons > 0 || it->m_hasCheckbox) && size_t(c->m_position) < d->pressedColumns.size())
                d->pressedColumns[size_t(c->m_position)] = true;
            if (!shown) continue;
            const int textW = textWidth(it);
            const int cutW = mayCut(it) ? qMin(cutText, textW + 2 * margin + 1) : textW + 2 * margin + 1;
            int parts = buttons;  // what the cell needs besides its text
            if (it->icon() >= 0) parts += iconRoom;
            if (it->m_hasCheckbox) parts += checkRoom;
            if (textW == 0 && parts == 0) continue;
            if (c->m_position == treePosition) parts += indent * (rec->m_total ? 0 : depth + rootLevel);
            int& most = widest[size_t(c->m_position)];
            most = qMax(most, parts + (textW == 0 ? 0 : textW + 2 * margin + 1));
            int& least = floors[size_t(c->m_position)];
            least = qMax(least, parts + (textW == 0 ? 0 : cutW));
        }
        for (const auto& child : rec->m_children)
            if (child->m_visible) visit(child.get(), depth + 1, shown && rec->m_expanded);
    };
    if (under) {
        int depth = 0;
        for (const ReportRecord* p = under->m_parent; p; p = p->m_parent) ++depth;
        for (const auto& child : under->m_children)
            if (child->m_visible) visit(child.get(), depth + 1, true);
        return;
    }
    for (const auto& r : m_records)
        if (r->m_visible) visit(r.get(), 0, true);
    for (const auto& t : m_totals) visit(t.get(), 0, true);
}

void ReportGrid::childRowsShown(const ReportRecord* record) {
    // A full measure is due anyway, or the rows are not shown at all.
    if (d->contentDirty || d->contentWidth.size() != m_columns.size()) return relayoutColumns();
    for (const ReportRecord* r = record; r; r = r->m_parent)
        if (!r->m_visible || (r != record && !r->m_expanded)) return;
    std::vector<int> widest, floors;
    measureCells(record, widest, floors);
    bool grew = false, reached = false;
    for (size_t p = 0; p < widest.size(); ++p) {
        grew |= widest[p] > d->contentWidth[p] || floors[p] > d->contentFloor[p];
        reached |= (widest[p] > 0 && widest[p] >= d->contentWidth[p]) || (floors[p] > 0 && floors[p] >= d->contentFloor[p]);
    }
    if (record->m_expanded) {
        // Unfolded: the columns take in the rows now shown.
        if (!grew) return;
        for (size_t p = 0; p < widest.size(); ++p) {
            d->contentWidth[p] = qMax(d->contentWidth[p], widest[p]);
            d->contentFloor[p] = qMax(d->contentFloor[p], floors[p]);
        }
        relayoutColumns();
    } else if (reached) {
        // Folded: the columns its rows made wide are measured again.
        contentChanged();
    }
}

int ReportGrid::rootIndentation() const {
    const QTreeView* v = d->view;
    return v->indentation() * (int(m_groupColumns.size()) + (v->rootIsDecorated() ? 1 : 0));
}

std::vector<int> ReportGrid::leastWidths(bool cutTexts, bool cutCaptions) const {
    // A column with a width is never narrower than its widest cell, its
    // footer text or its caption (the room its header section asks for:
    // margins, icon, sort arrow). A column without width stays hidden.
    const auto* h = static_cast<const gridimpl::Header*>(d->view->header());
    const QFontMetrics fm(d->view->font());
    const std::vector<int>& cells = cutTexts ? d->contentFloor : d->contentWidth;
    std::vector<int> least(m_columns.size(), 0);
    for (const auto& c : m_columns) {
        if (!c->m_visible || c->m_width <= 0) continue;
        const int p = c->m_position;
        int w = size_t(p) < cells.size() ? cells[size_t(p)] : 0;
        if (d->showFooter && !c->m_footerText.isEmpty()) w = qMax(w, fm.horizontalAdvance(c->m_footerText) + 7);
        if (!c->m_caption.isEmpty() && p < h->count()) {
            int caption = qMax(h->sectionSizeHint(p), h->wholeCaptionWidth(p));
            // A caption that may wrap keeps its two lines (the room they are
            // painted in, not the header's one-line hint), or, in a grid
            // fitted to its width, its first letters.
            if (h->wraps(p)) caption = cutCaptions ? h->cutCaptionWidth(p) : h->leastCaptionWidth(p);
            w = qMax(w, caption);
        }
        // Nor narrower than the header lets a section be (the style's least,
        // which grows with the type): a narrower width would be taken up to
        // it behind the other columns' back, past the viewport's edge.
        least[size_t(p)] = qMax(w, h->minimumSectionSize());
    }
    return least;
}

void ReportGrid::relayoutColumns() {
    if (d->relayouting || !d->view) return;
    if (d->updateDepth > 0) {
        d->pendingRelayout = true;
        return;
    }
    d->relayouting = true;
    auto done = qScopeGuard([this] { d->relayouting = false; });
    // The cells' texts changed: their cuts go (a column whose width changes
    // forgets its own as it is resized).
    if (d->contentDirty || d->contentWidth.size() != m_columns.size()) {
        d->forgetCuts();
        measureContent();
    }
    QHeaderView* h = d->view->header();
    QHeaderView* th = d->totalsView->header();

    const std::vector<int> need = leastWidths();
    auto least = [&need](const ReportColumn* c) { return need[size_t(c->m_position)]; };
    std::vector<int> widths(m_columns.size(), 0);
    std::vector<const ReportColumn*> shared;
    int taken = 0;
    const int treePosition = qMax(0, d->treeColumn);
    for (const auto& c : m_columns) {
        if (!c->m_visible) continue;
        int& w = widths[size_t(c->m_position)];
        if (c->m_userWidth >= 0) {
            w = c->m_userWidth;
        } else if (m_autoColumnSizing && c->m_autoSize && c->m_width > 0) {
            shared.push_back(c.get());
            continue;
        } else {
            const int indent = c->m_position == treePosition && c->m_width > 0 ? rootIndentation() : 0;
            w = qMax(c->m_width + indent, least(c.get()));
        }
        taken += w;
    }
    std::vector<int> floor = m_fitColumns ? leastWidths(true) : std::vector<int>();
    auto low = [&floor](const ReportColumn* c) { return floor[size_t(c->m_position)]; };
    // What the layout is told the columns need: their captions whole.
    int fitted = taken + 2 * d->view->frameWidth();
    for (const ReportColumn* c : shared) fitted += m_fitColumns ? low(c) : 0;
    if (m_fitColumns) {
        // Where even the shared columns' leasts with their texts cut do not
        // fit beside the others, wrapping captions are cut to their first
        // letters, one at a time, those that free most first, those of the
        // columns typed in last (a column of fixed width too), until they
        // fit, before the grid scrolls sideways.
        const auto* hv = static_cast<const gridimpl::Header*>(d->view->header());
        const std::vector<int> cutAll = leastWidths(true, true);
        const int viewport = d->view->viewport()->width();
        int lows = taken;
        for (const ReportColumn* c : shared) lows += low(c);
        struct Cut {
            const ReportColumn* c;
            bool typed, fixed;
            int to, frees;
        };
        std::vector<Cut> cuts;
        for (const auto& c : m_columns) {
            if (!c->m_visible || c->m_width <= 0 || c->m_userWidth >= 0) continue;
            const size_t p = size_t(c->m_position);
            const bool fixed = std::find(shared.begin(), shared.end(), c.get()) == shared.end();
            const int indent = fixed && c->m_position == treePosition ? rootIndentation() : 0;
            const int now = fixed ? widths[p] : floor[p];
            const int to = fixed ? qMax(c->m_width + indent, cutAll[p]) : cutAll[p];
            if (to < now) cuts.push_back({c.get(), hv->typedOrPressed(c->m_position), fixed, to, now - to});
        }
        std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) {
            return a.typed != b.typed ? !a.typed : a.frees > b.frees;
        });
        for (const Cut& k : cuts) {
            if (lows <= viewport) break;
            const size_t p = size_t(k.c->m_position);
            if (k.fixed) {
                taken -= k.frees;
                widths[p] = k.to;
            } else {
                floor[p] = k.to;
            }
            lows -= k.frees;
        }
    }
    int room = d->view->viewport()->width() - taken;
    int wanted = 0;
    for (const ReportColumn* c : shared) wanted += least(c);
    if (m_fitColumns) {
        // The layout is told what the columns need at the least, so that it
        // gives the grid that room where it can.
        if (d->view->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            // As wide as the view lays it out: its own size hint (the
            // style's bare extent scales with the type's resolution, the bar
            // itself may not).
            fitted += d->view->verticalScrollBar()->sizeHint().width();
        if (fitted != d->fittedLeast) {
            d->fittedLeast = fitted;
            updateGeometry();
        }
    }
    if (m_fitColumns && wanted > room) {
        // Each keeps the least it needs with its texts cut; where even
        // those leasts do not fit, the captions that wrap may be cut too.
        // The columns share the room in proportion to their widths, each
        // within its least with cut texts and its widest cell: a column whose
        // share holds its widest cell gets just that, the others (those cut)
        // share the rest in proportion.
        const std::vector<const ReportColumn*>& cut = shared;
        const int cutRoom = room;
        const auto widthAt = [&](const ReportColumn* c, double scale) {
            return qBound(double(low(c)), scale * c->m_width, double(least(c)));
        };
        const auto total = [&](double scale) {
            double sum = 0;
            for (const ReportColumn* c : cut) sum += widthAt(c, scale);
            return sum;
        };
        double lo = 0, hi = 1;
        while (total(hi) < cutRoom && hi < 1e9) hi *= 2;
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            (total(mid) < cutRoom ? lo : hi) = mid;
        }
        // The columns held at a bound take it whole; the others' shares are
        // rounded so that they add up to the room left.
        int left = cutRoom;
        std::vector<const ReportColumn*> free;
        for (const ReportColumn* c : cut) {
            const double w = widthAt(c, hi);
            if (w <= low(c) || w >= least(c)) {
                widths[size_t(c->m_position)] = w <= low(c) ? low(c) : least(c);
                left -= widths[size_t(c->m_position)];
            } else {
                free.push_back(c);
            }
        }
        double upTo = 0;
        int given = 0;
        for (const ReportColumn* c : free) {
            upTo += widthAt(c, hi);
            const int end = int(std::lround(upTo));
            widths[size_t(c->m_position)] = qBound(low(c), end - given, least(c));
            given = end;
        }
        // What rounding left over goes a pixel at a time to a cut column.
        int spare = left - given;
        for (const ReportColumn* c : cut) {
            int& w = widths[size_t(c->m_position)];
            if (spare > 0 && w < least(c)) ++w, --spare;
            else if (spare < 0 && w > low(c)) --w, ++spare;
        }
        shared.clear();
    }
    // The auto-size columns share the room left in proportion to their
    // widths; those whose share is below their widest cell get that width
    // and the others share the rest, again in proportion. All the columns
    // of one pass are weighed against the same room: a column looked at
    // later must not find the room already taken by those before it, or
    // the spare room would all go to the few columns with narrow cells.
    while (!shared.empty()) {
        double weight = 0;
        for (const ReportColumn* c : shared) weight += c->m_width;
        std::vector<const ReportColumn*> open;
        int fixed = 0;
        for (const ReportColumn* c : shared) {
            // (A pixel to spare: a share rounded down still holds the cells.)
            const double share = room > 0 ? c->m_width * room / weight : 0;
            if (share < least(c) + 1) {
                widths[size_t(c->m_position)] = least(c);
                fixed += least(c);
            } else {
                open.push_back(c);
            }
        }
        if (open.size() == shared.size()) {
            // Shares rounded so that they add up to the room: no column is
            // more than a pixel off its share.
            double upTo = 0;
            int given = 0;
            for (const ReportColumn* c : open) {
                upTo += c->m_width * room / weight;
                const int end = int(std::lround(upTo));
                widths[size_t(c->m_position)] = room > 0 ? end - given : least(c);
                given = end;
            }
            break;
        }
        room -= fixed;
        shared.swap(open);
    }
    for (const auto& c : m_columns) {
        if (!c->m_visible) continue;
        h->resizeSection(c->m_position, widths[size_t(c->m_position)]);
        th->resizeSection(c->m_position, widths[size_t(c->m_position)]);
    }
    // Two lines high while some heading takes two.
    auto* header = static_cast<gridimpl::Header*>(h);
    const bool twoLines = d->wrapHeadings && header->anyCaptionOnTwoLines();
    if (twoLines != header->twoLines()) {
        header->setTwoLines(twoLines);
        d->view->headerHeightChanged();
    }
    d->footer->update();
}

}  // namespace pellavo::ui

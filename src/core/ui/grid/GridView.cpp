// Widgets of the report grid: the tree view, its header, the cell delegate,
// the footer bar and the group box.
#include <QtCore/QMimeData>
#include <QtCore/QScopeGuard>
#include <QtCore/QScopedValueRollback>
#include <QtGui/QDrag>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolTip>
#include <algorithm>

#include "core/ui/grid/GridInternals.h"
#include "core/ui/EventWaits.h"

namespace pellavo::ui::gridimpl {

namespace {

// Resolves each model index to a Node and maps sections and buttons onto the grid's columns and
// items, and reports mouse, key, button and edit events as signals of ReportGrid. An edit runs
// from View::edit() through the delegate's createEditor(), setEditorData() and setModelData() to
// View::closeEditor(), which moves on for Tab. holdEditor() and reopenEditor() are a pair, called
// around a rebuild of the rows to carry an open editor across it. Signal handlers may rebuild the
// rows, so code that goes on after a signal keeps persistent indexes and tests them again.
// Painting and measuring share the same helpers, so that tool tips and column widths agree with
// what is drawn.
int displayIndexOf(ReportGrid::Impl* d, const Node* n) {
    if (!n) return -1;
    d->ensureDisplayed();
    return n->display;
}

// Property of an in-place editor: the text it opened with, to tell what
// the user typed from what the cell held.
constexpr char kOpenedText[] = "pellavoOpenedText";

// The drop-down list of a cell, as wide as its longest entry within the
// desktop like every combo box's list. It tells the cell's editor of an
// Escape that closed it: a desktop hands the key to the grid's window, not
// to the open list, and the list closes on the key's shortcut check, so
// the key itself then reaches the editor with the list already hidden.
// Tab (or Shift+Tab) on the open list takes the highlighted entry and goes
// on to the next (or previous) cell, as it does from the closed list.
class CellList : public QComboBox {
public:
    // view() builds the popup's container, which filters the list's events itself. Qt runs the
    // filter installed last first, so this one sees a key before the container can close the list.
    explicit CellList(QWidget* parent) : QComboBox(parent) { view()->installEventFilter(this); }

    void showPopup() override {
        m_cancelNoted = false;
        QComboBox::showPopup();
    }

    // Whether this key is the Escape that closed the open list; the note is
    // dropped whatever the answer, so it serves one key at most.
    bool takeCancel(const QKeyEvent* key) {
        // The shortcut check and the key press of one keystroke carry the same timestamp. An
        // Escape noted at 5000 is matched by the press stamped 5000, while a later Escape stamped
        // 5400 is a new one and goes on to close the editor.
        const bool closed = m_cancelNoted && key->timestamp() == m_cancelStamp;
        m_cancelNoted = false;
        return closed;
    }

protected:
    // Runs before the list's own handling, which closes it on the shortcut
    // check. A key handed to the list's own window comes to the list
    // itself after that check, not to the editor: the note goes then.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && watched == view() && view()->isVisible()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                // The highlighted entry is read and made current before the list is hidden. A
                // highlight alone does not change the combo box's current entry, and the current
                // entry is what the delegate commits.
                const QModelIndex highlighted = view()->currentIndex();
                if (highlighted.isValid()) setCurrentIndex(highlighted.row());
                hidePopup();
                // The editor's own Tab: the cell takes the entry, the next opens.
                QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
                // Sent to the combo box itself, where the delegate is installed as event filter:
                // it commits the value and asks the view for the next or previous cell. Returning
                // true then keeps the list from handling the same Tab a second time.
                QCoreApplication::sendEvent(this, &again);
                return true;
            }
        }
        const bool check = event->type() == QEvent::ShortcutOverride;
        if ((check || event->type() == QEvent::KeyPress) && watched == view() &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            // Visibility is read before the base class runs, since the container may hide the list
            // on this very event.
            m_cancelNoted = check && view()->isVisible();
            m_cancelStamp = static_cast<QKeyEvent*>(event)->timestamp();
        }
        return QComboBox::eventFilter(watched, event);
    }

private:
    // Set by the shortcut check, and dropped by takeCancel(), by the next showPopup() or by a
    // cancel key press that reaches the list. The stamp below counts only while this is true.
    bool m_cancelNoted = false;
    quint64 m_cancelStamp = 0;
};

}  // namespace

// -------------------------------------------------------------------- View

View::View(ReportGrid* grid) : QTreeView(grid), m_grid(grid) {
    // One height serves all rows, taken from the first one, and Delegate::sizeHint() relies on
    // that. The header is set before any column work, as the view takes it over and lays its
    // columns out by it.
    setObjectName(QStringLiteral("reportRows"));
    setHeader(new Header(grid, this));
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed);
    setExpandsOnDoubleClick(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// Measured in the coordinates of the scrolled content, so callers subtract horizontalOffset(). A
// node at level 2 with an indentation of 20 has its arrow at 40, which is x = 25 in a view
// scrolled by 15.
int View::arrowLeft(const Node* node) const { return node->level * indentation(); }

void View::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A group row is drawn by hand as one band across all columns. Record rows, and indexes
    // without a node, go to the tree's own drawing.
    const Node* n = m_grid->d->model->node(index);
    if (!n || !n->isGroup()) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    QRect r = option.rect;
    r.setLeft(0);
    // The band reaches the farther of the viewport's edge and the end of the last column. With a
    // viewport of 800 and columns 1000 long scrolled by 300, the columns end at 700, so 800 is
    // taken.
    r.setRight(qMax(viewport()->width(), header()->length() - horizontalOffset()));
    const bool selected = selectionModel()->isSelected(index);
    painter->save();
    painter->fillRect(r, selected ? palette().highlight() : QBrush(QColor(0xE4, 0xE8, 0xEE)));
    const int x = arrowLeft(n) - horizontalOffset();
    QStyleOption branch;
    branch.rect = QRect(x, r.y(), indentation(), r.height());
    branch.palette = palette();
    // State_Children makes the style draw an arrow, and State_Open turns it to the expanded look.
    // The rectangle is the one mousePressEvent() tests for a hit, so the two must change together.
    branch.state = QStyle::State_Children | QStyle::State_Item | QStyle::State_Enabled;
    if (isExpanded(index)) branch.state |= QStyle::State_Open;
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, painter, this);
    QFont f = font();
    f.setBold(true);
    painter->setFont(f);
    painter->setPen(selected ? palette().highlightedText().color() : palette().text().color());
    const QRect text(x + indentation() + 2, r.y(), qMax(0, r.right() - x - indentation()), r.height());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, ReportItem::shownText(n->caption()));
    painter->setPen(QColor(0xB0, 0xB0, 0xB0));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

void View::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Persistent, because the handlers of the two signals below may rebuild the rows before the
    // press is dealt with. A row that went away leaves the index invalid.
    const QPersistentModelIndex idx = indexAt(pos);
    const Node* n = m_grid->d->model->node(idx);
    const int rowIndex = displayIndexOf(m_grid->d.get(), n);
    // Signals carry the column's item index, not its place among the grid's columns. A press
    // outside the columns gives -1.
    const int column = idx.isValid() && idx.column() < m_grid->columnCount()
                           ? m_grid->m_columns[size_t(idx.column())]->itemIndex()
                           : -1;
    // Any mouse button reports a click on a record row, while a group row gives mouseDown only.
    // Both signals go out before the base class changes the selection, so a handler still sees the
    // old one.
    if (n && !n->isGroup()) emit m_grid->itemClick(rowIndex, column);
    emit m_grid->mouseDown(event->button(), event->modifiers(), pos);
    if (idx.isValid() && event->button() == Qt::LeftButton) {
        // Looked up again: the pointer from before the signals may belong to a row that has been
        // rebuilt since.
        n = m_grid->d->model->node(idx);
        if (n && n->isGroup()) {
            const int x = arrowLeft(n) - horizontalOffset();
            // At level 1 with an indentation of 20 and no scrolling, the arrow takes x from 20 to
            // 39. The press ends here with the row selected by hand, so the base class does not
            // act on the same press again.
            if (pos.x() >= x && pos.x() < x + indentation()) {
                selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
                setExpanded(idx, !isExpanded(idx));
                return;
            }
        }
    }
    QTreeView::mousePressEvent(event);
}

void View::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The base class scrolls both ways to show the cell. The sideways position is put back unless
    // edit() has raised m_sideways, so moving to another row does not shift the columns.
    const int sideways = horizontalScrollBar()->value();
    QTreeView::scrollTo(index, hint);
    if (!m_sideways) horizontalScrollBar()->setValue(sideways);
}

void View::timerEvent(QTimerEvent* event) {
    // A drag over the rows scrolls them up and down only.
    const bool selecting = state() == DragSelectingState;
    const int sideways = horizontalScrollBar()->value();
    QTreeView::timerEvent(event);
    if (selecting) horizontalScrollBar()->setValue(sideways);
}

void View::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first, so a handler of mouseUp finds the selection already settled.
    QTreeView::mouseReleaseEvent(event);
    // A drag that ended near an edge scrolls no further: the view's own
    // scrolling would go on while the pointer stays there.
    stopAutoScroll();
    emit m_grid->mouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void View::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex idx = indexAt(event->position().toPoint());
    // Group rows are reported here as well, unlike in itemClick. The signal precedes the base
    // class, which then opens an editor or expands the group.
    if (const Node* n = m_grid->d->model->node(idx)) {
        const int column = idx.column() < m_grid->columnCount()
                               ? m_grid->m_columns[size_t(idx.column())]->itemIndex()
                               : -1;
        emit m_grid->rowDoubleClick(displayIndexOf(m_grid->d.get(), n), column);
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void View::keyPressEvent(QKeyEvent* event) {
    // Sent before the key takes effect, so a handler reads the current row as it was before the
    // key moved it.
    emit m_grid->keyDown(event->key(), event->modifiers());
    QTreeView::keyPressEvent(event);
}

void View::keyReleaseEvent(QKeyEvent* event) {
    emit m_grid->keyUp(event->key(), event->modifiers());
    QTreeView::keyReleaseEvent(event);
}

bool View::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // The base class also returns true when the delegate merely used up the event, as for a press
    // on a cell button. Hence the extra test of editing() before the cell is remembered for
    // closeEditor() and holdEditor().
    const bool opened = QTreeView::edit(index, trigger, event);
    if (opened && editing()) {
        m_editing = index;
        // The cell typed in shows whole, sideways too.
        const QScopedValueRollback<bool> sideways(m_sideways, true);
        scrollTo(index);
    }
    return opened;
}

QModelIndex View::nextEditableCell(const QModelIndex& from, bool forward) const {
    // The search goes through the rest of the row in the order the columns are shown, then row by
    // row down (or up) through the rows laid out in the tree. It does not wrap around: past the
    // last row the result is an invalid index.
    if (!from.isValid()) return {};
    const QHeaderView* h = header();
    std::vector<int> columns;  // shown columns, in the order they are shown
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (logical >= 0 && !h->isSectionHidden(logical)) columns.push_back(logical);
    }
    if (columns.empty()) return {};
    const auto at = std::find(columns.begin(), columns.end(), from.column());
    // With columns shown in the order 2, 0, 1 and a start in column 0, start is 1: forward tries
    // column 1, then the row below from column 2. A start column that is now hidden gives -1 or
    // the column count, so the whole row is tried.
    int start = at == columns.end() ? (forward ? -1 : int(columns.size())) : int(at - columns.begin());
    // A cell with a check box is ticked, not typed in: it is passed over.
    auto typed = [this](const QModelIndex& cell) {
        const Qt::ItemFlags f = model()->flags(cell);
        return (f & Qt::ItemIsEditable) && !(f & Qt::ItemIsUserCheckable) &&
               !model()->data(cell, Qt::CheckStateRole).isValid();
    };
    QModelIndex row = from.sibling(from.row(), 0);
    while (row.isValid()) {
        if (forward) {
            for (int i = start + 1; i < int(columns.size()); ++i) {
                const QModelIndex cell = row.sibling(row.row(), columns[size_t(i)]);
                if (typed(cell)) return cell;
            }
            row = indexBelow(row);
            start = -1;
        } else {
            for (int i = start - 1; i >= 0; --i) {
                const QModelIndex cell = row.sibling(row.row(), columns[size_t(i)]);
                if (typed(cell)) return cell;
            }
            row = indexAbove(row);
            start = int(columns.size());
        }
    }
    return {};
}

void View::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (hint != QAbstractItemDelegate::EditNextItem && hint != QAbstractItemDelegate::EditPreviousItem) {
        QTreeView::closeEditor(editor, hint);
        return;
    }
    // The value went to the cell already (the delegate commits first); a
    // handler that rebuilt the rows leaves no cell to move from.
    const QPersistentModelIndex from = m_editing.isValid() ? m_editing : QPersistentModelIndex(currentIndex());
    // NoHint has the base class only take the editor down. With the original hint it would move by
    // its own cursor rule, which knows nothing of hidden columns or check box cells as
    // nextEditableCell() does.
    QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    // Moving there tells the screens (current cell, selection); one that
    // rebuilt the rows then leaves no cell to open.
    const QPersistentModelIndex to = nextEditableCell(from, hint == QAbstractItemDelegate::EditNextItem);
    if (!to.isValid()) return;
    selectionModel()->setCurrentIndex(to, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!to.isValid()) return;
    scrollTo(to);
    if (to.isValid()) edit(to);
}

void View::commitData(QWidget* editor) {
    // While this is set holdEditor() returns nothing: an editor whose value is on its way to the
    // cell must not be reopened by a rebuild that the value itself causes. The guard clears the
    // flag however the commit ends.
    m_committing = true;
    auto done = qScopeGuard([this] { m_committing = false; });
    QTreeView::commitData(editor);
}

View::HeldEditor View::holdEditor() {
    // Whenever there is nothing to carry over, this is returned without a record, and
    // reopenEditor() does nothing with it.
    HeldEditor held;
    if (!editing() || m_committing || !m_editing.isValid()) return held;
    // For a cell being edited, indexWidget() gives its editor.
    QWidget* editor = indexWidget(m_editing);
    const Node* n = m_grid->d->model->node(m_editing);
    if (!editor || !n || !n->record) return held;
    // From here on the editor only goes: losing the focus must not commit it.
    editor->removeEventFilter(itemDelegateForIndex(m_editing));
    // The cell is kept as record and column, because nodes and indexes may not outlive the
    // rebuild. The node the record then has is handed to reopenEditor() separately.
    held.record = n->record;
    held.column = m_editing.column();
    QLineEdit* line = qobject_cast<QLineEdit*>(editor);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // Noted before the list is hidden, as afterwards there would be no telling that it was
        // open.
        held.popup = combo->view() && combo->view()->isVisible();
        if (held.popup) combo->hidePopup();
        held.text = combo->currentText();
        line = combo->lineEdit();
    } else if (line) {
        held.text = line->text();
    }
    if (line) {
        held.cursor = line->cursorPosition();
        held.selectionStart = line->selectionStart();
        held.selectionLength = line->selectionLength();
    }
    // An editor that opened with "12" and now holds "125" counts as typed in. One where only the
    // cursor moved does not, so once reopened it shows whatever value the cell has by then.
    held.typed = held.text != editor->property(kOpenedText).toString();
    // The rows keep the focus meanwhile, so that it does not wander to
    // another control of the screen when the editor is taken down.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == editor || editor->isAncestorOf(focus))) setFocus(Qt::OtherFocusReason);
    return held;
}

void View::reopenEditor(const HeldEditor& held, Node* node) {
    if (!held.record || !node) return;
    // Moving there tells the screen, which may build the rows once more:
    // the editor then stays closed.
    const QPersistentModelIndex idx = m_grid->d->model->indexOf(node, held.column);
    if (!idx.isValid()) return;
    // A row inside a collapsed group is not laid out and has no place to put an editor, so each
    // parent is opened first.
    for (QModelIndex p = idx.parent(); p.isValid(); p = p.parent())
        if (!isExpanded(p)) setExpanded(p, true);
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!idx.isValid()) return;
    scrollTo(idx);
    if (!idx.isValid()) return;
    // This goes through createEditor() and setEditorData() again, so the new editor starts with
    // the cell's present value and the usual selection. The held text is laid over that only if
    // the user had typed.
    edit(idx);
    if (!editing()) return;
    QWidget* editor = indexWidget(idx);
    if (!editor) return;
    QLineEdit* line = qobject_cast<QLineEdit*>(editor);
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (held.typed) {
        if (combo) {
            // An entry of the list is chosen by its caption, and other text is put back only where
            // the combo box takes free text. If a fixed list has lost the entry, the choice made
            // by setEditorData() stays.
            const int i = combo->findText(held.text);
            if (i >= 0) combo->setCurrentIndex(i);
            else if (combo->isEditable()) combo->setEditText(held.text);
            line = combo->lineEdit();
        } else if (line) {
            line->setText(held.text);
        }
        if (line) {
            // Selecting also places the cursor, so the cursor is set on its own only when nothing
            // was selected.
            if (held.selectionLength > 0) line->setSelection(held.selectionStart, held.selectionLength);
            else if (held.cursor >= 0) line->setCursorPosition(held.cursor);
        }
    }
    // Comes last, so that the list opens with the restored entry as the current one. It does not
    // depend on typed text: a list that was merely open is opened again.
    if (combo && held.popup) combo->showPopup();
}

void View::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // Done after the base class, so the columns are laid out for the viewport's new size.
    m_grid->relayoutColumns();
}

QString View::shownText(const QModelIndex& index, QString* whole) const {
    // The early returns leave *whole as it was. cutText() passes an empty string, so for a group
    // row or an empty cell both texts are empty and count as uncut.
    const Node* n = m_grid->d->model->node(index);
    if (!n || n->isGroup() || index.column() >= m_grid->columnCount()) return {};
    const ReportItem* item = n->record->itemOrNull(m_grid->m_columns[size_t(index.column())]->itemIndex());
    if (!item || item->caption().isEmpty()) return {};
    // The cell laid out as the delegate draws it: its text's room beside
    // the check box, the icon and the buttons, within the style's margins.
    struct Options : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    };
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = visualRect(index);
    // The same narrowing as in Delegate::paint(). Without it the text would be measured for room
    // that the buttons take, and a cut text would pass for whole.
    opt.rect.setWidth(qMax(0, opt.rect.width() - Delegate::buttonsWidth(item)));
    (m_grid->d->delegate->*&Options::initStyleOption)(&opt, index);
    opt.widget = this;
    if (whole) *whole = opt.text;
    return m_grid->d->delegate->shownText(opt, index);
}

QString View::cutText(const QModelIndex& index) const {
    QString whole;
    const QString shown = shownText(index, &whole);
    // A cell holding "Barcelona" but showing "Barce…" returns "Barcelona". One that shows
    // everything returns an empty string, which viewportEvent() takes as no tool tip.
    return shown == whole ? QString() : whole;
}

bool View::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString whole = cutText(index);
        // Hiding explicitly removes the tip of the cell the pointer just left. The cell's
        // rectangle passed to showText() makes the tip go once the pointer leaves that cell.
        if (whole.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), whole, viewport(), visualRect(index));
        return true;
    }
    return QTreeView::viewportEvent(event);
}

// ------------------------------------------------------------------ Header

Header::Header(ReportGrid* grid, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), m_grid(grid) {
    setSectionsMovable(true);
    setSectionsClickable(true);
    // No section stretches by itself, as the widths are given out by the grid's relayoutColumns().
    setStretchLastSection(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setLeastSection();
}

void Header::setLeastSection() {
    // Room for one small icon between the header's margins: with an icon of 16 and margins of 4, a
    // section is at least 24 wide. Both numbers belong to the style, so changeEvent() works them
    // out again for a new one.
    setMinimumSectionSize(style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) +
                          2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this));
}

void Header::changeEvent(QEvent* event) {
    QHeaderView::changeEvent(event);
    if (event->type() == QEvent::StyleChange) setLeastSection();
}

QStyleOptionHeaderV2 Header::sectionOption(int logicalIndex, const QRect& rect) const {
    QStyleOptionHeaderV2 opt;
    // The order matters: initStyleOption() fills in the rectangle of the whole header, and the
    // section's own one must replace it. Painting and measuring both start from this option, which
    // keeps the measured room equal to the drawn one.
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    return opt;
}

int Header::captionRoom(const QStyleOptionHeaderV2& opt) const {
    // The style draws the label in its own rectangle (the section less its
    // margins and the sort arrow), the icon first: the caption gets the rest.
    QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    if (opt.sortIndicator != QStyleOptionHeader::None) {
        const QRect arrow = style()->subElementRect(QStyle::SE_HeaderArrow, &opt, this);
        // Some styles let the label run under the arrow. A label from 4 to 95 with an arrow from
        // 84 to 95 is cut to end at 83.
        if (arrow.isValid() && arrow.intersects(label)) label.setRight(arrow.left() - 1);
    }
    int room = label.width();
    // The label's rectangle still includes the icon. From a label 92 wide, an icon of 16 and a
    // margin of 4 leave 72 for the caption.
    if (!opt.icon.isNull())
        room -= style()->pixelMetric(QStyle::PM_SmallIconSize, &opt, this) +
                style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this);
    return room;
}

int Header::captionExtra(int logicalIndex) const {
    // The room grows with the section's width, pixel for pixel: what a wide
    // section keeps for itself, every section keeps.
    constexpr int kProbe = 2000;
    // A header not yet laid out may have no height, so the size hint stands in for it: the style
    // needs a usable rectangle to answer with.
    const QStyleOptionHeaderV2 opt =
        sectionOption(logicalIndex, QRect(0, 0, kProbe, qMax(height(), sizeHint().height())));
    // If a section of 2000 leaves 1984 for its caption, the extra is 17: the 16 used by the style
    // and one pixel to spare.
    return 1 + kProbe - captionRoom(opt);
}

// Zero means that there is no caption to make room for, and the functions below pass it on as
// such. Otherwise a caption of 80 pixels with an extra of 17 needs a section of 97.
int Header::wholeCaptionWidth(int logicalIndex) const {
    if (logicalIndex < 0 || logicalIndex >= count()) return 0;
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    if (text.isEmpty()) return 0;
    return fontMetrics().horizontalAdvance(text) + captionExtra(logicalIndex);
}

namespace {

// A caption on two lines, split at a space: the split whose longer line is
// the shortest. Empty when the caption has no space to split at.
struct TwoLines {
    QString first, second;
    int width = 0;  // the longer line's
    bool isNull() const { return first.isEmpty(); }
};

// Every split of a caption at a space, first to last.
std::vector<TwoLines> splitsOf(const QFontMetrics& fm, const QString& text) {
    std::vector<TwoLines> out;
    // "Fecha de alta" gives "Fecha" / "de alta" and "Fecha de" / "alta". The first line grows from
    // split to split, which shownCaption() relies on.
    for (qsizetype i = text.indexOf(QLatin1Char(' ')); i >= 0; i = text.indexOf(QLatin1Char(' '), i + 1)) {
        TwoLines t{text.left(i).trimmed(), text.mid(i + 1).trimmed()};
        // A space at the start or the end of the caption would leave one line empty, and an empty
        // first line is what marks a TwoLines as null.
        if (t.first.isEmpty() || t.second.isEmpty()) continue;
        t.width = qMax(fm.horizontalAdvance(t.first), fm.horizontalAdvance(t.second));
        out.push_back(t);
    }
    return out;
}

TwoLines balancedSplit(const QFontMetrics& fm, const QString& text) {
    // With longer lines of 40 and 52 the split of 40 is taken. Equal widths keep the earlier
    // split, and a caption without a usable space leaves the result null.
    TwoLines best;
    for (const TwoLines& t : splitsOf(fm, text))
        if (best.isNull() || t.width < best.width) best = t;
    return best;
}

}  // namespace

bool Header::typedOrPressed(int logicalIndex) const {
    const ReportGrid::Impl* d = m_grid->d.get();
    if (logicalIndex < 0 || logicalIndex >= m_grid->columnCount()) return false;
    // An editable column counts as typed only while the grid itself allows editing.
    if (m_grid->allowEdit() && m_grid->m_columns[size_t(logicalIndex)]->editable()) return true;
    // pressedColumns may hold fewer entries than the grid has columns. A column past its end
    // counts as not pressed.
    return size_t(logicalIndex) < d->pressedColumns.size() && d->pressedColumns[size_t(logicalIndex)];
}

bool Header::wraps(int logicalIndex) const {
    const ReportGrid::Impl* d = m_grid->d.get();
    // wrapHeadings turns wrapping on for the grid as a whole. Columns that are typed in or pressed
    // keep one line unless wrapTypedHeadings is set too.
    if (!d->wrapHeadings || logicalIndex < 0 || logicalIndex >= m_grid->columnCount()) return false;
    return d->wrapTypedHeadings || !typedOrPressed(logicalIndex);
}

int Header::leastCaptionWidth(int logicalIndex) const {
    // The narrowest section that still shows the caption uncut. With 97 on one line, and a best
    // split whose longer line is 45 plus an extra of 17, the result is 62. Without a split the
    // one-line width stands.
    const int whole = wholeCaptionWidth(logicalIndex);
    if (whole == 0 || !wraps(logicalIndex)) return whole;
    const TwoLines t = balancedSplit(fontMetrics(), model()->headerData(logicalIndex, orientation()).toString());
    return t.isNull() ? whole : qMin(whole, t.width + captionExtra(logicalIndex));
}

int Header::cutCaptionWidth(int logicalIndex) const {
    const int least = leastCaptionWidth(logicalIndex);
    // A typed column's caption only where its grid lets it wrap too.
    if (least == 0 || !wraps(logicalIndex)) return least;
    const QString text = model()->headerData(logicalIndex, orientation()).toString();
    // The width at which the first three characters and "…" still show. For "Cantidad" this is the
    // room for "Can…", while for a caption as short as "Id" the uncut width is smaller and wins.
    const int cut = fontMetrics().horizontalAdvance(text.left(3) + QChar(0x2026)) + captionExtra(logicalIndex);
    return qMin(least, cut);
}

// Tries in turn the caption on one line, uncut on two lines, cut on two lines, and cut on one
// line. The first two set *whole to true and the last two to false. A line break in the result
// tells that two lines are in use.
QString Header::shownCaption(int logicalIndex, int width, bool* whole) const {
    const QStyleOptionHeaderV2 opt =
        sectionOption(logicalIndex, QRect(0, 0, width, qMax(height(), sizeHint().height())));
    const QFontMetrics& fm = opt.fontMetrics;
    const int room = qMax(0, captionRoom(opt));
    const QString& text = opt.text;
    if (whole) *whole = true;
    if (fm.horizontalAdvance(text) <= room) return text;
    if (wraps(logicalIndex)) {
        const std::vector<TwoLines> splits = splitsOf(fm, text);
        const TwoLines* best = nullptr;
        // Of the splits that fit the room the one with the shortest longer line is taken, the
        // earlier on a tie.
        for (const TwoLines& t : splits)
            if (t.width <= room && (!best || t.width < best->width)) best = &t;
        if (best) return best->first + QLatin1Char('\n') + best->second;
        if (!splits.empty()) {
            // Cut: as many words as fit on the first line, the rest on the
            // second, ending in "…".
            const TwoLines* first = &splits.front();
            // First lines get longer from split to split, so the last one that fits holds the most
            // words: "Importe total pendiente" may become "Importe total" over "pendi…". If not
            // even the first word fits, the first split stays and its first line is cut as well.
            for (const TwoLines& t : splits)
                if (fm.horizontalAdvance(t.first) <= room) first = &t;
            if (whole) *whole = false;
            return fm.elidedText(first->first, Qt::ElideRight, room) + QLatin1Char('\n') +
                   fm.elidedText(first->second, Qt::ElideRight, room);
        }
    }
    if (whole) *whole = false;
    return fm.elidedText(text, Qt::ElideRight, room);
}

bool Header::anyCaptionOnTwoLines() const {
    for (int s = 0; s < count(); ++s) {
        // Hidden and zero-width sections show no caption, so they must not make the header taller.
        if (isSectionHidden(s) || sectionSize(s) == 0 || !wraps(s)) continue;
        if (shownCaption(s, sectionSize(s)).contains(QLatin1Char('\n'))) return true;
    }
    return false;
}

void Header::setTwoLines(bool on) {
    // An unchanged state asks for no new layout. sizeHint() reads the flag, so it is set before
    // updateGeometry().
    if (m_twoLines == on) return;
    m_twoLines = on;
    updateGeometry();
}

QSize Header::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    // One more line spacing is enough, as shownCaption() splits a caption into two lines at most.
    if (m_twoLines) size.rheight() += fontMetrics().lineSpacing();
    return size;
}

void Header::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    QStyleOptionHeaderV2 opt = sectionOption(logicalIndex, rect);
    // Cut to the label's own room, so that a right-aligned caption keeps
    // its start instead of losing it past the left edge.
    opt.text = shownCaption(logicalIndex, rect.width());
    // The text is already cut and may hold a line break, so the style must not shorten it again.
    opt.textElideMode = Qt::ElideNone;
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}

bool Header::takeSuppressedClick() {
    // Reading the flag clears it, so a single click is swallowed. mouseMoveEvent() raises it when
    // a drag takes over, and the next press clears it in case nobody asked.
    const bool s = m_suppressClick;
    m_suppressClick = false;
    return s;
}

void Header::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The press is recorded before the signals go out, and mouseMoveEvent() measures the drag from
    // it. A press beyond the last section leaves -1, which starts no drag.
    m_pressPos = pos;
    m_pressSection = logicalIndexAt(pos);
    m_suppressClick = false;
    if (m_pressSection >= 0 && m_pressSection < m_grid->columnCount())
        emit m_grid->columnClick(m_grid->m_columns[size_t(m_pressSection)]->itemIndex());
    emit m_grid->mouseDown(event->button(), event->modifiers(), pos);
    QHeaderView::mousePressEvent(event);
}

void Header::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Dragging out starts once the pointer is more than the header's height above or below the
    // press. With a height of 24 and a press at y = 10, that is from y = 35 down or y = -15 up.
    // Smaller moves stay with the base class, which moves and resizes sections.
    if ((event->buttons() & Qt::LeftButton) && m_pressSection >= 0 && m_grid->allowUserGrouping() &&
        m_grid->showGroupBox() && std::abs(pos.y() - m_pressPos.y()) > height()) {
        const int section = m_pressSection;
        // Cleared so that further moves of the same press do not start a second drag.
        m_pressSection = -1;
        // End the header's own press without moving or sorting.
        m_suppressClick = true;
        // The made-up release lies where the press was, so the header sees no movement of the
        // section. It goes straight to the base class, and so no mouseUp is sent for it.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(m_pressPos), event->globalPosition(),
                            Qt::LeftButton, Qt::NoButton, event->modifiers());
        QHeaderView::mouseReleaseEvent(&release);
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        // The section's number travels as decimal text: section 3 is sent as "3", and
        // GroupBox::dropEvent() reads it back.
        mime->setData(GroupBox::mimeType(), QByteArray::number(section));
        drag->setMimeData(mime);
        // Kept for as long as exec() runs its own event loop, which lasts until the drop.
        const EventWait wait;
        drag->exec(Qt::MoveAction);
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void Header::mouseReleaseEvent(QMouseEvent* event) {
    QHeaderView::mouseReleaseEvent(event);
    m_pressSection = -1;
    emit m_grid->mouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void Header::contextMenuEvent(QContextMenuEvent* event) {
    const int section = logicalIndexAt(event->pos());
    // An ignored event goes on to the parent widget, which may have a menu of its own.
    if (!m_grid->d->headerMenu || section < 0 || section >= m_grid->columnCount()) {
        event->ignore();
        return;
    }
    ReportColumn* c = m_grid->m_columns[size_t(section)].get();
    const bool grouped = std::find(m_grid->m_groupColumns.begin(), m_grid->m_groupColumns.end(), c) !=
                         m_grid->m_groupColumns.end();
    QMenu menu(this);
    QAction* asc = menu.addAction(QStringLiteral("Orden ascendente"));
    QAction* desc = menu.addAction(QStringLiteral("Orden descendente"));
    asc->setEnabled(c->sortable());
    desc->setEnabled(c->sortable());
    // Both stay null when users may not group. This is harmless below, since a null choice has
    // returned before any comparison is made.
    QAction* group = nullptr;
    QAction* box = nullptr;
    if (m_grid->allowUserGrouping()) {
        menu.addSeparator();
        group = menu.addAction(grouped ? QStringLiteral("Quitar de la agrupación")
                                       : QStringLiteral("Agrupar por esta columna"));
        // A column already grouped can be taken out even if it is not groupable, as otherwise it
        // would be stuck there.
        group->setEnabled(grouped || c->groupable());
        box = menu.addAction(m_grid->showGroupBox() ? QStringLiteral("Ocultar cuadro de agrupación")
                                                    : QStringLiteral("Mostrar cuadro de agrupación"));
    }
    QAction* chosen = nullptr;
    {
        // The inner block ends the wait as soon as the menu closes, before the chosen action runs.
        const EventWait wait;
        chosen = menu.exec(event->globalPos());
    }
    if (!chosen) return;
    if (chosen == asc || chosen == desc) {
        m_grid->sortBy(c, chosen == asc);
    } else if (chosen == group) {
        if (grouped) m_grid->userUngroup(c);
        else m_grid->userGroup(c);
    } else if (chosen == box) {
        m_grid->setShowGroupBox(!m_grid->showGroupBox());
    }
}

// ---------------------------------------------------------------- Delegate

const ReportItem* Delegate::itemOf(const QModelIndex& index) const {
    // Serves the rows and the totals alike. The result is null for a group row, a cell without an
    // item, a column or total row out of range, and any other model, so callers must test it.
    if (!index.isValid() || index.column() >= m_grid->columnCount()) return nullptr;
    const ReportColumn* c = m_grid->m_columns[size_t(index.column())].get();
    if (index.model() == m_grid->d->model) {
        const Node* n = m_grid->d->model->node(index);
        return n && n->record ? n->record->itemOrNull(c->itemIndex()) : nullptr;
    }
    if (index.model() == m_grid->d->totalsModel && index.row() < m_grid->d->totalsModel->rowCount())
        return m_grid->d->totalsModel->recordAt(index.row())->itemOrNull(c->itemIndex());
    return nullptr;
}

int Delegate::textRoom(const QStyleOptionViewItem& cell) const {
    const QWidget* w = cell.widget;
    const QStyle* style = w ? w->style() : QApplication::style();
    // The key holds what the measured room depends on, so cells of the same width, features, icon
    // size, font and style are measured once.
    const RoomKey key{cell.rect.width(), int(cell.features), cell.decorationSize.width(), cell.font, style};
    auto found = m_rooms.constFind(key);
    if (found != m_rooms.constEnd()) return *found;
    // Every new column width adds an entry, as when a section is dragged wider pixel by pixel.
    // Emptying the table past 512 entries bounds it, and the rooms still needed are measured
    // again.
    if (m_rooms.size() > 512) m_rooms.clear();
    // A text wider than the cell: whatever a style does with a short one,
    // it gives a long one all the room there is.
    QStyleOptionViewItem wide(cell);
    // A cell of 100 pixels with an "i" of 4 gets 27 letters "W", each wider than an "i", so the
    // text surely overflows. The qMax() avoids dividing by zero for a font that reports no width.
    wide.text = QString(cell.rect.width() / qMax(1, cell.fontMetrics.horizontalAdvance(QLatin1Char('i'))) + 2,
                        QLatin1Char('W'));
    // Item views draw their text inside the focus frame's margin plus one pixel on either side.
    // With a text rectangle of 94 and a margin of 3, 88 remain.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    return *m_rooms.insert(key, style->subElementRect(QStyle::SE_ItemViewItemText, &wide, w).width() - 2 * margin);
}

QString Delegate::shownText(const QStyleOptionViewItem& cell, const QModelIndex& index) const {
    // Expects an option already filled by initStyleOption() and narrowed by the buttons, as
    // paint() and View::shownText() pass it.
    if (cell.text.isEmpty()) return cell.text;
    // A text too long for its room is cut as the grid cuts it, apart from
    // the other texts of its column (a total row's, from the other total
    // rows').
    const int room = textRoom(cell);
    return index.model() == m_grid->d->model ? m_grid->cutCellText(index.column(), cell.text, cell.font, room)
                                             : m_grid->cutTotalText(index.column(), cell.text, cell.font, room);
}

int Delegate::buttonsWidth(const ReportItem* item) {
    // A null item counts as having no buttons, so callers may pass the result of itemOf()
    // untested.
    int w = 0;
    for (int b = 0; item && b < item->buttonCount(); ++b) w += item->button(b).width;
    return w;
}

QRect Delegate::buttonRect(const ReportItem* item, const QRect& rect, int b) {
    // Buttons sit against the right edge in their own order. In a cell from 0 to 99 with widths 20
    // and 30, the first covers 50 to 69 and the second 70 to 99. QRect::right() is the last pixel
    // inside, hence the + 1.
    int x = rect.right() + 1 - buttonsWidth(item);
    for (int i = 0; i < b; ++i) x += item->button(i).width;
    return QRect(x, rect.y(), item->button(b).width, rect.height());
}

void Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ReportItem* item = itemOf(index);
    const int bw = buttonsWidth(item);
    QStyleOptionViewItem cell(option);
    // Text, icon and check box are laid out in what the buttons leave, and so neither runs beneath
    // a button.
    cell.rect.setWidth(qMax(0, option.rect.width() - bw));
    initStyleOption(&cell, index);
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    if (item) cell.text = shownText(cell, index);
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, w);
    // No item means no width, so past this line item is not null.
    if (bw == 0) return;
    for (int b = 0; b < item->buttonCount(); ++b) {
        const ReportItemButton& button = item->button(b);
        QStyleOptionButton opt;
        opt.rect = buttonRect(item, option.rect, b).adjusted(0, 1, 0, -1);
        opt.palette = option.palette;
        opt.state = QStyle::State_Enabled;
        // Both the button and the cell must match the press that editorEvent() noted, or the same
        // button would look sunken in every row.
        const bool pressed = m_pressedButton == b && m_pressedIndex == index;
        opt.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
        opt.icon = m_grid->icon(button.icon);
        opt.iconSize = QSize(16, 16);
        opt.text = button.caption;
        style->drawControl(QStyle::CE_PushButton, &opt, painter, w);
    }
}

bool Delegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                           const QModelIndex& index) {
    const ReportItem* item = itemOf(index);
    const bool mouse = event->type() == QEvent::MouseButtonPress ||
                       event->type() == QEvent::MouseButtonRelease ||
                       event->type() == QEvent::MouseButtonDblClick;
    if (mouse && item && item->buttonCount() > 0 && index.model() == m_grid->d->model) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint pos = me->position().toPoint();
        // Stays -1 when the pointer is over none of the buttons. The rectangles are those used by
        // paint().
        int hit = -1;
        for (int b = 0; b < item->buttonCount(); ++b)
            if (buttonRect(item, option.rect, b).contains(pos)) hit = b;
        // A press only arms the button. Returning true tells the view that the event is used up,
        // so it opens no editor for it.
        if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton && hit >= 0) {
            m_pressedButton = hit;
            m_pressedIndex = index;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_pressedButton >= 0) {
            const int pressed = m_pressedButton;
            const bool same = m_pressedIndex == index && hit == pressed;
            // The press is forgotten before the signal goes out, because a handler may rebuild the
            // rows or run an event loop of its own. The number needed for the signal was copied
            // first.
            m_pressedButton = -1;
            m_pressedIndex = QPersistentModelIndex();
            // The click counts only if released on the same button of the same cell. Sliding off
            // the button before letting go cancels it.
            if (same) {
                const Node* n = m_grid->d->model->node(index);
                const int column = m_grid->m_columns[size_t(index.column())]->itemIndex();
                emit m_grid->itemButtonClick(displayIndexOf(m_grid->d.get(), n), column, pressed);
            }
            return true;
        }
        if (hit >= 0) return true;  // a double click on a button opens no editor
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool Delegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* combo = qobject_cast<QComboBox*>(object);
        if (combo && key->matches(QKeySequence::Cancel)) {
            // Escape on an open list closes the list only, whichever way the
            // key came: to the list, which closed it already, or to the
            // editor with the list still open.
            const bool open = combo->view() && combo->view()->isVisible();
            // CellList has no meta-object of its own, so qobject_cast cannot tell it from a plain
            // QComboBox.
            auto* list = dynamic_cast<CellList*>(combo);
            // The note is asked for on the key press alone. Asking during the shortcut check would
            // use it up before the press it is meant for.
            const bool closedIt = event->type() == QEvent::KeyPress && list && list->takeCancel(key);
            if (open || closedIt) {
                // On the shortcut check the list stays open and the key is merely claimed by
                // accept(). The key press that follows then closes the list.
                if (open && event->type() == QEvent::KeyPress) combo->hidePopup();
                key->accept();
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

QWidget* Delegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const ReportItem* item = itemOf(index);
    // Returning no editor makes the view open none, as for cells without an item and for total
    // rows.
    if (!item || index.model() != m_grid->d->model) return nullptr;
    const ReportColumn* c = m_grid->m_columns[size_t(index.column())].get();
    // Sent before the column's choices are read, so a handler that changes them for this row still
    // affects the list built below.
    emit m_grid->beginEdit(displayIndexOf(m_grid->d.get(), m_grid->d->model->node(index)), c->itemIndex());
    if (!c->choices().empty()) {
        auto* combo = new CellList(parent);
        // A column limited to its choices gets a list that cannot be typed in, and NoInsert keeps
        // free text from becoming a new entry in the other case.
        combo->setEditable(!c->choicesOnly());
        combo->setInsertPolicy(QComboBox::NoInsert);
        for (const ReportChoice& ch : c->choices()) combo->addItem(ch.caption, ch.data);
        return combo;
    }
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setAlignment(c->alignment());
    return edit;
}

void Delegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const ReportItem* item = itemOf(index);
    const QString text = item ? item->caption() : QString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const int i = combo->findText(text);
        if (i >= 0) combo->setCurrentIndex(i);
        else if (combo->isEditable()) combo->setEditText(text);
        // As in a cell without a list: what is typed replaces the text, whose
        // beginning shows until then.
        if (QLineEdit* line = combo->lineEdit()) line->setSelection(line->text().size(), -line->text().size());
        // Stores what the combo box shows rather than the cell's caption. The two differ when a
        // fixed list lacks the caption, and holdEditor() would then take the difference for
        // typing.
        editor->setProperty(kOpenedText, combo->currentText());
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
        edit->selectAll();
        editor->setProperty(kOpenedText, text);
    }
}

void Delegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    const ReportItem* item = itemOf(index);
    if (!item) return;
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        text = combo->currentText();
        const ReportColumn* c = m_grid->m_columns[size_t(index.column())].get();
        // Text that is not among the choices of a restricted column is dropped, and the cell keeps
        // its value.
        if (c->choicesOnly() && c->findChoice(text) < 0) return;
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        text = edit->text();
    } else {
        return;
    }
    if (text == item->caption()) return;  // nothing typed
    model->setData(index, text, Qt::EditRole);
}

QSize Delegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A push button around a 16-pixel icon: the icon, the button's frame
    // and a pixel above and below.
    constexpr int kButtonHeight = 16 + 2 * 2 + 2;
    if (const ReportItem* item = itemOf(index); item && item->buttonCount() > 0) {
        size.setHeight(qMax(size.height(), kButtonHeight));
        // The buttons are added to the text's width, so that a column sized to its contents has
        // room for both.
        size.setWidth(size.width() + buttonsWidth(item));
    } else if (index.model() == m_grid->d->model && m_grid->d->rowsWithButtons) {
        // The rows share one height, the first row's, which may be a group
        // row or one without buttons: it must hold the buttons of the others.
        size.setHeight(qMax(size.height(), kButtonHeight));
    }
    return size;
}

void Delegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QRect r = option.rect;
    // The editor covers the text part only and leaves the cell's buttons visible beside it.
    r.setWidth(qMax(0, r.width() - buttonsWidth(itemOf(index))));
    editor->setGeometry(r);
}

// --------------------------------------------------------------- FooterBar

FooterBar::FooterBar(ReportGrid* grid, QWidget* parent) : QWidget(parent), m_grid(grid) {
    setObjectName(QStringLiteral("reportFooter"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The vertical policy is Fixed, so this height is the one used: a font 16 high gives 24. The width
// is just a hint.
QSize FooterBar::sizeHint() const { return QSize(100, fontMetrics().height() + 8); }

void FooterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window().color().darker(104));
    p.setPen(palette().mid().color());
    p.drawLine(rect().topLeft(), rect().topRight());
    const QTreeView* v = m_grid->d->view;
    const QHeaderView* h = v->header();
    // The left edge of the rows' viewport in the footer's own coordinates. This takes x() as
    // measured within the grid, so the footer must be placed directly in it.
    const int x0 = v->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
    p.setPen(palette().text().color());
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (h->isSectionHidden(logical) || logical >= m_grid->columnCount()) continue;
        const ReportColumn* c = m_grid->m_columns[size_t(logical)].get();
        if (c->footerText().isEmpty()) continue;
        // The section's viewport position already includes sideways scrolling, so the texts stay
        // under their columns. A section at 200 that is 80 wide gives its text 74 pixels from 203
        // on, when x0 is 0.
        const QRect cell(x0 + h->sectionViewportPosition(logical) + 3, 0, h->sectionSize(logical) - 6, height());
        const QString text = fontMetrics().elidedText(c->footerText(), Qt::ElideRight, cell.width());
        p.drawText(cell, int(c->footerAlignment() | Qt::AlignVCenter), text);
    }
}

// ---------------------------------------------------------------- GroupBox

GroupBox::GroupBox(ReportGrid* grid, QWidget* parent) : QWidget(parent), m_grid(grid) {
    setObjectName(QStringLiteral("reportGroupBox"));
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize GroupBox::sizeHint() const { return QSize(100, fontMetrics().height() + 14); }

// Painting and double clicks both use these rectangles, and entry i belongs to group column i.
// Captions 40 and 60 wide give chips at x = 6, 56 wide, and at x = 72, 76 wide.
std::vector<QRect> GroupBox::chipRects() const {
    std::vector<QRect> out;
    int x = 6;
    for (const ReportColumn* c : m_grid->m_groupColumns) {
        const int w = fontMetrics().horizontalAdvance(c->caption()) + 16;
        out.emplace_back(x, 4, w, height() - 8);
        x += w + 10;
    }
    return out;
}

void GroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window().color().darker(108));
    if (m_grid->m_groupColumns.empty()) {
        p.setPen(palette().placeholderText().color());
        p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Arrastre aquí el encabezado de una columna para agrupar por ella"));
        return;
    }
    const std::vector<QRect> chips = chipRects();
    for (size_t i = 0; i < chips.size(); ++i) {
        p.setPen(palette().mid().color());
        p.setBrush(palette().button());
        p.drawRect(chips[i].adjusted(0, 0, -1, -1));
        p.setPen(palette().buttonText().color());
        p.drawText(chips[i], Qt::AlignCenter, m_grid->m_groupColumns[i]->caption());
        if (i + 1 < chips.size()) {
            // The line lies in the gap of 10 between two chips: after a chip whose last pixel is
            // 61 it runs from 63 to 69, and the next chip starts at 72.
            const int y = chips[i].center().y();
            p.drawLine(chips[i].right() + 2, y, chips[i].right() + 8, y);
        }
    }
}

void GroupBox::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted on entry brings no drop, so other data and grids without user
    // grouping are turned away here.
    if (m_grid->allowUserGrouping() && event->mimeData()->hasFormat(mimeType())) event->acceptProposedAction();
}

void GroupBox::dropEvent(QDropEvent* event) {
    bool ok = false;
    const int position = event->mimeData()->data(mimeType()).toInt(&ok);
    // The number comes from outside this widget, so both the conversion and the range are checked
    // before it is used as an index. A refused drop is left unaccepted.
    if (!ok || position < 0 || position >= m_grid->columnCount()) return;
    event->acceptProposedAction();
    m_grid->userGroup(m_grid->m_columns[size_t(position)].get());
}

void GroupBox::mouseDoubleClickEvent(QMouseEvent* event) {
    const std::vector<QRect> chips = chipRects();
    for (size_t i = 0; i < chips.size(); ++i) {
        if (chips[i].contains(event->position().toPoint())) {
            // The loop must end here, since ungrouping may change the very list that the chips
            // were matched against.
            m_grid->userUngroup(m_grid->m_groupColumns[i]);
            return;
        }
    }
}

}  // namespace pellavo::ui::gridimpl

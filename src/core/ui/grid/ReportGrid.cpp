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

// A grid holds up to a million records of cells and builds a row for each:
// each costs its size (rounded up, with the allocator's share), counted in
// what a report's rows cost as held (db::kHeldItem, db::kHeldRecord,
// db::kHeldBuiltRow).
static_assert(sizeof(ReportItem) <= 88 && sizeof(ReportRecord) <= 88 && sizeof(Node) <= 64);

QColor colorFromBgr(qint64 bgr) {
    if (bgr < 0) return {};
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

qint64 bgrFromColor(const QColor& color) {
    if (!color.isValid()) return -1;
    return qint64(color.red()) | (qint64(color.green()) << 8) | (qint64(color.blue()) << 16);
}

// ---------------------------------------------------------------- ReportItem

namespace {

QString valueText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    if (value.typeId() == QMetaType::QString) return value.toString();
    return CStr(value);
}

}  // namespace

QString ReportItem::caption() const {
    if (!m_hasCaption && !m_valueTextKept) {
        m_caption = valueText(m_value);
        m_valueTextKept = true;
    }
    return m_caption;
}

QString ReportItem::shownText(const QString& text) {
    if (text.size() <= kShownChars) return text;
    qsizetype n = kShownChars - 1;
    if (text.at(n - 1).isHighSurrogate()) --n;  // a character is never split
    return text.left(n) + QChar(0x2026);
}

void ReportItem::setCaption(const QString& caption) {
    m_caption = caption;
    m_hasCaption = true;
}

void ReportItem::clearCaption() {
    m_caption.clear();
    m_hasCaption = false;
    m_valueTextKept = false;
}

ReportItem::Extra& ReportItem::extra() {
    if (!m_extra) m_extra = std::make_unique<Extra>();
    return *m_extra;
}

QVariant ReportItem::sortKey() const {
    return m_extra && m_extra->hasSortKey ? m_extra->sortKey : m_value;
}

void ReportItem::setSortKey(const QVariant& key) {
    extra().sortKey = key;
    extra().hasSortKey = true;
}

QColor ReportItem::textColor() const { return m_textColor ? QColor(m_textColor) : QColor(); }

void ReportItem::setTextColor(const QColor& color) { m_textColor = color.isValid() ? color.rgb() | 0xFF000000u : 0; }

QColor ReportItem::backColor() const { return m_backColor ? QColor(m_backColor) : QColor(); }

void ReportItem::setBackColor(const QColor& color) { m_backColor = color.isValid() ? color.rgb() | 0xFF000000u : 0; }

int ReportItem::buttonCount() const { return m_extra ? int(m_extra->buttons.size()) : 0; }

const ReportItemButton& ReportItem::button(int i) const {
    if (i < 0 || i >= buttonCount()) pellavo::raise(err::SubscriptOutOfRange);
    return m_extra->buttons[size_t(i)];
}

int ReportItem::addButton(int iconId, int width) {
    ReportItemButton b;
    b.icon = iconId;
    b.width = width;
    extra().buttons.push_back(b);
    return buttonCount() - 1;
}

void ReportItem::clearButtons() {
    if (m_extra) m_extra->buttons.clear();
}

QVariant ReportItem::tag() const { return m_extra ? m_extra->tag : QVariant(); }

void ReportItem::setTag(const QVariant& tag) { extra().tag = tag; }

// -------------------------------------------------------------- ReportRecord

ReportRecord::ReportRecord(ReportGrid* grid, ReportRecord* parent) : m_grid(grid), m_parent(parent) {}

ReportRecord::~ReportRecord() = default;

int ReportRecord::index() const { return m_index; }

ReportItem* ReportRecord::item(int index) const {
    if (index < 0 || index >= itemCount()) pellavo::raise(err::SubscriptOutOfRange);
    return m_items[size_t(index)].get();
}

ReportItem* ReportRecord::itemOrNull(int index) const {
    if (index < 0 || index >= itemCount()) return nullptr;
    return m_items[size_t(index)].get();
}

ReportItem* ReportRecord::addItem(const QVariant& value) {
    // Rows of a grid mostly hold a dozen cells or more; a row added whole
    // (addItems) has room for exactly its cells.
    if (m_items.capacity() == 0) m_items.reserve(16);
    auto item = std::make_unique<ReportItem>();
    item->m_value = value;
    item->m_record = this;
    item->m_index = itemCount();
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

void ReportRecord::addItems(const QVariantList& values) {
    m_items.reserve(m_items.size() + size_t(values.size()));
    for (const QVariant& v : values) addItem(v);
}

QString ReportRecord::text(int index) const {
    const ReportItem* it = itemOrNull(index);
    return it ? it->caption() : QString();
}

void ReportRecord::setExpanded(bool on) {
    if (m_node && m_grid) ReportRow(m_grid, m_node).setExpanded(on);
    else m_expanded = on;
}

void ReportRecord::setChildrenProvider(ChildrenProvider provider) {
    if (provider || m_extra) extra().provider = std::move(provider);
}

void ReportRecord::ensureChildren() const {
    if (!childrenPending()) return;
    auto* self = const_cast<ReportRecord*>(this);
    // Taken first: the provider's own addChild() must not call it again.
    const ChildrenProvider provider = std::move(self->m_extra->provider);
    self->m_extra->provider = nullptr;
    provider(*self);
    if (m_node && m_node->lazy && m_grid) m_grid->childrenArrived(self);
}

ReportRecord* ReportRecord::child(int i) const {
    if (i < 0 || i >= childCount()) pellavo::raise(err::SubscriptOutOfRange);
    return m_children[size_t(i)].get();
}

ReportRecord* ReportRecord::addChild(const QVariantList& values) {
    return insertChild(childCount(), values);
}

ReportRecord* ReportRecord::insertChild(int index, const QVariantList& values) {
    if (index < 0 || index > childCount()) pellavo::raise(err::SubscriptOutOfRange);
    auto rec = std::make_unique<ReportRecord>(m_grid, this);
    rec->addItems(values);
    ReportRecord* raw = rec.get();
    m_children.insert(m_children.begin() + index, std::move(rec));
    m_grid->renumber(m_children, index);
    return raw;
}

void ReportRecord::removeChild(int index) {
    if (index < 0 || index >= childCount()) pellavo::raise(err::SubscriptOutOfRange);
    m_grid->d->removed.push_back(std::move(m_children[size_t(index)]));
    m_children.erase(m_children.begin() + index);
    m_grid->renumber(m_children, index);
}

void ReportRecord::clearChildren() {
    if (m_extra) m_extra->provider = nullptr;
    for (auto& c : m_children) m_grid->d->removed.push_back(std::move(c));
    m_children.clear();
}

// -------------------------------------------------------------- ReportColumn

ReportColumn::ReportColumn(ReportGrid* grid, int itemIndex, const QString& caption, int width, bool resizable)
    : m_grid(grid), m_caption(caption), m_itemIndex(itemIndex), m_width(width), m_resizable(resizable) {}

void ReportColumn::setCaption(const QString& caption) {
    m_caption = caption;
    m_grid->columnLookChanged(this, false);
}

void ReportColumn::setWidth(int width) {
    m_width = qMax(0, width);
    m_grid->relayoutColumns();
}

void ReportColumn::setResizable(bool on) {
    m_resizable = on;
    m_grid->columnLookChanged(this, false);
}

void ReportColumn::setAutoSize(bool on) {
    m_autoSize = on;
    m_grid->relayoutColumns();
}

void ReportColumn::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    m_grid->columnLookChanged(this, false);
}

void ReportColumn::setVisible(bool on) {
    m_visible = on;
    m_grid->columnLookChanged(this);
}

void ReportColumn::setIcon(int iconId) {
    m_icon = iconId;
    m_grid->columnLookChanged(this, false);
}

void ReportColumn::setFooterText(const QString& text) {
    m_footerText = text;
    if (!m_grid->d->footer) return;
    m_grid->relayoutColumns();
    m_grid->d->footer->update();
}

void ReportColumn::setFooterAlignment(Qt::Alignment alignment) {
    m_footerAlignment = alignment;
    if (m_grid->d->footer) m_grid->d->footer->update();
}

bool ReportColumn::isTreeColumn() const { return m_grid->treeColumn() == this; }

void ReportColumn::setTreeColumn(bool on) {
    if (on) m_grid->d->treeColumn = m_position;
    else if (isTreeColumn()) m_grid->d->treeColumn = -1;
    m_grid->columnLookChanged(this);
}

int ReportColumn::displayPosition() const {
    m_grid->applyPending();
    return m_grid->d->view->header()->visualIndex(m_position);
}

void ReportColumn::setDisplayPosition(int position) {
    m_grid->applyPending();
    QHeaderView* h = m_grid->d->view->header();
    if (position < 0 || position >= h->count()) pellavo::raise(err::InvalidProcedureCall);
    m_grid->d->movingByCode = true;
    h->moveSection(h->visualIndex(m_position), position);
    m_grid->d->totalsView->header()->moveSection(m_grid->d->totalsView->header()->visualIndex(m_position),
                                                  position);
    m_grid->d->movingByCode = false;
    if (m_grid->d->footer) m_grid->d->footer->update();
}

void ReportColumn::addChoice(const QString& caption, const QVariant& data) {
    m_choices.push_back({caption, data});
}

int ReportColumn::findChoice(const QString& caption) const {
    for (size_t i = 0; i < m_choices.size(); ++i)
        if (m_choices[i].caption == caption) return int(i);
    return -1;
}

// ----------------------------------------------------------------- ReportRow

namespace gridimpl {
bool Node::isExpanded() const { return record ? record->expanded() : expanded; }
}  // namespace gridimpl

int ReportRow::index() const {
    if (!m_node) return -1;
    m_grid->d->ensureDisplayed();
    return m_node->display;
}

ReportRecord* ReportRow::record() const { return m_node ? m_node->record : nullptr; }
bool ReportRow::isGroupRow() const { return m_node && m_node->isGroup(); }
QString ReportRow::groupCaption() const { return isGroupRow() ? m_node->caption() : QString(); }
QVariant ReportRow::groupValue() const { return isGroupRow() ? m_node->value() : QVariant(); }
int ReportRow::groupLevel() const { return isGroupRow() ? m_node->level : -1; }
bool ReportRow::expanded() const { return m_node && m_node->isExpanded(); }
bool ReportRow::hasChildren() const { return m_node && (!m_node->children.empty() || m_node->lazy); }

int ReportRow::childCount() const {
    ReportGrid::Impl::ensureChildren(m_node);
    return m_node ? int(m_node->children.size()) : 0;
}

ReportRow ReportRow::child(int i) const {
    if (!m_node || i < 0 || i >= childCount()) pellavo::raise(err::InvalidProcedureCall);
    return ReportRow(m_grid, m_node->children[size_t(i)]);
}

ReportRow ReportRow::parentRow() const {
    if (!m_node || !m_node->parent || m_node->parent == &m_grid->d->root) return {};
    return ReportRow(m_grid, m_node->parent);
}

int ReportRow::depth() const {
    int n = 0;
    for (const Node* p = m_node ? m_node->parent : nullptr; p && p != &m_grid->d->root; p = p->parent) ++n;
    return n;
}

void ReportRow::setExpanded(bool on) {
    if (!m_node) return;
    ReportRecord* rec = m_node->record;
    const bool folding = rec && rec->m_expanded != on;
    if (rec) rec->m_expanded = on;
    else {
        m_node->expanded = on;
        if (on) m_grid->d->collapsedGroups.remove(m_node->key());
        else m_grid->d->collapsedGroups.insert(m_node->key());
    }
    m_grid->d->invalidateDisplayed();
    if (on) ReportGrid::Impl::ensureChildren(m_node);
    if (folding && !rec->m_children.empty()) m_grid->childRowsShown(rec);
    if (m_node->children.empty()) return;
    const QModelIndex idx = m_grid->d->model->indexOf(m_node);
    if (m_grid->d->view->isExpanded(idx) != on) {
        m_grid->d->applyingExpansion = true;
        m_grid->d->view->setExpanded(idx, on);
        m_grid->d->applyingExpansion = false;
    }
}

bool ReportRow::selected() const {
    if (!m_node) return false;
    return m_grid->d->view->selectionModel()->isSelected(m_grid->d->model->indexOf(m_node));
}

void ReportRow::setSelected(bool on) {
    if (!m_node) return;
    QItemSelectionModel* sm = m_grid->d->view->selectionModel();
    const QModelIndex idx = m_grid->d->model->indexOf(m_node);
    sm->select(idx, (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                        QItemSelectionModel::Rows);
}

QString ReportRow::text(int itemIndex) const {
    return m_node && m_node->record ? m_node->record->text(itemIndex) : QString();
}

// ---------------------------------------------------------------- ReportGrid

ReportGrid::ReportGrid(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {
    m_printHeaderFont = font();
    m_printHeaderFont.setPointSize(12);
    m_printHeaderFont.setBold(true);

    d->model = new gridimpl::Model(this);
    d->totalsModel = new gridimpl::TotalsModel(this);
    d->view = new gridimpl::View(this);
    d->delegate = new gridimpl::Delegate(this, this);
    d->view->setItemDelegate(d->delegate);
    d->view->setModel(d->model);

    d->totalsView = new QTreeView(this);
    d->totalsView->setObjectName(QStringLiteral("reportTotals"));
    d->totalsView->setModel(d->totalsModel);
    d->totalsView->setItemDelegate(new gridimpl::Delegate(this, d->totalsView));
    d->totalsView->header()->hide();
    d->totalsView->setRootIsDecorated(false);
    d->totalsView->setUniformRowHeights(true);
    d->totalsView->setSelectionMode(QAbstractItemView::NoSelection);
    d->totalsView->setFocusPolicy(Qt::NoFocus);
    d->totalsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->totalsView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    d->totalsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->totalsView->hide();

    d->footer = new gridimpl::FooterBar(this, this);
    d->footer->hide();
    d->groupBox = new gridimpl::GroupBox(this, this);
    d->groupBox->hide();

    d->layout = new QVBoxLayout(this);
    d->layout->setContentsMargins(0, 0, 0, 0);
    d->layout->setSpacing(0);
    d->layout->addWidget(d->groupBox);
    d->layout->addWidget(d->view, 1);
    d->layout->addWidget(d->totalsView);
    d->layout->addWidget(d->footer);

    QHeaderView* h = d->view->header();
    // Names are cut apart again once a column's width stops changing, not
    // at each step of a drag (cutting apart thousands of names at each
    // step would stall it).
    d->cutSettle = new QTimer(this);
    d->cutSettle->setSingleShot(true);
    d->cutSettle->setInterval(250);
    connect(d->cutSettle, &QTimer::timeout, this, [this] {
        bool settled = false;
        for (size_t p = 0; p < d->sizing.size(); ++p)
            if (d->sizing[p]) {
                d->sizing[p] = false;
                if (p < d->cuts.size()) {
                    d->cuts[p].byRoom.clear();
                    d->cuts[p].last[0] = d->cuts[p].last[1] = -1;
                }
                settled = true;
            }
        if (settled) d->view->viewport()->update();
    });
    connect(h, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        d->widthChanging(logical, m_columns.size());
        d->totalsView->header()->resizeSection(logical, size);
        d->footer->update();
        if (d->relayouting || logical < 0 || logical >= columnCount()) return;
        if (d->view->header()->isSectionHidden(logical)) return;
        userResized(m_columns[size_t(logical)].get(), size);
    });
    connect(h, &QHeaderView::sectionMoved, this, [this](int logical, int, int newVisual) {
        d->footer->update();
        if (d->movingByCode) return;
        QHeaderView* th = d->totalsView->header();
        th->moveSection(th->visualIndex(logical), newVisual);
        if (logical >= 0 && logical < columnCount())
            emit columnArrangementChanged(m_columns[size_t(logical)]->m_itemIndex, reportreason::ColumnMoved);
    });
    connect(h, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (static_cast<gridimpl::Header*>(d->view->header())->takeSuppressedClick()) return;
        if (logical < 0 || logical >= columnCount()) return;
        ReportColumn* c = m_columns[size_t(logical)].get();
        if (c->m_sortable) userSort(c);
    });
    connect(d->view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        d->totalsView->horizontalScrollBar()->setValue(v);
        d->footer->update();
    });
    connect(d->view, &QTreeView::expanded, this, [this](const QModelIndex& idx) {
        if (d->applyingExpansion) return;
        if (Node* n = d->model->node(idx)) {
            ReportRow r(this, n);
            r.setExpanded(true);
            emit rowExpanded(r.index(), true);
        }
    });
    connect(d->view, &QTreeView::collapsed, this, [this](const QModelIndex& idx) {
        if (d->applyingExpansion) return;
        if (Node* n = d->model->node(idx)) {
            ReportRow r(this, n);
            r.setExpanded(false);
            emit rowExpanded(r.index(), false);
        }
    });
    connect(d->view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                Node* n = d->model->node(current);
                const int rowIndex = n ? ReportRow(this, n).index() : -1;
                const int col = current.isValid() && current.column() < columnCount()
                                    ? m_columns[size_t(current.column())]->m_itemIndex
                                    : -1;
                emit focusChanged(rowIndex, col);
            });
    connect(d->view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectionChanged(); });
    setMultipleSelection(false);
}

ReportGrid::~ReportGrid() {
    // Views first: they may still ask the models while going away.
    delete d->view;
    d->view = nullptr;
    delete d->totalsView;
    d->totalsView = nullptr;
}

QTreeView* ReportGrid::view() const { return d->view; }

// ---- icons

void ReportGrid::setIcons(const QHash<int, QIcon>& icons) {
    m_icons = icons;
    redraw();
}

void ReportGrid::setIcon(int id, const QIcon& icon) { m_icons.insert(id, icon); }

QIcon ReportGrid::icon(int id) const { return m_icons.value(id); }

void ReportGrid::clearIcons() { m_icons.clear(); }

// ---- columns

ReportColumn* ReportGrid::addColumn(int itemIndex, const QString& caption, int width, bool resizable) {
    std::unique_ptr<ReportColumn> c(new ReportColumn(this, itemIndex, caption, qMax(0, width), resizable));
    c->m_position = columnCount();
    c->m_userWidth = d->userWidths.value(QString::number(itemIndex) + QLatin1Char('\x1f') + caption, -1);
    m_columns.push_back(std::move(c));
    columnsChanged();
    return m_columns.back().get();
}

ReportColumn* ReportGrid::column(int position) const {
    if (position < 0 || position >= columnCount()) pellavo::raise(err::SubscriptOutOfRange);
    return m_columns[size_t(position)].get();
}

ReportColumn* ReportGrid::columnByItemIndex(int itemIndex) const {
    for (auto& c : m_columns)
        if (c->m_itemIndex == itemIndex) return c.get();
    return nullptr;
}

ReportColumn* ReportGrid::findColumn(const QString& caption) const {
    for (auto& c : m_columns)
        if (c->m_caption == caption) return c.get();
    return nullptr;
}

void ReportGrid::removeColumn(int position) {
    ReportColumn* c = column(position);
    std::erase(m_sortColumns, c);
    std::erase(m_groupColumns, c);
    if (d->treeColumn == position) d->treeColumn = -1;
    else if (d->treeColumn > position) --d->treeColumn;
    d->model->beginReset();
    m_columns.erase(m_columns.begin() + position);
    for (int i = position; i < columnCount(); ++i) m_columns[size_t(i)]->m_position = i;
    d->model->endReset();
    columnsChanged();
}

void ReportGrid::clearColumns() {
    m_sortColumns.clear();
    m_groupColumns.clear();
    d->treeColumn = -1;
    d->model->beginReset();
    m_columns.clear();
    d->model->endReset();
    columnsChanged();
}

ReportColumn* ReportGrid::treeColumn() const {
    if (m_columns.empty()) return nullptr;
    if (d->treeColumn >= 0 && d->treeColumn < columnCount()) return m_columns[size_t(d->treeColumn)].get();
    return nullptr;
}

namespace {

// Re-applies the expanded rows to a view after a model reset. The rows are
// indented one level more for the arrows of records with child rows only:
// the group rows draw their own arrow in the level they stand at, and a
// grouped list of plain records keeps that room for its cells.
void applyExpansion(ReportGrid::Impl* d) {
    d->applyingExpansion = true;
    bool decorated = false;
    for (Node& n : d->nodes) {
        if (!n.isGroup()) decorated = decorated || n.lazy || !n.children.empty();
        if (!n.children.empty() && n.isExpanded()) d->view->setExpanded(d->model->indexOf(&n), true);
    }
    d->view->setRootIsDecorated(decorated);
    d->totalsView->setRootIsDecorated(decorated);
    d->applyingExpansion = false;
    d->invalidateDisplayed();
}

}  // namespace

void ReportGrid::columnsChanged() {
    if (d->updateDepth > 0) {
        d->pendingColumns = true;
        d->contentDirty = true;
        return;
    }
    {
        // Sections hidden and shown here are no user's resize.
        const QScopedValueRollback<bool> byCode(d->relayouting, true);
        d->model->beginReset();
        d->model->endReset();
        d->totalsModel->reload();
        QHeaderView* h = d->view->header();
        for (auto& c : m_columns) {
            const int p = c->m_position;
            d->view->setColumnHidden(p, !c->m_visible);
            d->totalsView->setColumnHidden(p, !c->m_visible);
            h->setSectionResizeMode(p, c->m_resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
        }
        d->view->setTreePosition(qMax(0, d->treeColumn));
        d->totalsView->setTreePosition(qMax(0, d->treeColumn));
        applyExpansion(d.get());
    }
    contentChanged();
}

void ReportGrid::applyColumnLook(ReportColumn* column) {
    const int p = column->m_position;
    d->view->setColumnHidden(p, !column->m_visible);
    d->totalsView->setColumnHidden(p, !column->m_visible);
    d->view->header()->setSectionResizeMode(p, column->m_resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void ReportGrid::columnLookChanged(ReportColumn* column, bool cells) {
    if (d->updateDepth > 0) {
        d->pendingLook = true;
        if (cells) d->contentDirty = true;
        return;
    }
    {
        const QScopedValueRollback<bool> byCode(d->relayouting, true);
        applyColumnLook(column);
        d->view->setTreePosition(qMax(0, d->treeColumn));
        d->totalsView->setTreePosition(qMax(0, d->treeColumn));
        d->model->headerChanged();
    }
    if (cells) contentChanged();
    else relayoutColumns();
}

void ReportGrid::beginUpdate() { ++d->updateDepth; }

void ReportGrid::endUpdate() {
    if (d->updateDepth == 0) return;
    if (--d->updateDepth == 0) applyPending();
}

// Applies the column work a batch held back, as the calls themselves would
// have left the view: a reset when columns came or went, else the look of
// every column, else only the widths.
void ReportGrid::applyPending() {
    if (!d->pendingColumns && !d->pendingLook && !d->pendingRelayout) return;
    const QScopedValueRollback<int> open(d->updateDepth, 0);
    const bool columns = std::exchange(d->pendingColumns, false);
    const bool look = std::exchange(d->pendingLook, false);
    d->pendingRelayout = false;
    if (columns) {
        columnsChanged();
    } else if (look) {
        {
            const QScopedValueRollback<bool> byCode(d->relayouting, true);
            for (auto& c : m_columns) applyColumnLook(c.get());
            d->view->setTreePosition(qMax(0, d->treeColumn));
            d->totalsView->setTreePosition(qMax(0, d->treeColumn));
            d->model->headerChanged();
        }
        relayoutColumns();  // measures the cells again when a change asked for it
    } else {
        relayoutColumns();
    }
}

void ReportGrid::setAutoColumnSizing(bool on) {
    m_autoColumnSizing = on;
    relayoutColumns();
}

void ReportGrid::setFitColumnsToWidth(bool on) {
    m_fitColumns = on;
    relayoutColumns();
    if (!on && d->fittedLeast != 0) {
        d->fittedLeast = 0;
        updateGeometry();
    }
}

void ReportGrid::setTextElideMode(Qt::TextElideMode mode) {
    d->view->setTextElideMode(mode);
    d->totalsView->setTextElideMode(mode);
    d->forgetCuts();
    d->view->viewport()->update();
}

void ReportGrid::setCutSettleDelay(int ms) {
    d->cutSettle->setInterval(qMax(0, ms));
    if (d->cutSettle->isActive()) d->cutSettle->start();
}

QString ReportGrid::cutCellText(int position, const QString& text, const QFont& font, int room) const {
    const Qt::TextElideMode mode = d->view->textElideMode();
    const QFontMetrics fm(font);
    if (position < 0 || position >= columnCount()) return cutName(fm, text, room, mode);
    d->ensureDisplayed();
    if (d->cuts.size() != m_columns.size()) d->cuts.assign(m_columns.size(), {});
    Impl::ColumnCuts& column = d->cuts[size_t(position)];
    const int bold = font.bold() ? 1 : 0;
    const int key = room * 2 + bold;
    // The column's texts already cut to this room: a text not among the
    // cut ones fits.
    auto found = column.byRoom.constFind(key);
    if (found != column.byRoom.constEnd() && column.names.holds(text)) return found->value(text, text);
    if (column.names.widthOf(fm, text) <= room) return text;
    if (d->isSizing(position)) {
        // The width is still changing: the cut the text had, where the
        // column is no narrower than it was then, else a plain cut for now.
        if (column.last[bold] >= 0 && column.last[bold] / 2 <= room) {
            const QString had = column.byRoom.value(column.last[bold]).value(text);
            if (!had.isEmpty()) return had;
        }
        return column.names.cutAlone(fm, text, room, mode);
    }
    // The column's texts cut apart at this room, once: a text must read
    // unlike every other text of the column, those shown whole too.
    if (!column.studied) {
        QStringList texts;
        const int item = m_columns[size_t(position)]->m_itemIndex;
        for (const Node* n : d->displayed)
            if (const ReportItem* it = n->record ? n->record->itemOrNull(item) : nullptr) texts << it->shownText();
        column.names = NameCutter(texts);
        column.studied = true;
    }
    if (found == column.byRoom.constEnd()) {
        found = column.byRoom.insert(key, column.names.cut(fm, room, mode));
        column.last[bold] = key;
    }
    return column.names.holds(text) ? found->value(text, text) : cutName(fm, text, room, mode);
}

QString ReportGrid::cutTotalText(int position, const QString& text, const QFont& font, int room) const {
    const Qt::TextElideMode mode = d->view->textElideMode();
    const QFontMetrics fm(font);
    if (position < 0 || position >= columnCount()) return cutName(fm, text, room, mode);
    QStringList texts;
    const int item = m_columns[size_t(position)]->m_itemIndex;
    for (const auto& r : m_totals)
        if (const ReportItem* it = r->itemOrNull(item)) texts << it->shownText();
    if (d->totalCuts.size() != m_columns.size()) d->totalCuts.assign(m_columns.size(), {});
    Impl::TotalCuts& cuts = d->totalCuts[size_t(position)][room * 2 + (font.bold() ? 1 : 0)];
    if (cuts.texts != texts) {
        cuts.texts = texts;
        cuts.cut = NameCutter(texts).cut(fm, room, mode);
    }
    return texts.contains(text) ? cuts.cut.value(text, text) : cutName(fm, text, room, mode);
}

Qt::TextElideMode ReportGrid::textElideMode() const { return d->view->textElideMode(); }

void ReportGrid::setHeadingsFlag(bool& flag, bool on) {
    if (flag == on) return;
    flag = on;
    relayoutColumns();
    d->view->header()->update();
}

void ReportGrid::setWrapHeadings(bool on) { setHeadingsFlag(d->wrapHeadings, on); }

bool ReportGrid::wrapHeadings() const { return d->wrapHeadings; }

void ReportGrid::setWrapTypedHeadings(bool on) { setHeadingsFlag(d->wrapTypedHeadings, on); }

bool ReportGrid::wrapTypedHeadings() const { return d->wrapTypedHeadings; }

bool ReportGrid::headingShownWhole(int position) const {
    const auto* h = static_cast<const gridimpl::Header*>(d->view->header());
    if (position < 0 || position >= columnCount() || h->isSectionHidden(position)) return true;
    if (m_columns[size_t(position)]->m_caption.isEmpty()) return true;
    bool whole = false;
    const QString shown = h->shownCaption(position, h->sectionSize(position), &whole);
    return whole && (h->twoLines() || !shown.contains(QLatin1Char('\n')));
}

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
    int room = d->view->viewport()->width() - taken;
    int wanted = 0;
    for (const ReportColumn* c : shared) wanted += least(c);
    std::vector<int> floor = m_fitColumns ? leastWidths(true) : std::vector<int>();
    auto low = [&floor](const ReportColumn* c) { return floor[size_t(c->m_position)]; };
    if (m_fitColumns) {
        // The layout is told what the columns need at the least, so that it
        // gives the grid that room where it can.
        int fitted = taken + 2 * d->view->frameWidth();
        for (const ReportColumn* c : shared) fitted += low(c);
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
        int lows = 0;
        for (const ReportColumn* c : shared) lows += low(c);
        if (lows > room) floor = leastWidths(true, true);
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

// ---- records

void ReportGrid::renumber(std::vector<std::unique_ptr<ReportRecord>>& list, int from) {
    for (size_t i = size_t(qMax(0, from)); i < list.size(); ++i) list[i]->m_index = int(i);
}

ReportRecord* ReportGrid::addRecord(const QVariantList& values) {
    auto rec = std::make_unique<ReportRecord>(this, nullptr);
    rec->addItems(values);
    rec->m_index = recordCount();
    m_records.push_back(std::move(rec));
    return m_records.back().get();
}

ReportRecord* ReportGrid::insertRecord(int index, const QVariantList& values) {
    if (index < 0 || index > recordCount()) pellavo::raise(err::SubscriptOutOfRange);
    auto rec = std::make_unique<ReportRecord>(this, nullptr);
    rec->addItems(values);
    ReportRecord* raw = rec.get();
    m_records.insert(m_records.begin() + index, std::move(rec));
    renumber(m_records, index);
    return raw;
}

ReportRecord* ReportGrid::record(int index) const {
    if (index < 0 || index >= recordCount()) pellavo::raise(err::SubscriptOutOfRange);
    return m_records[size_t(index)].get();
}

void ReportGrid::removeRecord(int index) {
    if (index < 0 || index >= recordCount()) pellavo::raise(err::SubscriptOutOfRange);
    d->removed.push_back(std::move(m_records[size_t(index)]));
    m_records.erase(m_records.begin() + index);
    renumber(m_records, index);
}

void ReportGrid::removeRecord(ReportRecord* record) {
    if (!record || record->m_grid != this) pellavo::raise(err::InvalidProcedureCall);
    // A record removed before is no longer in its collection.
    auto holds = [record](const std::vector<std::unique_ptr<ReportRecord>>& list) {
        const size_t i = size_t(record->m_index);
        return i < list.size() && list[i].get() == record;
    };
    if (record->m_parent) {
        if (!holds(record->m_parent->m_children)) pellavo::raise(err::InvalidProcedureCall);
        record->m_parent->removeChild(record->m_index);
        return;
    }
    if (record->m_total) {
        if (!holds(m_totals)) pellavo::raise(err::InvalidProcedureCall);
        removeTotalRecord(record->m_index);
        return;
    }
    if (!holds(m_records)) pellavo::raise(err::InvalidProcedureCall);
    removeRecord(record->m_index);
}

void ReportGrid::clearRecords() {
    for (auto& r : m_records) d->removed.push_back(std::move(r));
    m_records.clear();
}

ReportRecord* ReportGrid::addTotalRecord(const QVariantList& values) {
    auto rec = std::make_unique<ReportRecord>(this, nullptr);
    rec->m_total = true;
    rec->addItems(values);
    rec->m_index = totalRecordCount();
    m_totals.push_back(std::move(rec));
    return m_totals.back().get();
}

ReportRecord* ReportGrid::totalRecord(int index) const {
    if (index < 0 || index >= totalRecordCount()) pellavo::raise(err::SubscriptOutOfRange);
    return m_totals[size_t(index)].get();
}

void ReportGrid::removeTotalRecord(int index) {
    if (index < 0 || index >= totalRecordCount()) pellavo::raise(err::SubscriptOutOfRange);
    d->totalsModel->reload();  // the area must not keep the pointer
    d->removed.push_back(std::move(m_totals[size_t(index)]));
    m_totals.erase(m_totals.begin() + index);
    renumber(m_totals, index);
    d->totalsModel->reload();
}

void ReportGrid::clearTotalRecords() {
    for (auto& r : m_totals) d->removed.push_back(std::move(r));
    m_totals.clear();
    d->totalsModel->reload();
}

// ---- sorting and grouping

void ReportGrid::clearSortColumns() { m_sortColumns.clear(); }

void ReportGrid::addSortColumn(ReportColumn* column, bool ascending) {
    if (!column || column->m_grid != this) pellavo::raise(err::InvalidProcedureCall);
    column->m_sortAscending = ascending;
    std::erase(m_sortColumns, column);
    m_sortColumns.push_back(column);
}

ReportColumn* ReportGrid::sortColumn(int i) const {
    if (i < 0 || i >= sortColumnCount()) pellavo::raise(err::SubscriptOutOfRange);
    return m_sortColumns[size_t(i)];
}

void ReportGrid::sortBy(ReportColumn* column, bool ascending) {
    clearSortColumns();
    addSortColumn(column, ascending);
    populate();
}

void ReportGrid::userSort(ReportColumn* column) {
    const bool ascending = !m_sortColumns.empty() && m_sortColumns.front() == column
                               ? !column->m_sortAscending
                               : true;
    if (std::find(m_groupColumns.begin(), m_groupColumns.end(), column) != m_groupColumns.end()) {
        column->m_sortAscending = ascending;  // a grouped column orders its groups
        if (m_sortColumns.empty() || m_sortColumns.front() != column) {
            clearSortColumns();
            addSortColumn(column, ascending);
        }
        populate();
        return;
    }
    sortBy(column, ascending);
}

void ReportGrid::clearGroupColumns() { m_groupColumns.clear(); }

void ReportGrid::addGroupColumn(ReportColumn* column) {
    if (!column || column->m_grid != this) pellavo::raise(err::InvalidProcedureCall);
    if (std::find(m_groupColumns.begin(), m_groupColumns.end(), column) == m_groupColumns.end())
        m_groupColumns.push_back(column);
    d->groupBox->update();
}

void ReportGrid::removeGroupColumn(ReportColumn* column) {
    std::erase(m_groupColumns, column);
    d->groupBox->update();
}

ReportColumn* ReportGrid::groupColumn(int i) const {
    if (i < 0 || i >= groupColumnCount()) pellavo::raise(err::SubscriptOutOfRange);
    return m_groupColumns[size_t(i)];
}

void ReportGrid::setGroupCaptionFormat(const QString& pattern) { m_groupFormat = pattern; }

void ReportGrid::setAllowUserGrouping(bool on) { m_allowUserGrouping = on; }

void ReportGrid::setShowGroupBox(bool on) { d->groupBox->setVisible(on); }

bool ReportGrid::showGroupBox() const { return !d->groupBox->isHidden(); }

void ReportGrid::setHeaderMenuEnabled(bool on) { d->headerMenu = on; }

void ReportGrid::userGroup(ReportColumn* column) {
    if (!m_allowUserGrouping || !column->m_groupable) return;
    if (std::find(m_groupColumns.begin(), m_groupColumns.end(), column) != m_groupColumns.end()) return;
    m_groupColumns.push_back(column);
    populate();
    d->groupBox->update();
    emit columnArrangementChanged(column->m_itemIndex, reportreason::ColumnGrouped);
    emit columnGrouped(column->m_itemIndex);
}

void ReportGrid::userUngroup(ReportColumn* column) {
    if (std::find(m_groupColumns.begin(), m_groupColumns.end(), column) == m_groupColumns.end()) return;
    std::erase(m_groupColumns, column);
    populate();
    d->groupBox->update();
    emit columnArrangementChanged(column->m_itemIndex, reportreason::ColumnUngrouped);
}

void ReportGrid::setFilterText(const QString& text) { m_filterText = text; }

// ---- populate

namespace {

// A precomputed sort key: empty < number < text.
struct Key {
    int kind = 0;
    double number = 0;
    int text = -1;  // index into the collation keys
};

struct KeyBuilder {
    QCollator collator;
    std::vector<QCollatorSortKey> texts;

    KeyBuilder() {
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(false);
    }

    Key make(const QVariant& v) {
        Key k;
        if (!v.isValid() || v.isNull()) return k;
        if (v.typeId() == QMetaType::Bool || isNumberVariant(v)) {
            k.kind = 1;
            k.number = v.toDouble();
            return k;
        }
        switch (v.typeId()) {
        case QMetaType::QDate:
            k.kind = 1;
            k.number = double(v.toDate().toJulianDay());
            return k;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            k.kind = 1;
            k.number = double(dt.date().toJulianDay()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
            return k;
        }
        case QMetaType::QTime:
            k.kind = 1;
            k.number = v.toTime().msecsSinceStartOfDay() / 86400000.0;
            return k;
        default:
            break;
        }
        const QString s = v.typeId() == QMetaType::QString ? v.toString() : valueText(v);
        if (s.isEmpty()) return k;
        k.kind = 2;
        k.text = int(texts.size());
        texts.push_back(collator.sortKey(s));
        return k;
    }

    int compare(const Key& a, const Key& b) const {
        if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
        if (a.kind == 1) return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
        if (a.kind == 2) return texts[size_t(a.text)].compare(texts[size_t(b.text)]);
        return 0;
    }
};

QString groupCaption(const QString& pattern, const QString& column, const QString& value, int count) {
    QString out;
    out.reserve(pattern.size() + column.size() + value.size() + 8);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const QChar n = pattern.at(i + 1);
            if (n == QLatin1Char('1')) { out += column; ++i; continue; }
            if (n == QLatin1Char('2')) { out += value; ++i; continue; }
            if (n == QLatin1Char('3')) { out += QString::number(count); ++i; continue; }
        }
        out += c;
    }
    return out;
}

int countRecords(const Node* n) {
    if (n->record) return 1;
    int c = 0;
    for (const Node* ch : n->children) c += countRecords(ch);
    return c;
}

}  // namespace

void ReportGrid::populate() {
    // Inside a batch only the widths wait for its end: the rows need the
    // columns as they are now.
    if (d->updateDepth == 0 || d->pendingColumns || d->pendingLook) applyPending();
    // A cell being typed in stays open on its record wherever the record
    // lands (a screen's timer may regroup the rows under the user's hands),
    // with what was typed so far.
    const gridimpl::View::HeldEditor held = d->view->holdEditor();
    std::deque<Node> nodes;
    Node root;

    // Records taking part, in their order.
    std::vector<ReportRecord*> recs;
    recs.reserve(m_records.size());
    const QString filter = m_filterText.trimmed();
    for (auto& r : m_records) {
        if (!r->m_visible) continue;
        if (!filter.isEmpty()) {
            bool hit = false;
            for (auto& c : m_columns) {
                if (!c->m_visible) continue;
                if (r->text(c->m_itemIndex).contains(filter, Qt::CaseInsensitive)) {
                    hit = true;
                    break;
                }
            }
            if (!hit) continue;
        }
        recs.push_back(r.get());
    }
    const size_t n = recs.size();
    const size_t levels = m_groupColumns.size();
    const size_t sorts = m_sortColumns.size();

    KeyBuilder kb;
    // Group ids per level; texts and ordering keys of each group.
    std::vector<int> gid(levels * n);
    std::vector<std::vector<QString>> gtext(levels);
    std::vector<std::vector<Key>> gkey(levels);
    std::vector<std::vector<QVariant>> gvalue(levels);
    for (size_t L = 0; L < levels; ++L) {
        const int col = m_groupColumns[L]->m_itemIndex;
        QHash<QString, int> ids;
        ids.reserve(64);
        for (size_t i = 0; i < n; ++i) {
            const ReportItem* it = recs[i]->itemOrNull(col);
            const QString text = it ? it->caption() : QString();
            auto found = ids.constFind(text);
            int id;
            if (found == ids.constEnd()) {
                id = int(gtext[L].size());
                ids.insert(text, id);
                gtext[L].push_back(text);
                gkey[L].push_back(kb.make(it ? it->sortKey() : QVariant()));
                gvalue[L].push_back(it ? it->value() : QVariant());
            } else {
                id = *found;
            }
            gid[L * n + i] = id;
        }
    }
    std::vector<Key> skey(sorts * n);
    for (size_t s = 0; s < sorts; ++s) {
        const int col = m_sortColumns[s]->m_itemIndex;
        for (size_t i = 0; i < n; ++i) {
            const ReportItem* it = recs[i]->itemOrNull(col);
            skey[s * n + i] = kb.make(it ? it->sortKey() : QVariant());
        }
    }
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (levels || sorts) {
        std::vector<bool> gAsc(levels), sAsc(sorts);
        for (size_t L = 0; L < levels; ++L) gAsc[L] = m_groupColumns[L]->m_sortAscending;
        for (size_t s = 0; s < sorts; ++s) sAsc[s] = m_sortColumns[s]->m_sortAscending;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (size_t L = 0; L < levels; ++L) {
                const int ga = gid[L * n + size_t(a)], gb = gid[L * n + size_t(b)];
                if (ga == gb) continue;
                int c = kb.compare(gkey[L][size_t(ga)], gkey[L][size_t(gb)]);
                if (!gAsc[L]) c = -c;
                if (c != 0) return c < 0;
                return ga < gb;
            }
            for (size_t s = 0; s < sorts; ++s) {
                int c = kb.compare(skey[s * n + size_t(a)], skey[s * n + size_t(b)]);
                if (!sAsc[s]) c = -c;
                if (c != 0) return c < 0;
            }
            return false;
        });
    }

    // Forget the rows of the old build.
    for (Node& old : d->nodes)
        if (old.record) old.record->m_node = nullptr;

    auto addNode = [&nodes](Node* parent) {
        nodes.emplace_back();
        Node* nd = &nodes.back();
        nd->parent = parent;
        nd->row = int(parent->children.size());
        parent->children.push_back(nd);
        return nd;
    };
    std::vector<Node*> path(levels, nullptr);
    std::vector<int> pathId(levels, -1);
    for (size_t k = 0; k < n; ++k) {
        const size_t i = size_t(order[k]);
        size_t first = levels;
        for (size_t L = 0; L < levels; ++L) {
            if (pathId[L] != gid[L * n + i]) {
                first = L;
                break;
            }
        }
        for (size_t L = first; L < levels; ++L) {
            const int id = gid[L * n + i];
            Node* parent = L == 0 ? &root : path[L - 1];
            Node* g = addNode(parent);
            g->level = int(L);
            g->group = std::make_unique<Node::Group>();
            g->group->value = gvalue[L][size_t(id)];
            g->group->caption = gtext[L][size_t(id)];  // the caption proper is made below
            g->group->key = (L == 0 ? QString() : parent->key() + QChar(0x1F)) + g->group->caption;
            g->expanded = !d->collapsedGroups.contains(g->group->key);
            path[L] = g;
            pathId[L] = id;
        }
        Node* parent = levels ? path[levels - 1] : &root;
        Node* nd = addNode(parent);
        nd->record = recs[i];
        recs[i]->m_node = nd;
        addChildNodes(nd, addNode);
    }
    for (Node& g : nodes) {
        if (!g.isGroup()) continue;
        const ReportColumn* c = m_groupColumns[size_t(g.level)];
        g.group->caption = groupCaption(m_groupFormat, c->m_caption, g.group->caption, countRecords(&g));
    }
    // The held record's new row (none when it was removed or is not shown);
    // asked now, while a removed record is still alive.
    Node* heldNode = held.record ? held.record->m_node : nullptr;

    d->model->beginReset();
    d->nodes.swap(nodes);
    d->root.children.swap(root.children);
    for (Node* top : d->root.children) top->parent = &d->root;
    d->model->endReset();
    nodes.clear();
    d->removed.clear();
    d->totalsModel->reload();
    applyExpansion(d.get());

    QHeaderView* h = d->view->header();
    // The arrow stands on a shown column only: the header makes room for
    // it in every heading while it shows.
    if (!m_sortColumns.empty() && m_sortColumns.front()->m_visible) {
        h->setSortIndicatorShown(true);
        h->setSortIndicator(m_sortColumns.front()->m_position,
                            m_sortColumns.front()->m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    } else {
        h->setSortIndicatorShown(false);
    }
    d->groupBox->update();
    contentChanged();
    d->view->reopenEditor(held, heldNode);
}

void ReportGrid::addChildNodes(Node* nd, const std::function<Node*(Node*)>& addNode) {
    ReportRecord* rec = nd->record;
    // An expanded row shows its children: a provider gives them now.
    if (rec->m_expanded) rec->ensureChildren();
    if (rec->childrenPending()) {
        nd->lazy = true;
        return;
    }
    for (auto& c : rec->m_children) {
        if (!c->m_visible) continue;
        Node* cn = addNode(nd);
        cn->record = c.get();
        c->m_node = cn;
        addChildNodes(cn, addNode);
    }
}

void ReportGrid::childrenArrived(ReportRecord* record) {
    Node* nd = record->m_node;
    nd->lazy = false;
    int shown = 0;
    for (const auto& c : record->m_children) shown += c->m_visible ? 1 : 0;
    const size_t before = d->nodes.size();
    if (shown > 0) {
        d->model->beginInsert(d->model->indexOf(nd), 0, shown - 1);
        addChildNodes(nd, [this](Node* parent) {
            d->nodes.emplace_back();
            Node* cn = &d->nodes.back();
            cn->parent = parent;
            cn->row = int(parent->children.size());
            parent->children.push_back(cn);
            return cn;
        });
        d->model->endInsert();
        // Expanded rows among the new ones open in the view too.
        const QScopedValueRollback<bool> byCode(d->applyingExpansion, true);
        for (size_t i = before; i < d->nodes.size(); ++i) {
            Node& n = d->nodes[i];
            if (!n.children.empty() && n.isExpanded()) d->view->setExpanded(d->model->indexOf(&n), true);
        }
    }
    d->invalidateDisplayed();
    d->view->viewport()->update();
    contentChanged();
}

void ReportGrid::redraw() {
    d->totalsModel->reload();
    d->view->viewport()->update();
    d->totalsView->viewport()->update();
    d->footer->update();
    d->groupBox->update();
    contentChanged();
}

// ---- displayed rows

void ReportGrid::Impl::ensureDisplayed() {
    if (displayedValid) return;
    forgetCuts();
    displayed.clear();
    for (Node& nd : nodes) nd.display = -1;
    std::vector<Node*> stack;
    for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        Node* nd = stack.back();
        stack.pop_back();
        nd->display = int(displayed.size());
        displayed.push_back(nd);
        if (!nd->children.empty() && nd->isExpanded())
            for (auto it = nd->children.rbegin(); it != nd->children.rend(); ++it) stack.push_back(*it);
    }
    displayedValid = true;
}

int ReportGrid::rowCount() const {
    d->ensureDisplayed();
    return int(d->displayed.size());
}

ReportRow ReportGrid::row(int index) const {
    d->ensureDisplayed();
    if (index < 0 || index >= int(d->displayed.size())) pellavo::raise(err::InvalidProcedureCall);
    return ReportRow(const_cast<ReportGrid*>(this), d->displayed[size_t(index)]);
}

ReportRow ReportGrid::rowOfRecord(const ReportRecord* record) const {
    if (!record || !record->m_node) return {};
    return ReportRow(const_cast<ReportGrid*>(this), record->m_node);
}

ReportItem* ReportGrid::itemAt(int rowIndex, int column) const {
    const ReportRecord* rec = row(rowIndex).record();
    return rec ? rec->itemOrNull(column) : nullptr;
}

QString ReportGrid::cellShownText(int rowIndex, int column) const {
    const ReportRow r = row(rowIndex);
    const ReportColumn* c = columnByItemIndex(column);
    if (!c || !r.record() || d->view->isColumnHidden(c->m_position)) return {};
    return d->view->shownText(d->model->indexOf(r.m_node, c->m_position));
}

QString ReportGrid::totalShownText(int totalIndex, int column) const {
    const ReportColumn* c = columnByItemIndex(column);
    if (!c || totalIndex < 0 || totalIndex >= totalRecordCount() || d->totalsView->isColumnHidden(c->m_position))
        return {};
    const QModelIndex index = d->totalsModel->index(totalIndex, c->m_position);
    const ReportItem* item = m_totals[size_t(totalIndex)]->itemOrNull(column);
    if (!item || item->caption().isEmpty()) return {};
    // The cell laid out as the totals' delegate draws it.
    struct View : QTreeView {
        using QTreeView::initViewItemOption;
    };
    struct Options : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    };
    auto* delegate = static_cast<gridimpl::Delegate*>(d->totalsView->itemDelegate());
    QStyleOptionViewItem opt;
    (d->totalsView->*&View::initViewItemOption)(&opt);
    opt.rect = d->totalsView->visualRect(index);
    opt.rect.setWidth(qMax(0, opt.rect.width() - gridimpl::Delegate::buttonsWidth(item)));
    (delegate->*&Options::initStyleOption)(&opt, index);
    opt.widget = d->totalsView;
    return delegate->shownText(opt, index);
}

void ReportGrid::expandAll() {
    {
        // Every row opens: providers give their children first (the rows
        // they add grow the list, so walk it by index), widths measured once.
        const UpdateScope batch(*this);
        for (size_t i = 0; i < d->nodes.size(); ++i) Impl::ensureChildren(&d->nodes[i]);
    }
    for (Node& nd : d->nodes) {
        if (nd.children.empty()) continue;
        if (nd.record) nd.record->m_expanded = true;
        else {
            nd.expanded = true;
            d->collapsedGroups.remove(nd.key());
        }
    }
    d->applyingExpansion = true;
    d->view->expandAll();
    d->applyingExpansion = false;
    d->invalidateDisplayed();
    contentChanged();  // the child rows now shown count for the widths
}

void ReportGrid::collapseAll() {
    for (Node& nd : d->nodes) {
        if (nd.children.empty()) continue;
        if (nd.record) nd.record->m_expanded = false;
        else {
            nd.expanded = false;
            d->collapsedGroups.insert(nd.key());
        }
    }
    d->applyingExpansion = true;
    d->view->collapseAll();
    d->applyingExpansion = false;
    d->invalidateDisplayed();
    contentChanged();  // and the folded ones no longer
}

// ---- selection and focus

void ReportGrid::setMultipleSelection(bool on) {
    m_multiSelect = on;
    d->view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QList<int> ReportGrid::selectedRows() const {
    d->ensureDisplayed();
    QList<int> out;
    const QModelIndexList rows = d->view->selectionModel()->selectedRows();
    for (const QModelIndex& idx : rows) {
        const Node* nd = d->model->node(idx);
        if (nd && nd->display >= 0) out.append(nd->display);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void ReportGrid::clearSelection() { d->view->selectionModel()->clearSelection(); }

int ReportGrid::focusedRow() const {
    const Node* nd = d->model->node(d->view->currentIndex());
    if (!nd) return -1;
    d->ensureDisplayed();
    return nd->display;
}

int ReportGrid::focusedColumn() const {
    const QModelIndex idx = d->view->currentIndex();
    if (!idx.isValid() || idx.column() >= columnCount()) return -1;
    return m_columns[size_t(idx.column())]->m_itemIndex;
}

void ReportGrid::setFocusedRow(int rowIndex, int column) {
    const ReportRow r = row(rowIndex);
    int pos = 0;
    if (column >= 0) {
        if (const ReportColumn* c = columnByItemIndex(column)) pos = c->m_position;
    }
    const QModelIndex idx = d->model->indexOf(r.m_node, pos);
    d->view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
}

// ---- editing

bool ReportGrid::editItem(int rowIndex, int column) {
    const ReportRow r = row(rowIndex);
    const ReportColumn* c = columnByItemIndex(column);
    if (!c || !r.record()) return false;
    // Moving there tells the screen (current cell, selection); one that
    // fills the grid again then leaves no cell to open.
    const QPersistentModelIndex idx = d->model->indexOf(r.m_node, c->m_position);
    if (!(d->model->flags(idx) & Qt::ItemIsEditable)) return false;
    d->view->setCurrentIndex(idx);
    if (!idx.isValid()) return false;
    d->view->scrollTo(idx);
    if (!idx.isValid()) return false;
    d->view->edit(idx);
    return d->view->editing();
}

bool ReportGrid::applyEdit(int rowIndex, int column, const QVariant& value) {
    const ReportRow r = row(rowIndex);
    ReportRecord* rec = r.record();
    ReportItem* it = rec ? rec->itemOrNull(column) : nullptr;
    if (!it) return false;
    ReportValueChange change;
    change.row = rowIndex;
    change.column = column;
    change.record = rec;
    change.item = it;
    change.newValue = value;
    if (m_valueChanging) m_valueChanging(change);
    if (change.cancel) return false;
    it->m_value = change.newValue;
    it->m_valueTextKept = false;
    it->clearCaption();
    d->view->viewport()->update();
    contentChanged();
    emit valueChanged(rowIndex, column);
    return true;
}

// ---- look

void ReportGrid::setShowFooter(bool on) {
    d->showFooter = on;
    d->footer->setVisible(on);
    relayoutColumns();
}

bool ReportGrid::showFooter() const { return d->showFooter; }

void ReportGrid::setShowHeader(bool on) { d->view->header()->setVisible(on); }

void ReportGrid::setPrintFooter(const QString& left, const QString& right) {
    m_printFooterLeft = left;
    m_printFooterRight = right;
}

}  // namespace pellavo::ui

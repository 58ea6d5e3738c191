// Item models over the built rows and over the total records.
#include <QtGui/QBrush>

#include "core/ui/grid/GridInternals.h"

namespace pellavo::ui::gridimpl {

QVariant cellData(const ReportGrid* grid, const ReportColumn* column, const ReportItem* item, int role) {
    switch (role) {
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column->alignment() | Qt::AlignVCenter);
    default:
        break;
    }
    if (!item) return {};
    switch (role) {
    case Qt::DisplayRole:
        return item->shownText();
    case Qt::EditRole:
        return item->value();
    case Qt::DecorationRole:
        if (item->icon() >= 0) return grid->icon(item->icon());
        return {};
    case Qt::CheckStateRole:
        if (item->hasCheckbox()) return item->checked() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::FontRole:
        if (item->bold()) {
            QFont f = grid->font();
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::ForegroundRole: {
        const QColor c = item->textColor();
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    case Qt::BackgroundRole: {
        const QColor c = item->backColor();
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    default:
        return {};
    }
}

// ------------------------------------------------------------------- Model

Node* Model::node(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex Model::indexOf(const Node* node, int column) const {
    if (!node || node == &m_grid->d->root) return {};
    return createIndex(node->row, column, const_cast<Node*>(node));
}

QModelIndex Model::index(int row, int column, const QModelIndex& parent) const {
    const Node* p = parent.isValid() ? node(parent) : &m_grid->d->root;
    if (!p || row < 0 || row >= int(p->children.size()) || column < 0 || column >= m_grid->columnCount())
        return {};
    return createIndex(row, column, p->children[size_t(row)]);
}

QModelIndex Model::parent(const QModelIndex& child) const {
    const Node* n = node(child);
    if (!n || !n->parent || n->parent == &m_grid->d->root) return {};
    return createIndex(n->parent->row, 0, n->parent);
}

int Model::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const Node* p = parent.isValid() ? node(parent) : &m_grid->d->root;
    return p ? int(p->children.size()) : 0;
}

int Model::columnCount(const QModelIndex&) const { return m_grid->columnCount(); }

bool Model::hasChildren(const QModelIndex& parent) const {
    if (parent.column() > 0) return false;
    const Node* p = parent.isValid() ? node(parent) : &m_grid->d->root;
    return p && (!p->children.empty() || p->lazy);
}

bool Model::canFetchMore(const QModelIndex& parent) const {
    if (parent.column() > 0) return false;
    const Node* p = node(parent);
    return p && p->lazy;
}

void Model::fetchMore(const QModelIndex& parent) {
    if (parent.column() > 0) return;
    ReportGrid::Impl::ensureChildren(node(parent));
}

QVariant Model::data(const QModelIndex& index, int role) const {
    const Node* n = node(index);
    if (!n || index.column() >= m_grid->columnCount()) return {};
    if (n->isGroup()) {
        switch (role) {
        case Qt::DisplayRole:
            return ReportItem::shownText(n->caption());
        case Qt::FontRole: {
            QFont f = m_grid->font();
            f.setBold(true);
            return f;
        }
        default:
            return {};
        }
    }
    const ReportColumn* c = m_grid->m_columns[size_t(index.column())].get();
    return cellData(m_grid, c, n->record->itemOrNull(c->itemIndex()), role);
}

bool Model::setData(const QModelIndex& index, const QVariant& value, int role) {
    Node* n = node(index);
    if (!n || n->isGroup() || index.column() >= m_grid->columnCount()) return false;
    const ReportColumn* c = m_grid->m_columns[size_t(index.column())].get();
    ReportItem* item = n->record->itemOrNull(c->itemIndex());
    if (!item) return false;
    m_grid->d->ensureDisplayed();
    const int displayRow = n->display;
    if (role == Qt::CheckStateRole) {
        if (!item->hasCheckbox() || !item->editable()) return false;
        item->setChecked(value.toInt() == Qt::Checked);
        emit dataChanged(index, index, {Qt::CheckStateRole});
        emit m_grid->itemCheck(displayRow, c->itemIndex());
        return true;
    }
    if (role == Qt::EditRole) {
        // Handlers report their own errors; nothing may cross the event loop.
        bool applied = false;
        try {
            applied = m_grid->applyEdit(displayRow, c->itemIndex(), value);
        } catch (const std::exception& e) {
            qWarning("ReportGrid: value change failed: %s", e.what());
        }
        if (applied) emit dataChanged(index, index);
        return applied;
    }
    return false;
}

Qt::ItemFlags Model::flags(const QModelIndex& index) const {
    const Node* n = node(index);
    if (!n) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (n->isGroup() || index.column() >= m_grid->columnCount()) return f;
    const ReportColumn* c = m_grid->m_columns[size_t(index.column())].get();
    const ReportItem* item = n->record->itemOrNull(c->itemIndex());
    if (!item) return f;
    if (m_grid->allowEdit() && c->editable() && item->editable()) f |= Qt::ItemIsEditable;
    if (item->hasCheckbox() && item->editable()) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant Model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_grid->columnCount()) return {};
    const ReportColumn* c = m_grid->m_columns[size_t(section)].get();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return c->caption();
    case Qt::DecorationRole:
        return c->icon() >= 0 ? QVariant(m_grid->icon(c->icon())) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(c->alignment() | Qt::AlignVCenter);
    default:
        return {};
    }
}

// ------------------------------------------------------------- TotalsModel

int TotalsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TotalsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_grid->columnCount();
}

QVariant TotalsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= m_grid->columnCount())
        return {};
    const ReportColumn* c = m_grid->m_columns[size_t(index.column())].get();
    return cellData(m_grid, c, m_rows[size_t(index.row())]->itemOrNull(c->itemIndex()), role);
}

Qt::ItemFlags TotalsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void TotalsModel::reload() {
    beginResetModel();
    m_rows.clear();
    for (auto& r : m_grid->m_totals) m_rows.push_back(r.get());
    endResetModel();
    QTreeView* tv = m_grid->d->totalsView;
    if (!tv) return;
    if (m_rows.empty()) {
        tv->hide();
        return;
    }
    int rowHeight = tv->sizeHintForRow(0);
    if (rowHeight <= 0) rowHeight = tv->fontMetrics().height() + 6;
    // Every total row while the grid has the room, at least the first: the
    // totals take their room from the grid's own, never more, so a grid of
    // many totals scrolls them rather than grow its window.
    const int frame = 2 * tv->frameWidth();
    tv->setMinimumHeight(rowHeight + frame);
    tv->setMaximumHeight(rowHeight * int(m_rows.size()) + frame);
    tv->show();
}

}  // namespace pellavo::ui::gridimpl

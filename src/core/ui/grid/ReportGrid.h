// The report grid: columns, records of items (with child records), a separate
// collection of total records, and the rows the grid displays, rebuilt from
// the records by populate() with sorting and grouping.
//
// Vocabulary
// - Column: added by item index; it shows item <itemIndex> of every record.
//   Columns keep the order in which they were added ("position", 0-based);
//   the user may drag them to another display position.
// - Record: a list of items by index; may own child records, shown under the
//   tree column in their own order (sorting orders top-level records only).
//   Records change the displayed rows only at populate(); a removed record
//   stays alive for the rows that still show it until then.
// - Row: one displayed line: a record row or a group row. row(i) counts only
//   the rows whose parents are expanded, hidden records and records rejected
//   by the filter text excluded; a bad index raises VbError 5.
//   A ReportRow handle is valid until the next populate()/clearRecords().
// - Total records: a second record collection drawn in a fixed area under the
//   rows (never sorted, grouped or filtered), above the footer row.
//
// Events carry the displayed row index and the column's ITEM index.
// In-place editing needs allowEdit(), the column's editable flag (off by
// default) and the item's (on by default); a check box toggles whenever its
// item is editable. rowDoubleClick is raised for group rows too; itemClick
// only for record rows.
//
// Keys in the in-place editor, the same in every grid:
// - Enter commits the value and closes the editor; the key's release then
//   reaches the grid (keyUp), where a screen may open the next cell itself.
// - Tab commits and opens the next cell that takes typing along the row, in
//   the order the columns are shown (read-only cells, hidden columns and
//   cells with a check box passed over); after the row's last such cell, the
//   first of the next row that has one. Shift+Tab does the mirror. At the
//   grid's last (first) such cell the editor only closes, leaving that cell
//   current. The row reached becomes the selected row.
// - Escape drops what was typed. With the cell's drop-down list open it
//   closes the list only; the next Escape closes the editor.
// A cell's drop-down list opens as wide as its longest entry, within the
// free area of the screen the grid is on.
// With no editor open, Tab leaves the grid for the next control.
#pragma once
#include <QtCore/QHash>
#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

class QPrinter;
class QTreeView;

namespace pellavo::ui {

class ReportGrid;
class ReportRecord;
namespace gridimpl {
struct Node;
class Model;
class TotalsModel;
class View;
class Delegate;
class FooterBar;
class GroupBox;
class Header;
}  // namespace gridimpl

// VB colour numbers hold red in the low byte, then green, then blue
// (255 = red, 16777215 = white). A negative number gives an invalid colour.
QColor colorFromBgr(qint64 bgr);
qint64 bgrFromColor(const QColor& color);

// Reason codes of columnArrangementChanged().
namespace reportreason {
constexpr int ColumnMoved = 4097;     // the user dragged a column to another place
constexpr int ColumnGrouped = 4098;   // a column joined the grouping
constexpr int ColumnUngrouped = 4099; // a column left the grouping
}  // namespace reportreason

// A small push button drawn at the right edge of a cell.
struct ReportItemButton {
    int icon = -1;   // icon id of the grid's icon set
    int width = 22;  // pixels
    QString caption;
    QVariant tag;
};

// An entry of a column's drop-down list.
struct ReportChoice {
    QString caption;
    QVariant data;
};

class ReportItem {
public:
    int index() const { return m_index; }
    ReportRecord* record() const { return m_record; }

    // Value and shown text. The text follows the value until setCaption();
    // an in-place edit sets the value and makes the text follow it again.
    const QVariant& value() const { return m_value; }
    void setValue(const QVariant& value) {
        m_value = value;
        m_valueTextKept = false;
    }
    QString caption() const;
    void setCaption(const QString& caption);
    // The text the cell shows and is measured by: the caption, cut after
    // kShownChars characters with "…" (shaping a text of millions of
    // characters to paint or measure it takes seconds and gigabytes, and no
    // column shows more). The caption and the value stay whole for what
    // reads them: export, print, totals, drill-down.
    static constexpr int kShownChars = 1000;
    QString shownText() const { return shownText(caption()); }
    static QString shownText(const QString& text);
    bool hasCaption() const { return m_hasCaption; }
    void clearCaption();

    // Key used for sorting and for ordering groups; the value when not set.
    QVariant sortKey() const;
    void setSortKey(const QVariant& key);

    bool bold() const { return m_bold; }
    void setBold(bool bold) { m_bold = bold; }
    // Invalid colour = the grid's own colour.
    QColor textColor() const;
    void setTextColor(const QColor& color);
    void setTextColorBgr(qint64 bgr) { setTextColor(colorFromBgr(bgr)); }
    QColor backColor() const;
    void setBackColor(const QColor& color);
    void setBackColorBgr(qint64 bgr) { setBackColor(colorFromBgr(bgr)); }

    int icon() const { return m_extra ? m_extra->icon : -1; }  // -1 none
    void setIcon(int iconId) {
        if (iconId >= 0 || m_extra) extra().icon = iconId;
    }

    bool hasCheckbox() const { return m_hasCheckbox; }
    void setHasCheckbox(bool on) { m_hasCheckbox = on; }
    bool checked() const { return m_checked; }
    void setChecked(bool on) { m_checked = on; }

    // In-place edit needs the grid's allowEdit, the column's and this flag.
    bool editable() const { return m_editable; }
    void setEditable(bool on) { m_editable = on; }

    int buttonCount() const;
    const ReportItemButton& button(int i) const;  // bad index raises 9
    int addButton(int iconId, int width = 22);     // returns the button's index
    void clearButtons();

    QVariant tag() const;
    void setTag(const QVariant& tag);

private:
    friend class ReportRecord;
    friend class ReportGrid;
    // What few cells carry, apart: a grid holds up to a million rows of
    // cells, each of which costs its size (88 bytes, an allocation of 96).
    struct Extra {
        QVariant sortKey;
        QVariant tag;
        std::vector<ReportItemButton> buttons;
        int icon = -1;
        bool hasSortKey = false;
    };
    Extra& extra();

    QVariant m_value;
    // The caption set, or else the value's text once worked out.
    mutable QString m_caption;
    std::unique_ptr<Extra> m_extra;
    ReportRecord* m_record = nullptr;
    // 0 = the grid's own colour (a colour set keeps its opaque alpha).
    QRgb m_textColor = 0;
    QRgb m_backColor = 0;
    int m_index = 0;
    bool m_hasCaption : 1 = false;
    mutable bool m_valueTextKept : 1 = false;
    bool m_bold : 1 = false;
    bool m_hasCheckbox : 1 = false;
    bool m_checked : 1 = false;
    bool m_editable : 1 = true;
};

class ReportRecord {
public:
    explicit ReportRecord(ReportGrid* grid, ReportRecord* parent = nullptr);
    ~ReportRecord();
    ReportRecord(const ReportRecord&) = delete;
    ReportRecord& operator=(const ReportRecord&) = delete;

    ReportGrid* grid() const { return m_grid; }
    ReportRecord* parentRecord() const { return m_parent; }
    // Position among its siblings (top-level records, children or total records).
    int index() const;
    bool isTotalRecord() const { return m_total; }

    int itemCount() const { return static_cast<int>(m_items.size()); }
    // Item by index; a bad index raises 9.
    ReportItem* item(int index) const;
    // Item by index or nullptr.
    ReportItem* itemOrNull(int index) const;
    ReportItem* addItem(const QVariant& value = {});
    void addItems(const QVariantList& values);
    // Shown text of an item, "" when the record has no such item.
    QString text(int index) const;

    bool visible() const { return m_visible; }
    void setVisible(bool on) { m_visible = on; }
    // Expanded state of its row; kept across populate().
    bool expanded() const { return m_expanded; }
    void setExpanded(bool on);

    QVariant tag() const { return m_extra ? m_extra->tag : QVariant(); }
    void setTag(const QVariant& tag) { extra().tag = tag; }

    // Child records. A record may take its children on first need from a
    // provider instead: the provider adds them (addChild) once, when the row
    // is first expanded or anything asks for the children (childCount(),
    // child(), expandAll, the rows of a record row). Until then the row shows
    // its expand button and the children cost nothing. Column widths are
    // measured from the children once they are there and shown.
    using ChildrenProvider = std::function<void(ReportRecord&)>;
    void setChildrenProvider(ChildrenProvider provider);
    // True when it has children or a provider that has not given them yet.
    bool hasChildren() const { return !m_children.empty() || childrenPending(); }
    bool childrenPending() const { return m_extra && m_extra->provider; }
    // Calls a pending provider (once); nothing else otherwise.
    void ensureChildren() const;
    int childCount() const {
        ensureChildren();
        return static_cast<int>(m_children.size());
    }
    ReportRecord* child(int i) const;  // bad index raises 9
    ReportRecord* addChild(const QVariantList& values = {});
    ReportRecord* insertChild(int index, const QVariantList& values = {});
    void removeChild(int index);
    void clearChildren();

private:
    friend class ReportGrid;
    friend class ReportRow;
    friend class gridimpl::Model;
    ReportGrid* m_grid;
    ReportRecord* m_parent;
    std::vector<std::unique_ptr<ReportItem>> m_items;
    std::vector<std::unique_ptr<ReportRecord>> m_children;
    // What few records carry, apart: a grid holds up to a million records.
    struct Extra {
        ChildrenProvider provider;
        QVariant tag;
    };
    Extra& extra() {
        if (!m_extra) m_extra = std::make_unique<Extra>();
        return *m_extra;
    }
    std::unique_ptr<Extra> m_extra;
    gridimpl::Node* m_node = nullptr;  // its row while built
    int m_index = 0;  // kept up to date by the owning collection
    bool m_visible = true;
    bool m_expanded = false;
    bool m_total = false;
};

class ReportColumn {
public:
    int itemIndex() const { return m_itemIndex; }
    int position() const { return m_position; }  // order of addition
    ReportGrid* grid() const { return m_grid; }

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    int width() const { return m_width; }
    void setWidth(int width);
    bool resizable() const { return m_resizable; }
    void setResizable(bool on);
    // Widths are in the grid's own units (pixels at the normal font size).
    // Auto-size columns share the width the others leave, in proportion to
    // their widths, again on every resize. No column with a width is made
    // narrower than its widest cell or its caption (the cells of the rows
    // shown: the child rows of a folded record count once it unfolds); the
    // grid scrolls sideways when the columns need more room than it has
    // (unless it fits its columns to its width, see
    // ReportGrid::setFitColumnsToWidth). A column of fixed width that carries the tree keeps that width for its
    // cells: the indentation of its top-level rows (grouping levels, and
    // the arrows' room when records have child rows) comes on top. A width
    // the user drags stays
    // while the grid lives (columns added again with the same item index
    // and caption keep it).
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    bool visible() const { return m_visible; }
    void setVisible(bool on);
    bool editable() const { return m_editable; }  // false by default
    void setEditable(bool on) { m_editable = on; }
    bool sortable() const { return m_sortable; }
    void setSortable(bool on) { m_sortable = on; }
    bool groupable() const { return m_groupable; }
    void setGroupable(bool on) { m_groupable = on; }
    int icon() const { return m_icon; }  // header icon id, -1 none
    void setIcon(int iconId);
    QVariant tag() const { return m_tag; }
    void setTag(const QVariant& tag) { m_tag = tag; }

    QString footerText() const { return m_footerText; }
    void setFooterText(const QString& text);
    Qt::Alignment footerAlignment() const { return m_footerAlignment; }
    void setFooterAlignment(Qt::Alignment alignment);

    // The column that carries the expand buttons of records with children.
    bool isTreeColumn() const;
    void setTreeColumn(bool on);

    // Display position among all columns (hidden ones included), from 0.
    int displayPosition() const;
    void setDisplayPosition(int position);

    // Sort direction, used when it is a sort or grouping column.
    bool sortAscending() const { return m_sortAscending; }
    void setSortAscending(bool on) { m_sortAscending = on; }

    // Drop-down list of the in-place editor. choicesOnly: typed text that is
    // no entry's caption is refused.
    const std::vector<ReportChoice>& choices() const { return m_choices; }
    void addChoice(const QString& caption, const QVariant& data = {});
    void clearChoices() { m_choices.clear(); }
    bool choicesOnly() const { return m_choicesOnly; }
    void setChoicesOnly(bool on) { m_choicesOnly = on; }
    // Index of the entry with that caption, -1 when none.
    int findChoice(const QString& caption) const;

private:
    friend class ReportGrid;
    ReportColumn(ReportGrid* grid, int itemIndex, const QString& caption, int width, bool resizable);
    ReportGrid* m_grid;
    QString m_caption;
    QString m_footerText;
    QVariant m_tag;
    std::vector<ReportChoice> m_choices;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment m_footerAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    int m_itemIndex;
    int m_position = 0;
    int m_width;
    int m_userWidth = -1;  // pixels the user gave it, -1 none
    int m_icon = -1;
    bool m_resizable;
    bool m_autoSize = true;
    bool m_visible = true;
    bool m_editable = false;
    bool m_sortable = true;
    bool m_groupable = true;
    bool m_sortAscending = true;
    bool m_choicesOnly = false;
};

// Handle on a displayed row (or on a child of a folded row); valid until the
// next populate(). A default-constructed handle is null.
class ReportRow {
public:
    ReportRow() = default;
    bool isNull() const { return m_node == nullptr; }
    // Position among the displayed rows; -1 when a folded parent hides it.
    int index() const;
    ReportRecord* record() const;  // nullptr for group rows
    bool isGroupRow() const;
    QString groupCaption() const;  // "" for record rows
    QVariant groupValue() const;   // the grouped column's value of the group
    int groupLevel() const;        // 0 for the outermost grouping; -1 record rows
    bool expanded() const;
    void setExpanded(bool on);
    bool hasChildren() const;
    // Children of the row, displayed or not (group rows: their groups or
    // records; record rows: their child records).
    int childCount() const;
    ReportRow child(int i) const;  // bad index raises 5
    ReportRow parentRow() const;
    int depth() const;  // 0 for top-level rows
    bool selected() const;
    void setSelected(bool on);
    // Shown text of the row's item under a column (by item index); "" for
    // group rows and missing items.
    QString text(int itemIndex) const;

    bool operator==(const ReportRow& other) const { return m_node == other.m_node; }

private:
    friend class ReportGrid;
    friend class ReportRecord;
    ReportRow(ReportGrid* grid, gridimpl::Node* node) : m_grid(grid), m_node(node) {}
    ReportGrid* m_grid = nullptr;
    gridimpl::Node* m_node = nullptr;
};

// Argument of the value-changing handler. The handler may rewrite newValue
// or set cancel; the grid then stores newValue unless cancelled.
struct ReportValueChange {
    int row = -1;     // displayed row index
    int column = -1;  // item index
    ReportRecord* record = nullptr;
    ReportItem* item = nullptr;
    QVariant newValue;
    bool cancel = false;
};

// Where a printout put the grid's shown columns, in display order: each
// one's caption and its left and right edges in points from the sheet's
// left edge; and the type size of its rows. A printout can be checked
// against the text positions of the pages it wrote.
struct PrintedColumn {
    QString caption;
    int itemIndex = -1;
    double left = 0;
    double right = 0;
};
struct PrintLayout {
    double pointSize = 0;
    std::vector<PrintedColumn> columns;
};

class ReportGrid : public QWidget {
    Q_OBJECT
public:
    explicit ReportGrid(QWidget* parent = nullptr);
    ~ReportGrid() override;

    // ---- Icons (the screen's image manager): id -> icon.
    void setIcons(const QHash<int, QIcon>& icons);
    void setIcon(int id, const QIcon& icon);
    QIcon icon(int id) const;
    void clearIcons();

    // ---- Columns
    ReportColumn* addColumn(int itemIndex, const QString& caption, int width = 100, bool resizable = true);
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    ReportColumn* column(int position) const;           // bad position raises 9
    ReportColumn* columnByItemIndex(int itemIndex) const;  // nullptr when none
    ReportColumn* findColumn(const QString& caption) const;  // first of that caption or nullptr
    void removeColumn(int position);
    void clearColumns();  // also empties the sort and group columns
    ReportColumn* treeColumn() const;
    // Column changes made between beginUpdate() and endUpdate() (pairs nest)
    // reach the view once, at the outermost endUpdate(): one reset of the
    // rows and one layout of the widths however many columns were added,
    // removed or changed. populate() and the display positions apply what
    // is pending first.
    void beginUpdate();
    void endUpdate();
    class UpdateScope {
    public:
        explicit UpdateScope(ReportGrid& grid) : m_grid(grid) { grid.beginUpdate(); }
        ~UpdateScope() { m_grid.endUpdate(); }
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;

    private:
        ReportGrid& m_grid;
    };

    // ---- Records
    ReportRecord* addRecord(const QVariantList& values = {});
    ReportRecord* insertRecord(int index, const QVariantList& values = {});
    int recordCount() const { return static_cast<int>(m_records.size()); }
    ReportRecord* record(int index) const;  // bad index raises 9
    // Removes a top-level record by index (9 when bad), or any record (child
    // records too). The displayed rows are rebuilt at once.
    void removeRecord(int index);
    void removeRecord(ReportRecord* record);
    void clearRecords();

    // ---- Total records (fixed area under the rows)
    ReportRecord* addTotalRecord(const QVariantList& values = {});
    int totalRecordCount() const { return static_cast<int>(m_totals.size()); }
    ReportRecord* totalRecord(int index) const;  // bad index raises 9
    void removeTotalRecord(int index);
    void clearTotalRecords();

    // ---- Sorting, grouping, filtering (take effect at populate())
    void clearSortColumns();
    void addSortColumn(ReportColumn* column, bool ascending = true);
    int sortColumnCount() const { return static_cast<int>(m_sortColumns.size()); }
    ReportColumn* sortColumn(int i) const;  // bad index raises 9
    // Sorts by one column and populates (a header click does the same).
    void sortBy(ReportColumn* column, bool ascending = true);

    void clearGroupColumns();
    void addGroupColumn(ReportColumn* column);  // outermost first; no event raised
    void removeGroupColumn(ReportColumn* column);
    int groupColumnCount() const { return static_cast<int>(m_groupColumns.size()); }
    ReportColumn* groupColumn(int i) const;  // bad index raises 9
    // Group caption pattern: %1 column caption, %2 value text, %3 records in
    // the group. Default "%1: %2".
    void setGroupCaptionFormat(const QString& pattern);
    QString groupCaptionFormat() const { return m_groupFormat; }
    // Whether the user may group (drag a header to the group box, header menu).
    void setAllowUserGrouping(bool on);
    bool allowUserGrouping() const { return m_allowUserGrouping; }
    void setShowGroupBox(bool on);
    bool showGroupBox() const;
    // The header's right-click menu (group, ungroup, sort, group box). Turn
    // it off on screens that pop their own menu on the right button.
    void setHeaderMenuEnabled(bool on);

    // Records are shown when some visible column's text contains the filter
    // text (case-insensitive); empty = all.
    void setFilterText(const QString& text);
    QString filterText() const { return m_filterText; }

    // Rebuilds the displayed rows from the records; redraw() only repaints.
    void populate();
    void redraw();

    // ---- Displayed rows
    int rowCount() const;
    ReportRow row(int index) const;  // bad index raises 5
    ReportRow rowOfRecord(const ReportRecord* record) const;  // null when not built
    // Item of a displayed row under a column (item index); nullptr for group rows.
    ReportItem* itemAt(int row, int column) const;
    // The text a displayed row's cell under a column (item index) shows: its
    // text, or the text cut to the cell's room as it is painted; "" for
    // group rows, missing items and hidden columns. A bad row raises 5.
    QString cellShownText(int row, int column) const;
    // The text a total row's cell under a column (item index) shows.
    QString totalShownText(int totalIndex, int column) const;
    void expandAll();
    void collapseAll();

    // ---- Selection and focus
    void setMultipleSelection(bool on);
    bool multipleSelection() const { return m_multiSelect; }
    QList<int> selectedRows() const;  // displayed indexes, ascending
    void clearSelection();
    int focusedRow() const;  // -1 when none
    int focusedColumn() const;  // item index, -1 when none
    void setFocusedRow(int row, int column = -1);  // bad row raises 5

    // ---- Editing
    void setAllowEdit(bool on) { m_allowEdit = on; }
    bool allowEdit() const { return m_allowEdit; }
    // Opens the in-place editor on a displayed row and column (item index);
    // returns false when the cell is not editable. A bad row raises 5.
    bool editItem(int row, int column);
    // Applies a value as an in-place edit would (valueChanging, then store
    // and valueChanged); returns false when cancelled.
    bool applyEdit(int row, int column, const QVariant& value);
    using ValueChangingHandler = std::function<void(ReportValueChange&)>;
    void setValueChangingHandler(ValueChangingHandler handler) { m_valueChanging = std::move(handler); }

    // ---- Look
    void setShowFooter(bool on);
    bool showFooter() const;
    void setShowHeader(bool on);
    void setAutoColumnSizing(bool on);
    bool autoColumnSizing() const { return m_autoColumnSizing; }
    // Keeps the columns inside the grid's width, without a sideways scroll
    // bar, when their cells need more room than it has: the auto-size
    // columns then share the room in proportion to their widths, each
    // between its widest cell and the least it must keep (its caption
    // whole, its footer text, the buttons, check boxes, icons and tree
    // indentation of its cells, and its short texts: numbers, dates and
    // texts of up to kWholeChars characters stay whole); a column
    // whose share holds its widest cell gets just that, and the names
    // longer than their column are cut. The grid scrolls sideways only when
    // even those leasts need more room than it has. While the cells fit,
    // the columns share the room as usual.
    // Such a grid asks its layout for at least those leasts, with room for
    // a vertical scroll bar, as its least width (minimumSizeHint).
    void setFitColumnsToWidth(bool on);
    static constexpr int kWholeChars = 12;
    bool fitColumnsToWidth() const { return m_fitColumns; }
    QSize minimumSizeHint() const override;
    // Where a text too long for its cell is cut: at its end (the default),
    // or in its middle, so that names that begin alike still read apart.
    // Whichever way, two different texts of a column's displayed rows never
    // read alike once cut, however many rows it shows (see
    // core/ui/controls/NameCut.h: a cut shows the part of its name no other
    // name of the column holds), nor two texts of its total rows; a cut cell
    // shows its whole text as a tooltip. A column of more than a few hundred
    // names whose width is changing keeps the cuts that still fit and cuts
    // its names apart again once its width has stayed put for a moment
    // (setCutSettleDelay, 250 ms); a smaller one is cut again at each width.
    void setTextElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode textElideMode() const;
    void setCutSettleDelay(int ms);
    // Headings on two lines (off by default). A caption longer than its
    // column breaks at a space onto a second line, split where its longer
    // line is the shortest, and the header is two lines high while some
    // heading takes two. Such a column needs room for its caption on two
    // lines only; a column typed in (editable) or whose cells carry a check
    // box or a button keeps its caption whole on one line. A caption that
    // two lines do not hold (one word longer than its column, or a grid that
    // fits its columns to its width with too little room: it may then cut
    // such captions down to their first letters before it scrolls sideways)
    // ends in "…"; every heading shows its whole caption as a tooltip.
    void setWrapHeadings(bool on);
    bool wrapHeadings() const;
    // With wrapping headings, the captions of the columns typed in or
    // ticked or pressed may take two lines too (off by default); they are
    // cut only as the others are, by a grid that fits its columns to its
    // width with too little room, before it scrolls sideways.
    void setWrapTypedHeadings(bool on);
    bool wrapTypedHeadings() const;
    // Whether a column's heading (by position) shows its whole caption, on
    // one line or, wrapping, on two. True for hidden and captionless ones.
    bool headingShownWhole(int position) const;

    // ---- Printing
    void setPrintHeader(const QString& text) { m_printHeader = text; }
    QString printHeader() const { return m_printHeader; }
    void setPrintHeaderFont(const QFont& font) { m_printHeaderFont = font; }
    QFont printHeaderFont() const { return m_printHeaderFont; }  // bold 12 pt by default
    void setPrintFooter(const QString& left, const QString& right = {});
    QString printFooterLeft() const { return m_printFooterLeft; }
    QString printFooterRight() const { return m_printFooterRight; }
    void setPrintLandscape(bool on) { m_printLandscape = on; }
    bool printLandscape() const { return m_printLandscape; }
    // Draws the grid on a printer already set up: header, the displayed rows
    // with page breaks, total rows and footer row, columns scaled to the page.
    // Where the columns went is left in *layout when given.
    void print(QPrinter* printer, PrintLayout* layout = nullptr) const;
    bool printToPdf(const QString& path, PrintLayout* layout = nullptr) const;
    void printPreview(QWidget* parent = nullptr);

    QTreeView* view() const;

    struct Impl;  // private implementation

signals:
    void valueChanged(int row, int column);
    void itemCheck(int row, int column);
    void itemButtonClick(int row, int column, int button);
    void beginEdit(int row, int column);
    void rowDoubleClick(int row, int column);
    void itemClick(int row, int column);  // a press on a cell (before mouseDown)
    void columnClick(int column);         // a press on a header section (before mouseDown)
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    void keyUp(int key, Qt::KeyboardModifiers modifiers);
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void focusChanged(int row, int column);
    void selectionChanged();
    // User changes of the columns (reasons in reportreason); never raised by
    // calls from code.
    void columnArrangementChanged(int column, int reason);
    void columnGrouped(int column);
    void rowExpanded(int row, bool expanded);

protected:
    // A new type: the columns are measured again and their names cut again.
    void changeEvent(QEvent* event) override;

private:
    friend class ReportItem;
    friend class ReportRecord;
    friend class ReportColumn;
    friend class ReportRow;
    friend class gridimpl::Model;
    friend class gridimpl::TotalsModel;
    friend class gridimpl::View;
    friend class gridimpl::Delegate;
    friend class gridimpl::FooterBar;
    friend class gridimpl::GroupBox;
    friend class gridimpl::Header;

    void columnsChanged();
    // A column's look changed; cells: its cells may measure otherwise now
    // (shown or hidden, tree column), not only its heading.
    void columnLookChanged(ReportColumn* column, bool cells = true);
    void applyColumnLook(ReportColumn* column);
    void applyPending();
    void recordRemoved();
    void itemChangedInTotals();
    void renumber(std::vector<std::unique_ptr<ReportRecord>>& list, int from);
    // Rows of a record's child records (and theirs), built under its row.
    void addChildNodes(gridimpl::Node* node, const std::function<gridimpl::Node*(gridimpl::Node*)>& addNode);
    // A built row whose record's provider just gave its children.
    void childrenArrived(ReportRecord* record);
    void userGroup(ReportColumn* column);
    void userUngroup(ReportColumn* column);
    void userSort(ReportColumn* column);
    void relayoutColumns();
    // Sets one of the headings' flags and lays the columns out again.
    void setHeadingsFlag(bool& flag, bool on);
    void contentChanged();
    void measureContent();
    // Widest cell (widest) and least with cut texts (floors) of each column
    // (by position) over the rows shown: the records and total records with
    // the child rows of unfolded records (under null), or the child rows of
    // one record as they show while it is unfolded.
    void measureCells(const ReportRecord* under, std::vector<int>& widest, std::vector<int>& floors);
    // A record was unfolded or folded: its child rows count for the widths
    // while they show, and only then.
    void childRowsShown(const ReportRecord* record);
    // Narrowest width of each column (by position): cells, footer, caption.
    // With cutTexts, the narrowest it may be when the texts of its cells
    // may be cut: their buttons, check boxes, icons and indentation, the
    // footer and the caption; with cutCaptions too, a caption that wraps
    // may be cut down to its first letters.
    std::vector<int> leastWidths(bool cutTexts = false, bool cutCaptions = false) const;
    // Indentation of the top-level record rows under the tree column.
    int rootIndentation() const;
    // The text a record cell under a column (by position) shows in a room
    // of that many pixels when it does not fit: cut as the grid cuts, and
    // never alike the cut text of another text of the column's displayed
    // rows.
    QString cutCellText(int position, const QString& text, const QFont& font, int room) const;
    // The same for a text of the total rows, among the total rows' texts.
    QString cutTotalText(int position, const QString& text, const QFont& font, int room) const;
    void userResized(ReportColumn* column, int size);

    std::vector<std::unique_ptr<ReportColumn>> m_columns;
    std::vector<std::unique_ptr<ReportRecord>> m_records;
    std::vector<std::unique_ptr<ReportRecord>> m_totals;
    std::vector<ReportColumn*> m_sortColumns;
    std::vector<ReportColumn*> m_groupColumns;
    QHash<int, QIcon> m_icons;
    QString m_groupFormat = QStringLiteral("%1: %2");
    QString m_filterText;
    QString m_printHeader;
    QString m_printFooterLeft;
    QString m_printFooterRight;
    QFont m_printHeaderFont;
    ValueChangingHandler m_valueChanging;
    std::unique_ptr<Impl> d;
    bool m_allowEdit = true;
    bool m_allowUserGrouping = true;
    bool m_multiSelect = false;
    bool m_autoColumnSizing = true;
    bool m_fitColumns = false;
    bool m_printLandscape = false;
};

}  // namespace pellavo::ui

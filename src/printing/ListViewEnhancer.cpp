/*
 * Attaches to a tree view, puts its own header and item delegate in place, and filters the events
 * of the viewport. A mouse-down there records the last hit cell, and opening, loading and
 * committing work on that cell, not on the view's current index. Opening runs from the enhancer
 * through the view to the delegate, which hands the new line editor back before its text is
 * loaded; keys and loss of focus return through the delegate's event filter. The header tracks hot
 * and pressed state by itself and reports to the enhancer just when the mouse leaves.
 */
#include "printing/ListViewEnhancer.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeView>
#include <cmath>

#include "core/ui/FormHelpers.h"
#include "core/ui/grid/ReportGrid.h"

namespace pellavo::printing {

namespace {

int nearest(double v) {
    return int(std::lrint(v));
}

// A model may give the decoration as an icon, a pixmap or an image. Other types, a colour for
// instance, end as a null icon, which callers detect with isNull().
QIcon headerIcon(const QAbstractItemModel* model, int section) {
    const QVariant d = model->headerData(section, Qt::Horizontal, Qt::DecorationRole);
    if (d.typeId() == QMetaType::QIcon) return d.value<QIcon>();
    if (d.typeId() == QMetaType::QPixmap) return QIcon(d.value<QPixmap>());
    if (d.typeId() == QMetaType::QImage) return QIcon(QPixmap::fromImage(d.value<QImage>()));
    return {};
}

// Header item placement: 0 and 4 left, 5 centred, 6 right without an icon;
// 1 left, 2 centred, 3 right with one.
int placementOf(const QAbstractItemModel* model, int section, bool icon) {
    // A model that sets no alignment is kept apart from one that asks for left, but paintEvent
    // draws 0 and 4 alike through its default case. Right is tested before centre, so it wins if
    // both bits are set.
    const QVariant align = model->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole);
    if (!align.isValid()) return icon ? 1 : 0;
    const int h = align.toInt() & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignRight) return icon ? 3 : 6;
    if (h & Qt::AlignHCenter) return icon ? 2 : 5;
    return icon ? 1 : 4;
}

// The cut to 31 comes first, then the text ends at the first NUL character, so "abc", NUL, "def"
// gives "abc".
QString headerCaption(const QAbstractItemModel* model, int section) {
    QString caption = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString().left(31);
    const qsizetype nul = caption.indexOf(QChar(0));
    return nul >= 0 ? caption.left(nul) : caption;
}

}  // namespace

// Drops characters from the end one at a time and measures again until text and dots fit together.
// With 50 available and dots 9 wide, a text of width 60 is shortened until it measures 41 or less.
QString FitText(const QFontMetrics& metrics, QString text, int available) {
    const int dots = metrics.horizontalAdvance(QStringLiteral("..."));
    int width = metrics.horizontalAdvance(text);
    if (width <= available) return text;
    for (;;) {
        if (width <= available - dots) return text + QStringLiteral("...");
        // This also ends the loop when the available width is negative, as in a very narrow
        // column, where even an empty text would not fit.
        if (text.size() <= 1) return {};
        text.chop(1);
        width = metrics.horizontalAdvance(text);
    }
}

// ---- SkinHeaderView

SkinHeaderView::SkinHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // Without tracking, move events arrive just while a button is held, and the hot column could
    // not follow a free mouse.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setSectionsClickable(true);
    setHighlightSections(false);
}

void SkinHeaderView::setSkin(const QImage& skin) {
    m_skin = skin;
    // A strip 90 wide gives slices of 10. A null image gives 0, which makes paintEvent use the
    // palette's button colour and drawSlice draw nothing.
    m_sliceWidth = nearest(skin.width() / 9.0);
    // The header's font follows the skin's height, and the header with it.
    QFont f = font();
    // A skin 24 high gives 20 pixel text. The floor of 1 covers a height of exactly 4, because Qt
    // does not accept a pixel size of 0.
    f.setPixelSize(std::max(1, std::abs(skin.height() - 4)));
    setFont(f);
    // The size hint depends on the skin's height, so the layout must be told to ask for it again.
    updateGeometry();
    viewport()->update();
}

QSize SkinHeaderView::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    if (!m_skin.isNull()) size.setHeight(m_skin.height());
    return size;
}

// The target width can be negative: the middle part of a hot column 10 wide with slices of 6 comes
// to -2, and is skipped here.
void SkinHeaderView::drawSlice(QPainter& p, int slice, const QRect& target) const {
    if (m_skin.isNull() || m_sliceWidth <= 0 || target.width() <= 0) return;
    p.drawImage(target, m_skin, QRect(slice * m_sliceWidth, 0, m_sliceWidth, m_skin.height()));
}

// Repaints the whole viewport on each call: background first, then the visible sections by logical
// index. The edge slices of a section go on last, so they cover a caption or icon that reaches
// into them.
void SkinHeaderView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const int PR = viewport()->width();
    const int PB = viewport()->height();
    if (!m_skin.isNull() && m_sliceWidth > 0)
        p.drawImage(QRect(0, 0, PR, PB), m_skin, QRect(1, 0, m_sliceWidth, m_skin.height()));
    else
        p.fillRect(QRect(0, 0, PR, PB), palette().button());
    const QAbstractItemModel* m = model();
    if (!m) return;

    // One icon in any section, hidden ones included, sets the icon size for the whole header.
    // Without one, c and cy stay 0 and drop out of the sums below.
    bool anyIcon = false;
    for (int i = 0; i < count() && !anyIcon; ++i) anyIcon = !headerIcon(m, i).isNull();
    const int side = anyIcon ? style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) : 0;
    const int c = side;
    const int cy = side;

    QFont surfaceFont;
    if (m_systemFont) {
        surfaceFont = QApplication::font();
        surfaceFont.setBold(true);
    } else {
        surfaceFont.setPixelSize(14);
        surfaceFont.setWeight(QFont::Normal);
    }
    p.setFont(surfaceFont);
    const QFontMetrics surface(surfaceFont);
    // Two sets of metrics are in play: surface belongs to the font in the painter and places the
    // text, while own belongs to the header's font and decides where FitText cuts.
    const QFontMetrics own(font());
    const int S = m_sliceWidth;

    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i)) continue;
        const int L = sectionViewportPosition(i);
        const int W = sectionSize(i);
        const int R = L + W;
        const int B = PB;
        const QIcon icon = headerIcon(m, i);
        bool withIcon = !icon.isNull();
        const int placement = placementOf(m, i, withIcon);
        // The 18 is a margin of 9 on each side. A column 100 wide with a 16 pixel icon leaves 66
        // for the caption.
        const int available = W - 18 - (withIcon ? c : 0);
        const QString caption = FitText(own, headerCaption(m, i), available);
        const int tw = surface.horizontalAdvance(caption);
        const int th = surface.height();

        // These starting values serve placements 0 and 4, which have no case of their own below.
        int textX = L + 9;
        int iconX = L + 9;
        switch (placement) {
        case 1:
            if (m_iconRight) {
                iconX = L + tw + 9;
                textX = L + 9;
            } else {
                // Margin 9, icon, gap 9: with L 0 and c 16 the icon sits at 9 and the text at 34.
                textX = L + c + 18;
                iconX = L + 9;
            }
            break;
        case 2:
            // With W 200, L 0, tw 60 and c 16, an icon on the right puts the text at 61 and the
            // icon at 121, where the text ends. An icon on the left puts the text at 77 and the
            // icon at 52.
            if (m_iconRight) {
                iconX = nearest(W / 2.0 + L + tw / 2.0 - 9);
                textX = nearest(W / 2.0 + L - tw / 2.0 - 9);
            } else {
                textX = nearest(W / 2.0 + L - tw / 2.0 + c - 9);
                iconX = textX - c - 9;
            }
            break;
        case 3:
            // With R 200, tw 60 and c 16, an icon on the right sits at 175 with the text at 115.
            // An icon on the left sits at 106 with the text at 131.
            if (m_iconRight) {
                iconX = R - c - 9;
                textX = R - tw - c - 9;
            } else {
                textX = R - tw - 9;
                iconX = textX - c - 9;
            }
            break;
        case 5:
            textX = nearest(W / 2.0 + L - tw / 2.0);
            break;
        case 6:
            textX = R - tw - 9;
            break;
        default:
            break;
        }
        const int textY = nearest(B / 2.0 - th / 2.0);
        const int iconY = nearest(B / 2.0 - cy / 2.0);
        // The icon is left out when the column is too narrow for it, as with c 16 in a width of
        // 20, or when it would start in the column before. The caption keeps the place worked out
        // with the icon.
        if (c > W - 5 || (withIcon && iconX < L)) withIcon = false;

        auto drawCaption = [&](int x, int y) {
            p.drawText(QRect(x, y, tw, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, caption);
        };
        // A hot column of -1 matches no section, so the header is then drawn in the normal look
        // throughout.
        const bool hot = i == m_hotColumn && !m_hotSuppressed;
        if (!hot) {
            p.setPen(m_normalColor);
            if (withIcon) icon.paint(&p, QRect(iconX, iconY, c, cy));
            drawCaption(textX, textY);
            // The normal look has no middle slice; the background painted at the start shows
            // between the two edges.
            drawSlice(p, 0, QRect(L, 0, S, B));
            drawSlice(p, 2, QRect(R - S, 0, S, B));
        } else if (m_pressed) {
            p.setPen(m_hotColor);
            drawSlice(p, 7, QRect(L + S, 0, W - 2 * S, B));
            if (withIcon) {
                // While pressed, icon and caption move one pixel right and down and the icon is
                // dimmed. The opacity must go back to 1.0 before the caption and edges are drawn,
                // or they would be dimmed too.
                p.setOpacity(0.75);
                icon.paint(&p, QRect(iconX + 1, iconY + 1, c, cy));
                p.setOpacity(1.0);
            }
            drawCaption(textX + 1, textY + 1);
            drawSlice(p, 6, QRect(L, 0, S, B));
            drawSlice(p, 8, QRect(R - S, 0, S, B));
        } else {
            p.setPen(m_hotColor);
            drawSlice(p, 4, QRect(L + S, 0, W - 2 * S, B));
            if (withIcon) icon.paint(&p, QRect(iconX, iconY, c, cy));
            drawCaption(textX, textY);
            drawSlice(p, 3, QRect(L, 0, S, B));
            drawSlice(p, 5, QRect(R - S, 0, S, B));
        }
    }
}

void SkinHeaderView::mouseMoveEvent(QMouseEvent* event) {
    // Moving with the button held draws the hot item in the normal look.
    if (m_pressed) m_hotSuppressed = true;
    // Past the last section this gives -1, which ends the hot look.
    const int hot = logicalIndexAt(event->position().toPoint());
    if (hot != m_hotColumn) {
        m_hotColumn = hot;
        viewport()->update();
    }
    // The base class still has to see the event, since it carries out column resizing and moving.
    QHeaderView::mouseMoveEvent(event);
}

void SkinHeaderView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        viewport()->update();
    }
    QHeaderView::mousePressEvent(event);
}

// Clears the suppression as well, so the column under the mouse looks hot again after a drag.
void SkinHeaderView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = false;
        m_hotSuppressed = false;
        viewport()->update();
    }
    QHeaderView::mouseReleaseEvent(event);
}

// Leave is sent to the viewport, so it is caught here. m_pressed is left alone, because the
// release of the button clears it.
bool SkinHeaderView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        m_hotColumn = -1;
        m_hotSuppressed = false;
        viewport()->update();
        emit hoverEnded();
    }
    return QHeaderView::viewportEvent(event);
}

// ---- CellEditDelegate

CellEditDelegate::CellEditDelegate(cSubclassListView* owner) : QStyledItemDelegate(owner), m_owner(owner) {}

// Runs inside openPersistentEditor(). Registering the box with the owner here is what lets
// ShowEditBox load the text as soon as that call returns.
QWidget* CellEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    m_owner->editorCreated(editor);
    return editor;
}

// The view also calls this when the cell's data changes, so filling the box here would overwrite
// what the user is typing.
void CellEditDelegate::setEditorData(QWidget*, const QModelIndex&) const {
    // The enhancer loads the text itself.
}

// Writing here would store a value without passing through AfterEdit; CommitEdit does the storing.
void CellEditDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
    // The enhancer writes the cell itself.
}

void CellEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
    // Over the cell, one pixel narrower, kept inside the list's visible part.
    QRect r = option.rect;
    r.setWidth(r.width() - 1);
    if (QWidget* area = editor->parentWidget()) {
        // A cell running from -30 to 68 gets a box from 2 to 68: setLeft() moves the left edge and
        // keeps the right one.
        if (r.left() < 0) r.setLeft(2);
        if (r.right() >= area->width()) r.setRight(area->width() - 1);
    }
    editor->setGeometry(r);
}

// The view installs the delegate as a filter on the editor. This replaces the base class's
// handling of Enter, Esc, Tab and focus, so the enhancer alone decides when an edit ends.
bool CellEditDelegate::eventFilter(QObject* object, QEvent* event) {
    // hideEditBox clears the owner's pointer before closing the box, so late events of a closing
    // editor stop here and cannot start another commit.
    if (object != m_owner->editBox()) return false;
    if (event->type() == QEvent::KeyPress) return m_owner->editKeyPress(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::FocusOut) m_owner->editLostFocus();
    return false;
}

// ---- cSubclassListView

cSubclassListView::cSubclassListView(QObject* parent) : QObject(parent) {}

// The editor is closed while its delegate is still in place. The delegate is a child of this
// object and dies with it, so the list gets its former one back first, unless someone has since
// set another.
cSubclassListView::~cSubclassListView() {
    Destroy();
    hideEditBox();
    if (QTreeView* list = m_list.data()) {
        list->viewport()->removeEventFilter(this);
        if (list->itemDelegate() == m_delegate) list->setItemDelegate(m_previousDelegate.data());
    }
}

bool cSubclassListView::SubClassListView(QTreeView* ListView) {
    // m_list turns null when the list is destroyed, so a new list can be attached after that.
    if (m_list || !ListView) return false;
    m_list = ListView;
    ListView->setFrameShape(QFrame::NoFrame);
    // The view must not open editors on its own; ShowEditBox opens them explicitly.
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The view does not own its delegate, so the former one may vanish meanwhile; the guarded
    // pointer then reads null.
    m_previousDelegate = ListView->itemDelegate();
    m_delegate = new CellEditDelegate(this);
    ListView->setItemDelegate(m_delegate);

    // The skinned header takes the place of the list's own, with its state.
    QHeaderView* old = ListView->header();
    // Everything needed is read before setHeader(), which deletes the list's former header. Sizes
    // and hidden flags are stored by logical index, the order by visual position.
    const int sections = old->count();
    std::vector<int> sizes, order;
    std::vector<char> hidden;
    for (int i = 0; i < sections; ++i) {
        sizes.push_back(old->sectionSize(i));
        hidden.push_back(old->isSectionHidden(i));
        order.push_back(old->logicalIndex(i));
    }
    const bool stretchLast = old->stretchLastSection();
    const bool movable = old->sectionsMovable();
    auto* header = new SkinHeaderView(ListView);
    // This also gives the header the list's model, without which count() would be 0 and the loops
    // below would restore nothing.
    ListView->setHeader(header);
    header->setStretchLastSection(stretchLast);
    header->setSectionsMovable(movable);
    for (int i = 0; i < sections && i < header->count(); ++i) {
        header->setSectionHidden(i, hidden[size_t(i)]);
        // A hidden section reports size 0, so its stored size is not applied.
        if (!hidden[size_t(i)]) header->resizeSection(i, sizes[size_t(i)]);
    }
    // Working from the left, each pass brings the right section to position v and leaves those
    // before v alone. For the order 2, 0, 1 the first pass moves section 2 to the front, and the
    // other two are then in place.
    for (int v = 0; v < sections && v < header->count(); ++v) header->moveSection(header->visualIndex(order[size_t(v)]), v);
    m_header = header;
    // The setters can be called before a list is attached; the values kept until now are handed
    // over here.
    header->setSkin(m_skinPicture);
    header->setIconRight(m_iconRight);
    header->setTextColors(ui::colorFromBgr(m_textNormalColor), ui::colorFromBgr(m_textResalteColor));
    header->setSystemFont(m_headersFontBold);
    connect(header, &SkinHeaderView::hoverEnded, this, &cSubclassListView::Destroy);

    ListView->viewport()->installEventFilter(this);
    auto scrolled = [this] {
        // Scrolling without an open box leaves a tooltip alone.
        if (!editBoxVisible()) return;
        hideEditBox();
        Destroy();
        RefreshColData();
    };
    connect(ListView->verticalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
    connect(ListView->horizontalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
    return false;
}

// Returns false for mouse events so the list still selects and expands as usual. A double click
// reaches listDblClick after the first press has already recorded the cell.
bool cSubclassListView::eventFilter(QObject* object, QEvent* event) {
    QTreeView* list = m_list.data();
    if (!list || object != list->viewport()) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        listMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonDblClick:
        listDblClick();
        break;
    case QEvent::Enter:
        Destroy();
        break;
    case QEvent::ToolTip:
        // While the enhancer's tooltip is on, it replaces the one the model would supply for the
        // item.
        if (m_toolTip) {
            showToolTipNow();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

// The commit must come before the new hit is stored: it writes to the last hit cell and then moves
// that cell on, and the lines below overwrite the result.
void cSubclassListView::listMouseDown(const QPoint& pos) {
    Destroy();
    CommitEdit();
    const QModelIndex hit = m_list->indexAt(pos);
    m_lastHitPoint = pos;
    m_lastHitRow = hit.isValid() ? hit.row() : -1;
    // Below the last row there is no item, so the row is -1, while the column still comes from the
    // horizontal position.
    m_lastHitColumn = hit.isValid() ? hit.column() : m_list->header()->logicalIndexAt(pos.x());
}

void cSubclassListView::listDblClick() {
    if (!Permitir_Edicion) return;
    // Switched off before the signal, so a handler of BeforeEdit can turn it on again for the next
    // double click. A cancelled edit uses it up too.
    Permitir_Edicion = false;
    bool cancel = false;
    emit BeforeEdit(m_lastHitColumn, cancel);
    if (!cancel) ShowEditBox();
}

QString cSubclassListView::cellText(int row, int column) const {
    const QAbstractItemModel* model = m_list ? m_list->model() : nullptr;
    return model ? model->data(model->index(row, column), Qt::DisplayRole).toString() : QString();
}

// Row -1 means the last click missed the rows, and then an open box is just closed. Otherwise the
// box for another cell is closed unsaved before the new one opens.
void cSubclassListView::ShowEditBox() {
    QTreeView* list = m_list.data();
    if (!list || !list->model()) return;
    if (m_lastHitRow == -1) {
        hideEditBox();
        return;
    }
    const QModelIndex index = list->model()->index(m_lastHitRow, m_lastHitColumn);
    if (!index.isValid()) return;
    if (m_editIndex.isValid() && m_editIndex != index) hideEditBox();
    // Must follow hideEditBox, which clears this index. It is persistent, so the right editor is
    // closed even if rows have been inserted or removed meanwhile.
    m_editIndex = index;
    list->openPersistentEditor(index);
    LoadEditText();
}

void cSubclassListView::LoadEditText() {
    if (m_lastHitRow == -1 || !m_editor) return;
    const QString text = cellText(m_lastHitRow, m_lastHitColumn);
    // Setting the text fires textChanged, so Change is emitted for a non-empty cell before the
    // user types.
    m_editor->setText(text);
    m_boxShown = true;
    m_editor->show();
    if (!text.isEmpty()) {
        m_editor->selectAll();
        m_tag = text;
    }
}

// Without an open box nothing is written and the cell does not move. A cancelled AfterEdit skips
// both the write and the move, but the box is closed either way.
void cSubclassListView::CommitEdit() {
    QTreeView* list = m_list.data();
    if (list && m_lastHitRow >= 0 && editBoxVisible()) {
        const QString text = m_editor->text();
        bool cancel = false;
        if (text.toLower() != m_tag.trimmed()) {
            QVariant value = text;
            emit AfterEdit(m_lastHitColumn, cancel, value);
        }
        if (!cancel) {
            QAbstractItemModel* model = list->model();
            model->setData(model->index(m_lastHitRow, m_lastHitColumn), text, Qt::EditRole);
            const int columns = model->columnCount();
            const int items = model->rowCount();
            if (columns > 0 && items > 0) {
                // Goes to the next column and wraps to the next row, then to the top: in 3 columns
                // and 5 rows, row 4, column 2 is followed by row 0, column 0. This moves the
                // stored cell without opening a box.
                m_lastHitColumn = (m_lastHitColumn + 1) % columns;
                if (m_lastHitColumn == 0) m_lastHitRow = (m_lastHitRow + 1) % items;
            }
        }
    }
    hideEditBox();
}

// State is cleared before the view is told to close, so whatever the closing sets off, such as a
// loss of focus, finds no open box. It can be called when no box is open.
void cSubclassListView::hideEditBox() {
    m_boxShown = false;
    const QPersistentModelIndex index = m_editIndex;
    m_editIndex = QPersistentModelIndex();
    if (m_editor) disconnect(m_editor.data(), nullptr, this, nullptr);
    m_editor.clear();
    if (m_list && index.isValid()) m_list->closePersistentEditor(index);
}

void cSubclassListView::editorCreated(QLineEdit* editor) {
    m_editor = editor;
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, m_boxBack);
    pal.setColor(QPalette::Text, m_boxFore);
    editor->setPalette(pal);
    editor->setAutoFillBackground(true);
    if (m_list) editor->setFont(m_list->font());
    connect(editor, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Without a column there is nothing to report the change for.
        if (m_lastHitColumn == -1) return;
        QVariant value = text;
        emit Change(m_lastHitColumn, value);
    });
}

bool cSubclassListView::editKeyPress(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        hideEditBox();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        CommitEdit();
        return true;
    case Qt::Key_Backspace:
        // Backspace goes straight to the box without a KeyPress signal.
        return false;
    default:
        break;
    }
    // Shortcuts (Ctrl+A, Ctrl+C, Ctrl+V ...) and navigation keys go to the box untouched.
    const int original = ui::typedKeyAscii(event);
    if (original == 0 || m_lastHitColumn == -1) return false;
    int keyAscii = original;
    bool cancel = false;
    emit KeyPress(m_lastHitColumn, cancel, keyAscii);
    if (cancel || keyAscii == 0) return true;
    // A handler may swap the character: if 97 becomes 65, "A" is inserted and the key itself is
    // swallowed. An unchanged code is left to the box, which types it as usual.
    if (keyAscii != original) {
        if (m_editor) m_editor->insert(QString(QChar(keyAscii)));
        return true;
    }
    return false;
}

// Leaving the box saves as Enter does, including the move to the next cell.
void cSubclassListView::editLostFocus() {
    CommitEdit();
    if (editBoxVisible()) hideEditBox();
}

// ---- Tooltip

bool cSubclassListView::SowToolTipText(const QString& Title, const QString& TipText, int Icon, int Style,
                                       bool Centered, const QVariant& ForeColor, const QVariant& BackColor,
                                       int VisibleTime, int DelayTime) {
    if (!m_list) return false;
    m_tipTitle = Title;
    m_tipText = TipText;
    m_tipIcon = Icon;
    m_tipStyle = Style;
    m_tipCentered = Centered;
    // A variant that does not hold a number gives 0, which showToolTipNow takes as no colour set.
    m_tipFore = ForeColor.toLongLong();
    m_tipBack = BackColor.toLongLong();
    m_visibleTime = VisibleTime;
    m_delayTime = DelayTime;
    // Destroy switches m_toolTip off, so it must run before the flag is set for the new tip.
    if (m_toolTip) Destroy();
    m_toolTip = true;
    if (m_delayTime > 0)
        QTimer::singleShot(m_delayTime, this, &cSubclassListView::showToolTipNow);
    else
        showToolTipNow();
    return false;
}

// Also runs when the delay ends; if Destroy was called in the meantime, the flag is off and
// nothing appears. The texts are escaped because the tip is shown as HTML, where "<" would
// otherwise start a tag.
void cSubclassListView::showToolTipNow() {
    QTreeView* list = m_list.data();
    if (!m_toolTip || !list) return;
    QString html;
    if (!m_tipTitle.isEmpty()) html += QStringLiteral("<b>") + m_tipTitle.toHtmlEscaped() + QStringLiteral("</b><br>");
    html += m_tipText.toHtmlEscaped();
    if (m_tipFore != 0 || m_tipBack != 0) {
        QString style;
        if (m_tipFore != 0) style += QStringLiteral("color:") + ui::colorFromBgr(m_tipFore).name() + u';';
        if (m_tipBack != 0) style += QStringLiteral("background-color:") + ui::colorFromBgr(m_tipBack).name() + u';';
        html = QStringLiteral("<div style=\"") + style + QStringLiteral("\">") + html + QStringLiteral("</div>");
    }
    QToolTip::showText(list->viewport()->mapToGlobal(m_lastHitPoint), html, list->viewport(), QRect(),
                       m_visibleTime);
}

// Hides the tip just when the enhancer has one on, so that tooltips of other widgets stay.
void cSubclassListView::Destroy() {
    if (m_toolTip) QToolTip::hideText();
    m_toolTip = false;
}

// ---- Header settings

void cSubclassListView::setSkinPicture(const QImage& Value) {
    // Kept here even without a header, because SubClassListView passes it on when it creates one.
    m_skinPicture = Value;
    if (m_header) {
        m_header->setSkin(Value);
        RefreshColData();
    }
}

void cSubclassListView::setIconAlingmentRight(bool New_Value) {
    m_iconRight = New_Value;
    // The header's setter merely stores the value; the repaint comes from RefreshColData.
    if (m_header) m_header->setIconRight(New_Value);
    RefreshColData();
}

void cSubclassListView::setTextNormalColor(qint64 New_Color) {
    m_textNormalColor = New_Color;
    // The header takes both colours at once, so the unchanged one is passed along.
    if (m_header) m_header->setTextColors(ui::colorFromBgr(m_textNormalColor), ui::colorFromBgr(m_textResalteColor));
    RefreshColData();
}

void cSubclassListView::setTextResalteColor(qint64 New_Color) {
    m_textResalteColor = New_Color;
    if (m_header) m_header->setTextColors(ui::colorFromBgr(m_textNormalColor), ui::colorFromBgr(m_textResalteColor));
    RefreshColData();
}

void cSubclassListView::setHedersFontBlod(bool New_Value) {
    m_headersFontBold = New_Value;
    if (m_header) m_header->setSystemFont(New_Value);
    RefreshColData();
}

void cSubclassListView::RefreshColData() {
    if (QTreeView* list = m_list.data()) {
        // Items and sections are painted on the viewports, so those are updated, not the views
        // around them.
        list->viewport()->update();
        list->header()->viewport()->update();
    }
}

// Works on any header with a model, not just the attached one.
QString cSubclassListView::GetListviewColumn(const QHeaderView* hwnd, int pColumn) const {
    if (!hwnd || !hwnd->model() || pColumn < 0 || pColumn >= hwnd->count()) return {};
    return headerCaption(hwnd->model(), pColumn);
}

// The colours are kept for boxes opened later, and an open box is recoloured at once. Without a
// list the call has no effect.
void cSubclassListView::SetPropertyTextBoxEdit(qint64 pBackColor, qint64 pForeColor) {
    if (!m_list) return;
    m_boxBack = ui::colorFromBgr(pBackColor);
    m_boxFore = ui::colorFromBgr(pForeColor);
    if (m_editor) {
        QPalette pal = m_editor->palette();
        pal.setColor(QPalette::Base, m_boxBack);
        pal.setColor(QPalette::Text, m_boxFore);
        m_editor->setPalette(pal);
    }
}

int cSubclassListView::GetScrollListViewWidth(const QAbstractItemView* hwnd) const {
    if (!hwnd) return 0;
    const QScrollBar* bar = hwnd->verticalScrollBar();
    // An empty range means the rows fit. When the bar is needed but not yet visible, as before the
    // window is shown, the style's usual width stands in.
    if (bar->maximum() <= bar->minimum()) return 0;
    return bar->isVisible() ? bar->width() : hwnd->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, hwnd);
}

QTreeView* cSubclassListView::listView() const {
    return m_list.data();
}

// The flag alone is not enough: the view can delete the editor itself, for example on a model
// reset, and the guarded pointer then turns null.
bool cSubclassListView::editBoxVisible() const {
    return m_boxShown && m_editor;
}

QLineEdit* cSubclassListView::editBox() const {
    return m_editor.data();
}

int cSubclassListView::sliceWidth() const {
    // Before a header exists, the same rounding as in setSkin is applied to the stored picture.
    return m_header ? m_header->sliceWidth() : nearest(m_skinPicture.width() / 9.0);
}

}  // namespace pellavo::printing

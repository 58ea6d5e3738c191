#include "core/ui/controls/ComboLists.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtGui/QFocusEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QToolTip>

#include "core/ui/controls/NameCut.h"

namespace pellavo::ui {

namespace {

// Puts the cursor of a combo box's line edit at the start whenever its text
// is put there by any way but typing, so that the box shows a name's
// beginning.
void showBeginningOfSetTexts(QComboBox* box, QLineEdit* edit) {
    // Setting the text clears the user's mark before the change is told.
    const auto toStart = [edit] {
        if (!edit->isModified() && edit->cursorPosition() != 0) edit->setCursorPosition(0);
    };
    QObject::connect(edit, &QLineEdit::textChanged, edit, toStart);
    // A text set again unchanged tells no change, yet moves the cursor to its
    // end; only the program moves the cursor of a box without the focus.
    QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, [box, edit, toStart] {
        if (!box->hasFocus() && !edit->hasFocus()) toStart();
    });
    // A text the box got before it was first shown.
    if (!box->hasFocus() && !edit->hasFocus()) toStart();
}

// The closed text of a box that is not editable, as it paints it: its
// name cut apart from the box's other entries (no two read alike), or the
// name whole when it fits (an empty text then). The style's label room:
// the edit field less a pixel each side, and the icon's room.
struct ClosedText {
    QStyleOptionComboBox option;
    QString cut;
};

int labelRoom(const QComboBox* box, const QStyleOptionComboBox& option) {
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    int room = field.width() - 2;
    if (!option.currentIcon.isNull()) room -= option.iconSize.width() + 4;
    return room;
}

// What a box that is not editable keeps of its entries' cuts, so that a
// paint (at every hover or focus change) costs nothing more than the
// painting: the entries studied, and their cuts to the room and type they
// were last cut to. The entries' study goes when the box's entries change
// (its model tells), the cuts when the room or the type changes.
class ClosedCuts : public QObject {
public:
    static constexpr const char* kName = "pellavo_closedCuts";
    explicit ClosedCuts(QComboBox* box) : QObject(box) { setObjectName(QLatin1String(kName)); }

    QHash<QString, QString> cuts(QComboBox* box, const QFontMetrics& fm, int room) {
        if (box->model() != m_model) watch(box->model());
        if (!m_studied) {
            QStringList names;
            for (int i = 0; i < box->count(); ++i) names << box->itemText(i);
            m_names = NameCutter(names);
            m_studied = true;
            m_cutTo = -1;
        }
        const QString type = box->font().key();
        if (m_cutTo != room || m_type != type) {
            m_cuts = m_names.cut(fm, room);
            m_cutTo = room;
            m_type = type;
        }
        return m_cuts;
    }
    bool holds(const QString& name) const { return m_names.holds(name); }

private:
    void watch(QAbstractItemModel* model) {
        for (const QMetaObject::Connection& c : std::as_const(m_watch)) disconnect(c);
        m_watch.clear();
        m_model = model;
        m_studied = false;
        if (!model) return;
        const auto forget = [this] { m_studied = false; };
        m_watch << connect(model, &QAbstractItemModel::rowsInserted, this, forget)
                << connect(model, &QAbstractItemModel::rowsRemoved, this, forget)
                << connect(model, &QAbstractItemModel::rowsMoved, this, forget)
                << connect(model, &QAbstractItemModel::dataChanged, this, forget)
                << connect(model, &QAbstractItemModel::layoutChanged, this, forget)
                << connect(model, &QAbstractItemModel::modelReset, this, forget)
                << connect(model, &QObject::destroyed, this, [this] { m_model = nullptr; m_studied = false; });
    }

    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_watch;
    NameCutter m_names;
    bool m_studied = false;
    QHash<QString, QString> m_cuts;
    int m_cutTo = -1;
    QString m_type;
};

ClosedCuts& closedCuts(QComboBox* box) {
    auto* kept = dynamic_cast<ClosedCuts*>(
        box->findChild<QObject*>(QLatin1String(ClosedCuts::kName), Qt::FindDirectChildrenOnly));
    return kept ? *kept : *new ClosedCuts(box);
}

ClosedText closedText(QComboBox* box) {
    struct Opener : QComboBox {
        using QComboBox::initStyleOption;
    };
    ClosedText t;
    (box->*&Opener::initStyleOption)(&t.option);
    const QString& text = t.option.currentText;
    if (text.isEmpty()) return t;
    const int room = labelRoom(box, t.option);
    const QFontMetrics& fm = t.option.fontMetrics;
    if (fm.horizontalAdvance(text) <= room) return t;
    ClosedCuts& kept = closedCuts(box);
    const QHash<QString, QString> cuts = kept.cuts(box, fm, room);
    t.cut = kept.holds(text) ? cuts.value(text, text) : cutName(fm, text, room);
    return t;
}

// Paints a box that is not editable whose text does not fit, with the text
// cut; false when the box paints itself as usual.
bool paintClosedText(QComboBox* box) {
    if (box->isEditable()) return false;
    ClosedText t = closedText(box);
    if (t.cut.isEmpty()) return false;
    t.option.currentText = t.cut;
    QStylePainter painter(box);
    painter.setPen(box->palette().color(QPalette::Text));
    painter.drawComplexControl(QStyle::CC_ComboBox, t.option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, t.option);
    return true;
}

}  // namespace

bool comboBoxEvent(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (!watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow()) return false;
        auto* box = qobject_cast<QComboBox*>(w->parentWidget());
        if (box && box->view() && box->view()->window() == w) widenOpenList(box);
    } else if (event->type() == QEvent::Paint) {
        auto* box = qobject_cast<QComboBox*>(watched);
        return box && paintClosedText(box);
    } else if (event->type() == QEvent::ToolTip) {
        // A cut name shows whole as the box's tooltip.
        auto* box = qobject_cast<QComboBox*>(watched);
        if (!box || box->isEditable() || !box->toolTip().isEmpty() || closedText(box).cut.isEmpty()) return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), box->currentText(), box);
        return true;
    } else if (event->type() == QEvent::FocusOut) {
        // A text box left shows its name's beginning again, however far
        // the typing scrolled it (not while its window is only behind
        // another, or a menu of its own is open: the user comes back to
        // where the cursor stands).
        auto* edit = qobject_cast<QLineEdit*>(watched);
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (edit && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            !qobject_cast<QComboBox*>(edit->parentWidget()))
            QMetaObject::invokeMethod(edit, [edit] { if (!edit->hasFocus()) edit->setCursorPosition(0); },
                                      Qt::QueuedConnection);
    } else if (event->type() == QEvent::Polish) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        auto* box = edit ? qobject_cast<QComboBox*>(edit->parentWidget()) : nullptr;
        if (box && box->lineEdit() == edit) showBeginningOfSetTexts(box, edit);
    }
    return false;
}

QStringList closedTexts(QComboBox* box) {
    QStringList out;
    if (!box) return out;
    const ClosedText t = closedText(box);
    const QHash<QString, QString> cuts = closedCuts(box).cuts(box, t.option.fontMetrics, labelRoom(box, t.option));
    for (int i = 0; i < box->count(); ++i) out << cuts.value(box->itemText(i), box->itemText(i));
    return out;
}

void widenOpenList(QComboBox* box) {
    QAbstractItemView* list = box ? box->view() : nullptr;
    if (!list) return;
    QWidget* popup = list->window();
    const QScreen* where = box->screen();
    if (!popup->isVisible() || !where) return;
    int wide = list->sizeHintForColumn(0) + 2 * list->frameWidth();
    // The bar as wide as the list lays it out (the style's bare extent
    // scales with the type's resolution, the bar itself may not).
    if (list->verticalScrollBar()->isVisible()) wide += list->verticalScrollBar()->sizeHint().width();
    // The popup's own frame and margins around the list.
    wide += popup->width() - list->width();
    const QRect room = where->availableGeometry();
    QRect shown = popup->geometry();
    shown.setWidth(qMin(qMax(shown.width(), wide), room.width()));
    if (shown.right() > room.right()) shown.moveRight(room.right());
    if (shown.left() < room.left()) shown.moveLeft(room.left());
    if (shown != popup->geometry()) popup->setGeometry(shown);
}

}  // namespace pellavo::ui

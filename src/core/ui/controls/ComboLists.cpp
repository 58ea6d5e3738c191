#include "core/ui/controls/ComboLists.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtGui/QFocusEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStyleOptionFrame>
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

// Where an editable box's line edit draws its text: its contents less its
// text margins and the two pixels it keeps each side, as QLineEdit lays
// them out.
struct EditOpener : QLineEdit {
    using QLineEdit::initStyleOption;
};
QRect editTextRect(QLineEdit* edit, QStyleOptionFrame* panel = nullptr) {
    QStyleOptionFrame own;
    QStyleOptionFrame& o = panel ? *panel : own;
    (edit->*&EditOpener::initStyleOption)(&o);
    const QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &o, edit).marginsRemoved(edit->textMargins());
    return r.adjusted(2, 0, -2, 0);
}

// The text an editable box shows closed (neither it nor its line edit has
// the focus) where it does not fit: cut apart from the box's entries as a
// box that is not editable cuts it; empty where the line edit shows its
// text as it is. Only what is drawn: the text itself (the box's value)
// stays whole.
QString editableCut(QComboBox* box) {
    QLineEdit* edit = box->lineEdit();
    if (!edit || box->hasFocus() || edit->hasFocus()) return {};
    const QString text = edit->text();
    if (text.isEmpty()) return {};
    const QFontMetrics fm = edit->fontMetrics();
    const int room = editTextRect(edit).width();
    if (QFontMetricsF(fm).horizontalAdvance(text) <= room) return {};
    ClosedCuts& kept = closedCuts(box);
    const QHash<QString, QString> cuts = kept.cuts(box, fm, room);
    return kept.holds(text) ? cuts.value(text, text) : cutName(fm, text, room);
}

// Paints the line edit of an editable box that shows its text cut, as the
// line edit paints itself with that text; false when it paints itself.
bool paintEditableCut(QLineEdit* edit) {
    auto* box = qobject_cast<QComboBox*>(edit->parentWidget());
    if (!box || box->lineEdit() != edit) return false;
    const QString cut = editableCut(box);
    if (cut.isEmpty()) return false;
    QStyleOptionFrame panel;
    const QRect r = editTextRect(edit, &panel);
    QPainter p(edit);
    edit->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, edit);
    p.setClipRect(r);
    p.setFont(edit->font());
    p.setPen(edit->palette().color(edit->isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::Text));
    const Qt::Alignment across = QStyle::visualAlignment(edit->layoutDirection(), edit->alignment()) & Qt::AlignHorizontal_Mask;
    p.drawText(r, int(across | Qt::AlignVCenter), cut);
    return true;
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
        if (auto* box = qobject_cast<QComboBox*>(watched)) return paintClosedText(box);
        auto* edit = qobject_cast<QLineEdit*>(watched);
        return edit && paintEditableCut(edit);
    } else if (event->type() == QEvent::ToolTip) {
        // A cut name shows whole as the box's tooltip (over an editable
        // box, its line edit's).
        auto* box = qobject_cast<QComboBox*>(watched);
        if (!box) {
            auto* edit = qobject_cast<QLineEdit*>(watched);
            box = edit ? qobject_cast<QComboBox*>(edit->parentWidget()) : nullptr;
            if (!box || box->lineEdit() != edit || !box->toolTip().isEmpty() || !edit->toolTip().isEmpty() ||
                editableCut(box).isEmpty())
                return false;
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), box->currentText(), edit);
            return true;
        }
        if (box->isEditable() || !box->toolTip().isEmpty() || closedText(box).cut.isEmpty()) return false;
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
    QHash<QString, QString> cuts;
    if (QLineEdit* edit = box->isEditable() ? box->lineEdit() : nullptr) {
        cuts = closedCuts(box).cuts(box, edit->fontMetrics(), editTextRect(edit).width());
    } else {
        const ClosedText t = closedText(box);
        cuts = closedCuts(box).cuts(box, t.option.fontMetrics, labelRoom(box, t.option));
    }
    for (int i = 0; i < box->count(); ++i) out << cuts.value(box->itemText(i), box->itemText(i));
    return out;
}

QString shownText(QComboBox* box) {
    if (!box) return {};
    if (box->isEditable()) {
        const QString cut = editableCut(box);
        return cut.isEmpty() ? box->currentText() : cut;
    }
    const ClosedText t = closedText(box);
    return t.cut.isEmpty() ? box->currentText() : t.cut;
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

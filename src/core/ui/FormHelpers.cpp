/*
 * Filters what a person types, pastes or drops into a widget, one character code at a time, and
 * clears or recolours a screen by walking its descendant widgets. typedKeyAscii reduces a key
 * event to a code, KeyPressFilter hands that code to the handler, and the code that comes back
 * decides whether the event goes on, is dropped or is replaced by another key. Solo_Numeros and
 * Solo_Letras have the handler's signature, so they can be given to onKeyPress as they are.
 * Clearing and colouring share nothing with the filters: they pick their targets by widget type.
 */
#include "core/ui/FormHelpers.h"

#include <memory>

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QTextEdit>

#include "core/Globals.h"
#include "core/ui/Messages.h"
#include "core/ui/controls/AutoCombo.h"
#include "core/ui/controls/MaskedEdit.h"
#include "core/ui/EventWaits.h"

namespace pellavo::ui {

namespace {
// These are character codes, not Qt key codes: Qt::Key_Return and Qt::Key_Backspace are far larger
// numbers, so key() has to turn these two back before it sends an event.
constexpr int kEnter = 13;
constexpr int kBackspace = 8;
}  // namespace

int Solo_Numeros(int keyAscii) {
    static const QString allowed = QStringLiteral("0123456789-/,.");
    if (keyAscii == kEnter || keyAscii == kBackspace) return keyAscii;
    // The range is checked before the cut to 16 bits. Without it 65584 (0x10030) would shrink to
    // 0x30 and pass as "0".
    if (keyAscii > 0 && keyAscii <= 0xFFFF && allowed.contains(QChar(char16_t(keyAscii)))) return keyAscii;
    MsgBox(QStringLiteral("Solo Puede Ingresar Numeros"), Buttons::Ok, Icon::Information,
           QStringLiteral("IMPORTANTE"));
    return 0;
}

int Solo_Letras(int keyAscii) {
    static const QString allowed =
        QStringLiteral("abcdefghijklmnñopqrstuvwxyz,ABCDEFGHIJKLMNÑOPQRSTUVWXYZ");
    if (keyAscii == kEnter || keyAscii == kBackspace || keyAscii == ' ') return keyAscii;
    if (keyAscii > 0 && keyAscii <= 0xFFFF && allowed.contains(QChar(char16_t(keyAscii)))) return keyAscii;
    return 0;
}

int typedKeyAscii(const QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    // Ctrl+Alt is AltGr on some keyboards: it types characters.
    const bool altGr = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier);
    // Shift is not in the mask, so Shift+a goes on and gives 65 for "A". Ctrl+C stops here with 0,
    // while AltGr+2 on a layout that types "@" with it goes on and gives 64.
    if (!altGr && (mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))) return 0;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kEnter;
    case Qt::Key_Backspace: return kBackspace;
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete: return 0;
    default: break;
    }
    const QString t = e->text();
    // Arrows and function keys carry empty text and end here.
    if (t.size() != 1) return 0;
    const char16_t c = t.at(0).unicode();
    if (c < 32 || c == 127) return 0;  // control characters type nothing
    return c;
}

namespace {

// The filter is a child of the widget it watches, so it is deleted with it and needs no removal.
// In eventFilter, true ends the event's journey and false lets the widget handle it as usual.
class KeyPressFilter : public QObject {
public:
    KeyPressFilter(QWidget* widget, KeyPressHandler handler) : QObject(widget), m_handler(std::move(handler)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The replacement sent by key() passes through this same filter. Without this test it
        // would go to the handler again, and a handler that swaps "a" and "b" would call itself
        // without end.
        if (m_busy) return false;
        auto* edit = qobject_cast<QLineEdit*>(watched);
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* ke = static_cast<QKeyEvent*>(event);
            // Paste has to be caught before key(): typedKeyAscii gives 0 for Ctrl+V, so the event
            // would reach the line edit's own paste and the handler would see none of the text.
            if (edit && ke->matches(QKeySequence::Paste)) {
                paste(edit, QGuiApplication::clipboard()->text(QClipboard::Clipboard));
                return true;
            }
            return key(watched, ke);
        }
        case QEvent::MouseButtonRelease: {
            // The middle button pastes the selection on X11.
            auto* me = static_cast<QMouseEvent*>(event);
            if (!edit || me->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection())
                return false;
            // The text goes in where the pointer is, not where the cursor was. Moving the cursor
            // also drops the selection, so insert() adds text instead of replacing what was
            // selected.
            edit->setCursorPosition(edit->cursorPositionAt(me->position().toPoint()));
            paste(edit, QGuiApplication::clipboard()->text(QClipboard::Selection));
            return true;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(event);
            if (!edit || !de->mimeData() || !de->mimeData()->hasText()) return false;
            edit->setCursorPosition(edit->cursorPositionAt(de->position().toPoint()));
            paste(edit, de->mimeData()->text());
            de->acceptProposedAction();
            return true;
        }
        case QEvent::ContextMenu: {
            if (!edit) return false;
            // The menu's Paste goes through the filter too.
            std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
            for (QAction* a : menu->actions()) {
                if (a->objectName() != QLatin1String("edit-paste")) continue;
                // The line edit's own connection must go first. With both in place one click would
                // insert the text twice, once without the handler.
                QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
                QObject::connect(a, &QAction::triggered, edit, [this, edit] {
                    paste(edit, QGuiApplication::clipboard()->text(QClipboard::Clipboard));
                });
            }
            const EventWait wait;
            menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The handler's answer has three outcomes: the same code lets the original event through, 0
    // swallows it, and another code is sent as a new key press. With Solo_Numeros, "7" comes back
    // as 55 and is typed, while "a" (97) comes back as 0 and stops here.
    bool key(QObject* watched, QKeyEvent* ke) {
        const int key = typedKeyAscii(ke);
        if (key == 0) return false;
        const int result = m_handler(key);
        if (result == key) return false;
        if (result == 0) return true;
        // Another character is typed in place of the one pressed.
        const QChar c{char16_t(result)};
        // Qt numbers letter keys by their capitals, so a result of 98 is sent as key 66 with the
        // text "b".
        int qtKey = c.toUpper().unicode();
        if (result == kEnter) qtKey = Qt::Key_Return;
        if (result == kBackspace) qtKey = Qt::Key_Backspace;
        QKeyEvent replacement(QEvent::KeyPress, qtKey, Qt::NoModifier, QString(c));
        m_busy = true;
        // sendEvent() returns after the event has been handled, so the event can live on the stack
        // and m_busy covers just this one delivery.
        QCoreApplication::sendEvent(watched, &replacement);
        m_busy = false;
        return true;
    }

    // Pasted or dropped text goes through the handler character by
    // character, as if typed; line breaks and other control characters of
    // the copied text are left out. A refusal repeated for several
    // characters is shown once.
    void paste(QLineEdit* edit, const QString& text) {
        if (edit->isReadOnly()) return;
        HeldMessages once(true);
        QString typed;
        for (QChar ch : text) {
            const char16_t k = ch.unicode();
            // With Solo_Numeros, a copied "12", line break, "3a4" becomes "1234": the break is
            // skipped here without asking the handler, and the "a" is refused by it.
            if (k < 32 || k == 127) continue;
            const int r = m_handler(k);
            // A handler may return 0, Enter or Backspace; in pasted text none of them adds a
            // character.
            if (r > 31 && r != 127 && r <= 0xFFFF) typed += QChar(char16_t(r));
        }
        // insert() deletes the selected text even when given an empty string, so a paste refused
        // whole must not reach it.
        if (!typed.isEmpty()) edit->insert(typed);
        once.release();
    }

    KeyPressHandler m_handler;
    bool m_busy = false;
};

// Line edits that belong to a compound control (combo, spin box or date
// picker, grid and its editors) are not text boxes of the screen.
bool insideCompound(const QWidget* w, const QWidget* screen) {
    // The walk starts at the parent, so a combo is not inside itself, and stops at the screen. The
    // inner edit of a spin box gives true, an edit in a group box gives false.
    for (const QWidget* p = w->parentWidget(); p && p != screen; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QAbstractItemView*>(p) || p->inherits("pellavo::ui::ReportGrid"))
            return true;
    }
    return false;
}

void clearTexts(QWidget* screen, bool autoCombos) {
    if (!screen) return;
    const QList<QWidget*> all = screen->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (auto* combo = qobject_cast<AutoCombo*>(w)) {
            if (autoCombos && !insideCompound(combo, screen)) combo->setText(QString());
            // An AutoCombo ends here whether or not it was emptied, so Limpiar_Textos leaves it
            // alone whatever its base class is.
            continue;
        }
        if (insideCompound(w, screen)) continue;
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (!qobject_cast<MaskedEdit*>(edit)) edit->clear();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            plain->clear();
        } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
            // QTextBrowser derives from QTextEdit, so it has to be told apart here: it shows text
            // rather than takes it.
            if (!qobject_cast<QTextBrowser*>(rich)) rich->clear();
        }
    }
}

void recolour(QWidget* w, const QColor& text, const QColor& back, bool withText) {
    QPalette pal = w->palette();
    if (withText) {
        pal.setColor(QPalette::WindowText, text);
        pal.setColor(QPalette::ButtonText, text);
    }
    pal.setColor(QPalette::Window, back);
    w->setPalette(pal);
    // Without this flag a child widget such as a label lets its parent show through, and the
    // Window colour set above would not be seen.
    w->setAutoFillBackground(true);
}

}  // namespace

QObject* onKeyPress(QWidget* widget, KeyPressHandler handler) {
    // A null widget or an empty handler installs nothing. Two calls on one widget give two
    // filters, and Qt runs the later one first.
    if (!widget || !handler) return nullptr;
    return new KeyPressFilter(widget, std::move(handler));
}

void Limpiar_Controles(QWidget* screen) { clearTexts(screen, true); }

void Limpiar_Textos(QWidget* screen) { clearTexts(screen, false); }

void Aplicar_Colores(QWidget* screen) {
    if (!screen) return;
    QColor text(Qt::black);
    // The colour is read from the application, not the screen, so a screen already tinted by
    // scheme 2 can return to the plain one.
    QColor back = QApplication::palette().color(QPalette::Button);
    if (G().Esquema_Colores == 2) {
        text = QColor(21, 66, 139);
        back = QColor(214, 227, 243);
    }
    const QList<QWidget*> all = screen->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const bool picture = !label->pixmap().isNull() || label->movie();
            recolour(label, text, back, !picture);
        } else if (qobject_cast<QGroupBox*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w) ||
                   w->metaObject() == &QFrame::staticMetaObject) {
            // The frame test asks for the exact class, because labels, text edits and item views
            // also derive from QFrame and a cast would take them in.
            recolour(w, text, back, true);
        }
    }
}

}  // namespace pellavo::ui

// Modal and modeless showing of screens, with the run-time errors screens
// rely on: 400 when a screen already shown is shown modally, 401 when a
// screen is shown modeless while a modal one is up.
#pragma once
#include <functional>
#include <memory>

class QWidget;

namespace pellavo::ui {

// Shows the screen modally and waits until it is hidden or destroyed (a
// QDialog runs exec() and its result is returned; other widgets give 0).
// Raises 400 when the screen is already shown.
int showModal(QWidget* screen);

// Shows the screen modeless, raised and active. Raises 401 while a modal
// screen is up. Showing a screen that is already shown only brings it up.
void showModeless(QWidget* screen);

// Escape belongs to what it is aimed at: an open list, a cell editor, a
// panel or a message box closes on it, a screen does not. Escape that no
// control of the screen took is kept from QDialog, whose default would close
// the screen and lose what was typed. showModal() and showModeless() put
// this on every dialog they show; calling it again changes nothing.
void keepOpenOnEscape(QWidget* screen);
// The screen's own use of an Escape that no control took, such as hiding a
// panel of its while it is up. The screen stays open as keepOpenOnEscape()
// keeps it.
void onEscape(QWidget* screen, std::function<void()> handler);
// A prompt (a nick and password, a choice to make) keeps Escape as its
// Cancel.
void letEscapeCancel(QWidget* dialog);

// Modal screens up now, innermost last.
int modalDepth();
bool isModalUp();
QWidget* topModal();
// Whether the widget is a screen shown modally now (not a box over one).
bool isModalScreen(const QWidget* w);

// Marks a screen as modally shown for the life of the object, without
// showing it or running an event loop; showModal() is built on it, and
// tests use it to hold a modal screen up. Raises 400 like showModal().
class ModalScope {
public:
    explicit ModalScope(QWidget* screen);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    QWidget* m_screen;
};

// For the life of the object (a box's or a modal screen's loop), the owner
// and its parents that are deleted on close are not: code of theirs waits
// under the loop for its answer. One closed meanwhile (every window is
// closed at the end of the program) is deleted once the loop is over, by
// the loop it returns to.
class OwnersKept {
public:
    explicit OwnersKept(QWidget* owner);
    ~OwnersKept();
    OwnersKept(const OwnersKept&) = delete;
    OwnersKept& operator=(const OwnersKept&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

// Whether the program is ending for good: an end came from outside (the
// desktop session's Quit, SIGTERM, SIGHUP: askEnd() of
// core/ui/EventWaits.h), or a box that came up before its window was first
// shown was closed by the program (not by its own X, a button or Escape). A
// window not yet shown is then not shown, and a box not yet up answers as
// when its window is gone: the program goes on to its end.
bool everyWindowClosing();
// Marks it; false takes it back, with any end still waiting (tests, which
// go on in one process).
void setEveryWindowClosing(bool on);

}  // namespace pellavo::ui

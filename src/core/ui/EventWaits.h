// Where the program lets events through in the middle of its work: the
// breath of a wait frame or of the wait window, a wait on a socket or a
// timer, a box or a small dialog waiting for its answer, a menu. Every one
// of them goes through here, and the program counts how deep it is in such
// waits.
//
// An end asked while one runs (every window closed, as the end of a desktop
// session closes them; SIGTERM or SIGHUP; a window's close sent by the
// window system) is recorded and carried out once the last of them has
// returned: the work or the save under the wait goes on to its end with its
// windows, its connection and its files, and only then do the windows close
// (the main window's shut-down among them). Boxes up when the end is asked
// are answered at once, as their own close button answers them; boxes asked
// while it waits are answered so, unshown; a cancellable wait stops.
//
// The end is carried out window by window, innermost first: a modal screen
// closes (its own question about unsaved changes shown, at the end of a
// session) and its loop returns before the next one is asked. A window that
// refuses stops a session's end there: the desk stays open and every later
// box is shown and answered. A signal ends the program whatever a screen
// answers, and from the moment it comes no box is shown (everyWindowClosing).
#pragma once
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <functional>

class QDialog;
class QObject;
class QWidget;

namespace pellavo::ui {

// Lets events through once (QCoreApplication::processEvents), counted.
void letEventsThrough(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
// Runs a loop of a work (a wait on a socket or a timer) until it quits, counted.
int runEventLoop(QEventLoop& loop, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
// Runs a small dialog that asks something on the way of a work (a date, a
// printer, an output) until it is answered, counted. Not shown, and
// rejected, while an end waits or once the program is ending.
int execDialog(QDialog& dialog);

// Counts a wait of another kind for its life (a box's exec, a menu's, a
// drag). A box passed in is the one this wait waits for: a close of it
// that the window system sends meanwhile (its own X) is its answer, while
// the closes it sends to the other windows wait for the end of the waits.
class EventWait {
public:
    explicit EventWait(QWidget* box = nullptr);
    ~EventWait();
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

private:
    QPointer<QWidget> m_box;
};

// How deep the program is in such waits now (0 in the event loop of the
// program or of a modal screen).
int eventWaitDepth();

// Runs f now when no wait runs; otherwise once the last one has returned,
// unless context is gone by then.
void whenNoWaitRuns(QObject* context, std::function<void()> f);

enum class EndAsked {
    Session,  // every window closed, as the end of a desktop session (a logout) closes them
    Signal,   // SIGTERM or SIGHUP: the program ends whatever its screens answer
};
// Asks the program to end as above. A signal marks it as ending at once
// (everyWindowClosing).
void askEnd(EndAsked how);
// An end was asked and waits for the waits under it to return.
bool endWaiting();

// For the modal screens (showModal): the loop of one has returned, so the
// end that closed it goes on with the next window.
void modalLoopReturned();

}  // namespace pellavo::ui

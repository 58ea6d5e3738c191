// Where the program lets events through in the middle of its work: the
// breath of a wait frame or of the wait window, a wait on a socket or a
// timer, a box or a small dialog waiting for its answer, a menu, the
// desktop session manager's wait for leave to ask. Every one of them goes
// through here, and the program counts how deep it is in such waits.
//
// An end asked from outside while one runs (the desktop session's Quit at a
// logout; SIGTERM or SIGHUP) is recorded and carried out once the last of
// them has returned: the work or the save under the wait goes on to its end
// with its windows, its connection and its files, and only then do the
// windows close (the main window's shut-down among them). No screen may
// refuse it: the person was asked at the session's commit request (see
// SessionEnd.h), and from the moment it comes no box is shown
// (everyWindowClosing). Boxes up when it comes are answered at once, as
// their own close button answers them; boxes asked while it waits are
// answered so, unshown; a cancellable wait stops.
//
// A window's close sent by the window system (its X) while a wait runs is
// held the same way and carried out once the waits have returned, also when
// a box of the work stands over the window meanwhile (Qt itself drops a
// close of a window a modal box blocks); during a report's read it also
// stops the read first (reports/designer/ReportWait.h). The close button of
// a child window inside the main window is input, which waits with the
// rest; during a cancellable wait frame's breath the one of the child
// window the frame stands in stops the wait and closes that window once
// the waits have returned (WaitFrame::closeOnceOver). A close the program
// makes itself (QWindow::close(), which Qt's Wayland plugin also makes for
// a compositor's close) is not held.
//
// The end is carried out window by window, innermost first: a modal screen
// closes (or, refusing, is hidden) and its loop returns before the next one
// is asked; once every window is closed the program ends.
//
// A work (a backup, a compaction, a restore, a release, a read, an exchange,
// a save: whatever counts a wait or shows a wait frame or the wait window)
// holds these from its first step to its last, also between its waits: a
// window system flushes its queue at a hide or a show (the framebuffer
// platforms do, inside QWindow::setVisible), and what it delivers there
// meanwhile waits for the work as what its waits let through does. Input
// too: during a work, keyboard and mouse input reaches only what the work
// waits on (a box it shows, a menu, its wait frame's "Cancelar", a modal
// screen's own controls where a wait lets them be used, the wait window's
// picture); input meant for other windows stays queued and acts once the
// work is over, in its order. The work is over once the code that began it
// has returned to an event loop of the program (its own, or that of the
// modal screen it runs in); a modal screen a work opens runs as the loop
// of the program meanwhile.
#pragma once
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <functional>

class QDialog;
class QObject;
class QWidget;

namespace pellavo::ui {

// Lets events through once (QCoreApplication::processEvents), counted.
// With the input (no ExcludeUserInputEvents), it reaches a modal box or
// screen up, a menu, the wait window, and `usable`'s window; input meant for
// other windows waits for the work.
void letEventsThrough(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents, QWidget* usable = nullptr);
// Runs a loop of a work (a wait on a socket or a timer) until it quits,
// counted; its input as letEventsThrough's.
int runEventLoop(QEventLoop& loop, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents,
                 QWidget* usable = nullptr);
// Runs a small dialog that asks something on the way of a work (a date, a
// printer, an output) until it is answered, counted. Not shown, and
// rejected, while an end waits or once the program is ending.
int execDialog(QDialog& dialog);

// Counts a wait of another kind for its life (a box's exec, a menu's, a
// drag). A box passed in is the one this wait waits for: a close of it
// that the window system sends meanwhile (its own X) is its answer, while
// the closes it sends to the other windows wait for the end of the waits;
// input reaches the box (and what stands over it), input for other windows
// waits for the work. Without a box (a menu, a drag) input goes where Qt
// sends it.
class EventWait {
public:
    explicit EventWait(QWidget* box = nullptr);
    // A wait that runs events in place (processEvents) or in a loop of its
    // own, with or without the input, and the window whose input it lets
    // through (see letEventsThrough).
    EventWait(QEventLoop::ProcessEventsFlags flags, QWidget* usable, bool ownLoop);
    ~EventWait();
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

private:
    void begin(int through, QWidget* window, bool ownLoop);
    QPointer<QWidget> m_box;
};

// How deep the program is in such waits now (0 in the event loop of the
// program or of a modal screen).
int eventWaitDepth();

// A work begins here, if none runs: for a work whose first step may let the
// window system deliver its queue (a hide or a show) before its first wait.
// Waits, wait frames and the wait window begin one by themselves. Outside
// the handling of any event (code before the program's loop) nothing begins.
void beginWork();
// A work runs now (between its waits too), or a wait does.
bool atWork();
// Input to this window reaches it during works (the wait window, whose
// picture the person may click to unload it).
void letInputThroughDuringWorks(QWidget* window);

// Runs f now when no work runs (no wait either); otherwise once the work is
// over, unless context is gone by then.
void whenNoWaitRuns(QObject* context, std::function<void()> f);

// Asks the program to end as above: the desktop session's Quit, SIGTERM or
// SIGHUP. It marks the program as ending at once (everyWindowClosing).
void askEnd();
// An end was asked and waits for the waits under it to return.
bool endWaiting();

// From the start on: the desktop session's Quit taken as an end (askEnd())
// before Qt would close every window at once inside a wait, and the closes
// of the window system held during the waits. A Quit that comes with no
// window shown (Qt's own, once the last window closed) goes on to Qt, which
// ends the event loop.
void holdEndsAndCloses();

// For the modal screens (showModal): the loop of one has returned, so the
// end that closed it goes on with the next window.
void modalLoopReturned();

}  // namespace pellavo::ui

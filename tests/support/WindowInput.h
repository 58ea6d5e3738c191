// Input as the window system hands it to the program: queued behind what is
// already pending and delivered by the event loop in its order. A click made
// with QTest or sendEvent is delivered at once, press and release together,
// so it cannot show what the program does with the release while the press
// is still being handled.
#pragma once

#include <functional>
#include <memory>
#include <thread>

class QPoint;
class QWidget;
class QWindow;

namespace pellavo::ui {
class WaitFrame;
}

namespace pellavo::test {

// Makes w's window the active one, as a click on its title would.
bool activate(QWidget* w);
// Queues a left-button press at the centre of w and the release behind it.
void queueClick(QWidget* w);
// The same at a point of w (a check box takes clicks on its box and text).
void queueClick(QWidget* w, const QPoint& at);
// Queues the pointer's way onto a point of w, no button held, as a hand
// reaches a control before pressing it: a child window's title bar lights
// the button the pointer comes over and takes a press only on the button
// lit. A click queued at the spot where the pointer already rests comes
// with no move, as the window system sends none.
void queuePointerTo(QWidget* w, const QPoint& at);
// Queues a drag with the left button from one point of w to another: the
// press, a move with the button held, the release.
void queueDrag(QWidget* w, const QPoint& from, const QPoint& to);
// Hands a key, pressed and released, to the window as the window system
// does, with the time it gives in milliseconds: keys of one stamp came
// within one millisecond, as a fast machine may stamp two keystrokes.
void keyAt(QWindow* window, int key, ulong stamp);
// The end of the desktop session (a logout) as Qt's session manager on X11
// brings it: the commit request (QGuiApplicationPrivate::commitData; the
// session manager of the platforms tests run on lets the program ask
// nothing), then QEvent::Quit sent to the application, as the session
// manager's socket notifier sends it, inside whatever loop runs.
void logOut();
// The Quit alone, sent so.
void sendQuit();
// The window system's close of w's window (its X clicked), queued as the
// window system queues it: delivered by the event loop in its order.
void queueWindowClose(QWidget* w);
// Delivers everything the window system has queued, as the event loop does.
void deliverQueuedInput();
// Delivers the window system's queue alone, as the framebuffer platforms do
// inside a window's show or hide (QPlatformWindow::setVisible).
void flushWindowSystemQueue();

// Presses "Cancelar" of a wait frame once the frame offers it (cancellable
// and shown), as a person does who sees it: asked from a thread of its own,
// the press reaches the frame when its window breathes. `before` runs on
// the window's thread just before the press. The watch ends with the object.
class PressCancelWhenOffered {
public:
    explicit PressCancelWhenOffered(ui::WaitFrame* frame, std::function<void()> before = {});
    ~PressCancelWhenOffered();
    PressCancelWhenOffered(const PressCancelWhenOffered&) = delete;
    PressCancelWhenOffered& operator=(const PressCancelWhenOffered&) = delete;
    bool pressed() const;

private:
    friend class WhenWaitOffered;
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// The same watch with another act in place of the press: what a person does
// who sees the wait (a window's X, a click on a child window's close
// button), run once on the window's thread.
class WhenWaitOffered {
public:
    WhenWaitOffered(ui::WaitFrame* frame, std::function<void()> act);
    bool done() const { return m_watch.pressed(); }

private:
    PressCancelWhenOffered m_watch;
};

}  // namespace pellavo::test

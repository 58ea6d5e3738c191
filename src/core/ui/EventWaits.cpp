#include "core/ui/EventWaits.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtCore/private/qthread_p.h>
#include <QtGui/QCloseEvent>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qwindow_p.h>
#include <QtGui/qpa/qwindowsysteminterface_p.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMainWindow>
#include <deque>
#include <memory>
#include <vector>

#include "core/ui/Modal.h"

namespace pellavo::ui {

namespace {

// The depth at which a box's own wait runs, on the box while it is up.
const char* const kBoxDepth = "pellavoWaitDepth";

// A window whose input reaches it during works.
const char* const kInputDuringWorks = "pellavoInputDuringWorks";

int g_depth = 0;
bool g_ending = false;  // everyWindowClosing
bool g_stepQueued = false;
bool g_inStep = false;
// An end asked and not carried out yet.
bool g_asked = false;
// The modal screen the end closed last, whose loop is still to return.
QPointer<QWidget> g_closedModal;

struct Held {
    QPointer<QObject> context;
    std::function<void()> f;
};
std::deque<Held>& held() {
    static std::deque<Held> h;
    return h;
}

// The thread's event loops running and event deliveries under way: a work
// runs while the code that began it (an event's handling at that scope,
// in that loop) has not returned.
// Read from the application object (it lives in the main thread): a cast of
// its thread object to Qt's private thread class needs that class's type
// information, which Qt does not export (the checked build looks at casts).
QThreadData* threadData() { return QObjectPrivate::get(QCoreApplication::instance())->threadData.loadRelaxed(); }
int loopLevel() { return threadData()->loopLevel; }
int scopeLevel() { return threadData()->scopeLevel; }

struct Work {
    int loop, scope;
};
std::vector<Work>& works() {
    static std::vector<Work> w;
    return w;
}

// The works whose beginning code has returned are over; a work under a
// loop begun inside it (a modal screen it opened) waits meanwhile. `inside`
// counts the deliveries of this very moment that are not the work's (the
// held step's own).
bool workRuns(int inside = 0) {
    std::vector<Work>& w = works();
    const int loop = loopLevel(), scope = scopeLevel() - inside;
    while (!w.empty() && (loop < w.back().loop || (loop == w.back().loop && scope < w.back().scope))) w.pop_back();
    return !w.empty() && loop == w.back().loop && scope >= w.back().scope;
}

// The waits running, innermost last: what input each lets through.
enum class Through { Nothing, ItsWindow, All };
struct Running {
    Through through;
    QPointer<QWidget> window;
    int loop;  // the loop level its events run at
};
std::vector<Running>& running() {
    static std::vector<Running> r;
    return r;
}

// Input the window system delivered during a work that was not the work's
// to take: given back to its queue, in its order, when a wait lets input
// through or the work is over.
using SystemEvent = QWindowSystemInterfacePrivate::WindowSystemEvent;
std::deque<std::unique_ptr<SystemEvent>>& heldInput() {
    static std::deque<std::unique_ptr<SystemEvent>> h;
    return h;
}

void step();

void queueStep() {
    QCoreApplication* app = QCoreApplication::instance();
    if (g_stepQueued || !app) return;
    g_stepQueued = true;
    QMetaObject::invokeMethod(app, &step, Qt::QueuedConnection);
}

// A window closed by the window system during a wait: closed once no wait
// runs, as the person asked (a screen with unsaved changes asks its question
// then).
void holdClose(QWidget* w) {
    whenNoWaitRuns(w, [w = QPointer<QWidget>(w)] {
        if (w && w->isVisible()) w->close();
    });
}

bool anyWindowShown() {
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip &&
            w->windowType() != Qt::Desktop)
            return true;
    return false;
}

// Closes the window system sends while a wait runs (a window's X) are held
// for after the waits, but a box's close of its own: the box is the answer
// the innermost wait waits for. The desktop session's Quit is an end.
class HoldCloses final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every event delivered from a loop outside a work's code tells the
        // work is over: a later event's handling at the same depth is no
        // part of it. What waits for its end is carried out then.
        if (!workRuns(1) && g_depth == 0 && !g_stepQueued && (!held().empty() || !heldInput().empty()))
            queueStep();
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            // Qt's own, once the last window closed, or after an end that
            // closed them all: the loop ends.
            if (!anyWindowShown()) return false;
            // Taken here, before QApplication closes every window at once,
            // whatever runs under this loop.
            askEnd();
            return true;
        }
        if (!atWork() || event->type() != QEvent::Close || !event->spontaneous()) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !w->isWindow() || w->property(kBoxDepth).toInt() == g_depth) return false;
        event->ignore();
        holdClose(w);
        return true;
    }
};

// The window an event of the window system's input is for.
QWindow* windowOf(const SystemEvent* e) {
    using P = QWindowSystemInterfacePrivate;
    switch (e->type) {
    case P::Close: return static_cast<const P::CloseEvent*>(e)->window;
    case P::Enter: return static_cast<const P::EnterEvent*>(e)->enter;
    case P::Leave: return static_cast<const P::LeaveEvent*>(e)->leave;
    case P::Mouse:
    case P::Wheel:
    case P::Key:
    case P::Touch:
    case P::Tablet: return static_cast<const P::UserEvent*>(e)->window;
    case P::ContextMenu: return static_cast<const P::ContextMenuEvent*>(e)->window;
    default: return nullptr;
    }
}

// A copy to give back to the queue later (the queue deletes the one it
// delivers); none for kinds that are not held.
SystemEvent* copyOf(const SystemEvent* e) {
    using P = QWindowSystemInterfacePrivate;
    switch (e->type) {
    case P::Close: return new P::CloseEvent(*static_cast<const P::CloseEvent*>(e));
    case P::Enter: return new P::EnterEvent(*static_cast<const P::EnterEvent*>(e));
    case P::Leave: return new P::LeaveEvent(*static_cast<const P::LeaveEvent*>(e));
    case P::Mouse: return new P::MouseEvent(*static_cast<const P::MouseEvent*>(e));
    case P::Wheel: return new P::WheelEvent(*static_cast<const P::WheelEvent*>(e));
    case P::Key: return new P::KeyEvent(*static_cast<const P::KeyEvent*>(e));
    case P::Touch: return new P::TouchEvent(*static_cast<const P::TouchEvent*>(e));
    case P::Tablet: return new P::TabletEvent(*static_cast<const P::TabletEvent*>(e));
    case P::ContextMenu: return new P::ContextMenuEvent(*static_cast<const P::ContextMenuEvent*>(e));
    default: return nullptr;
    }
}

QWidget* widgetOf(const QWindow* window) {
    if (!window) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) return w;
    return nullptr;
}

// Whether the work holds this input now (see EventWaits.h): none runs, or
// the input is what the running wait takes.
bool holdsInput(const SystemEvent* e) {
    if (!(e->type & QWindowSystemInterfacePrivate::UserInputEvent)) return false;
    const std::vector<Running>& r = running();
    // A loop run inside the innermost wait (a modal screen opened there) is
    // the program's loop meanwhile: its input goes where Qt sends it.
    if (!r.empty() && loopLevel() > r.back().loop) return false;
    if (r.empty() && !workRuns()) return false;
    QWindow* window = windowOf(e);
    if (const QWidget* w = widgetOf(window); w && w->property(kInputDuringWorks).toBool()) return false;
    if (r.empty() || r.back().through == Through::Nothing) return true;
    if (r.back().through == Through::All) return false;
    // What Qt lets through under a modal window or to a menu up is theirs.
    if (QApplication::activePopupWidget() || QGuiApplication::modalWindow()) return false;
    const QWidget* its = r.back().window ? r.back().window->window() : nullptr;
    return !its || its->windowHandle() != window;
}

void wakeTheLoop() {
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
        d->wakeUp();
}

// The input held so far back at the head of the window system's queue, in
// its order (what came since stands behind it); input of windows gone, and
// all of it once the program is ending, is dropped.
void giveInputBack() {
    std::deque<std::unique_ptr<SystemEvent>>& h = heldInput();
    if (h.empty()) return;
    while (!h.empty()) {
        std::unique_ptr<SystemEvent> e = std::move(h.back());
        h.pop_back();
        if (g_ending || !windowOf(e.get())) continue;
        QWindowSystemInterfacePrivate::windowSystemEventQueue.prepend(e.release());
    }
    wakeTheLoop();
}

// The window system's close of a window that a box of a wait blocks: Qt
// would drop it (a modal window blocks it), and the X clicked during a work
// whose box comes up before the close is delivered would be lost. Held like
// the others instead. A window blocked by a modal screen (not by a box of a
// wait) is left to Qt, as is every close while no wait runs.
//
// And the input a work holds (see EventWaits.h): taken out of the way where
// the window system delivers it during the work, and given back later.
class HoldBlockedCloses final : public QWindowSystemEventHandler {
public:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* e) override {
        if (holdsInput(e)) {
            if (SystemEvent* copy = copyOf(e)) {
                heldInput().emplace_back(copy);
                e->eventAccepted = e->type != QWindowSystemInterfacePrivate::Close;
                queueStep();
                return true;
            }
        }
        if (g_depth > 0 && e->type == QWindowSystemInterfacePrivate::Close) {
            auto* close = static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(e);
            if (QWidget* w = blockedByABox(close->window)) {
                e->eventAccepted = false;
                holdClose(w);
                return true;
            }
        }
        return QWindowSystemEventHandler::sendEvent(e);
    }

private:
    static QWidget* blockedByABox(QWindow* window) {
        // The program's own close (QWindow::close()) goes through as Qt lets it.
        if (!window || QWindowPrivate::get(window)->inClose || !QGuiApplicationPrivate::instance() ||
            !QGuiApplicationPrivate::instance()->isWindowBlocked(window))
            return nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowHandle() != window) continue;
            // A box of an outer wait is answered by its own loop.
            if (w->property(kBoxDepth).isValid()) return nullptr;
            QWidget* top = topModal();
            return !top || top == w ? w : nullptr;
        }
        return nullptr;
    }
};

void holdClosesWhileWaiting() {
    static QPointer<QObject> filter;
    static HoldBlockedCloses blocked;
    QCoreApplication* app = QCoreApplication::instance();
    if (filter || !app) return;
    filter = new HoldCloses(app);
    app->installEventFilter(filter);
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(&blocked);
}

// A box, a small dialog, a menu up: answered as its own close button
// answers it (a box that has none, rejected), once its loop takes the close.
void answerBoxesUp() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || isModalScreen(w)) continue;
        const bool box = w->isModal();
        const bool menu = w->windowType() == Qt::Popup;
        if (!box && !menu) continue;
        QMetaObject::invokeMethod(
            w,
            [w = QPointer<QWidget>(w)] {
                if (!w || !w->isVisible() || w->close() || !w) return;
                if (auto* dialog = qobject_cast<QDialog*>(w.data()); dialog && dialog->isVisible()) dialog->reject();
            },
            Qt::QueuedConnection);
    }
}

// Asks the window to close; true when it closed (or went meanwhile).
bool closeWindow(const QPointer<QWidget>& w) {
    if (!w) return true;
    const bool accepted = w->close();
    return accepted || !w || !w->isVisible();
}

void carryOutEnd() {
    // Innermost first: a modal screen closes, and its loop returns (with the
    // code under it) before the next window is asked.
    if (QWidget* top = topModal()) {
        if (top == g_closedModal) return;  // modalLoopReturned() brings the next step
        const QPointer<QWidget> screen(top);
        g_closedModal = top;
        // One that refuses (its question answered unshown) goes all the same.
        if (!closeWindow(screen) && screen) screen->hide();
        return;
    }
    // The other windows, the main windows last (their shut-down ends the program).
    g_asked = false;
    g_closedModal = nullptr;
    QList<QPointer<QWidget>> windows, mains;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        (qobject_cast<QMainWindow*>(w) ? mains : windows).append(w);
    }
    windows += mains;
    for (const QPointer<QWidget>& w : std::as_const(windows))
        if (w && w->isVisible() && !closeWindow(w) && w) w->hide();
    // Every window closed (one that refused, hidden): the program's loop
    // ends. Qt's quit comes with no window shown, which the filter leaves
    // to Qt; before the loop has begun it does nothing.
    QCoreApplication::quit();
}

void step() {
    g_stepQueued = false;
    // Posted, it runs inside its own delivery.
    if (g_depth > 0 || g_inStep || workRuns(1)) return;
    giveInputBack();
    g_inStep = true;
    const auto over = qScopeGuard([] { g_inStep = false; });
    while (!held().empty()) {
        Held h = std::move(held().front());
        held().pop_front();
        if (!h.context) continue;
        try {
            h.f();
        } catch (...) {
        }
    }
    if (g_asked) carryOutEnd();
}

}  // namespace

EventWait::EventWait(QWidget* box) : m_box(box) {
    begin(int(box ? Through::ItsWindow : Through::All), box, true);
    if (box) box->setProperty(kBoxDepth, g_depth);
}

EventWait::EventWait(QEventLoop::ProcessEventsFlags flags, QWidget* usable, bool ownLoop) {
    begin(int(flags & QEventLoop::ExcludeUserInputEvents ? Through::Nothing : Through::ItsWindow), usable, ownLoop);
}

void EventWait::begin(int through, QWidget* window, bool ownLoop) {
    holdClosesWhileWaiting();
    beginWork();
    ++g_depth;
    running().push_back({Through(through), window, QCoreApplication::instance() ? loopLevel() + (ownLoop ? 1 : 0) : 0});
    // What was held meets this wait's rule now, before what came since.
    if (Through(through) != Through::Nothing) giveInputBack();
}

EventWait::~EventWait() {
    if (m_box) m_box->setProperty(kBoxDepth, QVariant());
    if (!running().empty()) running().pop_back();
    if (--g_depth == 0 && (g_asked || !held().empty() || !heldInput().empty())) queueStep();
}

int eventWaitDepth() { return g_depth; }

void beginWork() {
    if (!QCoreApplication::instance() || atWork()) return;
    // Code outside any event's handling (before the program's loop, a
    // test's own) begins nothing: nothing would end it.
    const int scope = scopeLevel();
    if (scope == 0) return;
    works().push_back({loopLevel(), scope});
}

bool atWork() { return g_depth > 0 || (QCoreApplication::instance() && workRuns()); }

void letInputThroughDuringWorks(QWidget* window) {
    if (window) window->setProperty(kInputDuringWorks, true);
}

void letEventsThrough(QEventLoop::ProcessEventsFlags flags, QWidget* usable) {
    if (!QCoreApplication::instance()) return;
    const EventWait wait(flags, usable, false);
    QCoreApplication::processEvents(flags);
}

int runEventLoop(QEventLoop& loop, QEventLoop::ProcessEventsFlags flags, QWidget* usable) {
    const EventWait wait(flags, usable, true);
    return loop.exec(flags);
}

int execDialog(QDialog& dialog) {
    if (everyWindowClosing() || endWaiting()) return QDialog::Rejected;
    const EventWait wait(&dialog);
    return dialog.exec();
}

void whenNoWaitRuns(QObject* context, std::function<void()> f) {
    if (!context) return;
    if (!atWork()) {
        f();
        return;
    }
    held().push_back({context, std::move(f)});
    // Between a work's waits: once it is over.
    if (g_depth == 0) queueStep();
}

bool everyWindowClosing() { return g_ending; }

void setEveryWindowClosing(bool on) {
    g_ending = on;
    if (on) return;
    // Not ending: an end that waits is dropped too.
    g_asked = false;
    g_closedModal = nullptr;
}

void askEnd() {
    setEveryWindowClosing(true);
    g_asked = true;
    answerBoxesUp();
    queueStep();
}

void holdEndsAndCloses() { holdClosesWhileWaiting(); }

bool endWaiting() { return g_asked && !g_inStep; }

void modalLoopReturned() {
    if (g_asked) queueStep();
}

}  // namespace pellavo::ui

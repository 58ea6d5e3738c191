#include "core/ui/EventWaits.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QScopeGuard>
#include <QtGui/QCloseEvent>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qwindow_p.h>
#include <QtGui/qpa/qwindowsysteminterface_p.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMainWindow>
#include <deque>

#include "core/ui/Modal.h"

namespace pellavo::ui {

namespace {

// The depth at which a box's own wait runs, on the box while it is up.
const char* const kBoxDepth = "pellavoWaitDepth";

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
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            // Qt's own, once the last window closed, or after an end that
            // closed them all: the loop ends.
            if (!anyWindowShown()) return false;
            // Taken here, before QApplication closes every window at once,
            // whatever runs under this loop.
            askEnd();
            return true;
        }
        if (g_depth == 0 || event->type() != QEvent::Close || !event->spontaneous()) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !w->isWindow() || w->property(kBoxDepth).toInt() == g_depth) return false;
        event->ignore();
        holdClose(w);
        return true;
    }
};

// The window system's close of a window that a box of a wait blocks: Qt
// would drop it (a modal window blocks it), and the X clicked during a work
// whose box comes up before the close is delivered would be lost. Held like
// the others instead. A window blocked by a modal screen (not by a box of a
// wait) is left to Qt, as is every close while no wait runs.
class HoldBlockedCloses final : public QWindowSystemEventHandler {
public:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* e) override {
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
    if (g_depth > 0 || g_inStep) return;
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
    holdClosesWhileWaiting();
    ++g_depth;
    if (box) box->setProperty(kBoxDepth, g_depth);
}

EventWait::~EventWait() {
    if (m_box) m_box->setProperty(kBoxDepth, QVariant());
    if (--g_depth == 0 && (g_asked || !held().empty())) queueStep();
}

int eventWaitDepth() { return g_depth; }

void letEventsThrough(QEventLoop::ProcessEventsFlags flags) {
    if (!QCoreApplication::instance()) return;
    const EventWait wait;
    QCoreApplication::processEvents(flags);
}

int runEventLoop(QEventLoop& loop, QEventLoop::ProcessEventsFlags flags) {
    const EventWait wait;
    return loop.exec(flags);
}

int execDialog(QDialog& dialog) {
    if (everyWindowClosing() || endWaiting()) return QDialog::Rejected;
    const EventWait wait(&dialog);
    return dialog.exec();
}

void whenNoWaitRuns(QObject* context, std::function<void()> f) {
    if (!context) return;
    if (g_depth == 0) {
        f();
        return;
    }
    held().push_back({context, std::move(f)});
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

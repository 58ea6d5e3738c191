#include "WindowInput.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtGui/QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>
#include <atomic>
#include <chrono>

#include "core/ui/Modal.h"
#include "core/ui/WaitFrame.h"

namespace pellavo::test {

namespace {
// Input a second apart: two clicks on one spot never make a double click.
ulong nextStamp() {
    static ulong stamp = 0;
    stamp += 1000;
    return stamp;
}
}  // namespace

bool activate(QWidget* w) {
    QWidget* top = w->window();
    if (!top->isVisible()) top->show();
    top->activateWindow();
    // The bound only ends a wait for what never comes.
    QElapsedTimer t;
    t.start();
    while (QApplication::activeWindow() != top && t.elapsed() < 60000) {
        QWindowSystemInterface::flushWindowSystemEvents();
        QCoreApplication::processEvents();
    }
    return QApplication::activeWindow() == top;
}

void queueClick(QWidget* w) { queueClick(w, w->rect().center()); }

void queueClick(QWidget* w, const QPoint& at) {
    QWidget* top = w->window();
    QWindow* window = top->windowHandle();
    const QPointF local = w->mapTo(top, at);
    const QPointF global = w->mapToGlobal(at);
    const ulong stamp = nextStamp();
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, stamp, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, stamp + 50, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

void queuePointerTo(QWidget* w, const QPoint& at) {
    QWidget* top = w->window();
    const ulong stamp = nextStamp();
    // From beside the spot: a move to where the pointer rests is none.
    for (const QPoint& p : {at + QPoint(-1, -1), at}) {
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            top->windowHandle(), stamp + (p == at ? 20 : 0), w->mapTo(top, p), w->mapToGlobal(p), Qt::NoButton,
            Qt::NoButton, QEvent::MouseMove);
    }
}

void queueDrag(QWidget* w, const QPoint& from, const QPoint& to) {
    QWindow* window = w->window()->windowHandle();
    const ulong stamp = nextStamp();
    auto send = [&](const QPoint& at, Qt::MouseButtons held, Qt::MouseButton button, QEvent::Type type, ulong when) {
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, when, w->mapTo(w->window(), at), w->mapToGlobal(at), held, button, type);
    };
    send(from, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, stamp);
    send(to, Qt::LeftButton, Qt::NoButton, QEvent::MouseMove, stamp + 50);
    send(to, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, stamp + 100);
}

void keyAt(QWindow* window, int key, ulong stamp) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(window, stamp, type, key,
                                                                                            Qt::NoModifier);
    QCoreApplication::processEvents();
}

void logOut() {
    QGuiApplicationPrivate::instance()->commitData();
    sendQuit();
}

void sendQuit() {
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
}

void queueWindowClose(QWidget* w) {
    if (QWindow* window = w ? w->window()->windowHandle() : nullptr)
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(window);
}

struct PressCancelWhenOffered::State {
    QPointer<ui::WaitFrame> frame;
    std::function<void()> before;
    bool pressItself = true;
    std::atomic<bool> pressed{false};
    std::atomic<bool> stop{false};
};

PressCancelWhenOffered::PressCancelWhenOffered(ui::WaitFrame* frame, std::function<void()> before)
    : m_state(std::make_shared<State>()) {
    m_state->frame = frame;
    m_state->before = std::move(before);
    m_thread = std::thread([state = m_state, frame] {
        while (!state->stop && !state->pressed) {
            // Dropped when the frame is gone by then.
            QMetaObject::invokeMethod(
                frame,
                [state] {
                    ui::WaitFrame* f = state->frame;
                    if (!f || state->pressed || !f->isCancellable() || !f->isVisible()) return;
                    state->pressed = true;
                    if (state->before) state->before();
                    if (state->pressItself) f->cancelButton()->click();
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

PressCancelWhenOffered::~PressCancelWhenOffered() {
    m_state->stop = true;
    m_thread.join();
}

bool PressCancelWhenOffered::pressed() const { return m_state->pressed; }

WhenWaitOffered::WhenWaitOffered(ui::WaitFrame* frame, std::function<void()> act) : m_watch(frame, std::move(act)) {
    m_watch.m_state->pressItself = false;
}

void flushWindowSystemQueue() { QWindowSystemInterface::flushWindowSystemEvents(); }

void deliverQueuedInput() {
    QWindowSystemInterface::flushWindowSystemEvents();
    QCoreApplication::sendPostedEvents();
}

}  // namespace pellavo::test

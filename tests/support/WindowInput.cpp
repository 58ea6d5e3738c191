#include "WindowInput.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QWindow>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace pellavo::test {

bool activate(QWidget* w) {
    QWidget* top = w->window();
    if (!top->isVisible()) top->show();
    top->activateWindow();
    QElapsedTimer t;
    t.start();
    while (QApplication::activeWindow() != top && t.elapsed() < 2000) {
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
    // Clicks a second apart: two of them on one spot never make a double click.
    static ulong stamp = 0;
    stamp += 1000;
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, stamp, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, stamp + 50, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

void deliverQueuedInput() {
    QWindowSystemInterface::flushWindowSystemEvents();
    QCoreApplication::sendPostedEvents();
}

}  // namespace pellavo::test

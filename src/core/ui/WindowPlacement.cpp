#include "core/ui/WindowPlacement.h"

#include <algorithm>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QWidget>

namespace pellavo::ui {

namespace {

QSize atLeast(QSize a, const QSize& b) {
    if (!b.isValid()) return a;
    if (!a.isValid()) return b;
    return a.expandedTo(b);
}

// The room the frame of a child window takes around its screen.
QSize frameOf(const QMdiSubWindow* sub) {
    const QMargins m = sub->contentsMargins();
    return {m.left() + m.right(), m.top() + m.bottom()};
}

// The room the window system's frame takes around a top-level window.
QSize windowFrameOf(const QWidget* window) {
    if (!window || !window->windowHandle()) return {0, 0};
    const QMargins m = window->windowHandle()->frameMargins();
    return {m.left() + m.right(), m.top() + m.bottom()};
}

// The owner's window, if the screen has one.
const QWidget* ownerOf(const QWidget* screen) {
    return screen->parentWidget() ? screen->parentWidget()->window() : nullptr;
}

// The part of the desktop a top-level screen opens on: the available area
// of its owner's display, or of the main display.
QRect desktopRoom(const QWidget* screen) {
    QScreen* display = nullptr;
    if (const QWidget* owner = ownerOf(screen)) display = owner->screen();
    if (!display) display = QGuiApplication::primaryScreen();
    return display ? display->availableGeometry() : QRect();
}

}  // namespace

QSize contentMinimum(const QWidget* screen) {
    if (!screen) return {};
    QSize least = screen->minimumSizeHint();
    if (const QLayout* l = screen->layout()) least = atLeast(least, l->totalMinimumSize());
    const QSize own = screen->minimumSize();
    if (own.width() > 0 || own.height() > 0) least = atLeast(least, own);
    return least.isValid() ? least : QSize();
}

QSize openingSize(const QWidget* screen, const QSize& room) {
    QSize size = screen->testAttribute(Qt::WA_Resized) ? screen->size() : screen->sizeHint();
    if (!size.isValid()) size = screen->size();
    if (room.isValid() && !room.isEmpty()) size = size.boundedTo(room);
    return atLeast(size, contentMinimum(screen));
}

QMdiSubWindow* showInArea(QMdiArea* area, QWidget* screen) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(screen->parentWidget())) {
        sub->show();
        screen->show();
        area->setActiveSubWindow(sub);
        return sub;
    }
    // A size the screen gave itself is read before the frame takes it in;
    // a size hint after, as a child window's layout margins are narrower
    // than a top-level window's.
    const bool sized = screen->testAttribute(Qt::WA_Resized);
    const QSize given = screen->size();
    // The buttons the screen states go to its frame: a screen without a
    // minimise button gets none from the child window either. A screen that
    // states none gets the child window's usual ones.
    const Qt::WindowFlags buttons =
        screen->windowFlags() & (Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                 Qt::WindowCloseButtonHint);
    QMdiSubWindow* sub = area->addSubWindow(screen, buttons ? Qt::SubWindow | buttons : Qt::WindowFlags());
    const QSize design = sized ? given : screen->sizeHint();
    const QSize least = contentMinimum(screen);
    if (least.isValid()) screen->setMinimumSize(least);
    sub->show();
    screen->show();
    const QSize frame = frameOf(sub);
    const QSize room = area->viewport()->size();
    QSize inner = design.isValid() ? design : screen->size();
    if (!room.isEmpty()) inner = inner.boundedTo(room - frame);
    inner = atLeast(inner, least);
    sub->setMinimumSize(atLeast(sub->minimumSizeHint(), least.isValid() ? least + frame : QSize()));
    sub->resize(inner + frame);
    sub->move(std::max(0, (room.width() - sub->width()) / 2), std::max(0, (room.height() - sub->height()) / 2));
    area->setActiveSubWindow(sub);
    return sub;
}

void fitWindowToContent(QWidget* screen) {
    if (!screen || !screen->isWindow()) return;
    // A window shown maximised takes the desktop's room as it is: a size
    // given now would only be its restored one, and would cost the state.
    if (screen->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const QSize least = contentMinimum(screen);
    // Before it is shown the window has no frame yet: its owner's frame
    // tells how much the window system adds.
    QSize frame = windowFrameOf(screen);
    if (frame.isEmpty()) frame = frame.expandedTo(windowFrameOf(ownerOf(screen)));
    const QRect room = desktopRoom(screen);
    // The size it would show at: the one it gave itself, or its size hint.
    QSize natural = screen->testAttribute(Qt::WA_Resized) ? screen->size() : screen->sizeHint();
    if (!natural.isValid()) natural = screen->size();
    QSize size = natural;
    bool bounded = false;
    if (room.isValid() && !room.isEmpty()) {
        const QSize fitted = size.boundedTo(room.size() - frame);
        bounded = fitted != size;
        size = fitted;
    }
    size = atLeast(size, least);
    if (!bounded && size == natural) return;
    screen->resize(size);
    if (bounded) {
        // Taken down to the desktop: its frame goes whole inside it.
        QRect outer(QPoint(0, 0), size + frame);
        outer.moveCenter(room.center());
        screen->move(std::max(outer.left(), room.left()), std::max(outer.top(), room.top()));
    }
}

void placeWithinDesktop(QWidget* window, const QPoint& frameTopLeft) {
    if (!window || !window->isWindow()) return;
    QMargins frame;
    if (window->windowHandle() && window->isVisible()) frame = window->windowHandle()->frameMargins();
    else if (const QWidget* owner = ownerOf(window); owner && owner->windowHandle())
        frame = owner->windowHandle()->frameMargins();
    QRect outer(frameTopLeft, window->size().grownBy(frame));
    const QRect room = desktopRoom(window);
    if (room.isValid() && !room.isEmpty()) {
        if (outer.right() > room.right()) outer.moveRight(room.right());
        if (outer.bottom() > room.bottom()) outer.moveBottom(room.bottom());
        // The title bar last: it stays on the desktop whatever the size.
        if (outer.left() < room.left()) outer.moveLeft(room.left());
        if (outer.top() < room.top()) outer.moveTop(room.top());
    }
    window->move(outer.topLeft());
}

void refitToContent(QWidget* window) {
    if (!window || !window->isWindow()) return;
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    if (QLayout* l = window->layout()) l->activate();
    const QSize least = contentMinimum(window);
    QSize frame = windowFrameOf(window);
    if (frame.isEmpty()) frame = frame.expandedTo(windowFrameOf(ownerOf(window)));
    QSize size = window->size().expandedTo(least.isValid() ? least : QSize(0, 0));
    const QRect room = desktopRoom(window);
    if (room.isValid() && !room.isEmpty()) size = size.boundedTo(room.size() - frame);
    if (size == window->size()) return;
    const QPoint centre = window->frameGeometry().center();
    window->resize(size);
    const QSize outer = size + frame;
    placeWithinDesktop(window, QPoint(centre.x() - outer.width() / 2, centre.y() - outer.height() / 2));
}

bool smallerThanContent(const QWidget* screen) {
    const QSize least = contentMinimum(screen);
    if (!least.isValid()) return false;
    return screen->width() < least.width() || screen->height() < least.height();
}

}  // namespace pellavo::ui

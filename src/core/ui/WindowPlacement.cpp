#include "core/ui/WindowPlacement.h"

#include <algorithm>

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
    QMdiSubWindow* sub = area->addSubWindow(screen);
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
    const QSize least = contentMinimum(screen);
    if (!least.isValid()) return;
    if (screen->width() < least.width() || screen->height() < least.height())
        screen->resize(screen->size().expandedTo(least));
}

bool smallerThanContent(const QWidget* screen) {
    const QSize least = contentMinimum(screen);
    if (!least.isValid()) return false;
    return screen->width() < least.width() || screen->height() < least.height();
}

}  // namespace pellavo::ui

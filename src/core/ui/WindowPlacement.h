// Where and how large a screen's window opens. A window opens at the size
// it gave itself (its design size) or, without one, at its size hint; it is
// never smaller than the least its content needs, and no larger than the
// room it opens in while that least allows. Child windows of the main
// window's area open centred in it; a child window cannot be made smaller
// than its content afterwards either. Top-level screens open within the
// desktop, as far as their content allows.
#pragma once
#include <QtCore/QPoint>
#include <QtCore/QSize>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace pellavo::ui {

// The least size the screen's content needs: its own minimum, or its
// layout's; a screen laid out by hand gives it in its minimumSizeHint().
// An empty size when the screen states none.
QSize contentMinimum(const QWidget* screen);

// The size the screen opens at in a room of that size (an empty room:
// no bound).
QSize openingSize(const QWidget* screen, const QSize& room);

// Shows the screen as a child window of the area, at its opening size,
// centred, with its content's minimum as the window's own and the title-bar
// buttons the screen states (all of them when it states none); a screen
// that is already a child window of the area is only shown and raised.
QMdiSubWindow* showInArea(QMdiArea* area, QWidget* screen);

// A top-level screen about to be shown: at its design size (or size hint)
// but no larger than the desktop it opens on, frame included, and centred
// there when it had to be taken down; at least its content's minimum. A
// screen to be shown maximised is left as it is.
void fitWindowToContent(QWidget* screen);

// Moves a top-level window so that its frame's top-left corner stands at
// that point of the desktop, or as near to it as keeps the whole frame on
// the desktop the window opens on (its owner's). Before the window is shown
// its frame is taken to be as wide as its owner's.
void placeWithinDesktop(QWidget* window, const QPoint& frameTopLeft);

// A top-level window whose content changed after it took its size (a list
// filled once it is shown): made as large as that content asks and no
// larger than the desktop it opens on, frame included, about the same
// centre and whole on the desktop.
void refitToContent(QWidget* window);

// Whether the shown window (a top-level screen, or the screen inside a
// child window of the area) is smaller than its content needs.
bool smallerThanContent(const QWidget* screen);

}  // namespace pellavo::ui

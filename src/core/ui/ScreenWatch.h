// What every screen of the program gets, whoever made it:
// - Return presses no button of a screen that the screen did not make its
//   default. Left to itself a dialog makes its first button the default
//   whenever none is, so that Return in any box of the screen (a scenario
//   chosen, a date typed) would press whatever button comes first, and
//   a button that takes the focus becomes the default too. A box's own
//   buttons (OK and Cancel of a message, an input box or a file dialog)
//   keep their default.
// - A window shown over another on a desktop that draws no frame around
//   windows (a VNC desktop, the framebuffer, the tests' offscreen one) gets
//   a thin edge of its own: without it a screen opened over another of the
//   same colour cannot be told from it, the one below seeming to go on
//   beside and under the one above.
// - Every combo box and text box shows its names as ComboLists.h says.
#pragma once

class QWidget;

namespace pellavo::ui {

// From now on every push button, window, combo box and text box of the
// application behaves so: the program calls it once, right after making its
// application object.
void watchScreens();

// Whether the desktop draws no frame around this top-level window.
bool desktopDrawsNoFrame(const QWidget* window);

// Whether the window gets an edge of its own: a dialog or a window owned
// by another, not frameless by its own choice, on a desktop that draws no
// frame around it.
bool drawsOwnEdge(const QWidget* window);

}  // namespace pellavo::ui

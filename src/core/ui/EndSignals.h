// The signals that end the program from outside: SIGTERM (the desktop
// session or the system ending it) and SIGHUP (its terminal gone). Each asks
// the program to end (askEnd(), core/ui/EventWaits.h): from
// then on no box is shown, and once no work is letting events through the
// windows close as when a user closes them: the main window's shut-down runs
// and the desk leaves the company's lock file.
#pragma once

namespace pellavo::ui {

// Installs the handlers, once. The handler only notes the signal; the end
// is asked in the event loop.
void closeEveryWindowOnEndSignals();

// Whether an end signal came that the event loop has not taken yet: work
// that lets no events through for long may look at it between its steps.
bool endSignalComing();

}  // namespace pellavo::ui

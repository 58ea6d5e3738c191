// The signals that end the program from outside: SIGTERM (the desktop
// session or the system ending it) and SIGHUP (its terminal gone). Each is
// taken as the request to close every window (closeEveryWindow), so that
// the program ends as when its windows are closed: the main window's
// shut-down runs and the desk leaves the company's lock file.
#pragma once

namespace pellavo::ui {

// Installs the handlers, once. The handler only notes the signal; the
// windows close in the event loop.
void closeEveryWindowOnEndSignals();

}  // namespace pellavo::ui

#include "core/ui/EndSignals.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "core/ui/EventWaits.h"

namespace pellavo::ui {

namespace {

// Written by the handler, read by the event loop.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_coming = 0;

void noteEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    g_coming = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void closeEveryWindowOnEndSignals() {
    if (g_pipe[0] >= 0 || !QCoreApplication::instance()) return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        g_coming = 0;
        askEnd();
    });
    struct sigaction action {};
    action.sa_handler = noteEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

bool endSignalComing() { return g_coming != 0; }

}  // namespace pellavo::ui

// Desks started together: each is this test program run again as a child
// playing a role; every desk says "ready" once connected, and all start
// saving at the same moment, when each is told "go" on its input.
//
// And a desk that runs the whole program (ProgramDesk): logged in through
// its login window, driven by its parent through its input, and telling
// what it shows on its output.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialog>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "WindowInput.h"
#include "core/login/Login.h"
#include "core/ui/EndSignals.h"
#include "core/ui/Modal.h"
#include "core/ui/SessionEnd.h"
#include "shell/Startup.h"

namespace pellavo::test {

// The desk's side, once connected: says "ready" and waits for "go" on its
// input, however long the other desks take to get ready. False when its
// input ends first (the test is gone).
inline bool readyThenWaitForGo() {
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    return std::fgets(line, sizeof line, stdin) != nullptr;
}

// Starts `desks` children of `role`, each with the arguments (where, its
// number) followed by `extra`; lets them go at once and gives what
// each wrote, once it ended (by itself within endMs; a desk that did not,
// or ended with a code other than 0, fails the test).
inline std::vector<QString> runDesksAtOnce(const char* role, const QString& where, int desks,
                                           const QStringList& extra, int endMs) {
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int d = 0; d < desks; ++d)
        children.push_back(std::make_unique<ChildProcess>(QString::fromLatin1(role),
                                                          QStringList{where, QString::number(d)} + extra));
    std::vector<QString> outputs;
    for (auto& c : children)
        if (!c->waitForLine("ready")) {
            ADD_FAILURE() << "a desk did not get ready: " << qPrintable(c->output());
            return outputs;
        }
    for (auto& c : children)
        if (!c->send("go")) {
            ADD_FAILURE() << "a desk could not be told to go: " << qPrintable(c->output());
            return outputs;
        }
    for (int d = 0; d < desks; ++d) {
        const int code = children[d]->finish(endMs);
        outputs.push_back(children[d]->output());
        EXPECT_EQ(code, 0) << "desk " << d << " did not end by itself: " << qPrintable(outputs.back().right(2000));
    }
    return outputs;
}

// One line on the output, at once.
inline void sayLine(const QByteArray& line) {
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// The child's side of a desk running the program as Main starts it (the
// look for another running copy aside), on the company of conexion.txt of
// its program folder. It logs in through the login window, typing as a
// person types, and says "window up: " + a window's name once each of the
// program's windows is shown and "window gone: " + its name once it is no
// longer, "box up: " + its text for each box, "dialog up: " + the title of
// any other small dialog, "menu up" for a menu, and "ended " + the exit
// code at the end. Lines from the parent are taken on the window's thread,
// in order, whenever the program lets events through (in the middle of a
// work too, as a desktop's requests come):
//   "logout": the desktop session logged out: its commit request answered
//   as when the session manager lets the program ask (the screens' questions
//   shown; "logout cancelled" said at a No, and no more), then as Qt's own
//   session manager here brings it (nothing may be asked), then its Quit;
//   "x": the window system's close of the innermost screen (its X);
//   "x main": the window system's close of the main window (its X);
//   "answer <button>": the box up answered with that button;
//   "click <name>": the button of the innermost window of that name or
//   caption pressed;
//   any other line: given to the desk's own commands (say "unknown" when
//   they do not take it).
// "go" and "go signal" open the gate the program waits at (gate()).
class ProgramDesk {
public:
    using Commands = std::function<bool(const QString& line)>;
    explicit ProgramDesk(Commands commands = {}) : m_state(std::make_shared<State>()) {
        m_state->commands = std::move(commands);
        s_current = this;
        // Read from the descriptor itself: the stream's lock is not held
        // while the program ends under the blocked read.
        std::thread([state = m_state] {
            QByteArray pending;
            char buf[4096];
            for (;;) {
                const qsizetype eol = pending.indexOf('\n');
                if (eol < 0) {
                    const ssize_t n = ::read(0, buf, sizeof buf);
                    if (n <= 0) return;
                    pending.append(buf, n);
                    continue;
                }
                const QString line = QString::fromUtf8(pending.left(eol)).trimmed();
                pending.remove(0, eol + 1);
                if (line.startsWith(QLatin1String("go"))) {
                    const std::lock_guard<std::mutex> lock(state->m);
                    state->go = line;
                    state->opened.notify_all();
                    continue;
                }
                QMetaObject::invokeMethod(qApp, [state, line] { state->take(line); }, Qt::QueuedConnection);
            }
        }).detach();
    }
    ~ProgramDesk() {
        m_state->commands = {};
        if (s_current == this) s_current = nullptr;
    }
    ProgramDesk(const ProgramDesk&) = delete;
    ProgramDesk& operator=(const ProgramDesk&) = delete;

    static ProgramDesk* current() { return s_current; }

    // Starts the program, logs in and runs it to its end; its exit code.
    int run(const QString& nick, const QString& password) {
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [this, nick, password] { look(nick, password); });
        watch.start();
        const QPointer<QWidget> first = shell::startUp();
        const int rc = first ? QApplication::exec() : 0;
        login::CerrarConexionPrincipal();
        sayLine("ended " + QByteArray::number(rc));
        return rc;
    }

    // The program stops here, in the middle of what it does, and says
    // "at " + what; the parent ends it as it chooses and says "go", or "go
    // signal" after sending a signal: the program goes on once the signal
    // has come.
    void gate(const QString& what) {
        sayLine("at " + what.toUtf8());
        QString how;
        {
            std::unique_lock<std::mutex> lock(m_state->m);
            m_state->opened.wait(lock, [this] { return !m_state->go.isEmpty(); });
            how = m_state->go;
            m_state->go.clear();
        }
        if (how == QLatin1String("go signal"))
            while (!ui::endSignalComing()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    struct State {
        std::mutex m;
        std::condition_variable opened;
        QString go;
        Commands commands;

        void take(const QString& line) {
            const QString rest = line.section(QLatin1Char(' '), 1);
            if (line == QLatin1String("logout")) {
                if (ui::logoutCancelled(true)) {
                    sayLine("logout cancelled");
                    return;
                }
                logOut();
            } else if (line == QLatin1String("x main")) {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->isVisible() && top->inherits("QMainWindow")) queueWindowClose(top);
            } else if (line == QLatin1String("x")) {
                QWidget* w = ui::topModal() ? ui::topModal() : QApplication::activeWindow();
                // None active (the offscreen desktop may activate none while
                // a wait breathes): the X is the main window's, the window
                // the person sees.
                if (!w)
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (top->isVisible() && top->inherits("QMainWindow")) w = top;
                queueWindowClose(w);
            } else if (line.startsWith(QLatin1String("answer "))) {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QAbstractButton* button = nullptr;
                for (QAbstractButton* b : box ? box->buttons() : QList<QAbstractButton*>())
                    if (b->text() == rest) button = b;
                if (button) button->click();
                else sayLine("no such box button: " + rest.toUtf8());
            } else if (line.startsWith(QLatin1String("click "))) {
                QWidget* in = ui::topModal() ? ui::topModal() : QApplication::activeWindow();
                QAbstractButton* button = nullptr;
                for (QAbstractButton* b : in ? in->findChildren<QAbstractButton*>() : QList<QAbstractButton*>())
                    if (b->isVisible() && (b->objectName() == rest || b->text().remove(u'&') == rest)) button = b;
                if (button) button->click();
                else sayLine("no such button: " + rest.toUtf8());
            } else if (!commands || !commands(line)) {
                sayLine("unknown: " + line.toUtf8());
            }
        }
    };

    void look(const QString& nick, const QString& password) {
        m_boxes.removeIf([](const QPointer<QWidget>& b) { return b.isNull() || !b->isVisible(); });
        const auto firstSeen = [this](QWidget* w) {
            for (const QPointer<QWidget>& b : std::as_const(m_boxes))
                if (b == w) return false;
            m_boxes << w;
            return true;
        };
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
            if (firstSeen(box)) sayLine("box up: " + box->text().toUtf8());
        } else if (auto* dialog = qobject_cast<QDialog*>(modal);
                   dialog && dialog->isVisible() && !ui::isModalScreen(dialog) && firstSeen(dialog)) {
            sayLine("dialog up: " + dialog->windowTitle().toUtf8());
        }
        if (QWidget* menu = QApplication::activePopupWidget(); menu && menu->isVisible() && firstSeen(menu))
            sayLine("menu up");
        QStringList shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) shown << w->objectName();
        for (const QString& name : QStringList(m_windows))
            if (!shown.contains(name)) {
                m_windows.removeAll(name);
                sayLine("window gone: " + name.toUtf8());
            }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const QString name = w->objectName();
            if (!w->isVisible() || name.isEmpty() || m_windows.contains(name)) continue;
            m_windows << name;
            sayLine("window up: " + name.toUtf8());
            if (name != QLatin1String("frmAcceso")) continue;
            QTimer::singleShot(0, [window = QPointer<QWindow>(w->windowHandle()), nick, password] {
                for (const QChar c : nick) QTest::keyClick(window, c.toLatin1());
                QTest::keyClick(window, Qt::Key_Tab);
                for (const QChar c : password) QTest::keyClick(window, c.toLatin1());
                QTest::keyClick(window, Qt::Key_Return);
            });
        }
    }

    std::shared_ptr<State> m_state;
    QList<QPointer<QWidget>> m_boxes;
    QStringList m_windows;
    static inline ProgramDesk* s_current = nullptr;
};

// How a desk is asked to end from outside: the desktop session's logout
// (the "logout" line), SIGTERM, SIGHUP, or by the person: the main window's
// X (the "x main" line).
enum class DeskEnd { Logout, Term, Hup, MainX };
inline const char* deskEndName(DeskEnd e) {
    switch (e) {
    case DeskEnd::Logout: return "logout";
    case DeskEnd::Term: return "SIGTERM";
    case DeskEnd::Hup: return "SIGHUP";
    case DeskEnd::MainX: return "the main window's X";
    }
    return "";
}

// Asks the desk to end: the desktop session logged out, the signal sent, the
// main window's X clicked.
inline void askDeskToEnd(ChildProcess& desk, DeskEnd e) {
    if (e == DeskEnd::Logout || e == DeskEnd::MainX) {
        EXPECT_TRUE(desk.send(e == DeskEnd::Logout ? "logout" : "x main"));
        return;
    }
    EXPECT_EQ(::kill(pid_t(desk.pid()), e == DeskEnd::Term ? SIGTERM : SIGHUP), 0);
}

// The same while the desk waits at a gate, which it then leaves.
inline void endDeskAtGate(ChildProcess& desk, DeskEnd e) {
    askDeskToEnd(desk, e);
    const bool signal = e == DeskEnd::Term || e == DeskEnd::Hup;
    EXPECT_TRUE(desk.send(signal ? "go signal" : "go"));
}

// The desk ended by itself, with exit code 0, and the checked build saw no
// memory fault nor undefined behaviour.
inline void expectDeskEndedCleanly(ChildProcess& desk) {
    EXPECT_EQ(desk.finish(), 0) << qPrintable(desk.output().right(4000));
    const QString said = desk.output();
    EXPECT_TRUE(said.contains(QStringLiteral("ended 0"))) << qPrintable(said.right(4000));
    EXPECT_FALSE(said.contains(QStringLiteral("Sanitizer"))) << qPrintable(said.right(8000));
    EXPECT_FALSE(said.contains(QStringLiteral("runtime error"))) << qPrintable(said.right(8000));
}

}  // namespace pellavo::test

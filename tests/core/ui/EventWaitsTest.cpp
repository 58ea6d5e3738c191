// An end of the program asked from outside while a work lets events through
// waits for the work; then the windows close one by one, the innermost
// first, and none may refuse. A window's X clicked meanwhile closes it once
// the work is over, also when a box of the work stood over it. At a logout,
// the commit request asks each screen's question without closing anything
// and the first No cancels the logout.
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QSessionManager>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <memory>

#include "TestSupport.h"
#include "WindowInput.h"
#include "core/ui/EventWaits.h"
#include "core/ui/Messages.h"
#include "core/ui/Modal.h"
#include "core/ui/SessionEnd.h"

using namespace pellavo;
using namespace pellavo::ui;

namespace {

// What happened, in order.
QStringList g_log;

// A main window whose close notes how deep the program was in waits then.
class MainWindow : public QMainWindow {
protected:
    void closeEvent(QCloseEvent* event) override {
        g_log << QStringLiteral("main closed at depth %1").arg(eventWaitDepth()) +
                     (atWork() ? QString() : QStringLiteral(", no work"));
        event->accept();
    }
};

// A test's case from a clean start: the log empty, the program not ending,
// a main window deleted on close.
QPointer<QMainWindow> freshMainWindow() {
    g_log.clear();
    setEveryWindowClosing(false);
    const QPointer<QMainWindow> main = new MainWindow;
    main->setAttribute(Qt::WA_DeleteOnClose);
    return main;
}

// A screen that may have unsaved changes: its close asks first (as its
// unload question, also asked at a logout's commit request), and it refuses
// every close while its own work runs.
class Screen : public QDialog {
public:
    explicit Screen(QWidget* parent, const QString& name = QStringLiteral("screen")) : QDialog(parent), m_name(name) {
        askBeforeLeaving(this, [this] { return mayLeave(); });
    }
    bool unsaved = true;
    bool working = false;
    bool mayLeave() {
        if (!unsaved) return true;
        const bool yes = askToLeave(this, QStringLiteral("¿Esta seguro de salir sin guardar los cambios?"),
                                    Icon::Information, QStringLiteral("¿Salir?"));
        g_log << m_name + QStringLiteral(" asked: ") + (yes ? QStringLiteral("Sí") : QStringLiteral("No"));
        return yes;
    }
    void reject() override {
        if (!working && mayLeave()) QDialog::reject();
    }

private:
    QString m_name;
};

// Answers the next boxes that come up with the buttons of these texts, one
// box each, and notes that each was shown; a box beyond them is noted and
// answered with its first button.
QPointer<QTimer> g_answering;
void answerNextBoxes(const QStringList& buttons) {
    delete g_answering.data();
    g_answering = new QTimer(qApp);
    g_answering->setInterval(5);
    auto left = std::make_shared<QStringList>(buttons);
    auto last = std::make_shared<QPointer<QWidget>>();
    QObject::connect(g_answering, &QTimer::timeout, g_answering, [left, last] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == *last) return;
        *last = box;
        g_log << QStringLiteral("shown: ") + box->text();
        const QString button = left->isEmpty() ? box->buttons().value(0)->text() : left->takeFirst();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) b->click();
    });
    g_answering->start();
}
void answerNextBox(const QString& button) { answerNextBoxes({button}); }

void noNextBox() {
    if (g_answering) g_answering->deleteLater();
}

class EventWaits : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    void TearDown() override {
        noNextBox();
        setEveryWindowClosing(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace

// The end comes while a work is in its first wait: the work goes on to its
// end with its window (a box it asks meanwhile answered unshown, but under
// a window's own close), and the window closes once the work is over. The
// window's X queued during the work is delivered while the work's box
// stands over the window (Qt drops such a close): it is held all the same.
TEST_F(EventWaits, AnEndAskedDuringAWorkWaitsForTheWork) {
    enum class Ask { Quit, WindowX, WindowXQueued };
    const struct {
        const char* name;
        Ask ask;
        bool boxShown, ending;
    } cases[] = {
        {"the desktop session's Quit", Ask::Quit, false, true},
        {"the window's own close", Ask::WindowX, true, false},
        {"the window's close delivered under the work's box", Ask::WindowXQueued, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointer<QMainWindow> main = freshMainWindow();
        main->show();
        const Ask ask = c.ask;
        QTimer::singleShot(0, main, [main, ask] {
            QTimer::singleShot(0, main, [main, ask] {
                g_log << QStringLiteral("asked at depth %1").arg(eventWaitDepth());
                if (ask == Ask::WindowX)
                    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                        main->windowHandle());
                else if (ask == Ask::WindowXQueued)
                    test::queueWindowClose(main);
                else
                    test::sendQuit();
            });
            // The work: a wait (of a wait frame: the person's input waits),
            // a box, a second wait, its end.
            letEventsThrough(QEventLoop::ExcludeUserInputEvents);
            g_log << QStringLiteral("work goes on, main %1").arg(main && main->isVisible() ? "up" : "gone");
            answerNextBox(QStringLiteral("Aceptar"));
            MsgBox(QStringLiteral("Datos guardados correctamente"), Buttons::Ok, Icon::Information,
                   QStringLiteral("Grabar"), main);
            noNextBox();
            letEventsThrough();
            g_log << QStringLiteral("work over, main %1").arg(main && main->isVisible() ? "up" : "gone");
        });
        ASSERT_TRUE(test::processEventsUntil([&] { return !main || !main->isVisible(); }, 10000))
            << qPrintable(g_log.join(u'\n'));
        QStringList expected{"asked at depth 1", "work goes on, main up"};
        if (c.boxShown) expected << "shown: Datos guardados correctamente";
        expected << "work over, main up" << "main closed at depth 0, no work";
        EXPECT_EQ(g_log, expected);
        EXPECT_EQ(everyWindowClosing(), c.ending);
    }
}

// What the window system delivers between a work's waits, where it flushes
// its queue (the framebuffer platforms do at a hide or a show, as at the
// wait window's hide at the end of a backup): the main window's X and a
// click on it wait for the work, also through the work's last wait (which
// lets input through to what the work waits on alone), and are carried out
// once it is over, at depth 0. A click on a modal screen's own button during
// the screen's own work reaches it at the work's next wait that lets input
// through, as a load keeps a screen's controls usable.
TEST_F(EventWaits, WhatAFlushDeliversBetweenAWorksWaitsWaitsForTheWork) {
    enum class Ask { MainX, MainClick, ScreenClick };
    const struct {
        const char* name;
        Ask ask;
        QStringList log;
    } cases[] = {
        {"the main window's X", Ask::MainX, {"work goes on", "work over", "main closed at depth 0, no work"}},
        {"a click on the main window", Ask::MainClick, {"work goes on", "work over", "main clicked at depth 0, no work"}},
        {"a click on the screen's own button", Ask::ScreenClick,
         {"work goes on", "screen clicked at depth 1", "work over"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointer<QMainWindow> main = freshMainWindow();
        auto* button = new QPushButton(QStringLiteral("Rodeos"), main);
        main->setCentralWidget(button);
        main->resize(400, 300);
        main->show();
        const auto note = [](const char* what) {
            return [what] {
                g_log << QStringLiteral("%1 clicked at depth %2%3")
                             .arg(QLatin1String(what))
                             .arg(eventWaitDepth())
                             .arg(atWork() ? QString() : QStringLiteral(", no work"));
            };
        };
        QObject::connect(button, &QPushButton::clicked, main, note("main"));
        // The work: a wait, the queue flushed between its waits, a last wait
        // that lets input through.
        const Ask ask = c.ask;
        auto work = [main, ask](QPushButton* own) {
            letEventsThrough(QEventLoop::ExcludeUserInputEvents);
            if (ask == Ask::MainX) test::queueWindowClose(main);
            else test::queueClick(ask == Ask::MainClick ? main->centralWidget() : own);
            QWindowSystemInterface::flushWindowSystemEvents();
            g_log << QStringLiteral("work goes on");
            letEventsThrough();
            g_log << QStringLiteral("work over");
        };
        if (ask == Ask::ScreenClick) {
            QDialog screen(main);
            auto* own = new QPushButton(QStringLiteral("Cancelar"), &screen);
            own->resize(120, 40);
            screen.resize(300, 200);
            QObject::connect(own, &QPushButton::clicked, &screen, note("screen"));
            QTimer::singleShot(0, &screen, [&] {
                work(own);
                screen.accept();
            });
            showModal(&screen);
        } else {
            QTimer::singleShot(0, main, [&] { work(nullptr); });
            ASSERT_TRUE(test::processEventsUntil([&] { return g_log.size() >= c.log.size(); }, 10000))
                << qPrintable(g_log.join(u'\n'));
        }
        EXPECT_EQ(g_log, c.log);
        delete main.data();
    }
}

// The X of a modal screen clicked during its own work (which refuses every
// close meanwhile), queued behind the work's waits and delivered while its
// box is up: once the work is over the screen closes, asking its question
// when it has unsaved changes; a No keeps it.
TEST_F(EventWaits, TheXOfAScreenClickedDuringItsWorkClosesItOnceTheWorkReturns) {
    const QString question = QStringLiteral("shown: ¿Esta seguro de salir sin guardar los cambios?");
    const struct {
        const char* name;
        bool unsaved;
        const char* answer;  // to its question
        QStringList log;
    } cases[] = {
        {"nothing unsaved", false, nullptr, {"shown: Datos guardados correctamente", "screen's loop returned"}},
        {"unsaved, Sí", true, "Sí",
         {"shown: Datos guardados correctamente", question, "screen asked: Sí", "screen's loop returned"}},
        {"unsaved, No", true, "No",
         {"shown: Datos guardados correctamente", question, "screen asked: No", "screen stays",
          "screen's loop returned"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        const std::unique_ptr<QMainWindow> main = std::make_unique<MainWindow>();
        main->show();
        const QPointer<Screen> screen = new Screen(main.get());
        screen->unsaved = c.unsaved;
        // The work, once the screen is up: the X clicked at its first step,
        // its waits, its box.
        QTimer::singleShot(0, screen, [&c, screen] {
            screen->working = true;
            test::queueWindowClose(screen);
            letEventsThrough(QEventLoop::ExcludeUserInputEvents);
            answerNextBoxes(c.answer ? QStringList{"Aceptar", QString::fromUtf8(c.answer)} : QStringList{"Aceptar"});
            MsgBox(QStringLiteral("Datos guardados correctamente"), Buttons::Ok, Icon::Information,
                   QStringLiteral("Grabar"), screen);
            screen->working = false;
        });
        // Kept by its No: noted, then closed by the person.
        QTimer kept;
        kept.setInterval(5);
        QObject::connect(&kept, &QTimer::timeout, [&] {
            if (!g_log.endsWith(QStringLiteral("screen asked: No")) || eventWaitDepth() > 0) return;
            kept.stop();
            g_log << (screen->isVisible() ? QStringLiteral("screen stays") : QStringLiteral("screen gone"));
            screen->unsaved = false;
            screen->close();
        });
        kept.start();
        // A screen the close never reached is taken down (the test fails).
        QTimer::singleShot(10000, screen, [screen] { screen->hide(); });
        showModal(screen);
        g_log << QStringLiteral("screen's loop returned");
        EXPECT_EQ(g_log, c.log);
    }
}

// A logout: the commit request asks each open screen's question, the
// innermost first, without closing anything; the first No cancels the
// logout and asks no other, and the desk goes on, every later box shown and
// answered. When the session manager lets the program ask nothing (Qt's own
// commit request here), nothing is asked. The Quit that comes then closes
// the screens, the innermost first, without asking again, and the main
// window once the screen's loop has returned.
TEST_F(EventWaits, TheCommitRequestAsksWithoutClosingAndTheFirstNoCancels) {
    const QString question = QStringLiteral("shown: ¿Esta seguro de salir sin guardar los cambios?");
    const struct {
        const char* name;
        bool mayAsk;
        QStringList answers;
        bool cancelled;
        QStringList log;
    } cases[] = {
        {"Qt's own request, nothing to ask", false, {}, false, {}},
        {"both answered Sí", true, {"Sí", "Sí"}, false, {question, "inner asked: Sí", question, "outer asked: Sí"}},
        {"the first answered No", true, {"No"}, true, {question, "inner asked: No"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        setEveryWindowClosing(false);
        const QPointer<QMainWindow> main = new MainWindow;
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->show();
        // A screen open beside the main window, and a modal one over it.
        const QPointer<Screen> outer = new Screen(main, QStringLiteral("outer"));
        outer->setWindowFlag(Qt::Window);
        outer->show();
        const QPointer<Screen> inner = new Screen(main, QStringLiteral("inner"));
        bool cancelled = !c.cancelled;
        QTimer::singleShot(0, inner, [&] {
            answerNextBoxes(c.answers);
            if (c.mayAsk) {
                cancelled = logoutCancelled(true);
            } else {
                QGuiApplicationPrivate::instance()->commitData();
                cancelled = logoutCancelled(false);
            }
            noNextBox();
            g_log << QStringLiteral("answered");
            EXPECT_TRUE(inner->isVisible() && outer->isVisible() && main->isVisible());
            if (c.cancelled) {
                // The desk goes on: a later box is shown and answered.
                answerNextBox(QStringLiteral("Sí"));
                EXPECT_EQ(MsgBox(QStringLiteral("¿Confirma los cambios realizados?"), Buttons::YesNo, Icon::Question,
                                 QStringLiteral("Agregar"), inner),
                          Answer::Yes);
                noNextBox();
            }
            // The session goes on to its end (cancelled, a later one comes).
            test::sendQuit();
        });
        showModal(inner);
        g_log << QStringLiteral("screen's loop returned");
        ASSERT_TRUE(test::processEventsUntil([&] { return !main || !main->isVisible(); }, 10000))
            << qPrintable(g_log.join(u'\n'));
        EXPECT_EQ(cancelled, c.cancelled);
        QStringList expected = c.log;
        expected << "answered";
        if (c.cancelled) expected << "shown: ¿Confirma los cambios realizados?";
        // Closed at the Quit, their questions answered unshown.
        expected << "inner asked: No" << "screen's loop returned" << "outer asked: No" << "main closed at depth 0, no work";
        EXPECT_EQ(g_log, expected);
        EXPECT_FALSE(outer && outer->isVisible());
        delete main.data();
    }
}

// A screen closed while a newer screen's question is up (the question
// lets a close through that takes it) is no longer asked: the commit
// request goes on with the screens still open, and cancels nothing.
TEST_F(EventWaits, AScreenClosedDuringANewerScreensQuestionIsNotAsked) {
    setEveryWindowClosing(false);
    const std::unique_ptr<QMainWindow> main = std::make_unique<MainWindow>();
    main->show();
    const QPointer<Screen> older = new Screen(main.get(), QStringLiteral("older"));
    older->setWindowFlag(Qt::Window);
    older->show();
    const QPointer<Screen> newer = new Screen(main.get(), QStringLiteral("newer"));
    newer->setWindowFlag(Qt::Window);
    newer->show();
    // The newer screen's question answered Sí once the older one is gone
    // (its changes unsaved); a question of the older one would be answered
    // No.
    QTimer watch;
    watch.setInterval(5);
    QPointer<QWidget> seen;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == seen) return;
        seen = box;
        g_log << QStringLiteral("shown: ") + box->text();
        if (older && older->isVisible()) older->hide();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == (newer && newer->isVisible() && g_log.size() == 1 ? QStringLiteral("Sí") : QStringLiteral("No")))
                b->click();
    });
    watch.start();
    bool cancelled = true;
    QTimer::singleShot(0, main.get(), [&] { cancelled = logoutCancelled(true); });
    ASSERT_TRUE(test::processEventsUntil([&] { return !cancelled || g_log.size() > 2; }, 10000))
        << qPrintable(g_log.join(u'\n'));
    watch.stop();
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(g_log, (QStringList{"shown: ¿Esta seguro de salir sin guardar los cambios?", "newer asked: Sí"}));
    EXPECT_FALSE(older && older->isVisible());
    delete newer.data();
    delete older.data();
}

// An end that comes while the commit request's question is up (the
// desktop session's Quit; SIGTERM and SIGHUP ask the same end) closes the
// box unanswered: an end is under way, so the logout is not cancelled, and
// the program ends.
TEST_F(EventWaits, AnEndWhileTheCommitRequestAsksCancelsNothing) {
    setEveryWindowClosing(false);
    const QPointer<QMainWindow> main = new MainWindow;
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->show();
    const QPointer<Screen> screen = new Screen(main, QStringLiteral("screen"));
    screen->setWindowFlag(Qt::Window);
    screen->show();
    // The Quit comes once the question is up.
    QTimer ends;
    ends.setInterval(5);
    QObject::connect(&ends, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        ends.stop();
        g_log << QStringLiteral("shown: ") + box->text();
        test::sendQuit();
    });
    ends.start();
    bool cancelled = true;
    QTimer::singleShot(0, main, [&] { cancelled = logoutCancelled(true); });
    ASSERT_TRUE(test::processEventsUntil([&] { return !main || !main->isVisible(); }, 10000))
        << qPrintable(g_log.join(u'\n'));
    EXPECT_FALSE(cancelled);
    // Its box closed unanswered by the end; at the end the screen's question
    // is answered unshown.
    EXPECT_EQ(g_log, (QStringList{"shown: ¿Esta seguro de salir sin guardar los cambios?", "screen asked: No",
                                  "screen asked: No", "main closed at depth 0, no work"}));
    EXPECT_FALSE(screen && screen->isVisible());
    delete main.data();
}

// A commit request that comes while a screen's own question is up (the
// person asked to close it) asks nothing more: it waits for that box and
// takes its answer. A No keeps the screen and cancels the logout; a Sí
// lets both go.
TEST_F(EventWaits, ACommitRequestTakesTheAnswerOfTheQuestionAlreadyUp) {
    for (const char* answer : {"No", "Sí"}) {
        SCOPED_TRACE(answer);
        g_log.clear();
        setEveryWindowClosing(false);
        const std::unique_ptr<QMainWindow> main = std::make_unique<MainWindow>();
        main->show();
        const QPointer<Screen> screen = new Screen(main.get(), QStringLiteral("screen"));
        screen->setAttribute(Qt::WA_DeleteOnClose);
        screen->setWindowFlag(Qt::Window);
        screen->show();
        std::optional<bool> cancelled;
        int boxes = 0;
        QPointer<QWidget> seen;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == seen) return;
            seen = box;
            ++boxes;
            g_log << QStringLiteral("shown: ") + box->text();
            if (cancelled || boxes > 1) {
                box->reject();
                return;
            }
            // The person answers a moment after the logout came.
            QTimer::singleShot(100, box, [box, answer] {
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QString::fromUtf8(answer)) b->click();
            });
            // Inside the box's loop, as the session manager's socket brings
            // it: the commit request, then the Quit unless it was cancelled.
            QGuiApplicationPrivate::instance()->commitData();
            if (cancelled == false) test::sendQuit();
        });
        // The commit request: the session manager's own lets the program ask.
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, &watch,
                         [&](QSessionManager&) { cancelled = logoutCancelled(true); });
        watch.start();
        test::queueWindowClose(screen);  // the person closes the screen
        const bool yes = std::string(answer) != "No";
        ASSERT_TRUE(test::processEventsUntil([&] { return yes ? !main->isVisible() : cancelled.has_value(); }, 10000))
            << qPrintable(g_log.join(u'\n'));
        EXPECT_EQ(boxes, 1) << qPrintable(g_log.join(u'\n'));
        ASSERT_TRUE(cancelled.has_value());
        EXPECT_EQ(*cancelled, !yes);
        EXPECT_EQ(g_log.value(1), QStringLiteral("screen asked: ") + QString::fromUtf8(answer));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(bool(screen), !yes);
        EXPECT_EQ(main->isVisible(), !yes);
        watch.stop();
        delete screen.data();
    }
}

namespace {

// A program whose only window refuses every close (as a screen does while
// its work runs, or with its question answered No), run to its end: the
// desktop session's Quit comes once its loop runs. Says "ended " + the exit
// code.
const test::ChildRoleRegistration refusingWindow("refusing-window", [](const QStringList&) {
    struct Refusing : QWidget {
        void closeEvent(QCloseEvent* e) override { e->ignore(); }
    } window;
    window.show();
    QTimer::singleShot(0, [] { test::sendQuit(); });
    const int rc = QApplication::exec();
    std::printf("ended %d\n", rc);
    std::fflush(stdout);
    return rc;
});

}  // namespace

// The Quit is an end no window refuses: a window that refuses is hidden,
// and once no window is shown the program's loop ends (Qt's own quit, which
// comes then with no window shown, goes on to Qt).
TEST_F(EventWaits, AQuitEndsTheProgramWhenItsWindowRefuses) {
    test::ChildProcess program(QStringLiteral("refusing-window"), {});
    EXPECT_EQ(program.finish(30000), 0) << qPrintable(program.output());
    EXPECT_TRUE(program.output().contains(QStringLiteral("ended 0"))) << qPrintable(program.output());
}

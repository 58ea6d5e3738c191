// An end of the program asked while a work lets events through waits for
// the work; then the windows close one by one, the innermost first, each
// asking what it asks a person who closes it.
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/qpa/qwindowsysteminterface.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/ui/EventWaits.h"
#include "core/ui/Messages.h"
#include "core/ui/Modal.h"

using namespace pellavo;
using namespace pellavo::ui;

namespace {

// What happened, in order.
QStringList g_log;

// A main window whose close notes how deep the program was in waits then.
class MainWindow : public QMainWindow {
protected:
    void closeEvent(QCloseEvent* event) override {
        g_log << QStringLiteral("main closed at depth %1").arg(eventWaitDepth());
        event->accept();
    }
};

// A screen with unsaved changes: its close asks first.
class Screen : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {
        const Answer a = MsgBox(QStringLiteral("¿Esta seguro de salir sin guardar los cambios?"), Buttons::YesNo,
                                Icon::Information, QStringLiteral("¿Salir?"), this);
        g_log << QStringLiteral("asked: ") + (a == Answer::Yes ? QStringLiteral("Sí") : QStringLiteral("No"));
        if (a == Answer::Yes) QDialog::reject();
    }
};

// Answers the next box that comes up with the button of that text, and
// notes that it was shown.
QPointer<QTimer> g_answering;
void answerNextBox(const QString& button) {
    delete g_answering.data();
    g_answering = new QTimer(qApp);
    g_answering->setInterval(5);
    QObject::connect(g_answering, &QTimer::timeout, g_answering, [button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        g_answering->stop();
        g_log << QStringLiteral("shown: ") + box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) b->click();
    });
    g_answering->start();
}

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
// a window's own close), and the window closes once the work is over.
TEST_F(EventWaits, AnEndAskedDuringAWorkWaitsForTheWork) {
    enum class Ask { Session, Signal, WindowX };
    const struct {
        const char* name;
        Ask ask;
        bool boxShown, ending;
    } cases[] = {
        {"a session's end", Ask::Session, false, false},
        {"a signal", Ask::Signal, false, true},
        {"the window's own close", Ask::WindowX, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        setEveryWindowClosing(false);
        const QPointer<QMainWindow> main = new MainWindow;
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->show();
        const Ask ask = c.ask;
        QTimer::singleShot(0, main, [main, ask] {
            QTimer::singleShot(0, main, [main, ask] {
                g_log << QStringLiteral("asked at depth %1").arg(eventWaitDepth());
                if (ask == Ask::WindowX)
                    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                        main->windowHandle());
                else
                    askEnd(ask == Ask::Signal ? EndAsked::Signal : EndAsked::Session);
            });
            // The work: a wait, a box, a second wait, its end.
            letEventsThrough();
            g_log << QStringLiteral("work goes on, main %1").arg(main && main->isVisible() ? "up" : "gone");
            answerNextBox(QStringLiteral("Aceptar"));
            MsgBox(QStringLiteral("Datos guardados correctamente"), Buttons::Ok, Icon::Information,
                   QStringLiteral("Grabar"), main);
            noNextBox();
            letEventsThrough();
            g_log << QStringLiteral("work over, main %1").arg(main && main->isVisible() ? "up" : "gone");
        });
        ASSERT_TRUE(test::processEventsUntil([&] { return !main || !main->isVisible(); }));
        QStringList expected{"asked at depth 1", "work goes on, main up"};
        if (c.boxShown) expected << "shown: Datos guardados correctamente";
        expected << "work over, main up" << "main closed at depth 0";
        EXPECT_EQ(g_log, expected);
        EXPECT_EQ(everyWindowClosing(), c.ending);
    }
}

// The end comes while a modal screen with unsaved changes is up over the
// main window. At the end of a session the screen asks its question: No
// keeps the desk open, and every later box is shown and answered; Sí closes
// it, and the main window closes once the screen's loop has returned. A
// signal ends the program whatever the screen answers, its question
// unshown.
TEST_F(EventWaits, TheInnermostScreenClosesFirstAndARefusalKeepsTheDeskOpen) {
    const struct {
        const char* name;
        EndAsked how;
        const char* answer;  // to the question, when it is shown
        QStringList log;
    } cases[] = {
        {"session, No", EndAsked::Session, "No",
         {"shown: ¿Esta seguro de salir sin guardar los cambios?", "asked: No"}},
        {"session, Sí", EndAsked::Session, "Sí",
         {"shown: ¿Esta seguro de salir sin guardar los cambios?", "asked: Sí", "screen's loop returned",
          "main closed at depth 0"}},
        {"signal", EndAsked::Signal, nullptr, {"asked: No", "screen's loop returned", "main closed at depth 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        setEveryWindowClosing(false);
        const QPointer<QMainWindow> main = new MainWindow;
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->show();
        const QPointer<Screen> screen = new Screen(main);
        QTimer::singleShot(0, screen, [&c] {
            if (c.answer) answerNextBox(QString::fromUtf8(c.answer));
            askEnd(c.how);
        });
        // Refused: the desk stays, nothing marks it as ending, and a later
        // box is shown and answered; then the person closes the screen.
        bool stayed = false;
        QTimer refused;
        refused.setInterval(5);
        QObject::connect(&refused, &QTimer::timeout, [&] {
            if (!g_log.contains(QStringLiteral("asked: No")) || endWaiting() || eventWaitDepth() > 0) return;
            refused.stop();
            stayed = screen && screen->isVisible() && main && main->isVisible() && !everyWindowClosing();
            answerNextBox(QStringLiteral("Sí"));
            EXPECT_EQ(MsgBox(QStringLiteral("¿Confirma los cambios realizados?"), Buttons::YesNo, Icon::Question,
                             QStringLiteral("Agregar"), screen),
                      Answer::Yes);
            screen->QDialog::reject();
        });
        if (c.how == EndAsked::Session) refused.start();
        showModal(screen);
        g_log << QStringLiteral("screen's loop returned");
        refused.stop();
        if (!stayed) {
            ASSERT_TRUE(test::processEventsUntil([&] { return !main || !main->isVisible(); }));
            EXPECT_EQ(g_log, c.log);
            continue;
        }
        const QStringList after{"shown: ¿Confirma los cambios realizados?", "screen's loop returned"};
        EXPECT_EQ(g_log, c.log + after);
        EXPECT_TRUE(main && main->isVisible());
        delete main.data();
    }
}

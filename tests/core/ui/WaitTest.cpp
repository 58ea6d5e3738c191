/*
 * Checks the two ways the program shows that it is busy: a frame laid over a screen, and a single
 * shared window with a bar moved by a timer. Long work runs on the interface thread, so the frame
 * has to "breathe" now and then to paint and take input. The tests queue input, let a breath pass
 * and look at what got through: a press on the cancel button or Escape counts, while clicks on the
 * screen beneath are dropped. The last test starts a wait from inside a mouse press and expects
 * the click to complete.
 */
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "WindowInput.h"
#include "core/ui/Modal.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/WaitWindow.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using namespace pellavo::ui;

TEST(WaitFrame, CaptionMaximumAndValueThatMayPassIt) {
    QWidget screen;
    screen.resize(600, 400);
    auto* grid = new QPushButton(QStringLiteral("grid"), &screen);
    grid->setGeometry(0, 0, 600, 400);
    auto* frame = new WaitFrame(&screen);
    // Puts the button above the frame, so that showInFront has to raise the frame and not merely
    // make it visible.
    grid->raise();
    screen.show();

    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->caption(), QStringLiteral("Cargando... Espere!!!"));
    frame->setCaption(QStringLiteral("Leyendo... Espere!!!"));
    EXPECT_EQ(frame->caption(), QStringLiteral("Leyendo... Espere!!!"));

    frame->setMaximum(10);
    frame->setValue(4);
    EXPECT_EQ(frame->value(), 4);
    EXPECT_EQ(frame->progressBar()->value(), 4);
    // The frame keeps the 15 it was given while its bar stops at the maximum of 10.
    frame->setValue(15);
    EXPECT_EQ(frame->value(), 15);
    EXPECT_EQ(frame->maximum(), 10);
    EXPECT_EQ(frame->progressBar()->value(), 10);

    frame->showInFront();
    EXPECT_TRUE(frame->isVisible());
    // childAt gives the innermost widget at that point, which may be something inside the frame,
    // so the check below accepts a descendant too.
    QWidget* atCentre = screen.childAt(frame->geometry().center());
    ASSERT_NE(atCentre, nullptr);
    EXPECT_TRUE(atCentre == frame || frame->isAncestorOf(atCentre));
    EXPECT_EQ(frame->geometry().center(), screen.rect().center());
}

namespace {
// Counts paint events and returns false, so the bar still gets each one and paints as usual.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};
}  // namespace

// A loop that moves a shown bar row by row paints it when the frame
// breathes, not once per row (a short report paid a paint per row), and the
// bar shows where the loop left it at the next breath.
TEST(WaitFrame, AShownBarPaintsAtItsBreathsNotOncePerRow) {
    QWidget screen;
    screen.resize(600, 400);
    auto* frame = new WaitFrame(&screen);
    screen.show();
    for (const bool cancellable : {false, true}) {
        SCOPED_TRACE(cancellable);
        frame->setCancellable(cancellable);
        frame->setValue(0);
        frame->setMaximum(200);
        frame->showInFront();
        // Installed after showInFront, so paints made while the frame was being shown are not
        // counted.
        PaintCounter counter;
        frame->progressBar()->installEventFilter(&counter);
        QElapsedTimer clock;
        clock.start();
        for (int row = 1; row < 200; ++row) frame->setValue(row);
        // One paint per 30 ms and two to spare: a loop that took 95 ms may paint 95 / 30 + 2 = 5
        // times for its 199 rows. Measuring the time keeps the bound fair on a slow machine.
        const qint64 breaths = clock.elapsed() / 30 + 2;
        EXPECT_LE(counter.paints, breaths);
        EXPECT_EQ(frame->value(), 199);
        // Waits past the 30 ms step, so that this breath is due and brings the bar up to the last
        // row.
        QThread::msleep(40);
        frame->breathe();
        EXPECT_EQ(frame->progressBar()->value(), 199);
        frame->progressBar()->removeEventFilter(&counter);
        frame->hide();
    }
    frame->setCancellable(false);
}

namespace {
// Sends both halves of the click directly, so the widget's handlers have run by the time this
// returns.
void clickOn(QWidget* w) {
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

struct WaitFrmBack : ::testing::Test {
    // The window is shared by the whole program, so each test must leave it unloaded. Its deferred
    // deletion is carried out here too, or it would be left pending for the next test.
    void TearDown() override {
        unloadFrmBack();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
}  // namespace

TEST_F(WaitFrmBack, ShownTopmostWithTheBarAtZeroOfHundred) {
    EXPECT_FALSE(frmBackLoaded());
    // Touching a control loads the window without showing it, as the next two checks confirm.
    frmBack().LBL->setText(QStringLiteral("Realizando Backup... Por Favor Espere"));
    EXPECT_TRUE(frmBackLoaded());
    EXPECT_FALSE(frmBack().isVisible());
    // A value other than zero, so the check after Show proves that showing resets the bar.
    frmBack().bar->setValue(70);
    frmBack().Show();
    EXPECT_TRUE(frmBack().isVisible());
    EXPECT_TRUE(frmBack().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(frmBack().windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(frmBack().bar->maximum(), 100);
    EXPECT_EQ(frmBack().bar->value(), 0);
    EXPECT_EQ(frmBack().timer->interval(), 1500);
    EXPECT_TRUE(frmBack().timer->isActive());
    EXPECT_EQ(frmBack().LBL->text(), QStringLiteral("Realizando Backup... Por Favor Espere"));
}

TEST_F(WaitFrmBack, TimerStepsByTenAndGoesBackToTenAfterHundred) {
    frmBack().Show();
    QList<int> seen;
    for (int i = 0; i < 12; ++i) {
        // Called directly, so the test need not wait 1500 ms per step. The eleventh call finds the
        // bar at 100 and takes it to 10, not to 0.
        frmBack().Timer_Timer();
        seen << frmBack().bar->value();
    }
    EXPECT_EQ(seen, (QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 10, 20}));
    // Showing it again while shown only keeps it on screen.
    frmBack().Show();
    // Still 20: a second Show does not reset the bar as the first one does.
    EXPECT_EQ(frmBack().bar->value(), 20);
    EXPECT_TRUE(frmBack().isVisible());
}

TEST_F(WaitFrmBack, ClickOnItsPictureUnloadsIt) {
    showFrmBack(QStringLiteral("Compactando Base de Datos... Por Favor Espere"));
    FrmBack* first = &frmBack();
    clickOn(first->picture);
    EXPECT_FALSE(frmBackLoaded());
    // The pointer can still be read because the unloaded window is deleted later, when the
    // deferred deletions are sent below.
    EXPECT_FALSE(first->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The next use loads a fresh one.
    EXPECT_EQ(frmBack().LBL->text(), QString());
    EXPECT_FALSE(frmBack().isVisible());
}

TEST_F(WaitFrmBack, UnloadWhenNotLoadedDoesNothing) {
    EXPECT_FALSE(frmBackLoaded());
    EXPECT_NO_THROW(unloadFrmBack());
    EXPECT_NO_THROW(unloadFrmBack());
    EXPECT_FALSE(frmBackLoaded());
}

TEST_F(WaitFrmBack, ShowWhileAModalScreenIsUpRaises401) {
    QWidget modal;
    // Counts as a modal screen until the test ends, so the visibility check after the catch is
    // still made under it.
    ModalScope up(&modal);
    try {
        frmBack().Show();
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 401);
    }
    EXPECT_FALSE(frmBack().isVisible());
}

namespace {
// Queues the click instead of sending it, so it waits for the next breath or event loop. The
// events are made with new because the queue takes ownership and deletes them.
void postClick(QWidget* w) {
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
}
// Sleeps longer than the 30 ms step first, so the breath is not skipped for coming too soon after
// the last one.
void breatheNow(WaitFrame* frame) {
    QThread::msleep(40);
    frame->breathe();
}
}  // namespace

TEST(WaitFrame, CancellableTakesItsButtonAndDropsInputAimedElsewhere) {
    QWidget screen;
    screen.resize(600, 400);
    auto* salir = new QPushButton(QStringLiteral("Salir"), &screen);
    salir->setGeometry(0, 0, 80, 30);
    int salirClicks = 0;
    QObject::connect(salir, &QPushButton::clicked, [&] { ++salirClicks; });
    auto* frame = new WaitFrame(&screen);
    screen.show();

    EXPECT_FALSE(frame->cancelButton()->isVisible());
    frame->setCancellable(true);
    int requested = 0;
    QObject::connect(frame, &WaitFrame::cancelRequested, [&] { ++requested; });
    frame->showInFront();
    EXPECT_TRUE(frame->cancelButton()->isVisible());
    EXPECT_EQ(frame->cancelButton()->text(), QStringLiteral("Cancelar"));
    EXPECT_FALSE(frame->cancelled());
    // The frame must have room for the button it has just gained.
    EXPECT_GE(frame->height(), frame->sizeHint().height());

    // A click on the screen under the frame while the wait goes on is dropped.
    postClick(salir);
    breatheNow(frame);
    EXPECT_EQ(salirClicks, 0);
    EXPECT_FALSE(frame->cancelled());

    postClick(frame->cancelButton());
    breatheNow(frame);
    EXPECT_TRUE(frame->cancelled());
    EXPECT_EQ(requested, 1);

    // Once the wait is over, input reaches the screen again.
    frame->hide();
    postClick(salir);
    QCoreApplication::processEvents();
    // One click, not two: the one made during the wait was thrown away, not kept for later.
    EXPECT_EQ(salirClicks, 1);

    // Switching it on again clears the earlier press; Escape cancels too.
    frame->setCancellable(true);
    frame->showInFront();
    EXPECT_FALSE(frame->cancelled());
    // Aimed at the button under the frame on purpose: Escape cancels wherever it was headed, while
    // a click there is dropped.
    QCoreApplication::postEvent(salir, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    breatheNow(frame);
    EXPECT_TRUE(frame->cancelled());
    EXPECT_EQ(requested, 2);

    frame->setCancellable(false);
    EXPECT_FALSE(frame->cancelButton()->isVisible());
}

// Asked to, the frame leaves the program's timers for after the wait while
// it breathes; its button still takes a press.
TEST(WaitFrame, TimersWaitWhileItBreathesWhenAsked) {
    QWidget screen;
    screen.resize(600, 400);
    auto* frame = new WaitFrame(&screen);
    screen.show();
    frame->setCancellable(true);
    frame->setTimersWait(true);
    frame->showInFront();
    int fired = 0;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    // Due after 1 ms, so it has long expired when each 40 ms sleep ends; a count of zero means the
    // frame held it back.
    timer.start(1);
    breatheNow(frame);
    breatheNow(frame);
    EXPECT_EQ(fired, 0);
    postClick(frame->cancelButton());
    breatheNow(frame);
    EXPECT_TRUE(frame->cancelled());
    // The timer was held, not lost: the next breath without the setting lets it fire, once because
    // it is single-shot.
    frame->setTimersWait(false);
    breatheNow(frame);
    EXPECT_EQ(fired, 1);
}

namespace {
// Runs the work when the widget loses the focus, as a box's validation does.
class FocusOutHook : public QObject {
public:
    FocusOutHook(QObject* parent, std::function<void()> work) : QObject(parent), m_work(std::move(work)) {}
    // The work runs inside the delivery of the focus event, before the box itself handles it;
    // returning false lets the box have the event afterwards.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) m_work();
        return false;
    }

private:
    std::function<void()> m_work;
};
}  // namespace

// Work run while a press is being delivered (a box left for the control
// clicked) shows a wait and breathes: the release queued behind the press
// waits, and the click acts once the work returns. Each way a wait breathes.
TEST(WaitBreath, AClickThatStartsAWaitIsNotLost) {
    struct Caso {
        const char* name;
        std::function<void(WaitFrame&)> wait;
    };
    const std::vector<Caso> casos = {
        {"showInFront", [](WaitFrame& f) { f.showInFront(); }},
        {"setValue",
         [](WaitFrame& f) {
             f.showInFront();
             // Without the pause setValue could come too soon after showInFront to breathe, and
             // this case would test nothing new.
             QThread::msleep(40);
             f.setValue(1);
         }},
        {"letScreensBreathe",
         [](WaitFrame& f) {
             f.showInFront();
             letScreensBreathe();
         }},
        {"showFrmBack", [](WaitFrame&) { showFrmBack(QStringLiteral("Realizando Backup... Por Favor Espere")); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.name);
        QWidget screen;
        screen.resize(400, 300);
        auto* box = new QLineEdit(&screen);
        box->setGeometry(10, 10, 150, 25);
        auto* salir = new QPushButton(QStringLiteral("Salir"), &screen);
        salir->setGeometry(10, 200, 100, 30);
        auto* frame = new WaitFrame(&screen);
        int loads = 0, clicks = 0;
        box->installEventFilter(new FocusOutHook(box, [&] {
            ++loads;
            c.wait(*frame);
            // Ends whichever wait the case began; the call for the other one has no effect.
            frame->hide();
            unloadFrmBack();
        }));
        QObject::connect(salir, &QPushButton::clicked, [&] { ++clicks; });
        ASSERT_TRUE(test::activate(&screen));
        box->setFocus(Qt::TabFocusReason);
        // The box must hold the focus first, or the press on the button would take none away and
        // the work would not run.
        ASSERT_TRUE(box->hasFocus());

        // The press moves the focus off the box, which runs the wait while the release is still
        // queued. A breath that dropped or delivered that release early would cost the click, or
        // leave the button down.
        test::queueClick(salir);
        test::deliverQueuedInput();
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(clicks, 1);
        EXPECT_FALSE(salir->isDown());
        // Clears away the shared window that the last case unloads.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

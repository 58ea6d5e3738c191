/*
 * Checks how screens are shown modally and modelessly: the errors 400 and 401, the count and top
 * of the modal stack, and where Escape goes. showModal blocks until its screen ends, so the tests
 * that wait on it queue a zero-delay timer first. Its lambda runs inside the modal wait, samples
 * state into locals and closes the screen, and the checks on those locals follow once showModal
 * returns. A lambda that left its screen open would hang the test.
 */
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include "RealInput.h"
#include "TestSupport.h"
#include "WindowInput.h"

#include "core/ui/Modal.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using namespace pellavo::ui;

TEST(Modal, ModelessWhileAModalScreenIsUpRaises401) {
    QWidget modal, other;
    {
        // Counts the widget as modal for this block only, with no event loop to wait on; leaving
        // the block has to undo it before the checks below.
        ModalScope up(&modal);
        EXPECT_TRUE(isModalUp());
        EXPECT_EQ(topModal(), &modal);
        EXPECT_EQ(test::errorNumberOf([&] { showModeless(&other); }), 401);
        EXPECT_FALSE(other.isVisible());
    }
    EXPECT_FALSE(isModalUp());
    EXPECT_EQ(test::errorNumberOf([&] { showModeless(&other); }), 0);
    EXPECT_TRUE(other.isVisible());
    // Showing it again only brings it up.
    EXPECT_EQ(test::errorNumberOf([&] { showModeless(&other); }), 0);
}

TEST(Modal, ModalOfAScreenAlreadyShownRaises400) {
    QWidget shown;
    showModeless(&shown);
    EXPECT_EQ(test::errorNumberOf([&] { showModal(&shown); }), 400);
    EXPECT_FALSE(isModalUp());

    QWidget held;
    ModalScope up(&held);
    // The refused scope must leave no entry behind: its constructor throws, so its destructor
    // never runs to remove one, and the depth has to stay 1.
    EXPECT_EQ(test::errorNumberOf([&] { ModalScope again(&held); }), 400);
    EXPECT_EQ(modalDepth(), 1);
}

TEST(Modal, DialogShownModallyIsTrackedUntilItCloses) {
    QDialog dlg;
    QWidget other;
    int inside400 = 0, inside401 = 0, depth = 0;
    QWidget* top = nullptr;
    QTimer::singleShot(0, [&] {
        depth = modalDepth();
        top = topModal();
        // Must raise at once; a second wait on the same dialog would start inside the first.
        inside400 = test::errorNumberOf([&] { showModal(&dlg); });
        inside401 = test::errorNumberOf([&] { showModeless(&other); });
        dlg.accept();
    });
    EXPECT_EQ(showModal(&dlg), int(QDialog::Accepted));
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(top, &dlg);
    EXPECT_EQ(inside400, 400);
    EXPECT_EQ(inside401, 401);
    EXPECT_FALSE(isModalUp());
}

TEST(Modal, PlainScreenModalEndsWhenHiddenOrDestroyed) {
    QWidget screen;
    bool up = false;
    QTimer::singleShot(0, [&] {
        up = isModalUp() && screen.isVisible() && screen.windowModality() == Qt::ApplicationModal;
        screen.close();
    });
    // A plain QWidget has no result code as a QDialog does, so the expected return is 0.
    EXPECT_EQ(showModal(&screen), 0);
    EXPECT_TRUE(up);
    EXPECT_FALSE(isModalUp());
    EXPECT_EQ(screen.windowModality(), Qt::NonModal);

    // A screen unloaded on close: the wait ends and nothing dangles.
    auto* unloaded = new QWidget;
    unloaded->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> guard(unloaded);
    QTimer::singleShot(0, [unloaded] { unloaded->close(); });
    showModal(unloaded);
    // close() only posts the deletion, which may still be pending when showModal returns; flushing
    // it here makes the guard check reliable.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_FALSE(isModalUp());
}

TEST(Modal, NestedModalScreens) {
    QDialog outer, inner;
    int depthInside = 0;
    QTimer::singleShot(0, [&] {
        // Queued before showModal(&inner) blocks, so it fires in the inner wait, at depth 2.
        // Rejecting inner returns control to the outer lambda, which then accepts outer.
        QTimer::singleShot(0, [&] {
            depthInside = modalDepth();
            inner.reject();
        });
        showModal(&inner);
        outer.accept();
    });
    showModal(&outer);
    EXPECT_EQ(depthInside, 2);
    EXPECT_EQ(modalDepth(), 0);
}

// Escape closes what it is aimed at: an open list closes, a screen's panel
// hides by the screen's own handler, and a data-entry screen stays open with
// what was typed. A prompt keeps Escape as its Cancel.
TEST(Modal, EscapeClosesWhatItIsAimedAtNotTheScreen) {
    QDialog screen;
    auto* box = new QLineEdit(&screen);
    auto* list = new QComboBox(&screen);
    list->addItems({QStringLiteral("Vacas"), QStringLiteral("Vaquillonas")});
    auto* column = new QVBoxLayout(&screen);
    column->addWidget(box);
    column->addWidget(list);
    int panelEscapes = 0;
    bool up[3] = {};
    QTimer::singleShot(0, [&] {
        if (!test::activate(&screen)) {
            ADD_FAILURE() << "the screen never became the active window";
            // Ends the wait even on failure, so the test reports instead of hanging.
            screen.reject();
            return;
        }
        box->setFocus();
        test::typeText(QStringLiteral("1200"));
        test::systemKey(Qt::Key_Escape);
        up[0] = screen.isVisible();

        list->setFocus();
        test::systemKey(Qt::Key_F4);
        EXPECT_TRUE(list->view()->isVisible());
        test::systemKey(Qt::Key_Escape);
        EXPECT_FALSE(list->view()->isVisible());
        up[1] = screen.isVisible();

        // Registered only now, so the two earlier Escapes are not counted and panelEscapes ends at
        // 1.
        onEscape(&screen, [&] { ++panelEscapes; });
        test::systemKey(Qt::Key_Escape);
        up[2] = screen.isVisible();
        // Accepted tells this ending from one made by Escape, which rejects a QDialog by default.
        screen.accept();
    });
    EXPECT_EQ(showModal(&screen), int(QDialog::Accepted));
    EXPECT_TRUE(up[0] && up[1] && up[2]);
    EXPECT_EQ(box->text(), QStringLiteral("1200"));
    EXPECT_EQ(panelEscapes, 1);

    QDialog prompt;
    letEscapeCancel(&prompt);
    auto* nick = new QLineEdit(&prompt);
    (new QVBoxLayout(&prompt))->addWidget(nick);
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(test::activate(&prompt));
        nick->setFocus();
        test::systemKey(Qt::Key_Escape);
        // If Escape did not close the prompt, this ends the wait with Accepted and the check below
        // fails.
        if (prompt.isVisible()) prompt.accept();
    });
    EXPECT_EQ(showModal(&prompt), int(QDialog::Rejected));
}

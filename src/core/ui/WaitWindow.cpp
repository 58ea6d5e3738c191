/*
 * Shows one shared, always-on-top notice while some work runs. It is created on first use and
 * lives until it is closed, unloaded or its picture is clicked. Its bar measures nothing: a timer
 * moves it, so it advances only when the work lets events through.
 */
#include "core/ui/WaitWindow.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStyle>

#include "core/ui/EventWaits.h"
#include "core/ui/Messages.h"
#include "core/ui/Modal.h"
#include "core/ui/WaitFrame.h"

namespace pellavo::ui {

namespace {
// The guarded pointer turns null when the window is deleted on close, so the next frmBack() builds
// another instead of using a dead one.
QPointer<FrmBack>& instance() {
    static QPointer<FrmBack> p;
    return p;
}
}  // namespace

FrmBack::FrmBack()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmBack"));
    setWindowTitle(kDefaultTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    // Its picture unloads it, also in the middle of the work it stands for.
    letInputThroughDuringWorks(this);

    picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    picture->setCursor(Qt::PointingHandCursor);
    picture->installEventFilter(this);

    LBL = new QLabel(this);
    LBL->setObjectName(QStringLiteral("LBL"));
    LBL->setWordWrap(true);
    QFont f = LBL->font();
    f.setBold(true);
    LBL->setFont(f);

    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(picture, 0, 0, Qt::AlignCenter);
    layout->addWidget(LBL, 0, 1);
    layout->addWidget(bar, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    resize(440, 120);

    timer = new QTimer(this);
    timer->setInterval(kTimerInterval);
    connect(timer, &QTimer::timeout, this, &FrmBack::Timer_Timer);
    timer->start();
}

void FrmBack::Show() {
    // The work it stands for runs from here: what the show lets the window
    // system deliver waits for it.
    beginWork();
    // Read before showing: a repeated Show() with a new text neither recentres the window nor
    // restarts the bar.
    const bool wasShown = isVisible();
    if (!wasShown) {
        // At 440 by 120 the window's own centre is (219, 59); with the screen's at (959, 519) its
        // corner goes to (740, 460).
        if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
    showModeless(this);
    if (!wasShown) Form_Activate();
}

void FrmBack::Form_Activate() {
    bar->setMaximum(100);
    bar->setValue(0);
}

// Runs 0, 10, ... 100 and then back to 10, so the empty bar is seen only at the start.
void FrmBack::Timer_Timer() {
    if (bar->value() >= 100)
        bar->setValue(10);
    else
        bar->setValue(bar->value() + 10);
}

bool FrmBack::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picture && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        // A press dragged off the picture before release does not unload the window.
        if (me->button() == Qt::LeftButton && picture->rect().contains(me->position().toPoint())) {
            unloadFrmBack();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

FrmBack& frmBack() {
    QPointer<FrmBack>& p = instance();
    if (!p) p = new FrmBack();
    return *p;
}

// Tells that the window exists, not that it is visible: frmBack() alone creates it hidden.
bool frmBackLoaded() { return !instance().isNull(); }

void unloadFrmBack() {
    QPointer<FrmBack>& p = instance();
    if (!p) return;
    FrmBack* w = p.data();
    // Cleared before the deletion, so frmBackLoaded() is false at once and a new window can be
    // made while the old one waits to go.
    p.clear();
    w->timer->stop();
    w->hide();
    // Deferred because the call may come from the picture's own mouse event, whose label must
    // outlive its delivery.
    w->deleteLater();
}

void showFrmBack(const QString& message) {
    frmBack().LBL->setText(message);
    frmBack().Show();
    // Gives the window a chance to paint before the caller goes on and keeps the thread busy.
    letScreensBreathe();
}

}  // namespace pellavo::ui

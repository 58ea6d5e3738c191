#include "core/ui/WaitFrame.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QVBoxLayout>

#include "core/ui/EventWaits.h"

namespace pellavo::ui {

namespace {
// Repaints at most this often while a loop updates the frame.
constexpr qint64 kBreathMs = 30;

bool isUserInput(QEvent::Type t) {
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}
}  // namespace

WaitFrame::WaitFrame(QWidget* screen) : QFrame(screen) {
    setObjectName(QStringLiteral("FrEspere"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    m_label = new QLabel(defaultCaption(), this);
    m_label->setAlignment(Qt::AlignCenter);
    QFont f = m_label->font();
    f.setBold(true);
    m_label->setFont(f);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("CmdCancelarEspera"));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &WaitFrame::cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    resize(320, 80);
    refreshBar();
    hide();
}

QString WaitFrame::caption() const { return m_label->text(); }

void WaitFrame::setCaption(const QString& text) {
    m_label->setText(text);
    letScreenBreathe();
}

void WaitFrame::setMaximum(int max) {
    m_max = max;
    refreshBar();
}

// A shown bar follows the value when the frame breathes: QProgressBar
// repaints itself, and with it the frame, at once on every change it can
// show, which made a loop pay a paint per row when the rows are few.
void WaitFrame::setValue(int value) {
    m_value = value;
    if (!isVisible()) refreshBar();
    letScreenBreathe();
}

void WaitFrame::setCancellable(bool on) {
    m_cancellable = on;
    // A close asked during an earlier wait and not carried out yet stops
    // this one too.
    m_cancelled = on && m_closeAsked;
    m_cancel->setVisible(on);
    m_cancel->setEnabled(!m_cancelled);
    resize(width(), on ? qMax(110, sizeHint().height()) : 80);
    if (isVisible() && m_autoCentre) centre();
}

void WaitFrame::cancel() {
    if (!m_cancellable || m_cancelled) return;
    m_cancelled = true;
    m_cancel->setEnabled(false);
    emit cancelRequested();
}

bool WaitFrame::standsIn(const QWidget* w) const {
    if (!w) return false;
    if (!w->isWindow()) return w->isAncestorOf(this);
    for (const QWidget* x = window(); x; x = x->parentWidget() ? x->parentWidget()->window() : nullptr)
        if (x == w) return true;
    return false;
}

void WaitFrame::closeOnceOver(QWidget* w) {
    if (!w) return;
    if (standsIn(w)) m_closeAsked = true;
    cancel();
    auto close = [w = QPointer<QWidget>(w), frame = QPointer<WaitFrame>(this)] {
        if (frame) frame->m_closeAsked = false;
        if (w && w->isVisible()) w->close();
    };
    // Asked inside a work (the frame breathing): once it is over.
    if (atWork())
        whenNoWaitRuns(w, std::move(close));
    else
        QMetaObject::invokeMethod(w, std::move(close), Qt::QueuedConnection);
}

QMdiSubWindow* WaitFrame::itsChildWindow() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
    return nullptr;
}

// The key that closes the child window (of the main window's area) the frame
// stands in (Ctrl+F4), pressed in it: the child window's own close.
bool WaitFrame::itsChildWindowsCloseKey(QObject* watched, QEvent* event) const {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    QMdiSubWindow* sub = itsChildWindow();
    auto* w = qobject_cast<QWidget*>(watched);
    return sub && w && (w == sub || sub->isAncestorOf(w)) &&
           static_cast<QKeyEvent*>(event)->matches(QKeySequence::Close);
}

// A press on the close button in the title bar of the child window (of the
// main window's area) the frame stands in, maximised or not. Its place is
// the one the child window finds it at: the style's title bar over the
// window's width, inside its border (none while maximised).
bool WaitFrame::onItsChildWindowsCloseButton(QObject* watched, QEvent* event) const {
    auto* sub = qobject_cast<QMdiSubWindow*>(watched);
    if (!sub || event->type() != QEvent::MouseButtonPress || !sub->isAncestorOf(this)) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // A window with no title bar of its own (its buttons in a menu bar while
    // maximised) has none here.
    if (mouse->button() != Qt::LeftButton || (sub->windowFlags() & Qt::FramelessWindowHint) ||
        sub->contentsMargins().top() == 0)
        return false;
    QStyleOptionTitleBar opt;
    opt.initFrom(sub);
    opt.subControls = QStyle::SC_All;
    opt.titleBarFlags = sub->windowFlags();
    opt.titleBarState = sub->windowState();
    QStyle* style = sub->style();
    // Its border (4 px unless the style has none) runs round the title bar.
    const int edge = style->styleHint(QStyle::SH_TitleBar_NoBorder, &opt, sub) ? 0 : 4;
    opt.rect = QRect(edge, edge, sub->width() - 2 * edge, style->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub));
    return style->hitTestComplexControl(QStyle::CC_TitleBar, &opt, mouse->position().toPoint(), sub) ==
           QStyle::SC_TitleBarCloseButton;
}

bool WaitFrame::eventFilter(QObject* watched, QEvent* event) {
    // Only installed while a cancellable frame breathes.
    if (!isUserInput(event->type())) return false;
    if (onItsChildWindowsCloseButton(watched, event)) {
        closeOnceOver(static_cast<QWidget*>(watched));
        return true;
    }
    if (itsChildWindowsCloseKey(watched, event)) {
        // Taken here: no shortcut of the window's runs meanwhile.
        event->accept();
        closeOnceOver(itsChildWindow());
        return true;
    }
    auto* w = qobject_cast<QWidget*>(watched);
    // A modal box opened meanwhile (a timer's message) takes its own input.
    if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != window() && w && w->window() == modal)
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    if (w && (w == m_cancel || m_cancel->isAncestorOf(w))) return false;
    // Windows (QWindow) pass their input on to the widgets: leave them be.
    if (!w && watched->isWindowType()) return false;
    return true;
}

void WaitFrame::refreshBar() {
    const int top = m_max > 0 ? m_max : 1;
    m_bar->setRange(0, top);
    m_bar->setValue(qBound(0, m_value, top));
}

void WaitFrame::showInFront() {
    show();
    raise();
    m_lastBreath.invalidate();
    letScreenBreathe();
}

void WaitFrame::showEvent(QShowEvent* event) {
    // A frame shown is a work under way.
    beginWork();
    if (m_autoCentre) centre();
    raise();
    QFrame::showEvent(event);
}

void WaitFrame::centre() {
    QWidget* screen = parentWidget();
    if (!screen) return;
    move((screen->width() - width()) / 2, (screen->height() - height()) / 2);
}

void WaitFrame::letScreenBreathe() {
    if (!isVisible()) return;
    if (m_lastBreath.isValid() && m_lastBreath.elapsed() < kBreathMs) return;
    m_lastBreath.start();
    refreshBar();
    const QEventLoop::ProcessEventsFlags timers =
        m_timersWait ? QEventLoop::X11ExcludeTimers : QEventLoop::AllEvents;
    if (!m_cancellable) {
        letEventsThrough(QEventLoop::ExcludeUserInputEvents | timers);
        return;
    }
    if (m_breathing) return;
    m_breathing = true;
    qApp->installEventFilter(this);
    const auto done = qScopeGuard([this] {
        qApp->removeEventFilter(this);
        m_breathing = false;
    });
    letEventsThrough(timers, this);
    // An end waits for this wait: what a person may stop, the end stops.
    if (endWaiting()) cancel();
}

void letScreensBreathe() { letEventsThrough(QEventLoop::ExcludeUserInputEvents); }

}  // namespace pellavo::ui

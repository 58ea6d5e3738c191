#include "reports/designer/ReportWait.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QScopeGuard>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include "core/db/ReadOnly.h"
#include "core/ui/WaitFrame.h"
#include "core/vb/VbError.h"
#include "reports/designer/ReadOnlySql.h"

namespace pellavo::reports {

namespace {
// A read that takes longer shows a frame that was hidden.
constexpr qint64 kShowLateMs = 300;
}  // namespace

ReportWait::ReportWait(ReadOnlySql& runner, ui::WaitFrame& frame, bool showLate)
    : m_runner(runner), m_frame(frame), m_showLate(showLate) {
    m_since.start();
    m_frame.setCancellable(true);
    db::ReadWatch watch;
    watch.breathe = [this] { breathe(); };
    watch.cancelled = [this] { return cancelled(); };
    m_runner.setWatch(std::move(watch));
    qApp->installEventFilter(this);
}

ReportWait::~ReportWait() {
    qApp->removeEventFilter(this);
    m_runner.setWatch({});
    m_frame.setCancellable(false);
    if (m_shown) m_frame.hide();
}

bool ReportWait::cancelled() const { return m_frame.cancelled(); }

void ReportWait::check() const {
    if (cancelled()) raise(err::ReadCancelled, db::readCancelledText());
}

// Only the breaths of a read hold the program's timers back: between reads
// (the frame shown, the grid filled) nothing is being read, and timers run
// as in any other wait, so none piles up for after the wait.
void ReportWait::breathe() {
    m_frame.setTimersWait(true);
    const auto held = qScopeGuard([this] { m_frame.setTimersWait(false); });
    if (m_showLate && !m_frame.isVisible() && m_since.elapsed() >= kShowLateMs) {
        m_shown = true;
        m_frame.showInFront();
    }
    m_frame.breathe();
}

// The frame's window and the windows that window stands on.
bool ReportWait::belongsTo(const QWidget* window) const {
    for (const QWidget* w = m_frame.window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == window) return true;
    return false;
}

// A close aimed at the windows the wait belongs to, or one the user asks
// for (the title bar's button, Alt+F4) on any window but a message box
// opened meanwhile, is refused; the closes the program makes itself (a
// dialog's accept or reject, which QDialog::done() makes with a close
// event) go through.
bool ReportWait::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        auto* w = qobject_cast<QWidget*>(watched);
        const QWidget* modal = QApplication::activeModalWidget();
        if (w && w->isWindow() && (belongsTo(w) || (event->spontaneous() && (w != modal || belongsTo(modal))))) {
            event->ignore();
            if (m_frame.isCancellable()) m_frame.cancelButton()->click();
            return true;
        }
    }
    return false;
}

}  // namespace pellavo::reports

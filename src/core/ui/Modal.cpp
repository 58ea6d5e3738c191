#include "core/ui/Modal.h"

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>

#include "core/ui/WindowPlacement.h"
#include "core/vb/VbError.h"

namespace pellavo::ui {

namespace {

QList<QPointer<QWidget>>& stack() {
    static QList<QPointer<QWidget>> s;
    return s;
}

void purge() { stack().removeIf([](const QPointer<QWidget>& p) { return p.isNull(); }); }

[[noreturn]] void raiseWithText(int number, const char* fallback) {
    QString d = vbErrorDescription(number);
    if (d.isEmpty()) d = QString::fromLatin1(fallback);
    raise(number, d);
}

// Ends a modal loop once its screen is hidden or destroyed.
class HideWatcher : public QObject {
public:
    HideWatcher(QWidget* screen, QEventLoop* loop) : m_screen(screen), m_loop(loop) {
        screen->installEventFilter(this);
        connect(screen, &QObject::destroyed, loop, &QEventLoop::quit);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_screen && event->type() == QEvent::Hide && !m_screen->isVisible()) m_loop->quit();
        return false;
    }

private:
    QWidget* m_screen;
    QEventLoop* m_loop;
};

}  // namespace

ModalScope::ModalScope(QWidget* screen) : m_screen(screen) {
    if (!screen) raise(err::ObjectNotSet);
    purge();
    if (screen->isVisible() || stack().contains(screen))
        raiseWithText(err::FormAlreadyDisplayed, "Form already displayed; can't show modally");
    stack().append(screen);
}

ModalScope::~ModalScope() {
    QList<QPointer<QWidget>>& s = stack();
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        if (s.at(i).data() == m_screen) {
            s.removeAt(i);
            break;
        }
    }
    purge();
}

int modalDepth() {
    purge();
    return int(stack().size());
}

bool isModalUp() { return modalDepth() > 0; }

QWidget* topModal() {
    purge();
    return stack().isEmpty() ? nullptr : stack().last().data();
}

int showModal(QWidget* screen) {
    ModalScope scope(screen);
    fitWindowToContent(screen);
    if (auto* dialog = qobject_cast<QDialog*>(screen)) return dialog->exec();

    QPointer<QWidget> guard(screen);
    const Qt::WindowModality previous = screen->windowModality();
    QEventLoop loop;
    HideWatcher watcher(screen, &loop);
    screen->setWindowModality(Qt::ApplicationModal);
    screen->show();
    screen->raise();
    screen->activateWindow();
    if (guard && guard->isVisible()) loop.exec(QEventLoop::DialogExec);
    if (guard) {
        guard->removeEventFilter(&watcher);
        guard->setWindowModality(previous);
    }
    return 0;
}

void showModeless(QWidget* screen) {
    if (!screen) raise(err::ObjectNotSet);
    if (isModalUp())
        raiseWithText(err::CantShowNonModal, "Can't show non-modal form when modal form is displayed");
    if (auto* sub = qobject_cast<QMdiSubWindow*>(screen->parentWidget())) {
        screen->show();
        sub->show();
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
        sub->raise();
        return;
    }
    fitWindowToContent(screen);
    screen->show();
    screen->raise();
    screen->activateWindow();
}

}  // namespace pellavo::ui

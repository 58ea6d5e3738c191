#include "core/ui/Modal.h"

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <vector>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>

#include "core/ui/EventWaits.h"
#include "core/ui/WindowPlacement.h"
#include "core/vb/VbError.h"

namespace pellavo::ui {

namespace {

QList<QPointer<QWidget>>& stack() {
    static QList<QPointer<QWidget>> s;
    return s;
}

void purge() { stack().removeIf([](const QPointer<QWidget>& p) { return p.isNull(); }); }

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

const char* const kEscapeCancels = "pellavoEscapeCancels";

// Takes the Escape that reached the screen itself, each control of it
// having let it go by.
class EscapeGuard : public QObject {
public:
    explicit EscapeGuard(QWidget* screen) : QObject(screen), m_screen(screen) {
        setObjectName(QStringLiteral("escapeGuard"));
        screen->installEventFilter(this);
    }
    std::function<void()> handler;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_screen || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->matches(QKeySequence::Cancel) || m_screen->property(kEscapeCancels).toBool()) return false;
        if (handler) handler();
        key->accept();
        return true;
    }

private:
    QWidget* m_screen;
};

EscapeGuard* escapeGuard(QWidget* screen) {
    if (!screen) return nullptr;
    if (auto* g = screen->findChild<EscapeGuard*>(QStringLiteral("escapeGuard"), Qt::FindDirectChildrenOnly))
        return g;
    return new EscapeGuard(screen);
}

}  // namespace

void keepOpenOnEscape(QWidget* screen) {
    if (qobject_cast<QDialog*>(screen)) escapeGuard(screen);
}

void onEscape(QWidget* screen, std::function<void()> handler) {
    if (EscapeGuard* g = escapeGuard(screen)) g->handler = std::move(handler);
}

void letEscapeCancel(QWidget* dialog) {
    if (dialog) dialog->setProperty(kEscapeCancels, true);
}

ModalScope::ModalScope(QWidget* screen) : m_screen(screen) {
    if (!screen) raise(err::ObjectNotSet);
    purge();
    if (screen->isVisible() || stack().contains(screen))
        raise(err::FormAlreadyDisplayed);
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
    modalLoopReturned();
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

bool isModalScreen(const QWidget* w) {
    if (!w) return false;
    for (const QPointer<QWidget>& p : std::as_const(stack()))
        if (p.data() == w) return true;
    return false;
}

struct OwnersKept::Watch : QObject {
    struct Kept {
        QPointer<QWidget> widget;
        bool closed = false;
    };
    std::vector<Kept> kept;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close)
            for (Kept& k : kept)
                if (k.widget == watched) k.closed = true;
        return false;
    }
};

OwnersKept::OwnersKept(QWidget* owner) : m_watch(std::make_unique<Watch>()) {
    // An owner kept already by an outer loop is that loop's to delete.
    for (QWidget* w = owner; w; w = w->parentWidget()) {
        if (!w->testAttribute(Qt::WA_DeleteOnClose)) continue;
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->installEventFilter(m_watch.get());
        m_watch->kept.push_back({w, false});
    }
}

OwnersKept::~OwnersKept() {
    for (const Watch::Kept& k : m_watch->kept) {
        if (!k.widget) continue;
        k.widget->removeEventFilter(m_watch.get());
        k.widget->setAttribute(Qt::WA_DeleteOnClose, true);
        // Closed, not just hidden for a while by the code under the loop.
        if (k.closed && !k.widget->isVisible()) k.widget->deleteLater();
    }
}

int showModal(QWidget* screen) {
    ModalScope scope(screen);
    const OwnersKept owners(screen->parentWidget());
    fitWindowToContent(screen);
    keepOpenOnEscape(screen);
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
        raise(err::CantShowNonModal);
    keepOpenOnEscape(screen);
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

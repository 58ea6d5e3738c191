#include "core/ui/SessionEnd.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QSessionManager>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <vector>

#include "core/ui/EventWaits.h"
#include "core/ui/Modal.h"

namespace pellavo::ui {

namespace {

struct Question {
    QPointer<QWidget> screen;
    std::function<bool()> mayLeave;
};

std::vector<Question>& questions() {
    static std::vector<Question> q;
    return q;
}

// Innermost first: the modal screen on top, the other modal screens, then
// the rest.
int rank(const QWidget* screen) { return screen == topModal() ? 0 : isModalScreen(screen) ? 1 : 2; }

}  // namespace

void askBeforeLeaving(QWidget* screen, std::function<bool()> mayLeave) {
    if (!screen) return;
    std::erase_if(questions(), [](const Question& q) { return q.screen.isNull(); });
    questions().push_back({screen, std::move(mayLeave)});
}

bool logoutCancelled(bool mayAsk) {
    if (!mayAsk || everyWindowClosing() || endWaiting()) return false;
    std::erase_if(questions(), [](const Question& q) { return q.screen.isNull(); });
    std::vector<Question> open;
    for (auto it = questions().rbegin(); it != questions().rend(); ++it)
        if (it->screen && it->screen->isVisible()) open.push_back(*it);
    // Newest first within each rank.
    std::stable_sort(open.begin(), open.end(),
                     [](const Question& a, const Question& b) { return rank(a.screen) < rank(b.screen); });
    for (const Question& q : open) {
        // A question may let a close through that takes the next screen.
        if (!q.screen || !q.screen->isVisible()) continue;
        if (!q.mayLeave()) return true;
    }
    return false;
}

void answerTheDesktopSession() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    holdEndsAndCloses();
    static bool connected = false;
    if (connected) return;
    connected = true;
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager& manager) {
        bool mayAsk = false;
        {
            // It waits on the session manager's answer with events going on.
            const EventWait wait;
            mayAsk = manager.allowsInteraction();
        }
        const bool cancel = logoutCancelled(mayAsk);
        if (mayAsk) manager.release();
        if (cancel) manager.cancel();
    });
}

}  // namespace pellavo::ui

#include "shell/Dispatch.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>

#include "core/ui/Messages.h"
#include "core/ui/Modal.h"

namespace pellavo::shell {

namespace {

QHash<QString, ScreenRegistration>& byKey() {
    static QHash<QString, ScreenRegistration> h;
    return h;
}

QHash<int, ScreenRegistration>& byId() {
    static QHash<int, ScreenRegistration> h;
    return h;
}

ScreenRegistration make(ScreenFactory factory, ShowMode how, ScreenAction before, ScreenAction after) {
    ScreenRegistration r;
    r.factory = std::move(factory);
    r.how = how;
    r.before = std::move(before);
    r.after = std::move(after);
    return r;
}

}  // namespace

void registerScreen(const QString& key, ScreenRegistration registration) {
    byKey().insert(key.toLower(), std::move(registration));
}

void registerScreen(const QString& key, ScreenFactory factory, ShowMode how, ScreenAction before,
                    ScreenAction after) {
    registerScreen(key, make(std::move(factory), how, std::move(before), std::move(after)));
}

void registerScreen(int commandId, ScreenRegistration registration) {
    byId().insert(commandId, std::move(registration));
}

void registerScreen(int commandId, ScreenFactory factory, ShowMode how, ScreenAction before,
                    ScreenAction after) {
    registerScreen(commandId, make(std::move(factory), how, std::move(before), std::move(after)));
}

void unregisterScreen(const QString& key) { byKey().remove(key.toLower()); }
void unregisterScreen(int commandId) { byId().remove(commandId); }

void clearScreens() {
    byKey().clear();
    byId().clear();
}

const ScreenRegistration* registeredScreen(const QString& key) {
    const auto it = byKey().constFind(key.toLower());
    return it == byKey().constEnd() || !it->factory ? nullptr : &*it;
}

const ScreenRegistration* registeredScreen(int commandId) {
    const auto it = byId().constFind(commandId);
    return it == byId().constEnd() || !it->factory ? nullptr : &*it;
}

void showScreenOver(const QString& key, QWidget* owner) {
    const ScreenRegistration* reg = registeredScreen(key);
    QPointer<QWidget> screen = reg && reg->factory ? reg->factory(owner) : nullptr;
    if (!screen) {
        ui::MsgBox(kNotAvailableText, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, owner);
        return;
    }
    if (reg->before) reg->before(screen);
    if (!screen) return;
    ui::showModal(screen);
    if (reg->after && screen) reg->after(screen);
    if (!reg->shared && screen) delete screen.data();
}

}  // namespace pellavo::shell

/*
 * Keeps the registry of screens in two tables, one by lower-case menu key and one by control id.
 * Each registration passes through guarded, which wraps the factory in the access check, so a
 * lookup hands out a factory that already refuses restricted profiles. showScreenOver takes a
 * screen from the same registry and runs it modally between its before and after actions.
 */
#include "shell/Dispatch.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>

#include "core/ui/Messages.h"
#include "core/ui/Modal.h"
#include "users/Access.h"

namespace pellavo::shell {

namespace {

QHash<QString, ScreenRegistration>& byKey() {
    // Built on first use, so the table exists however early a screen is registered.
    static QHash<QString, ScreenRegistration> h;
    return h;
}

QHash<int, ScreenRegistration>& byId() {
    static QHash<int, ScreenRegistration> h;
    return h;
}

// The profile's rights are part of making the screen, whoever makes it: the
// ribbon's dispatch, another screen through showScreenOver, or any code that
// takes the factory from the registry. A refused screen is never built.
ScreenRegistration guarded(const QString& key, int commandId, ScreenRegistration r) {
    // An empty factory stays empty: wrapped, it would pass the lookups' test and count as an
    // available screen.
    if (!r.factory) return r;
    // The old factory moves into the closure before the assignment replaces it.
    r.factory = [key, commandId, make = std::move(r.factory)](QWidget* owner) -> QWidget* {
        if (!users::verificarAcceso(key, commandId, owner)) return nullptr;
        return make(owner);
    };
    return r;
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
    const QString k = key.toLower();
    // Registering a key again replaces the earlier entry.
    byKey().insert(k, guarded(k, 0, std::move(registration)));
}

void registerScreen(const QString& key, ScreenFactory factory, ShowMode how, ScreenAction before,
                    ScreenAction after) {
    registerScreen(key, make(std::move(factory), how, std::move(before), std::move(after)));
}

void registerScreen(int commandId, ScreenRegistration registration) {
    byId().insert(commandId, guarded(QString(), commandId, std::move(registration)));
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
    // The pointer leads into the hash, so it must not be kept across a later registration or
    // removal.
    return it == byKey().constEnd() || !it->factory ? nullptr : &*it;
}

const ScreenRegistration* registeredScreen(int commandId) {
    const auto it = byId().constFind(commandId);
    return it == byId().constEnd() || !it->factory ? nullptr : &*it;
}

void showScreenOver(const QString& key, QWidget* owner) {
    const ScreenRegistration* reg = registeredScreen(key);
    if (!reg) {
        ui::MsgBox(kNotAvailableText, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, owner);
        return;
    }
    // No screen: the factory refused it and said why.
    QPointer<QWidget> screen = reg->factory(owner);
    if (!screen) return;
    if (reg->before) reg->before(screen);
    // The before action may have destroyed the screen; the QPointer then reads null.
    if (!screen) return;
    ui::showModal(screen);
    if (reg->after && screen) reg->after(screen);
    if (!reg->shared && screen) delete screen.data();
}

}  // namespace pellavo::shell

// The screens the ribbon opens: each subsystem registers its screens here
// as it builds them; the main window's dispatch looks them up by command id
// or by the menu entry's key (lower case). A key or id with no registered
// screen shows "Pantalla no disponible en esta versión". A registered
// factory asks the user's rights for its key or id first and makes nothing
// for a restricted profile ("No tiene acceso a este proceso"), whoever calls it.
#pragma once
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

#include "core/ui/Messages.h"

class QWidget;

namespace pellavo::shell {

// What a ribbon control carries.
struct Command {
    int id = 0;         // control id (menu entries: id_ico + 1; reports: Icono)
    QString key;        // the entry's command name, "" when it has none
    QString parameter;  // "reportes" on the report buttons
    QString caption;
};

enum class ShowMode {
    Modal,         // modal, owner the main window; the dispatch waits
    ModalNoOwner,  // modal, no owner
    Modeless,      // modeless, owner the main window
    ToolWindow,    // modeless fixed tool window centred on the desktop
};

// Makes the screen (a new instance, or the program's shared one).
using ScreenFactory = std::function<QWidget*(QWidget* owner)>;
// Screen-level work before showing (e.g. choosing an option) or after a
// modal screen closed; the main window's own before/after actions run
// around these.
using ScreenAction = std::function<void(QWidget* screen)>;

struct ScreenRegistration {
    ScreenFactory factory;
    // Keys and ids of the dispatch table are shown as the table says; this
    // is for keys it does not know.
    ShowMode how = ShowMode::Modal;
    ScreenAction before;
    ScreenAction after;
    // Screens get the dynamic properties "Accion" (maintenance: 0 make,
    // 1 restore) and "Opcion" (stock-in kind) before `before` runs.
    // The factory hands out one shared instance: the dispatch never deletes
    // it. Other screens are deleted when they close.
    bool shared = false;
};

void registerScreen(const QString& key, ScreenRegistration registration);
void registerScreen(const QString& key, ScreenFactory factory, ShowMode how = ShowMode::Modal,
                    ScreenAction before = {}, ScreenAction after = {});
// Screens reached by control id (5, 508, 509, 510).
void registerScreen(int commandId, ScreenRegistration registration);
void registerScreen(int commandId, ScreenFactory factory, ShowMode how = ShowMode::Modal,
                    ScreenAction before = {}, ScreenAction after = {});
void unregisterScreen(const QString& key);
void unregisterScreen(int commandId);
void clearScreens();

// nullptr when nothing is registered (key compared in lower case).
const ScreenRegistration* registeredScreen(const QString& key);
const ScreenRegistration* registeredScreen(int commandId);

// Every key and every control id the dispatch knows, for menus and tests.
QStringList dispatchKeys();
QList<int> dispatchIds();
// The control ids among them that open a screen (5, 508, 509, 510).
QList<int> dispatchScreenIds();

inline const QString& kNotAvailableText = ui::kScreenNotAvailable;

// Opens the screen registered under the key modally over another screen
// (its before and after actions run; it is deleted unless shared), for the
// side editors one screen opens from another. Says "Pantalla no disponible
// en esta versión" over the owner when no screen is registered; a profile
// that restricts the key gets its refusal and no screen.
void showScreenOver(const QString& key, QWidget* owner);

}  // namespace pellavo::shell

// Registers the settings and maintenance screens with the dispatch: the
// options dialog (control id 508) and what the maintenance work adds.
#pragma once
#include <QtCore/QString>
#include <functional>

class QWidget;

namespace pellavo::shell {

void registerSettingsScreens();

// The backup procedures of the main window (command 3, shut-down), the
// maintenance screen ("creback", "recback") and the login's "Recuperar BKP".
void registerBackupScreens();
// Asks for the nick and password before a restore from the login (tests put
// their own answers in); false when cancelled.
std::function<bool(QWidget* parent, QString& nick, QString& password)>& restoreCredentialsPrompt();

}  // namespace pellavo::shell

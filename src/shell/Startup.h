// Program start: one copy per user and machine, the settings files, the
// login window, and the hand-over to the main window.
#pragma once
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>

class QApplication;
class QLocalServer;
class QObject;
class QWidget;

namespace pellavo::shell {

using StartupProgress = std::function<void(int step, int total, const QString& text)>;

// Name of the company database made on a first start with no conexion.txt.
inline constexpr char kFirstCompanyFile[] = "Mi Empresa.mdb";

// Without windows: reads the decimal separator and the connection settings,
// opens the company database into Conexion_Principal (on a first start, a
// new local database in the program folder, recorded in conexion.txt),
// brings it to the program's version and loads the company settings.
// Raises VbError on failure, with Conexion_Principal left closed.
void openCompanyDatabase(const StartupProgress& progress = {});

// Other running processes of the executable (this one by default), found by
// their /proc/<pid>/exe link.
QList<qint64> otherInstances(const QString& executable = {});
// Local server by which a running copy is asked to come forward: named
// after the program and the user.
QString instanceServerName();
// Asks the copy listening on the name to show its window; false when none
// answered.
bool raiseRunningInstance(const QString& serverName);
// Listens on the name (taking over a stale one); each request runs
// onRaise. nullptr when a live copy already holds the name.
QLocalServer* listenForRaiseRequests(const QString& serverName, QObject* parent,
                                     std::function<void()> onRaise);
// Brings the main window, or else the login window, to its normal state and
// to the front.
void raiseProgramWindow();

inline const QString kAlreadyRunningQuestion =
    QStringLiteral("El programa ya se encuentra abierto en esta pc, ¿desea abrir una nueva ventana?");
// With other copies running, asks whether to open another; on No asks the
// running copy to come forward. True when this start goes on.
bool confirmAnotherInstance(const QList<qint64>& others, const QString& serverName);

// Qt's own texts (file, print and preview dialogs, standard buttons) in
// Spanish: Qt's translation qtbase_es, installed once, and the words it
// lacks (ui::QtWords). False when it cannot be loaded (Debian package
// qt6-translations-l10n missing).
bool installQtTranslations();

// The login hooks: an accepted login shows the main window.
void installLoginHooks();

// Every screen the dispatch opens and the hooks by which the subsystems reach
// each other, as the program installs them before its first window.
void installScreens();

// The end signals taken as closing every window, Qt's translations and the
// icon theme, decimal separator, settings files, company catalog, login
// hooks, screens, then the login window, loaded and shown modeless (in
// multi-company mode the company chooser instead). nullptr when the program
// must end: the login window's load asked to end, or every window was closed
// while a box of the loading was up.
QWidget* startUp();

// The whole start and the event loop; returns the exit code.
int Main(QApplication& app);

}  // namespace pellavo::shell

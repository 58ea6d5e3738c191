/*
 * Takes the program from process start to its event loop. Main looks for other processes running
 * the same executable, and if the user declines a second window it asks the running copy over a
 * local socket to come forward and ends. Otherwise it starts listening for such requests, and
 * startUp reads the settings and installs hooks and screens before creating the first window,
 * because that window and the main window after it rely on them. The principal connection is
 * shared through G() and closed when Main ends after startUp. openCompanyDatabase is the
 * windowless way to the same database.
 */
#include "shell/Startup.h"
#include "shell/UpdateCheck.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <QtWidgets/QApplication>
#include <unistd.h>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/login/Login.h"
#include "core/schema/CompanyDatabase.h"
#include "core/settings/SettingsFiles.h"
#include "core/ui/EndSignals.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/Modal.h"
#include "core/ui/QtWords.h"
#include "core/ui/SessionEnd.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "settings/CompanySettings.h"
#include "shell/CompanyCatalog.h"
#include "shell/CompanyScreens.h"
#include "users/FrmEmpresas.h"
#include "shell/FeedScreens.h"
#include "shell/HerdScreen.h"
#include "shell/MixerScreens.h"
#include "shell/OutflowScreens.h"
#include "shell/MilkScreens.h"
#include "shell/ReportDynamicScreen.h"
#include "shell/ReportScreens.h"
#include "shell/SettingsScreens.h"
#include "shell/ExchangeScreens.h"
#include "shell/ProgramDispatch.h"
#include "shell/CatalogueScreens.h"
#include "shell/TripScreens.h"
#include "shell/VoucherScreens.h"
#include "shell/PrescriptionScreens.h"
#include "shell/ProfileScreens.h"
#include "shell/BonusScreen.h"
#include "shell/MdiPrincipal.h"
#include "shell/dashboard/Dashboard.h"
#include "shell/TripHelpers.h"
#include "shell/AuditScreens.h"
#include "shell/StockScreens.h"
#include "shell/UserScreens.h"
#include "shell/ReportSharingScreens.h"
#include "trips/planning/UnloadOrder.h"

namespace pellavo::shell {

namespace {
// The listener looks only for the word "raise" in what it reads, so a changed text must still
// contain it or be changed there too.
const QByteArray kRaiseRequest = "raise\n";
}

// The separator, catalog and connection settings come before the connection is opened. An error in
// those steps or in the opening itself goes straight to the caller; the try block covers the steps
// that run with the connection already open.
void openCompanyDatabase(const StartupProgress& progress) {
    initDecimalSeparator();
    installCompanyCatalog();
    readConnectionSettings();
    login::prepareFirstStart();
    login::AbrirConexionPrincipal();
    try {
        auto& conn = *G().Conexion_Principal;
        schema::Comprobar_Tablas(false, progress);
        settings::loadCompanySettings(conn);
        settings::loadSuccessMessages(conn);
    } catch (...) {
        // Closed before rethrowing, so a failed table check or settings load leaves no
        // half-prepared company database open behind the caller's error.
        login::CerrarConexionPrincipal();
        throw;
    }
}

// Compares the link target of each numeric entry in /proc with the canonical path of the
// executable, so copies started through different symbolic links still match.
QList<qint64> otherInstances(const QString& executable) {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString exe = executable.isEmpty() ? self : QFileInfo(executable).canonicalFilePath();
    QList<qint64> found;
    // canonicalFilePath is empty for a file that does not exist. Going on would match every
    // process whose link cannot be read, as its target is empty too.
    if (exe.isEmpty()) return found;
    const qint64 me = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // Entries such as "self" or "meminfo" are not numbers and are skipped, as is this process,
        // which would otherwise always find itself.
        if (!ok || pid == me) continue;
        // Unreadable for other users' processes: those do not count.
        const QString target = QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget();
        if (target == exe) found << pid;
    }
    return found;
}

// Both sides of the socket must arrive at the same name, so the copy that asks and the copy that
// listens use this one function. The numeric user id stands in when USER is unset or empty.
QString instanceServerName() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = QString::number(::getuid());
    return QStringLiteral("Pellavo-") + user;
}

// Blocks for up to a second to connect and up to another to write, since no event loop runs yet at
// this point of the start. True means the request was written, not that the window has come
// forward.
bool raiseRunningInstance(const QString& serverName) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(1000)) return false;
    socket.write(kRaiseRequest);
    const bool sent = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return sent;
}

// Probes the name first, then listens, and removes a leftover name only after listening has
// failed. The probe sends nothing, so the copy that answers it does not raise its window.
QLocalServer* listenForRaiseRequests(const QString& serverName, QObject* parent, std::function<void()> onRaise) {
    // A live copy keeps its name (listening would take the name over).
    {
        QLocalSocket probe;
        probe.connectToServer(serverName);
        if (probe.waitForConnected(300)) {
            probe.disconnectFromServer();
            return nullptr;
        }
    }
    auto* server = new QLocalServer(parent);
    // Limits the socket to the same user; it has to be set before listen, which creates the socket
    // with these access rights.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName)) {
        // A name left by a copy that died.
        QLocalServer::removeServer(serverName);
        if (!server->listen(serverName)) {
            delete server;
            return nullptr;
        }
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onRaise = std::move(onRaise)] {
        // One newConnection signal may stand for several waiting clients, so the queue is emptied.
        // Each socket deletes itself on disconnection; otherwise it would stay until the server
        // goes.
        while (QLocalSocket* s = server->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, s, [s, onRaise] {
                if (s->readAll().contains("raise") && onRaise) onRaise();
            });
        }
    });
    return server;
}

// The main window wins when it exists; otherwise a visible login window is taken. With neither, as
// early in the start, the request has no effect.
void raiseProgramWindow() {
    QWidget* target = mdiPrincipal();
    if (!target) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && qobject_cast<login::frmAcceso*>(w)) target = w;
    }
    if (!target) return;
    // showNormal is kept for a minimized window, because it would also shrink a maximized one.
    if (target->isMinimized()) target->showNormal();
    target->show();
    target->raise();
    target->activateWindow();
}

// The question appears only when others is not empty. On No the start ends whether or not the
// running copy answered.
bool confirmAnotherInstance(const QList<qint64>& others, const QString& serverName) {
    if (others.isEmpty()) return true;
    if (ui::MsgBox(kAlreadyRunningQuestion, ui::Buttons::YesNo, ui::Icon::Question) == ui::Answer::Yes) return true;
    raiseRunningInstance(serverName);
    return false;
}

// Only success is remembered in the static pointer: later calls return at once, while a failed
// load is tried again on the next call.
bool installQtTranslations() {
    static QTranslator* installed = nullptr;
    if (installed) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    // Qt asks the translator installed last first, so QtWords must be installed after qtbase to be
    // consulted before it.
    installed = translator;
    // Consulted first: the words Qt's translation lacks, and only those.
    QCoreApplication::installTranslator(new ui::QtWords(QCoreApplication::instance()));
    return true;
}

void installLoginHooks() {
    login::loginHooks().accepted = [] { showMdiPrincipal(); };
}

// registerUpdateCheck wraps the site probe it finds in the shell hooks. A registration that sets
// that probe must therefore stay above it, or it would replace the wrapper.
void installScreens() {
    installTripHelpers();
    registerFeedScreens();
    registerMixerScreens();
    registerExchangeScreens();
    registerCatalogueScreens();
    registerHerdScreen();
    registerTripScreens();
    registerAuditScreens();
    registerProgramDispatch();
    registerPrescriptionScreens();
    registerBonusScreen();
    registerStockScreens();
    registerVoucherScreens();
    registerOutflowScreens();
    registerMilkScreens();
    registerSettingsScreens();
    registerUserScreens();
    registerProfileScreens();
    registerBackupScreens();
    planning::installUpgradeHooks();
    registerCompanyScreens();
    registerUpdateCheck();
    dashboard::installDashboard();
    registerReportScreens();
    registerReportDynamicScreen();
    registerReportSharingScreens();
}

QWidget* startUp() {
    // Ended from outside (a signal, the desktop session's logout), the
    // program closes its windows as a user would, once its work is over.
    ui::closeEveryWindowOnEndSignals();
    ui::answerTheDesktopSession();
    installQtTranslations();
    ui::useIconTheme();
    initDecimalSeparator();
    readConnectionSettings();
    installCompanyCatalog();
    installLoginHooks();
    installScreens();
    // With several companies the chooser is the first window, and no login window is created here.
    if (isMultiCompany()) return showCompanyChooser();
    auto* w = new login::frmAcceso(login::frmAcceso::Mode::Start);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->load();
    // Every window closed while a box of its loading was up: it is not shown.
    if (w->endRequested() || ui::everyWindowClosing()) {
        // Deleted directly: WA_DeleteOnClose acts on closing, and this window is dropped without
        // being shown.
        delete w;
        return nullptr;
    }
    ui::showModeless(w);
    return w;
}

// The name is computed once and used both to ask a running copy and to listen. When another copy
// already holds it, listening gives nullptr and this copy goes on without it, so later requests
// reach the first one.
int Main(QApplication& app) {
    const QString serverName = instanceServerName();
    if (!confirmAnotherInstance(otherInstances(), serverName)) return 0;
    listenForRaiseRequests(serverName, &app, [] { raiseProgramWindow(); });

    // Without a window the event loop would have nothing to end it, so the connection is closed
    // and the exit code is 0.
    if (!startUp()) {
        login::CerrarConexionPrincipal();
        return 0;
    }
    const int rc = app.exec();
    login::CerrarConexionPrincipal();
    return rc;
}

}  // namespace pellavo::shell

/*
 * Opens the company database, checks who is logging in, and runs the dialog that does both at
 * program start or only the login for a change of user. At start, load calls connect_, which
 * prepares a first company, looks at the lock file, opens the database and checks its version and
 * tables; fillFromDatabase then shows the login page, or the first-user page when usuario is
 * empty. The open connection is shared through the globals and its lock line through a file-level
 * variable, so AbrirConexionPrincipal and CerrarConexionPrincipal handle the two together. Message
 * boxes may outlive the dialog, so code that goes on after one checks a QPointer before touching
 * members.
 */
#include "core/login/Login.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>
#include <cerrno>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/Journals.h"
#include "core/db/SqliteErrors.h"
#include "core/settings/SystemPaths.h"
#include "core/login/ConnectionManager.h"
#include "core/login/Credentials.h"
#include "core/schema/CompanyDatabase.h"
#include "core/settings/LockOwner.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/SettingsFiles.h"
#include "core/settings/TextFile.h"
#include "core/ui/Messages.h"
#include "core/ui/Modal.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/WaitWindow.h"
#include "core/ui/controls/AutoCombo.h"
#include "core/vb/VbError.h"

namespace pellavo::login {

namespace {

const QString kAccessTitle = QStringLiteral("Contraseña de Acceso");
const QString kNickPrompt = QStringLiteral("Seleccione...");
constexpr char kFirstCompanyFile[] = "Mi Empresa.mdb";

// The lock file this process is named in, beside the open company database.
QString g_heldLock;

// When lockFilePath gives the path back unchanged there is no separate lock file, and joining it
// would write the desk's line into the database itself.
bool hasOwnLockPath(const QString& path) { return lockFilePath(path) != path; }

// Named in the lock file before the database is opened: a desk that
// copies or replaces the file looks there first. Another desk's work on the
// file stops the opening, and so does a lock file that cannot be written
// beside a company that can: this desk would work unseen by the others. A
// read-only company (its file or folder cannot be written, as the opening
// warns) opens without the line: no desk can save in it.
void takeLock(const QString& databasePath) {
    if (!hasOwnLockPath(databasePath)) return;
    const QString lock = lockFilePath(databasePath);
    int error = 0;
    switch (joinLockFile(lock, &error)) {
    case JoinOutcome::Joined:
        // Remembered only after a successful join, so releaseLock has nothing to take out when
        // this desk was never named.
        g_heldLock = lock;
        break;
    case JoinOutcome::BeingReplaced:
        // raise throws, so this case and the next need no break.
        raise(err::PermissionDenied, companyBeingReplacedText());
    case JoinOutcome::BeingDeleted:
        raise(err::PermissionDenied, companyBeingDeletedText());
    case JoinOutcome::Unwritable:
        // An empty warning means the company's file and folder can be written, so the failure is
        // the lock file's own and the opening is refused. With a warning the company opens and
        // g_heldLock stays empty.
        if (readOnlyCompanyWarning(databasePath).isEmpty())
            raise(err::PermissionDenied, QStringLiteral("La empresa no se abrió. ") + unwritableLockText(lock, error));
        break;
    }
}

// The file goes with the last desk that has the company open.
void releaseLock() {
    // Empty for a server, for a read-only company opened without a line, and after a first
    // release, so a repeated call does nothing.
    if (g_heldLock.isEmpty()) return;
    leaveLockFile(g_heldLock);
    g_heldLock.clear();
}

// The settings are read again at each opening. Ruta_Base receives the name of the server's
// database here, not a file path, and only once openMySql has returned without raising.
std::shared_ptr<db::Connection> openServer() {
    const ConnectionSettings s = readConnectionSettings();
    auto conn = db::openMySql(serverParams(s));
    G().Ruta_Base = s.base;
    return conn;
}

// The caller passes the article and a trailing space in `what`, because the path is appended
// directly: "la carpeta " plus the path reads as one phrase. EROFS gets its own wording, since
// changing permissions would not help on a read-only drive.
QString unwritableText(int error, const QString& what, const QString& path) {
    const QString named = what + QDir::toNativeSeparators(path);
    return error == EROFS ? named + QStringLiteral(" está en una unidad de sólo lectura")
                          : QStringLiteral("no tiene permiso para escribir en ") + named;
}

// Keeps the sentence about incompatible versions readable when the database stores no version.
QString versionText(const QString& v) { return v.isEmpty() ? QStringLiteral("(sin versión)") : v; }

}  // namespace

// Empty when both the folder and the file can be written; takeLock and connect_ rely on that to
// tell a writable company from a read-only one.
QString readOnlyCompanyWarning(const QString& databasePath) {
    // As the system reaches it: a ".." after a link leads above its target.
    const QFileInfo file(systemPath(databasePath));
    // Saving writes the file and makes its journal beside it, in the folder.
    const int folder = whyUnwritable(file.absolutePath());
    // Zero from whyUnwritable means writable; otherwise it is the error number that unwritableText
    // words.
    const int own = whyUnwritable(file.absoluteFilePath());
    QStringList causes;
    if (folder) causes << unwritableText(folder, QStringLiteral("la carpeta "), file.absolutePath());
    // A read-only drive holds both: the folder says it.
    if (own && !(own == EROFS && folder == EROFS))
        causes << unwritableText(own, QStringLiteral("el archivo "), file.absoluteFilePath());
    if (causes.isEmpty()) return {};
    return QStringLiteral("La empresa se puede consultar, pero no se grabará ningún cambio: ") +
           causes.join(QStringLiteral(" y ")) +
           QStringLiteral(". Para trabajar en ella habilite la escritura en el archivo de la empresa y en su carpeta.");
}

// One set of hooks for the whole program, made on the first call. A hook may be unset, so the
// callers here test it first and skip it or use a fallback.
LoginHooks& loginHooks() {
    static LoginHooks hooks;
    return hooks;
}

// Resetting the global as well as closing lets the code that tests Conexion_Principal see that no
// company is open. It can be called with nothing open.
void CerrarConexionPrincipal() {
    if (G().Conexion_Principal) {
        G().Conexion_Principal->close();
        G().Conexion_Principal.reset();
    }
    // After the close, not before: while the file is still open the lock file must go on naming
    // this desk to the others.
    releaseLock();
}

// The former company is closed before the new one is tried, so a failure raises with no company
// open instead of falling back to the old one. companyFile counts only for a local database; a
// server is found from the settings files.
void AbrirConexionPrincipal(const QString& companyFile) {
    CerrarConexionPrincipal();
    std::shared_ptr<db::Connection> conn;
    if (G().Tipo_Conexion == QLatin1String("Acces")) {
        const QString path =
            companyFile.isEmpty() ? readConnectionPath(QString::fromLatin1(kCompanyConnectionFile)) : companyFile;
        if (path.isEmpty())
            raise(err::PathFileAccess,
                  QStringLiteral("El archivo conexion.txt no indica la base de datos de la empresa."));
        // Checked before the opening so that a missing file gets a message with its cause: a
        // folder that refuses access, a restore that was cut short, or plain absence.
        if (!QFileInfo(path).isFile()) {
            if (const QString refused = db::folderRefusedText(path); !refused.isEmpty())
                raise(err::PathFileAccess, refused);
            const QString cut = db::cutRestoreText(path);
            raise(err::FileNotFound, QStringLiteral("No se encuentra la base de datos de la empresa: ") + path +
                                         (cut.isEmpty() ? QString() : QStringLiteral("\r\n") + cut));
        }
        // Joined before the opening, so from here on each failure has to give the line back.
        takeLock(path);
        try {
            conn = db::openSqlite(path, db::OpenMode::Existing);
        } catch (...) {
            // Without this the lock file would go on naming a desk that has no database open. The
            // exception is passed on unchanged, because connect_ chooses its message by the error
            // number.
            releaseLock();
            throw;
        }
        // Set only after the opening succeeded; after a failure Ruta_Base still holds the previous
        // path, which reopenMainConnection would use.
        G().Ruta_Base = path;
    } else {
        conn = openServer();
    }
    // Published last, so an exception on the way leaves the global empty, as the close at the top
    // made it.
    G().Conexion_Principal = conn;
}

// A first start is a local setup with no conexion.txt; the file's existence is the test, not its
// content. Gives the path of the first company, or an empty string when there was nothing to
// prepare.
QString prepareFirstStart() {
    if (G().Tipo_Conexion != QLatin1String("Acces")) return {};
    if (QFileInfo::exists(programFile(QString::fromLatin1(kCompanyConnectionFile)))) return {};
    const QString path = programFile(QString::fromLatin1(kFirstCompanyFile));
    // A company file already in the program folder is kept and only pointed to. conexion.txt is
    // written after the creation, so when that raises, the next start still counts as a first one.
    if (!QFileInfo::exists(path)) schema::createCompanyDatabase(path);
    writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), path);
    return path;
}

// With a local database Ruta_Base is the file to open again. With a server the argument is not
// looked at and the settings decide.
void reopenMainConnection() { AbrirConexionPrincipal(G().Ruta_Base); }

// True only when another login was accepted, which has by then replaced the current-user globals.
// A cancelled prompt leaves them as they were.
bool changeUser(QWidget* parent) {
    // On the heap: the main window may be deleted while the prompt is up,
    // and its child with it.
    QPointer<frmAcceso> w = new frmAcceso(frmAcceso::Mode::ChangeUser, parent);
    // Loaded before it is shown, which sets m_loaded and keeps showEvent from loading a second
    // time. An error box in there may outlive the window, hence the test of w on the next line.
    w->load();
    const bool accepted = w && ui::showModal(w) == QDialog::Accepted;
    if (w) delete w.data();
    return accepted;
}

// ---------------------------------------------------------------------------

frmAcceso::frmAcceso(Mode mode, QWidget* parent)
    : QDialog(parent), m_mode(mode), m_throttle(std::make_unique<LoginThrottle>()) {
    // Needs m_mode already set, since the mode decides the title and which rows are shown. The
    // throttle belongs to this dialog, so a new one starts with no failures counted.
    buildUi();
}

// Defaulted here, where Credentials.h has made LoginThrottle a complete type, as its unique_ptr
// needs in order to delete it.
frmAcceso::~frmAcceso() = default;

void frmAcceso::buildUi() {
    setWindowTitle(m_mode == Mode::ChangeUser ? QStringLiteral("Cambio de Usuario")
                                              : QStringLiteral("Velnor - Acceso al Sistema"));
    setObjectName(QStringLiteral("frmAcceso"));
    // A prompt: Escape is its Cancelar.
    ui::letEscapeCancel(this);
    auto* root = new QVBoxLayout(this);
    // The window is as tall as what it shows: the page in use, the status
    // line when there is one.
    root->setSizeConstraint(QLayout::SetFixedSize);

    m_company = new QLabel(this);
    m_company->setObjectName(QStringLiteral("LblEmpresa"));
    QFont big = m_company->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    m_company->setFont(big);
    m_company->setAlignment(Qt::AlignCenter);
    root->addWidget(m_company);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LblEstado"));
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_status->hide();
    root->addWidget(m_status);

    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);

    // Login page.
    auto* login = new QWidget(m_pages);
    auto* form = new QFormLayout(login);
    m_nick = new ui::AutoCombo(login);
    m_nick->setObjectName(QStringLiteral("CmbNick"));
    m_pass = new QLineEdit(login);
    m_pass->setObjectName(QStringLiteral("TxtPass"));
    m_pass->setEchoMode(QLineEdit::Password);
    m_update = new QCheckBox(QStringLiteral("Buscar actualizaciones al iniciar"), login);
    m_update->setObjectName(QStringLiteral("ChActu"));
    form->addRow(QStringLiteral("Nick:"), m_nick);
    form->addRow(QStringLiteral("Password:"), m_pass);
    form->addRow(QString(), m_update);
    auto* buttons = new QHBoxLayout;
    m_accept = new QPushButton(QStringLiteral("Aceptar"), login);
    m_accept->setObjectName(QStringLiteral("CmdAceptar"));
    m_accept->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), login);
    m_cancel->setObjectName(QStringLiteral("CmdCancelar"));
    buttons->addStretch();
    buttons->addWidget(m_accept);
    buttons->addWidget(m_cancel);
    form->addRow(buttons);
    auto* tools = new QHBoxLayout;
    m_recover = new QPushButton(QStringLiteral("Recuperar BKP"), login);
    m_recover->setObjectName(QStringLiteral("Recuperar"));
    m_connection = new QPushButton(QStringLiteral("Conexión..."), login);
    m_connection->setObjectName(QStringLiteral("CmdConexion"));
    tools->addWidget(m_recover);
    tools->addStretch();
    tools->addWidget(m_connection);
    form->addRow(tools);
    // Has to be added before the first-user page: showPage and firstUserPage count on index 0
    // being the login and 1 the first user.
    m_pages->addWidget(login);

    // First-user page.
    auto* first = new QWidget(m_pages);
    auto* ff = new QFormLayout(first);
    auto* intro = new QLabel(QStringLiteral("La base de datos no tiene usuarios. Cree el primer usuario, "
                                            "que tendrá el perfil Administrador."),
                             first);
    intro->setWordWrap(true);
    ff->addRow(intro);
    auto line = [first](const char* name, bool password) {
        auto* e = new QLineEdit(first);
        e->setObjectName(QString::fromLatin1(name));
        if (password) e->setEchoMode(QLineEdit::Password);
        return e;
    };
    m_newNick = line("TxtNuevoNick", false);
    m_newNick->setMaxLength(30);
    m_newName = line("TxtNuevoNombre", false);
    m_newSurname = line("TxtNuevoApellido", false);
    m_newPass = line("TxtNuevaClave", true);
    m_newPass2 = line("TxtNuevaClave2", true);
    ff->addRow(QStringLiteral("Nick:"), m_newNick);
    ff->addRow(QStringLiteral("Nombre:"), m_newName);
    ff->addRow(QStringLiteral("Apellido:"), m_newSurname);
    ff->addRow(QStringLiteral("Password:"), m_newPass);
    ff->addRow(QStringLiteral("Repita el Password:"), m_newPass2);
    m_createUser = new QPushButton(QStringLiteral("Crear Usuario"), first);
    m_createUser->setObjectName(QStringLiteral("CmdCrearUsuario"));
    ff->addRow(m_createUser);
    m_pages->addWidget(first);

    connect(m_accept, &QPushButton::clicked, this, &frmAcceso::onAccept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_recover, &QPushButton::clicked, this, &frmAcceso::onRecover);
    connect(m_connection, &QPushButton::clicked, this, &frmAcceso::onConnectionManager);
    connect(m_createUser, &QPushButton::clicked, this, &frmAcceso::onCreateUser);
    // Return in the password box is the attempt, taken there: the line edit
    // would hand the key on to the dialog, whose default button "Aceptar"
    // would make a second attempt once the first one's message closed.
    m_pass->installEventFilter(this);

    // Change of user works on the open connection: no connection tools,
    // and their rows take no room.
    if (m_mode == Mode::ChangeUser) {
        m_recover->hide();
        m_connection->hide();
        m_update->hide();
        form->setRowVisible(m_update, false);
        form->setRowVisible(tools, false);
    }
    // Called for the size as much as for the page: it makes the first-user page count for nothing,
    // so the window opens no taller than the login needs.
    showPage(0);
}

bool frmAcceso::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pass && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the numeric keypad carries KeypadModifier, which is masked out, so it counts
        // like Return. Shift+Return still has a modifier left and takes the ordinary path.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Also while "Aceptar" waits out a hold-off: the box then says
            // how long is left.
            onAccept();
            // True keeps the key from the line edit. No member is used after onAccept, which may
            // have seen the window deleted.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAcceso::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_loaded) load();
}

void frmAcceso::load() {
    // Set before anything else: a box put up while connecting lets events in, and a show event
    // arriving then would start a second load.
    m_loaded = true;
    if (m_mode == Mode::ChangeUser) {
        // A change of user neither opens nor closes the company; it takes the connection as it
        // finds it.
        m_connected = G().Conexion_Principal && G().Conexion_Principal->isOpen();
    } else {
        // The button is hidden when there are several companies. connect_ looks at this state
        // later to decide whether its error text may send the person to the button.
        m_connection->setVisible(!isMultiCompany());
        m_update->setChecked(readUpdateCheck());
        const QPointer<frmAcceso> self(this);
        // Held in a local until the window is known to exist; storing it straight into m_connected
        // could write into a deleted object.
        const bool connected = connect_();
        if (!self) return;  // deleted while one of its boxes was up
        m_connected = connected;
    }
    fillFromDatabase();
}

void frmAcceso::fillFromDatabase() {
    // The program is already ending, so no page is prepared and no database is asked.
    if (m_endRequested) return;
    if (!m_connected) {
        m_nick->clear();
        m_nick->setText(QString());
        m_company->clear();
        // Told to try again, the page lets it: "Aceptar" connects anew.
        m_accept->setEnabled(m_tryAgain);
        // Adds to the text connect_ has just left in the status line, so a path that sets
        // m_tryAgain must also have shown its reason there.
        if (m_tryAgain)
            showStatus(m_status->text() + QStringLiteral(" Presione \"Aceptar\" para volver a intentarlo."));
        showLoginPage();
        return;
    }
    m_accept->setEnabled(true);
    showStatus(QString());
    try {
        auto& conn = *G().Conexion_Principal;
        auto rs = conn.open(QStringLiteral("select * from mi_empresa"));
        m_company->setText(rs->eof() || rs->value(0).isNull() ? QString() : rs->value(0).toString());
        rs.reset();
        // With no row in usuario nobody could log in, so the page that creates the first user
        // takes the place of the login.
        if (conn.scalar(QStringLiteral("select count(*) from usuario")).toLongLong() == 0) {
            showFirstUserPage();
            return;
        }
    } catch (const VbError& e) {
        const QPointer<frmAcceso> self(this);
        ui::showError(e, QStringLiteral("Form_Load"), QStringLiteral("frmAcceso"), this);
        // If the window is still there the login page is filled all the same, as the connection
        // remains open after a failed query.
        if (!self) return;
    }
    Cargar_Nicks();
    showLoginPage();
}

// Returns true with the company open and checked; the paths that return false leave the main
// connection closed. It does not set m_connected: the callers do, after checking that the window
// still exists.
bool frmAcceso::connect_() {
    // Every box below may outlive the window (deleted on close): after each
    // one that goes on, nothing of it is touched once it is gone.
    const QPointer<frmAcceso> self(this);
    m_tryAgain = false;
    // Done before the lock file is looked at below, so that this desk's own line from an earlier
    // connection is out of it.
    CerrarConexionPrincipal();
    try {
        // Comes before conexion.txt is read, because on a first start this is what writes it.
        prepareFirstStart();
    } catch (const VbError& e) {
        const QString text = QStringLiteral("No se pudo crear la base de datos de la empresa (error ") +
                             QString::number(e.number()) + QStringLiteral(": ") + e.description() +
                             QStringLiteral(").");
        showStatus(text);
        ui::MsgBox(text, ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Base de Datos"), this);
        return false;
    }

    // The company looked at here is the one opened, whatever another desk of
    // this PC writes into conexion.txt while a question is up.
    QString path;
    if (G().Tipo_Conexion == QLatin1String("Acces")) {
        // An empty path is let through the lock checks; AbrirConexionPrincipal then raises the
        // message about conexion.txt. For a server the path stays empty and is not used.
        path = readConnectionPath(QString::fromLatin1(kCompanyConnectionFile));
        // A company being copied, replaced or deleted by a desk of this PC
        // is not offered to be forced open: its lock file is the work's.
        if (const QString working = path.isEmpty() ? QString() : companyAtWorkText(path); !working.isEmpty()) {
            // The work is known only by its text, so the texts are compared. Only a replacement is
            // worth another try, as a deletion leaves no company to open.
            m_tryAgain = working == companyBeingReplacedText();
            showStatus(working);
            ui::MsgBox(working, ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Base de Datos"), this);
            return false;
        }
        if (!path.isEmpty() && hasOwnLockPath(path)) {
            switch (checkLockedDatabase(path)) {
            case LockedDatabaseAction::Open:
                break;
            case LockedDatabaseAction::AskToForce:
                if (ui::MsgBox(QStringLiteral("La base de datos está siendo utilizada vía Dropbox o Google Drive, o "
                                              "bien no fue cerrado correctamente la última vez que se abrió. Si abre "
                                              "el programa puede ocasionar la perdida de datos a otro usuario "
                                              "conectado, ¿Desea abrir el programa de todos modos?"),
                               ui::Buttons::YesNo, ui::Icon::Exclamation, QStringLiteral("Forzar Apertura"),
                               this) != ui::Answer::Yes) {
                    // requestEnd sets members, so it may run only while the window exists.
                    if (self) requestEnd();
                    return false;
                }
                if (!self) return false;
                // A work may have begun while the question was up.
                if (const QString working = forceOpenLockFile(path); !working.isEmpty()) {
                    // Same rule as before the question: a replacement that began meanwhile leaves
                    // "Aceptar" ready for another try, a deletion does not.
                    m_tryAgain = working == companyBeingReplacedText();
                    showStatus(working);
                    ui::MsgBox(working, ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Base de Datos"),
                               this);
                    return false;
                }
                break;
            case LockedDatabaseAction::Refuse:
                ui::MsgBox(QStringLiteral("La base de datos está siendo utilizada vía Dropbox o Google Drive, o bien "
                                          "no fue cerrado correctamente la última vez que se abrió"),
                           ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, this);
                if (self) requestEnd();
                return false;
            }
        }
    }

    try {
        // The path checked above is handed over, so conexion.txt is not read a second time.
        AbrirConexionPrincipal(path);
    } catch (const VbError& e) {
        // Another desk's work on the file: told, the database is the right one.
        if (e.number() == err::PermissionDenied) {
            // takeLock raises this same number for a replacement, a deletion and a lock file that
            // cannot be written, so only the description tells which one allows another try.
            m_tryAgain = e.description() == companyBeingReplacedText();
            showStatus(e.description());
            ui::MsgBox(e.description(), ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Base de Datos"), this);
            return false;
        }
        QString text;
        // AbrirConexionPrincipal raises these two numbers with a full sentence of its own, shown
        // as it is. Others are wrapped with their number to give the description some context.
        if (e.number() == err::FileNotFound || e.number() == err::PathFileAccess)
            text = e.description();
        else
            text = QStringLiteral("No se pudo abrir la base de datos de la empresa (error ") +
                   QString::number(e.number()) + QStringLiteral(": ") + e.description() + QStringLiteral(").");
        // isHidden tells whether the button itself was hidden. isVisible would also be false while
        // the window is not on screen yet, as can happen during the load.
        if (!m_connection->isHidden())
            text += QStringLiteral("\nElija la base de datos con el botón \"Conexión...\".");
        showStatus(text);
        ui::MsgBox(text, ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Base de Datos"), this);
        return false;
    }

    // A database of a newer program is never touched.
    try {
        auto& conn = *G().Conexion_Principal;
        const QString stored = schema::storedVersion(conn);
        const QString program = schema::programVersion();
        if (schema::versionNumber(stored) > schema::versionNumber(program)) {
            // Closed before the box, so the database and its lock line are not held while the
            // message waits for an answer.
            CerrarConexionPrincipal();
            ui::MsgBox(QStringLiteral("La base de datos corresponde a la versión ") + versionText(stored) +
                           QStringLiteral(" del programa y este programa es la versión ") + program +
                           QStringLiteral(". Actualice el programa para abrirla."),
                       ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Incompatibilidad de Versiones"), this);
            if (self) requestEnd();
            return false;
        }
        // A server takes its own route, which can also create the company; the table and read-only
        // checks below are for a local file. An error raised in serverCompany still ends in the
        // catch below.
        if (G().Tipo_Conexion != QLatin1String("Acces")) return serverCompany();
        if (!conn.tableExists(QStringLiteral("usuario"))) {
            refuseDatabase(QStringLiteral("El archivo ") + G().Ruta_Base +
                           QStringLiteral(" no es una base de datos de empresa."));
            return false;
        }
    } catch (const VbError& e) {
        CerrarConexionPrincipal();
        ui::showError(e, QStringLiteral("Conectar"), QStringLiteral("frmAcceso"), this);
        if (self) showStatus(e.description());
        return false;
    }
    // A warning only: the company stays open and the login goes on.
    if (const QString warning = readOnlyCompanyWarning(G().Ruta_Base); !warning.isEmpty())
        ui::MsgBox(warning, ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Base de Datos"), this);
    return true;
}

// The status is set before the box because the window may be gone once the box returns; the
// callers can then return without touching it.
void frmAcceso::refuseDatabase(const QString& text) {
    CerrarConexionPrincipal();
    showStatus(text);
    ui::MsgBox(text, ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Base de Datos"), this);
}

// Expects the main connection to be open on the server. True when the database holds a complete
// company, found or just built; on false the connection has been closed. Nothing is created
// without a yes, and a database with tables of another kind is refused before any question.
bool frmAcceso::serverCompany() {
    auto& conn = *G().Conexion_Principal;
    const QString base = QStringLiteral("la base ") + G().Ruta_Base;
    QString question, declined;
    switch (schema::companyState(conn)) {
    case schema::CompanyState::Company:
        return true;
    case schema::CompanyState::Other:
        refuseDatabase(QStringLiteral("La base ") + G().Ruta_Base +
                       QStringLiteral(" no es una base de datos de empresa."));
        return false;
    case schema::CompanyState::Empty:
        question = QStringLiteral("La base ") + G().Ruta_Base +
                   QStringLiteral(" del servidor no tiene ninguna tabla. ¿Desea crear en ella una empresa nueva?");
        declined = QStringLiteral("La base ") + G().Ruta_Base +
                   QStringLiteral(" no tiene ninguna tabla: no se creó la empresa.");
        break;
    case schema::CompanyState::Unfinished:
        question = QStringLiteral("La creación de la empresa en ") + base +
                   QStringLiteral(" no llegó a terminar. ¿Desea completarla ahora?");
        declined = QStringLiteral("La creación de la empresa en ") + base + QStringLiteral(" no llegó a terminar.");
        break;
    }
    const QPointer<frmAcceso> self(this);
    if (ui::MsgBox(question, ui::Buttons::YesNo, ui::Icon::Question, QStringLiteral("Nueva Empresa"), this) !=
        ui::Answer::Yes) {
        // Works on globals only, so it can come before the test of the window; the status line
        // cannot.
        CerrarConexionPrincipal();
        if (self) showStatus(declined);
        return false;
    }

    bool waiting = false;
    // The wait window appears with the first step reported and only once; later steps change just
    // its label. An error in showing it is swallowed here, since letting it out would break off
    // the building.
    const auto progress = [&waiting](int, int, const QString& text) {
        try {
            if (!waiting) {
                ui::showFrmBack(QStringLiteral("Creando la empresa... Por Favor Espere"));
                waiting = true;
            }
            ui::frmBack().LBL->setText(QStringLiteral("Creando la empresa: ") + text);
            ui::letScreensBreathe();
        } catch (const VbError&) {
            // Without the wait window the building goes on all the same.
        }
    };
    try {
        schema::buildCompanyIn(conn, progress);
    } catch (const VbError& e) {
        ui::unloadFrmBack();
        // Whether something was left to complete, as far as the server says.
        bool leftHalfMade = true;
        // Asked while the connection is still open, as refuseDatabase closes it. If the server
        // cannot answer, the assignment is not reached and the text keeps assuming that something
        // was left.
        try {
            leftHalfMade = schema::companyState(conn) == schema::CompanyState::Unfinished;
        } catch (const VbError&) {
        }
        QString text = QStringLiteral("No se pudo crear la empresa en ") + base + QStringLiteral(": ") +
                       e.description() + QStringLiteral(" (error ") + QString::number(e.number()) +
                       QStringLiteral(").");
        if (leftHalfMade)
            text += QStringLiteral(" Lo que se llegó a crear queda en la base; al volver a conectarse se ofrecerá "
                                   "completar la empresa.");
        // Closes the connection that conn refers to, so conn must not be used after this.
        refuseDatabase(text);
        return false;
    }
    ui::unloadFrmBack();
    return true;
}

void frmAcceso::Cargar_Nicks() {
    m_nick->fill(G().Conexion_Principal, QStringLiteral("usuario"), QStringLiteral("Nick"));
    // The prompt becomes the box's own text, so a nick to be kept must be put back after this
    // call, as tryAgain and onCreateUser do.
    m_nick->setText(kNickPrompt);
}

bool frmAcceso::firstUserPage() const { return m_pages->currentIndex() == 1; }

// A stacked widget takes the size of its largest page unless a page's policy is Ignored. With
// index 0 the login page gets Preferred and the first-user page Ignored, so only the login sets
// the window's height.
void frmAcceso::showPage(int index) {
    m_pages->setCurrentIndex(index);
    // The pages not shown take no room.
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setSizePolicy(i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                          i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_pages->updateGeometry();
}

void frmAcceso::showLoginPage() {
    showPage(0);
    // The default button has to follow the page, or Return would go to a button of the page not
    // shown.
    m_accept->setDefault(true);
}

void frmAcceso::showFirstUserPage() {
    showPage(1);
    m_createUser->setDefault(true);
    m_newNick->setFocus();
}

// An empty text hides the label, which then takes no room in the window.
void frmAcceso::showStatus(const QString& text) {
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
}

// Connects again and tells onAccept whether to carry on with the login in the same click. False
// also covers a window deleted meanwhile, so the caller must return without touching members.
bool frmAcceso::tryAgain() {
    // Copied first, because fillFromDatabase empties the nick or replaces it with the prompt.
    const QString nick = m_nick->text(), password = m_pass->text();
    const QPointer<frmAcceso> self(this);
    const bool connected = connect_();
    if (!self) return false;
    m_connected = connected;
    fillFromDatabase();
    if (firstUserPage()) return false;
    // What the person typed meanwhile stays, and is the attempt once the
    // company opens.
    if (!nick.isEmpty()) m_nick->setText(nick);
    m_pass->setText(password);
    // Without a nick the click only reconnected, and the person still has to choose one. That way
    // an empty box is not counted as a failed attempt.
    return m_connected && !nick.isEmpty();
}

void frmAcceso::onAccept() {
    // tryAgain stands last so that it runs only at start, with no connection and a retry allowed;
    // in other cases the click goes straight to the checks below.
    if (!m_connected && m_tryAgain && m_mode == Mode::Start && !tryAgain()) return;
    if (!m_connected || !G().Conexion_Principal || !G().Conexion_Principal->isOpen()) return;
    // Tested before the password is checked, so an attempt made during the hold-off does not reach
    // the database.
    if (const qint64 wait = m_throttle->remaining(); wait > 0) {
        // Rounded up to whole seconds: 1 ms gives (1 + 999) / 1000 = 1 and 1500 ms gives 2, so the
        // message does not say 0 while there is still time left.
        ui::MsgBox(QStringLiteral("Demasiados intentos fallidos. Espere ") + QString::number((wait + 999) / 1000) +
                       QStringLiteral(" segundos e intente nuevamente."),
                   ui::Buttons::Ok, ui::Icon::Exclamation, kAccessTitle, this);
        return;
    }
    LoggedUser user;
    bool ok = false;
    try {
        ok = checkCredentials(*G().Conexion_Principal, m_nick->text(), m_pass->text(), &user);
    } catch (const VbError& e) {
        // A database error returns here and is not counted as a failed attempt.
        ui::showError(e, QStringLiteral("CmdAceptar_Click"), QStringLiteral("frmAcceso"), this);
        return;
    }
    // The window is deleted on close: closed (with every other window, at
    // the end of a session) while a box of this attempt is up, it is gone
    // when the box returns.
    const QPointer<frmAcceso> self(this);
    if (!ok) {
        // The hold-off starts before the message, so the time spent reading it counts. The third
        // failure gives 1000 ms: after 400 ms of reading, "Aceptar" is disabled for the 600 ms
        // left, and after more than a second not at all.
        m_throttle->failed();
        m_pass->clear();
        ui::MsgBox(QStringLiteral("Nick o Password Incorrecto"), ui::Buttons::Ok, ui::Icon::Exclamation,
                   kAccessTitle, this);
        if (!self) return;
        if (const qint64 wait = m_throttle->remaining(); wait > 0) {
            m_accept->setEnabled(false);
            // With the window as context the call is dropped if the window is deleted first. The
            // state is read when the time is up, because the connection may have changed
            // meanwhile.
            QTimer::singleShot(int(wait), this, [this] { m_accept->setEnabled(m_connected || m_tryAgain); });
        }
        m_pass->setFocus();
        return;
    }
    m_throttle->succeeded();
    // Set before the signal and the hook, so that what they start already finds the new user in
    // the globals.
    setCurrentUser(user);
    if (m_mode == Mode::Start) writeUpdateCheck(m_update->isChecked());
    emit loggedIn();
    // What is connected to loggedIn may delete the window, and so may the hook below, hence a test
    // after each.
    if (!self) return;
    if (m_mode == Mode::Start && loginHooks().accepted) loginHooks().accepted();
    if (self) accept();
}

// Nick and names are trimmed, but the password is taken exactly as typed, spaces included.
void frmAcceso::onCreateUser() {
    if (!m_connected || !G().Conexion_Principal) return;
    const QString title = QStringLiteral("Primer Usuario");
    const QString nick = m_newNick->text().trimmed();
    const QString name = m_newName->text().trimmed();
    const QString surname = m_newSurname->text().trimmed();
    if (nick.isEmpty() || name.isEmpty() || surname.isEmpty()) {
        ui::MsgBox(QStringLiteral("Ingrese el nick, el nombre y el apellido del usuario."), ui::Buttons::Ok,
                   ui::Icon::Exclamation, title, this);
        return;
    }
    if (m_newPass->text().isEmpty()) {
        ui::MsgBox(QStringLiteral("Ingrese el password del usuario."), ui::Buttons::Ok, ui::Icon::Exclamation,
                   title, this);
        return;
    }
    if (m_newPass->text() != m_newPass2->text()) {
        m_newPass2->clear();
        ui::MsgBox(QStringLiteral("Los passwords ingresados no coinciden."), ui::Buttons::Ok, ui::Icon::Exclamation,
                   title, this);
        return;
    }
    try {
        auto& conn = *G().Conexion_Principal;
        if (conn.scalar(QStringLiteral("select count(*) from usuario")).toLongLong() != 0) {
            // Someone else made one meanwhile: log in as usual.
            Cargar_Nicks();
            showLoginPage();
            return;
        }
        createFirstUser(conn, nick, name, surname, m_newPass->text());
    } catch (const VbError& e) {
        // The page stays as it was filled in, so the person can press the button again.
        ui::showError(e, QStringLiteral("CmdCrearUsuario_Click"), QStringLiteral("frmAcceso"), this);
        return;
    }
    // The page is only hidden, not destroyed, so the typed passwords are removed from it.
    m_newPass->clear();
    m_newPass2->clear();
    Cargar_Nicks();
    // Creating the user does not log in: the nick is filled in and the person types the new
    // password on the login page. It must follow Cargar_Nicks, which sets the prompt.
    m_nick->setText(nick);
    m_pass->clear();
    showLoginPage();
    m_pass->setFocus();
}

void frmAcceso::onConnectionManager() {
    const QPointer<frmAcceso> self(this);
    // On the heap: deleted with this window if it goes while it is up.
    QPointer<FrmConexion> dialog = new FrmConexion(this);
    const bool accepted = ui::showModal(dialog) == QDialog::Accepted && dialog;
    if (dialog) delete dialog.data();
    // A cancelled dialog leaves the present connection and page as they are.
    if (!self || !accepted) return;
    // Read again before connect_, as the accepted dialog has written the connection files.
    readConnectionSettings();
    const bool connected = connect_();
    if (!self) return;
    m_connected = connected;
    fillFromDatabase();
}

void frmAcceso::onRecover() {
    if (loginHooks().recoverBackup)
        loginHooks().recoverBackup(this);
    else
        ui::MsgBox(ui::kScreenNotAvailable, ui::Buttons::Ok, ui::Icon::Information, ui::kDefaultTitle, this);
}

// Queued, because exit has no effect while no event loop is running, and the login may ask for the
// end before the main loop starts. The call then waits until a loop takes it.
void endProgramLoop() {
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// The flags are set and the company closed before the hook runs, since the hook may delete the
// window; no member is used after it. m_endRequested makes a later fillFromDatabase return at
// once.
void frmAcceso::requestEnd() {
    m_endRequested = true;
    m_connected = false;
    CerrarConexionPrincipal();
    if (loginHooks().endProgram)
        loginHooks().endProgram();
    else
        endProgramLoop();
}

// The namespace is needed: an unqualified call would find this member again and recurse without
// end.
void frmAcceso::GuardarArchivo(const QString& path, const QString& text) { pellavo::GuardarArchivo(path, text); }

}  // namespace pellavo::login

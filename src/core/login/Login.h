// Login window frmAcceso, the main connection it opens, and the hooks the
// start-up and the main window fill in (this library knows nothing of them).
#pragma once
#include <QtWidgets/QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace pellavo::ui {
class AutoCombo;
}

namespace pellavo::login {

class LoginThrottle;

struct LoginHooks {
    // Runs once a start-up login is accepted, with Perfil_Usuario,
    // Nombre_Usuario and Dni_Usuario set: shows the main window.
    std::function<void()> accepted;
    // "Recuperar BKP": the maintenance screen in restore mode, shown modally
    // over the login window (unset: "Pantalla no disponible en esta versión").
    std::function<void(QWidget* parent)> recoverBackup;
    // Ends the program (newer database, refused lock file). Unset:
    // endProgramLoop().
    std::function<void()> endProgram;
};
LoginHooks& loginHooks();

// The program's own end from its first windows (the login window, the
// company chooser): the application's event loop ends once the caller has
// returned to it. Not through QCoreApplication::quit(), whose QEvent::Quit
// is the desktop session's end to the program (core/ui/SessionEnd.h).
void endProgramLoop();

// Opens Conexion_Principal on the company database of the settings files:
// "Acces" → the file named by conexion.txt, or companyFile when one is
// given (the company this desk had open, Ruta_Base, whatever another desk
// of this PC wrote into conexion.txt since), this process named in its
// ".ldb" lock file beside it (before the file is opened) while open, and
// Ruta_Base set to it; otherwise the MySQL server of seteos_conexion.ini.
// Every opening of a company file for work goes through here. Closes the
// connection first when one is open, so calling it again reopens. Never
// creates a database: raises VbError 53 when the file is missing, 75 when
// conexion.txt names none and 70 (companyAtWorkText) while another desk
// copies, replaces or deletes the company; the connection is left closed,
// and this process out of the lock file, on every failure.
void AbrirConexionPrincipal(const QString& companyFile = {});
// Closes Conexion_Principal (when open) and takes this process out of the
// lock file, which goes when no other desk has the company open.
void CerrarConexionPrincipal();
// Conexion_Principal again on the company this desk has open (Ruta_Base;
// the one conexion.txt names when none was opened yet), as
// AbrirConexionPrincipal opens it: after a backup, a compaction, a restore
// or a space release, and on leaving an archive.
void reopenMainConnection();

// What the opening says of a local company that can be read but not saved:
// its file, or its folder (where the journal of every save is made), cannot
// be written by this process. Empty when both can.
QString readOnlyCompanyWarning(const QString& databasePath);

// A true first start (connection kind "Acces" and no conexion.txt at all):
// a new company database "Mi Empresa.mdb" in the program folder from the
// blank template (kept when the file is already there), recorded in
// conexion.txt. Returns its path, or "" when it was not a first start.
// Needs the company catalog installed.
QString prepareFirstStart();

// Change of user (menu key "cu"): the login window in change-of-user mode,
// shown modally over parent, on the open connection. Returns true when a
// user logged in (the current-user globals then hold the new user); the
// caller then re-reads the company settings and rebuilds the ribbon.
bool changeUser(QWidget* parent);

class frmAcceso : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Start, ChangeUser };

    explicit frmAcceso(Mode mode = Mode::Start, QWidget* parent = nullptr);
    ~frmAcceso() override;

    Mode mode() const { return m_mode; }

    // The load: in start mode opens the company database (a new one in the
    // program folder on a true first start, i.e. with no conexion.txt),
    // applies the lock-file rule and the version check, reads ChActu; then
    // fills the nick list and LblEmpresa, or shows the first-user page when
    // usuario has no row. Failures are reported by messages and the window
    // stays (except a newer database or a refused lock: the program ends).
    // Runs once, from the first show, unless called before.
    void load();
    // True after a load that left the database open and usable.
    bool connected() const { return m_connected; }
    // True when the load asked the program to end.
    bool endRequested() const { return m_endRequested; }

    // Controls, for the connection manager, the company chooser and tests.
    ui::AutoCombo* CmbNick() const { return m_nick; }
    QLineEdit* TxtPass() const { return m_pass; }
    QLabel* LblEmpresa() const { return m_company; }
    QCheckBox* ChActu() const { return m_update; }
    QPushButton* CmdAceptar() const { return m_accept; }
    QPushButton* CmdCancelar() const { return m_cancel; }
    QPushButton* Recuperar() const { return m_recover; }
    QPushButton* CmdConexion() const { return m_connection; }
    // Error text shown in the window when the database could not be opened.
    QLabel* LblEstado() const { return m_status; }

    // First-user page (usuario empty).
    bool firstUserPage() const;
    QLineEdit* TxtNuevoNick() const { return m_newNick; }
    QLineEdit* TxtNuevoNombre() const { return m_newName; }
    QLineEdit* TxtNuevoApellido() const { return m_newSurname; }
    QLineEdit* TxtNuevaClave() const { return m_newPass; }
    QLineEdit* TxtNuevaClave2() const { return m_newPass2; }
    QPushButton* CmdCrearUsuario() const { return m_createUser; }

    // Failed-attempt delay; tests put in their own clock.
    LoginThrottle& throttle() { return *m_throttle; }

    // Writes text and a line end to the file; errors are ignored.
    static void GuardarArchivo(const QString& path, const QString& text);

signals:
    // A user was accepted (after the globals are set, before the hook runs).
    void loggedIn();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    bool connect_();
    // A server's database: a company's goes on; an empty one, or one whose
    // company was left half made, is offered to become a company (built
    // here on "Sí"); anything else is refused.
    bool serverCompany();
    // Closes the connection and says why, in the window and by message.
    void refuseDatabase(const QString& text);
    void fillFromDatabase();
    void Cargar_Nicks();
    void showPage(int index);
    void showLoginPage();
    void showFirstUserPage();
    void showStatus(const QString& text);
    void onAccept();
    // "Aceptar" while the company is being copied or compacted elsewhere:
    // connects again, keeping what was typed; whether it is connected now.
    bool tryAgain();
    void onCreateUser();
    void onConnectionManager();
    void onRecover();
    void requestEnd();

    Mode m_mode;
    bool m_loaded = false;
    bool m_connected = false;
    // The company could not be opened because another desk copies or
    // compacts it: "Aceptar" tries again.
    bool m_tryAgain = false;
    bool m_endRequested = false;
    std::unique_ptr<LoginThrottle> m_throttle;

    QStackedWidget* m_pages = nullptr;
    ui::AutoCombo* m_nick = nullptr;
    QLineEdit* m_pass = nullptr;
    QLabel* m_company = nullptr;
    QLabel* m_status = nullptr;
    QCheckBox* m_update = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_recover = nullptr;
    QPushButton* m_connection = nullptr;
    QLineEdit* m_newNick = nullptr;
    QLineEdit* m_newName = nullptr;
    QLineEdit* m_newSurname = nullptr;
    QLineEdit* m_newPass = nullptr;
    QLineEdit* m_newPass2 = nullptr;
    QPushButton* m_createUser = nullptr;
};

}  // namespace pellavo::login

// The password guard of company management: a catalogue user (exact nick
// and password, the login's rules and hold-off) confirmed once for the life
// of the chooser. With no catalogue user yet it offers to make the first.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class AutoCombo;
}

namespace pellavo::users {

// What Pass holds once a user is confirmed: never the password.
inline const QString kPassConfirmed = QStringLiteral("confirmado");

class FrmPass : public QDialog {
    Q_OBJECT
public:
    // usuario and pass are the chooser's properties, written by the dialog.
    FrmPass(db::Connection* conn, QString& usuario, QString& pass, QWidget* parent = nullptr);

    // Fills the nick list, or shows the first-user page when the catalogue
    // has no user.
    void Cargar_Nicks();
    bool firstUserPage() const;

    void CmdAceptar_Click();
    void cmdcancelar_Click();
    void CmdCrearUsuario_Click();

    ui::AutoCombo* CmbNick() const { return m_nick; }
    QLineEdit* txtPassword() const { return m_pass; }
    QPushButton* CmdAceptar() const { return m_accept; }
    QPushButton* cmdcancelar() const { return m_cancel; }
    QLineEdit* TxtNuevoNick() const { return m_newNick; }
    QLineEdit* TxtNuevaClave() const { return m_newPass; }
    QLineEdit* TxtNuevaClave2() const { return m_newPass2; }
    QPushButton* CmdCrearUsuario() const { return m_create; }

    // Clock of the hold-off after failed tries (milliseconds); tests put in
    // their own so that they never wait.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    int failures() const { return m_failures; }

private:
    void confirm(const QString& nick);

    db::Connection* m_conn;
    QString& m_usuario;
    QString& m_passProperty;
    std::function<qint64()> m_clock;
    int m_failures = 0;
    qint64 m_allowedAt = 0;

    QStackedWidget* m_pages = nullptr;
    ui::AutoCombo* m_nick = nullptr;
    QLineEdit* m_pass = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_cancel = nullptr;
    QLineEdit* m_newNick = nullptr;
    QLineEdit* m_newPass = nullptr;
    QLineEdit* m_newPass2 = nullptr;
    QPushButton* m_create = nullptr;
};

}  // namespace pellavo::users

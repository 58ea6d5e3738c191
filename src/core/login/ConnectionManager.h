// Connection manager: chooses the company database the program opens, a
// local file ("Acces") or a MySQL server ("Mysql"), and writes
// seteos_conexion.ini and conexion.txt.
#pragma once
#include <QtWidgets/QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pellavo {
struct ConnectionSettings;
namespace db {
struct MySqlParams;
}
}  // namespace pellavo

namespace pellavo::login {

// Server settings as the company database's connection parameters (Access
// SQL on); "host:port" in Servidor gives the port, 3306 otherwise.
db::MySqlParams serverParams(const ConnectionSettings& settings);

class FrmConexion : public QDialog {
    Q_OBJECT
public:
    explicit FrmConexion(QWidget* parent = nullptr);

    QComboBox* CmbTipo() const { return m_kind; }  // "Acces" / "Mysql"
    QLineEdit* TxtArchivo() const { return m_file; }
    QPushButton* CmdBuscar() const { return m_browse; }
    QLineEdit* TxtServidor() const { return m_server; }
    QLineEdit* TxtBase() const { return m_base; }
    QLineEdit* TxtUsuario() const { return m_user; }
    QLineEdit* TxtPass() const { return m_pass; }
    QPushButton* CmdProbar() const { return m_test; }
    QPushButton* CmdGuardar() const { return m_save; }

    // Tries the connection as filled in; reports the outcome by message.
    bool probar();
    // Writes the two files and accepts the dialog; false (with a message)
    // when something is missing or cannot be written.
    bool guardar();

private:
    void kindChanged();
    void browse();
    bool isLocal() const;

    QComboBox* m_kind = nullptr;
    QLineEdit* m_file = nullptr;
    QPushButton* m_browse = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_base = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_pass = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_save = nullptr;
    QWidget* m_localBox = nullptr;
    QWidget* m_serverBox = nullptr;
};

}  // namespace pellavo::login

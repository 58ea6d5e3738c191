// New company of the catalogue: its database made from the blank template
// in catalogue folder / description / name, its settings row, and its
// empresas row, all or nothing.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>

class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pellavo::db {
class Connection;
}

namespace pellavo::users {

class FrmNueEmp : public QDialog {
    Q_OBJECT
public:
    // conn: the catalogue (Conexion_Secundaria); dire: the catalogue folder.
    FrmNueEmp(db::Connection* conn, const QString& dire, QWidget* parent = nullptr);

    qint16 ID_Emp = 0;

    void Cargar_Empresa();
    void cmdgrabar_Click();
    void cmdcancelar_Click();
    void CmdSalir_Click();
    void cmdserv_Click();
    void OptOdbc_Click();
    void OptWeb_Click();
    void CmdInstODBC_Click();
    void CmdSincrio_Click();

    // Id of the row the last successful save added (0 before).
    qint64 savedId() const { return m_savedId; }

    QLineEdit* TxtDes() const { return m_des; }
    QDateEdit* DT() const { return m_dt; }
    QLineEdit* txtRuta() const { return m_ruta; }
    QLineEdit* TxtUs() const { return m_us; }
    QLineEdit* TxtServ() const { return m_serv; }
    QLineEdit* TxtPass() const { return m_pass; }
    QRadioButton* OptOdbc() const { return m_odbc; }
    QRadioButton* OptWeb() const { return m_web; }
    QGroupBox* FrOdbc() const { return m_frOdbc; }
    QLineEdit* TxtNomBd() const { return m_nomBd; }
    QLineEdit* TxtUsBd() const { return m_usBd; }
    QLineEdit* TxtPassBd() const { return m_passBd; }
    QLabel* Label17() const { return m_label17; }
    QPushButton* cmdgrabar() const { return m_grabar; }
    QPushButton* cmdcancelar() const { return m_cancelar; }
    QPushButton* CmdSalir() const { return m_salir; }
    QPushButton* cmdserv() const { return m_servBtn; }
    QPushButton* CmdInstODBC() const { return m_instOdbc; }
    QPushButton* CmdSincrio() const { return m_sincrio; }

private:
    void setOdbcBoxes(bool on);

    db::Connection* m_conn;
    QString m_dire;
    qint64 m_savedId = 0;

    QLineEdit* m_des = nullptr;
    QDateEdit* m_dt = nullptr;
    QLineEdit* m_ruta = nullptr;
    QLineEdit* m_us = nullptr;
    QLineEdit* m_serv = nullptr;
    QLineEdit* m_pass = nullptr;
    QRadioButton* m_odbc = nullptr;
    QRadioButton* m_web = nullptr;
    QGroupBox* m_frOdbc = nullptr;
    QLineEdit* m_nomBd = nullptr;
    QLineEdit* m_usBd = nullptr;
    QLineEdit* m_passBd = nullptr;
    QLabel* m_label17 = nullptr;
    QPushButton* m_grabar = nullptr;
    QPushButton* m_cancelar = nullptr;
    QPushButton* m_salir = nullptr;
    QPushButton* m_servBtn = nullptr;
    QPushButton* m_instOdbc = nullptr;
    QPushButton* m_sincrio = nullptr;
};

}  // namespace pellavo::users

// "Tablero de Control": the company's options on six tabs, saved all at
// once with "Grabar" (see OptionsDialog.h for the load and the save).
//
// The buttons that reach other subsystems (the remote tests and the cloud
// purge, the space release and its list of archives) call the hooks of
// tableroHooks(), which those subsystems fill through the shell; unset, the
// button says the action is not available. The installers open their
// download page in the browser (DownloadPage.h); nothing is run.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>

#include "settings/OptionsDialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace pellavo::ui {
class DatePicker;
class ReportGrid;
}  // namespace pellavo::ui

namespace pellavo::settings {

class FrmTablero;

// What the remote tests and the purge read: the boxes as typed.
struct RemoteBoxes {
    QString servidor;  // TxtServ, or TxtMigracion for the migration test
    QString base, usuario, password;  // TxtNomBd, TxtUsBd, TxtPassBd
    bool odbc = false;                // OptOdbc chosen on screen
};

struct TableroHooks {
    // "Probar" of the remote data (address TxtServ) and of the migration
    // address (TxtMigracion).
    std::function<void(const RemoteBoxes& boxes, QWidget* owner)> probar;
    // "Purgar Nube" with the server box as typed.
    std::function<void(const RemoteBoxes& boxes, QWidget* owner)> purgar;
    // Space release ("Proceder") and the list of archives (ReportBkp).
    std::function<void(FrmTablero& form)> proceder;
    std::function<void(FrmTablero& form)> cargarLiberaciones;
};
TableroHooks& tableroHooks();

inline const QString kMySqlClientBuiltIn =
    QStringLiteral("El programa ya trae incluido el cliente de MySQL: no hace falta instalar ningún driver");

class FrmTablero : public QDialog {
    Q_OBJECT
public:
    explicit FrmTablero(QWidget* parent = nullptr);

    QTabWidget* TabControl1 = nullptr;
    QPushButton* cmdgrabar = nullptr;
    QPushButton* cmdsalir = nullptr;
    // 1 Datos de mi empresa
    QLineEdit *TxtDen = nullptr, *TxtDir = nullptr, *TxtTel = nullptr, *txtMail = nullptr;
    // 2 Control de Stock y Precios
    QCheckBox *chfIFO = nullptr, *ChStk = nullptr;
    QGroupBox* FrStk = nullptr;
    QLineEdit *TxtSinST = nullptr, *TxtSTMBajo = nullptr, *TxtSTBajo = nullptr, *TxtSTOK = nullptr;
    // 3 Uso y control de la informacion
    QCheckBox *ChDiet = nullptr, *ChNorod = nullptr, *ChProd = nullptr, *ChImp = nullptr, *ChActCabNub = nullptr,
              *ChActCabDel = nullptr;
    QPushButton* CmdPur = nullptr;
    QLineEdit* TxtMigracion = nullptr;
    QPushButton* PushButton2 = nullptr;
    // 4 Backup
    QCheckBox* ChBack = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    QLineEdit *TxtDias = nullptr, *TxtRuta = nullptr;
    QPushButton* cmdExaminarBackUp = nullptr;
    QCheckBox* ChRep = nullptr;
    ui::DatePicker* DtHasta = nullptr;
    QPushButton* CmdProceder = nullptr;
    ui::ReportGrid* ReportBkp = nullptr;
    // 5 Puntaje y Alarmas
    QCheckBox *ChPunt1 = nullptr, *ChPunt2 = nullptr, *CHAlaStk = nullptr, *ChSuc = nullptr, *ChOpe = nullptr;
    QRadioButton *OPTALAR = nullptr, *OPTALAP = nullptr, *OptPCD = nullptr, *OptPC = nullptr;
    QGroupBox* FrPunt = nullptr;
    QLineEdit *TxtBien = nullptr, *TxtReg1 = nullptr, *TxtReg2 = nullptr, *TxtMal = nullptr;
    // 6 Datos Remotos
    QLineEdit *TxtServ = nullptr, *TxtUs = nullptr, *TxtPass = nullptr;
    QToolButton* cmdserv = nullptr;
    QPushButton* CmdProbar = nullptr;
    QRadioButton *OptOdbc = nullptr, *OptWeb = nullptr;
    QLabel* Label17 = nullptr;
    QGroupBox* FrOdbc = nullptr;
    QLineEdit *TxtNomBd = nullptr, *TxtUsBd = nullptr, *TxtPassBd = nullptr;
    QPushButton *CmdInstODBC = nullptr, *CmdSincrio = nullptr;
    QCheckBox* ChDesc = nullptr;
    QLineEdit* Txtmin = nullptr;
    QCheckBox* ChDelpo = nullptr;
    QRadioButton *OptAl = nullptr, *OptDel = nullptr;
    QLineEdit* txtrutaAl = nullptr;
    QPushButton* CmdAl = nullptr;
    QPushButton* PushButton1 = nullptr;
    QLineEdit *TxtNomAl = nullptr, *DT = nullptr, *TxtDel1 = nullptr, *txtDel2 = nullptr;

    // Fills every control from the settings globals, permisos.ini and
    // proximo_bk (errors shown, the dialog left as filled so far).
    void Form_Load();
    // True when saved (the dialog then closes).
    bool cmdgrabar_Click();
    void ChBack_Click();
    void ChStk_Click();
    void ChSuc_Click();
    void OptOdbc_Click();
    void OptWeb_Click();
    void CmdAl_Click();
    void cmdExaminarBackUp_Click();
    void PushButton1_Click();
    void DT_GotFocus();
    void DT_LostFocus();
    void scoreBox_LostFocus(QLineEdit* box);
    void CmdProbar_Click();
    void PushButton2_Click();
    void CmdPur_Click();
    void cmdserv_Click();
    void CmdInstODBC_Click();
    void CmdSincrio_Click();

    // The boxes as typed, and back.
    OptionsForm form() const;
    void setForm(const OptionsForm& form);
    RemoteBoxes remoteBoxes(const QString& servidor) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* boxNamed(const QString& name) const;
};

}  // namespace pellavo::settings

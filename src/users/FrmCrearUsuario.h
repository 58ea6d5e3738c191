// "A.B.M Usuario": the company's users and mixer operators, added, looked up
// by DNI, modified and deleted; the users list; the anonymous operator.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>
#include <optional>

#include "users/UserAccounts.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pellavo {
class VbError;
}
namespace pellavo::ui {
class DraggableFrame;
class MaskedEdit;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::users {

class FrmCrearUsuario : public QDialog {
    Q_OBJECT
public:
    explicit FrmCrearUsuario(QWidget* parent = nullptr);
    ~FrmCrearUsuario() override;

    // "Migrar al web": the operators' upload, set by the program; without it
    // the button says the screen is not available.
    using MigrarOperarios = std::function<void(ui::WaitFrame& frEspere, QWidget* screen)>;
    static MigrarOperarios& migrarOperarios();

    static inline const QString kTelMask = QStringLiteral("(#####) - ########");

    QLineEdit* TxtDni = nullptr;
    QGroupBox* FrDatos = nullptr;
    QLineEdit* txtApellido = nullptr;  // the first name
    QLineEdit* txtNombre = nullptr;    // the surname
    QLineEdit* txtCalle = nullptr;
    ui::MaskedEdit* Tel = nullptr;
    QPushButton* CmdBuscar = nullptr;
    QGroupBox* FrPerfil = nullptr;
    QComboBox* CmbTipo = nullptr;
    QLineEdit* TxtNick = nullptr;
    QLineEdit* TxtClave = nullptr;
    QLineEdit* Txtclave2 = nullptr;
    QCheckBox* ChOp = nullptr;
    QCheckBox* ChDef = nullptr;
    // The operator's password for the tablets and the web edition, apart
    // from his login password; shown while "Operario Mixer" is ticked.
    QLabel* LblTableta = nullptr;
    QLineEdit* TxtTableta = nullptr;
    QLineEdit* TxtTableta2 = nullptr;
    QPushButton* CmdAp = nullptr;
    QPushButton* CmdEp = nullptr;
    QPushButton* CmdMp = nullptr;
    QPushButton* cmdGP = nullptr;
    QPushButton* CmdCp = nullptr;
    QPushButton* CmdVer = nullptr;
    QPushButton* CmdSp = nullptr;
    QPushButton* CmdMigrar = nullptr;
    ui::WaitFrame* FrEspere = nullptr;
    ui::DraggableFrame* frtod = nullptr;
    QTreeWidget* ListCli = nullptr;
    QLabel* LblNotif = nullptr;
    QPushButton* cmdAnonimo = nullptr;
    QPushButton* CmdSal = nullptr;

    // 2 browsing, 1 adding, 0 modifying.
    int Modo = 2;
    qint64 Id_Tipo = 0;
    // The user shown (found, picked or saved); nullopt when none.
    std::optional<qint64> Id_Usuario;

    void Form_Load();
    void CmdBuscar_Click();
    void cmdGP_Click();
    void CmdEp_Click();
    void CmdAp_Click();
    void CmdMp_Click();
    void CmdCp_Click();
    void CmdVer_Click();
    void CmdSal_Click();
    void cmdAnonimo_Click();
    void CmdMigrar_Click();
    void CmbTipo_Click(int index);
    void ChOp_Click();
    void Listar_Usuarios();
    void ListCli_ColumnClick(int column);
    void ListCli_DblClick();
    void Cargar_Tipo_Usuario(qint64 idTipo);

    // The question of its unload while adding or modifying ("Grabar"
    // enabled), asked without closing: true when it may close.
    bool mayLeave();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mostrar(const Usuario& u);
    void limpiar();
    void botones(bool frames, bool buscar, bool agregar, bool modificarEliminar, bool grabarCancelar);
    std::optional<qint64> dniDelRecuadro();
    void errorPantalla(const VbError& e);

    bool m_loaded = false;
    Qt::SortOrder m_orden = Qt::AscendingOrder;
};

}  // namespace pellavo::users

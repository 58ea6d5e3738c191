// The profiles screen: a profile's id and name, the ribbon's tabs with their
// entries and sub-entries, and the list of those the profile switches off.
// "Agregar" begins a new profile under the largest id + 1, "Modificar" edits
// the profile searched (its id box locked), "Grabar" stores the profile and
// its whole list in one transaction.
#pragma once
#include <QtGui/QIcon>
#include <QtWidgets/QDialog>
#include <functional>

#include "users/Profiles.h"

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pellavo::users {

// The main window's menu icon of an icon number (the ribbon's, number + 1
// already applied by the caller); an empty icon until the shell sets it.
std::function<QIcon(int picture)>& iconosMenu();

class FrmTipoUsuario : public QDialog {
    Q_OBJECT
public:
    explicit FrmTipoUsuario(QWidget* parent = nullptr);

    // lstDetalle and lisMenu columns.
    enum ColDetalle { DCod = 0, DSub = 1, DNombre = 2 };
    enum ColMenu { MCod = 0, MIdSub = 1, MInicial = 2, MDetalle = 3 };
    enum class Modo { Nuevo, Modificar };

    QLineEdit* txtTipo = nullptr;
    QLineEdit* txtDescripcion = nullptr;
    QPushButton* CmdBuscardoc = nullptr;
    QPushButton* CmdVer = nullptr;
    QGroupBox* FrListas = nullptr;    // the lists frame
    QListWidget* lstInicial = nullptr;
    QTreeWidget* lstDetalle = nullptr;
    QTreeWidget* lisMenu = nullptr;
    QGroupBox* FrRestringir = nullptr;  // the restrict/lift frame
    QPushButton* Agregaruno = nullptr;
    QPushButton* AgregarTodos = nullptr;
    QPushButton* QuitarUno = nullptr;
    QPushButton* QuitarTodos = nullptr;
    QPushButton* CmdAp = nullptr;  // "Agregar"
    QPushButton* CmdMp = nullptr;  // "Modificar"
    QPushButton* cmdGP = nullptr;  // "Grabar"
    QPushButton* CmdCp = nullptr;  // "Cancelar"
    QPushButton* CmdSp = nullptr;  // "Salir"
    QGroupBox* frtod = nullptr;    // "Perfiles Cargados"
    QTreeWidget* ListCli = nullptr;
    QPushButton* CmdSAl = nullptr;

    Modo modo() const { return m_modo; }
    int cantidadRestringidos() const { return m_cantidad; }
    // The profile that "Modificar" edits: the last one found by a search.
    std::optional<qint64> perfilBuscado() const { return m_buscado; }

    void Form_Load();
    void lstInicial_Click();
    void lstDetalle_DblClick();
    void Agregaruno_Click();
    void AgregarTodos_Click();
    void QuitarUno_Click();
    void QuitarTodos_Click();
    void CmdAp_Click();
    void CmdBuscardoc_Click();
    void CmdMp_Click();
    void cmdGP_Click();
    void CmdCp_Click();
    void CmdSp_Click();
    void CmdVer_Click();
    void ListCli_DblClick();
    void CmdSAl_Click();
    void ListCli_ColumnClick(int column);
    int txtTipo_KeyPress(int keyAscii);

    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The tabs list as wide as its longest tab, and the restricted list's
    // columns as wide as their headings and tabs: measured again when the
    // type or the style change.
    void medirListas();
    void Habilitar_Agregar();
    bool Restringir(QTreeWidgetItem* item);  // false when already in lisMenu
    void Cargar_Perfiles();
    void bloquearListas(bool bloqueadas);
    void agregarRestringido(const QString& cod, const QString& sub, const QIcon& icono, const QString& inicial,
                            const QString& detalle);
    // The id box as a whole number; says "Solo Puede Ingresar Numeros" when not.
    std::optional<qint64> idDelCuadro();

    Modo m_modo = Modo::Nuevo;
    int m_cantidad = 0;       // rows of lisMenu
    int m_cantidadSel = 0;    // the count that switches "Habilitar Todos" off
    bool m_ordenDescendente = false;
    std::optional<qint64> m_buscado;
    std::optional<qint64> m_editado;  // the profile "Modificar" edits
};

}  // namespace pellavo::users

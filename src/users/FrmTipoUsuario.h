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
class QHBoxLayout;
class QVBoxLayout;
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
    // The question of its unload with changes pending ("Grabar" enabled),
    // asked without closing: true when it may close.
    bool mayLeave();
    // As wide as the lists need to show every caption whole, at least the
    // design size; the window's placement bounds it to the desktop.
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The tabs list as wide as its longest tab; the codes and tabs columns
    // as wide as what they hold; the two lists of entries as wide as the
    // longest caption of any tab asks, sharing equally what the room lacks.
    // Measured again when the type or the style change, never per tab, so
    // nothing moves as tabs are clicked.
    void medirListas();
    // The restrict and lift buttons between the lists (a column), or in a
    // row beneath them where the window is narrower than every caption
    // whole with them between asks.
    void ponerBotones(bool enMedio);
    // The desktop's available width less the window system's frame.
    int anchoEscritorio() const;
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
    QStringList m_leyendas;           // the captions of every tab's entries, read once
    QHBoxLayout* m_filaListas = nullptr;   // the lists side by side
    QVBoxLayout* m_marcoListas = nullptr;  // that row, and beneath it the buttons' row when they go there
    bool m_botonesEnMedio = true;
    int m_anchoNatural = 0;  // the window's width with every caption whole, the buttons between the lists
};

}  // namespace pellavo::users

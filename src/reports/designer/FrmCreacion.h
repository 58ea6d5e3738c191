// "Crear Reportes": the list of the user's reports as a two-level tree and,
// over it, the editing frame with the report's name, icon and three option
// tabs. From here reports are added, modified, given child reports, deleted,
// copied and pasted, exported to and imported from text files, and (through
// report sharing) sent to and taken from the cloud server.
//
// The definition on show and Id_Reporte always belong together: every load,
// "Nuevo" and a delete reset the whole editor, a failed load leaves no other
// report's id behind, and "Subir" does not touch either.
//
// A definition holding a text longer than a report's text may be loads with
// its notice under the list and stays read-only: "Modificar" and "Sub-
// Reporte" are off (and refused with the notice when called), while it can
// be exported, copied and deleted.
#pragma once
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QDialog>
#include <array>
#include <functional>
#include <memory>

#include "reports/designer/ReportDefinition.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollBar;
class QStackedWidget;
class QTabWidget;

namespace pellavo::ui {
class ReportGrid;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::reports {

class FrmCreacion;
class OptionTab;
class ReadOnlySql;

// What report sharing does on this screen. Unset, each button says
// "Pantalla no disponible en esta versión".
struct SharingHooks {
    // "Servidor": fills ReportWeb and shows the frame FrReportes.
    std::function<void(FrmCreacion& form)> servidor;
    // "Descargar" of that frame: stores the chosen cloud reports locally
    // (and then calls Cargar_Reportes).
    std::function<void(FrmCreacion& form)> descargar;
    // "Subir": uploads report id with its child reports.
    std::function<void(FrmCreacion& form, qint64 id)> subir;
};
SharingHooks& sharingHooks();

// Pictures of the report icon list: icon numbers run from 1 to this.
inline constexpr int kIconosReporte = 100;

inline const QString kPreguntaEliminar = QStringLiteral("Desea eliminar el registro actual");
inline const QString kPreguntaAgregar = QStringLiteral("Desea Agregar el Reporte actual");
inline const QString kPreguntaModificar = QStringLiteral("Desea modificar el reporte");

class FrmCreacion : public QDialog {
    Q_OBJECT
public:
    explicit FrmCreacion(QWidget* parent = nullptr);
    ~FrmCreacion() override;

    // Screen start: list look, editor hidden, chart types, the list filled.
    void Form_Load();
    // Fills the list: top-level reports by name, each with its direct
    // children by name, from one query.
    void Cargar_Reportes();

    // The list's key or mouse-button release: loads the selected row's
    // definition behind the list.
    void Cargar_Detalle_Reporte();
    // In-cell buttons of the list: "ID" (column 0) loads and opens the
    // editor on the row's report, "Subir" (column 3) uploads it.
    void Report_ItemButtonClick(int row, int column);

    void cmdagregar_Click();
    void CmdModificar_Click();
    void CmdSub_Click();
    void cmdcancelar_Click();
    void cmdborrar_Click();
    void cmdgrabar_Click();
    void cmdsalir_Click();
    void Scrol_Change();

    void mnuCopiar_Click();
    void MnuPegar_Click();
    void MnuPegarN_Click();

    void CmdExpor_Click();
    void CmdImpo_Click();

    void CmdEnviar_Click();
    void CmdDescargar_Click();
    void CmdSubir_Click();

    // State.
    qint64 Id_Reporte() const { return m_idReporte; }
    qint64 Id_Padre() const { return m_idPadre; }
    // "agregar", "modificar", "sub" or empty.
    QString Modo_Edicion() const;
    qint64 Id_Copiado() const { return m_idCopiado; }
    qint64 Id_Destino() const { return m_idDestino; }
    // The report ids of the list's selected rows, in display order.
    QList<qint64> selectedIds() const;
    // The notice of the definition on show when it is read-only; empty
    // otherwise.
    QString soloLectura() const { return m_soloLectura; }

    // Controls.
    QGroupBox* FrTodos = nullptr;
    ui::ReportGrid* Report = nullptr;
    QPushButton* CmdExpor = nullptr;
    QPushButton* CmdImpo = nullptr;
    QPushButton* CmdEnviar = nullptr;
    QPushButton* cmdagregar = nullptr;
    QPushButton* cmdborrar = nullptr;
    QPushButton* CmdModificar = nullptr;
    QPushButton* CmdSub = nullptr;
    QPushButton* cmdsalir = nullptr;
    // The read-only notice, under the list; hidden when the definition on
    // show may be modified.
    QLabel* LblSoloLectura = nullptr;

    QGroupBox* FrAdd = nullptr;
    QLineEdit* TxtNombre = nullptr;
    QGroupBox* Fr2 = nullptr;
    QScrollBar* Scrol = nullptr;
    QLabel* PicIco = nullptr;
    QPushButton* CmdGrabar = nullptr;
    QPushButton* cmdcancelar = nullptr;
    QTabWidget* TabControl1 = nullptr;
    OptionTab* tab(int k) const { return m_tabs.at(size_t(k)); }

    ui::WaitFrame* FrEspere = nullptr;

    QGroupBox* FrReportes = nullptr;
    ui::ReportGrid* ReportWeb = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* CmdDescargar = nullptr;
    QPushButton* CmdSubir = nullptr;
    QPushButton* PushButton1 = nullptr;

    QMenuBar* menuBar = nullptr;
    QMenu* Mnu = nullptr;
    QAction* mnuCopiar = nullptr;
    QAction* MnuPegar = nullptr;
    QAction* MnuPegarN = nullptr;

    // The picture number PicIco shows.
    int iconoMostrado() const { return m_iconoMostrado; }

private:
    enum class Modo { Ninguno, Agregar, Modificar, Sub };

    void buildList(QWidget* page);
    void buildEditor(QWidget* page);
    void buildServerFrame(QWidget* page);

    // Empties the editor: name, icon back to 1 when asked, every tab.
    void resetEditor(bool icono);
    // Loads the report of a displayed row into the editor; raises on failure
    // after leaving the editor empty, Id_Reporte on that row and only
    // "Eliminar" on.
    void loadRow(int row);
    void setLoaded(bool loaded);
    // Whether the definition on show may be modified; when not, a box
    // says the notice.
    bool modificable();
    // Report id of a displayed row (its "ID" value); 0 when none.
    qint64 rowId(int row) const;
    void Pegar(qint64 padre);
    void listMouseUp(Qt::MouseButton button, QPoint pos);
    ReadOnlySql& runner();

    std::array<OptionTab*, kOpciones> m_tabs{};
    QStackedWidget* m_pages = nullptr;
    std::unique_ptr<ReadOnlySql> m_runner;
    qint64 m_idReporte = 0;
    qint64 m_idPadre = 0;
    qint64 m_idCopiado = 0;
    qint64 m_idDestino = 0;
    Modo m_modo = Modo::Ninguno;
    int m_iconoMostrado = 0;
    QString m_soloLectura;
};

}  // namespace pellavo::reports

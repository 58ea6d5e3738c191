// The trip window: the saved trips with their detail rows, filtered,
// ordered and grouped, and the trip editor in a frame over the list, which
// plans new trips and modifies or reuses a saved one. The figures come from
// the trip arithmetic; the grids only show them.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>
#include <optional>

#include "trips/planning/TripList.h"
#include "trips/planning/TripSave.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace pellavo::ui {
class DatePicker;
class TimePicker;
class ReportGrid;
class ReportRecord;
class WaitFrame;
struct ReportValueChange;
}  // namespace pellavo::ui

namespace pellavo::planning {

class FrmViajes : public QDialog {
    Q_OBJECT
public:
    explicit FrmViajes(QWidget* parent = nullptr);
    ~FrmViajes() override;

    // List columns (item indexes).
    enum Col {
        ColId = 0, ColFecha = 1, ColHora = 2, ColTurno = 3, ColEscenario = 4, ColReceta = 5, ColKg = 6,
        ColIdEscenario = 7, ColIdDieta = 8, ColOrden = 9, ColMsReceta = 10
    };
    // The kind of each list record, kept in its tag.
    enum class Fila { Viaje = 1, Encabezado, Alimento, Sobrante, Rodeo, Operario, Resumen };
    static Fila tipo(const ui::ReportRecord* r);

    // The side windows of the editor.
    enum class Lateral { Recetas, Rodeos, Escenarios, Turnos, Sobrantes, Operarios };
    // Opens a side window modally; the shell sets it. Unset, it tells the
    // window is not available.
    std::function<void(Lateral)> abrirLateral;
    // "Prescripciones": the sent-prescriptions window over this one; the
    // shell sets it. Unset, it tells the window is not available.
    std::function<void()> verPrescripciones;

    // "Imprimir": the trip and pens sheets, built where the programme is
    // handled; the shell sets it. Unset, the button tells it is not there.
    static std::function<void(FrmViajes&)>& imprimirPrograma();
    // Shows a printed sheet; the grid's print preview unless replaced.
    std::function<void(ui::ReportGrid&)> vistaPrevia;
    // The print, send or snapshot that is running ("" none): while it
    // runs, a second one is refused.
    QString Tarea_En_Curso;
    // Refuses with a message when a task runs; true when none does.
    bool libreParaTarea();

    // ---- list half
    QGroupBox* FrFiltro = nullptr;
    QCheckBox* ChFec = nullptr;
    ui::DatePicker* DTdesde = nullptr;
    ui::DatePicker* DThasta = nullptr;
    QCheckBox* ChRod = nullptr;
    QComboBox* CmbRodeos = nullptr;
    QCheckBox* ChDiet = nullptr;
    QComboBox* CmbDieta = nullptr;
    QCheckBox* ChTur = nullptr;
    QComboBox* CmbTur = nullptr;
    QCheckBox* ChEsce = nullptr;
    QComboBox* Cmbesce = nullptr;
    QCheckBox* ChExp = nullptr;
    QPushButton* CmdVer = nullptr;
    QGroupBox* FrPre = nullptr;
    ui::ReportGrid* Report = nullptr;
    QPushButton* CmdUp = nullptr;
    QPushButton* CmdDown = nullptr;
    QPushButton* cmdagregar = nullptr;
    QPushButton* cmdborrar = nullptr;
    QPushButton* CmdModificar = nullptr;
    QPushButton* CmdReut = nullptr;
    QPushButton* PushButton1 = nullptr;  // "Restante"
    QPushButton* CmdEnviar = nullptr;
    QPushButton* CmdVerPres = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;
    ui::WaitFrame* FrEspere = nullptr;
    QPushButton* CmdCancela = nullptr;
    QGroupBox* frFalt = nullptr;
    ui::ReportGrid* ReportF = nullptr;
    QPushButton* PushButton2 = nullptr;

    // ---- editor
    QGroupBox* FrViajes = nullptr;
    ui::DatePicker* DT = nullptr;
    QComboBox* CmbEscenario = nullptr;
    QPushButton* CmdES = nullptr;
    ui::ReportGrid* ReportR = nullptr;
    QPushButton* CmdRecetas = nullptr;
    QCheckBox* ChRe = nullptr;
    ui::ReportGrid* ReportC = nullptr;
    QPushButton* CmdCor = nullptr;
    QCheckBox* ChRo = nullptr;
    ui::ReportGrid* ReportSB = nullptr;
    QPushButton* CmdSobrantes = nullptr;
    ui::ReportGrid* ReportOP = nullptr;
    QPushButton* CmdOp = nullptr;
    ui::TimePicker* DtHora = nullptr;
    QComboBox* CmbTurno = nullptr;
    QPushButton* CmdTur = nullptr;
    QLineEdit* TxTtot = nullptr;
    QPushButton* CmdRest1 = nullptr;
    QGroupBox* FrRegistrar = nullptr;  // "Viajes a registrar"
    ui::ReportGrid* ReportV = nullptr;
    QPushButton* CmdInsert = nullptr;
    QPushButton* cmdgrabar = nullptr;
    QPushButton* cmdcancelar = nullptr;

    // ---- state shared by both halves
    QString Modo_Edicion;
    qint64 Id_Viaje_Actual = 0;
    qint64 Id_Escenario_Actual = 0;
    qint64 Id_Prescripcion_Actual = 0;
    QString Id_Rodeo_Filtro = QStringLiteral("0");
    qint64 Id_Escenario_Filtro = 0;
    bool Cancelar_Carga = false;

    // The last load of the list and the remaining shares shown.
    const ListadoViajes& listado() const { return m_listado; }
    const std::vector<RestanteRodeo>& porcentajesRestantes() const { return m_restantes; }
    const std::vector<ViajeARegistrar>& pendientes() const { return m_pendientes; }

    // ---- list
    void T1_Timer();
    void Cargar_Rodeos();
    void Cargar_ReceFil();
    void Cargar_TurFil();
    void Cargar_EsceFil();
    void CmbRodeos_Click();
    void CmbDieta_Click();
    void CmbTur_Click();
    void Cmbesce_Click();
    void CmdVer_Click();
    void Cargar_Viajes_Guardados();
    void CmdCancela_Click();
    void Seleccionar_Viaje();
    void CmdModificar_Click();
    void CmdReut_Click();
    void cmdborrar_Click();
    void CmdUp_Click();
    void CmdDown_Click();
    void ChExp_Click();
    void Report_Notificacion(int column, int reason);
    void T2_Timer();
    void Sumar_Porcentajes_Rodeos();
    void CmdNoDisponible_Click();
    void CmdImprimir_Click();

    // ---- editor
    void cmdagregar_Click();
    void Cargar_Modificacion();
    void cmdcancelar_Click();
    void CmbEscenario_Seleccion();
    void ChRe_Click();
    void ChRo_Click();
    void Lateral_Click(Lateral cual);
    void Calcular_Viaje();
    void ReportC_ItemCheck(int row, int column);
    void ReportR_ItemCheck(int row, int column);
    void ReportC_ValueChanging(ui::ReportValueChange& change);
    void ReportSB_ValueChanging(ui::ReportValueChange& change);
    void ReportV_ItemButtonClick(int row, int column, int button);
    void CmdInsert_Click();
    void cmdgrabar_Click();
    void CmdRest1_Click();

    // The trip the editor's inputs describe; raises when a value cannot be
    // read (the insertion reports it).
    ViajeARegistrar viajeDelEditor() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void construirLista();
    void construirEditor();
    void cargarEntradas(bool componentes = true);
    void Cargar_Recetas();
    void Cargar_Rodeo();
    void Cargar_Sobrantes();
    void Cargar_Operarios();
    void Cargar_Escenarios();
    void Cargar_Turnos();
    void Setear_Viajes();
    void kgPorCabeza();
    void mostrarEditor(bool alto);
    void moverFila(bool arriba);
    void Arrange();
    void agregarPendiente(const ViajeARegistrar& v);
    void escribirOrden();
    void ordenarRodeos();

    EntradasViajes m_entradas;
    ListadoViajes m_listado;
    std::vector<RestanteRodeo> m_restantes;
    std::vector<ViajeARegistrar> m_pendientes;
    QTimer* T2 = nullptr;
    bool m_cargando = false;
    bool m_t1Hecho = false;
    bool m_ordenEscrito = false;
};

}  // namespace pellavo::planning

// Herds: the list of herds grouped by activity, the detail of the herd shown
// with its bunk readings per scenario and its share of the planned trips,
// the add, reuse, modify, cancel, delete and save of a herd, the head count
// and priority edited in the list, the head counts taken from the latest
// milking, and the frame of the trips assigned.
#pragma once
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <functional>
#include <vector>

#include "herds/BunkReadings.h"
#include "herds/Distribution.h"
#include "herds/HerdRegister.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pellavo::ui {
class ReportGrid;
class WaitFrame;
class ReportRecord;
struct ReportValueChange;

}  // namespace pellavo::ui

namespace pellavo::herds {

struct RodeoEditado;

// The up and down arrows beside "Prioridad:": a whole number the arrows
// step by 1 within 32 bits.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);
    qint32 value() const { return m_value; }
    void setValue(qint32 value);  // emits changed when it differs
    void stepBy(int steps);

signals:
    void changed(qint32 value);

private:
    qint32 m_value = 0;
};

// What the herd screen asks of the program around it.
struct HerdScreenHooks {
    // Shows the catalogue editor of the table (Tabla_Catalogo already set:
    // "categorias_Hacienda", "actividad", "Corral", "escenarios", "turnos")
    // modally over the owner.
    std::function<void(const QString& tabla, QWidget* owner)> abrirCatalogo;
    // The milking exchange with the cloud, quiet.
    std::function<void(bool quiet)> Sincronizar_Produccion;
};
HerdScreenHooks& herdScreenHooks();

class FrmRodeos : public QDialog {
    Q_OBJECT
public:
    explicit FrmRodeos(QWidget* parent = nullptr);
    ~FrmRodeos() override;

    // Herds grid items.
    enum Col { ColId = 0, ColNombre, ColCategoria, ColActividad, ColCorral, ColCabezas, ColPrioridad, ColCodigo,
               ColProduce, ColEntrega, ColIdCat, ColIdAct, ColIdCorr };
    // Readings grid items.
    enum ColA { ACor = 0, AEscenario, AKg, ALectura, AFinal, AIdEscenario, AInsertar };
    // Distribution grid items.
    enum ColD { DHora = 0, DEscenario, DTurno, DReceta, DPorc, DKg, DBorrar, DInsertar, DAgrupa, DIdVia };
    // All-trips grid items.
    enum ColV { VId = 0, VHora, VReceta, VEscenario, VTurno, VKg };

    // "Rodeos Registrados"
    QGroupBox* FrHac = nullptr;
    ui::ReportGrid* Report = nullptr;
    ui::WaitFrame* FrEspere = nullptr;
    QPushButton* PushButton1 = nullptr;  // "Viajes"
    QPushButton* CmdVer = nullptr;
    QPushButton* CmdSincro = nullptr;
    // "Datos del Rodeo Seleccionado"
    QGroupBox* Fr = nullptr;
    QWidget* frf = nullptr;
    QLineEdit* TxtId = nullptr;
    QLineEdit* txtProd = nullptr;
    Spinner* UpDown1 = nullptr;
    QComboBox* CmbCat = nullptr;
    QComboBox* CmbAct = nullptr;
    QComboBox* CmbCorral = nullptr;
    QPushButton* CmdCat = nullptr;
    QPushButton* CmdAct = nullptr;
    QPushButton* CmdCorral = nullptr;
    QLineEdit* TxtDes = nullptr;
    QLineEdit* TxtConsu = nullptr;
    QLineEdit* TxtExp = nullptr;
    QLineEdit* TxtCab = nullptr;
    QCheckBox* ChLec = nullptr;
    QCheckBox* ChEnt = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    ui::ReportGrid* ReportA = nullptr;
    QPushButton* cmdEsce = nullptr;
    QGroupBox* FrD = nullptr;
    ui::ReportGrid* ReportDist = nullptr;
    QPushButton* cMDtURNOS = nullptr;
    // "Viajes Asignados"
    QGroupBox* FrViajes = nullptr;
    ui::ReportGrid* ReportVia = nullptr;
    QPushButton* CmdVerTo = nullptr;
    QPushButton* PushButton2 = nullptr;
    QCheckBox* ChExpa = nullptr;
    QPushButton* CmdImp = nullptr;
    QPushButton* PushButton4 = nullptr;
    // Commands.
    QPushButton* cmdagregar = nullptr;
    QPushButton* cmdborrar = nullptr;
    QPushButton* cmdmodificar = nullptr;
    QPushButton* CmdReut = nullptr;
    QPushButton* cmdgrabar = nullptr;
    QPushButton* cmdcancelar = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;
    QPushButton* CmdMigrar = nullptr;

    QTimer* T1 = nullptr;

    // Screen state.
    QString Rodeo_Seleccionado;
    QString Modo_Edicion;  // "agregar", "modificar" or empty
    qint64 Id_Categoria_Elegida = 0;
    qint64 Id_Actividad_Elegida = 0;
    qint64 Id_Corral_Elegido = 0;
    int Tecla_Enter = 0;
    int Columna_Editada = -1;
    ListaRecetas Lista_Recetas;
    int T1_Ticks = 0;  // ticks of T1 so far

    // The print preview; tests replace it.
    std::function<void(ui::ReportGrid&)> vistaPrevia;

    void Form_Load();
    void Cargar_Datos();
    bool Mostrar_Rodeo();
    void Cargar_Categoria();
    void Cargar_Actividad();
    void Cargar_Corral();

    // Commands.
    void Report_Click();
    void cmdagregar_Click();
    void CmdReut_Click();
    void CmdModificar_Click();
    void cmdcancelar_Click();
    void cmdborrar_Click();
    void CmdGrabar_Click();
    void CmdImprimir_Click();
    void CmdSincro_Click();
    void CmdMigrar_Click();
    void CmdCat_Click();
    void CmdAct_Click();
    void CmdCorral_Click();
    void cmdEsce_Click();
    void cMDtURNOS_Click();
    void CmbCat_Click();
    void CmbAct_Click();
    void CmbCorral_Click();
    void ChLec_Click();
    int TxtId_KeyPress(int keyAscii);
    int TxtCab_KeyPress(int keyAscii);

    // Herds grid.
    void Report_KeyDown(int key);
    void Report_KeyUp(int key);
    void report_ValueChanging(ui::ReportValueChange& change);

    // Readings grid.
    void Cargar_Escenarios();
    void ReportA_ValueChanging(ui::ReportValueChange& change);
    void ReportA_ItemButtonClick(int row, int column);

    // Distribution grid.
    void Cargar_Recetas();
    void Inicializar_Distribucion();
    void Cargar_Distribucion();
    // Repopulates the grid too when a row may have changed its group.
    void Calcular_Distribucion(bool repoblar = false);
    void ReportDist_ValueChanging(ui::ReportValueChange& change);
    void ReportDist_ValueChanged(int row, int column);
    void ReportDist_ItemButtonClick(int row, int column);
    void T1_Timer();
    void reiniciarT1();

    // All-trips frame.
    void Cargar_Viajes(bool todos);
    void PushButton1_Click();
    void CmdVerTo_Click();
    void CerrarViajes_Click();
    void ChExpa_Click();
    void CmdImp_Click();

    // The grids' rows as the calculation and the save read them.
    std::vector<FilaLectura> lecturas() const;
    std::vector<FilaDistribucion> distribucion() const;  // record order
    RodeoEditado rodeoEditado() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void botones(int conjunto);
    void editando(bool on);
    void volcarLecturas(const std::vector<FilaLectura>& filas);
    void volcarDistribucion(const std::vector<FilaDistribucion>& filas);
    void armarLecturas();
    void armarDistribucion();
    void agregarLectura(int index, const FilaLectura& f);
    void agregarDistribucion(int index, const FilaDistribucion& f);
    void armarTotales();
    void proximaPrioridad();
    void llenarCombo(QComboBox* combo, const std::vector<Opcion>& opciones, const QString& vacio);
    void mostrarEnCombo(QComboBox* combo, const QString& texto);
    void abrirCatalogo(const QString& tabla);
    void ubicarMigrar();
    ui::ReportRecord* registroA(int row) const;
    ui::ReportRecord* registroDist(int row) const;

    bool m_loaded = false;
    bool m_viajesUbicado = false;
};

}  // namespace pellavo::herds

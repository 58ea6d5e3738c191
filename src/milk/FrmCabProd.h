// "Cabezas y Produccion": the milkings listed as a tree by date and activity,
// herd and milking, with the entry frame "Nuevo Ordeñe" for a new or stored
// milking. The loading, arithmetic and saving live in MilkRecords and
// MilkList; this screen holds the controls and their events.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>
#include <vector>

#include "milk/MilkList.h"
#include "milk/MilkRecords.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QMenu;
class QAction;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace pellavo::ui {
class Chart;
class DatePicker;
class DraggableFrame;
class ReportGrid;
class WaitFrame;
struct ReportValueChange;
}  // namespace pellavo::ui

namespace pellavo::milk {

class FrmCabProd : public QDialog {
    Q_OBJECT
public:
    explicit FrmCabProd(QWidget* parent = nullptr);

    // The list (reloaded with the filters) and the boxes.
    void Cargar_Ordene();
    void Cargar_Turnos();
    void Cargar_Actividades();
    void Cargar_Usuarios();

    // Record buttons and the entry frame.
    void Habilitar_Botones();
    void cmdagregar_Click();
    void CmdModificar_Click();
    void cmdcancelar_Click();
    void cmdgrabar_Click();
    void cmdborrar_Click();
    void CmbActividad_Click();
    void CmdImprimir_Click();
    // The list's page header and footers, before its print preview.
    void prepararImpresionListado();
    void mnusincN_Click();

    // Redraws the chart of "Grafico" from the list's day/activity rows;
    // with no row the chart stays as it was.
    void Graficar_Produccion();
    // Colour 0xRRGGBB of each series, random unless a test sets it.
    std::function<quint32()> colorAleatorio;

    // The entry grid shows the open milking's lines of the chosen activity
    // (all for "Todas"); the lines themselves stay whole.
    void Cargar_DATOS();
    void Sumar_Datos();
    void quitarLinea(const QString& herdId);

    // The Excel import of the picked workbook (.xlsx or .xls), with the wait
    // frame and the import's messages; the list is not reloaded.
    void LeerDatos_Exel(const QString& path);

    QGroupBox* FrFiltro = nullptr;
    QCheckBox *ChFec = nullptr, *ChUsuario = nullptr, *ChTurno = nullptr, *ChAct = nullptr, *Chprod = nullptr,
              *ChExp = nullptr;
    ui::DatePicker *DTdesde = nullptr, *DThasta = nullptr;
    QComboBox *CmbUsuario = nullptr, *CmbTurno = nullptr, *CmbAct = nullptr;
    QPushButton *CmdVer = nullptr, *CmdSincro = nullptr, *CmdImportar = nullptr;
    QMenu* mnu = nullptr;
    QAction *mnusincN = nullptr, *mnudelP = nullptr;

    QGroupBox* FrPre = nullptr;
    QTabWidget* Tabb = nullptr;
    ui::ReportGrid* Report = nullptr;
    ui::Chart* Chart = nullptr;

    QGroupBox* FrBotones = nullptr;
    QPushButton *cmdagregar = nullptr, *cmdborrar = nullptr, *CmdModificar = nullptr, *CmdImprimir = nullptr,
                *cmdsalir = nullptr;

    ui::DraggableFrame* FrRegistrar = nullptr;
    ui::DatePicker* DTFecha = nullptr;
    QComboBox *CmbNTurno = nullptr, *CmbActividad = nullptr;
    ui::ReportGrid* ReportR = nullptr;
    QPushButton *cmdgrabar = nullptr, *cmdcancelar = nullptr;
    ui::WaitFrame* FrEspere = nullptr;

    // File imports: the import frame with its file dialog (DairyComp or
    // DelPro CSV, Excel) and the export folder's scan.
    void CmdImportar_Click();
    void CmdAb_Click();
    void Abrir();
    void LeerDatos_CSV(const QString& ruta);
    void Abrir_Sincro();
    void CmdSincro_Click();
    ui::DraggableFrame* FrDesFin = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr;
    QPushButton *CmdAb = nullptr, *CmdCan = nullptr;
    QString Tipo_Archivo;
    QString Ruta_Archivo;

    QString Modo_Edicion;
    qint64 Id_Produccion_Actual = 0;
    int Id_Actividad_Actual = 0;
    int Columna_Editada = 2;
    std::vector<MilkingLine> lineas;  // the open milking's lines

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ReportR_ValueChanging(ui::ReportValueChange& change);
    void ReportR_KeyUp(int key);
    void ubicarEntrada();
    ListFilters filtros() const;
    QString Buscar_Actividad(int id) const;
    MilkingLine* lineaDe(const QString& herdId);
};

}  // namespace pellavo::milk

// "Viajes Faltantes": day by day over a range, the trips of the prescriptions
// that the day's trip readings refer to, each with its prescribed kilograms
// and the kilograms really loaded and unloaded for it that day. A trip
// without readings shows empty real cells. Day totals, a line chart of them
// and, from a point of the chart, the day's unloads per herd in the dynamic
// report. It writes nothing.
#pragma once
#include <functional>

#include "prescriptions/AnalysisFrame.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace pellavo::prescriptions {

class FrmViaFalt : public AnalysisFrame {
    Q_OBJECT
public:
    explicit FrmViaFalt(QWidget* parent = nullptr);

    QComboBox* CmbEscenario = nullptr;
    QComboBox* CmbTurno = nullptr;
    QComboBox* CmbDieta = nullptr;
    QLabel* LblFiltro[3] = {};
    QCheckBox* ChExp = nullptr;
    QPushButton* cmdcer = nullptr;
    QPushButton* cmdcan = nullptr;

    qint64 Id_Escenario_Filtro = 0;
    bool Cancelar_Carga = false;
    // True while a load runs.
    bool cargando() const { return m_cargando; }

    // Called after each day of a load has been added (tests).
    std::function<void(int dia)> despuesDeDia;
    // Default range (the week up to Fecha_Datos_Reales) and the filter boxes.
    void Form_Load();
    void Cargar_Escenarios();
    void Cargar_Turnos();
    void Cargar_ReceFil();
    void Cargar();
    void CmdVer_Click();
    void cmdcan_Click() { Cancelar_Carga = true; }
    void CmbEscenario_Click();
    void ChExp_Click();
    void cmdcer_Click();
    // Hides the second listing of a trip under a day (keeping a loaded one),
    // writes the day totals (prescribed over scenario 1 only) and the footers.
    void Totalizar_Grilla();
    void Graficar_Comparativo();
    // The prescribed detail of a trip row, once, as its children.
    void Report_RowDblClick(int row);
    // The drill-down of a chart point, by its label (the day).
    void Chart_DblClickHotSpot(const QString& xLabel);

    // The chart drawn again at the new size (when the grid holds rows).
    void graficar() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void columnas();
    void habilitarFiltros(bool on);
    bool m_cargando = false;
    bool m_cargado = false;
};

}  // namespace pellavo::prescriptions

// "Proyeccion de Stock": each feed's daily consumption (the last prescription
// or the last day of real loads, narrowed by scenario and recipes), its
// stock now, the consumption and stock projected to a date and the days the
// stock lasts. The user may add and remove feeds, type consumptions, see the
// concentrates broken down, export and print.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>
#include <vector>

#include "stock/projection/StockProjection.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace pellavo::ui {
class DatePicker;
class ReportGrid;
class ReportRecord;
struct ReportValueChange;
}  // namespace pellavo::ui

namespace pellavo::stock::projection {

class FrmProyStk : public QDialog {
    Q_OBJECT
public:
    explicit FrmProyStk(QWidget* parent = nullptr);
    ~FrmProyStk() override;

    QGroupBox* FrRec = nullptr;
    QComboBox* CmbEscenario = nullptr;
    ui::ReportGrid* ReportRe = nullptr;
    QGroupBox* FrPre = nullptr;
    ui::DatePicker* DT = nullptr;
    QRadioButton* OptTeo = nullptr;
    QRadioButton* OptReal = nullptr;
    QLabel* Lbl = nullptr;
    QCheckBox* ChInc = nullptr;
    QPushButton* PushButton1 = nullptr;
    ui::ReportGrid* Report = nullptr;
    QGroupBox* FrDesglose = nullptr;
    ui::ReportGrid* ReportCon = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* CmdExportar = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;

    qint64 Escenario_Elegido = 0;
    double Dias_Proyeccion = 0;
    std::vector<LineaDesglose> Desglose;

    // The print preview; tests replace it.
    std::function<void(ui::ReportGrid&)> vistaPrevia;

    void Form_Load();
    void Cargar_Escenarios();
    void Cargar_Recetas();
    void Cargar_Alimentos();
    void Cargar_a_Proy();
    void Cargar_ConsumosxCon();
    void Proyectar();

    void ChInc_Click();
    void OptTeo_Click();
    void OptReal_Click();
    void CmbEscenario_Click(int index);
    void DT_Change();
    void ReportRe_ItemCheck();
    void Report_ItemButtonClick(int row, int column);
    void Report_ValueChanging(ui::ReportValueChange& change);
    void CmdExportar_Click();
    void CmdImprimir_Click();

    // The projection date check: false (after the warning) before today.
    bool fechaValida();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void recomputarTodo(bool recetas);
    void agregarBotones(ui::ReportRecord* r);
    bool m_cargado = false;
    bool m_cargando = false;
};

}  // namespace pellavo::stock::projection

// "Consumo por Rodeo": what the ticked herds were fed per pen and date, with
// heads, milk per head, kilograms per head as fed and in dry matter, and one
// column per feed; exported to a workbook.
#pragma once
#include <QtWidgets/QDialog>

#include "outflows/Consumption.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace pellavo::ui {
class ReportGrid;
class DatePicker;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::outflows {

class FrmConsxRod : public QDialog {
    Q_OBJECT
public:
    explicit FrmConsxRod(QWidget* parent = nullptr);

    void Cargar_Rodeos();
    void Cargar_Operarios();
    void CmbOperario_Click();
    void Cargar();
    void CmdExportar_Click();

    QGroupBox* GroupBox1 = nullptr;
    QListWidget* ListRodeos = nullptr;
    QGroupBox* FrameXp1 = nullptr;
    ui::DatePicker *DtDesde = nullptr, *DtHasta = nullptr;
    QRadioButton *OptRea = nullptr, *OptSug = nullptr;
    QComboBox* CmbOperario = nullptr;
    QPushButton *CmdVer = nullptr, *CmdExportar = nullptr, *CmdImprimir = nullptr, *cmdsalir = nullptr;
    QCheckBox *ChMAt = nullptr, *ChTot = nullptr;
    QGroupBox* FrConc = nullptr;
    ui::ReportGrid* Report = nullptr;
    ui::WaitFrame* FrEspere = nullptr;

    qint64 Operario_Elegido = 0;
    InformeConsumo informe;  // what the grid shows
};

}  // namespace pellavo::outflows

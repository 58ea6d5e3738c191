// "Prescripciones Enviadas": the prescriptions sent to the mixers in a date
// range, newest first, each as a tree of its trips with their feeds,
// leftovers, unloaded herds (with the heads of the herd copy) and operators.
// It writes nothing.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>

class QGroupBox;
class QPushButton;

namespace pellavo::ui {
class DatePicker;
class ReportGrid;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::prescriptions {

class FrmPrescripciones : public QDialog {
    Q_OBJECT
public:
    explicit FrmPrescripciones(QWidget* parent = nullptr);

    // The one window the program shows (made on first use). The owner is
    // the window it is shown over.
    static FrmPrescripciones* instancia(QWidget* owner);

    QGroupBox* FrFechas = nullptr;
    ui::DatePicker* DTdesde = nullptr;
    ui::DatePicker* DThasta = nullptr;
    QPushButton* CmdVer = nullptr;
    ui::ReportGrid* Report = nullptr;
    ui::ReportGrid* Reportt = nullptr;  // work grid of the sheet export
    QPushButton* CmdExportar = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;
    ui::WaitFrame* FrEspere = nullptr;

    // The sheet export and the printout; unset, they tell the command is
    // not available.
    std::function<void(FrmPrescripciones&)> exportar;
    std::function<void(FrmPrescripciones&)> imprimir;

    // Default range (the last seven days up to today) and the load.
    void Form_Load();
    void Cargar();
    void CmdVer_Click() { Cargar(); }

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace pellavo::prescriptions

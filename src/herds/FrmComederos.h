// Bunk readings of one scenario at a time ("Lectura de Comederos"): each
// herd's kilograms of dry matter per head, its reading percentage and the
// final kilograms they give. Editing any of the three works out the others
// and writes the reading at once; "Actualizar KGMS" folds every final into
// its base. Opened modally by the main window's "lec".
//
// "Verificar Lectores" replaces the readings with the cloud's through
// sincronizarLecturas(); while the cloud exchange is not in the program it
// says the screen is not available.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace pellavo::ui {
class ReportGrid;
class WaitFrame;
struct ReportValueChange;
}  // namespace pellavo::ui

namespace pellavo::herds {

// The cloud download of the bunk readings (quiet: no success message);
// unset while the cloud exchange is not in the program.
std::function<void(bool quiet)>& sincronizarLecturas();

class FrmComederos : public QDialog {
    Q_OBJECT
public:
    explicit FrmComederos(QWidget* parent = nullptr);

    // Grid columns (item indexes); the scenario and the activity are hidden.
    enum Col { ColEscenario = 0, ColIdRodeo = 1, ColRodeo = 2, ColKgCab = 3, ColLectura = 4, ColFinal = 5,
               ColActividad = 6 };

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* CmbEscenario = nullptr;
    QPushButton* CmdVer = nullptr;
    QPushButton* cmdLectores = nullptr;
    ui::ReportGrid* Report = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;
    // The progress panel of "Verificar Lectores".
    ui::WaitFrame* pic = nullptr;

    // The scenario shown; 0 until one is known.
    qint64 Escenario_Elegido = 0;
    // The grid column that last took the focus.
    int Columna_Actual = 0;

    // The print preview; tests replace it.
    std::function<void(ui::ReportGrid&)> vistaPrevia;

    void Form_Load();
    void Cargar_Escenarios();
    void Cargar_DATOS();
    // Sorts the grid by one column.
    void Arrange(int column, ui::ReportGrid* grid);

    // The user chose an entry of CmbEscenario.
    void CmbEscenario_Click();
    void Report_ValueChanging(ui::ReportValueChange& change);
    void Report_KeyUp(int key);
    void Report_FocusChanged(int row, int column);
    void CmdVer_Click();
    void cmdLectores_Click();
    void CmdImprimir_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_loaded = false;
};

}  // namespace pellavo::herds

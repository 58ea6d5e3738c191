// The company's mixer wagons: added through a checked frame, edited in place
// (each changed cell written at once), deleted by the button on their row,
// printed. "Descargar" fills the grid with the account's mixers of the cloud
// and offers to store them ("Guardar" replaces the register); "Subir"
// replaces the account's mixers in the cloud with the grid's rows.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>
#include <vector>

#include "recipes/Mixers.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pellavo::ui {
class ReportGrid;
class WaitFrame;
struct ReportValueChange;
}  // namespace pellavo::ui

namespace pellavo::recipes {

class FrmMixers : public QDialog {
    Q_OBJECT
public:
    explicit FrmMixers(QWidget* parent = nullptr);

    // Grid columns (item indexes).
    enum Col { ColId = 0, ColNombre = 1, ColDir = 2, ColCal = 3, ColPeso = 4, ColTara = 5, ColEliminar = 6 };

    ui::ReportGrid* Report = nullptr;
    QGroupBox* FRb = nullptr;
    QPushButton* cmdagregar = nullptr;
    QPushButton* CmdDescargar = nullptr;
    QPushButton* CmdEnviar = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;

    // "Nuevo Mixer"
    QGroupBox* FrAg = nullptr;
    QLineEdit* TxtNom = nullptr;
    QLineEdit* txtdir = nullptr;
    QLineEdit* txtcal = nullptr;
    QLineEdit* txtpeso = nullptr;
    QLineEdit* txttara = nullptr;
    QPushButton* cmdgrabar = nullptr;
    QPushButton* cmdcancelar = nullptr;

    // "Descarga finalizada"
    QGroupBox* FrDesFin = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* CmdGua = nullptr;
    QPushButton* CmdCan = nullptr;

    ui::WaitFrame* FrEspere = nullptr;

    // The print preview; tests replace it.
    std::function<void(ui::ReportGrid&)> vistaPrevia;

    void Form_Load();
    // Rebuilds the grid from the table.
    void Cargar_DATOS();

    void cmdagregar_Click();
    void cmdgrabar_Click();
    void cmdcancelar_Click();
    int txtcal_KeyPress(int keyAscii);
    int txtpeso_KeyPress(int keyAscii);
    int txttara_KeyPress(int keyAscii);

    void Report_ValueChanging(ui::ReportValueChange& change);
    void Report_ItemButtonClick(int row, int column);

    void CmdImprimir_Click();
    void CmdDescargar_Click();
    void CmdEnviar_Click();
    void CmdGua_Click();
    void CmdCan_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void mostrarSobreGrilla(QWidget* frame);
    // The first `cuantas` columns of the register's layout.
    void ponerColumnas(int cuantas);
    // The grid's records in the order they were added.
    std::vector<Mixer> filasDeLaGrilla() const;
    bool m_loaded = false;
    // A cloud handler or the local replacement is running.
    bool m_ocupado = false;
};

}  // namespace pellavo::recipes

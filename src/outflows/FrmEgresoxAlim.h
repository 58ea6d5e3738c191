// "Egreso por Alimentacion": the list of automated outflows, and the frame in
// which a recipe and the herds that ate it become pending outflows, stored
// by "Grabar" as readings or daily templates (see Outflows.h).
#pragma once
#include <QtWidgets/QDialog>
#include <functional>
#include <vector>

#include "outflows/Outflows.h"
#include "trips/planning/TripInputs.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QStackedLayout;

namespace pellavo::ui {
class ReportGrid;
class ReportRecord;
class DatePicker;
class TimePicker;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::outflows {

// The recipe and herd editors, opened modally over the screen; set by the
// main window (they belong to subsystems that depend on this one's).
struct OutflowHooks {
    std::function<void(QWidget* owner)> abrirRecetas;
    std::function<void(QWidget* owner)> abrirRodeos;
};
OutflowHooks& outflowHooks();

class FrmEgresoxAlim : public QDialog {
    Q_OBJECT
public:
    explicit FrmEgresoxAlim(QWidget* parent = nullptr);

    // Herd grid items.
    enum { CId, CDescripcion, CCabezas, CKgCab, CKgTotal, COrden, CCategoria, CActividad, CCorral };

    void Cargar_Viajes_Automaticos();
    void Seleccionar_Egreso();
    void cmdagregar_Click();
    void CmdModificar_Click();
    void cmdborrar_Click();
    void cmdgrabar_Click();
    void cmdcancelar_Click();
    void CmdInsert_Click();
    void CmdRecetas_Click();
    void CmdCor_Click();
    void ChRe_Click();
    void ChRo_Click();
    void Cargar_Recetas();
    void Cargar_Rodeo();
    void Totalizar_Rodeos();
    void Setear_Viajes();
    void ReportR_ItemCheck(ui::ReportRecord* record);
    void ReportC_ItemCheck(ui::ReportRecord* record);

    // Controls.
    ui::ReportGrid* Report = nullptr;   // automated outflows
    ui::ReportGrid* ReportR = nullptr;  // recipes
    ui::ReportGrid* ReportC = nullptr;  // herds
    ui::ReportGrid* ReportV = nullptr;  // pending outflows
    QGroupBox* FrPre = nullptr;
    QGroupBox* FrViajes = nullptr;
    QPushButton *cmdagregar = nullptr, *cmdborrar = nullptr, *CmdModificar = nullptr, *cmdsalir = nullptr;
    QPushButton *CmdInsert = nullptr, *cmdgrabar = nullptr, *cmdcancelar = nullptr;
    QPushButton *CmdRecetas = nullptr, *CmdCor = nullptr;
    QCheckBox *ChAuto = nullptr, *ChRe = nullptr, *ChRo = nullptr;
    ui::DatePicker* DT = nullptr;
    ui::TimePicker* DtHora = nullptr;
    ui::WaitFrame* FrEspere = nullptr;

    // State.
    QString Modo_Edicion;
    qint64 Id_Viaje_Automatico = 0;
    double Kg_Total_Rodeos = 0;
    double Cabezas_Total_Rodeos = 0;
    double Precio_Leche_Actual = 0;
    std::vector<Egreso> pendientes;
    std::vector<RodeoEgreso> rodeos;  // by herd-grid record tag
    std::vector<planning::RecetaEditor> recetas;  // by recipe record tag

    // The moment a save takes (tests fix it).
    QDateTime momentoGrabado;

private:
    void mostrarFrame(bool modificar);
    void mostrarRodeo(ui::ReportRecord* record);
    bool editarRodeo(ui::ReportRecord* record, int column, const QString& typed);
    std::vector<RodeoEgreso> rodeosEnPantalla() const;
    const planning::RecetaEditor* recetaMarcada() const;
    std::optional<Egreso> componer();
    void filtrar(ui::ReportGrid* grid, bool todos);

    QStackedLayout* m_pila = nullptr;
};

}  // namespace pellavo::outflows

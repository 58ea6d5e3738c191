// The logged corrections of one record: who changed what, when, from which
// value to which. The caller sets Tabla and Id, then shows the screen.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>

class QPushButton;

namespace pellavo::ui {
class ReportGrid;
}

namespace pellavo::recipes {

class FrmHistorialModif : public QDialog {
    Q_OBJECT
public:
    explicit FrmHistorialModif(QWidget* parent = nullptr);

    // Grid columns (item indexes).
    enum Col { ColFechaHora = 0, ColUsuario = 1, ColDescripcion = 2, ColAnterior = 3, ColInsertado = 4 };

    // The table of the record ("lectura_carga", "lectura_descarga") and its
    // id as the caller shows it; read once, when the screen loads.
    QString Tabla;
    QString Id;

    ui::ReportGrid* Report = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;

    // The print preview; tests replace it.
    std::function<void(ui::ReportGrid&)> vistaPrevia;

    void Form_Load();
    // Rebuilds the list from the values the screen was loaded with; the
    // columns stay as they are.
    void Cargar_Historial();
    void CmdImprimir_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void anchoParaContenido();
    QString m_tabla;
    QString m_id;
    bool m_loaded = false;
};

}  // namespace pellavo::recipes

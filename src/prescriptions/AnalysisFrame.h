// The frame the analysis windows share: a "Filtros" panel down the left
// (the two date pickers, the window's own filters, "Cargar"), the tabs
// "Datos" (the grid) and "Grafico" (the chart), the bottom buttons
// "EXPORTAR", "Imprimir" and "Salir", and the wait frame of the loads.
//
// A window derives from it, adds its filters with addFilter()/filterLayout(),
// fills Report and draws Chart; graficar() runs after every resize.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace pellavo {
class VbError;
}

namespace pellavo::ui {
class Chart;
class DatePicker;
class ReportGrid;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::printing {
class AnalysisOutput;
}

namespace pellavo::prescriptions {

class AnalysisFrame : public QDialog {
    Q_OBJECT
public:
    // name: the window's name (object name and in its error texts); the
    // size is the designed one, in twips.
    AnalysisFrame(const QString& name, const QString& caption, int widthTwips, int heightTwips,
                  QWidget* parent = nullptr);
    ~AnalysisFrame() override;

    // Tab indexes of Tabb.
    static constexpr int kTabDatos = 0;
    static constexpr int kTabGrafico = 1;

    QGroupBox* FrFiltro = nullptr;
    QGroupBox* FrFechas = nullptr;
    QLabel* Label5 = nullptr;  // "Desde:"
    QLabel* Label7 = nullptr;  // "Hasta:"
    ui::DatePicker* DTdesde = nullptr;
    ui::DatePicker* DThasta = nullptr;
    QPushButton* CmdVer = nullptr;

    QTabWidget* Tabb = nullptr;
    ui::ReportGrid* Report = nullptr;
    ui::Chart* Chart = nullptr;

    QPushButton* CmdExportar = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;
    ui::WaitFrame* FrEspere = nullptr;

    // The export and the printout of the window; unset, they tell the
    // command is not available.
    std::function<void(AnalysisFrame&)> exportar;
    std::function<void(AnalysisFrame&)> imprimir;

    QString windowName() const { return m_name; }

    // The window's filters go here, under the dates and above "Cargar".
    QVBoxLayout* filterLayout() const { return m_filters; }
    // A label over a control (both added to the filter area).
    QLabel* addFilter(const QString& label, QWidget* control, const QString& labelName = QString());
    // Buttons between "EXPORTAR" and "Imprimir" (for example a cancel).
    QHBoxLayout* buttonLayout() const { return m_buttons; }

    // "Grafico" offered or hidden; hiding it brings "Datos" to the front.
    void setGraficoVisible(bool on);
    bool graficoVisible() const;

    // The wait frame in front with its progress at 0 of max, the screen
    // repainted once; hidden again by ocultarEspera().
    void mostrarEspera(int max = 0);
    void ocultarEspera();

    // The report of the loads: the description + " en Procedimiento " +
    // proc, titled with the error number, critical icon.
    void errorEnProcedimiento(const VbError& e, const QString& proc);

    // Fills an editable filter box with the texts of a one-column query
    // and leaves it empty; a null text keeps those read before it and ends
    // with the report of the error under proc.
    void llenarFiltro(QComboBox* combo, const QString& sql, const QString& proc);

    // True when the event is the filter box losing the focus to another
    // control of the window (its validation: the window loads then).
    bool filtroCedeFoco(QObject* watched, QEvent* event, QComboBox* combo) const;

    // Redraws the chart; run after every resize (nothing by default).
    virtual void graficar() {}

    // The export and print helper once salidaAnalisis() set it up.
    printing::AnalysisOutput* salida() const { return m_salida.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

    // "EXPORTAR" writes the grid to a workbook, "Imprimir" prints the grid
    // under pageTitle() while "Datos" is in front and the chart otherwise;
    // their error reports name the form `screen`.
    void salidaAnalisis(const QString& screen, std::function<QString()> pageTitle);

private:
    std::unique_ptr<printing::AnalysisOutput> m_salida;
    QString m_name;
    QVBoxLayout* m_filters = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};

}  // namespace pellavo::prescriptions

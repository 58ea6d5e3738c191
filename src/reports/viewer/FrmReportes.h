// The report window: runs one user-defined report, named by the window's
// caption. Up to three options, each with its filters, drill-down SQL,
// grouping entries, chart settings and column totals; the result lands in
// the grid with its "TOTAL GENERAL" footer, and can be charted, exported and
// printed. Every report button of the ribbon opens a new instance.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/ReadOnly.h"
#include "reports/viewer/ReportChart.h"
#include "reports/viewer/ReportFill.h"

class QCheckBox;
class QIODevice;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;

namespace pellavo {
class VbError;
}
namespace pellavo::db {
class Recordset;
}
namespace pellavo::ui {
class Chart;
class DatePicker;
class DraggableFrame;
class ReportGrid;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::reports {

class ReadOnlySql;

// A grouping entry of the loaded option: the column it belongs to (its name
// without "'" and "^"), what it does ("agrupa", "Suma", "Promedia" or an
// equation over "(n)" references), and the working values of one fill: the
// value of the group being built and the rows merged into it.
struct EntradaAgrupa {
    QString campo;
    QString operacion;
    QVariant valor;
    int filas = 0;
};

inline const QString kSinAgrupar = QStringLiteral("Sin Agrupar");
inline const QString kSeleccione = QStringLiteral("Seleccione...");
inline const QString kNoExistenDatos = QStringLiteral("No Existen datos");
inline const QString kTotalGeneral = QStringLiteral("TOTAL GENERAL");
inline constexpr int kFilasFiltro = 9;
// Columna_Grupo when the grid is not grouped.
inline constexpr int kSinGrupo = 100;

// The settings file of a report: its name with the characters a file name
// cannot hold ("/", "\", ":", control characters, leading dots) as "_",
// followed by ".ini", in the program folder.
QString archivoSeteos(const QString& nombreReporte);
// The option a report's settings file keeps: its first line, blanks cut,
// "op0" to "op2" gives 0 to 2; anything else none.
std::optional<int> opcionDeSeteos(QIODevice& archivo);
// The notice above the grid of a fill that stopped before its end on error
// `numero` (6 an overflow, a stop by "Cancelar" or by the clock, or any
// other error), with `filas` records left in the grid.
QString textoLlenadoDetenido(int numero, int filas);

class FrmReportes : public QWidget {
    Q_OBJECT
public:
    explicit FrmReportes(QWidget* parent = nullptr);
    ~FrmReportes() override;

    // The load: arms the one-shot start-up 500 ms later (Timer1).
    void Form_Load();
    // The start-up: date range, chart kinds, option 0 of the report named by
    // the caption, the option of the settings file, and the grid's columns.
    void Timer1_Timer();
    // Opens the report at once (caption and start-up), without the timer.
    void abrir(const QString& nombre);
    // The bounds of the report's reads from now on, its drill-down rows'
    // too (the defaults until set).
    void setReadBounds(const db::ReadBounds& bounds);

    // Loads option k of the report named by the caption. False when a read
    // of it was cancelled or ran out of time: the load did not finish and
    // the caller goes no further.
    bool Cargar_Reporte(int k);
    // Fills filter list `fila` from the first column of the rows of sql.
    void Cargar_Filtro(const QString& sql, int fila);
    void Ocultar_Filtros();
    // The option switch (an option button selected).
    void Op_Click(int index);
    void Abrir_Seteos();
    void Guardar_Seteos();

    // Runs the report (or, while Desde_Codigo is 1, prepares its columns).
    void CmdVer_Click();
    // Final SQL texts as CmdVer_Click builds them, for the listing.
    QString sqlFinal() const;
    QString sqlDetalleFinal() const;
    // The fill of the grid from the final SQL and its drill-down SQL.
    void Listar_Reporte(const QString& Consulta, const QString& Consulta_Detalle);
    // ListY from the grid's visible sum, average and equation columns
    // (Desde_Grilla) or from result column names holding "'" or "^".
    void Cargar_Columnas_Grafico(bool Desde_Grilla, const QStringList& columnas = {});

    // The regrouping once the fill grouped the grid by Columna_Grupo (the
    // grid's notification 4098): group total rows, equation footers, chart,
    // summary view. Filled in by the group totals.
    void Agrupar_Por_Columna();
    // Draws the chart from the grid as the fill and the group totals left it.
    void Graficar_Reporte();
    // A chart point's double click: the trip audit for its day.
    void Chart_DblClickHotSpot(const QString& xLabel);
    // Caption of the grouping column of the last line or bar drawing.
    const QString& Titulo_Eje_X() const { return m_grafico.Titulo_Eje_X; }

    // ---- Group totals and the column total settings
    // The grid's notifications; 4098 (a column joined the grouping) removes
    // the total rows there are and arms T1 for the pass.
    void Report_Notificacion(int columna, int codigo);
    // The group-total pass: "TOTAL GRUPAL" rows, equation footers, chart and
    // summary view, the grid populated once per step.
    void T1_Timer();
    // "Resumido": the summary view when ticked, the report run again when not.
    void Ch_Click();
    void Agrupar_Columna();
    // A row's double click: the trip audit for the day in its "fecha" column.
    void Report_RowDblClick(int fila, int columna);
    // The column menu ("Sumar", "Promediar", "Ecuación") and the equation
    // frame's "Validar" and close buttons.
    void mnusum_Click();
    void mnuprom_Click();
    void mnuecu_Click();
    void CmdSel_Click();
    void PushButton2_Click();

    // The filter panel's collapse button, export and print, close.
    void cmdcer_Click();
    void CmdExportar_Click();
    void CmdImprimir_Click();
    // The print header: caption, date range, chosen filters.
    QString tituloImpresion() const;
    // Grid: the print setup of CmdImprimir_Click without the preview.
    void prepararImpresion();
    // Chart: its picture and the company logo on one landscape page.
    void imprimirGrafico(QPrinter& printer);
    // The grid's print preview and the printer dialog of the chart's print
    // (tests put a PDF in their place). The chooser returns false when
    // cancelled.
    static std::function<void(ui::ReportGrid&, QWidget*)>& gridPreview();
    static std::function<bool(QPrinter&, QWidget*)>& printerChooser();

    // ---- Controls
    QGroupBox* FrFiltro() const { return m_frFiltro; }
    QRadioButton* Op(int i) const { return m_op[size_t(i)]; }
    QGroupBox* FrFechas() const { return m_frFechas; }
    ui::DatePicker* DTdesde() const { return m_desde; }
    ui::DatePicker* DThasta() const { return m_hasta; }
    QLabel* LblFiltro(int i) const { return m_lblFiltro[size_t(i)]; }
    QComboBox* CmbFiltro(int i) const { return m_cmbFiltro[size_t(i)]; }
    QLabel* Label1() const { return m_label1; }
    QComboBox* CmbColum() const { return m_cmbColum; }
    QCheckBox* Ch() const { return m_ch; }
    QCheckBox* ChExp() const { return m_chExp; }
    QPushButton* CmdVer() const { return m_cmdVer; }
    QTabWidget* Tabb() const { return m_tabb; }
    ui::ReportGrid* Report() const { return m_report; }
    QListWidget* ListY() const { return m_listY; }
    QComboBox* CmbTipo() const { return m_cmbTipo; }
    ui::Chart* Chart() const { return m_chart; }
    QPushButton* CmdGraficar() const { return m_cmdGraficar; }
    QLabel* Label2() const { return m_label2; }
    QLabel* Label10() const { return m_label10; }
    ui::DraggableFrame* FrEcu() const { return m_frEcu; }
    ui::ReportGrid* ReportY() const { return m_reportY; }
    QPushButton* CmdSel() const { return m_cmdSel; }
    QToolButton* PushButton2() const { return m_pushButton2; }
    // The column menu "Actuacion de Columna(Boton Derecho)".
    QMenu* mnu() const { return m_mnu; }
    QAction* mnusum() const { return m_mnusum; }
    QAction* mnuprom() const { return m_mnuprom; }
    QAction* mnuecu() const { return m_mnuecu; }
    QTimer* Timer1() const { return m_timer1; }
    QTimer* T1() const { return m_t1; }
    ui::WaitFrame* FrEspere() const { return m_wait; }
    // Above the grid while the shown result was cut at the row bound.
    QLabel* LblCortado() const { return m_lblCortado; }
    QPushButton* CmdExportar() const { return m_cmdExportar; }
    QPushButton* CmdImprimir() const { return m_cmdImprimir; }
    QPushButton* cmdsalir() const { return m_cmdsalir; }
    QToolButton* cmdcer() const { return m_cmdcer; }

    // ---- State of the loaded report
    qint64 Id_Reporte = 0;
    QString Sql_Opcion;
    QString Sql_Detalle;
    int Cargando = 0;
    int Desde_Codigo = 0;
    std::vector<EntradaAgrupa> Columnas_Agrupa;
    bool Hay_Agrupa = false;
    int Opcion_Elegida = 0;
    // Grid column by which the grid is grouped; kSinGrupo when not grouped.
    int Columna_Grupo = kSinGrupo;
    // Column the column menu acts on.
    int Columna_Menu = 0;
    // Settings file of this window (named by the caption at start-up).
    QString Archivo_Seteos;
    // Last path chosen for the export.
    QString Ultimo_Export;
    // The shown result is not the whole result: cut at the row bound, or
    // its fill stopped before the end. The grid, its footer, the group total
    // rows and the chart say so.
    bool Resultado_Cortado = false;
    qint64 Filas_Cortado = 0;  // rows shown of a cut result (records and drill-down rows)
    // Why the fill stopped before its end, as the notice says it; empty when
    // it ran to its end.
    QString Llenado_Detenido;

    // The least the hand-laid controls need: the filter panel with its
    // shown filters, a result area beside it and the buttons below.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void layoutControls();
    ReadOnlySql& runner();
    // The statement's column names from preparing it, under the report
    // read's time limit and the wait frame's "Cancelar".
    QStringList columnasPreparadas(const QString& sql);
    // The date range put into a text (" desde ", " hasta ").
    QString conRango(QString sql) const;
    // Filter values put into a text.
    QString conFiltros(QString sql) const;
    // Column names of a text, from preparing it, with the filters' defaults.
    QStringList columnasDe(const QString& sql);
    void leerGrafico(int k);
    void leerAgrupa(int k);
    void prepararColumnas(const QString& sql);
    // bytesLeidos: what the result's own read took of the byte bound.
    void llenarPlano(db::Recordset& rs, const QString& detalle, qint64 bytesLeidos);
    void llenarAgrupado(db::Recordset& rs);
    void terminarGrupo();
    // The final-SQL drill-down text of a record's values.
    QString detalleDe(const QString& plantilla, const QVariantList& valores) const;
    // Group totals and column totals: the grid's and the menu's signals.
    void conectarTotales();
    void cambiarModo(int icono, const QString& procedimiento);
    void preguntarActualizar();
    // Shows or hides the cut notice above the grid.
    void mostrarCorte(bool cortado);
    // Takes away what a fill writes around the grid's records: the grouping,
    // the footers, the cut notice and the chart.
    void quitarCierre();
    // A read that failed or was stopped before the grid was emptied leaves
    // no part of the earlier result on screen.
    void vaciarResultado();
    // A fill that stopped on error e after the grid was emptied keeps the
    // records it added, with none of the closing steps of any fill, and the
    // notice says the result stopped early.
    void detenerLlenado(const VbError& e);

    // The chart's state (Titulo_Eje_X) and drawing.
    ReportChart m_grafico;
    std::unique_ptr<ReadOnlySql> m_runner;
    db::ReadBounds m_bounds;
    bool m_cerrado = false;
    bool m_mezclado = false;
    std::vector<int> m_entradaDeColumna;  // per result column: index in Columnas_Agrupa or -1

    QGroupBox* m_frFiltro = nullptr;
    std::array<QRadioButton*, 3> m_op{};
    QGroupBox* m_frFechas = nullptr;
    ui::DatePicker* m_desde = nullptr;
    ui::DatePicker* m_hasta = nullptr;
    std::array<QLabel*, kFilasFiltro> m_lblFiltro{};
    std::array<QComboBox*, kFilasFiltro> m_cmbFiltro{};
    QLabel* m_label1 = nullptr;
    QComboBox* m_cmbColum = nullptr;
    QCheckBox* m_ch = nullptr;
    QCheckBox* m_chExp = nullptr;
    QPushButton* m_cmdVer = nullptr;
    QTabWidget* m_tabb = nullptr;
    ui::ReportGrid* m_report = nullptr;
    QListWidget* m_listY = nullptr;
    QComboBox* m_cmbTipo = nullptr;
    ui::Chart* m_chart = nullptr;
    QPushButton* m_cmdGraficar = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label10 = nullptr;
    ui::DraggableFrame* m_frEcu = nullptr;
    ui::ReportGrid* m_reportY = nullptr;
    QPushButton* m_cmdSel = nullptr;
    QToolButton* m_pushButton2 = nullptr;
    QMenu* m_mnu = nullptr;
    QAction* m_mnusum = nullptr;
    QAction* m_mnuprom = nullptr;
    QAction* m_mnuecu = nullptr;
    QTimer* m_timer1 = nullptr;
    QTimer* m_t1 = nullptr;
    ui::WaitFrame* m_wait = nullptr;
    QLabel* m_lblCortado = nullptr;
    QPushButton* m_cmdExportar = nullptr;
    QPushButton* m_cmdImprimir = nullptr;
    QPushButton* m_cmdsalir = nullptr;
    QToolButton* m_cmdcer = nullptr;
};

}  // namespace pellavo::reports

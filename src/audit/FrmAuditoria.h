// "Auditoria de Viajes": the recorded trips of a range, their load lines or
// their unload lines, each line scored and graded, with filters, grouping
// and group totals. The loading and the arithmetic live in AuditData; this
// file holds the window, its grid and its events.
//
// Openers: the ribbon shows the program's one instance with an empty grid;
// drill-downs call abrirAuditoria() for a day or a range.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QPoint>
#include <QtGui/QIcon>
#include <QtWidgets/QDialog>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "audit/AuditCorrections.h"
#include "audit/AuditData.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QAction;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace pellavo::printing {
class AnalysisOutput;
}

namespace pellavo::ui {
class Chart;
class DatePicker;
class ReportGrid;
class ReportRecord;
struct ReportValueChange;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::audit {

class MarcoFecha;

// Column indexes of the three views.
namespace colv {  // trips
enum { IdViaje, Fecha, Escenario, Turno, Receta, KgPres, KgCarga, KgDescarga, Dif, DifPct, Gps, IdMod, Estado, Puntos };
}
namespace colc {  // loads
enum { IdViaje, Fecha, Hora, Receta, Alimento, KgPres, KgSug, KgReal, Dif, DifPct, Operario, IdMod, Estado, Puntos,
       Rigurosidad };
}
namespace cold {  // unloads
enum { IdViaje, Fecha, Hora, Categoria, Actividad, Corral, Rodeo, Cabezas, KgPres, KgSug, KgReal, Dif, DifPct,
       Operario, Gps, IdMod, Estado, Puntos };
}

// Marker of the rows the group totals add.
inline const QString kTotalGrupal = QStringLiteral("TOTAL GRUPAL");
// Text of a filter combo that filters nothing.
inline const QString kTodos = QStringLiteral("Todos...");
// Columna_Agrupada when the grid is not grouped.
constexpr int kSinAgrupar = 100;

enum class AuditView { Viajes, Cargas, Descargas };

// The grid's icons: grades 1-3, GPS 7-8, states 9-15.
QHash<int, QIcon> auditIcons();

class FrmAuditoria : public QDialog {
    Q_OBJECT
public:
    explicit FrmAuditoria(QWidget* parent = nullptr);
    ~FrmAuditoria() override;

    // Filter panel.
    QGroupBox* FrFiltro = nullptr;
    QRadioButton* OpTViajes = nullptr;
    QRadioButton* OptCargas = nullptr;
    QRadioButton* OptDescargas = nullptr;
    QGroupBox* FrFechas = nullptr;
    ui::DatePicker* DTdesde = nullptr;
    ui::DatePicker* DThasta = nullptr;
    QGroupBox* GroupBox2 = nullptr;  // "Por Rodeos" / "Por Alimento"
    QComboBox* CmbRodeos = nullptr;
    QComboBox* CmbDieta = nullptr;
    QComboBox* CmbTur = nullptr;
    QComboBox* Cmbesce = nullptr;
    QComboBox* CmbOp = nullptr;
    QComboBox* CmbPic = nullptr;
    QLabel* LblAgrupado = nullptr;
    QComboBox* CmbColum = nullptr;
    QCheckBox* ChExp = nullptr;
    QPushButton* CmdVer = nullptr;
    QPushButton* CmdEliminar = nullptr;
    // Data and chart.
    QTabWidget* Tabb = nullptr;
    ui::ReportGrid* Report = nullptr;
    ui::Chart* Chart = nullptr;
    // Bottom buttons.
    QPushButton* CmdExportar = nullptr;
    QPushButton* CmdImprimir = nullptr;
    QPushButton* cmdsalir = nullptr;
    // Floating frames.
    QFrame* FrFil = nullptr;
    QLineEdit* TxtFil = nullptr;
    ui::WaitFrame* FrEspere = nullptr;
    QTimer* T1 = nullptr;  // one-shot delay of the group totals
    QTimer* Timer1 = nullptr;  // one-shot delay of the history viewer
    // Menus "Herramientas": the menu bar's (and the trips view's pop-up) and
    // the line views' pop-up.
    QMenuBar* menuBar = nullptr;
    QMenu* mnuer = nullptr;
    QAction* mnubus = nullptr;
    QAction* elimDup = nullptr;
    QAction* modFec = nullptr;
    QAction* mnupres = nullptr;
    QMenu* mnu = nullptr;
    QAction* mnucomp = nullptr;

    // Screen state.
    QString Quien_Pide;
    QString Filtro_Rodeo;
    qint64 Id_Operario_Filtro = 0;
    int Columna_Agrupada = kSinAgrupar;
    int Columna = 0;  // column where in-place editing last began
    int QA = 0;       // history the next Timer1 tick opens: 1 loads, 2 unloads
    QString Id_Historial;  // id_mod of the line whose history opens

    // Opens a web address (the GPS map); tests capture it.
    std::function<void(const QString& url)> abrirDireccion;
    // Shows the modification history of a reading line modally; tests
    // replace it.
    std::function<void(const QString& tabla, const QString& id)> verHistorial;
    // Pops a menu up at a global position; tests capture it.
    std::function<void(QMenu* menu, const QPoint& pos)> mostrarMenu;

    // Redraws the chart from the grid; set by the chart when it is built.
    std::function<void()> graficar;

    AuditView vista() const;

    void Form_Load();
    void Cargar_Rodeos();
    void Cargar_Alimentos();
    void Cargar_ReceFil();
    void Cargar_TurFil();
    void Cargar_EsceFil();
    void Cargar_Operarios();

    void OpTViajes_Click();
    void OptCargas_Click();
    void OptDescargas_Click();
    void CmdVer_Click();
    void CmdVer_KeyDown(int key);
    void TxtFil_KeyPress(int key);
    void CmbRodeos_Click();
    void CmbDieta_Click();
    void CmbTur_Click();
    void Cmbesce_Click();
    void CmbOp_Click();
    void CmbPic_Change();
    void ChExp_Click();

    // The three views.
    void Cargar_Viajes();
    void Cargas();
    void DesCargas();

    // Grouping: the grid's column-order handler (reason 4098: a column joined
    // the grouping) and the group-total pass that the timer runs.
    void Report_ColumnArrangementChanged(int column, int reason);
    void T1_Timer();

    // Row details and menus.
    void Report_ItemButtonClick(int row, int column, int button);
    void Report_MouseDown(Qt::MouseButton button, const QPoint& pos);
    void Report_BeginEdit(int row, int column);
    void Report_KeyUp(int key);
    void Timer1_Timer();

    // Trip housekeeping: duplicates, dates, deletes and the prescription
    // re-link of the rows (menu "Herramientas" and "Eliminar Seleccion").
    MarcoFecha* FrFecha = nullptr;  // "Modificar Fecha", over the grid
    void mnubus_Click();
    void elimDup_Click();
    void modFec_Click();
    void CmdAceptar_Click();
    void cmdcancelar_Click();
    void CmdEliminar_Click();
    void mnupres_Click();

    // The filters of the current view as the panel sets them.
    AuditFilters filtros(AuditView v) const;

    // Chart of the grouped grid, and the export and print of what is shown.
    void Graficar();
    void Chart_DblClickHotSpot(const QString& xLabel);
    void CmdExportar_Click();
    void CmdImprimir_Click();
    printing::AnalysisOutput& salida() { return *m_salida; }

    // Corrections: an edit of "Kg Reales" (loads, unloads) or "Cabezas"
    // (unloads), saved before the grid takes it; the caption of the edited
    // cell once it has; and "Completar Realidad con Sugeridos".
    void report_ValueChanging(ui::ReportValueChange& change);
    void Report_ValueChanged(int row, int column);
    void mnucomp_Click();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void switchView(AuditView v);
    void runView();
    void fillGroupingCombo();
    void afterLoad();
    void groupByPicked();
    void expandRows(bool on);
    void addTripsColumns();
    void addLoadsColumns();
    void addUnloadsColumns();
    bool empezarVista(void (FrmAuditoria::*columnas)());
    void mostrarEspera(const QString& caption);
    void escribirPies(const AuditTotals& s, AuditView v);
    void cerrarVista(const AuditTotals& s, AuditView v);
    void fillComboFromQuery(QComboBox* combo, const QString& sql, bool todosFirst, bool withId, const QString& proc);
    int markerIndex() const;
    void gpsAction(const ui::ReportRecord* r, int cell);
    void stateAction(const ui::ReportRecord* r, int stateCell, int idCell, int kind);
    void addGroupTotal(const std::vector<ui::ReportRecord*>& rows);
    void setupChartAndOutput();

    std::unique_ptr<printing::AnalysisOutput> m_salida;

    void crearHerramientas();
    void recargarTrasHerramienta();
    void wireCorrections();
    void showCorrection(ui::ReportRecord* r, CorrectionKind kind, double nuevo, bool rescore);
    void seguirCorreccion(CorrectionKind kind, qint64 idMod, double nuevo);

    // The lines of the line view shown, with the corrections saved since it
    // was loaded: its footers are worked out from them.
    std::vector<AuditLine> m_lineas;
};

// Opens a new audit screen modally over the owner for a range of days and
// shows its trips (the drill-downs of the charts, reports and the bonus);
// a profile without the audit's ribbon entry is refused.
void abrirAuditoria(QWidget* owner, const QDate& desde, const QDate& hasta);
// Tests replace the modal show; the screen is loaded when it is called.
std::function<void(FrmAuditoria&)>& auditoriaShowHook();

}  // namespace pellavo::audit

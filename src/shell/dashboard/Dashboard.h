// The main window's dashboard: the operators' scores of the last seven days
// of recorded trips, the daily comparison chart (prescribed, loaded and
// unloaded kilos) and the prescribed against real chart, with the double
// click on a chart point.
//
// The figures are worked out here without widgets, each with a fixed number
// of queries over the window's trips only; the procedures of the main window
// at the end put them into its panels.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <vector>

#include "core/ui/charts/Chart.h"

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class ReportGrid;
}

namespace pellavo::shell {
class MdiPrincipal;
}

namespace pellavo::shell::dashboard {

// The seven days the panels show: from Fecha_Datos_Reales - 7 to
// Fecha_Datos_Reales - 1, both whole days (a trip at any time of its day
// counts for it).
struct Ventana {
    QDate desde;
    QDate hasta;
    QStringList dias() const;  // "dd/MM/yyyy" of each day, in order
};
// An invalid date (no status bar yet) counts as today.
Ventana ventanaDe(const QDate& fechaDatosReales);

// ---- Operators' scores ------------------------------------------------------

struct PuntajeOperario {
    qint64 id = 0;
    QString nombre;     // first name, ", ", surname
    double puntaje = 0; // mean strict score, 0 without lines
    qint64 lineas = 0;
};

// Every mixer operator (by id) with the mean strict score of the loads they
// made in the window: kilos rounded to whole kilos, the plain score to one
// decimal, the strict score from it to one decimal, halves away from zero.
// Loads with real kilos 0, suggested kilos 0 or less, or a feed whose
// strictness is 0 or empty are left out. Two queries.
std::vector<PuntajeOperario> puntajesOperarios(db::Connection& conn, const Ventana& v);

// "Puntaje desde dd/mm/yyyy hasta dd/mm/yyyy".
QString tituloPuntajes(const Ventana& v);

// Rebuilds the grid: columns "Operario" and "Puntaje", one row per operator
// with the operator icon, the score as "#,##0.0".
void llenarPuntajes(ui::ReportGrid& grid, const std::vector<PuntajeOperario>& filas);

// ---- Charts -------------------------------------------------------------------

// One slot per day of the window. Days before the last day with data that
// have none are 0; days after it stay empty.
struct ComparativoDiario {
    ui::ChartValues prescripto, carga, descarga;
    double maximo = 0;  // the largest value, rounded to whole kilos
    int filas = 0;      // trips read
};
// One query over the window's trips.
ComparativoDiario comparativoDiario(db::Connection& conn, const Ventana& v);

struct PrescriptoReal {
    ui::ChartValues prescripto, real;
};
// Per day, the kilos of the scenario 1 trips of the prescription in force
// (the lowest id stored that day, else the highest id stored before it)
// and the kilos loaded by the day's trips; days without a prescription in
// force count for nothing. Each recipe and feed sum is rounded to whole
// kilos before it is added to the day. Four queries.
PrescriptoReal prescriptoReal(db::Connection& conn, const Ventana& v);

QString tituloComparativo(const Ventana& v);     // "Sucesos desde ... hasta ..."
QString tituloPrescriptoReal(const Ventana& v);  // "Prescripto Vs Real - desde ... hasta ..."

// The charts drawn into the viewer (frame, titles, axes, series).
void dibujarComparativo(ui::Chart& chart, const Ventana& v, const ComparativoDiario& datos);
void dibujarPrescriptoReal(ui::Chart& chart, const Ventana& v, const PrescriptoReal& datos);

// ---- The main window's procedures ---------------------------------------------

// Caption of FrAlaPunt and ReportOP; an error is shown and the grid keeps
// what it had.
void Buscar_Puntaje_OP(MdiPrincipal& w);
// The charts; any error ends quietly and the chart keeps its picture.
void Grafico_Comparativo(MdiPrincipal& w);
void Grafico_Prescripto_Real(MdiPrincipal& w);
// A point's double click with its day label: the trip audit of that day
// (daily comparison) or the recipe comparison of that day, modal; then the
// chart is drawn again.
void Chart_DblClickHotSpot(MdiPrincipal& w, const QString& xLabel);

// Fills the main window's hooks with the procedures above.
void installDashboard();

}  // namespace pellavo::shell::dashboard

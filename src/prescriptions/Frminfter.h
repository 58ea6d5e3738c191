// "Recetas Ofrecidas Totalizadas Prescriptas VS Real": per recipe and feed,
// the kilograms the prescriptions in force asked for (scenario 1 trips)
// beside the kilograms the mixers really loaded, per day (grouped by day,
// with a total row per day and a bar chart) or over the whole range.
//
// Openers: the ribbon shows the program's one window with its defaults; the
// dashboard's chart opens a new window on one day (abrirComparativo).
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <functional>
#include <vector>

#include "prescriptions/AnalysisFrame.h"

class QCheckBox;
class QComboBox;
class QTimer;

namespace pellavo::db {
class Connection;
}

namespace pellavo::prescriptions {

// One row of the comparison: a day (invalid over the whole range), a
// recipe and a feed as the prescription or the reading wrote them.
struct FilaComparativo {
    QDate dia;
    QString receta;
    QString alimento;
    double prescripto = 0;
    double real = 0;
};

struct Comparativo {
    std::vector<FilaComparativo> filas;  // by day, recipe and feed
    double totalPrescripto = 0;
    double totalReal = 0;
};

// The comparison of a range. The prescription in force on a day is the
// lowest id sent that day, else the highest id sent before it; a day with
// none is left out whole (its real kilograms too). Recipes and feeds are
// told apart exactly (case included); filtro, when not empty, is matched
// with LIKE against both recipe names.
// Figures: the prescribed kilograms of a recipe and feed come in whole
// kilograms, the real ones per reading date too on a server (the local
// database gives them as they are). A row met again (the other half, or
// another day over a range) adds to its figures and is left in whole
// kilograms; the totals add what came.
Comparativo cargarComparativo(db::Connection& conn, const QDate& desde, const QDate& hasta, bool porDia,
                              const QString& filtro);

class Frminfter : public AnalysisFrame {
    Q_OBJECT
public:
    explicit Frminfter(QWidget* parent = nullptr);
    ~Frminfter() override;

    // The window the ribbon shows, made on first use and reset to its
    // defaults at every opening.
    static Frminfter* instancia(QWidget* owner);

    // Cells of the grid in date mode; range mode has no "Fecha" and the
    // others move one to the left.
    enum Cell { Fecha, Receta, Alimento, KgPres, KgReal, Dif, DifPct };

    QLabel* LblFiltro = nullptr;
    QComboBox* CmbFiltro = nullptr;
    QCheckBox* ChFec = nullptr;
    QTimer* T1 = nullptr;  // one-shot delay of the day totals
    int Columna_Agrupada = 0;

    // Defaults of a fresh window: the recipe list, the first of the month
    // to today, no "Grafico" tab. The grid stays empty.
    void Form_Load();
    // Back to a fresh window (empty grid, no filter, range mode) and its
    // defaults.
    void reiniciar();
    void Cargar_Recetas();
    // Fills the grid from the pickers, the mode box and the recipe text.
    void Cargar();
    void ChFec_Click();
    // The grid's column-arrangement notification (item index, reason).
    void Report_ColumnArrangementChanged(int column, int reason);
    void T1_Timer();
    // The bar chart of the day totals.
    void Graficar_Prescripto_Real();
    void graficar() override { Graficar_Prescripto_Real(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrangementChanged(int column, int reason, bool populate);
};

// Opens a new window over the owner on one day in date mode, loaded, and
// shows it modally (the dashboard chart's double click); a profile without
// the window's ribbon entry is refused.
void abrirComparativo(QWidget* owner, const QDate& dia);
// Tests replace the modal show; the window is loaded when it is called.
std::function<void(Frminfter&)>& comparativoShowHook();

}  // namespace pellavo::prescriptions

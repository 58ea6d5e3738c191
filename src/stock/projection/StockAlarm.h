// The main window's stock alarm: every feed of the projection with its days
// of cover, a level icon and its purchase lots. Worked out as a service from
// one projection (the alarm's consumption source, the projection screen's
// opening choices), never through the user's projection screen.
#pragma once
#include <QtCore/QString>
#include <vector>

#include "stock/StockBalance.h"

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class ReportGrid;
}

namespace pellavo::stock::projection {

// Level icons of the alarm grid.
namespace nivel {
constexpr int Suficiente = 1;
constexpr int MuyBajo = 2;
constexpr int SinStock = 3;
constexpr int Bajo = 4;
}  // namespace nivel

struct FilaAlarma {
    qint64 id = 0;
    QString nombre;
    QString dias;  // "n Días" or "Sin Stock"
    int icono = nivel::Suficiente;
    bool oculta = false;  // "Agua"
    std::vector<LoteCompra> lotes;
};

// The icon of an "En el Tiempo" text, by the company's thresholds when they
// are on (compared with days of cover) or the fixed 30 days.
int iconoNivel(const QString& enElTiempo);

// One projection: the real loads of the last day with trips when
// Alarma_Stock_Real is on, else the last prescription with its concentrates
// broken down, narrowed to the first scenario by name; no recipe filter;
// projected to today. Errors are raised (VbError).
std::vector<FilaAlarma> calcularAlarma(db::Connection& conn);

// Rebuilds the alarm grid: columns "Alimento" (tree column, with the icon)
// and "Dias", lot children under a grey heading.
void llenarGrillaAlarma(ui::ReportGrid& grid, const std::vector<FilaAlarma>& filas);

// The pass the main window's triggers run over its alarm grid: refused with
// 401 while a modal screen is up (no pass runs inside another screen's work);
// otherwise one projection fills the grid and Proyeccion_En_Pantalla is left
// on. An error is shown and the grid keeps what it showed.
void pasadaAlarma(ui::ReportGrid& grid);

}  // namespace pellavo::stock::projection

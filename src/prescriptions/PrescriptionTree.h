// The tree of sent prescriptions shared by the sent-prescriptions window and
// the trip prescription viewer: prescription, its trips, and under each trip
// the blocks of feeds, leftovers, unloaded herds and operators, each block
// headed by a bold caption row on its own colour. Read with one range query
// per table and put together in memory.
#pragma once
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QColor>

#include "core/db/Connection.h"

namespace pellavo::ui {
class ReportGrid;
class ReportRecord;
class WaitFrame;
}  // namespace pellavo::ui

namespace pellavo::prescriptions {

// The kind of each record, kept in its tag.
enum class Fila { Prescripcion = 1, Encabezado, Viaje, Alimento, Sobrante, Rodeo, Operario };
Fila tipoFila(const ui::ReportRecord* record);

// Background colours of the caption rows (red, green, blue).
QColor colorViajes();
QColor colorAlimentos();
QColor colorSobrantes();
QColor colorRodeos();
QColor colorOperarios();

// Empties the grid and adds the six columns of the tree.
void columnasArbol(ui::ReportGrid& grid);

// Which prescriptions, and how their unloads are listed.
struct Consulta {
    // Condition on prescripcion (alias p) and its bound values.
    QString filtro;
    db::Params params;
    // The window lists only unloads whose herd has a copy stored with the
    // prescription, with its heads; the viewer lists every unload line.
    bool conCabezas = true;
};

// Adds the records of every prescription the query selects, newest first,
// advancing the wait frame by one per prescription (shown when there is at
// least one). Errors pass to the caller; the records added so far stay.
void agregarPrescripciones(ui::ReportGrid& grid, db::Connection& conn, const Consulta& consulta,
                           ui::WaitFrame* espera = nullptr);

}  // namespace pellavo::prescriptions

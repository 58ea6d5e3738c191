// "Imprimir" of the trip window: the trip sheet and the pens sheet of the
// trips the list displays, each shown in a report grid of the hidden panel
// "Vista de Viajes" and handed to the window's print preview.
#pragma once
#include <vector>

#include "trips/dispatch/program/TripSheets.h"

namespace pellavo::ui {
class ReportGrid;
}

namespace pellavo::planning {
class FrmViajes;
}

namespace pellavo::program {

// CmdImprimir_Click: collapses the list's trip rows, builds both sheets,
// previews the trip sheet and then the pens sheet.
void CmdImprimir_Click(planning::FrmViajes& w);

// The listed trips the list displays, in display order: group rows and
// summary rows are passed over, and so are trips under a collapsed group.
std::vector<const planning::ViajeListado*> viajesMostrados(const planning::FrmViajes& w);

// The sheet grids of the window's panel "Vista de Viajes" (made on first use).
ui::ReportGrid& grillaViajes(planning::FrmViajes& w);
ui::ReportGrid& grillaRodeos(planning::FrmViajes& w);

// The sheets as the grids show them.
void mostrarPlanilla(ui::ReportGrid& grid, const PlanillaViajes& planilla);
void mostrarPlanillaRodeos(ui::ReportGrid& grid, const PlanillaRodeos& planilla);

}  // namespace pellavo::program

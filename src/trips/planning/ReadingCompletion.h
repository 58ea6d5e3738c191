// Completion of executed trips (readings) from the prescription they were
// made from: the unload lines of prescribed herds the reading lacks, and the
// prescribed kilos of the reading and of its lines.
#pragma once
#include <QtCore/QtGlobal>

namespace pellavo::db {
class Connection;
}

namespace pellavo::planning {

// Adds to the reading one unload line, status "E", with no kilos and the
// prescribed kilos, for every herd the prescription unloads on the planned
// trip and the reading has no line for. Herd ids are compared as numbers
// ("07" is herd 7; an id without a leading number is herd 0). Head count,
// category, activity and pen come from the prescription's herd snapshot,
// or, when the trip finds no herd there at all, from the herds as they are
// now. Opens no transaction: a caller's covers the lines; errors pass to
// the caller.
void Cargar_Descarga_Viaje(db::Connection& conn, qint32 idLectura, qint32 idPrg, qint32 idPres);

// Copies the prescribed kilos into every reading (Kg_Tot_Pres) and every
// load and unload line (Kg_Prescriptos) where they are 0 or missing, from
// the trip, feed and herd of the reading's prescription; 0 where the
// prescription has no match. Readings of shift 99 are left out, a missing
// total of theirs becomes 0; readings that name no prescription or no
// planned trip are skipped. Four set-based statements in one transaction;
// an error rolls all of it back and passes to the caller.
void Completar_Kg_Prescriptos(db::Connection& conn);

// The same two on Conexion_Principal.
void Cargar_Descarga_Viaje(qint32 idLectura, qint32 idPrg, qint32 idPres);
void Completar_Kg_Prescriptos();

// Makes the two the upgrade's procedures.
void installReadingUpgradeHooks();

}  // namespace pellavo::planning

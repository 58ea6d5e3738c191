// Automatic trips: the daily outflow templates (Viajes_Automaticos with its
// Cargas_Automaticos and Descargas_Automaticos) turned into readings, one
// per template and day, with the herds' current head counts.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>

namespace pellavo::db {
class Connection;
}

namespace pellavo::planning {

// For every template whose fecha is on or before today and whose
// Actualizado is before it: one reading per day after Actualizado up to
// today (negative ids counting down from one below the lowest negative
// reading id, or from -1), then Actualizado := today. One transaction on
// conn, no event loop inside it; an error rolls all of it back and passes
// to the caller. Returns the number of readings made.
int makeAutomaticTrips(db::Connection& conn, const QDate& today = QDate::currentDate());

// The main window's start-up job: makeAutomaticTrips on Conexion_Principal;
// an error is reported ("Error n (d) in procedure dar_viajes_automaticos of
// Formulario MdiPrincipal") and nothing of the run stays.
void dar_viajes_automaticos();

// The herd's current head count, as text: the first herd whose id, read
// as a number, equals the given one; "0" when none matches (and, after its
// report, when the look-up fails).
void Buscar_Cab(QString& herdId);

}  // namespace pellavo::planning

// Re-linking recorded trips to another prescription: the trip audit's
// "Ver / Modificar Prescripcion" shows the viewer for the first selected
// trip and, when the user confirms another prescription id there, points
// every selected trip at it and fills their prescribed kilograms again.
#pragma once
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <functional>

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class WaitFrame;
}
class QWidget;

namespace pellavo::prescriptions {

class FrmVerPres;

// The distinct trip ids among texts (the first cells of selected rows), in
// their first order; texts that name no trip (headings, totals, line rows
// of the trips view, group rows) are left out.
QList<qint32> viajesDeTextos(const QStringList& texts);

// Points the trips at prescription P: id_pres = P, prescribed kilograms of
// the trip and of its load and unload lines 0, and the planned trip id_prg
// = the planned trip of P whose recipe is the trip's own recipe
// (lectura_viajes.des_receta), kept when P has none; then the prescribed
// kilograms are filled again from the new links (Completar_Kg_Prescriptos).
// All in one transaction: an error rolls all of it back and passes on.
void Guardar_Modif(db::Connection& conn, const QList<qint32>& trips, qint32 nuevaPrescripcion);

// How the viewer is shown: modally by default; tests script it.
std::function<void(FrmVerPres&)>& mostrarVerPres();

// The whole command for the audit: reads the prescription of the first
// trip, shows the viewer on it, and on a confirmed id re-links every trip
// with the wait frame up and says "Proceso ejecutado correctamente".
// Errors are reported as the audit reports them. True when it re-linked
// (the caller loads its view again, after a failure too when it asked).
bool verModificarPrescripcion(QWidget* owner, const QList<qint32>& trips, ui::WaitFrame* espera);

}  // namespace pellavo::prescriptions

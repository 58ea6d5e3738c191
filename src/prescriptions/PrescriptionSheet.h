// The sheet of the ticked prescriptions ("Historial de Prescripciones"): one
// row per prescribed trip with the prescription's date, the trip's recipe,
// shift and scenario, then a column per feed with the kilograms of that feed
// and a column per pen with the kilograms to unload there. Read with one
// statement per table for all the ticked prescriptions.
#pragma once
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <vector>

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class ReportGrid;
}

namespace pellavo::prescriptions {

class FrmPrescripciones;

struct PrescripcionMarcada {
    qint64 id = 0;
    QString fecha;  // as the window shows it
};

// Feed and pen columns are kept apart: a pen named like a feed column (or a
// feed named like a pen column), and a name equal to one of the four fixed
// captions, gets its own column captioned with " (Corral)" or " (Alimento)"
// added. Names compare exactly (case and accents count).
struct HojaPrescripciones {
    QStringList columnas;              // "Fecha", "Receta", "Turno", "Escenario", then feeds and pens
    std::vector<QVariantList> filas;   // texts verbatim, kilograms as doubles, Null where empty
};

// The ticked prescription rows of the window's grid, top to bottom.
QList<PrescripcionMarcada> prescripcionesMarcadas(const ui::ReportGrid& report);

// Columns in the order the prescriptions are given (each one's feeds, then
// its pens), rows in the same order (trips by id). Errors pass to the
// caller; the sheet keeps what was built until then.
void armarHojaPrescripciones(db::Connection& conn, const QList<PrescripcionMarcada>& marcadas,
                             HojaPrescripciones& hoja);

// Hands the sheet to the spreadsheet program ("Hoja1", title "Historial de
// Prescripciones"); the spreadsheet export reports its own failures.
bool exportarHojaPrescripciones(const HojaPrescripciones& hoja);

// The window's "EXPORTAR": builds the sheet of the ticked prescriptions and
// exports it, each step reporting its own errors.
void exportarPrescripciones(FrmPrescripciones& w);

}  // namespace pellavo::prescriptions

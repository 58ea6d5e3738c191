// The ration fed in the milking parlour's pit, recorded as a trip reading the
// program makes itself: one head in lectura_viajes with a negative id (one
// below the lowest negative id in use), one unload per herd row of the
// imported file and one load of the pit food, tied to the latest
// prescription that holds the pit recipe (dietas.delpro = -1). The tablet
// identifier and name read "Fosa Delpro".
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <vector>

#include "core/vb/ErrorMessages.h"

namespace pellavo {
class VbError;
}
namespace pellavo::db {
class Connection;
}

namespace pellavo::milk {

// One herd row of an imported herd-software file, in file order.
struct ImportRow {
    QString code;      // the herd code in the file
    double heads = 0;
    double litres = 0;
    double pitKg = 0;  // kilograms of the pit ration (0 in DairyComp files)
    QString herdId;    // rodeos.id of the herd that took the row; empty when none
};

// The prescribed trip that the pit reading copies.
struct PitTripArgs {
    QDate date;                 // the milking's day
    qint32 recipeId = 0;        // the pit recipe (dietas.id_dieta)
    qint32 foodId = 0;          // the pit food of the prescribed trip
    qint32 prescriptionId = 0;  // the latest prescription holding the recipe
    qint32 tripId = 0;          // its planned trip
    QString foodDescription;
    qint32 shift = 0;
    QString recipeDescription;
    QVariant startTime;  // the prescribed start: a time, a date-time or a text such as "6:30"
};

// Writes the pit trip of the rows and returns its id. Runs in a transaction
// of its own, or as a savepoint inside the caller's: on any error nothing of
// the trip stays and the error is raised to the caller (a caller's
// transaction that the engine itself ended stays failed, as always).
// Totals: the heads are summed as they are; the kilograms as a whole running
// total taken to the nearest whole number after each row, a half going to
// the even number (2.5 + 2.5 gives 2, then 4). Each unload's kilograms are
// its own rounded half away from zero (2.5 gives 3). A row whose herd id is
// empty or names no herd is unloaded as "sin descripcion" with category,
// activity and pen 0.
qint64 Dar_Viaje_Fosa(db::Connection& conn, const std::vector<ImportRow>& rows, const PitTripArgs& args);

// How the pit ration of an import is found.
enum class PitSource {
    Found,           // args filled but for the date
    NoRecipe,        // no recipe is flagged as the pit ration: nothing to record, no message
    NoPrescription,  // kPitNoPrescription
    NoFood,          // kPitNoFood
};

inline const QString kPitNoPrescription = QStringLiteral(
    "No se pudo importar la lectura de racion en fosa por no estar presente la receta en una prescripcion");
inline const QString kPitNoFood = QStringLiteral(
    "No se pudo importar la lectura de racion en fosa por no estar presente en una prescripcion el alimento de fosa");
inline const QString kPitTitle = QStringLiteral("Racion de fosa");

// The pit recipe (the first flagged), the latest prescribed trip that holds
// it and that trip's food. The shift is the number at the start of the
// trip's turno, halves to the even number.
PitSource findPitSource(db::Connection& conn, PitTripArgs& args);

struct PitOutcome {
    PitSource source = PitSource::NoRecipe;
    qint64 tripId = 0;  // the trip written, when found
    // The warning to show (warning icon, title kPitTitle), empty when none.
    QString warning;
};

// An import's pit ration, as one unit the caller can nest in its own
// transaction: the look-up, then the trip when the pit recipe, its
// prescribed trip and its food were found. Raises on a failure of either,
// with nothing of the trip written.
PitOutcome recordPitRation(db::Connection& conn, const QDate& date, const std::vector<ImportRow>& rows);

// The report of a failed pit trip: "Error n (d) in procedure Dar_Viaje_Fosa
// of Formulario FrmCabProd", no icon, the program's title.
ErrorMessage pitTripError(const VbError& e);

}  // namespace pellavo::milk

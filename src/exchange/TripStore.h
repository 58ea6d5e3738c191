// The store of downloaded trips: the unmarked trip rows of the download grid
// become trip readings (lectura_viajes, lectura_carga, lectura_descarga and
// the concentrate breakdowns of lectura_carga_detalle_conc), and the herds'
// head counts may follow the latest unloads.
//
// Grabar_Viajes, in one transaction that rolls back whole on any error and
// runs again whole when another desk's lock stops it:
// - a trip row with the stored mark, whose id lectura_viajes already holds
//   (another desk may have stored it meanwhile) or that an earlier row of
//   the grid has, is skipped with its readings;
// - the grid's values are checked and converted here, never spliced: ids
//   and numbers from their value (texts read with "." as the decimal mark),
//   dates "yyyy-MM-dd" or "dd/MM/yyyy", times "HH:mm:ss"; a value that
//   cannot be read refuses the whole store naming the trip (error 13);
// - each load's id_mod is the id its insert got, and its concentrate
//   breakdown comes from the prescription's snapshot
//   (Inserta_Composicion_Concentrado); an error there rolls everything back;
// - unless the trip's shift is 99 or the company leaves them out, the
//   planned herds the tablet did not report are added (Cargar_Descarga_Viaje);
// - the trip's totals become the sums of its stored loads.
// After the commit the stored rows get the stored mark, so a second store
// of the same grid writes nothing.
#pragma once
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class ReportGrid;
class ReportRecord;
}  // namespace pellavo::ui

namespace pellavo::exchange {

// started comes at the start of each run of the store (another desk's lock
// runs it again whole): the progress starts afresh there.
struct StoreProgress {
    std::function<void(int maximum)> started;
    std::function<void(const QString& caption)> step;  // "Guardando viaje <receta> ... ESPERE"
};

struct StoreResult {
    int trips = 0, loads = 0, unloads = 0, breakdownRows = 0;
    int skipped = 0;  // marked, already stored or repeated in the grid
    QList<ui::ReportRecord*> stored;
};

// Raises VbError (nothing of the store left in the database).
StoreResult Grabar_Viajes(db::Connection& conn, ui::ReportGrid& grid, bool noIncluirRodeos,
                          const StoreProgress& progress = {});

// The breakdown of one load of a concentrate, from the composition the
// prescription recorded; returns the rows written. Raises VbError with
// " en Procedimiento Inserta_Composicion_Concentrado" after the description.
int Inserta_Composicion_Concentrado(db::Connection& conn, qint32 idPres, qint32 idAlim, double kgReal, qint32 idMod,
                                    qint32 idViaje, double kgSug);

// Every herd's head count from its latest unload (latest trip date, then
// highest id_mod), found by one grouped query; herds without unloads keep
// theirs. The herds are written in one transaction. report is the text the
// message shows after its heading: a line break, then one line per herd
// updated ("<Descripcion>: <heads> Cabezas / FechaHora: <dd/MM/yyyy> <HH:mm:ss>").
// started (with the number of herds, when there are any) comes at the start
// of each run of the writes, step before each herd updated.
struct SincroResult {
    QString report;
    int herds = 0;
};
SincroResult SincroCab(db::Connection& conn, const std::function<void(int max)>& started = {},
                       const std::function<void(const QString& caption)>& step = {});

inline const QString kViajesGuardados = QStringLiteral("Los Viajes se Guardaron correctamente");
inline const QString kCabezasActualizadas =
    QStringLiteral("Se Actualizaron las cabezas correctamente de los siguientes rodeos: ");

}  // namespace pellavo::exchange

// The trip download: the download grid of the download screen, filled from
// the cloud (remote database or web service) or from a tablet's lists, the
// operators' names and the marks of the trips already stored.
//
// Grid: sixteen cells per row. Trip rows at the top level, in the order of
// the trips' ids; under each, its loads ("Carga") and then its unloads
// ("Descarga"), collapsed. A trip without any load or unload is dropped.
//
//   cell  trip row      "Carga" row          "Descarga" row
//   0     id_viaje      "Carga"              "Descarga"
//   1     fecha         hora "HH:mm:ss"      hora "HH:mm:ss"
//   2     des_receta    des_alim             nom_rodeo
//   3     cab_tot       operator's name      operator's name
//   4     kg_tot_sug    kg_sug               kg_sug
//   5     kg_tot_real   kg_real              kg_real
//   6     id_receta     id_tablet            categoria
//   7     turno         nom_tablet           actividad
//   8     id_prg        id_alim              corral
//   9     id_pres       operario (id)        cabezas
//   10-13               -                    id_tablet, nom_tablet, id_rodeo, operario (id)
//   14                  -                    gps (map button: icon 7 with a position, 8 without)
//   15                  suceso               suceso
//
// Values stay as the peer sent them (they are checked when stored), except:
// the time becomes "HH:mm:ss"; an operator id that is empty or no whole
// number is shown as "ANONIMO" and kept as 0, the anonymous operator; on
// the remote-database route id_pres is its leading number; from a tablet,
// turno is its leading number.
//
// The stored mark (tag 1 on the Id item of a trip row) says the trip is in
// lectura_viajes already; the store skips it.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>

#include "exchange/CloudChannel.h"
#include "exchange/TabletLink.h"

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class ReportGrid;
class ReportRecord;
}  // namespace pellavo::ui

namespace pellavo::exchange {

namespace tripcell {
enum : int {
    Id = 0, Fecha = 1, Receta = 2, Cabezas = 3, KgSug = 4, KgReal = 5, IdReceta = 6, Turno = 7, IdPrg = 8,
    IdPres = 9, DesIdTablet = 10, DesNomTablet = 11, DesIdRodeo = 12, DesOperario = 13, Gps = 14, Suceso = 15,
    Count = 16
};
}
inline constexpr int kIconPosicion = 7;
inline constexpr int kIconSinPosicion = 8;
inline const QString kFilaCarga = QStringLiteral("Carga");
inline const QString kFilaDescarga = QStringLiteral("Descarga");
inline const QString kAnonimo = QStringLiteral("ANONIMO");

// Empties the grid and lays out its sixteen columns (the map icons given).
void prepararGrillaDescarga(ui::ReportGrid& grid);

bool marcadoGuardado(const ui::ReportRecord* trip);
void marcarGuardado(ui::ReportRecord* trip);

// The operators' display names, read once: "apellido, nombre" (an empty
// part adds nothing), "ANONIMO" for an id no user has.
class OperatorNames {
public:
    explicit OperatorNames(db::Connection& conn);
    // The operator id as stored: the whole number the text holds, 0 (the
    // anonymous operator) when it is empty or no whole number.
    static qint64 idOf(const QVariant& operario);
    QString name(qint64 id) const;

private:
    QHash<qint64, QString> m_names;
};

// " id_viaje > N " (N the highest stored id, 0 when none) or
// " fecha between 'yyyyMMdd' and 'yyyyMMdd' ".
struct DownloadRange {
    bool soloNuevos = true;
    QDate desde, hasta;
};
QString rangeFilter(db::Connection& local, const DownloadRange& range);
QString tripsStatement(qint64 clientId, const QString& filter);
QString loadsStatement(qint64 tripId);
QString unloadsStatement(qint64 tripId);

// A value of a peer's row by column name.
using RowValue = std::function<QVariant(const QString& key)>;

enum class TripSource { Database, Web, Tablet };
// Rows of the grid; children go under the trip given.
ui::ReportRecord* addTripRow(ui::ReportGrid& grid, const RowValue& v, TripSource source);
void addLoadRow(ui::ReportRecord* trip, const RowValue& v, const OperatorNames& names);
void addUnloadRow(ui::ReportRecord* trip, const RowValue& v, const OperatorNames& names);

// The trip's id as a whole number; raises 13 naming the value when it is none.
qint64 tripIdOf(const QVariant& value);

// What a download reports while it runs: the maximum of the progress once,
// then a caption per trip ("Descargando <fecha> - <receta> ... ESPERE").
struct DownloadProgress {
    std::function<void(int maximum)> started;
    std::function<void(const QString& caption)> step;
};

enum class DownloadEnd {
    Complete,  // the grid holds the trips
    Stopped,   // the channel did not start: stopText says why (refusal...)
    NoTrips,   // no trip in range: stopText holds the route's message
};
struct DownloadResult {
    DownloadEnd end = DownloadEnd::Complete;
    QString stopText;
    int statements = 0;   // data statements sent (2N + 1)
    qint64 waitMs = 0;    // time spent waiting for the cloud (and reading its replies)
    qint64 rowsMs = 0;    // time spent adding rows to the grid
};
inline const QString kNoHayRegistros = QStringLiteral("No hay registros a descargar");
inline const QString kNoExistenDatos = QStringLiteral("No existen datos a mostrar");
inline const QString kNoViajes = QStringLiteral("No Viajes a mostrar");

// The cloud download on the route given (the trip download's channel
// variant). Raises VbError on network, database and data errors: the rows
// added so far stay in the grid.
DownloadResult downloadFromCloud(ui::ReportGrid& grid, CloudRoute route, const DownloadRange& range,
                                 db::Connection& local, const DownloadProgress& progress = {});

// The tablet's lists into the grid: trips first, then each load and unload
// under the first trip row of its id_viaje (skipped when there is none).
// Raises VbError on a data error. No trip gives NoTrips (kNoViajes).
DownloadResult fillFromTablet(ui::ReportGrid& grid, const TabletLists& lists, db::Connection& local,
                              const DownloadProgress& progress = {});

// Marks the trip rows whose id is in lectura_viajes (one query per 500
// rows); returns how many were marked.
int Comparar_Guardados(db::Connection& local, ui::ReportGrid& grid);

}  // namespace pellavo::exchange

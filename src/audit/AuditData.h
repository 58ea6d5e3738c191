// What the audit screen shows, read and worked out apart from the screen:
// the trips of a range with their load and unload lines, the load lines
// alone or the unload lines alone, each line scored and graded, with the
// footers of each view. Every view reads the range in a few set queries
// (the trips or lines, the prescription trips' shift and scenario, the
// operators' names, the feeds' strictness and the catalogues) and works
// out the rest in memory.
#pragma once

#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <optional>
#include <vector>

#include "audit/Score.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::audit {

// Filters of a view; an unset one filters nothing. Texts compare exactly.
struct AuditFilters {
    QDate desde, hasta;
    std::optional<QString> receta;      // des_receta of the trip
    std::optional<qint64> operario;     // Operario of the lines
    std::optional<qint64> rodeo;        // trips and unloads: lines unloaded to this herd id
    std::optional<QString> alimento;    // loads: the feed name recorded with the load
    std::optional<QString> turno;       // the prescription trip's shift name
    std::optional<QString> escenario;   // the prescription trip's scenario name
    GradeLimits limits;
};

enum class LineKind { Carga, Descarga };

// One load or unload line as shown.
struct AuditLine {
    LineKind kind = LineKind::Carga;
    qint64 idViaje = 0;
    QVariant fecha;        // the trip's day
    QVariant hora;
    QVariant receta;       // the trip's recipe
    QVariant descripcion;  // feed or herd as recorded
    QString operario;      // display name
    QVariant kgPrescriptos;  // null when not filled
    double kgSug = 0;
    double kgReal = 0;
    double diferencia = 0;   // real - suggested in whole kilograms
    double diferenciaPct = 0;  // on the whole-kilogram difference; 0 without suggested kilograms
    double puntaje = 0;
    double rigurosidad = 0;  // loads: the strictness scored with
    Grade grade = Grade::None;
    qint64 idMod = 0;
    QVariant estado;
    QVariant gps;            // unloads
    double cabezas = 0;      // unloads
    QString categoria, actividad, corral;  // unloads: names, "Sin Asignar" when missing
    QString turno, escenario;
};

struct AuditTrip {
    qint64 id = 0;
    QVariant fecha;
    QString escenario, turno;  // "-" for a trip with no planned trip (shift 99)
    QVariant receta;
    QVariant kgPrescriptos;   // kg_tot_pres, null when not filled
    double kgCarga = 0, kgDescarga = 0;
    double diferencia = 0;    // unloaded - loaded, whole kilograms
    double diferenciaPct = 0; // of the loaded kilograms; 0 when nothing was loaded
    double puntaje = 0;       // mean of the line scores, 0 with no line
    Grade grade = Grade::None;  // of the lowest line score (10 with no line)
    std::vector<AuditLine> cargas, descargas;
};

// Footers of a view: the count and the range totals of what is listed.
struct AuditTotals {
    qint64 count = 0;
    double kgPrescriptos = 0;
    double kgSug = 0;        // loads/unloads views: suggested; trips view: loaded
    double kgReal = 0;       // loads/unloads views: real; trips view: unloaded
    double cabezas = 0;      // unloads: total heads
    double diferencia() const { return kgReal - kgSug; }
    double diferenciaPct() const { return kgSug > 0 ? diferencia() / kgSug * 100.0 : 0.0; }
};

struct TripsView {
    std::vector<AuditTrip> trips;
    AuditTotals totals;  // kgSug = loaded, kgReal = unloaded
};
struct LinesView {
    std::vector<AuditLine> lines;
    AuditTotals totals;
};

// The footers of a line view: the count of its lines and the sums of their
// kilograms and heads as stored, the prescribed nulls left out.
AuditTotals lineTotals(const std::vector<AuditLine>& lines);

// The three views. Names and filter texts reach the database bound.
TripsView loadTripsView(db::Connection& conn, const AuditFilters& f);
LinesView loadLoadsView(db::Connection& conn, const AuditFilters& f);
LinesView loadUnloadsView(db::Connection& conn, const AuditFilters& f);

// Difference in whole kilograms, halves away from zero.
double wholeDifference(double real, double sug);

// Icon of a line's state button ("modif" 2, "M" 10, "S" 11, "I" 12,
// "L" 13 on unload lines only, "X" 14, "E" 15, anything else 9), and of its
// GPS button (7 recorded, 8 empty, "," or null).
int stateIcon(const QVariant& estado, LineKind kind);
int gpsIcon(const QVariant& gps);
bool gpsRecorded(const QVariant& gps);

// Display name of an operator: the name written into the prescription of
// the trip, else the user's "Apellido, Nombre", else "Anonimo".
class OperatorNames {
public:
    // Reads the users and the prescription operators of the range's trips.
    void load(db::Connection& conn, const QDate& desde, const QDate& hasta);
    QString name(qint64 idPres, qint64 idPrg, const QVariant& operario) const;

private:
    QHash<QString, QString> m_pres;  // "pres/prg/ope" -> Nom_ope
    QHash<qint64, QString> m_users;
};

}  // namespace pellavo::audit

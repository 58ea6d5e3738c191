/*
 * Copies the due templates of Viajes_Automaticos, with their unload and load lines, into reading
 * rows, working the kilograms out from the herds' present head counts. makeAutomaticTrips first
 * reads templates, lines and heads into memory, then writes a head row and its lines for each day
 * a template is behind, and last moves Actualizado forward, so a second run on the same day finds
 * nothing due. dar_viajes_automaticos runs it on the main connection and turns an error into a
 * message. Buscar_Cab is a separate look-up that reads the herds table itself and shares no state
 * with the run.
 */
#include "trips/planning/AutomaticTrips.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <cfenv>
#include <cmath>
#include <limits>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::planning {

namespace {

// An unset main connection becomes a VbError here, so the callers' catch blocks can report it
// instead of the program dereferencing a null pointer.
db::Connection& principal() {
    const std::shared_ptr<db::Connection>& c = G().Conexion_Principal;
    if (!c) raise(err::ObjectNotSet);
    return *c;
}

// A whole number the way the format "0" writes it: halves away from zero.
double roundHalfAway(double v) { return std::round(v); }

// A whole number the way VB's integer conversion gives it: halves to the
// even neighbour.
double roundHalfEven(double v) {
    // nearbyint follows the thread's current rounding mode, so the mode is forced to nearest-even
    // for the call and then put back. 2.5 gives 2 and 3.5 gives 4.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(mode);
    return r;
}

double number(const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); }

// The comparison is negated so that a NaN, for which every comparison is false, also raises
// Overflow. The cast drops any fraction.
qint32 toLong(double v) {
    if (!(std::abs(v) <= double(std::numeric_limits<qint32>::max()))) raise(err::Overflow);
    return static_cast<qint32>(v);
}

// A stored time as "HH:mm" keeps it: the seconds go.
QVariant hourMinute(const QVariant& v) {
    // A null time reads as midnight, so the lines built from it always carry a valid time.
    if (v.isNull()) return QTime(0, 0);
    QTime t;
    if (v.metaType().id() == QMetaType::QTime)
        t = v.toTime();
    else if (v.metaType().id() == QMetaType::QDateTime || v.metaType().id() == QMetaType::QDate)
        t = v.toDateTime().time();
    else
        t = CDate(v).time();
    return QTime(t.hour(), t.minute());
}

// The head count of every herd by the number its id reads as ("07" is 7;
// "A12" and "" are 0); the first herd of the table wins a tie, as a look-up
// taking the first row would. Read once for the whole run.
QHash<qint64, qint32> headsByHerdNumber(db::Connection& conn) {
    QHash<qint64, qint32> heads;
    auto rs = conn.open(QStringLiteral("SELECT id, cabezas FROM rodeos"), {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const double n = Val(rs->value(0).toString());
        if (n != std::floor(n)) continue;  // no whole number: no template line names it
        const qint64 key = static_cast<qint64>(n);
        // The contains test is what keeps the first herd: "7" and "07" share key 7 and the later
        // row is ignored. A head count too large for qint32 raises Overflow, which ends the whole
        // run.
        if (!heads.contains(key)) heads.insert(key, toLong(number(rs->value(1))));
    }
    return heads;
}

// The rows are filled by position from the SELECT in makeAutomaticTrips, so the fields must stay
// in the order of its columns.
struct Template {
    QVariant id, idReceta, desReceta, idPrg, idPres, kgTotPres;
    QDateTime actualizado;
};

struct UnloadLine {
    QVariant idRodeo, descripcion, categoria, actividad, corral, kgSug, hora, kgPrescriptos;
};

struct LoadLine {
    QVariant idAlim, descripcion, porcentaje, hora, kgPrescriptos;
};

// The condition is shared by the template query and the two line queries, so the lines read belong
// to the same templates. Its two placeholders are both bound to today's midnight.
const QString kDue = QStringLiteral("FROM Viajes_Automaticos WHERE fecha <= ? AND Actualizado < ?");

}  // namespace

int makeAutomaticTrips(db::Connection& conn, const QDate& today) {
    const QDateTime todayAt(today, QTime(0, 0));
    int made = 0;
    db::runTransaction(conn, [&] {
        // Set again inside the body, so the count covers one pass even if the transaction's body
        // is run more than once.
        made = 0;
        const QVariant lowest = conn.scalar(QStringLiteral("SELECT MIN(id) FROM lectura_viajes WHERE id < 0"));
        // With -12 as the lowest stored id the new ones are -13, -14 and so on; with no negative
        // id they start at -1.
        qint64 nextId = lowest.isNull() ? -1 : std::llround(lowest.toDouble()) - 1;

        QList<Template> templates;
        {
            auto rs = conn.open("SELECT Id, id_receta, des_receta, id_prg, id_pres, Kg_Tot_Pres, Actualizado " + kDue +
                                    " ORDER BY Id",
                                {todayAt, todayAt}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext())
                templates.append({rs->value(0), rs->value(1), rs->value(2), rs->value(3), rs->value(4), rs->value(5),
                                  rs->value(6).toDateTime()});
        }
        // This leaves the transaction's body only; the method then returns 0.
        if (templates.isEmpty()) return;

        // The lines of the due templates, each template's in the order they
        // were stored.
        QHash<qint64, QList<UnloadLine>> unloads;
        {
            auto rs = conn.open("SELECT id_viaje, id_rodeo, Descripcion, Categoria, Actividad, Corral, Kg_Sug, Hora, "
                                "Kg_Prescriptos FROM Descargas_Automaticos WHERE id_viaje IN (SELECT Id " +
                                    kDue + ") ORDER BY id_viaje, id_mod",
                                {todayAt, todayAt}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext())
                unloads[rs->value(0).toLongLong()].append({rs->value(1), rs->value(2), rs->value(3), rs->value(4),
                                                           rs->value(5), rs->value(6), hourMinute(rs->value(7)),
                                                           rs->value(8)});
        }
        QHash<qint64, QList<LoadLine>> loads;
        {
            auto rs = conn.open("SELECT id_viaje, id_alim, Descripcion, Porcentaje, Hora, Kg_Prescriptos "
                                "FROM Cargas_Automaticos WHERE id_viaje IN (SELECT Id " +
                                    kDue + ") ORDER BY id_viaje, id_mod",
                                {todayAt, todayAt}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext())
                loads[rs->value(0).toLongLong()].append(
                    {rs->value(1), rs->value(2), rs->value(3), hourMinute(rs->value(4)), rs->value(5)});
        }
        const QHash<qint64, qint32> heads = headsByHerdNumber(conn);

        const QString insertHead = QStringLiteral(
            "INSERT INTO lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, kg_tot_sug, kg_tot_real, "
            "id_prg, id_pres, Kg_Tot_Pres) VALUES (?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const QString insertUnload = QStringLiteral(
            "INSERT INTO lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, Categoria, Actividad, Corral, "
            "Kg_Sug, Kg_Real, Hora, Operario, Kg_Prescriptos) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)");
        const QString insertLoad = QStringLiteral(
            "INSERT INTO lectura_carga (id_viaje, id_alim, Descripcion, Porcentaje, Kg_Sug, Kg_Real, Hora, Operario, "
            "Kg_Prescriptos) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)");

        for (const Template& t : templates) {
            const qint64 key = t.id.toLongLong();
            // operator[] adds an empty list for a template without lines, so such a template still
            // gets its readings, with totals of 0. The two references point into different hashes,
            // so the second insertion cannot invalidate the first.
            const QList<UnloadLine>& tu = unloads[key];
            const QList<LoadLine>& tl = loads[key];
            // With Actualizado on 1 March and today 4 March the loop runs for 1, 2 and 3 March,
            // and the heads are dated one day later: 2, 3 and 4 March.
            for (QDateTime day = t.actualizado; day < todayAt; day = day.addDays(1)) {
                const qint64 id = nextId--;
                // The day's heads and kilos come from the herds as they are
                // now: worked out first, so the head goes in with its totals.
                qint32 tripHeads = 0;
                double tripKilos = 0;
                QList<std::pair<qint32, double>> lineFigures;
                for (const UnloadLine& u : tu) {
                    qint32 n = 0;
                    // A line without a herd, or with a herd the table does not hold, counts 0
                    // heads and so 0 kilograms.
                    if (!u.idRodeo.isNull()) n = heads.value(std::llround(u.idRodeo.toDouble()), 0);
                    const double kilos = double(n) * number(u.kgSug);
                    lineFigures.append({n, kilos});
                    // The total is rounded after each line, not once at the end. Two lines of 10.5
                    // give 10, then 20.5 and so 20, while the lines themselves are written as 11
                    // each.
                    tripKilos = roundHalfEven(tripKilos + kilos);
                    tripHeads = toLong(double(tripHeads) + n);
                }
                // Called only for its range check: a total beyond qint32 raises Overflow before
                // anything of this reading is inserted.
                toLong(tripKilos);
                conn.execute(insertHead, {id, t.idReceta, t.desReceta, day.addDays(1), tripHeads, tripKilos,
                                          tripKilos, t.idPrg, t.idPres, t.kgTotPres});
                for (qsizetype i = 0; i < tu.size(); ++i) {
                    const UnloadLine& u = tu[i];
                    const double kg = roundHalfAway(lineFigures[i].second);
                    conn.execute(insertUnload, {id, u.idRodeo, u.descripcion, lineFigures[i].first, u.categoria,
                                                u.actividad, u.corral, kg, kg, u.hora, u.kgPrescriptos});
                }
                for (const LoadLine& l : tl) {
                    // The load is a share of the trip's rounded total: 35 % of 1250 is 437.5 and
                    // is written as 438.
                    const double kg = roundHalfAway(number(l.porcentaje) * tripKilos / 100.0);
                    conn.execute(insertLoad, {id, l.idAlim, l.descripcion, l.porcentaje, kg, kg, l.hora,
                                              l.kgPrescriptos});
                }
                ++made;
            }
            // Part of the same transaction as the readings, so a template cannot be marked up to
            // date without them, nor the readings stay without the mark.
            conn.execute(QStringLiteral("UPDATE Viajes_Automaticos SET Actualizado = ? WHERE Id = ?"), {todayAt, t.id});
        }
    });
    return made;
}

void dar_viajes_automaticos() {
    try {
        makeAutomaticTrips(principal());
    } catch (const VbError& e) {
        ui::showError(errorInProcedure(e, QStringLiteral("dar_viajes_automaticos"), QStringLiteral("MdiPrincipal"),
                                       InProcedureTitle::Program));
    }
}

// The parameter carries the herd id in and the head count out, so the caller's id is overwritten
// on every path, a failed look-up included.
void Buscar_Cab(QString& herdId) {
    try {
        // Val reads a text without leading digits as 0, so such an id matches the first herd whose
        // own id also reads as 0.
        const double wanted = Val(herdId);
        auto rs = principal().open(QStringLiteral("SELECT id, cabezas FROM rodeos"), {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            if (Val(rs->value(0).toString()) == wanted) {
                herdId = rs->value(1).isNull() ? QStringLiteral("0") : rs->value(1).toString();
                return;
            }
        herdId = QStringLiteral("0");
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Buscar_Cab"), QStringLiteral("MdiPrincipal"));
        herdId = QStringLiteral("0");
    }
}

}  // namespace pellavo::planning

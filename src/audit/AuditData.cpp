/*
 * Loads the audit's three views for a set of filters: trips with their lines, load lines, and
 * unload lines. Each loader first reads lookup maps for shifts, operator names and catalogue
 * values, then walks its joined queries without a further query per row. Range, recipe, herd, feed
 * and operator are filtered in SQL, while shift and scenario are tested in code on each row read.
 * scoreLine then gives each line its difference, percent, score and grade, and the totals are
 * added up in code. Placeholders are positional, so each piece of a where clause must append its
 * values in the same order as its text.
 */
#include "audit/AuditData.h"

#include <QtCore/QDateTime>

#include "core/db/Connection.h"
#include "core/db/TabletFold.h"

namespace pellavo::audit {

namespace {

const QString kSinAsignar = QStringLiteral("Sin Asignar");

// These three readers flatten NULL to 0 or to empty text. Where a NULL must stay apart from 0, as
// in kgPrescriptos, the QVariant itself is kept.
double num(const QVariant& v) { return v.isNull() || !v.isValid() ? 0.0 : v.toDouble(); }
qint64 whole(const QVariant& v) { return v.isNull() || !v.isValid() ? 0 : v.toLongLong(); }
QString text(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

// The slashes keep ids apart that would run together: 1, 23, 4 gives "1/23/4" and 12, 3, 4 gives
// "12/3/4".
QString key3(qint64 a, qint64 b, qint64 c) {
    return QString::number(a) + QLatin1Char('/') + QString::number(b) + QLatin1Char('/') + QString::number(c);
}
QString key2(qint64 a, qint64 b) { return QString::number(a) + QLatin1Char('/') + QString::number(b); }

// The range as bound values: from the first day's start to the start of the
// day after the last, so a reading stored with a time of day still counts.
db::Params rangeParams(const AuditFilters& f) {
    return {QDateTime(f.desde, QTime(0, 0)), QDateTime(f.hasta.addDays(1), QTime(0, 0))};
}
// Takes two values, in the order rangeParams gives them, and needs lectura_viajes under the alias
// "v", also inside subqueries.
const QString kRangeClause = QStringLiteral("v.fecha >= ? and v.fecha < ?");

// Trips of the range with the recipe filter, as a where clause on "v".
QString tripClause(const AuditFilters& f, db::Params& p, bool herdExists) {
    // The range comes first in both text and values. Callers add their own conditions behind the
    // returned text and their values behind those in p.
    QString w = kRangeClause;
    p << rangeParams(f);
    if (f.receta) {
        w += QStringLiteral(" and v.des_receta = ?");
        p << *f.receta;
    }
    // The unloads view passes false and tests the herd on each line instead; this test would let
    // in lines that the same trip unloaded to other herds.
    if (herdExists && f.rodeo) {
        // A trip is listed once however many times it unloaded to the herd.
        w += QStringLiteral(" and exists (select 1 from lectura_descarga h where h.id_viaje = v.id and h.id_rodeo = ?)");
        p << *f.rodeo;
    }
    return w;
}

// Shift and scenario of the prescription trips behind the range's readings.
struct ShiftScenario {
    QString turno, escenario;
};
// Keyed by prescription and trip within it, which a reading refers to as id_pres and id_prg. Only
// the date range limits the rows, so the map may hold trips that the other filters leave out.
QHash<QString, ShiftScenario> readShiftScenario(db::Connection& conn, const AuditFilters& f) {
    QHash<QString, ShiftScenario> out;
    auto rs = conn.open(QStringLiteral("select p.id_prescripcion, p.id_viaje, p.turno, p.escenario "
                                       "from prescripcion_viajes p where p.id_prescripcion in "
                                       "(select v.id_pres from lectura_viajes v where ") +
                            kRangeClause + QStringLiteral(")"),
                        rangeParams(f));
    for (; !rs->eof(); rs->moveNext()) {
        const QString k = key2(whole(rs->value(0)), whole(rs->value(1)));
        // The first row read for a key wins; later ones are ignored.
        if (!out.contains(k)) out.insert(k, {text(rs->value(2)), text(rs->value(3))});
    }
    return out;
}

ShiftScenario shiftScenarioOf(const QHash<QString, ShiftScenario>& map, const QVariant& turno, qint64 idPres,
                              qint64 idPrg) {
    // A reading with turno 99 shows "-" for both without a lookup. A reading whose prescription
    // trip is not in the map gets two empty texts.
    if (!turno.isNull() && turno.isValid() && turno.toDouble() == 99) return {QStringLiteral("-"), QStringLiteral("-")};
    return map.value(key2(idPres, idPrg));
}

// An unset filter lets everything through; a set one needs the exact text, so a trip without a
// known shift fails a filter that names one.
bool passesShiftScenario(const AuditFilters& f, const ShiftScenario& s) {
    if (f.escenario && *f.escenario != s.escenario) return false;
    if (f.turno && *f.turno != s.turno) return false;
    return true;
}

// A feed without a strictness is stored as an empty optional, so that it stays distinct from one
// whose strictness is 0.
QHash<qint64, std::optional<double>> readStrictness(db::Connection& conn) {
    QHash<qint64, std::optional<double>> out;
    auto rs = conn.open(QStringLiteral("select id, rigurosidad from alimentos"));
    for (; !rs->eof(); rs->moveNext()) {
        const QVariant r = rs->value(1);
        out.insert(whole(rs->value(0)), r.isNull() || !r.isValid() ? std::nullopt : std::optional<double>(r.toDouble()));
    }
    return out;
}

// A feed missing from the map and a feed with no value both end in the default of
// strictnessOrDefault.
double strictnessFor(const QHash<qint64, std::optional<double>>& map, const QVariant& idAlim) {
    const auto it = map.constFind(whole(idAlim));
    return strictnessOrDefault(it == map.constEnd() ? std::nullopt : *it);
}

// The query must select the id first and the name second. Here a repeated id keeps the last name
// read.
QHash<qint64, QString> readNames(db::Connection& conn, const QString& sql) {
    QHash<qint64, QString> out;
    auto rs = conn.open(sql);
    for (; !rs->eof(); rs->moveNext()) out.insert(whole(rs->value(0)), text(rs->value(1)));
    return out;
}

// A NULL id and an id missing from the catalogue both read "Sin Asignar"; a catalogue entry with
// an empty name stays empty.
QString nameOr(const QHash<qint64, QString>& map, const QVariant& id) {
    if (id.isNull() || !id.isValid()) return kSinAsignar;
    const auto it = map.constFind(whole(id));
    return it == map.constEnd() ? kSinAsignar : *it;
}

// Difference, percent and score of a line; `pctWithoutSug` is what the view
// shows as percent when nothing was suggested.
void scoreLine(AuditLine& l, const GradeLimits& limits, double pctWithoutSug) {
    // Expects kind, kilograms and strictness to be set already. The percent is taken from the
    // rounded difference: 105.4 real against 100 suggested gives 5 and 5.0 %, not 5.4 %. Less than
    // suggested gives a negative difference.
    l.diferencia = wholeDifference(l.kgReal, l.kgSug);
    l.diferenciaPct = l.kgSug > 0 ? l.diferencia / l.kgSug * 100.0 : pctWithoutSug;
    // Only load lines are scored with a feed's strictness. The score works on the unrounded
    // kilograms.
    const bool strict = l.kind == LineKind::Carga;
    l.puntaje = calcularPuntaje(l.kgReal, l.kgSug, strict, strict ? l.rigurosidad : 0.0).puntaje;
    l.grade = gradeScore(l.puntaje, limits);
}

}  // namespace

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
double wholeDifference(double real, double sug) { return roundHalfAway(real - sug, 0); }

// The match is exact, including case. "modif" is the state a correction leaves. "L" has an icon of
// its own only on unload lines; on a load line it falls to 9, like a NULL or unknown state.
int stateIcon(const QVariant& estado, LineKind kind) {
    const QString s = text(estado);
    if (s == QLatin1String("modif")) return 2;
    if (s == QLatin1String("M")) return 10;
    if (s == QLatin1String("S")) return 11;
    if (s == QLatin1String("I")) return 12;
    if (s == QLatin1String("L") && kind == LineKind::Descarga) return 13;
    if (s == QLatin1String("X")) return 14;
    if (s == QLatin1String("E")) return 15;
    return 9;
}

// A lone comma is a position field without coordinates and counts as not recorded.
bool gpsRecorded(const QVariant& gps) {
    const QString s = text(gps);
    return !s.isEmpty() && s != QLatin1String(",");
}
int gpsIcon(const QVariant& gps) { return gpsRecorded(gps) ? 7 : 8; }

// Clears both maps first, so the object can be loaded again for another range. The prescriptions'
// names are limited to the range; the users are read whole.
void OperatorNames::load(db::Connection& conn, const QDate& desde, const QDate& hasta) {
    m_pres.clear();
    m_users.clear();
    // Only the dates are set, because rangeParams reads nothing else.
    AuditFilters f;
    f.desde = desde;
    f.hasta = hasta;
    auto rs = conn.open(QStringLiteral("select o.id_prescripcion, o.id_viaje, o.id_ope, o.Nom_ope "
                                       "from prescripcion_operarios o where o.id_prescripcion in "
                                       "(select v.id_pres from lectura_viajes v where ") +
                            kRangeClause + QStringLiteral(")"),
                        rangeParams(f));
    for (; !rs->eof(); rs->moveNext()) {
        const QString k = key3(whole(rs->value(0)), whole(rs->value(1)), whole(rs->value(2)));
        if (!m_pres.contains(k)) m_pres.insert(k, text(rs->value(3)));
    }
    auto us = conn.open(QStringLiteral("select id, apellido, nombre from usuario"));
    for (; !us->eof(); us->moveNext())
        m_users.insert(whole(us->value(0)), text(us->value(1)) + QStringLiteral(", ") + text(us->value(2)));
}

// The name written in the prescription goes before the one in the user table, so one operator id
// can show different names in two trips. A NULL operator, or one found in neither map, is
// "Anonimo".
QString OperatorNames::name(qint64 idPres, qint64 idPrg, const QVariant& operario) const {
    if (operario.isNull() || !operario.isValid()) return QStringLiteral("Anonimo");
    const qint64 ope = operario.toLongLong();
    const auto p = m_pres.constFind(key3(idPres, idPrg, ope));
    if (p != m_pres.constEnd()) return *p;
    const auto u = m_users.constFind(ope);
    if (u != m_users.constEnd()) return *u;
    return QStringLiteral("Anonimo");
}

// Works in three passes: list the trips, hang the load and unload lines on them, then compute each
// trip's sums and score and drop those the operator filter empties.
TripsView loadTripsView(db::Connection& conn, const AuditFilters& f) {
    TripsView out;
    const auto shifts = readShiftScenario(conn, f);
    const auto strictness = readStrictness(conn);
    OperatorNames ops;
    ops.load(conn, f.desde, f.hasta);

    // Ids that operator names need later. raw[i] belongs to out.trips[i], so both vectors must
    // grow together and keep their order.
    struct Raw {
        qint64 idPres = 0, idPrg = 0;
    };
    std::vector<Raw> raw;
    {
        db::Params p;
        const QString w = tripClause(f, p, true);
        auto rs = conn.open(QStringLiteral("select v.id, v.fecha, v.id_prg, v.id_pres, v.des_receta, v.turno, "
                                           "v.kg_tot_pres from lectura_viajes v where ") +
                                w + QStringLiteral(" order by v.fecha, v.id"),
                            p);
        for (; !rs->eof(); rs->moveNext()) {
            AuditTrip t;
            t.id = whole(rs->value(0));
            t.fecha = rs->value(1);
            const Raw r{whole(rs->value(3)), whole(rs->value(2))};
            const ShiftScenario s = shiftScenarioOf(shifts, rs->value(5), r.idPres, r.idPrg);
            // Skips before either push_back, which keeps raw and out.trips in step.
            if (!passesShiftScenario(f, s)) continue;
            t.turno = s.turno;
            t.escenario = s.escenario;
            t.receta = rs->value(4);
            t.kgPrescriptos = rs->value(6);
            out.trips.push_back(std::move(t));
            raw.push_back(r);
        }
    }
    // Maps a trip id to its positions in out.trips. It is built once the list is complete and
    // holds only while trips are neither moved nor removed; the filtering below therefore comes
    // after the lines are read.
    QHash<qint64, std::vector<size_t>> byId;
    for (size_t i = 0; i < out.trips.size(); ++i) byId[out.trips[i].id].push_back(i);

    // The lines of the listed trips, in the order they were stored.
    auto readLines = [&](LineKind kind) {
        db::Params p;
        // The herd test picks whole trips, so a listed trip shows all its unloads, including those
        // to other herds. The operator test, in contrast, picks single lines.
        QString w = tripClause(f, p, true);
        if (f.operario) {
            w += QStringLiteral(" and c.Operario = ?");
            p << *f.operario;
        }
        const bool carga = kind == LineKind::Carga;
        // Both queries put the same fields in columns 0 to 8, so one loop reads them; column 9 is
        // the feed id for loads and the gps text for unloads.
        const QString sql =
            carga ? QStringLiteral("select c.id_viaje, c.Hora, c.Descripcion, c.Kg_Prescriptos, c.Kg_Sug, c.Kg_Real, "
                                   "c.Operario, c.id_mod, c.estado, c.id_alim from lectura_viajes v "
                                   "inner join lectura_carga c on c.id_viaje = v.id where ")
                  : QStringLiteral("select c.id_viaje, c.Hora, c.Descripcion, c.Kg_Prescriptos, c.Kg_Sug, c.Kg_Real, "
                                   "c.Operario, c.id_mod, c.estado, c.gps from lectura_viajes v "
                                   "inner join lectura_descarga c on c.id_viaje = v.id where ");
        auto rs = conn.open(sql + w + QStringLiteral(" order by c.id_viaje, c.id_mod"), p);
        for (; !rs->eof(); rs->moveNext()) {
            const auto it = byId.constFind(whole(rs->value(0)));
            if (it == byId.constEnd()) continue;  // a trip left out by shift or scenario
            AuditLine l;
            l.kind = kind;
            l.idViaje = it.key();
            l.hora = rs->value(1);
            l.descripcion = rs->value(2);
            l.kgPrescriptos = rs->value(3);
            l.kgSug = num(rs->value(4));
            l.kgReal = num(rs->value(5));
            l.idMod = whole(rs->value(7));
            l.estado = rs->value(8);
            if (carga)
                l.rigurosidad = strictnessFor(strictness, rs->value(9));
            else
                l.gps = rs->value(9);
            // This view shows 100 % where nothing was suggested; the two line views show 0 %.
            scoreLine(l, f.limits, 100.0);
            // The score is the same for each copy, but the operator's name depends on the
            // prescription of the trip it is attached to.
            for (size_t i : *it) {
                AuditLine copy = l;
                copy.operario = ops.name(raw[i].idPres, raw[i].idPrg, rs->value(6));
                copy.fecha = out.trips[i].fecha;
                copy.receta = out.trips[i].receta;
                (carga ? out.trips[i].cargas : out.trips[i].descargas).push_back(std::move(copy));
            }
        }
    };
    readLines(LineKind::Carga);
    readLines(LineKind::Descarga);

    std::vector<AuditTrip> kept;
    kept.reserve(out.trips.size());
    for (AuditTrip& t : out.trips) {
        if (!t.kgPrescriptos.isNull() && t.kgPrescriptos.isValid()) out.totals.kgPrescriptos += t.kgPrescriptos.toDouble();
        TripScore score;
        // Loads and unloads feed the same mean, so each line weighs the same whatever its
        // kilograms.
        for (const AuditLine& l : t.cargas) {
            t.kgCarga += l.kgReal;
            score.add(l.puntaje);
        }
        for (const AuditLine& l : t.descargas) {
            t.kgDescarga += l.kgReal;
            score.add(l.puntaje);
        }
        // A trip compares what was unloaded with what was loaded, not with the suggestion: 1000
        // loaded and 985.4 unloaded give -15 and -1.5 %. With nothing loaded the percent is 0.
        t.diferencia = wholeDifference(t.kgDescarga, t.kgCarga);
        t.diferenciaPct = t.kgCarga != 0 ? t.diferencia / t.kgCarga * 100.0 : 0.0;
        t.puntaje = score.mean();
        t.grade = score.grade(f.limits);
        // With the operator filter, a trip in which the operator moved nothing
        // is left out; its prescribed kilograms stay in the total.
        if (f.operario && t.kgCarga == 0 && t.kgDescarga == 0) continue;
        // In this view's totals kgSug carries the loaded and kgReal the unloaded kilograms.
        out.totals.kgSug += t.kgCarga;
        out.totals.kgReal += t.kgDescarga;
        // The trip is moved from here on, so its sums have to be added before this point.
        kept.push_back(std::move(t));
    }
    out.trips = std::move(kept);
    // Counts the trips kept, while the prescribed total also includes those dropped by the
    // operator filter.
    out.totals.count = static_cast<qint64>(out.trips.size());
    return out;
}

// Lists one row per load line, each with its trip's date, recipe, shift and scenario. The feed and
// operator conditions follow the trip clause, and their values are appended in that same order.
LinesView loadLoadsView(db::Connection& conn, const AuditFilters& f) {
    LinesView out;
    const auto shifts = readShiftScenario(conn, f);
    const auto strictness = readStrictness(conn);
    OperatorNames ops;
    ops.load(conn, f.desde, f.hasta);

    db::Params p;
    QString w = tripClause(f, p, false);
    // The feed as the catalogue names it, whichever way the mixer spelled
    // it (core/db/TabletFold.h); the lines keep the name as read.
    if (f.alimento) {
        // The column is folded in SQL and the filter value in code; the two foldings must agree,
        // or a feed with an accent in its name would find no lines.
        w += QStringLiteral(" and ") + db::plegarAcentosSql(QStringLiteral("c.Descripcion")) + QStringLiteral(" = ?");
        p << db::plegarAcentos(*f.alimento);
    }
    if (f.operario) {
        w += QStringLiteral(" and c.Operario = ?");
        p << *f.operario;
    }
    auto rs = conn.open(QStringLiteral("select v.id, v.fecha, c.Hora, v.des_receta, c.Descripcion, c.Kg_Sug, "
                                       "c.Kg_Real, c.Operario, v.id_prg, v.id_pres, v.turno, c.Kg_Prescriptos, "
                                       "c.id_mod, c.estado, c.id_alim from lectura_viajes v "
                                       "inner join lectura_carga c on c.id_viaje = v.id where ") +
                            w + QStringLiteral(" order by v.fecha, v.id, c.Hora, c.id_mod"),
                        p);
    for (; !rs->eof(); rs->moveNext()) {
        const qint64 idPres = whole(rs->value(9)), idPrg = whole(rs->value(8));
        const ShiftScenario s = shiftScenarioOf(shifts, rs->value(10), idPres, idPrg);
        if (!passesShiftScenario(f, s)) continue;
        AuditLine l;
        l.kind = LineKind::Carga;
        l.idViaje = whole(rs->value(0));
        l.fecha = rs->value(1);
        l.hora = rs->value(2);
        l.receta = rs->value(3);
        l.descripcion = rs->value(4);
        l.kgSug = num(rs->value(5));
        l.kgReal = num(rs->value(6));
        l.operario = ops.name(idPres, idPrg, rs->value(7));
        // Kept as read, so a line without a prescription stays NULL and lineTotals can pass over
        // it.
        l.kgPrescriptos = rs->value(11);
        l.idMod = whole(rs->value(12));
        l.estado = rs->value(13);
        // Has to be set before scoreLine, which uses it for load lines.
        l.rigurosidad = strictnessFor(strictness, rs->value(14));
        l.turno = s.turno;
        l.escenario = s.escenario;
        scoreLine(l, f.limits, 0.0);
        out.lines.push_back(std::move(l));
    }
    // Summed from the lines kept, so rows refused by shift or scenario do not count.
    out.totals = lineTotals(out.lines);
    return out;
}

// Adds the unrounded kilograms, so a total can differ from the sum of the rounded figures. No
// lines give a count of 0.
AuditTotals lineTotals(const std::vector<AuditLine>& lines) {
    AuditTotals t;
    for (const AuditLine& l : lines) {
        t.kgSug += l.kgSug;
        t.kgReal += l.kgReal;
        t.cabezas += l.cabezas;
        if (!l.kgPrescriptos.isNull() && l.kgPrescriptos.isValid()) t.kgPrescriptos += l.kgPrescriptos.toDouble();
    }
    t.count = static_cast<qint64>(lines.size());
    return t;
}

// Lists one row per unload line. No strictness is read, because scoreLine uses 0 for this kind.
LinesView loadUnloadsView(db::Connection& conn, const AuditFilters& f) {
    LinesView out;
    const auto shifts = readShiftScenario(conn, f);
    OperatorNames ops;
    ops.load(conn, f.desde, f.hasta);
    // The three catalogues are read whole and matched in code. A line whose category, activity or
    // pen is missing thus stays in the list as "Sin Asignar", where an inner join would drop it.
    const auto categorias = readNames(conn, QStringLiteral("select id_cat, categoria from categorias_hacienda"));
    const auto actividades = readNames(conn, QStringLiteral("select id, descripcion from actividad"));
    const auto corrales = readNames(conn, QStringLiteral("select id_corral, descripcion from corral"));

    db::Params p;
    QString w = tripClause(f, p, false);
    // Tested on the line itself: of a trip that unloaded to three herds, only the chosen herd's
    // lines appear.
    if (f.rodeo) {
        w += QStringLiteral(" and c.id_rodeo = ?");
        p << *f.rodeo;
    }
    if (f.operario) {
        w += QStringLiteral(" and c.Operario = ?");
        p << *f.operario;
    }
    auto rs = conn.open(QStringLiteral("select v.id, v.fecha, c.Hora, c.Descripcion, c.Cabezas, c.Kg_Sug, c.Kg_Real, "
                                       "c.Operario, v.id_prg, v.id_pres, c.Categoria, c.Actividad, c.Corral, v.turno, "
                                       "c.Kg_Prescriptos, c.gps, c.id_mod, c.estado from lectura_viajes v "
                                       "inner join lectura_descarga c on c.id_viaje = v.id where ") +
                            w + QStringLiteral(" order by v.fecha, c.id_viaje, c.Hora, c.id_mod"),
                        p);
    for (; !rs->eof(); rs->moveNext()) {
        const qint64 idPres = whole(rs->value(9)), idPrg = whole(rs->value(8));
        const ShiftScenario s = shiftScenarioOf(shifts, rs->value(13), idPres, idPrg);
        // Runs before the line is built, so a refused row reaches neither the list nor the totals.
        if (!passesShiftScenario(f, s)) continue;
        AuditLine l;
        l.kind = LineKind::Descarga;
        l.idViaje = whole(rs->value(0));
        l.fecha = rs->value(1);
        l.hora = rs->value(2);
        l.descripcion = rs->value(3);
        // Heads are filled in by this loader alone.
        l.cabezas = num(rs->value(4));
        l.kgSug = num(rs->value(5));
        l.kgReal = num(rs->value(6));
        l.operario = ops.name(idPres, idPrg, rs->value(7));
        l.categoria = nameOr(categorias, rs->value(10));
        l.actividad = nameOr(actividades, rs->value(11));
        l.corral = nameOr(corrales, rs->value(12));
        l.kgPrescriptos = rs->value(14);
        l.gps = rs->value(15);
        l.idMod = whole(rs->value(16));
        l.estado = rs->value(17);
        l.turno = s.turno;
        l.escenario = s.escenario;
        // Comes after kind and both kilogram values are set; the 0.0 is the percent shown when
        // nothing was suggested.
        scoreLine(l, f.limits, 0.0);
        out.lines.push_back(std::move(l));
    }
    out.totals = lineTotals(out.lines);
    return out;
}

}  // namespace pellavo::audit

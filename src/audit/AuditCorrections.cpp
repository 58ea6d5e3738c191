/*
 * Checks typed entries and writes corrected values to stored load and unload lines. A typed text
 * goes through normalizeCorrectionEntry and then readCorrectionEntry; the two save functions take
 * plain numbers and do not check them again. Both saves run the same steps inside
 * db::runTransaction: read the line, update it, append its history row and recompute the total of
 * its trip. The total comes last because it is a sum over the line table and has to see the new
 * value. Table and column names in the SQL come from the CorrectionKind, never from input.
 */
#include "audit/AuditCorrections.h"

#include <QtCore/QSet>
#include <cmath>

#include "audit/Score.h"
#include "core/db/Connection.h"
#include "core/Globals.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::audit {

namespace {

bool isCarga(CorrectionKind k) { return k == CorrectionKind::KgCarga; }

// The corrected column of the line's table.
QString valueColumn(CorrectionKind k) {
    return k == CorrectionKind::Cabezas ? QStringLiteral("cabezas") : QStringLiteral("kg_real");
}

// NULL counts as 0, so a line without suggested kilograms is completed with 0.
double number(const QVariant& v) { return v.isNull() || !v.isValid() ? 0.0 : v.toDouble(); }

// A value as the history keeps it: the number's plain text.
QString historyText(double v) { return CStr(QVariant(v)); }

// What has to be known before the update: the trip whose total follows, and the old value for the
// history.
struct StoredLine {
    qint64 idViaje = 0;
    double kgSug = 0;
    double actual = 0;  // the corrected column as stored
};

std::optional<StoredLine> readLine(db::Connection& conn, CorrectionKind k, qint64 idMod) {
    auto rs = conn.open(QStringLiteral("select id_viaje, kg_sug, %1 from %2 where id_mod = ?")
                            .arg(valueColumn(k), correctionTable(k)),
                        {idMod});
    if (rs->eof()) return std::nullopt;
    StoredLine l;
    // The id passes through a double, which is exact up to 2^53.
    l.idViaje = static_cast<qint64>(number(rs->value(0)));
    l.kgSug = number(rs->value(1));
    l.actual = number(rs->value(2));
    return l;
}

// Replaces whatever state the line had; kg_sug is left alone, so the line can still be compared
// with its suggestion.
void writeLine(db::Connection& conn, CorrectionKind k, qint64 idMod, double value) {
    conn.execute(QStringLiteral("update %1 set %2 = ?, estado = ? where id_mod = ?")
                     .arg(correctionTable(k), valueColumn(k)),
                 {value, kEstadoModif, idMod});
}

// The moment is split over two columns: for 14:07:09, fecha holds that day at 00:00 and hora the
// text "14:07:09".
void appendHistory(db::Connection& conn, CorrectionKind k, qint64 idMod, double anterior, double nuevo,
                   const QString& usuario, const QDateTime& when) {
    conn.execute(QStringLiteral("insert into historial_modificaciones (Tabla, Id_Tabla, fecha, usuario, descripcion, "
                                "val_ant, val_act, hora) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {correctionTable(k), idMod, QDateTime(when.date(), QTime(0, 0)), usuario,
                  correctionDescription(k), historyText(anterior), historyText(nuevo),
                  when.time().toString(QStringLiteral("HH:mm:ss"))});
}

// The trip total a correction of this kind feeds: the real kilograms over
// the trip's loads, or the heads over its unloads. Unload kilograms feed none.
void updateTripTotal(db::Connection& conn, CorrectionKind k, qint64 idViaje) {
    // Totals are summed afresh from the lines instead of being moved by the difference, so saving
    // the same value twice changes nothing.
    switch (k) {
    case CorrectionKind::KgCarga:
        conn.execute(QStringLiteral("update lectura_viajes set Kg_Tot_Real = (select sum(Kg_Real) from lectura_carga "
                                    "where id_viaje = ?) where id = ?"),
                     {idViaje, idViaje});
        break;
    case CorrectionKind::Cabezas:
        conn.execute(QStringLiteral("update lectura_viajes set cab_Tot = (select sum(cabezas) from lectura_descarga "
                                    "where id_viaje = ?) where id = ?"),
                     {idViaje, idViaje});
        break;
    case CorrectionKind::KgDescarga: break;
    }
}

// Raised from inside the transaction and before the first write of the save.
[[noreturn]] void lineGone(CorrectionKind k, qint64 idMod) {
    raise(err::BofOrEof, QStringLiteral("La linea %1 de %2 ya no se encuentra: puede haber sido eliminada. Vuelva a "
                                        "cargar la vista")
                             .arg(idMod)
                             .arg(correctionTable(k)));
}

}  // namespace

QString correctionTable(CorrectionKind kind) {
    return isCarga(kind) ? QStringLiteral("lectura_carga") : QStringLiteral("lectura_descarga");
}

QString correctionDescription(CorrectionKind kind) {
    switch (kind) {
    case CorrectionKind::KgCarga: return QStringLiteral("modificacion de kilos reales");
    case CorrectionKind::KgDescarga: return QStringLiteral("modificacion de Kg Reales");
    case CorrectionKind::Cabezas: return QStringLiteral("modificacion de Cabezas");
    }
    return {};
}

QString normalizeCorrectionEntry(const QString& entry) {
    QString t = entry;
    if (t.contains(QLatin1Char('.')) && G().Separador_Decimal == QLatin1String(",")) t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

std::optional<double> readCorrectionEntry(const QString& entry, CorrectionKind kind, QString* message) {
    const std::optional<double> v = readTypedNumber(entry);
    const bool heads = kind == CorrectionKind::Cabezas;
    // isfinite refuses NaN and infinity. 12.5 passes as kilograms but not as heads, since floor
    // gives 12. Negative zero satisfies >= 0, so it is returned as plain 0.
    if (v && std::isfinite(*v) && *v >= 0 && (!heads || *v == std::floor(*v))) return *v == 0 ? 0.0 : *v;
    if (message)
        *message = heads ? QStringLiteral("Las cabezas deben ser un numero entero mayor o igual a 0")
                         : QStringLiteral("Los kilos reales deben ser un numero mayor o igual a 0");
    return std::nullopt;
}

void saveCorrection(db::Connection& conn, const Correction& c, const QString& usuario, const QDateTime& when) {
    db::runTransaction(conn, [&] {
        // The read proves that the line exists and gives its trip; the history's old value is
        // c.anterior, not the one read here.
        const std::optional<StoredLine> line = readLine(conn, c.kind, c.idMod);
        if (!line) lineGone(c.kind, c.idMod);
        writeLine(conn, c.kind, c.idMod, c.nuevo);
        appendHistory(conn, c.kind, c.idMod, c.anterior, c.nuevo, usuario, when);
        updateTripTotal(conn, c.kind, line->idViaje);
    });
}

std::vector<CompletedLine> completeWithSuggested(db::Connection& conn, CorrectionKind kind,
                                                 const std::vector<qint64>& ids, const QString& usuario,
                                                 const QDateTime& when) {
    // Lines hold no suggested heads, so this kind is refused before a transaction starts.
    if (kind == CorrectionKind::Cabezas) raise(err::InvalidProcedureCall);
    std::vector<CompletedLine> out;
    db::runTransaction(conn, [&] {
        // The list lives outside the callback, so each run has to start it empty.
        out.clear();
        std::vector<qint64> trips;
        QSet<qint64> seen;
        // An id given twice is written twice; its second history row has equal old and new values.
        for (const qint64 id : ids) {
            const std::optional<StoredLine> line = readLine(conn, kind, id);
            if (!line) continue;
            // The whole kilograms the views show for the suggested ones.
            const double sugerido = roundHalfAway(line->kgSug, 0) + 0.0;
            // Halves round away from zero, so 250.5 is written as 251; the added 0.0 turns a
            // negative zero into 0.
            writeLine(conn, kind, id, sugerido);
            appendHistory(conn, kind, id, line->actual, sugerido, usuario, when);
            out.push_back({id, line->actual, sugerido});
            if (!seen.contains(line->idViaje)) {
                seen.insert(line->idViaje);
                trips.push_back(line->idViaje);
            }
        }
        // Run after all lines are written, so three lines of one trip cost one update that sees
        // all three values.
        for (const qint64 t : trips) updateTripTotal(conn, kind, t);
    });
    return out;
}

}  // namespace pellavo::audit

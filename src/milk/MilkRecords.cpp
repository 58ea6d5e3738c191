/*
 * Turns the texts of an entry grid into rows of Produccion_Lactea and Detalle_Produccion_Lactea,
 * and back. A save checks the texts first, then writes the header, clears the milking's lines and
 * inserts those with a figure, so a change replaces its lines instead of matching them. Saving,
 * totals and averages read figures through cellNumber and so agree on what a text is worth. Herd
 * ids are texts compared and sorted by numeric value, in memory rather than in SQL. Work inside
 * runTransaction can run more than once, so its lambdas reset what they share with the enclosing
 * function.
 */
#include "milk/MilkRecords.h"

#include <QtCore/QHash>
#include <algorithm>

#include "core/db/Connection.h"
#include "core/vb/Format.h"

namespace pellavo::milk {

namespace {

// Herd ids are texts holding numbers: "7" and "07" are one herd.
QString herdKey(const QString& id) {
    // The prefix keeps numbers and texts apart, and 17 digits are enough to tell two different
    // doubles apart: "07" and "7.0" both become "n:7", while "A7" becomes "t:A7".
    bool ok = false;
    const QString t = id.trimmed();
    const double n = t.toDouble(&ok);
    return ok ? QStringLiteral("n:") + QString::number(n, 'g', 17) : QStringLiteral("t:") + t;
}

// An id that is not a number counts as 0, so it comes before the herds numbered from 1.
double herdOrder(const QString& id) {
    bool ok = false;
    const double n = id.trimmed().toDouble(&ok);
    return ok ? n : 0;
}

// The sort has to be stable: ids of equal value, such as "7" and "07" or two that are not numbers,
// keep the order they had.
void sortByHerd(std::vector<MilkingLine>& lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const MilkingLine& a, const MilkingLine& b) {
        return herdOrder(a.herdId) < herdOrder(b.herdId);
    });
}

// A blank cell becomes a typed null, so a figure that was not entered stays distinct from an
// entered 0 in the table.
QVariant cellValue(const QString& text) {
    if (text.trimmed().isEmpty()) return QVariant(QMetaType(QMetaType::LongLong));
    return cellNumber(text);
}

}  // namespace

// Decimals go to the nearest whole number, so 12.6 gives 13. The result does not tell a blank cell
// from an entered 0; callers that need the difference test the text first.
qint64 cellNumber(const QString& text) {
    const auto n = readTypedNumber(text, TypedPoint::AsLocale);
    if (!n) return 0;
    return qRound64(*n);
}

SaveResult saveMilking(db::Connection& c, const Milking& m, const QString& user) {
    SaveResult r;
    if (m.shift.isEmpty()) return {SaveOutcome::NoShift, 0, kNoShift};
    // An entered "0" counts as a figure here; only blank cells do not.
    const bool anyFigure = std::any_of(m.lines.begin(), m.lines.end(), [](const MilkingLine& l) {
        return !l.heads.trimmed().isEmpty() || !l.litres.trimmed().isEmpty();
    });
    if (!anyFigure) return {SaveOutcome::NoFigure, 0, kNoFigure};

    const QVariant fecha = QDateTime(m.date, QTime(0, 0));
    // The header's totals come from the footer texts, not from adding up the lines, so the caller
    // must have brought the footer up to date.
    const qint64 heads = cellNumber(m.totalHeads), litres = cellNumber(m.totalLitres);
    qint64 id = m.id;
    bool missing = false;
    // Another desk's lock runs the save again whole.
    db::runTransaction(c, [&] {
        // An earlier attempt may have left the id of a rolled-back insert here; without the reset
        // the next attempt would take the update path and report the milking as missing.
        id = m.id;
        missing = false;
        if (id == 0) {
            id = insertMilkingHeader(c, m.date, user, m.shift, heads, litres);
        } else {
            auto rs = c.open(QStringLiteral("select Actualizado, Proceso from Produccion_Lactea where Id = ?"), {id});
            if (rs->eof()) {
                missing = true;  // nothing written: the empty transaction ends
                return;
            }
            // A null Actualizado reads as false, so such a row keeps the Proceso it has.
            const bool actualizado = CBool(rs->value(0).isNull() ? QVariant(false) : rs->value(0));
            const QString proceso = actualizado ? QStringLiteral("MODIFICAR") : rs->value(1).toString();
            // The recordset is let go before the same row is updated.
            rs.reset();
            c.execute(QStringLiteral("update Produccion_Lactea set Fecha = ?, Usuario = ?, Turno = ?, Total_Cabezas = ?, "
                                     "Total_Litros = ?, Actualizado = ?, Proceso = ? where Id = ?"),
                      {fecha, user, m.shift, heads, litres, false, proceso, id});
        }
        c.execute(QStringLiteral("delete from Detalle_Produccion_Lactea where Id = ?"), {id});
        for (const MilkingLine& l : m.lines) {
            if (l.heads.trimmed().isEmpty() && l.litres.trimmed().isEmpty()) continue;
            // A line with 40 heads and blank litres is stored as 40 and null.
            insertMilkingLine(c, id, l.herdId, cellValue(l.heads), cellValue(l.litres));
        }
    });
    if (missing) return {SaveOutcome::Missing, id, kMissingMilking};
    r.id = id;
    return r;
}

qint64 insertMilkingHeader(db::Connection& c, const QDate& date, const QString& user, const QString& shift,
                           qint64 heads, qint64 litres) {
    c.execute(QStringLiteral("insert into Produccion_Lactea (Fecha, Usuario, Turno, Total_Cabezas, Total_Litros, "
                             "Actualizado, Proceso) values (?, ?, ?, ?, ?, ?, ?)"),
              {QDateTime(date, QTime(0, 0)), user, shift, heads, litres, false, QStringLiteral("AGREGAR")});
    qint64 id = c.lastInsertId();
    // A zero is taken as no id reported; the highest Id then stands for the row just inserted, so
    // the call belongs in the same transaction as the rest of the milking.
    if (id == 0) id = c.scalar(QStringLiteral("select max(Id) from Produccion_Lactea")).toLongLong();
    return id;
}

void insertMilkingLine(db::Connection& c, qint64 id, const QString& herdId, const QVariant& heads,
                       const QVariant& litres) {
    c.execute(QStringLiteral("insert into Detalle_Produccion_Lactea (Id, Rodeo, Cabezas, Litros) values (?, ?, ?, ?)"),
              {id, herdId, heads, litres});
}

int deleteMilkings(db::Connection& c, const QList<qint64>& ids, bool autoSync) {
    int marked = 0;
    db::runTransaction(c, [&] {
        marked = 0;
        for (qint64 id : ids) {
            const QVariant remoto = c.scalar(QStringLiteral("select Id_Remoto from Produccion_Lactea where Id = ?"), {id});
            if (autoSync && !remoto.isNull() && remoto.toLongLong() != 0) {
                c.execute(QStringLiteral("update Produccion_Lactea set Actualizado = ?, Proceso = 'ELIMINAR' where Id = ?"),
                          {false, id});
                ++marked;
            } else {
                // The lines go before the header they refer to by Id.
                c.execute(QStringLiteral("delete from Detalle_Produccion_Lactea where Id = ?"), {id});
                c.execute(QStringLiteral("delete from Produccion_Lactea where Id = ?"), {id});
            }
        }
    });
    return marked;
}

std::vector<MilkingLine> milkHerds(db::Connection& c, int activityId) {
    std::vector<MilkingLine> out;
    QString sql = QStringLiteral("select id, descripcion, actividad from rodeos where produce <> 0");
    db::Params p;
    if (activityId != 0) {
        sql += QStringLiteral(" and actividad = ?");
        p.push_back(activityId);
    }
    auto rs = c.open(sql, p);
    for (; !rs->eof(); rs->moveNext())
        out.push_back({rs->value(0).toString(), rs->value(1).toString(), rs->value(2).toInt(), {}, {}});
    // Sorting by value puts herd "10" after herd "9", which a text order in the query would
    // reverse.
    sortByHerd(out);
    return out;
}

bool loadMilking(db::Connection& c, qint64 id, Milking& out) {
    auto h = c.open(QStringLiteral("select Fecha, Turno, Total_Cabezas, Total_Litros from Produccion_Lactea where Id = ?"),
                    {id});
    if (h->eof()) return false;
    // The caller's milking is replaced only once the header is found; when the result is false it
    // keeps what it held.
    out = Milking{};
    out.id = id;
    out.date = h->value(0).toDate();
    out.shift = h->value(1).toString();
    out.totalHeads = Format(h->value(2), QStringLiteral("#,##0"));
    out.totalLitres = Format(h->value(3), QStringLiteral("#,##0"));
    h.reset();

    QHash<QString, MilkingLine> herds;
    auto r = c.open(QStringLiteral("select id, descripcion, actividad from rodeos"));
    for (; !r->eof(); r->moveNext()) {
        const QString key = herdKey(r->value(0).toString());
        // When two ids have the same numeric value, the first one read is kept.
        if (!herds.contains(key))
            herds.insert(key, {r->value(0).toString(), r->value(1).toString(), r->value(2).toInt(), {}, {}});
    }
    r.reset();
    auto d = c.open(QStringLiteral("select Rodeo, Cabezas, Litros from Detalle_Produccion_Lactea where Id = ?"), {id});
    for (; !d->eof(); d->moveNext()) {
        auto it = herds.constFind(herdKey(d->value(0).toString()));
        if (it == herds.constEnd()) continue;  // the herd was removed
        // The copy carries the id as rodeos writes it: a line stored under "07" comes out as "7"
        // when that is the herd's own id.
        MilkingLine l = *it;
        l.heads = d->value(1).isNull() ? QString() : d->value(1).toString();
        l.litres = d->value(2).isNull() ? QString() : d->value(2).toString();
        out.lines.push_back(l);
    }
    sortByHerd(out.lines);
    return true;
}

Totals sumLines(const std::vector<MilkingLine>& lines) {
    Totals t;
    for (const MilkingLine& l : lines) {
        t.heads += cellNumber(l.heads);
        t.litres += cellNumber(l.litres);
    }
    t.headsText = Format(double(t.heads), QStringLiteral("#,##0"));
    t.litresText = Format(double(t.litres), QStringLiteral("#,##0"));
    // Total litres over total heads, not a mean of the lines' averages: 10 heads with 200 litres
    // and 30 with 900 give 1100 / 40 = 27.5, not 25.
    t.averageText = Format(t.heads > 0 ? double(t.litres) / double(t.heads) : 0.0, QStringLiteral("#,##0.0"));
    return t;
}

// Meant for keyboard input, not for text already formatted: where "," is the decimal mark, "1.600"
// is read here as 1.6 and becomes "2", while cellNumber reads it as 1600.
QString typedFigure(const QString& typed) {
    const auto n = readTypedNumber(toLocaleDecimal(typed));
    return Format(n ? *n : 0.0, QStringLiteral("#,##0"));
}

QString lineAverage(const QString& heads, const QString& litres) {
    if (heads.trimmed().isEmpty() || litres.trimmed().isEmpty()) return Format(0.0, QStringLiteral("#,##0.0"));
    // Both cells are made whole before the division: 40 heads and 1000 litres give 25.0.
    const qint64 h = cellNumber(heads), l = cellNumber(litres);
    return Format(h > 0 ? double(l) / double(h) : 0.0, QStringLiteral("#,##0.0"));
}

}  // namespace pellavo::milk

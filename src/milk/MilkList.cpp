/*
 * Builds the milking list as a tree of days (one per date and activity), herds and milkings, with
 * footer totals. The herds that pass the filters are loaded first; the detail lines are then
 * filtered by date, user and shift in SQL and matched to those herds in memory through
 * herdKeyMilkList. A final pass over the sorted tree works out the figures: heads are averaged
 * over a herd's lines of the day, while litres are summed.
 */
#include "milk/MilkList.h"

#include <QtCore/QHash>
#include <QtCore/QVariant>
#include <algorithm>
#include <cmath>
#include <map>

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::milk {

namespace {

// order is the id as a number, for sorting, and 0 when the id is not numeric.
struct Herd {
    QString id, description;
    int activity = 0;
    bool produce = false;
    double order = 0;
};

// Herd ids are texts holding numbers.
bool herdNumber(const QString& id, double& n) {
    bool ok = false;
    n = id.trimmed().toDouble(&ok);
    return ok;
}
// Gives different spellings of one number the same key: "7", " 07" and "7.0" all become "n:7",
// while "A1" becomes "t:A1". Seventeen digits keep distinct doubles apart.
QString herdKeyMilkList(const QString& id) {
    double n = 0;
    return herdNumber(id, n) ? QStringLiteral("n:") + QString::number(n, 'g', 17)
                             : QStringLiteral("t:") + id.trimmed();
}

// Zero heads give 0.0 instead of a division by zero.
QString perHead(double litres, double heads) {
    return Format(heads > 0 ? litres / heads : 0.0, QStringLiteral("#,##0.0"));
}

// heads and litres stay QVariant so that a null can still be told from a zero when averaging.
struct Line {
    qint64 id;
    QDate date;
    QString shift, user;
    bool updated;
    QVariant heads, litres;
};

}  // namespace

qint64 roundHalfEven(double v) { return static_cast<qint64>(std::nearbyint(v)); }

// Returns false only for a reversed range with the date filter on; list has already been emptied
// by then. Database errors are raised.
bool loadMilkingList(db::Connection& c, const ListFilters& f, MilkingList& list, QString* refusal) {
    list = MilkingList{};
    if (f.byDate && f.to < f.from) {
        if (refusal) *refusal = kBadRange;
        return false;
    }

    QHash<int, QString> activities;
    {
        auto rs = c.open(QStringLiteral("select id, descripcion from actividad"));
        for (; !rs->eof(); rs->moveNext()) activities.insert(rs->value(0).toInt(), rs->value(1).toString());
    }
    const bool actFilter = f.byActivity && f.activity != kAllActivities;
    QHash<QString, Herd> herds;
    {
        auto rs = c.open(QStringLiteral("select id, descripcion, actividad, produce from rodeos"));
        for (; !rs->eof(); rs->moveNext()) {
            Herd h{rs->value(0).toString(), rs->value(1).toString(), rs->value(2).toInt(), rs->value(3).toInt() != 0, 0};
            herdNumber(h.id, h.order);
            const QString key = herdKeyMilkList(h.id);
            // The first herd kept under a key wins. Herds dropped by the tests below take their
            // detail lines with them, since a line without a herd in this map is skipped.
            if (herds.contains(key)) continue;
            if (!activities.contains(h.activity)) continue;  // joined with actividad
            if (f.productiveOnly && !h.produce) continue;
            if (actFilter && activities.value(h.activity) != f.activity) continue;
            herds.insert(key, h);
        }
    }

    QString sql = QStringLiteral(
        "select p.Id, p.Fecha, p.Turno, p.Usuario, p.Actualizado, d.Rodeo, d.Cabezas, d.Litros "
        "from Produccion_Lactea p inner join Detalle_Produccion_Lactea d on p.Id = d.Id where 1 = 1");
    db::Params params;
    if (f.byDate) {
        sql += QStringLiteral(" and p.Fecha >= ? and p.Fecha < ?");
        // The end is midnight after the last day, excluded, so milkings at any time of that day
        // are included.
        params << QDateTime(f.from, QTime(0, 0)) << QDateTime(f.to.addDays(1), QTime(0, 0));
    }
    if (f.byUser) {
        sql += QStringLiteral(" and p.Usuario = ?");
        params << f.user;
    }
    if (f.byShift) {
        sql += QStringLiteral(" and p.Turno = ?");
        params << f.shift;
    }
    sql += QStringLiteral(" order by p.Fecha, p.Id");

    // (date, activity) -> herd key -> lines
    std::map<std::pair<QDate, int>, std::map<std::pair<double, QString>, std::vector<Line>>> tree;
    {
        auto rs = c.open(sql, params);
        // The lines repeat a few herd ids: each id text is matched once.
        QHash<QString, const Herd*> byText;
        for (; !rs->eof(); rs->moveNext()) {
            const QString raw = rs->value(5).toString();
            auto known = byText.constFind(raw);
            if (known == byText.constEnd()) {
                auto h = herds.constFind(herdKeyMilkList(raw));
                // Unknown ids are remembered as nullptr. The pointers lead into herds, which must
                // not change while the lines are read.
                known = byText.insert(raw, h == herds.constEnd() ? nullptr : &*h);
            }
            if (!*known) continue;
            const Herd* it = *known;
            Line l{rs->value(0).toLongLong(), rs->value(1).toDate(),   rs->value(2).toString(), rs->value(3).toString(),
                   rs->value(4).toInt() != 0, rs->value(6),           rs->value(7)};
            // Keying by number first puts herd 2 before herd 10; the id text separates herds with
            // equal order.
            tree[{l.date, it->activity}][{it->order, it->id}].push_back(l);
        }
    }

    double headDays = 0, totalLitres = 0;
    for (auto& [dayKey, herdLines] : tree) {
        ListDay day;
        day.date = dayKey.first;
        day.activityId = dayKey.second;
        day.activity = activities.value(day.activityId);
        double herdLitres = 0;
        for (auto& [herdKeyPair, lines] : herdLines) {
            const Herd& h = herds[herdKeyMilkList(herdKeyPair.second)];
            ListHerd lh;
            lh.herdId = h.id;
            lh.description = h.description;
            double headsSum = 0, litresSum = 0;
            int headsCount = 0;
            // milkings of the herd, in id order
            std::map<qint64, ListMilking> milkings;
            for (const Line& l : lines) {
                // Null heads stay out of the average: 10, null and 20 give 15, not 10.
                if (!l.heads.isNull()) {
                    headsSum += l.heads.toDouble();
                    ++headsCount;
                }
                litresSum += l.litres.toDouble();
                ListMilking& m = milkings[l.id];
                m.id = l.id;
                m.shift = l.shift;
                m.user = l.user;
                m.updated = l.updated;
                m.heads += l.heads.toLongLong();
                m.litres += l.litres.toLongLong();
            }
            const double avg = headsCount ? headsSum / headsCount : 0;
            // Lines of 100 and 101 heads average 100.5 and show 100; with 2010 litres the herd's
            // average is 2010 / 100 = 20.1.
            lh.heads = roundHalfEven(avg);
            lh.litres = static_cast<qint64>(litresSum);
            lh.average = perHead(litresSum, lh.heads > 0 ? double(lh.heads) : 0);
            for (auto& [id, m] : milkings) {
                m.average = perHead(double(m.litres), double(m.heads));
                lh.milkings.push_back(m);
            }
            // The day's heads are rounded after each herd, so 10.5 and 10.5 give 10, then 20,
            // while headDays keeps the unrounded 21 for the footer.
            day.heads = roundHalfEven(double(day.heads) + avg);
            herdLitres += litresSum;
            headDays += avg;
            day.litres += lh.litres;
            day.herds.push_back(std::move(lh));
        }
        day.average = perHead(herdLitres, double(day.heads));
        totalLitres += double(day.litres);
        list.days.push_back(std::move(day));
    }

    // The footer's heads are per day of the pickers' range, whether or not
    // the list is filtered by it; a range that ends before it starts has no
    // days to divide by.
    const qint64 days = f.from.daysTo(f.to) + 1;
    if (days <= 0) raise(err::DivisionByZero);
    // 100 heads on each of 3 days make 300 head-days, and 300 / 3 shows 100. The average below
    // divides by head-days instead: 6000 litres / 300 = 20.0.
    list.totalHeads = Format(headDays / double(days), QStringLiteral("#,##0"));
    list.totalLitres = Format(totalLitres, QStringLiteral("#,##0"));
    list.totalAverage = perHead(totalLitres, headDays);
    return true;
}

}  // namespace pellavo::milk

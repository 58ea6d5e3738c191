// The milking list as data: for each milking date and activity, the herds of
// that activity and under each herd the milkings that recorded it, with
// heads, litres and litres per head at every level and the footer totals.
// Read with one query over the milkings' lines; herd ids are matched with
// rodeos as numbers in memory ("07" is herd 7) and the tree built here.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::milk {

inline const QString kAllActivities = QStringLiteral("Todas");
inline const QString kBadRange = QStringLiteral("La fecha Hasta no puede ser anterior a la fecha Desde");
inline const QString kBadRangeTitle = QStringLiteral("Listado de Ordeñes");

struct ListFilters {
    bool byDate = true;
    QDate from, to;
    bool byUser = false;
    QString user;
    bool byShift = false;
    QString shift;
    bool byActivity = false;
    QString activity;  // description; "Todas" lifts the filter
    bool productiveOnly = true;
};

struct ListMilking {
    qint64 id = 0;
    QString shift, user;
    bool updated = false;
    qint64 heads = 0, litres = 0;
    QString average;  // "#,##0.0"
};

struct ListHerd {
    QString herdId, description;
    qint64 heads = 0;  // the day's average heads per milking, whole
    qint64 litres = 0;
    QString average;
    std::vector<ListMilking> milkings;
};

struct ListDay {
    QDate date;
    int activityId = 0;
    QString activity;
    qint64 heads = 0;   // running whole total of the herds' averages
    qint64 litres = 0;  // the lines' litres
    QString average;    // herd litres / heads
    std::vector<ListHerd> herds;
};

struct MilkingList {
    std::vector<ListDay> days;  // ascending date, then activity
    QString totalHeads, totalLitres, totalAverage;
};

// VB's rounding to a whole number: halves to the even one.
qint64 roundHalfEven(double v);

// Refuses a "Hasta" before "Desde" with "Por Fechas" ticked (kBadRange);
// else fills list. The footer's heads are the head-days divided by the days
// from "Desde" to "Hasta", with "Por Fechas" ticked or not; with it unticked
// and "Hasta" before "Desde" there are none, and once the lines are read the
// load raises error 11 (division by zero).
bool loadMilkingList(db::Connection& conn, const ListFilters& filters, MilkingList& list, QString* refusal = nullptr);

}  // namespace pellavo::milk

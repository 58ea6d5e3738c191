// Report texts of exactly a given length, each of a kind whose preparing
// once took more than its length's share of work, time or memory: the
// table the size test (ReportTextGrowthTest) and the benchmark
// (ReportSqlBench) read, one row a kind. Every text reads the table grande
// (id, kilos, nombre) or nothing.
#pragma once
#include <QtCore/QString>
#include <vector>

#include "LongTexts.h"

namespace pellavo::test {

// The engines a kind is read on.
enum ReportEngines : unsigned { OnFile = 1, OnServer = 2, OnBoth = OnFile | OnServer };

struct ReportTextKind {
    const char* name;  // a word or two, for the tests' and the benchmark's names
    unsigned engines;  // ReportEngines
    QString (*text)(qsizetype chars);  // a text of exactly `chars` characters
};

namespace textkinds {

// `sql` made exactly `chars` long with blanks after it (or cut, for a
// length below what the kind needs).
inline QString exactly(QString sql, qsizetype chars) {
    if (sql.size() < chars) sql += QString(chars - sql.size(), u' ');
    sql.truncate(chars);
    return sql;
}

// Derived tables nested as deep as the text goes, each adding to the
// kilos of the one inside it: each SELECT's columns asked of the engine
// with its FROM clause, which holds every SELECT inside it.
inline QString nestedDerivedTables(qsizetype chars) {
    return exactly(longtexts::nested(chars, QStringLiteral("select kilos+1 as x from ("),
                                     QStringLiteral("select kilos+1 as kilos from ("),
                                     QStringLiteral("select kilos from grande"), QStringLiteral(") as t"),
                                     QStringLiteral(") as t")),
                   chars);
}

// Fifteen SELECTs nested in one another's FROM clauses, the innermost of
// one long select list (of arithmetic, which every rewrite reads): the
// columns of each of the fourteen around it are asked of the engine with a
// FROM clause holding that list.
inline QString fifteenSelects(qsizetype chars) {
    QString before, after;
    for (int level = 0; level < 14; ++level) {
        before += QStringLiteral("select k + 1 as k from (");
        after += QStringLiteral(") as t%1").arg(level);
    }
    QString list = before + QStringLiteral("select kilos + 1 as k");
    const QString end = QStringLiteral(" from grande") + after;
    for (int item = 0;; ++item) {
        const QString next = QStringLiteral(", (kilos + %1) * (kilos - kilos * 2)").arg(item);
        if (list.size() + next.size() + end.size() > chars) break;
        list += next;
    }
    return exactly(list + end, chars);
}

inline QString nestedFormat(qsizetype chars) { return exactly(longText(LongText::NestedFormat, chars), chars); }

inline QString daysTaken(qsizetype chars) { return exactly(longText(LongText::DateDays, chars), chars); }

}  // namespace textkinds

inline const std::vector<ReportTextKind>& reportTextKinds() {
    static const std::vector<ReportTextKind> kinds = {
        {"DerivedTablesWithDates", OnServer, textkinds::nestedDerivedTables},
        {"FifteenSelectsOverOneList", OnBoth, textkinds::fifteenSelects},
        {"FormatInsideFormat", OnServer, textkinds::nestedFormat},
        {"DaysTakenFromADate", OnServer, textkinds::daysTaken},
    };
    return kinds;
}

}  // namespace pellavo::test

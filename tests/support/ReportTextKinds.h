// Report texts of exactly a given length, each of a kind whose preparing
// once took more than its length's share of work, time, memory or what it
// charged: the table the size test (ReportTextGrowthTest) and the benchmark
// (ReportSqlBench) read, one row a kind. Every text reads the table grande
// (id, kilos, nombre) or nothing.
#pragma once
#include <QtCore/QString>
#include <vector>

#include "LongTexts.h"

namespace pellavo::test {

// What becomes of a kind's text on an engine when it is rewritten: a
// statement prepared for the engine, or refused as writing more than the
// text's share or asking the engine more than the asks' share (Either: one
// or the other); 0: not read on that engine.
enum ReportTextOutcome : unsigned { Prepared = 1, TooBig = 2, Either = Prepared | TooBig };

struct ReportTextKind {
    const char* name;  // a word or two, for the tests' and the benchmark's names
    unsigned onFile, onServer;  // ReportTextOutcome on each engine, 0: not read there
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

// Items holding sums of a Currency column each inside the one before,
// none named: each item's text its name, the names inside each other.
inline QString nestedCurrencySums(qsizetype chars) {
    return exactly(longtexts::nested(chars, {}, QStringLiteral("select ("), QStringLiteral("select sum(kilos) from grande"),
                                     QStringLiteral(") from grande"), {}),
                   chars);
}

// Many items each holding a sum three selects deep.
inline QString threeDeepSums(qsizetype chars) {
    return exactly(longtexts::filled(chars, QStringLiteral("select 1"),
                                     QStringLiteral(", (select (select sum(kilos) from grande) from grande)"),
                                     QStringLiteral(" from grande")),
                   chars);
}

// A converted call inside itself: its argument written into its template
// at each level.
inline QString nestedSgn(qsizetype chars) {
    return exactly(longtexts::nested(chars, QStringLiteral("select "), QStringLiteral("Sgn("), QStringLiteral("kilos"),
                                     QStringLiteral(")"), QStringLiteral(" as x from grande")),
                   chars);
}

// Templates that write their argument several times, inside each other.
inline QString nestedConversions(qsizetype chars) {
    return exactly(longtexts::nested(chars, QStringLiteral("select "), QStringLiteral("Log(Year(CDbl(Len(Sgn("),
                                     QStringLiteral("kilos"), QStringLiteral(")))))"), QStringLiteral(" as x from grande")),
                   chars);
}

// TOP 1 of many named items, with an ORDER BY of many terms naming none of
// them: each ORDER BY word looked for among the items' names.
inline QString topWithManyTerms(qsizetype chars) {
    QString items = QStringLiteral("select top 1 1 a0");
    for (int i = 1; items.size() < chars / 2; ++i) items += QStringLiteral(", 1 a%1").arg(i);
    return exactly(longtexts::filled(chars, items + QStringLiteral(" from grande order by id"), QStringLiteral(", id"), {}),
                   chars);
}

// Brackets inside each other, each followed by 499 ^: on the server each ^
// is written around its base.
inline QString caretsAtEachLevel(qsizetype chars) {
    return exactly(longtexts::nested(chars, QStringLiteral("select "), QStringLiteral("("), QStringLiteral("kilos"),
                                     QStringLiteral(")") + QStringLiteral("^1").repeated(499),
                                     QStringLiteral(" as x from grande")),
                   chars);
}

}  // namespace textkinds

inline const std::vector<ReportTextKind>& reportTextKinds() {
    using namespace textkinds;
    static const std::vector<ReportTextKind> kinds = {
        {"DerivedTablesWithDates", 0, TooBig, nestedDerivedTables},
        {"FifteenSelectsOverOneList", Prepared, Prepared, fifteenSelects},
        {"FormatInsideFormat", 0, TooBig, nestedFormat},
        {"DaysTakenFromADate", 0, Prepared, daysTaken},
        {"NestedCurrencySums", TooBig, 0, nestedCurrencySums},
        {"ManyThreeDeepSums", Prepared, 0, threeDeepSums},
        {"NestedSgn", Prepared, Prepared, nestedSgn},
        {"NestedConversions", Prepared, TooBig, nestedConversions},
        {"TopWithManyOrderByTerms", Prepared, Prepared, topWithManyTerms},
        {"CaretsAtEachLevel", Prepared, Prepared, caretsAtEachLevel},
    };
    return kinds;
}

}  // namespace pellavo::test

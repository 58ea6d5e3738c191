// The date rewrite of report SQL as a text pass: what it asks the engine,
// and what it costs on long and deeply nested texts. What the rewritten
// statements give on each engine is in ReportArithmeticTest.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/db/AccessDates.h"
#include "core/db/AccessSql.h"
#include "core/db/ReadOnly.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using namespace pellavo::db;

namespace {

// A probe answering for columns named fecha (any qualifier) as dates, and
// noting what it was asked.
struct FakeEngine {
    QStringList asked;
    static ColumnKind kindOf(const QString& column) {
        return column.endsWith(QLatin1String("fecha"), Qt::CaseInsensitive) ? ColumnKind::Date : ColumnKind::Other;
    }
    ColumnsProbe probe() {
        return [this](const QString& text) {
            asked << text;
            // The server's SELECTs asked together: each column named anew.
            if (text.contains(QLatin1String(" AS pellavo_c"))) {
                std::vector<ColumnKind> dates;
                const QStringList pieces = text.split(QStringLiteral(" AS pellavo_c"));
                for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
                    dates.push_back(kindOf(pieces[i]));
                return dates;
            }
            // The rewrite writes SELECT in capitals after the WITH clause.
            const QString rest = text.mid(text.lastIndexOf(QLatin1String("SELECT ")) + 7);
            const qsizetype from = rest.indexOf(QLatin1String(" from "), 0, Qt::CaseInsensitive);
            std::vector<ColumnKind> dates;
            if (from < 0) return dates;
            for (const QString& c : rest.left(from).split(QStringLiteral(", ")))
                dates.push_back(kindOf(c));
            return dates;
        };
    }
};

const Engine kEngines[] = {Engine::Sqlite, Engine::MySql};

}  // namespace

// Each SELECT's columns are asked about together, each once, with that
// SELECT's own FROM clause (after the statement's WITH clause); columns
// nothing counts with, table names and aliases are not asked about.
TEST(AccessDates, AsksTheEngineOncePerSelectWithItsFromClause) {
    for (Engine engine : kEngines) {
        FakeEngine e;
        rewriteAccessDates(
            QStringLiteral("with t as (select * from cargas) select c.fecha + 1 as d, kilos * 2, alimento, "
                           "(select max(x.fecha) from t x where x.id < c.id) - 1 from t c where c.fecha - 1 > "
                           "#01/01/2024# order by d + 1, C.FECHA + 1"),
            engine, e.probe());
        if (engine == Engine::MySql) {
            // On the server, each ask is a round trip: both SELECTs at once.
            ASSERT_EQ(e.asked.size(), 1) << e.asked.join(u'\n').toStdString();
            EXPECT_EQ(e.asked[0].toStdString(),
                      "with t as (select * from cargas) SELECT * FROM (SELECT c.fecha AS pellavo_c0, kilos AS "
                      "pellavo_c1 from t c ) AS pellavo_s1, (SELECT x.fecha AS pellavo_c0 from t x ) AS pellavo_s2");
            continue;
        }
        ASSERT_EQ(e.asked.size(), 2) << e.asked.join(u'\n').toStdString();
        EXPECT_EQ(e.asked[0].toStdString(),
                  "with t as (select * from cargas) SELECT c.fecha, kilos from t c ");
        EXPECT_EQ(e.asked[1].toStdString(), "with t as (select * from cargas) SELECT x.fecha from t x ");
    }
    // Nothing to count with: nothing asked.
    FakeEngine e;
    const QString plain = QStringLiteral("select fecha, alimento from cargas where fecha > #01/01/2024#");
    EXPECT_EQ(rewriteAccessDates(plain, Engine::Sqlite, e.probe()), plain);
    EXPECT_TRUE(e.asked.isEmpty());
}

// On the server a Format of a column it holds as a date writes the date
// with no reading of each value's text as a day number (a regular
// expression on every row); a text column still gets that reading.
TEST(AccessDates, TheServerFormatsADateColumnAsADate) {
    FakeEngine e;
    const QString typed = QStringLiteral("select Format(fecha, 'dd/mm/yyyy'), Format(alimento, 'dd/mm/yyyy') from cargas");
    const QString out = rewriteAccessSql(rewriteAccessDates(typed, Engine::MySql, e.probe()), Engine::MySql);
    EXPECT_EQ(out.count(QLatin1String("REGEXP"), Qt::CaseInsensitive), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("DATE_FORMAT((CAST((fecha) AS DATETIME))"))) << out.toStdString();
}

// A report's drill-down reads differ in their values only: the engine is
// asked about their columns once.
TEST(AccessDates, DrillDownReadsAskOnce) {
    FakeEngine e;
    AccessSqlMemo memo(Engine::MySql);
    memo.countDates(e.probe());
    for (int day = 1; day <= 31; ++day)
        memo.rewrite(QStringLiteral("select fecha + 1, kilos from cargas where dia = %1").arg(day));
    EXPECT_EQ(e.asked.size(), 1);
}

// Each operand is written once, whatever the nesting: the text grows with
// the typed one (a date in a date in a date …, joined with & at each
// level), and a text nested deeper than any stack would take is read
// without recursion.
TEST(AccessDates, TheRewriteGrowsWithTheTextAndNeedsNoStack) {
    for (Engine engine : kEngines) {
        FakeEngine e;
        QString nested = QStringLiteral("fecha");
        for (int i = 0; i < 2000; ++i) nested = QStringLiteral("(DateValue(%1 & '') - 1)").arg(nested);
        const QString typed = QStringLiteral("select ") + nested + QStringLiteral(" from cargas");
        const QString out = rewriteAccessDates(typed, engine, e.probe());
        EXPECT_LT(out.size(), 12 * typed.size());
        EXPECT_GT(out.size(), typed.size());

        const QString deep = QStringLiteral("select ") + QString(200000, u'(') + QStringLiteral("fecha + 1") +
                             QString(200000, u')') + QStringLiteral(" & '' from cargas");
        EXPECT_GT(rewriteAccessDates(deep, engine, e.probe()).size(), deep.size());
    }
}

// A text asking about columns in more SELECTs than the bound is refused,
// never read with its dates untold.
TEST(AccessDates, ManySelectsToAskAboutAreRefused) {
    QStringList parts;
    for (int i = 0; i < 100; ++i) parts << QStringLiteral("(select max(fecha) - %1 from cargas)").arg(i);
    const QString sql = QStringLiteral("select ") + parts.join(QStringLiteral(", "));
    FakeEngine e;
    const VbError error = test::errorOf([&] { rewriteAccessDates(sql, Engine::Sqlite, e.probe()); });
    EXPECT_EQ(error.number(), err::ReadOnlyRefused);
    EXPECT_EQ(error.description(), dateColumnsRefusedText());
}

/*
 * Checks the rewriting of SQL text in which sum() over a Currency column becomes currency_sum().
 * The rewriter asks for column types through a callback, and a fake one here answers from the
 * column's name alone and records each probe. A table of queries checks the rewritten text, the
 * recorded probes then show what was asked, and a callback without answers comes last.
 */
#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>

#include "core/db/CurrencySums.h"

using namespace pellavo::db;

// Which sums are of Currency columns is asked by preparing their columns
// under the SELECT's own FROM clause; the calls are renamed and an item
// without a name of its own keeps the one it had.
TEST(CurrencySums, RenamesTheSumsOfCurrencyColumnsKeepingTheirNames) {
    QStringList probes;
    // Columns named total are Currency here.
    const DeclaredTypes types = [&](const QString& probe) {
        probes << probe;
        // SELECT is matched in capitals only, so in "with x as (select total from m) SELECT total
        // from x" the inner select is skipped and the probe's own list is captured.
        const auto m = QRegularExpression(QStringLiteral("SELECT (.*?) (from|FROM) ")).match(probe);
        QStringList out;
        if (!m.hasMatch()) return out;
        // One type is returned for each column, in order: "m.Total" gives CURRENCY and "kilos"
        // gives DOUBLE.
        for (const QString& c : m.captured(1).split(QStringLiteral(", ")))
            out << (c.endsWith(QLatin1String("total"), Qt::CaseInsensitive) ? QStringLiteral("CURRENCY")
                                                                               : QStringLiteral("DOUBLE"));
        return out;
    };
    struct Case {
        const char* in;
        const char* out;
    };
    // Calls in having and order by are renamed without an AS, and so are items that already have
    // an alias, such as t or x.
    const Case cases[] = {
        {"select sum(total), SUM( kilos ) from m", "select currency_sum(total) AS \"sum(total)\", SUM( kilos ) from m"},
        {"select m.id, Sum(m.Total) as t from m group by m.id having sum(m.total) > 5 order by sum(total)",
         "select m.id, currency_sum(m.Total) as t from m group by m.id having currency_sum(m.total) > 5 order by "
         "currency_sum(total)"},
        {"select Nz(sum(total), 0) * 2 x, sum(total) over (partition by id) from m",
         "select Nz(currency_sum(total), 0) * 2 x, currency_sum(total) over (partition by id) AS \"sum(total) over "
         "(partition by id)\" from m"},
        {"select (select sum(total) from d where d.id = m.id) from m",
         "select (select currency_sum(total) AS \"sum(total)\" from d where d.id = m.id) "
         "AS \"(select sum(total) from d where d.id = m.id)\" from m"},
        {"with x as (select total from m) select sum(total) from x",
         "with x as (select total from m) select currency_sum(total) AS \"sum(total)\" from x"},
        {"select sum(total) from m union all select sum(kilos) from n",
         "select currency_sum(total) AS \"sum(total)\" from m union all select sum(kilos) from n"},
        // Distinct values, expressions, someone else's sum and no FROM stay.
        {"select sum(distinct total), sum(total * 2), t.sum(total), sum('total') from m",
         "select sum(distinct total), sum(total * 2), t.sum(total), sum('total') from m"},
        {"select sum(total)", "select sum(total)"},
    };
    for (const Case& c : cases) {
        probes.clear();
        EXPECT_EQ(exactCurrencySums(QString::fromUtf8(c.in), types).toStdString(), c.out) << c.in;
    }
    probes.clear();
    exactCurrencySums(QStringLiteral("select (select sum(total) from d where d.id = m.id) from m"), types);
    // The probe stops before the where, since d.id = m.id names a table outside the subquery's own
    // from.
    EXPECT_EQ(probes, QStringList{QStringLiteral("SELECT total from d")});
    // The with clause has to go along, as x exists only there. The list was not cleared, so the
    // newest probe is the last one.
    exactCurrencySums(QStringLiteral("with x as (select total from m) select sum(total) from x where 1"), types);
    EXPECT_EQ(probes.last(), QStringLiteral("with x as (select total from m) SELECT total from x"));
    // A probe that does not prepare changes nothing.
    const DeclaredTypes unprepared = [](const QString&) { return QStringList(); };
    EXPECT_EQ(exactCurrencySums(QStringLiteral("select sum(total) from m"), unprepared),
              QStringLiteral("select sum(total) from m"));
}

// The date rewrite of report SQL as a text pass: what it asks the engine,
// and what it costs on long and deeply nested texts. What the rewritten
// statements give on each engine is in ReportArithmeticTest.
#include <gtest/gtest.h>

#include <string_view>

#include "TestSupport.h"
#include "core/db/AccessDates.h"
#include "core/db/AccessFunctions.h"
#include "core/db/AccessSql.h"
#include "core/db/CurrencySums.h"
#include "core/db/ReadOnly.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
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
    // What it answers for a column, by its name.
    ColumnKind (*kind)(const QString& column) = kindOf;
    ColumnsProbe probe() {
        return [this](const QString& text) {
            asked << text;
            // The server's SELECTs asked together: each column named anew.
            if (text.contains(QLatin1String(" AS pellavo_c"))) {
                std::vector<ColumnKind> dates;
                const QStringList pieces = text.split(QStringLiteral(" AS pellavo_c"));
                for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
                    dates.push_back(kind(pieces[i]));
                return dates;
            }
            // The rewrite writes SELECT in capitals after the WITH clause.
            const QString rest = text.mid(text.lastIndexOf(QLatin1String("SELECT ")) + 7);
            const qsizetype from = rest.indexOf(QLatin1String(" from "), 0, Qt::CaseInsensitive);
            std::vector<ColumnKind> dates;
            if (from < 0) return dates;
            for (const QString& c : rest.left(from).split(QStringLiteral(", ")))
                dates.push_back(kind(c));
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

// A call of a date function with a count of arguments Access does not
// take is refused before the engine is asked anything about the statement,
// also where the date rewrite would ask about the columns of a FROM clause
// holding that call.
TEST(AccessDates, AWrongCountIsRefusedBeforeTheEngineIsAsked) {
    const struct {
        const char* sql;
        const char* name;
        int count, takes;
    } cases[] = {
        {"select x + 1 from (select DateAdd('d', 1) as x from cargas) t", "DateAdd", 2, 3},
        {"select fecha + 1 from cargas where fecha > DateSerial(2024, 1)", "DateSerial", 2, 3},
    };
    for (Engine engine : kEngines)
        for (const auto& c : cases) {
            SCOPED_TRACE(c.sql);
            FakeEngine e;
            AccessSqlMemo memo(engine);
            memo.countDates(e.probe());
            try {
                memo.rewrite(QString::fromUtf8(c.sql));
                ADD_FAILURE() << "not refused";
            } catch (const VbError& error) {
                EXPECT_EQ(error.description(),
                          argumentCountRefusedText(QString::fromUtf8(c.name), c.count, c.takes, c.takes));
            }
            EXPECT_TRUE(e.asked.isEmpty()) << e.asked.join(u'\n').toStdString();
        }
}

// The answers kept with the texts are bounded with them: past the memo's
// bound the oldest go, and what is kept is not asked again.
TEST(AccessDates, TheAnswersKeptAreBoundedWithTheTexts) {
    constexpr qint64 kBound = 8 * 1024;
    FakeEngine e;
    AccessSqlMemo memo(Engine::MySql, kBound);
    memo.countDates(e.probe());
    const auto sql = [](int i) { return QStringLiteral("select fecha + 1, kilos from cargas%1 where dia = 1").arg(i); };
    for (int i = 0; i < 200; ++i) {
        memo.rewrite(sql(i));
        ASSERT_LE(memo.heldBytes(), kBound);
    }
    EXPECT_EQ(e.asked.size(), 200);
    memo.rewrite(sql(199).replace(QLatin1String("= 1"), QLatin1String("= 2")));
    EXPECT_EQ(e.asked.size(), 200);
    memo.rewrite(sql(0));
    EXPECT_EQ(e.asked.size(), 201);
}

// An ask is made of the statement's tokens and written for the engine by
// the rewrites after the date rewrite (a [name], a "text") before the engine
// reads it; its work is stepped in the statement's pass, under its clock
// and "Cancelar", while what the asks write is charged against their own
// bound, never the statement's: a longer FROM clause costs the statement
// nothing more.
TEST(AccessDates, AsksAreTheStatementsTokensWrittenForTheEngine) {
    const auto statement = [](const QString& more) {
        return QStringLiteral("select x.fecha + 1 from (select [fecha], \"a\" as n%1 from [cargas]) as x").arg(more);
    };
    for (Engine engine : kEngines) {
        SCOPED_TRACE(engine == Engine::MySql ? "MySQL" : "SQLite");
        qint64 written[2];
        for (int longer = 0; longer < 2; ++longer) {
            const QString sql = statement(longer ? QStringLiteral(", 1 as uno").repeated(50) : QString());
            TextPass pass(sql.size());
            sqltext::Statement st(sql, false, pass);
            QStringList asked;
            qint64 stepped = 0;
            rewriteAccessDates(st, engine, [&](const QString& text, TextPass& askPass) {
                asked << text;
                // Every character of the ask, the statement's parts copied
                // into it too, was charged to the asks as it was written.
                EXPECT_GE(askPass.written(), text.size());
                const qint64 before = pass.work();
                askPass.step(100);
                stepped += pass.work() - before;
                return std::vector<ColumnKind>{ColumnKind::Date};
            });
            ASSERT_EQ(asked.size(), 1) << qPrintable(asked.join(u'\n'));
            EXPECT_EQ(stepped, 100);
            written[longer] = pass.written();
            if (longer) continue;
            const QString from = engine == Engine::MySql
                                     ? QStringLiteral("from (select `fecha`, 'a' as n from `cargas`) as x")
                                     : QStringLiteral("from (select [fecha], 'a' as n from [cargas]) as x");
            EXPECT_EQ(asked[0], QStringLiteral("SELECT x.fecha ") + from) << qPrintable(asked[0]);
            EXPECT_TRUE(st.text().contains(engine == Engine::MySql ? QLatin1String("vbdate(") : QLatin1String("vbdateadd(")))
                << qPrintable(st.text());
        }
        EXPECT_EQ(written[0], written[1]);
    }
}

// A name two items take names the first of them, whatever its case, as it
// does for the engines: the date the first is.
TEST(AccessDates, ANameNamesTheFirstItemTakingIt) {
    for (Engine engine : kEngines) {
        SCOPED_TRACE(engine == Engine::MySql ? "MySQL" : "SQLite");
        FakeEngine e;
        const QString out =
            rewriteAccessDates(QStringLiteral("select fecha as d, kilos as D from cargas order by d + 1"), engine,
                               e.probe());
        const qsizetype order = out.indexOf(QLatin1String("order by"));
        ASSERT_GE(order, 0) << qPrintable(out);
        EXPECT_TRUE(out.mid(order).contains(engine == Engine::MySql ? QLatin1String("vbdate(")
                                                                     : QLatin1String("vbdateadd(")))
            << qPrintable(out);
    }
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

// The program's own words are the engine's: the ROUND( the date rewrite
// writes, and the MOD of Weekday's, stay as written, whether or not a call
// of Access's as typed wakes the functions rewrite; a call as typed beside
// them is still Access's.
TEST(AccessDates, TheProgramsOwnWordsWakeAndFeedNoOtherPass) {
    struct Case {
        const char* sql;
        std::vector<const char*> kept;  // written as the pass before wrote them
        const char* typedCall;          // what a typed call becomes, if any
    };
    const Case cases[] = {
        {"select fecha + 1.5 as x from cargas", {"ROUND((1.5) * 86400)"}, nullptr},
        {"select fecha + 1.5 as x, Len('ab') as n from cargas", {"ROUND((1.5) * 86400)"},
         "CHAR_LENGTH("},
        {"select Weekday(fecha, 2) as w, fecha - 2 as d from cargas", {") MOD 7 + 1)", "ROUND((2) * 86400)"},
         "DAYOFWEEK("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        FakeEngine e;
        AccessSqlMemo memo(Engine::MySql);
        memo.countDates(e.probe());
        const QString out = memo.rewrite(QString::fromUtf8(c.sql));
        for (const char* kept : c.kept) EXPECT_TRUE(out.contains(QLatin1String(kept))) << qPrintable(out);
        EXPECT_FALSE(out.contains(QLatin1String("+ 0e0"))) << qPrintable(out);
        EXPECT_FALSE(out.contains(QLatin1String("MOD(ROUND"))) << qPrintable(out);
        if (c.typedCall) {
            EXPECT_TRUE(out.contains(QLatin1String(c.typedCall))) << qPrintable(out);
        }
    }
    // Without a call as typed (nor one the date rewrite writes for it), the
    // functions rewrite reads nothing but its look over the tokens: the date
    // rewrite's TO_SECONDS( and CURDATE( are the engine's.
    FakeEngine e;
    const QString sql = QStringLiteral("select #03/01/2024# - #01/01/2024# as d, Date() as h from cargas");
    TextPass pass(sql.size());
    sqltext::Statement st(sql, false, pass);
    rewriteAccessDates(st, Engine::MySql, e.probe());
    ASSERT_TRUE(st.text().contains(QLatin1String("TO_SECONDS(")) && st.text().contains(QLatin1String("CURDATE(")))
        << qPrintable(st.text());
    const qint64 work = pass.work();
    const sqltext::Token* dated = st.tokens().data();
    rewriteAccessFunctions(st, Engine::MySql);
    EXPECT_EQ(st.tokens().data(), dated);
    EXPECT_EQ(pass.work(), work + st.size());
}

// A report statement rewritten for each engine as a report session does
// (its calls checked, Access's dates, every rewrite, the exact Currency sums
// on the local file) reads, written, as the statement's tokens: no rewrite
// put tokens side by side that an engine reads as others.
TEST(AccessDates, TheTextWrittenReadsAsTheStatementsTokens) {
    const std::string_view statements[] = {
        "select 10 --(3 ^ 1) as x, -fecha - -1, 2 ^ -1, 7 \\ 2 * 3, 7 Mod -2, 6 / 3 * 2 from cargas",
        "select top 2 kilos, fecha from cargas order by 2, 1",
        "select top 10 percent kilos as k from cargas order by k desc",
        "select Nz(kilos, 0) & 'x' & fecha, IIf(kilos > 1, 'y', 'n'), Format(kilos, '0.00'), "
        "Format(fecha, 'dd/mm/yyyy') from cargas",
        "select Sum(kilos), sum (kilos) as s, Int(kilos), Fix(-kilos) from cargas group by fecha",
        "select fecha - 1 - 1, Date() - 30, #03/01/2024# + 1, fecha - #01/01/2024# from cargas "
        "where fecha > Date() - 7",
        "select Weekday(fecha, 2), DateAdd('d', 1, fecha), DatePart('ww', fecha, 2, 2), CDate(kilos), "
        "InStr(1, 'abc', 'b'), DateSerial(24, 1, 1), Round(kilos, 1), Val('12') from cargas",
        "select [a b], \"texto\", true, false, Left('abc', 1), Right('abc', 1), Val('1') from cargas "
        "where alimento like 'a\\b%' and x = 'It''s'",
        "select kilos*-1, kilos/-1, kilos-+1, 'a'&'b', 1&2, kilos<>-1 from cargas /* nota */ -- fin",
        // A text in double quotes written as one in single quotes right
        // before another.
        "select \"x\"'y', [a]`b` from cargas",
        // What is written after the last token goes before the comments
        // after it.
        "select top 2 kilos from cargas order by kilos -- nota",
        "select top 2 kilos from cargas # nota",
        // + beside a text, the values the server's conversions read, a
        // Currency written with its four decimals.
        "select texto + 'a', kilos + '1', 1 + texto, CStr(fecha), Len(kilos), Year(texto), CDbl(texto), "
        "Round(mon, 2), Sum(mon) & '', Format(Sum(mon), '0.0000'), DateAdd('d', kilos, texto) from cargas",
        // A name or a text left open runs to the end: nothing is written
        // after it.
        "select Sum(mon) - `a from cargas",
        "select Sum(mon), fecha + [a from cargas",
        "select Sum(mon), Len(texto) = 'a from cargas",
        // (found by the fuzz target: the sums named anew after the name)
        std::string_view("select (select sum(mon) elect (select sum(mon) from d) elect (select sum(mo\0\0`a", 79),
    };
    const std::pair<Engine, bool> modes[] = {{Engine::Sqlite, false}, {Engine::MySql, true}, {Engine::MySql, false}};
    for (const std::string_view typed : statements) {
        for (const auto& [engine, backslash] : modes) {
            SCOPED_TRACE(std::string(typed) + (engine == Engine::MySql ? " (server" : " (local") +
                         (backslash ? ", backslashes)" : ")"));
            FakeEngine e;
            e.kind = [](const QString& column) {
                if (column.endsWith(QLatin1String("texto"))) return ColumnKind::Text;
                if (column.endsWith(QLatin1String("kilos"))) return ColumnKind::Number;
                if (column.endsWith(QLatin1String("mon"))) return ColumnKind::Currency;
                return FakeEngine::kindOf(column);
            };
            const QString sql = QString::fromUtf8(typed.data(), qsizetype(typed.size()));
            TextPass pass(sql.size());
            sqltext::Statement st(sql, backslash, pass);
            try {
                checkAccessFunctionCalls(st, engine);
                rewriteAccessDates(st, engine, e.probe());
                rewriteAccessSql(st, engine);
                if (engine == Engine::Sqlite)
                    exactCurrencySums(st, [](const QString& probe) {
                        return QStringList(int(probe.count(u',')) + 1, QStringLiteral("CURRENCY"));
                    });
            } catch (const VbError& error) {
                // What an engine cannot do as Access does is refused, in Spanish.
                EXPECT_EQ(error.number(), err::ReadOnlyRefused) << qPrintable(error.description());
                continue;
            }
            const QString written = st.text();
            const std::vector<sqltext::Token> again = sqltext::tokenize(written, backslash);
            QStringList read, edited;
            for (const sqltext::Token& t : again) read << t.text().toString();
            for (const sqltext::Token& t : st.tokens()) edited << t.text().toString();
            EXPECT_EQ(read.join(u" | ").toStdString(), edited.join(u" | ").toStdString()) << qPrintable(written);
            for (size_t k = 0; k < again.size() && k < st.tokens().size(); ++k)
                EXPECT_EQ(again[k].kind, st.tokens()[k].kind) << qPrintable(again[k].text().toString());
        }
    }
}

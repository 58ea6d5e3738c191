// Every pass over a report's text ends in a result or a Spanish refusal,
// however the text is made: nested as deep as it goes, as long as a
// report's text may be, growing in its rewrite; and it stops at the clock
// and the "Cancelar" of the read it is prepared for.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <functional>
#include <utility>

#include "LongTexts.h"
#include "core/db/AccessDates.h"
#include "core/db/AccessFunctions.h"
#include "core/db/AccessOperators.h"
#include "core/db/AccessSql.h"
#include "core/db/CurrencySums.h"
#include "core/db/ReadOnly.h"
#include "core/db/ReportSql.h"
#include "core/db/SqlText.h"
#include "core/db/TextComparisons.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using db::Engine;
using test::LongText;

namespace {

// What preparing a text came to.
enum Outcome : unsigned {
    Prepared = 1,  // rewritten and read by the checks
    TooDeep = 2,   // textTooDeepText()
    TooBig = 4,    // textTooBigText()
    Refused = 8,   // another refusal of the rewrite or the checks
};

// The local file's preparing: the date arithmetic, the rewrite and the sums
// of Currency columns (every summed column taken for one); the server's:
// the date arithmetic, the rewrite and the reading of its check. Each pass
// within `bounds`.
Outcome prepare(const QString& sql, Engine engine, const db::TextBounds& bounds = {}) {
    const db::TextLimits limits{bounds};
    const bool mysql = engine == Engine::MySql;
    try {
        db::TextPass dating(sql.size(), limits);
        const QString dated = db::rewriteAccessDates(sql, engine, {}, mysql, dating);
        db::TextPass rewriting(dated.size(), limits);
        const QString out =
            db::rewriteAccessSql(dated, engine, mysql ? db::Backslash::Escapes : db::Backslash::Plain, rewriting);
        if (engine == Engine::Sqlite) {
            (void)db::exactCurrencySums(
                out,
                [](const QString& probe) { return QStringList(int(probe.count(u',')) + 1, QStringLiteral("CURRENCY")); },
                limits);
        } else {
            const db::reportsql::Scan scan = db::reportsql::scanMySql(out, true, limits);
            (void)db::reportsql::formatCalls(scan, limits);
            (void)db::reportsql::exclusiveOrLeft(scan);
            (void)db::reportsql::rowsWithTies(scan);
        }
        return Prepared;
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::ReadOnlyRefused) << qPrintable(e.description());
        if (e.description() == db::textTooDeepText()) return TooDeep;
        if (e.description() == db::textTooBigText()) return TooBig;
        return Refused;
    }
}

class TextBoundsTest : public ::testing::Test {};

}  // namespace

// Texts as long as a report's text may be, of every kind, on both engines.
// Where the recursion over a text fits the stack depends on the build's
// frames: either outcome may come, never a crash.
namespace {

struct LongCase {
    LongText kind;
    unsigned sqlite, mysql;  // the outcomes that may come
};
const LongCase kLongCases[] = {
    {LongText::NestedArithmetic, Prepared | TooDeep, Prepared | TooDeep},
    {LongText::NestedGroups, Prepared | TooDeep, Prepared | TooDeep},
    // Too long to be written anew, and read otherwise by both engines.
    {LongText::FlatArithmetic, TooDeep, TooDeep},
    {LongText::NestedFormat, Prepared, TooBig},
    {LongText::ManySums, Prepared, Prepared},
    // Each select's sums asked of the engine with all the selects inside it.
    {LongText::NestedSelects, TooBig, Prepared},
    {LongText::FlatChain, Prepared, Prepared},
    {LongText::NestedChain, TooDeep, TooDeep},
    {LongText::SignRun, Prepared, Prepared},
    // Each day taken is a call around the one before on the file, a
    // bracket around it on the server (the server says whether it reads
    // them so deep).
    {LongText::DateDays, Prepared | TooDeep, Prepared | TooDeep},
    {LongText::NumberFormats, Prepared, Prepared},
    // Each item written once however often ORDER BY names it.
    {LongText::TopByNumber, Prepared, Prepared},
    {LongText::TopByAlias, Prepared, Prepared},
    {LongText::LongOrderBy, Prepared, Prepared},
    {LongText::CurrencySums, Prepared, Prepared},
    // The server is given their arguments several times: nested so deep,
    // refused before they are written.
    {LongText::NestedCopyingCalls, Prepared, TooDeep},
};

// Each kind its own test: the longest text takes a while in the checked
// build on a busy machine.
class LongTextPrepare : public TextBoundsTest, public ::testing::WithParamInterface<LongCase> {};

}  // namespace

// On a thread with the smallest stack the program's threads get (1 MB, a
// desktop thread's): a pass whose recursion took more than its allowance
// would crash here, where the test's own main thread would let it pass.
TEST_P(LongTextPrepare, IsPreparedOrRefused) {
    const LongCase& c = GetParam();
    const QString sql = test::longText(c.kind, db::kLongestReportText);
    for (const Engine engine : {Engine::Sqlite, Engine::MySql}) {
        SCOPED_TRACE(engine == Engine::Sqlite ? "SQLite" : "MySQL");
        Outcome got = Prepared;
        std::unique_ptr<QThread> thread(QThread::create([&] { got = prepare(sql, engine); }));
        thread->setStackSize(1024 * 1024);
        thread->start();
        ASSERT_TRUE(thread->wait());
        EXPECT_NE(got & (engine == Engine::Sqlite ? c.sqlite : c.mysql), 0u) << got;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LongTextPrepare, ::testing::ValuesIn(kLongCases),
                         [](const auto& info) { return "Kind" + std::to_string(info.index); });

// The bounds are those in force, for the whole text: a recursion over a
// text takes at most the stack given it, however its levels are made, and a
// rewrite grows at most as much as it may.
TEST_F(TextBoundsTest, TheStackAndTheGrowthAreThoseInForce) {
    // Each pass that recurses, alone in a text of many levels: the &
    // rewrite (100), the operator rewrite (12, \ in each: its levels take
    // more of the stack, the checked build's most of all).
    const QString chain = test::longText(LongText::NestedChain, 1000);  // 100 levels
    db::TextBounds shallow;
    shallow.stackBytes = 2048;
    const QString operators = QStringLiteral("select ") + QStringLiteral("1 \\ (").repeated(12) +
                              QStringLiteral("3") + QStringLiteral(")").repeated(12) + QStringLiteral(" as x");
    for (const Engine engine : {Engine::Sqlite, Engine::MySql}) {
        SCOPED_TRACE(engine == Engine::Sqlite ? "SQLite" : "MySQL");
        EXPECT_EQ(prepare(operators, engine), Prepared);
        EXPECT_EQ(prepare(operators, engine, shallow), TooDeep);
    }
    const QString format = QStringLiteral("select ") + QStringLiteral("Format(").repeated(3) +
                           QStringLiteral("kilos") + QStringLiteral(", \"dd/mm/yyyy\")").repeated(3);
    for (const Engine engine : {Engine::Sqlite, Engine::MySql}) {
        SCOPED_TRACE(engine == Engine::Sqlite ? "SQLite" : "MySQL");
        EXPECT_EQ(prepare(chain, engine), Prepared);
        EXPECT_EQ(prepare(chain, engine, shallow), TooDeep);
    }
    // Three levels of a date's Format write the value 216 times (six times
    // a level: the day number's days are checked against Access's dates).
    EXPECT_EQ(prepare(format, Engine::MySql), Prepared);
    db::TextBounds growth;
    growth.growthFloor = 0;
    growth.growth = 100;
    EXPECT_EQ(prepare(format, Engine::MySql, growth), TooBig);
    growth.growth = 500;
    EXPECT_EQ(prepare(format, Engine::MySql, growth), Prepared);
    // Eleven levels of 196 characters would be written as 203 million.
    const QString eleven = QStringLiteral("select ") + QStringLiteral("Format(").repeated(11) +
                           QStringLiteral("fecha") + QStringLiteral(", \"dd/mm/yy\")").repeated(11);
    EXPECT_EQ(prepare(eleven, Engine::MySql), TooBig);
}

// TOP with an ORDER BY that names its items by number or alias, however
// often, writes each item once on the local file: the text grows with the
// typed one, and a long ORDER BY is read.
TEST_F(TextBoundsTest, TopWithOrderByWritesEachItemOnce) {
    for (const LongText kind : {LongText::TopByNumber, LongText::TopByAlias}) {
        SCOPED_TRACE(int(kind));
        const QString sql = test::longText(kind, 20'000);
        const QString out = db::rewriteAccessSql(sql, Engine::Sqlite);
        EXPECT_LT(out.size(), 8 * sql.size());
        EXPECT_EQ(out.count(QLatin1String("+id")), 2 * sql.count(QLatin1String("+id")));
    }
}

// What a rewrite writes in the engine's words wakes no later pass: the
// INTERVAL the date rewrite writes for days taken from a date is no Int of
// Access's for the operator rewrite to read the statement for.
TEST_F(TextBoundsTest, TheProgramsOwnWordsWakeNoPass) {
    const QString days = test::longText(LongText::DateDays, 100'000);
    for (const Engine engine : {Engine::Sqlite, Engine::MySql}) {
        SCOPED_TRACE(engine == Engine::Sqlite ? "SQLite" : "MySQL");
        db::TextPass pass(days.size());
        db::sqltext::Statement st(days, false, pass);
        db::rewriteAccessDates(st, engine, {});
        const db::sqltext::Token* dated = st.tokens().data();
        const qint64 work = pass.work();
        db::rewriteAccessOperators(st, engine);
        EXPECT_EQ(st.tokens().data(), dated);
        // Only its look over the tokens for what it would write.
        EXPECT_EQ(pass.work(), work + st.size());
    }
}

// A Format inside a Format is written as the outer one's translation with
// the inner one's in place of its value, each time the value is written.
TEST_F(TextBoundsTest, AFormatInsideAFormatIsWrittenAsEachAlone) {
    const auto expression = [](const QString& sql) {
        const QString out = db::rewriteAccessSql(sql, Engine::MySql);
        const qsizetype from = out.indexOf(QLatin1String("select ")) + 7;
        return out.mid(from, out.lastIndexOf(QLatin1String(" as x")) - from);
    };
    struct Case {
        const char* outer;  // VALOR stands for the inner one
        const char* inner;
    };
    const Case cases[] = {
        {"Format(VALOR, \"dd/mm/yyyy\")", "Format(Nz(fecha, 0) + 1, \"0.00\")"},
        {"Format(Nz(VALOR, 0), \"Yes/No\")", "Format(IIf(kilos > 0, Format(kilos, \"0.0\"), 0), \"#,##0\")"},
        {"Format(VALOR & \"x\", \"General Date\")", "Format(Format(fecha, \"Short Date\"), \"0%\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outer);
        const QString outer = expression(QStringLiteral("select %1 as x").arg(QLatin1String(c.outer)));
        const QString inner = expression(QStringLiteral("select %1 as x").arg(QLatin1String(c.inner)));
        QString both = QLatin1String(c.outer);
        both.replace(QLatin1String("VALOR"), QLatin1String(c.inner));
        ASSERT_TRUE(outer.contains(QLatin1String("VALOR")));
        EXPECT_EQ(expression(QStringLiteral("select %1 as x").arg(both)), QString(outer).replace(QLatin1String("VALOR"), inner));
    }
}

// Preparing a text looks at the clock and the "Cancelar" of its read as it
// goes, in each of its passes; what runs while the read breathes is no part
// of it.
TEST_F(TextBoundsTest, PreparingATextStopsAtTheClockAndCancelOfItsRead) {
    const QString chain = test::longText(LongText::FlatChain, db::kLongestReportText);
    const QString days = test::longText(LongText::DateDays, db::kLongestReportText);
    bool cancel = false;
    db::ReadWatch watch;
    watch.cancelled = [&] { return cancel; };
    const auto errorOf = [&](const std::function<void()>& pass) {
        try {
            pass();
        } catch (const VbError& e) {
            return std::make_pair(e.number(), e.description());
        }
        return std::make_pair(0, QString());
    };
    // The watch of the read the passes are given (none: the program's own).
    db::TextWatch* reading = nullptr;
    const auto rewrite = [&](Engine engine) {
        return [&, engine] {
            db::TextPass pass(chain.size(), {{}, reading});
            (void)db::rewriteAccessSql(chain, engine,
                                       engine == Engine::MySql ? db::Backslash::Escapes : db::Backslash::Plain, pass);
        };
    };
    const auto dates = [&](Engine engine) {
        return [&, engine] {
            db::TextPass pass(days.size(), {{}, reading});
            (void)db::rewriteAccessDates(days, engine, {}, engine == Engine::MySql, pass);
        };
    };
    // Each pass with a text it spends its time on.
    const std::pair<const char*, std::function<void()>> passes[] = {
        {"the rewrite, SQLite", rewrite(Engine::Sqlite)},
        {"the rewrite, MySQL", rewrite(Engine::MySql)},
        {"the date arithmetic, SQLite", dates(Engine::Sqlite)},
        {"the date arithmetic, MySQL", dates(Engine::MySql)},
        {"the server check's reading", [&] { (void)db::reportsql::scanMySql(chain, false, {{}, reading}); }},
    };
    for (const auto& [name, pass] : passes) {
        SCOPED_TRACE(name);
        {
            cancel = true;
            db::TextWatch read(watch, 60);
            reading = &read;
            EXPECT_EQ(errorOf(pass), std::make_pair(int(err::ReadCancelled), db::readCancelledText()));
            cancel = false;
        }
        QElapsedTimer started;
        started.start();
        db::TextWatch read(watch, 0, started);
        reading = &read;
        EXPECT_EQ(errorOf(pass), std::make_pair(int(err::ReadTimedOut), db::readTimedOutText(0)));
        reading = nullptr;
    }
    for (const Engine engine : {Engine::Sqlite, Engine::MySql}) {
        SCOPED_TRACE(engine == Engine::Sqlite ? "SQLite" : "MySQL");
        // A statement of the program run while the read breathes is not
        // watched by it; the read is stopped once its breath takes the press.
        std::pair<int, QString> meanwhile{-1, {}};
        bool breathed = false;
        db::ReadWatch breathing;
        breathing.breathe = [&] {
            if (breathed) return;
            breathed = true;
            // The program's own statement: none of the read's.
            db::TextWatch* const held = std::exchange(reading, nullptr);
            meanwhile = errorOf(rewrite(engine));
            reading = held;
        };
        breathing.cancelled = [&] { return breathed; };
        db::TextWatch read(breathing, 60);
        reading = &read;
        // The first breath comes a few tens of milliseconds into the read.
        std::pair<int, QString> got;
        do got = errorOf(rewrite(engine));
        while (got.first == 0);
        EXPECT_EQ(got.first, err::ReadCancelled);
        EXPECT_EQ(meanwhile, std::make_pair(0, QString()));
        reading = nullptr;
    }
}

// Every pass reads the tokens under the clock of its read, the looks that
// tell whether it need write anything too: a statement the engine's asks
// make of another's tokens holds many times the text typed, and one that
// wakes no rewrite is still read whole by each pass. Short passes of one
// read, one for each of its subqueries, look as one long one would.
TEST_F(TextBoundsTest, EveryPassLooksAtTheClockAsItReads) {
    // About 400,000 tokens that wake no rewrite.
    const QString plain = QStringLiteral("select ") + QStringLiteral("a, ").repeated(200'000) + QStringLiteral("a from t");
    int looks = 0;
    db::ReadWatch watch;
    watch.cancelled = [&] {
        ++looks;
        return false;
    };
    db::TextWatch read(watch, 600);
    const auto looksOf = [&](const std::function<void(db::sqltext::Statement&)>& pass) {
        db::TextPass text(plain.size(), {{}, &read});
        db::sqltext::Statement st(plain, false, text);
        looks = 0;
        pass(st);
        return std::make_pair(looks, st.size());
    };
    // Each with the passes over every token it takes.
    struct Case {
        const char* name;
        int passes;
        std::function<void(db::sqltext::Statement&)> pass;
    };
    const Case cases[] = {
        {"the rewrite, SQLite", 5, [](db::sqltext::Statement& st) { db::rewriteAccessSql(st, Engine::Sqlite); }},
        {"the rewrite, MySQL", 6, [](db::sqltext::Statement& st) { db::rewriteAccessSql(st, Engine::MySql); }},
        {"the date arithmetic", 1, [](db::sqltext::Statement& st) { db::rewriteAccessDates(st, Engine::MySql, {}); }},
        {"the calls' check", 1, [](db::sqltext::Statement& st) { db::checkAccessFunctionCalls(st, Engine::MySql); }},
        {"the Currency sums", 1, [](db::sqltext::Statement& st) { db::exactCurrencySums(st, {}); }},
        {"the comparisons of texts", 1, [](db::sqltext::Statement& st) { db::accessTextComparisons(st); }},
        {"the text written", 1, [](db::sqltext::Statement& st) { (void)st.text(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [seen, tokens] = looksOf(c.pass);
        ASSERT_GT(tokens, 400'000);
        EXPECT_GE(seen, c.passes * (tokens / 8192 - 1));
    }
    // A thousand passes of 100 units each: about twelve looks.
    looks = 0;
    for (int i = 0; i < 1000; ++i) {
        db::TextPass subquery(100, {{}, &read});
        subquery.step(100);
    }
    EXPECT_GE(looks, 100'000 / 8192 - 1);
}

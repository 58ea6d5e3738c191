// Report SQL read once as Access reads it, and the statement written back
// from the tokens the rewrites edit: what they write is charged as it is
// written, and the text written reads as the same tokens.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/db/AccessSql.h"
#include "core/db/ReadOnly.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using db::sqltext::Statement;
using db::sqltext::Tok;
using db::sqltext::Token;
using db::sqltext::TokenWriter;

namespace {

// The tokens as "kind:text" pieces, one after the other.
QStringList pieces(const std::vector<Token>& toks) {
    QStringList out;
    for (const Token& t : toks) out << QString::number(int(t.kind)) + u':' + t.text().toString();
    return out;
}
QString piece(Tok kind, const char* text) { return QString::number(int(kind)) + u':' + QString::fromUtf8(text); }
}  // namespace

namespace pellavo::db::sqltext {
void PrintTo(const QStringList& list, std::ostream* os) { *os << list.join(u" | ").toStdString(); }
}  // namespace pellavo::db::sqltext

namespace {

class SqlTextTest : public ::testing::Test {};

}  // namespace

// A date between #s is one token; any other "#" begins a comment to the
// line's end, as the server reads it. Two minus signs before a figure or a
// bracket are signs (written back a blank apart, so that no engine reads a
// comment); before a blank they begin a comment.
TEST_F(SqlTextTest, TheTextIsReadAsAccessReadsIt) {
    struct Case {
        const char* sql;
        bool backslash;
        QStringList tokens;
        const char* written = nullptr;  // as read, unless said
    };
    const Case cases[] = {
        {"f = #03/01/2024#", false, {piece(Tok::Word, "f"), piece(Tok::Compare, "="), piece(Tok::Date, "#03/01/2024#")}},
        {"a #13 45 2020# b\nc", false, {piece(Tok::Word, "a"), piece(Tok::Word, "c")}},
        {"a #03/01\n/2024# b", false, {piece(Tok::Word, "a"), piece(Tok::Other, "/"), piece(Tok::Number, "2024")}},
        {"[a b] 10 --(3) -- nota", false,
         {piece(Tok::Name, "[a b]"), piece(Tok::Number, "10"), piece(Tok::Other, "-"), piece(Tok::Other, "-"),
          piece(Tok::Open, "("), piece(Tok::Number, "3"), piece(Tok::Close, ")")},
         "[a b] 10 - -(3) -- nota"},
        {"'It\\'s' x", true, {piece(Tok::Text, "'It\\'s'"), piece(Tok::Word, "x")}},
        {"'It\\'s' x", false, {piece(Tok::Text, "'It\\'"), piece(Tok::Word, "s"), piece(Tok::Text, "' x")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        db::TextPass pass(0);
        const Statement st(QString::fromUtf8(c.sql), c.backslash, pass);
        EXPECT_EQ(pieces(st.tokens()), c.tokens);
        EXPECT_EQ(st.text(), QString::fromUtf8(c.written ? c.written : c.sql));
    }
}

// Tokens a rewrite puts side by side are written apart where together they
// would read as others: the text written reads as the same tokens.
TEST_F(SqlTextTest, WhatIsWrittenReadsAsTheSameTokens) {
    const char* const sides[][2] = {
        {"x -", "-1"},         // a comment to the engine
        {"a", "CONCAT(b)"},    // one word
        {"'a'", "'b'"},        // one text with a quote in it
        {"1", ".5"},           // one number
        {"1 /", "*1.0"},       // a comment's beginning
        {"a <", "> b"},        // one comparison
    };
    for (const auto& [before, after] : sides) {
        SCOPED_TRACE(std::string(before) + " | " + after);
        db::TextPass pass(0);
        Statement st(QString::fromUtf8(before), false, pass);
        TokenWriter out(st);
        out.carry(0, st.size());
        out.write(QString::fromUtf8(after));
        out.finish();
        const QString written = st.text();
        EXPECT_EQ(pieces(db::sqltext::tokenize(written)), pieces(st.tokens())) << qPrintable(written);
    }
}

// A token carried once to its place costs nothing; the program's words and a
// token written again are charged as they are written, and the writing
// stops once they pass the bound, not after.
TEST_F(SqlTextTest, EveryWriteIsChargedAsItIsWritten) {
    const QString typed = QStringLiteral("select kilos from grande");
    db::TextLimits limits;
    limits.bounds.growthFloor = 0;
    limits.bounds.growth = 4;
    db::TextPass pass(typed.size(), limits);
    Statement st(typed, false, pass);
    {
        TokenWriter out(st);
        out.carry(0, st.size());
        out.finish();
    }
    EXPECT_EQ(pass.written(), 0);
    TokenWriter out(st);
    out.carry(0, st.size());
    out.write(u" AS k");
    EXPECT_EQ(pass.written(), 5);
    int copies = 0;
    const VbError e = test::errorOf([&] {
        for (; copies < 1000; ++copies) out.carry(1);  // " kilos" again and again
    });
    EXPECT_EQ(e.number(), err::ReadOnlyRefused);
    EXPECT_EQ(e.description(), db::textTooBigText());
    // The bound is four times the 24 characters typed: 5 written, then
    // copies of 6 each up to it.
    EXPECT_EQ(copies, (4 * 24 - 24 - 5) / 6);

    // Words a rewrite writes right after a gap it carried (the count of
    // LIMIT the server is given worked out, after a comment) are kept with
    // that gap: the gap is charged with them.
    const QString noted = QStringLiteral("select id from t limit /* la cuenta de siempre */ 10/3");
    db::TextPass counted(noted.size(), limits);
    EXPECT_EQ(db::rewriteAccessSql(noted, db::Engine::MySql, db::Backslash::Plain, counted).toStdString(),
              "select id from t limit /* la cuenta de siempre */ 3");
    EXPECT_EQ(counted.written(), QStringLiteral(" /* la cuenta de siempre */ 3").size());
}

// A name looked up without regard to case finds what the comparison finds:
// accented letters, and letters written with two UTF-16 units.
TEST_F(SqlTextTest, NamesLookedUpWithoutRegardToCaseFindWhatTheComparisonFinds) {
    const struct {
        const char16_t *a, *b;
        bool alike;
    } cases[] = {
        {u"kilos", u"KILOS", true},
        {u"Año", u"AÑO", true},
        {u"\U00010400x", u"\U00010428X", true},  // DESERET CAPITAL and SMALL LONG I
        {u"año", u"ano", false},
        {u"\U00010400", u"\U00010401", false},
    };
    for (const auto& c : cases) {
        const db::sqltext::NoCase a{QStringView(c.a)}, b{QStringView(c.b)};
        SCOPED_TRACE(QString::fromUtf16(c.a).toStdString() + " " + QString::fromUtf16(c.b).toStdString());
        EXPECT_EQ(a == b, c.alike);
        if (c.alike) {
            EXPECT_EQ(qHash(a, 7), qHash(b, 7));
        }
        QHash<db::sqltext::NoCase, int> names;
        names.insert(a, 1);
        EXPECT_EQ(names.contains(b), c.alike);
    }
}

namespace {

// A statement's map as text: per SELECT, its level, its list, its FROM
// clause, the names its items take (to the item each names), and whether it
// is a part of a UNION.
QStringList described(const db::sqltext::SelectMap& map, const std::vector<Token>& toks) {
    QStringList out;
    for (const db::sqltext::SelectMap::Select& q : map.selects) {
        QStringList names;
        for (auto it = q.aliases.cbegin(); it != q.aliases.cend(); ++it)
            names << QStringLiteral("%1=%2").arg(it.key().text).arg(it.value());
        names.sort();
        out << QStringLiteral("%1 [%2] [%3] {%4}%5")
                   .arg(q.level)
                   .arg(db::sqltext::joined(toks, q.list, q.listEnd),
                        q.from < 0 ? QString() : db::sqltext::joined(toks, q.from, q.fromEnd), names.join(u','),
                        q.compound ? QStringLiteral(" union") : QString());
    }
    return out;
}

}  // namespace

// One map of a statement's SELECTs for every rewrite: each one's list (past
// DISTINCT and TOP n), its FROM clause at its own level, the names its items
// take (without regard to case, the first item of a name winning), how deep
// it stands, whether it is a part of a UNION; and the SELECT each token
// stands in (a call's brackets are its SELECT's).
TEST_F(SqlTextTest, OneMapOfAStatementsSelects) {
    struct Case {
        const char* sql;
        QStringList selects;
    };
    const Case cases[] = {
        {"select distinct top 5 a as x, b X, [c] from (select d from e where f) as t where g order by x",
         {"0 [a as x, b X, [c]] [from (select d from e where f) as t] {x=0}", "1 [d] [from e] {}"}},
        {"select a from t union all select b n from u order by 1",
         {"0 [a] [from t] {} union", "0 [b n] [from u] {n=0} union"}},
        {"select extract(year from d) as y, count(*) from t group by 1", {"0 [extract(year from d) as y, count(*)] [from t] {y=0}"}},
        {"select case when a then b else c end, x.y z, 'q' \"r\" from t; select 1",
         {"0 [case when a then b else c end, x.y z, 'q' \"r\"] [from t] {r=2,z=1}", "0 [1] [] {}"}},
        {"with w as (select 1 as k) select k, top from w", {"1 [1 as k] [] {k=0}", "0 [k, top] [from w] {}"}},
        {"select a where b", {"0 [a] [] {}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        db::TextPass pass(sql.size());
        const Statement st(sql, false, pass);
        const db::sqltext::SelectMap map = db::sqltext::selectMap(st.tokens(), pass);
        EXPECT_EQ(described(map, st.tokens()), c.selects);
    }
    // The SELECT a token stands in.
    const QString sql = QStringLiteral("select (select sum(a) from t), f(sum(b)) from u where c in (select d from v)");
    db::TextPass pass(sql.size());
    const Statement st(sql, false, pass);
    const db::sqltext::SelectMap map = db::sqltext::selectMap(st.tokens(), pass);
    const auto owner = [&](const char* word, int nth = 0) {
        for (qsizetype k = 0; k < st.size(); ++k)
            if (st[k].isWord(QString::fromUtf8(word)) && nth-- == 0) return map.selects[size_t(map.of[size_t(k)])].select;
        return qsizetype(-1);
    };
    EXPECT_EQ(owner("a"), owner("select", 1));
    EXPECT_EQ(owner("b"), owner("select", 0));
    EXPECT_EQ(owner("c"), owner("select", 0));
    EXPECT_EQ(owner("d"), owner("select", 2));
}

// The clause words are read without regard to case, and only in ASCII
// letters: a name whose letters fold to one is a name.
TEST_F(SqlTextTest, ClauseWordsAreTheirASCIILetters) {
    using db::sqltext::clauseRoles;
    EXPECT_EQ(clauseRoles(u"SeLeCt"), clauseRoles(u"select"));
    EXPECT_NE(clauseRoles(u"select") & db::sqltext::kEndsExpression, 0u);
    EXPECT_EQ(clauseRoles(u"ſelect"), 0u);  // U+017F folds to s
    EXPECT_EQ(clauseRoles(u"selects"), 0u);
    // They differ on purpose: JOIN stays inside a FROM clause, EXCEPT ends
    // one but no operand of &.
    EXPECT_EQ(clauseRoles(u"join") & db::sqltext::kEndsFrom, 0u);
    EXPECT_EQ(clauseRoles(u"except") & db::sqltext::kEndsOperand, 0u);
    EXPECT_NE(clauseRoles(u"except") & db::sqltext::kEndsFrom, 0u);
}

// What the local file's date-column finder reads of a statement's tokens as
// they stand (what the memo keeps with the text written), as of the text
// itself: what the columns of its first SELECT are made of, with the text
// before it and its FROM clause.
TEST_F(SqlTextTest, TheOriginsOfAStatementsColumns) {
    struct Case {
        const char* sql;
        const char* prefix;
        const char* from;
        QStringList columns;  // per column: D (a date), its columns, its subqueries, its *
    };
    const Case cases[] = {
        {"select a.fecha, max(b.fecha) as m, (select min(x) from y) from a inner join b on a.id = b.id where 1", "",
         "from a inner join b on a.id = b.id ", {"a.fecha", "b.fecha", "(select min(x) from y)"}},
        {"with t as (select 1) select nz(f, g), iif(c, d, e), *, t.* from t", "with t as (select 1) ", "from t",
         {"f g", "d e", "*", "t.*"}},
        {"select dateadd('d', 1, f), int('2024-03-01 18:00:00') as k, null, 3 from t order by 1", "", "from t ",
         {"D", "D", "", ""}},
    };
    const auto described = [](const db::sqltext::SelectOrigins& o) {
        QStringList out;
        for (const db::sqltext::ColumnOrigin& c : o.columns) {
            QStringList parts;
            if (c.date) parts << QStringLiteral("D");
            parts << c.columns;
            for (const QString& q : c.subqueries) parts << u'(' + q + u')';
            if (!c.star.isEmpty()) parts << c.star;
            out << parts.join(u' ');
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        db::TextPass pass(sql.size());
        const Statement st(sql, false, pass);
        for (const db::sqltext::SelectOrigins& o : {db::sqltext::selectOrigins(st), db::sqltext::selectOrigins(sql)}) {
            EXPECT_EQ(o.prefix, QString::fromUtf8(c.prefix));
            EXPECT_EQ(o.from, QString::fromUtf8(c.from));
            EXPECT_EQ(described(o), c.columns);
        }
    }
}

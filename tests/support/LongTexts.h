// Report texts as long as a report's text may be, each of a kind that makes
// one pass over the text work hardest: brackets nested ever deeper,
// expressions of ever more terms, Format inside Format, sums upon sums, &
// chains flat and nested, days taken from a date, TOP with an ORDER BY that
// names its items again and again, sums of a Currency column, calls the
// server is given an argument of several times nested in one another. Every
// one reads the table grande (id, kilos, nombre) or nothing.
#pragma once
#include <QtCore/QString>
#include <algorithm>
#include <vector>

namespace pellavo::test {

enum class LongText {
    NestedArithmetic,  // brackets nested as deep as the text goes, Access arithmetic in each
    NestedGroups,      // groups of 200 nested brackets of 100 terms each, a ^ in each
    FlatArithmetic,    // one expression of Access arithmetic, as long as the text
    NestedFormat,      // Format inside Format, as deep as the text goes
    ManySums,          // Sum( upon Sum( in one select list
    NestedSelects,     // selects with sums, each inside the one before
    FlatChain,         // a & chain as long as the text
    NestedChain,       // & nested in brackets as deep as the text goes
    SignRun,           // a run of signs before a power
    DateDays,          // a day taken from a date, again and again
    NumberFormats,     // Format with a number of decimals inside each other
    TopByNumber,       // TOP 1 of a long item, ORDER BY naming it by number as often again
    TopByAlias,        // the same, ORDER BY naming it by its alias
    LongOrderBy,       // an ORDER BY of as many terms as the text holds
    CurrencySums,      // Sum of a Currency column, added as often as the text holds
    NestedCopyingCalls,  // CDate, DateSerial and InStr nested in one another
};

struct LongTextCase {
    LongText kind;
    const char* name;
};

inline const std::vector<LongTextCase>& longTextKinds() {
    static const std::vector<LongTextCase> kinds = {
        {LongText::NestedArithmetic, "brackets nested with arithmetic"},
        {LongText::NestedGroups, "groups of 200 nested brackets of 100 terms"},
        {LongText::FlatArithmetic, "a flat expression"},
        {LongText::NestedFormat, "Format inside Format"},
        {LongText::ManySums, "many sums"},
        {LongText::NestedSelects, "selects with sums inside each other"},
        {LongText::FlatChain, "a flat & chain"},
        {LongText::NestedChain, "& nested in brackets"},
        {LongText::SignRun, "a run of signs"},
        {LongText::DateDays, "days taken from a date"},
        {LongText::NumberFormats, "Format with decimals inside Format"},
        {LongText::TopByNumber, "TOP with ORDER BY naming an item by number"},
        {LongText::TopByAlias, "TOP with ORDER BY naming an item by alias"},
        {LongText::LongOrderBy, "a long ORDER BY"},
        {LongText::CurrencySums, "sums of a Currency column"},
        {LongText::NestedCopyingCalls, "CDate, DateSerial and InStr nested"},
    };
    return kinds;
}

namespace longtexts {
// `piece` as many times as fit in `chars` between `before` and `after`.
inline QString filled(qsizetype chars, const QString& before, const QString& piece, const QString& after) {
    const qsizetype times = std::max<qsizetype>(0, (chars - before.size() - after.size()) / piece.size());
    return before + piece.repeated(times) + after;
}
// `open` and `close` nested as deep as fit in `chars` around `inner`.
inline QString nested(qsizetype chars, const QString& before, const QString& open, const QString& inner,
                      const QString& close, const QString& after) {
    const qsizetype times =
        std::max<qsizetype>(0, (chars - before.size() - inner.size() - after.size()) / (open.size() + close.size()));
    return before + open.repeated(times) + inner + close.repeated(times) + after;
}
}  // namespace longtexts

// A text of `kind` of at most `chars` characters (and close to it).
inline QString longText(LongText kind, qsizetype chars) {
    using namespace longtexts;
    switch (kind) {
    case LongText::NestedArithmetic:
        return nested(chars, QStringLiteral("select "), QStringLiteral("1 + 2 \\ ("), QStringLiteral("3"),
                      QStringLiteral(")"), QStringLiteral(" as x"));
    case LongText::NestedGroups: {
        QString group = QStringLiteral("(");
        for (int level = 0; level < 200; ++level)
            group += QStringLiteral("2^2+") + QStringLiteral("1+").repeated(98) + QLatin1Char('(');
        group += QStringLiteral("1") + QString(201, QLatin1Char(')'));
        QString s = QStringLiteral("select ") + group;
        while (s.size() + 3 + group.size() + 5 <= chars) s += QStringLiteral(" + ") + group;
        return s + QStringLiteral(" as x");
    }
    case LongText::FlatArithmetic:
        return filled(chars, QStringLiteral("select 1"), QStringLiteral(" + 7 \\ 2"), QStringLiteral(" as x"));
    case LongText::NestedFormat:
        return nested(chars, QStringLiteral("select "), QStringLiteral("Format("), QStringLiteral("kilos"),
                      QStringLiteral(", \"0.00\")"), QStringLiteral(" as x from grande"));
    case LongText::ManySums:
        return filled(chars, QStringLiteral("select 1 in (1"), QStringLiteral(", Sum(id)"),
                      QStringLiteral(") as x from grande"));
    case LongText::NestedSelects:
        return nested(chars, QString(), QStringLiteral("select sum(kilos) as x from (select kilos from grande union all "),
                      QStringLiteral("select kilos from grande"), QStringLiteral(")"), QString());
    case LongText::FlatChain:
        return filled(chars, QStringLiteral("select 'a'"), QStringLiteral(" & nombre"),
                      QStringLiteral(" as x from grande"));
    case LongText::NestedChain:
        return nested(chars, QStringLiteral("select "), QStringLiteral("('a' & ("), QStringLiteral("'b'"),
                      QStringLiteral("))"), QStringLiteral(" as x"));
    case LongText::SignRun:
        return filled(chars, QStringLiteral("select 1 "), QStringLiteral("- "), QStringLiteral("2 ^ 2 as x"));
    case LongText::DateDays:
        return filled(chars, QStringLiteral("select Date()"), QStringLiteral(" - 1"), QStringLiteral(" as x"));
    case LongText::NumberFormats:
        return nested(chars, QStringLiteral("select "), QStringLiteral("Format("), QStringLiteral("kilos"),
                      QStringLiteral(", 2)"), QStringLiteral(" as x from grande"));
    case LongText::TopByNumber:
    case LongText::TopByAlias: {
        // Half the text the item, half ORDER BY.
        const bool alias = kind == LongText::TopByAlias;
        const QString term = alias ? QStringLiteral(", s") : QStringLiteral(", 1");
        const qsizetype half = chars / 2;
        const QString item = filled(half, QStringLiteral("select top 1 id"), QStringLiteral("+id"),
                                    alias ? QStringLiteral(" as s from grande order by ") + term.mid(2)
                                          : QStringLiteral(" as x from grande order by ") + term.mid(2));
        return filled(chars, item, term, QString());
    }
    case LongText::LongOrderBy:
        return filled(chars, QStringLiteral("select id as x from grande order by kilos"), QStringLiteral(", id + 1"),
                      QString());
    case LongText::CurrencySums:
        return filled(chars, QStringLiteral("select Sum(kilos)"), QStringLiteral(" + Sum(kilos)"),
                      QStringLiteral(" as x from grande"));
    case LongText::NestedCopyingCalls:
        return nested(chars, QStringLiteral("select "), QStringLiteral("CDate(DateSerial(2024, 3, InStr(1, 'abc', "),
                      QStringLiteral("'b'"), QStringLiteral(")))"), QStringLiteral(" as x"));
    }
    return {};
}

}  // namespace pellavo::test

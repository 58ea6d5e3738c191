/*
 * Turns numbers, dates, currency amounts and variants into text by patterns such as "#,##0.00" or
 * "dd/mm/yyyy", with Spanish words. A pattern is parsed once into a Compiled, holding number
 * sections or date tokens, and kept in a per-thread cache. The value's type and the pattern's kind
 * then choose the path: a date under a number pattern is written as its serial number, and a
 * number under a date pattern as a date. Number patterns work on a Decimal, shifted and rounded
 * before its digits are printed. Parsed date patterns also serve the translation to MySQL formats.
 */
#include "core/vb/Format.h"

#include <QtCore/QHash>
#include <QtCore/QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

#include "core/vb/VbError.h"
#include "core/vb/VbNumber.h"

namespace pellavo {
namespace {

using namespace vbimpl;

using Out = QVarLengthArray<char16_t, 128>;

// The cast relies on QChar being a plain 16-bit wrapper around char16_t; the results are turned
// back into QString the same way.
void put(Out& out, QStringView s) {
    out.append(reinterpret_cast<const char16_t*>(s.data()), s.size());
}

// ---------------------------------------------------------------- patterns

enum class Ph : quint8 { Zero, Hash, Literal };

struct Tok {
    Ph kind;
    QString text;
};

// One section of a number pattern, e.g. "#,##0.00 Kg".
struct NumSection {
    // Lets formatDecimal tell a section left blank, as the second in "0.00;;\-", from one that has
    // content; a blank one falls back to the first section.
    bool empty = true;
    bool literalOnly = false;  // no placeholder: the text alone
    QString prefix, suffix;
    std::vector<Tok> whole;  // placeholders and literals left of the point
    // Selects the slower path in formatSection that deals digits out to placeholders one by one,
    // needed for a pattern such as "00-00".
    bool wholeLiterals = false;
    int wholePlaceholders = 0;
    // Counts the placeholders from the first "0" rightwards, "#" included: "#,##0" gives 1 and
    // "0##" gives 3.
    int wholeMin = 0;  // digits always shown
    bool grouping = false;
    // Holds the number of such commas, and each one divides the value by 1000.
    int scale = 0;  // "," right before the point: thousands
    bool percent = false;
    bool point = false;
    std::vector<Tok> frac;
    bool fracLiterals = false;
    int fracCount = 0;
    // Places beyond this count are optional, and their trailing zeros are dropped: "0.0##" has
    // fracCount 3 and fracMin 1.
    int fracMin = 0;  // up to the last "0"
};

// The variants of one letter differ by the length of its run, as in d, dd, ddd. A new kind needs a
// case in formatDate, and one in mySqlDateFormat if MySQL can write it.
enum class D : quint8 {
    Literal, Day, Day2, DayAbbr, DayName, ShortDate, LongDate, Weekday, Week,
    Month, Month2, MonthAbbr, MonthName, Quarter, DayOfYear, Year2, Year4,
    Hour, Hour2, Minute, Minute2, Second, Second2, Time, AmPm, AmPmLower, AP, APLower
};

struct DateTok {
    D kind;
    QString text;
};

struct Compiled {
    // General: no pattern. GeneralNumber, GeneralDate, Scientific and Words
    // are the named formats that no pattern writes.
    enum Kind { General, Number, Date, GeneralNumber, GeneralDate, Scientific, Words } kind = General;
    // In order: positive values or all values, negative values, zero. formatDecimal makes the
    // choice among them.
    NumSection sec[4];
    int sections = 0;
    std::vector<DateTok> date;
    // Applies to the whole pattern, since the AM/PM mark that sets it usually comes after the hour
    // it changes.
    bool twelveHour = false;
    QString nonZero, zero;  // Words
};

// Raw pieces of a number section before placement.
enum class Raw : quint8 { Zero, Hash, Point, Comma, Percent, Literal };
struct RawTok {
    Raw kind;
    QString text;
};

std::vector<RawTok> lexNumber(QStringView s) {
    std::vector<RawTok> toks;
    // Neighbouring literals are merged into one token, so a run of plain text stays in one piece.
    auto literal = [&](QStringView t) {
        if (!toks.empty() && toks.back().kind == Raw::Literal) toks.back().text += t;
        else toks.push_back({Raw::Literal, t.toString()});
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        switch (c.unicode()) {
        case u'0': toks.push_back({Raw::Zero, {}}); break;
        case u'#': toks.push_back({Raw::Hash, {}}); break;
        case u'.': toks.push_back({Raw::Point, {}}); break;
        case u',': toks.push_back({Raw::Comma, {}}); break;
        case u'%': toks.push_back({Raw::Percent, QStringLiteral("%")}); break;
        case u'"': {
            // A quote that is not closed takes the rest of the section as text. A backslash inside
            // quotes is an ordinary character, and compile() treats it alike when it looks for
            // ";".
            const qsizetype end = s.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? s.size() : end;
            literal(s.mid(i + 1, stop - i - 1));
            i = stop;
            break;
        }
        case u'\\':
            // A backslash makes the next character literal, even a placeholder; at the very end of
            // the section it is dropped.
            if (i + 1 < s.size()) literal(s.mid(++i, 1));
            break;
        default: literal(s.mid(i, 1));
        }
    }
    return toks;
}

// Finds the first and last placeholder and the first point, then cuts the tokens into prefix,
// whole part, fraction and suffix. In "#,##0.00 Kg" the whole part is #, #, #, 0 with grouping on
// and wholeMin 1, the fraction has two fixed places, and " Kg" is the suffix.
NumSection compileNumber(QStringView s) {
    NumSection sec;
    sec.empty = s.isEmpty();
    const std::vector<RawTok> toks = lexNumber(s);
    const int n = int(toks.size());
    auto isDigit = [&](int i) { return toks[i].kind == Raw::Zero || toks[i].kind == Raw::Hash; };
    int first = -1, point = -1, last = -1;
    for (int i = 0; i < n; ++i) {
        if (toks[i].kind == Raw::Percent) sec.percent = true;
        if (isDigit(i)) {
            if (first < 0) first = i;
            last = i;
        } else if (toks[i].kind == Raw::Point && point < 0) {
            point = i;
            // A point with no placeholder before it starts the number as well. In ".00" the whole
            // part is then empty and wholeMin is 0, so 0.5 prints without a leading zero.
            if (first < 0) first = i;
        }
    }
    // Points, commas and placeholders carry no text of their own as tokens, so their character is
    // restored here when they land in a literal position, such as a second point.
    auto literalText = [](const RawTok& t) {
        switch (t.kind) {
        case Raw::Point: return QStringLiteral(".");
        case Raw::Comma: return QStringLiteral(",");
        case Raw::Zero: return QStringLiteral("0");
        case Raw::Hash: return QStringLiteral("#");
        default: return t.text;
        }
    };
    // Without a placeholder or a point there is nowhere to put digits, so the whole section
    // becomes the prefix. An empty section ends here too, with an empty prefix.
    if (first < 0) {
        sec.literalOnly = true;
        for (const RawTok& t : toks) sec.prefix += literalText(t);
        return sec;
    }
    for (int i = 0; i < first; ++i) sec.prefix += literalText(toks[i]);
    // Whole part: from the first placeholder to the point, or to the last
    // placeholder and the commas right after it.
    int wholeEnd = point >= 0 ? point : last + 1;
    // Without a point, commas straight after the last placeholder still count as part of the
    // number: "#,##0," turns 1234567 into 1235 thousands before grouping.
    if (point < 0)
        while (wholeEnd < n && toks[wholeEnd].kind == Raw::Comma) ++wholeEnd;
    for (int i = first; i < wholeEnd; ++i) {
        const RawTok& t = toks[i];
        if (t.kind == Raw::Comma) {
            bool digitFollows = false;
            // A comma with a placeholder somewhere to its right groups the digits; one with none
            // left before the point scales. "#,##0,.0" does both, once each.
            for (int j = i + 1; j < wholeEnd && !digitFollows; ++j) digitFollows = isDigit(j);
            if (digitFollows) sec.grouping = true;
            else ++sec.scale;
            continue;
        }
        if (t.kind == Raw::Zero || t.kind == Raw::Hash) {
            sec.whole.push_back({t.kind == Raw::Zero ? Ph::Zero : Ph::Hash, {}});
            ++sec.wholePlaceholders;
        } else {
            sec.whole.push_back({Ph::Literal, literalText(t)});
            sec.wholeLiterals = true;
        }
    }
    bool seenZero = false;
    for (const Tok& t : sec.whole) {
        if (t.kind == Ph::Zero) seenZero = true;
        // Once a "0" has been seen, a "#" after it is a fixed digit too, because a gap inside the
        // number cannot be left out.
        if (seenZero && t.kind != Ph::Literal) ++sec.wholeMin;
    }
    int suffixFrom = wholeEnd;
    if (point >= 0) {
        sec.point = true;
        // With a point but no placeholder after it, as in "0.", last lies before point, and max()
        // still starts the suffix just past the point.
        suffixFrom = std::max(point, last) + 1;
        for (int i = point + 1; i < suffixFrom; ++i) {
            const RawTok& t = toks[i];
            if (t.kind == Raw::Zero || t.kind == Raw::Hash) {
                sec.frac.push_back({t.kind == Raw::Zero ? Ph::Zero : Ph::Hash, {}});
                ++sec.fracCount;
                // Overwritten at each "0", so it ends as the position of the last one: "0.#0#"
                // gives 2.
                if (t.kind == Raw::Zero) sec.fracMin = sec.fracCount;
            } else {
                sec.frac.push_back({Ph::Literal, literalText(t)});
                sec.fracLiterals = true;
            }
        }
    }
    for (int i = suffixFrom; i < n; ++i) sec.suffix += literalText(toks[i]);
    return sec;
}

bool isDateLetter(QChar c) {
    switch (c.toLower().unicode()) {
    case u'd': case u'm': case u'y': case u'h': case u'n': case u's': case u'w': case u'q': return true;
    default: return false;
    }
}

std::vector<DateTok> compileDate(QStringView s, bool& twelveHour) {
    std::vector<DateTok> toks;
    auto literal = [&](QStringView t) {
        if (!toks.empty() && toks.back().kind == D::Literal) toks.back().text += t;
        else toks.push_back({D::Literal, t.toString()});
    };
    auto run = [&](qsizetype i, char16_t lower) {
        qsizetype k = i;
        while (k < s.size() && s[k].toLower() == QChar(lower)) ++k;
        return int(k - i);
    };
    // Walks back over literals to the nearest real token, so "hh:mm" reads mm as minutes while
    // "dd/mm" reads it as the month.
    auto previousIsHour = [&] {
        for (auto it = toks.rbegin(); it != toks.rend(); ++it)
            if (it->kind != D::Literal) return it->kind == D::Hour || it->kind == D::Hour2;
        return false;
    };
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        const char16_t lc = c.toLower().unicode();
        auto starts = [&](QStringView w) { return s.mid(i, w.size()).compare(w, Qt::CaseInsensitive) == 0; };
        // Quotes and escapes are handled before the letters, so quoted text such as "de" is not
        // read as a day field.
        if (c == u'"') {
            const qsizetype end = s.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? s.size() : end;
            literal(s.mid(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        if (c == u'\\') {
            if (i + 1 < s.size()) literal(s.mid(i + 1, 1));
            i += 2;
            continue;
        }
        if (lc == u'a' && starts(u"am/pm")) {
            // The case of the first letter alone decides between am/pm and AM/PM. The mark is
            // matched as a whole here, before its m could be taken for a month.
            toks.push_back({s[i] == u'a' ? D::AmPmLower : D::AmPm, {}});
            twelveHour = true;
            i += 5;
            continue;
        }
        if (lc == u'a' && starts(u"a/p")) {
            toks.push_back({s[i] == u'a' ? D::APLower : D::AP, {}});
            twelveHour = true;
            i += 3;
            continue;
        }
        D kind = D::Literal;
        int len = 1;
        // Length of the run of this letter in either case. The cases below take as much of it as
        // they know, and the loop reads what is left as a new field: "yyy" becomes a two-digit
        // year followed by the day of the year.
        const int r = run(i, lc);
        switch (lc) {
        case u'd': {
            // Indexed by run length minus one, so the order of the entries matters: "ddddd" is the
            // short date and "dddddd" the long one.
            static const D k[] = {D::Day, D::Day2, D::DayAbbr, D::DayName, D::ShortDate, D::LongDate};
            len = std::min(r, 6);
            kind = k[len - 1];
            break;
        }
        case u'm':
            len = std::min(r, 4);
            // Only one or two letters can mean minutes; "mmm" and "mmmm" are month names even
            // right after an hour.
            if (len <= 2 && previousIsHour()) kind = len == 1 ? D::Minute : D::Minute2;
            else kind = len == 1 ? D::Month : len == 2 ? D::Month2 : len == 3 ? D::MonthAbbr : D::MonthName;
            break;
        case u'y':
            len = r >= 4 ? 4 : r >= 2 ? 2 : 1;
            kind = len == 4 ? D::Year4 : len == 2 ? D::Year2 : D::DayOfYear;
            break;
        case u'h': len = std::min(r, 2); kind = len == 1 ? D::Hour : D::Hour2; break;
        case u'n': len = std::min(r, 2); kind = len == 1 ? D::Minute : D::Minute2; break;
        case u's': len = std::min(r, 2); kind = len == 1 ? D::Second : D::Second2; break;
        case u'w': len = std::min(r, 2); kind = len == 1 ? D::Weekday : D::Week; break;
        case u'q': kind = D::Quarter; break;
        case u't':
            // Fewer than five t's have no meaning, so kind stays Literal and they are copied one
            // at a time.
            if (r >= 5) {
                len = 5;
                kind = D::Time;
            }
            break;
        default: break;
        }
        if (kind == D::Literal) literal(s.mid(i, 1));
        else toks.push_back({kind, {}});
        // len is still 1 for a literal, which matches the single character copied above and keeps
        // the loop moving forward.
        i += len;
    }
    return toks;
}

// Access's named formats under the program's regional conventions: the
// money pattern for Currency, the short date dd/mm/yyyy, Spanish words.
struct Named {
    const char16_t* name;
    NamedFormat format;
    const char16_t* pattern;  // null: no pattern writes it
    Compiled::Kind kind;
};
// Rows without a pattern are carried out by kind: formatNumber handles GeneralNumber, Scientific
// and Words, and formatDate handles GeneralDate.
const Named kNamed[] = {
    {u"General Number", NamedFormat::GeneralNumber, nullptr, Compiled::GeneralNumber},
    {u"Currency", NamedFormat::Currency, u"$ #,##0.00", Compiled::Number},
    {u"Fixed", NamedFormat::Fixed, u"0.00", Compiled::Number},
    {u"Standard", NamedFormat::Standard, u"#,##0.00", Compiled::Number},
    {u"Percent", NamedFormat::Percent, u"0.00%", Compiled::Number},
    {u"Scientific", NamedFormat::Scientific, nullptr, Compiled::Scientific},
    {u"Yes/No", NamedFormat::YesNo, nullptr, Compiled::Words},
    {u"True/False", NamedFormat::TrueFalse, nullptr, Compiled::Words},
    {u"On/Off", NamedFormat::OnOff, nullptr, Compiled::Words},
    {u"General Date", NamedFormat::GeneralDate, nullptr, Compiled::GeneralDate},
    {u"Long Date", NamedFormat::LongDate, u"dddddd", Compiled::Date},
    {u"Medium Date", NamedFormat::MediumDate, u"dd-mmm-yy", Compiled::Date},
    {u"Short Date", NamedFormat::ShortDate, u"ddddd", Compiled::Date},
    {u"Long Time", NamedFormat::LongTime, u"ttttt", Compiled::Date},
    {u"Medium Time", NamedFormat::MediumTime, u"hh:nn AM/PM", Compiled::Date},
    {u"Short Time", NamedFormat::ShortTime, u"hh:nn", Compiled::Date},
};

const Named* named(QStringView pattern) {
    // Cheap rejection before the comparisons: the shortest name, "Fixed", has 5 characters and the
    // longest, "General Number", has 14. A name outside that range needs these bounds widened.
    if (pattern.size() < 5 || pattern.size() > 14) return nullptr;
    for (const Named& n : kNamed)
        if (pattern.compare(QStringView(n.name), Qt::CaseInsensitive) == 0) return &n;
    return nullptr;
}

std::unique_ptr<Compiled> compile(const QString& pattern) {
    auto c = std::make_unique<Compiled>();
    // An empty pattern leaves kind at General, which writes a value in its default form.
    if (pattern.isEmpty()) return c;
    if (const Named* n = named(pattern)) {
        c->kind = n->kind;
        if (n->kind == Compiled::Number) {
            c->sections = 1;
            c->sec[0] = compileNumber(QStringView(n->pattern));
        } else if (n->kind == Compiled::Date) {
            c->date = compileDate(QStringView(n->pattern), c->twelveHour);
        } else if (n->kind == Compiled::Words) {
            // The optional is read unchecked because the three Words rows in kNamed are exactly
            // the names formatWords answers for. A new Words row needs a case there too.
            const auto words = formatWords(pattern);
            c->nonZero = words->first;
            c->zero = words->second;
        }
        return c;
    }
    // Sections split at ";" outside quotes; the kind comes from the characters
    // outside quotes and escapes.
    QList<QStringView> parts;
    bool number = false, date = false, quoted = false;
    qsizetype from = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar ch = pattern[i];
        if (ch == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (ch == u'\\') {
            // Skips the escaped character, so "\;" does not split and "\0" does not mark the
            // pattern as a number.
            ++i;
        } else if (ch == u';') {
            parts.append(QStringView(pattern).mid(from, i - from));
            from = i + 1;
        } else if (ch == u'0' || ch == u'#') {
            number = true;
        } else if (isDateLetter(ch)) {
            date = true;
        }
    }
    parts.append(QStringView(pattern).mid(from));
    // A placeholder outweighs date letters: "0 unidades" contains d and s but is a number pattern.
    // Text with neither also goes this way and becomes a literal-only section.
    if (number || !date) {
        c->kind = Compiled::Number;
        c->sections = int(std::min<qsizetype>(parts.size(), 4));
        for (int i = 0; i < c->sections; ++i) c->sec[i] = compileNumber(parts[i]);
    } else {
        c->kind = Compiled::Date;
        // Date patterns are compiled whole rather than by parts, so a ";" in them is ordinary
        // text.
        c->date = compileDate(pattern, c->twelveHour);
    }
    return c;
}

// Compiled patterns, kept per thread; the last one is checked first.
const Compiled& compiled(const QString& pattern) {
    // The shared_ptr keeps a Compiled at a fixed address while the hash grows, which is what lets
    // last and the returned reference stay valid. Both end when the cache is emptied, so use the
    // reference before asking for another pattern on the same thread.
    thread_local QHash<QString, std::shared_ptr<const Compiled>> cache;
    thread_local QString lastPattern;
    thread_local const Compiled* last = nullptr;
    if (last && pattern == lastPattern) return *last;
    auto it = cache.constFind(pattern);
    if (it == cache.constEnd()) {
        if (cache.size() >= 512) {
            // Has to be reset before the entries go: it points into one of them, and an exception
            // from compile() would otherwise leave it dangling.
            last = nullptr;
            cache.clear();
        }
        it = cache.insert(pattern, std::shared_ptr<const Compiled>(compile(pattern)));
    }
    lastPattern = pattern;
    last = it->get();
    return *last;
}

// ---------------------------------------------------------------- numbers

void putInt(Out& out, int v, int width) {
    // Sixteen characters hold any 32-bit int with its sign, so the result of to_chars needs no
    // check.
    char b[16];
    auto r = std::to_chars(b, b + sizeof b, v);
    for (int k = int(r.ptr - b); k < width; ++k) out.append(u'0');
    for (const char* p = b; p < r.ptr; ++p) out.append(char16_t(*p));
}

// Takes the Decimal by value because it shifts and rounds its own copy. x is a magnitude; the sign
// arrives separately in minus.
void formatSection(Out& out, const NumSection& s, Decimal x, bool minus, QChar dm, QChar gm) {
    if (s.literalOnly) {
        put(out, s.prefix);
        return;
    }
    // Moving the point scales without arithmetic: two places right for a percent, three left per
    // scaling comma. Zero has no digits, and a moved point would give it whole places to print.
    if (x.n) {
        if (s.percent) x.point += 2;
        x.point -= 3 * s.scale;
    }
    // Rounding comes after the shift so that it acts on the displayed figure: 0.1256 under "0.0%"
    // becomes 12.56 and then 12.6.
    x.roundTo(s.fracCount);
    // The sign goes before the prefix, so -5 under "$ #,##0.00" starts with "-$ 5".
    if (minus) out.append(u'-');
    put(out, s.prefix);

    const int wholeDigits = x.point > 0 ? x.point : 0;
    const int total = std::max(wholeDigits, s.wholeMin);
    // Leading zeros needed to reach wholeMin: 7 under "000" has one whole digit, so pad is 2 and
    // the result is 007.
    const int pad = total - wholeDigits;
    auto digit = [&](int i) { return i < pad ? u'0' : char16_t(x.digitAt(i - pad)); };
    if (!s.wholeLiterals) {
        for (int i = 0; i < total; ++i) {
            // A mark goes in wherever the digits still to come are a multiple of three: for
            // 1234567 that is before the second and the fifth digit.
            if (s.grouping && i > 0 && (total - i) % 3 == 0) out.append(gm.unicode());
            out.append(digit(i));
        }
    } else {
        // Digits fill the placeholders from the right; the first one takes
        // whatever is left over.
        const int ph = s.wholePlaceholders;
        // next is the digit to write and seen the number of placeholders passed. With 12345 under
        // "00-00" the first placeholder takes 5 - 3 = 2 digits and the others one each, giving
        // 123-45.
        int next = 0, seen = 0;
        for (const Tok& t : s.whole) {
            if (t.kind == Ph::Literal) {
                put(out, t.text);
                continue;
            }
            const int fromRight = ph - 1 - seen;
            // A later placeholder stays empty when the number is too short to reach it, counted
            // from the right; literals in between are still written.
            int take = seen == 0 ? std::max(0, total - (ph - 1)) : (fromRight < total ? 1 : 0);
            ++seen;
            while (take-- > 0 && next < total) out.append(digit(next++));
        }
    }

    if (s.point) {
        // The mark is written even if no decimals follow: 5 under "0.##" ends in a bare mark.
        out.append(dm.unicode());
        // Drops trailing zeros that stand under "#", stopping at fracMin: 1.5 under "0.0##" keeps
        // one place. The digits were already rounded to fracCount, so nothing significant is lost.
        int keep = s.fracCount;
        while (keep > s.fracMin && x.digitAt(x.point + keep - 1) == '0') --keep;
        int j = 0;
        for (const Tok& t : s.frac) {
            if (t.kind == Ph::Literal) {
                put(out, t.text);
            } else {
                if (j < keep) out.append(char16_t(x.digitAt(x.point + j)));
                ++j;
            }
        }
    }
    put(out, s.suffix);
}

QString formatDecimal(const Compiled& c, const Decimal& magnitude, bool negative, bool zero) {
    const QChar dm = decimalMark();
    const QChar gm = groupMark();
    Out out;
    const NumSection* s = &c.sec[0];
    bool minus = negative;
    // A section of its own replaces the automatic minus, so -5 under "0;(0)" gives (5). With a
    // blank or absent section the first one is used and the minus stays.
    if (zero && c.sections >= 3 && !c.sec[2].empty) {
        s = &c.sec[2];
        minus = false;
    } else if (negative && c.sections >= 2 && !c.sec[1].empty) {
        s = &c.sec[1];
        minus = false;
    }
    formatSection(out, *s, magnitude, minus, dm, gm);
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size());
}

// "Scientific": three significant digits and a signed exponent of at least
// two digits (1,23E+03).
QString scientific(double v) {
    Decimal x;
    x.setDouble(std::fabs(v));
    int exponent = 0;
    if (x.n) {
        exponent = x.point - 1;
        x.point = 1;
        // Two places after the first digit make three significant ones. The carry can add a whole
        // digit: 9995 has exponent 3, rounds to 10.00, and is written with mantissa 1.00 and
        // exponent 4.
        x.roundTo(2);
        if (x.point > 1) {  // 9,995 became 10,00
            ++exponent;
            x.point = 1;
        }
    }
    Out out;
    if (v < 0) out.append(u'-');
    out.append(char16_t(x.digitAt(0)));
    out.append(decimalMark().unicode());
    out.append(char16_t(x.digitAt(1)));
    out.append(char16_t(x.digitAt(2)));
    out.append(u'E');
    out.append(exponent < 0 ? u'-' : u'+');
    putInt(out, std::abs(exponent), 2);
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size());
}

QString formatNumber(const Compiled& c, double v) {
    // Infinities and NaN have no digits to lay out and give an empty text.
    if (!std::isfinite(v)) return {};
    switch (c.kind) {
    case Compiled::General:
    case Compiled::GeneralNumber: return doubleText(v, decimalMark());
    case Compiled::Scientific: return scientific(v);
    case Compiled::Words: return v != 0 ? c.nonZero : c.zero;
    default: break;
    }
    // Only the Number kind gets this far; the callers send date kinds to formatDate first, and
    // those would find no sections here.
    Decimal x;
    x.setDouble(std::fabs(v));
    return formatDecimal(c, x, v < 0, v == 0);
}

// Keeps integers away from double, which cannot hold all values above 2^53, as long as the kind is
// a plain or patterned number.
QString formatInteger(const Compiled& c, qint64 v) {
    if (c.kind == Compiled::General || c.kind == Compiled::GeneralNumber) return QString::number(v);
    if (c.kind != Compiled::Number) return formatNumber(c, double(v));
    Decimal x;
    // Negating in unsigned arithmetic avoids the overflow that -v would have for the smallest
    // qint64.
    x.setInteger(v < 0 ? quint64(0) - quint64(v) : quint64(v));
    return formatDecimal(c, x, v < 0, v == 0);
}

// ---------------------------------------------------------------- dates

const char16_t* const kDayNames[] = {u"domingo", u"lunes", u"martes", u"miércoles", u"jueves", u"viernes", u"sábado"};
// Starts with Sunday, as kDayNames does, to match dow in formatDate; the month tables are indexed
// by month minus one.
const char16_t* const kDayAbbr[] = {u"dom", u"lun", u"mar", u"mié", u"jue", u"vie", u"sáb"};
const char16_t* const kMonthNames[] = {u"enero", u"febrero", u"marzo", u"abril", u"mayo", u"junio", u"julio",
                                       u"agosto", u"septiembre", u"octubre", u"noviembre", u"diciembre"};
const char16_t* const kMonthAbbr[] = {u"ene", u"feb", u"mar", u"abr", u"may", u"jun",
                                      u"jul", u"ago", u"sep", u"oct", u"nov", u"dic"};

QString formatDate(const Compiled& c, const QDateTime& dt, const VbWeeks& weeks = {}) {
    if (!dt.isValid()) return {};
    // A date under a number, scientific or word format is treated as its serial number; without a
    // pattern it gets the default date text.
    if (c.kind != Compiled::Date) {
        if (c.kind == Compiled::General || c.kind == Compiled::GeneralDate) return dateText(dt);
        return formatNumber(c, dateToSerial(dt));
    }
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Qt counts Monday as 1 and Sunday as 7, so the remainder moves Sunday to 0 and leaves the
    // other days alone.
    const int dow = d.dayOfWeek() % 7;  // 0 = Sunday
    int hour = t.hour();
    // Hours 0 and 12 both show as 12, and 13 shows as 1. The AM/PM cases below use t.hour(), since
    // the reduced hour no longer tells the halves of the day apart.
    if (c.twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
    Out out;
    for (const DateTok& k : c.date) {
        switch (k.kind) {
        case D::Literal: put(out, k.text); break;
        case D::Day: putInt(out, d.day(), 1); break;
        case D::Day2: putInt(out, d.day(), 2); break;
        case D::DayAbbr: put(out, kDayAbbr[dow]); break;
        case D::DayName: put(out, kDayNames[dow]); break;
        case D::ShortDate: put(out, d.toString(u"dd/MM/yyyy")); break;
        // Written as "lunes, 3 de junio de 2024".
        case D::LongDate:
            put(out, kDayNames[dow]);
            put(out, u", ");
            putInt(out, d.day(), 1);
            put(out, u" de ");
            put(out, kMonthNames[d.month() - 1]);
            put(out, u" de ");
            putInt(out, d.year(), 4);
            break;
        case D::Weekday: putInt(out, vbWeekday(d, weeks), 1); break;
        case D::Week: putInt(out, vbWeekOfYear(d, weeks), 1); break;
        case D::Month: putInt(out, d.month(), 1); break;
        case D::Month2: putInt(out, d.month(), 2); break;
        case D::MonthAbbr: put(out, kMonthAbbr[d.month() - 1]); break;
        case D::MonthName: put(out, kMonthNames[d.month() - 1]); break;
        // Integer division groups the months by three: August gives 7 / 3 + 1 = 3.
        case D::Quarter: putInt(out, (d.month() - 1) / 3 + 1, 1); break;
        case D::DayOfYear: putInt(out, d.dayOfYear(), 1); break;
        case D::Year2: putInt(out, d.year() % 100, 2); break;
        case D::Year4: putInt(out, d.year(), 4); break;
        case D::Hour: putInt(out, hour, 1); break;
        case D::Hour2: putInt(out, hour, 2); break;
        case D::Minute: putInt(out, t.minute(), 1); break;
        case D::Minute2: putInt(out, t.minute(), 2); break;
        case D::Second: putInt(out, t.second(), 1); break;
        case D::Second2: putInt(out, t.second(), 2); break;
        case D::Time: put(out, t.toString(u"HH:mm:ss")); break;
        case D::AmPm: put(out, t.hour() < 12 ? u"AM" : u"PM"); break;
        case D::AmPmLower: put(out, t.hour() < 12 ? u"am" : u"pm"); break;
        case D::AP: put(out, t.hour() < 12 ? u"A" : u"P"); break;
        case D::APLower: put(out, t.hour() < 12 ? u"a" : u"p"); break;
        }
    }
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size());
}

}  // namespace

NamedFormat namedFormat(QStringView pattern) {
    const Named* n = named(pattern);
    return n ? n->format : NamedFormat::None;
}

std::optional<std::pair<QString, QString>> formatWords(QStringView pattern) {
    switch (namedFormat(pattern)) {
    case NamedFormat::YesNo: return std::pair{QStringLiteral("Sí"), QStringLiteral("No")};
    case NamedFormat::TrueFalse: return std::pair{QStringLiteral("Verdadero"), QStringLiteral("Falso")};
    case NamedFormat::OnOff: return std::pair{QStringLiteral("Activado"), QStringLiteral("Desactivado")};
    default: return std::nullopt;
    }
}

// Translates token by token: "dd/mm/yyyy hh:nn" becomes "%d/%m/%Y %H:%i". An empty result means
// that no MySQL format writes the pattern the same way. That includes "General Date", whose kind
// has no tokens.
std::optional<QString> mySqlDateFormat(const QString& pattern) {
    const Compiled& c = compiled(pattern);
    if (c.kind != Compiled::Date) return std::nullopt;
    QString out;
    for (const DateTok& k : c.date) {
        switch (k.kind) {
        case D::Literal:
            // A percent sign starts a specifier in MySQL, so a literal one has to be doubled.
            for (QChar ch : k.text) out += ch == u'%' ? QStringLiteral("%%") : QString(ch);
            break;
        case D::Day: out += u"%e"; break;
        case D::Day2: out += u"%d"; break;
        case D::ShortDate: out += u"%d/%m/%Y"; break;
        case D::Month: out += u"%c"; break;
        case D::Month2: out += u"%m"; break;
        case D::MonthAbbr: out += u"%b"; break;
        // MySQL takes month and day names from the session's lc_time_names, so they can only agree
        // with the Spanish tables above under a Spanish setting.
        case D::MonthName: out += u"%M"; break;
        case D::DayAbbr: out += u"%a"; break;
        case D::DayName: out += u"%W"; break;
        case D::Year2: out += u"%y"; break;
        case D::Year4: out += u"%Y"; break;
        case D::Hour: out += c.twelveHour ? u"%l" : u"%k"; break;
        case D::Hour2: out += c.twelveHour ? u"%h" : u"%H"; break;
        case D::Minute2: out += u"%i"; break;
        case D::Second2: out += u"%s"; break;
        case D::Time: out += u"%H:%i:%s"; break;
        case D::LongDate: out += u"%W, %e de %M de %Y"; break;
        case D::AmPm: out += u"%p"; break;
        // Unpadded minutes and seconds, weeks, quarters, days
        // of the year, a/p and lower-case am/pm have no MySQL letter that
        // writes them alike.
        default: return std::nullopt;
        }
    }
    return out;
}

// Accepts a narrow shape by eating it from the left: optional "$ ", then "#,##0" or "0", optional
// decimals made of zeros, optional final "%". "Standard" gives grouping and 2 decimals. Anything
// left over, such as a second section or a unit, refuses the pattern.
std::optional<MySqlNumberPattern> mySqlNumberPattern(QStringView pattern) {
    MySqlNumberPattern out;
    QStringView rest = pattern;
    if (const Named* n = named(pattern)) {
        if (n->kind != Compiled::Number) return std::nullopt;
        rest = QStringView(n->pattern);
    }
    // The program's money pattern, "$ #,##0.00".
    if (rest.startsWith(u"$ #,##0")) {
        out.prefix = QStringLiteral("$ ");
        rest = rest.mid(2);
    }
    if (rest.startsWith(u"#,##0")) {
        out.grouping = true;
        rest = rest.mid(5);
    } else if (rest.startsWith(u'0')) {
        rest = rest.mid(1);
    } else {
        return std::nullopt;
    }
    // The percent sign is taken off the end first, so that only the decimals remain to be counted.
    if (rest.endsWith(u'%')) {
        out.percent = true;
        rest.chop(1);
    }
    if (rest.startsWith(u'.')) {
        rest = rest.mid(1);
        // Zeros beyond the thirtieth stay in rest and make the final check refuse the pattern.
        while (rest.startsWith(u'0') && out.decimals < 30) {
            rest = rest.mid(1);
            ++out.decimals;
        }
        // Refuses "0.", for which Format writes a bare decimal mark that the fields of the result
        // cannot express.
        if (out.decimals == 0) return std::nullopt;
    }
    if (!rest.isEmpty()) return std::nullopt;
    return out;
}

namespace {

bool isDateKind(const Compiled& c) { return c.kind == Compiled::Date || c.kind == Compiled::GeneralDate; }

// A day number outside Access's dates raises error 6 (serialToDate).
QString formatDouble(double value, const Compiled& c, const VbWeeks& weeks) {
    if (isDateKind(c)) return formatDate(c, serialToDate(value), weeks);
    return formatNumber(c, value);
}

// Chooses the path by the variant's type. Text is read as a number first, then as a date, and
// comes back unchanged if it is neither.
QString formatValue(const QVariant& value, const QString& pattern, const VbWeeks& weeks) {
    if (isNull(value)) return {};
    const Compiled& c = compiled(pattern);
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().isValid() ? formatDate(c, QDateTime(value.toDate(), QTime(0, 0)), weeks) : QString();
    case QMetaType::QDateTime: return formatDate(c, value.toDateTime(), weeks);
    // formatDate needs a full date and time, so a bare time is placed on the serialBase() day.
    case QMetaType::QTime: return formatDate(c, QDateTime(serialBase(), value.toTime()), weeks);
    // True counts as -1, as in Visual Basic, so it prints as -1 under "0" and as "Sí" under
    // "Yes/No".
    case QMetaType::Bool: return formatDouble(value.toBool() ? -1.0 : 0.0, c, weeks);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::UInt:
    case QMetaType::UShort:
        // Under a date pattern an integer is a day number, so it takes the same route as a double.
        if (isDateKind(c)) return formatDouble(value.toDouble(), c, weeks);
        return formatInteger(c, value.toLongLong());
    default: break;
    }
    if (isNumberType(value)) return formatDouble(value.toDouble(), c, weeks);
    if (!value.canConvert<QString>()) return {};
    const QString text = value.toString();
    double number = 0;
    bool isNumber = false;
    try {
        isNumber = parseLocaleNumber(text, decimalMark(), groupMark(), number);
    } catch (const std::exception&) {
        // If the number parser throws, the text is returned as it came and is not tried as a date.
        return text;
    }
    if (isNumber) return formatDouble(number, c, weeks);
    QDateTime dt;
    if (parseDateText(text, dt)) return formatDate(c, dt, weeks);
    return text;
}

}  // namespace

QString Format(double value, const QString& pattern) { return formatDouble(value, compiled(pattern), {}); }

QString Format(const QDateTime& value, const QString& pattern) { return formatDate(compiled(pattern), value); }

QString Format(const QDate& value, const QString& pattern) {
    if (!value.isValid()) return {};
    return formatDate(compiled(pattern), QDateTime(value, QTime(0, 0)));
}

QString Format(const QVariant& value, const QString& pattern) { return formatValue(value, pattern, {}); }

QString Format(const QVariant& value, const QString& pattern, int firstDayOfWeek, int firstWeekOfYear) {
    return formatValue(value, pattern, vbWeeks(firstDayOfWeek, firstWeekOfYear));
}

namespace {
// A Currency's digits: the whole number of units with the point four places in.
Decimal currencyDigits(qint64 units) {
    // Built from the integer units, so no double rounding comes in: 12345 units have five whole
    // digits, and moving the point four places gives 1.2345.
    Decimal x;
    x.setInteger(units < 0 ? quint64(0) - quint64(units) : quint64(units));
    if (x.n) x.point -= 4;
    return x;
}
}  // namespace

QString FormatCurrency(qint64 units, const QString& pattern, int firstDayOfWeek, int firstWeekOfYear) {
    // Runs before the pattern is looked at, so week arguments out of range raise an error even
    // when the pattern shows no weeks.
    const VbWeeks weeks = vbWeeks(firstDayOfWeek, firstWeekOfYear);
    const Compiled& c = compiled(pattern);
    if (c.kind == Compiled::General || c.kind == Compiled::GeneralNumber) return currencyText(units);
    // Dates, words and scientific notation go through double; a number pattern below works on the
    // exact digits.
    if (c.kind != Compiled::Number) return formatValue(QVariant(double(units) / 10000.0), pattern, weeks);
    return formatDecimal(c, currencyDigits(units), units < 0, units == 0);
}

QString currencyText(qint64 units) {
    const Decimal x = currencyDigits(units);
    if (x.n == 0) return QStringLiteral("0");
    QString out;
    if (units < 0) out += u'-';
    // A value below one has no whole digits, so the zero is added here. For 512 units the point is
    // at -1, and the fraction loop starts there, relying on digitAt to give 0 before the first
    // digit: 0.0512.
    if (x.point <= 0) out += u'0';
    for (int i = 0; i < x.point; ++i) out += QChar(x.digitAt(i));
    if (x.n > x.point) {
        out += decimalMark();
        for (int i = x.point; i < x.n; ++i) out += QChar(x.digitAt(i));
    }
    return out;
}

// Maps the Visual Basic arguments: days 1 to 7, with 1 for Sunday, become 0 to 6, while 0 for
// either argument keeps the VbWeeks default. The range check comes before the narrowing to int.
VbWeeks vbWeeks(qint64 firstDayOfWeek, qint64 firstWeekOfYear) {
    if (firstDayOfWeek < 0 || firstDayOfWeek > 7 || firstWeekOfYear < 0 || firstWeekOfYear > 3)
        raise(err::InvalidProcedureCall);
    VbWeeks weeks;
    if (firstDayOfWeek > 0) weeks.firstDay = int(firstDayOfWeek) - 1;
    if (firstWeekOfYear > 0) weeks.firstWeek = int(firstWeekOfYear);
    return weeks;
}

// Gives 1 for the first day of the week up to 7. Adding 7 keeps the remainder from going negative:
// with Monday first (firstDay 1), Sunday is (0 - 1 + 7) % 7 + 1 = 7.
int vbWeekday(const QDate& d, const VbWeeks& w) { return (d.dayOfWeek() % 7 - w.firstDay + 7) % 7 + 1; }

int vbWeekOfYear(const QDate& d, const VbWeeks& w) {
    if (w.firstWeek == 1) {
        // Counted from the week of 1 January.
        const QDate jan1(d.year(), 1, 1);
        // Steps back from 1 January to the start of its week and counts sevens. With Sunday first,
        // that week starts on 29 December 2024 for 2025, so 5 January 2025 is 7 days on and falls
        // in week 2.
        return int(jan1.addDays(1 - vbWeekday(jan1, w)).daysTo(d) / 7) + 1;
    }
    // A week belongs to the year holding its fourth day (the first with
    // four days) or its first day (the first whole week), and is counted
    // from that year's first.
    const QDate start = d.addDays(1 - vbWeekday(d, w));
    // The owner day may lie in the previous year. With Monday first, 1 January 2027 is in the week
    // of 28 December 2026; its fourth day is 31 December, 364 days into 2026, so it is week 53.
    // Under the whole-week rule the owner is the 28th, which gives week 52.
    const QDate owner = w.firstWeek == 2 ? start.addDays(3) : start;
    return int(QDate(owner.year(), 1, 1).daysTo(owner) / 7) + 1;
}

// Tells whether the two week arguments can change the result, which is so only when the pattern
// has a "w" or "ww" field.
bool formatUsesWeeks(const QString& pattern) {
    const Compiled& c = compiled(pattern);
    if (c.kind != Compiled::Date) return false;
    return std::any_of(c.date.cbegin(), c.date.cend(),
                       [](const DateTok& t) { return t.kind == D::Weekday || t.kind == D::Week; });
}

}  // namespace pellavo

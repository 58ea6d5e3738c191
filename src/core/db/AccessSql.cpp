#include "core/db/AccessSql.h"

#include "core/db/AccessFunctions.h"
#include "core/db/AccessOperators.h"
#include "core/db/AccessRows.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/vb/Format.h"

#include <QtCore/QDate>
#include <QtCore/QTime>
#include <QtCore/QVarLengthArray>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace pellavo::db {

namespace {

using sqltext::isWordChar;
using sqltext::quotedEnd;
using sqltext::Tok;
using sqltext::Token;
using sqltext::tokenize;

// Reads 1..maxDigits digits at p.
bool number(QStringView s, qsizetype& p, int maxDigits, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (p < s.size() && digits < maxDigits && s[p].isDigit() && s[p].unicode() < 128) {
        value = value * 10 + (s[p].unicode() - '0');
        ++digits;
        ++p;
    }
    return digits > 0 && (p >= s.size() || !s[p].isDigit());
}

void skipBlanks(QStringView s, qsizetype& p) {
    while (p < s.size() && s[p] == u' ') ++p;
}

// "hh:nn[:ss] [AM|PM]" filling the rest of s from p.
bool parseTime(QStringView s, qsizetype p, QTime& out) {
    int h, m, sec = 0, d;
    if (!number(s, p, 2, h, d) || p >= s.size() || s[p] != u':') return false;
    ++p;
    if (!number(s, p, 2, m, d) || d != 2) return false;
    if (p < s.size() && s[p] == u':') {
        ++p;
        if (!number(s, p, 2, sec, d) || d != 2) return false;
    }
    skipBlanks(s, p);
    if (p < s.size()) {
        const QStringView ampm = s.mid(p);
        const bool am = ampm.compare(u"AM", Qt::CaseInsensitive) == 0;
        const bool pm = ampm.compare(u"PM", Qt::CaseInsensitive) == 0;
        if ((!am && !pm) || h < 1 || h > 12) return false;
        if (am && h == 12) h = 0;
        if (pm && h != 12) h += 12;
    }
    if (!QTime::isValid(h, m, sec)) return false;
    out = QTime(h, m, sec);
    return true;
}

// The body of a #…# literal: month/day/year (blank, '/' or '-' between, or
// year-month-day), an optional time, or a time alone. Writes the quoted
// replacement and returns true when the body is such a literal.
bool dateLiteral(QStringView body, QString& out) {
    qsizetype p = 0;
    skipBlanks(body, p);
    qsizetype end = body.size();
    while (end > p && body[end - 1] == u' ') --end;
    body = body.mid(0, end);
    if (p >= body.size()) return false;

    QTime time;
    bool hasTime = false;
    {
        // Time alone: digits then ':' before any date separator.
        qsizetype q = p;
        while (q < body.size() && body[q].isDigit()) ++q;
        if (q < body.size() && body[q] == u':') {
            if (!parseTime(body, p, time)) return false;
            out += u'\'' + time.toString(u"HH:mm:ss") + u'\'';
            return true;
        }
    }
    int a, b, c, da, db, dc;
    if (!number(body, p, 4, a, da) || p >= body.size()) return false;
    const QChar sep1 = body[p];
    if (sep1 != u' ' && sep1 != u'/' && sep1 != u'-') return false;
    ++p;
    if (!number(body, p, 2, b, db) || p >= body.size()) return false;
    const QChar sep2 = body[p];
    if (sep2 != u' ' && sep2 != u'/' && sep2 != u'-') return false;
    ++p;
    if (!number(body, p, 4, c, dc)) return false;
    int y, m, d;
    if (da == 4) {  // year-month-day
        if (dc > 2) return false;
        y = a, m = b, d = c;
    } else {
        if (da > 2 || (dc != 4 && dc != 2)) return false;
        m = a, d = b, y = c;
        if (dc == 2) y += y < 30 ? 2000 : 1900;
        // Month first when that is a date, else day first, as Jet reads it.
        if (!QDate::isValid(y, m, d)) std::swap(m, d);
    }
    if (!QDate::isValid(y, m, d)) return false;
    if (p < body.size()) {
        if (body[p] != u' ') return false;
        skipBlanks(body, p);
        if (!parseTime(body, p, time)) return false;
        hasTime = time != QTime(0, 0);
    }
    out += u'\'';
    out += QDate(y, m, d).toString(u"yyyy-MM-dd");
    if (hasTime) out += u' ' + time.toString(u"HH:mm:ss");
    out += u'\'';
    return true;
}

// The body of a Jet "double-quoted" text as a 'single-quoted' one.
void appendSingleQuoted(QString& out, QStringView body, bool backslash) {
    out += u'\'';
    for (qsizetype j = 0; j < body.size(); ++j) {
        const QChar c = body[j];
        if (backslash && c == u'\\' && j + 1 < body.size()) {
            out += c;
            out += body[++j];
        } else if (c == u'"') {
            out += c;
            ++j;  // "" inside stands for one "
        } else {
            if (c == u'\'') out += c;
            out += c;
        }
    }
    out += u'\'';
}

// ---------------------------------------------------------------------------
// Jet's & concatenation. It binds looser than arithmetic and tighter than
// comparisons, so an operand runs from the & back to the nearest comma,
// comparison, keyword or bracket of its own level, and on likewise.

// Words that end an operand of &: everything binding looser, and the
// clause words around expressions.
bool endsOperand(QStringView w) {
    static const char16_t* const kWords[] = {
        u"all", u"and", u"as", u"asc", u"between", u"by", u"case", u"cross", u"delete", u"desc", u"distinct",
        u"distinctrow", u"else", u"end", u"eqv", u"escape", u"exists", u"from", u"full", u"group", u"having",
        u"imp", u"in", u"inner", u"insert", u"into", u"is", u"join", u"left", u"like", u"limit", u"not",
        u"offset", u"on", u"or", u"order", u"outer", u"percent", u"pivot", u"right", u"select", u"set", u"then",
        u"top", u"transform", u"union", u"update", u"values", u"when", u"where", u"with", u"xor"};
    for (const char16_t* k : kWords)
        if (w.compare(QStringView(k), Qt::CaseInsensitive) == 0) return true;
    return false;
}

class Concatenation {
public:
    Concatenation(QStringView s, bool mysql, TextPass& pass, bool backslash)
        : m_s(s), m_mysql(mysql), m_pass(pass), m_toks(tokenize(s, backslash)),
          m_closing(sqltext::closingBrackets(m_toks)) {
        m_pass.step(qsizetype(m_toks.size()));
    }

    QString render() {
        m_out.reserve(m_s.size() + 16);
        renderLevel(0, qsizetype(m_toks.size()), 0, m_s.size());
        return std::move(m_out);
    }

private:
    using Item = sqltext::Item;  // tokens; a bracketed group spans ( … )
    enum class Role { Boundary, Arith, Amp, Primary, Call };

    QStringView text(const Token& t) const { return m_s.mid(t.begin, t.end - t.begin); }

    Role roleOf(const std::vector<Item>& items, size_t k) const {
        const Item& it = items[k];
        if (it.group) {
            // A bracket right after a name is that function's argument list.
            if (k > 0 && !items[k - 1].group && m_toks[size_t(items[k - 1].last)].kind == Tok::Word &&
                roleOf(items, k - 1) == Role::Primary)
                return Role::Call;
            return Role::Primary;
        }
        const Token& t = m_toks[size_t(it.first)];
        switch (t.kind) {
        case Tok::Word: {
            const QStringView w = text(t);
            if (w.compare(u"mod", Qt::CaseInsensitive) == 0) return Role::Arith;
            const bool call = k + 1 < items.size() && items[k + 1].group;
            // Left(, Right( and Asc( are Access's functions, not the words.
            if ((w.compare(u"left", Qt::CaseInsensitive) == 0 || w.compare(u"right", Qt::CaseInsensitive) == 0 ||
                 w.compare(u"asc", Qt::CaseInsensitive) == 0) &&
                call)
                return Role::Primary;
            return endsOperand(w) ? Role::Boundary : Role::Primary;
        }
        case Tok::Number:
        case Tok::Text:
        case Tok::Name:
        case Tok::Param: return Role::Primary;
        case Tok::Amp: return Role::Amp;
        case Tok::Other: return Role::Arith;
        default: return Role::Boundary;  // , ; comparisons, a stray )
        }
    }

    // Tokens [from, to) of one level, written to m_out; the level's text
    // runs [start, stop).
    void renderLevel(qsizetype from, qsizetype to, qsizetype start, qsizetype stop) {
        const TextPass::Recursion recursion(m_pass);
        const std::vector<Item> items = sqltext::levelItems(m_toks, m_closing, from, to);
        m_pass.step(qsizetype(items.size()));

        // Chains of operands joined by &, as ranges of items.
        struct Chain {
            size_t first, last;
            std::vector<std::pair<size_t, size_t>> operands;
        };
        std::vector<Chain> chains;
        std::vector<std::pair<size_t, size_t>> operands;
        long operandStart = -1;
        bool expectOperand = true;
        auto close = [&](size_t lastItem) {
            if (!operands.empty() && operandStart >= 0 && !expectOperand) {
                operands.emplace_back(size_t(operandStart), lastItem);
                chains.push_back({operands.front().first, lastItem, std::move(operands)});
            }
            operands.clear();
        };
        for (size_t k = 0; k < items.size(); ++k) {
            switch (roleOf(items, k)) {
            case Role::Boundary:
                if (k > 0) close(k - 1);
                operands.clear();
                operandStart = -1;
                expectOperand = true;
                break;
            case Role::Arith:
                if (operandStart < 0) operandStart = long(k);
                expectOperand = true;
                break;
            case Role::Amp:
                if (operandStart < 0 || expectOperand) {  // nothing before it: not ours to mend
                    operands.clear();
                    operandStart = -1;
                } else {
                    operands.emplace_back(size_t(operandStart), k - 1);
                    operandStart = -1;
                }
                expectOperand = true;
                break;
            case Role::Call: break;
            case Role::Primary:
                if (!expectOperand) {  // two terms side by side: a new expression starts
                    close(k - 1);
                    operandStart = long(k);
                } else if (operandStart < 0) {
                    operandStart = long(k);
                }
                expectOperand = false;
                break;
            }
        }
        if (!items.empty()) close(items.size() - 1);

        qsizetype at = start;  // text before `at` is written
        auto gapTo = [&](size_t k) {
            const qsizetype b = m_toks[size_t(items[k].first)].begin;
            m_out += m_s.mid(at, b - at);
            at = b;
        };
        auto afterItem = [&](size_t k) { return m_toks[size_t(items[k].last)].end; };
        size_t c = 0;
        for (size_t k = 0; k < items.size(); ++k) {
            gapTo(k);
            if (c < chains.size() && chains[c].first == k) {
                const Chain& ch = chains[c++];
                m_out += m_mysql ? u"CONCAT(" : u"(";
                for (size_t o = 0; o < ch.operands.size(); ++o) {
                    if (o > 0) m_out += m_mysql ? u"," : u"||";
                    // The local file writes a number as Jet does (vbcat).
                    m_out += m_mysql ? u"COALESCE(" : u"vbcat(";
                    renderItems(items, ch.operands[o].first, ch.operands[o].second);
                    m_out += m_mysql ? u",'')" : u")";
                }
                m_out += u')';
                k = ch.last;
            } else {
                renderItems(items, k, k);
            }
            at = afterItem(k);
        }
        m_out += m_s.mid(at, stop - at);
        m_pass.output(m_out.size());
    }

    // Items [a, b] with the text between them, written to m_out.
    void renderItems(const std::vector<Item>& items, size_t a, size_t b) {
        for (size_t k = a; k <= b; ++k) {
            const Item& it = items[k];
            if (k > a) {
                const qsizetype prev = m_toks[size_t(items[k - 1].last)].end;
                m_out += m_s.mid(prev, m_toks[size_t(it.first)].begin - prev);
            }
            const Token& first = m_toks[size_t(it.first)];
            if (!it.group) {
                m_out += text(first);
                continue;
            }
            const Token& last = m_toks[size_t(it.last)];
            const bool closed = it.last > it.first && last.kind == Tok::Close;
            m_out += u'(';
            if (closed) {
                renderLevel(it.first + 1, it.last, first.end, last.begin);
                m_out += u')';
            } else {
                renderLevel(it.first + 1, it.last + 1, first.end, last.end);
            }
        }
    }

    QStringView m_s;
    bool m_mysql;
    TextPass& m_pass;
    std::vector<Token> m_toks;
    std::vector<qsizetype> m_closing;
    QString m_out;
};

// ---------------------------------------------------------------------------
// Access functions that MySQL spells otherwise: Nz(a, b) is IFNULL(a, b) (and
// Nz(a), as in a Jet query, IFNULL(a, '')), IIf(c, a, b) is IF(c, a, b),
// Format(x, 'date pattern') is DATE_FORMAT of x's date with the pattern in
// MySQL's letters when the pattern translates (see mySqlDateFormat; "General
// Date" too), Format(x, 'number pattern') an expression that writes what
// Format writes when the pattern is one of mySqlNumberPattern's, and
// Format(x, "Yes/No"), "True/False" or "On/Off" the word. FORMAT with a
// number, three arguments or any other pattern is left to MySQL (and the
// report check refuses a quoted pattern left so).

bool mentionsAccessFunction(QStringView s) {
    return s.contains(u"nz", Qt::CaseInsensitive) || s.contains(u"iif", Qt::CaseInsensitive) ||
           s.contains(u"format", Qt::CaseInsensitive);
}

// The body of a '…' literal with its doubled quotes read; nothing when it
// holds a backslash, whose meaning depends on the server's mode.
std::optional<QString> plainLiteral(QStringView t) {
    if (t.size() < 2 || t.front() != u'\'' || t.contains(u'\\')) return std::nullopt;
    return sqltext::textLiteral(t, false);
}

// Format(x, pattern) for a number x in MySQL's words. Format reads a Double
// to 15 significant digits and rounds that decimal half away from zero,
// keeping the minus of a negative number that rounds to nothing ("-0,00");
// MySQL's FORMAT rounds a DOUBLE half to even on its binary value and drops
// that minus. So the value becomes a DECIMAL (a DOUBLE by its shortest
// text), is cut to 15 significant digits, and FORMAT writes its magnitude,
// which it rounds half away from zero, with the locale whose marks are the
// program's. A Currency (`currency`: a DECIMAL the date rewrite told apart)
// is written with all its digits, as Format writes Access's Currency.
QString mySqlNumberFormat(const QString& x, const MySqlNumberPattern& p, bool currency) {
    const bool comma = decimalMark() == u',';
    // Past 2^53 the server no longer holds every whole number: an error.
    const QString v = QStringLiteral("(%1)").arg(currency ? x : mySqlExactDouble(x));
    QString magnitude =
        currency ? QStringLiteral("ABS%1").arg(v)
                 : QStringLiteral("ROUND(ABS(CAST(%1 AS DECIMAL(65,30))), 14 - FLOOR(LOG10(ABS%1 + (%1 = 0))))").arg(v);
    if (p.percent) magnitude = QStringLiteral("(%1 * 100)").arg(magnitude);
    QString digits = QStringLiteral("FORMAT(%1, %2, '%3')")
                         .arg(magnitude, QString::number(p.decimals), comma ? QStringLiteral("es_ES") : QStringLiteral("en_US"));
    if (!p.grouping) digits = QStringLiteral("REPLACE(%1, '%2', '')").arg(digits, QString(groupMark()));
    const QString prefix = p.prefix.isEmpty() ? QString() : QStringLiteral("'%1', ").arg(p.prefix);
    return QStringLiteral("CONCAT(IF(%1 < 0, '-', ''), %2%3%4)")
        .arg(v, prefix, digits, p.percent ? QStringLiteral(", '%'") : QString());
}

// Format(x, date pattern) for any x in MySQL's words: `format` is the
// pattern in DATE_FORMAT's letters; "General Date" (`general`) drops the
// time at midnight and the date on day 0. As Format reads them, a number, or
// a text that reads as one, is a day number (days since 30/12/1899, the time
// as the fraction, also before that day), and a text that is not a date
// comes back as it is; Null gives Null. A value holding a parameter, bound
// once, goes to DATE_FORMAT as it is (`asIs`), and so does a value the
// server holds as a date.
QString mySqlDateText(const QString& x, const QString& format, bool general, bool asIs) {
    const QString v = QStringLiteral("(%1)").arg(x);
    const QString text = QStringLiteral("CAST(%1 AS CHAR)").arg(v);
    const QString date = asIs ? v : mySqlDateOfDayNumber(x);
    const QString letters = QString(format).replace(u'\'', QStringLiteral("''"));
    QString out = QStringLiteral("DATE_FORMAT(%1, '%2')").arg(date, letters);
    if (general)
        out = QStringLiteral("REGEXP_REPLACE(REGEXP_REPLACE(%1, '^30/12/1899 ', ''), ' 00:00:00$', '')").arg(out);
    if (!asIs) out = QStringLiteral("COALESCE(%1, %2)").arg(out, text);
    return out;
}

// Stands for a Format's value in the text of its translation.
constexpr QChar kValueMark(0xFDD0);

// Nz, IIf and Format in MySQL's words, in one pass over the tokens. A
// Format's value may hold further calls and is written several times in its
// translation: each translation is kept as its pieces around the value, and
// the text is written once at the end, its length known beforehand and
// bounded by the pass.
QString mySqlFunctions(const QString& sql, TextPass& pass, bool backslash) {
    const QStringView s(sql);
    const std::vector<Token> toks = tokenize(s, backslash);
    const size_t n = toks.size();
    pass.step(qsizetype(n));
    auto text = [&](size_t k) { return s.mid(toks[k].begin, toks[k].end - toks[k].begin); };

    // Each bracket's closing token and the commas of its own level, and the
    // parameters before each token, read once.
    const sqltext::Brackets brackets = sqltext::brackets(toks);
    const std::vector<qsizetype>& closing = brackets.closing;
    std::vector<qsizetype> params(n + 1, 0);
    for (size_t k = 0; k < n; ++k) params[k + 1] = params[k] + (toks[k].kind == Tok::Param ? 1 : 0);

    // An edit puts `text` in place of [begin, end), or, for a Format
    // (`format` >= 0), that translation's pieces with the value between them.
    struct Edit {
        qsizetype begin, end;
        QString text;
        int format = -1;
    };
    struct Translation {
        QStringList pieces;
        qsizetype from, to;  // the value
        qint64 size = 0;     // of the whole translation, the value written anew
    };
    std::vector<Edit> edits;
    std::vector<Translation> formats;
    // Whether tokens [first, last) are one CAST(… AS DATETIME): a value the
    // server holds as a date (the date rewrite casts the dates Format reads).
    const auto castToDatetime = [&](size_t first, size_t last) {
        return last >= first + 5 && text(first).compare(u"cast", Qt::CaseInsensitive) == 0 &&
               toks[first + 1].kind == Tok::Open && closing[first + 1] == qsizetype(last - 1) &&
               text(last - 2).compare(u"datetime", Qt::CaseInsensitive) == 0 &&
               text(last - 3).compare(u"as", Qt::CaseInsensitive) == 0;
    };
    // Whether they are one CAST(… AS DECIMAL(65,4)): a Currency (the date
    // rewrite casts the Currency values a Format writes with a number
    // pattern).
    const auto castToDecimal = [&](size_t first, size_t last) {
        return last >= first + 11 && text(first).compare(u"cast", Qt::CaseInsensitive) == 0 &&
               toks[first + 1].kind == Tok::Open && closing[first + 1] == qsizetype(last - 1) &&
               text(last - 8).compare(u"as", Qt::CaseInsensitive) == 0 &&
               text(last - 7).compare(u"decimal", Qt::CaseInsensitive) == 0 && text(last - 5) == u"65" &&
               text(last - 3) == u"4";
    };
    for (size_t k = 0; k + 1 < n; ++k) {
        if (toks[k].kind != Tok::Word || toks[k + 1].kind != Tok::Open) continue;
        if (k > 0 && text(k - 1) == u".") continue;  // a qualified name
        const QStringView name = text(k);
        const bool nz = name.compare(u"nz", Qt::CaseInsensitive) == 0;
        const bool iif = name.compare(u"iif", Qt::CaseInsensitive) == 0;
        const bool format = name.compare(u"format", Qt::CaseInsensitive) == 0;
        if (!nz && !iif && !format) continue;
        const qsizetype closeAt = closing[k + 1];
        if (closeAt < 0) continue;  // not closed: the server says so
        const size_t close = size_t(closeAt);
        // The arguments: token ranges between the call's own commas.
        const std::vector<std::pair<qsizetype, qsizetype>> args = brackets.arguments(qsizetype(k + 1));
        if (nz && (args.size() == 1 || args.size() == 2) && args[0].second > args[0].first) {
            edits.push_back({toks[k].begin, toks[k + 1].end, QStringLiteral("IFNULL(")});
            if (args.size() == 1) edits.push_back({toks[close].begin, toks[close].begin, QStringLiteral(",''")});
        } else if (iif && args.size() == 3) {
            edits.push_back({toks[k].begin, toks[k + 1].end, QStringLiteral("IF(")});
        } else if (format && args.size() == 2 && args[1].second == args[1].first + 1 &&
                   toks[size_t(args[1].first)].kind == Tok::Text) {
            const std::optional<QString> pattern = plainLiteral(text(size_t(args[1].first)));
            const size_t first = size_t(args[0].first), last = size_t(args[0].second);
            if (!pattern || first == last || pattern->contains(kValueMark)) continue;
            const bool parameter = params[last] > params[first];
            const QString value(kValueMark);
            QString translated;
            if (const auto number = mySqlNumberPattern(*pattern)) {
                // The value is written more than once: not with a parameter in it.
                if (parameter) continue;
                translated = mySqlNumberFormat(value, *number, castToDecimal(first, last));
            } else if (const auto words = formatWords(*pattern)) {
                // NULL <> 0 is NULL, and so is ELT(NULL, …).
                translated = QStringLiteral("ELT(1 + ((%1) <> 0), '%2', '%3')").arg(value, words->second, words->first);
            } else {
                const bool general = namedFormat(*pattern) == NamedFormat::GeneralDate;
                const std::optional<QString> letters =
                    general ? std::optional<QString>(QStringLiteral("%d/%m/%Y %H:%i:%s")) : mySqlDateFormat(*pattern);
                if (!letters || letters->contains(u'\\')) continue;
                translated = mySqlDateText(value, *letters, general, parameter || castToDatetime(first, last));
            }
            formats.push_back({translated.split(kValueMark), toks[first].begin, toks[last - 1].end});
            edits.push_back({toks[k].begin, toks[close].end, {}, int(formats.size()) - 1});
        }
        // Inside a Format's value the calls are read on as anywhere else.
    }
    if (edits.empty()) return sql;
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });

    // after[i]: the first edit past edit i and all the edits inside it.
    const size_t count = edits.size();
    std::vector<size_t> after(count, count);
    {
        std::vector<size_t> open;
        for (size_t i = 0; i < count; ++i) {
            while (!open.empty() && edits[i].begin >= edits[open.back()].end) {
                after[open.back()] = i;
                open.pop_back();
            }
            if (edits[i].format >= 0) open.push_back(i);
            else after[i] = i + 1;
        }
    }
    // The length of each translation, the innermost first, and of the whole
    // text, saturated past the pass's bound.
    // (Once past the bound, a length stays there.)
    const qint64 bound = pass.outputBound();
    const auto grown = [&](size_t first, size_t last, qsizetype from, qsizetype to) {
        qint64 size = to - from;
        for (size_t j = first; j < last && size <= bound; j = after[j]) {
            const Edit& e = edits[j];
            const qint64 put = e.format >= 0 ? formats[size_t(e.format)].size : e.text.size();
            size += put - (e.end - e.begin);
        }
        return std::min(size, bound + 1);
    };
    for (size_t i = count; i-- > 0;) {
        if (edits[i].format < 0) continue;
        Translation& t = formats[size_t(edits[i].format)];
        const qint64 value = grown(i + 1, after[i], t.from, t.to);
        qint64 size = 0;
        for (const QString& piece : t.pieces) size += piece.size();
        const qint64 times = qint64(t.pieces.size()) - 1;
        t.size = std::min(bound + 1, size + (value > 0 && times > bound / value ? bound + 1 : times * value));
        pass.step();
    }
    const qint64 total = grown(0, count, 0, s.size());
    pass.output(total);

    // Written once, from a stack of spans and translations.
    QString out;
    out.reserve(qsizetype(total));
    struct Frame {
        bool span;
        size_t edit;           // span: the next edit to look at
        qsizetype pos, end;    // span: what is left of it
        int format = -1;       // translation: which
        qsizetype piece = 0;   // translation: the next piece
    };
    std::vector<Frame> stack{{true, 0, 0, s.size()}};
    while (!stack.empty()) {
        pass.step();
        Frame& f = stack.back();
        if (f.span) {
            if (f.edit < count && edits[f.edit].begin < f.end) {
                const Edit& e = edits[f.edit];
                out += s.mid(f.pos, e.begin - f.pos);
                f.pos = e.end;
                if (e.format < 0) {
                    out += e.text;
                    ++f.edit;
                } else {
                    const size_t inside = f.edit + 1;
                    f.edit = after[f.edit];
                    stack.push_back({false, inside, 0, 0, e.format, 0});
                }
            } else {
                out += s.mid(f.pos, f.end - f.pos);
                stack.pop_back();
            }
            continue;
        }
        const Translation& t = formats[size_t(f.format)];
        out += t.pieces[f.piece++];
        if (f.piece < t.pieces.size()) {
            const size_t inside = f.edit;
            stack.push_back({true, inside, t.from, t.to});
        } else {
            stack.pop_back();
        }
    }
    return out;
}

}  // namespace

std::optional<QString> accessDateLiteral(QStringView body) {
    QString out;
    if (!dateLiteral(body, out)) return std::nullopt;
    return out;
}

QString rewriteAccessSql(const QString& sql, Engine engine) {
    return rewriteAccessSql(sql, engine, engine == Engine::MySql ? Backslash::Escapes : Backslash::Plain);
}

QString rewriteAccessSql(const QString& sql, Engine engine, Backslash backslashMode) {
    TextPass pass(sql.size());
    return rewriteAccessSql(sql, engine, backslashMode, pass);
}

QString rewriteAccessSql(const QString& sql, Engine engine, Backslash backslashMode, TextPass& pass) {
    const QStringView s(sql);
    const qsizetype n = s.size();
    const bool mysql = engine == Engine::MySql;
    const bool backslash = backslashMode == Backslash::Escapes;

    // Quick exit: nothing that could need a change.
    {
        bool maybe = false;
        for (qsizetype i = 0; i < n && !maybe; ++i) {
            const char16_t c = s[i].unicode();
            maybe = c == u'#' || c == u'[' || c == u't' || c == u'T' || c == u'f' || c == u'F' || c == u'v' ||
                    c == u'V' || c == u'"' || c == u'&';
        }
        if (!maybe && !s.contains(u'(') && !(mysql && mentionsAccessFunction(s)) && !mayHoldAccessOperators(s, engine))
            return sql;
    }

    QString out;
    out.reserve(n + 16);
    // Parenthesis depths at which a VAL( call was opened (SQLite only).
    QVarLengthArray<int, 8> valDepths;
    int depth = 0;
    bool concatenates = false;
    qsizetype i = 0;
    qsizetype copied = 0;  // s[copied, i) not yet written to out
    auto flush = [&](qsizetype upTo) {
        if (upTo > copied) out += s.mid(copied, upTo - copied);
        copied = upTo;
    };

    while (i < n) {
        pass.step();
        const QChar c = s[i];
        const char16_t u = c.unicode();
        if (u == u'"') {
            // Jet reads "…" as text, as '…'.
            const qsizetype end = quotedEnd(s, i, c, backslash);
            if (end < 0) {
                i = n;
            } else {
                flush(i);
                appendSingleQuoted(out, s.mid(i + 1, end - i - 2), backslash);
                copied = i = end;
            }
        } else if (u == u'\'' || u == u'`') {
            const qsizetype end = quotedEnd(s, i, c, backslash && u != u'`');
            i = end < 0 ? n : end;
        } else if (u == u'[') {
            qsizetype end = s.indexOf(u']', i + 1);
            if (end < 0) end = n - 1;
            if (mysql) {
                flush(i);
                out += u'`';
                out += s.mid(i + 1, end - i - 1).toString().replace(QStringLiteral("`"), QStringLiteral("``"));
                out += u'`';
                copied = end + 1;
            }
            i = end + 1;
        } else if (sqltext::dashComment(s, i)) {
            const qsizetype end = s.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (u == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // Two minus signs: written apart, so the engine reads no comment.
            flush(i + 1);
            out += u' ';
            copied = ++i;
        } else if (u == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype end = s.indexOf(QStringView(u"*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (u == u'#') {
            const qsizetype close = s.indexOf(u'#', i + 1);
            QString lit;
            if (close > i + 1 && close - i <= 40 && dateLiteral(s.mid(i + 1, close - i - 1), lit)) {
                flush(i);
                out += lit;
                copied = close + 1;
                i = close + 1;
            } else if (close > i + 1 && close - i <= 40) {
                i = close + 1;  // not a date: left as written, slashes and all
            } else {
                ++i;
            }
        } else if (c.isLetter() || u == u'_') {
            const qsizetype start = i;
            while (i < n && isWordChar(s[i])) ++i;
            const QStringView w = s.mid(start, i - start);
            const bool qualified = start > 0 && s[start - 1] == u'.';
            if (qualified || (w.size() != 4 && w.size() != 5 && w.size() != 3)) continue;
            if (w.compare(u"true", Qt::CaseInsensitive) == 0) {
                flush(start);
                out += u"-1";
                copied = i;
            } else if (w.compare(u"false", Qt::CaseInsensitive) == 0) {
                flush(start);
                out += u'0';
                copied = i;
            } else if (!mysql && (w.compare(u"left", Qt::CaseInsensitive) == 0 ||
                                  w.compare(u"right", Qt::CaseInsensitive) == 0)) {
                // LEFT and RIGHT are join words to SQLite: the functions go by other names.
                qsizetype p = i;
                while (p < n && s[p].isSpace()) ++p;
                if (p < n && s[p] == u'(') {
                    flush(start);
                    out += w.size() == 4 ? u"vbleft" : u"vbright";
                    copied = i;
                }
            } else if (!mysql && w.compare(u"val", Qt::CaseInsensitive) == 0) {
                // VAL(x) gets numeric affinity so that VAL(x) = '12' compares as numbers.
                qsizetype p = i;
                while (p < n && s[p].isSpace()) ++p;
                if (p < n && s[p] == u'(') {
                    flush(start);
                    out += u"CAST(VAL(";
                    copied = p + 1;
                    i = p + 1;
                    ++depth;
                    valDepths.append(depth);
                }
            }
        } else if (c.isDigit()) {
            while (i < n && (isWordChar(s[i]) || s[i] == u'.')) ++i;
        } else if (u == u'(') {
            ++depth;
            ++i;
        } else if (u == u')') {
            if (!valDepths.isEmpty() && valDepths.back() == depth) {
                valDepths.pop_back();
                flush(i);
                out += u") AS NUMERIC)";
                copied = i + 1;
            }
            --depth;
            ++i;
        } else {
            concatenates |= u == u'&';
            ++i;
        }
    }
    QString result;
    if (copied == 0) {
        result = sql;
    } else {
        flush(n);
        result = std::move(out);
    }
    // Access's TOP and functions first: what the later passes write is the
    // engine's. Before MySQL's words for Format, whose value it writes more
    // than once.
    result = rewriteAccessRows(result, engine, pass, backslash);
    result = rewriteAccessFunctions(result, engine, pass, backslash);
    result = rewriteAccessOperators(result, engine, pass, backslash);
    if (mysql && mentionsAccessFunction(result)) result = mySqlFunctions(result, pass, backslash);
    if (concatenates) result = Concatenation(result, mysql, pass, backslash).render();
    pass.output(result.size());
    return result;
}

QString AccessSqlMemo::rewrite(const QString& sql, Backslash backslash) {
    // MySQL's Format writes the program's decimal mark, which a test may
    // change; a text reads otherwise once the session's backslashes do.
    if (const QChar mark = decimalMark(); mark != m_mark || backslash != m_backslash) {
        forget();
        m_mark = mark;
        m_backslash = backslash;
    }
    if (const auto it = m_texts.constFind(sql); it != m_texts.cend()) return it.value();
    if (m_texts.size() >= kKeep) m_texts.clear();
    // One pass: the text as typed bounds what the rewrites together write.
    TextPass pass(sql.size());
    // Report SQL: Access's functions called with counts Access does not
    // take, or that the engine does not give Access's value for, are
    // refused before any engine reads them.
    if (m_dates) checkAccessFunctionCalls(sql, m_engine, backslash == Backslash::Escapes, pass);
    QString out = rewriteAccessSql(
        m_dates ? rewriteAccessDates(sql, m_engine, m_dates, backslash == Backslash::Escapes, pass) : sql, m_engine,
        backslash, pass);
    if (m_last) out = m_last(out, pass);
    m_texts.insert(sql, out);
    return out;
}

void AccessSqlMemo::countDates(DateColumnsProbe probe) {
    forget();
    if (!probe) {
        m_dates = nullptr;
        return;
    }
    m_dates = [this, probe = std::move(probe)](const QString& text) {
        if (const auto it = m_probes.constFind(text); it != m_probes.cend()) return it.value();
        if (m_probes.size() >= kKeep) m_probes.clear();
        std::vector<ColumnKind> dates = probe(text);
        m_probes.insert(text, dates);
        return dates;
    };
}

}  // namespace pellavo::db

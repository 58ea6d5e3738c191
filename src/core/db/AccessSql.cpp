#include "core/db/AccessSql.h"

#include "core/db/AccessFunctions.h"
#include "core/db/AccessOperators.h"
#include "core/db/AccessRows.h"
#include "core/db/JetWords.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/vb/Format.h"

#include <QtCore/QDate>
#include <QtCore/QTime>
#include <QtCore/QVarLengthArray>
#include <functional>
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

// The body of a Jet "double-quoted" text as a 'single-quoted' one, each
// character given to `put`.
template <class Put>
void singleQuoted(QStringView body, bool backslash, Put&& put) {
    put(u'\'');
    for (qsizetype j = 0; j < body.size(); ++j) {
        const QChar c = body[j];
        if (backslash && c == u'\\' && j + 1 < body.size()) {
            put(c);
            put(body[++j]);
        } else if (c == u'"') {
            put(c);
            ++j;  // "" inside stands for one "
        } else {
            if (c == u'\'') put(c);
            put(c);
        }
    }
    put(u'\'');
}

// ---------------------------------------------------------------------------
// Jet's & concatenation. It binds looser than arithmetic and tighter than
// comparisons, so an operand runs from the & back to the nearest comma,
// comparison, clause word ending it (sqltext::kEndsOperand) or bracket of
// its own level, and on likewise.

class Concatenation {
public:
    Concatenation(sqltext::Statement& st, bool mysql)
        : m_toks(st.tokens()), m_mysql(mysql), m_pass(st.pass()), m_closing(sqltext::closingBrackets(m_toks)),
          m_out(st) {}

    void render() {
        m_pass.step(qsizetype(m_toks.size()));  // the brackets read
        renderLevel(0, qsizetype(m_toks.size()));
        m_out.finish();
    }

private:
    using Item = sqltext::Item;  // tokens; a bracketed group spans ( … )
    enum class Role { Boundary, Arith, Amp, Primary, Call };

    static QStringView text(const Token& t) { return t.text(); }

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
            if (t.typedWord(u"mod")) return Role::Arith;
            const bool call = k + 1 < items.size() && items[k + 1].group;
            // Left(, Right( and Asc( are Access's functions, not the words.
            if ((w.compare(u"left", Qt::CaseInsensitive) == 0 || w.compare(u"right", Qt::CaseInsensitive) == 0 ||
                 w.compare(u"asc", Qt::CaseInsensitive) == 0) &&
                call)
                return Role::Primary;
            return sqltext::clauseRoles(w) & sqltext::kEndsOperand ? Role::Boundary : Role::Primary;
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

    // Tokens [from, to) of one level, written to m_out.
    void renderLevel(qsizetype from, qsizetype to) {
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

        size_t c = 0;
        for (size_t k = 0; k < items.size(); ++k) {
            m_out.gapOf(items[k].first);
            if (c < chains.size() && chains[c].first == k) {
                const Chain& ch = chains[c++];
                m_out.write(m_mysql ? u"CONCAT(" : u"(");
                for (size_t o = 0; o < ch.operands.size(); ++o) {
                    if (o > 0) m_out.write(m_mysql ? u"," : u"||");
                    // The local file writes a number as Jet does (vbcat).
                    m_out.write(m_mysql ? u"COALESCE(" : u"vbcat(");
                    renderItems(items, ch.operands[o].first, ch.operands[o].second);
                    m_out.write(m_mysql ? u",'')" : u")");
                }
                m_out.write(u")");
                k = ch.last;
            } else {
                renderItems(items, k, k);
            }
        }
    }

    // Items [a, b] with the gaps between them (not the one before a).
    void renderItems(const std::vector<Item>& items, size_t a, size_t b) {
        for (size_t k = a; k <= b; ++k) {
            const Item& it = items[k];
            if (k > a) m_out.gapOf(it.first);
            m_out.carryBare(it.first);
            if (!it.group) continue;
            const Token& last = m_toks[size_t(it.last)];
            const bool closed = it.last > it.first && last.kind == Tok::Close;
            if (closed) {
                renderLevel(it.first + 1, it.last);
                m_out.carry(it.last);
            } else {
                renderLevel(it.first + 1, it.last + 1);
            }
        }
    }

    const std::vector<Token>& m_toks;
    bool m_mysql;
    TextPass& m_pass;
    std::vector<qsizetype> m_closing;
    sqltext::TokenWriter m_out;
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

// Nz, IIf and Format in MySQL's words, in one pass over the tokens that
// records each call's edits (PlaceEdits), written when the pass ends. A
// Format's value may hold further calls and is written several times in its
// translation: each copy of it is written again from the statement, with
// the edits inside it, and charged as it is written.
void mySqlFunctions(sqltext::Statement& st) {
    using sqltext::beforeGap;
    using sqltext::beforeToken;
    const std::vector<Token>& toks = st.tokens();
    const size_t n = toks.size();
    TextPass& pass = st.pass();
    auto text = [&](size_t k) { return toks[k].text(); };
    // Nz, IIf and Format as typed, and called.
    const auto called = [&](size_t k) {
        return toks[k].kind == Tok::Word && !toks[k].written && toks[k + 1].kind == Tok::Open &&
               !(k > 0 && text(k - 1) == u".") && sqltext::oneOf(text(k), {u"nz", u"iif", u"format"});
    };
    if (n < 2) return;
    const size_t first = size_t(st.find([&](qsizetype k) { return size_t(k) + 1 < n && called(size_t(k)); }));
    if (first + 1 >= n) return;

    // Each bracket's closing token and the commas of its own level, and the
    // parameters before each token, read once.
    const sqltext::Brackets brackets = sqltext::brackets(toks);
    const std::vector<qsizetype>& closing = brackets.closing;
    std::vector<qsizetype> params(n + 1, 0);
    for (size_t k = 0; k < n; ++k) params[k + 1] = params[k] + (toks[k].kind == Tok::Param ? 1 : 0);
    pass.step(qsizetype(n));

    // Each call's words in place of its name and bracket, or a Format's
    // translation in place of the call, its value written again wherever
    // the translation reads it.
    sqltext::PlaceEdits edits(st);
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
    for (size_t k = first; k + 1 < n; ++k) {
        pass.step();
        if (!called(k)) continue;
        const QStringView name = text(k);
        const bool nz = name.compare(u"nz", Qt::CaseInsensitive) == 0;
        const bool iif = name.compare(u"iif", Qt::CaseInsensitive) == 0;
        const qsizetype closeAt = closing[k + 1];
        if (closeAt < 0) continue;  // not closed: the server says so
        const size_t close = size_t(closeAt);
        const qsizetype call = beforeToken(qsizetype(k)), open = beforeGap(qsizetype(k) + 2);
        // The arguments: token ranges between the call's own commas.
        const std::vector<std::pair<qsizetype, qsizetype>> args = brackets.arguments(qsizetype(k + 1));
        if (nz && (args.size() == 1 || args.size() == 2) && args[0].second > args[0].first) {
            edits.edit(call, open).words(u"IFNULL(");
            if (args.size() == 1) edits.edit(beforeToken(qsizetype(close)), beforeToken(qsizetype(close))).words(u",''");
        } else if (iif && args.size() == 3) {
            edits.edit(call, open).words(u"IF(");
        } else if (!nz && !iif && args.size() == 2 && args[1].second == args[1].first + 1 &&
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
            edits.edit(call, beforeGap(qsizetype(close) + 1));
            qsizetype at = 0;
            for (qsizetype i = 0; i <= translated.size(); ++i) {
                if (i < translated.size() && translated[i] != kValueMark) continue;
                edits.words(QStringView(translated).mid(at, i - at));
                at = i + 1;
                if (i < translated.size()) edits.span(beforeToken(qsizetype(first)), beforeGap(qsizetype(last)));
            }
        }
        // Inside a Format's value the calls are read on as anywhere else.
    }
    if (edits.empty()) return;
    sqltext::TokenWriter out(st);
    sqltext::writeEdited(out, edits);
    out.finish();
}

}  // namespace

std::optional<QString> accessDateLiteral(QStringView body) { return sqltext::dateLiteral(body); }

QString rewriteAccessSql(const QString& sql, Engine engine) {
    return rewriteAccessSql(sql, engine, engine == Engine::MySql ? Backslash::Escapes : Backslash::Plain);
}

QString rewriteAccessSql(const QString& sql, Engine engine, Backslash backslashMode) {
    TextPass pass(sql.size());
    return rewriteAccessSql(sql, engine, backslashMode, pass);
}

namespace {

// Jet's texts, dates and words in the engine's, token by token: a "…" text
// as a '…' one, a #…# date as its quoted ISO text, True and False as -1 and
// 0, on MySQL a [name] as `name`; on SQLite Left( and Right( (join words to
// it) as vbleft( and vbright(, and Val(x) as CAST(VAL(x) AS NUMERIC), so
// that Val(x) = '12' compares as numbers.
void writeJetWords(sqltext::Statement& st, bool mysql) {
    const auto qualified = [&](qsizetype k) { return k > 0 && st[k].gapSize == 0 && st[k - 1].is(u'.'); };
    const auto callOf = [&](qsizetype k, std::initializer_list<const char16_t*> names) {
        return k + 1 < st.size() && st[k + 1].kind == sqltext::Tok::Open && sqltext::oneOf(st.text(k), names);
    };
    const auto closed = [&](const sqltext::Token& t, QChar end) { return t.size >= 2 && t.text().back() == end; };
    // What writes anew: its first token, if any.
    const auto changes = [&](qsizetype k) {
        const sqltext::Token& t = st[k];
        if (t.written) return false;
        switch (t.kind) {
        case sqltext::Tok::Date: return true;
        case sqltext::Tok::Text:
            return t.at->unicode() == u'"' && sqltext::quotedEnd(t.text(), 0, u'"', st.backslash()) == t.size;
        case sqltext::Tok::Name: return mysql && t.at->unicode() == u'[' && closed(t, u']');
        case sqltext::Tok::Word:
            if (qualified(k)) return false;
            return sqltext::oneOf(t.text(), {u"true", u"false"}) ||
                   (!mysql && callOf(k, {u"left", u"right", u"val"}));
        default: return false;
        }
    };
    const qsizetype first = st.find(changes);
    if (first == st.size()) return;
    // The brackets closing the Val( calls, on SQLite.
    std::vector<qsizetype> closing;
    std::vector<bool> closesVal;
    if (!mysql) {
        closing = sqltext::closingBrackets(st.tokens());
        closesVal.assign(size_t(st.size()), false);
        st.pass().step(st.size());
    }
    sqltext::TokenWriter out(st);
    out.carry(0, first);
    for (qsizetype k = first; k < st.size(); ++k) {
        const sqltext::Token& t = st[k];
        if (!mysql && closesVal[size_t(k)]) {
            out.gapOf(k);
            out.write(u") AS NUMERIC)");
            continue;
        }
        if (!changes(k)) {
            out.carry(k);
            continue;
        }
        out.gapOf(k);
        switch (t.kind) {
        case sqltext::Tok::Date: out.write(*sqltext::dateLiteral(t.text().mid(1, t.size - 2))); break;
        case sqltext::Tok::Text: {
            // Its size charged before it is written.
            const QStringView body = t.text().mid(1, t.size - 2);
            qsizetype size = 0;
            singleQuoted(body, st.backslash(), [&](QChar) { ++size; });
            st.pass().charge(size);
            QString single;
            single.reserve(size);
            singleQuoted(body, st.backslash(), [&](QChar c) { single += c; });
            out.write(single, true);
            break;
        }
        case sqltext::Tok::Name: {
            const QStringView body = t.text().mid(1, t.size - 2);
            st.pass().charge(body.size() + body.count(u'`') + 2);
            QString name;
            name.reserve(body.size() + body.count(u'`') + 2);
            name += u'`';
            for (const QChar c : body) {
                name += c;
                if (c == u'`') name += c;
            }
            name += u'`';
            out.write(name, true);
            break;
        }
        default:
            if (t.isWord(u"true")) {
                out.write(u"-1");
            } else if (t.isWord(u"false")) {
                out.write(u"0");
            } else if (t.isWord(u"val")) {
                // The bracket goes with the call's name, the blanks before it too.
                out.write(u"CAST(VAL(");
                if (closing[size_t(k + 1)] >= 0) closesVal[size_t(closing[size_t(k + 1)])] = true;
                ++k;
            } else {
                out.write(t.isWord(u"left") ? u"vbleft" : u"vbright");
            }
        }
    }
    out.finish();
}

}  // namespace

void rewriteAccessSql(sqltext::Statement& st, Engine engine) {
    // A text or name left open is read otherwise than the engine reads it:
    // nothing is written anew in it (the engine says what it is).
    if (sqltext::leftOpen(st.tokens(), st.backslash())) return;
    const bool mysql = engine == Engine::MySql;
    writeJetWords(st, mysql);
    // Access's TOP and functions first: what the later passes write is the
    // engine's. Before MySQL's words for Format, whose value it writes more
    // than once.
    rewriteAccessRows(st, engine);
    rewriteAccessFunctions(st, engine);
    rewriteAccessOperators(st, engine);
    if (mysql) mySqlFunctions(st);
    if (st.find([&](qsizetype k) { return st[k].kind == sqltext::Tok::Amp && !st[k].written; }) < st.size())
        Concatenation(st, mysql).render();
}

QString rewriteAccessSql(const QString& sql, Engine engine, Backslash backslashMode, TextPass& pass) {
    sqltext::Statement st(sql, backslashMode == Backslash::Escapes, pass);
    rewriteAccessSql(st, engine);
    const QString out = st.text();
    pass.output(out.size());
    return out;
}

QString AccessSqlMemo::rewrite(const QString& sql, Backslash backslash, const TextLimits& limits) {
    return written(sql, backslash, limits).text;
}

QString AccessSqlMemo::rewrite(const QString& sql, std::shared_ptr<const sqltext::SelectOrigins>& origins,
                               const TextLimits& limits) {
    const Written& w = written(sql, defaultBackslash(), limits);
    origins = w.origins;
    return w.text;
}

const AccessSqlMemo::Written& AccessSqlMemo::written(const QString& sql, Backslash backslash,
                                                     const TextLimits& limits) {
    // MySQL's Format writes the program's decimal mark, which a test may
    // change; a text reads otherwise once the session's backslashes do.
    if (const QChar mark = decimalMark(); mark != m_mark || backslash != m_backslash) {
        forget();
        m_mark = mark;
        m_backslash = backslash;
    }
    if (const auto it = m_texts.constFind(sql); it != m_texts.cend()) return it.value();
    // One pass: the text as typed bounds what the rewrites together write.
    TextPass pass(sql.size(), limits);
    const bool escapes = backslash == Backslash::Escapes;
    sqltext::Statement st(sql, escapes, pass);
    // Report SQL: Access's functions called with counts Access does not
    // take, or that the engine does not give Access's value for, are
    // refused before any engine reads them.
    if (m_dates) {
        checkAccessFunctionCalls(st, m_engine);
        rewriteJetWords(st, m_engine);
        rewriteAccessDates(st, m_engine, m_dates);
    }
    rewriteAccessSql(st, m_engine);
    // The last rewrite also guards (one statement per text on the server):
    // it runs on a text left open too, and reads it as the engine does.
    if (m_last) m_last(st);
    Written out{st.text(), nullptr};
    if (m_keepOrigins) out.origins = std::make_shared<const sqltext::SelectOrigins>(sqltext::selectOrigins(st));
    return keep(sql, std::move(out));
}

namespace {
// What a kept QString costs besides its characters: its header and the
// hash's node, with the allocator's share.
constexpr qint64 kKeptOverhead = 96;
}  // namespace

const AccessSqlMemo::Written& AccessSqlMemo::keep(const QString& key, Written written) {
    const qint64 bytes = 2 * (qint64(key.size()) + written.text.size()) + 2 * kKeptOverhead +
                         (written.origins ? sqltext::heldBytes(*written.origins) : 0);
    m_texts.insert(key, std::move(written));
    // What a text too large to keep came to is kept until the next text.
    m_order.push_back({false, key, bytes});
    m_held += bytes;
    while (m_held > m_keepBytes && m_order.size() > 1) evictOldest();
    // Found again: letting others go moves what the hash holds.
    return *m_texts.constFind(key);
}

void AccessSqlMemo::evictOldest() {
    const Kept& oldest = m_order.front();
    if (oldest.probe) m_probes.remove(oldest.key);
    else m_texts.remove(oldest.key);
    m_held -= oldest.bytes;
    m_order.pop_front();
}

void AccessSqlMemo::keep(const QString& key, const std::vector<ColumnKind>& kinds) {
    m_probes.insert(key, kinds);
    const qint64 bytes = 2 * qint64(key.size()) + qint64(kinds.size()) + 2 * kKeptOverhead;
    m_order.push_back({true, key, bytes});
    m_held += bytes;
    while (m_held > m_keepBytes && !m_order.empty()) evictOldest();
}

void AccessSqlMemo::countDates(DateColumnsProbe probe) {
    forget();
    if (!probe) {
        m_dates = nullptr;
        return;
    }
    m_dates = [this, probe = std::move(probe)](const QString& text, TextPass& pass) {
        if (const auto it = m_probes.constFind(text); it != m_probes.cend()) return it.value();
        std::vector<ColumnKind> dates = probe(text, pass);
        keep(text, dates);
        return dates;
    };
}

}  // namespace pellavo::db

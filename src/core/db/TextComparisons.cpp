#include "core/db/TextComparisons.h"

#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"

#include <QtCore/QChar>
#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace pellavo::db {

namespace {

using sqltext::beforeGap;
using sqltext::beforeToken;
using sqltext::Tok;
using sqltext::Token;

// ------------------------------------------------------------ the comparison

// The next code point of UTF-8 text [p, end), p moved past it; a byte that
// begins no character is itself.
char32_t textNextUtf8(const unsigned char*& p, const unsigned char* end) {
    const unsigned char c = *p++;
    if (c < 0x80) return c;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = more == 3 ? c & 0x07 : more == 2 ? c & 0x0F : c & 0x1F;
    if (more == 0) return c;
    for (; more > 0 && p < end && (*p & 0xC0) == 0x80; --more) cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

// A letter's small one, one for one (a character whose small one lies in
// another plane stays).
char32_t textFolded(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c == 0x130) return U'i';  // "İ", whose small letter Qt leaves as it is
    const char32_t m = QChar::toLower(c);
    return QChar::requiresSurrogates(m) == QChar::requiresSurrogates(c) ? m : c;
}

int textCompareUtf8(int na, const void* a, int nb, const void* b) {
    auto p = static_cast<const unsigned char*>(a), q = static_cast<const unsigned char*>(b);
    const unsigned char *pe = p + na, *qe = q + nb;
    while (p < pe && q < qe) {
        const char32_t x = textFolded(textNextUtf8(p, pe)), y = textFolded(textNextUtf8(q, qe));
        if (x != y) return x < y ? -1 : 1;
    }
    return p < pe ? 1 : q < qe ? -1 : 0;
}

int textCollate(void*, int na, const void* a, int nb, const void* b) { return textCompareUtf8(na, a, nb, b); }

// LIKE's pattern (% any run, _ one character, `escape` before either one
// itself) over a text, the letters folded one for one. A step back to the
// last % at each mismatch: at most the pattern's length times the text's.
bool textLikeMatch(const unsigned char* t, const unsigned char* te, const unsigned char* p, const unsigned char* pe,
               char32_t escape) {
    const unsigned char *starP = nullptr, *starT = nullptr;
    while (t < te) {
        if (p < pe) {
            const unsigned char* at = p;
            char32_t c = textNextUtf8(p, pe);
            if (c == '%' && c != escape) {
                while (p < pe) {  // runs of % are one
                    const unsigned char* again = p;
                    if (textNextUtf8(again, pe) != '%') break;
                    p = again;
                }
                starP = p;
                starT = t;
                continue;
            }
            bool any = c == '_' && c != escape;
            if (c == escape && escape != 0 && p < pe) c = textNextUtf8(p, pe);
            const unsigned char* before = t;
            const char32_t x = textNextUtf8(t, te);
            if (any || textFolded(x) == textFolded(c)) continue;
            t = before;
            p = at;
        }
        if (!starP) return false;
        p = starP;
        textNextUtf8(starT, te);
        t = starT;
    }
    while (p < pe) {
        const unsigned char* again = p;
        if (textNextUtf8(again, pe) != '%' || escape == '%') return false;
        p = again;
    }
    return true;
}

void textLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // like(pattern, text[, escape]), as SQLite calls it for "text LIKE pattern".
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    char32_t escape = 0;
    if (argc == 3) {
        const auto e = sqlite3_value_text(argv[2]);
        const int n = sqlite3_value_bytes(argv[2]);
        const unsigned char* p = e;
        if (n == 0 || (textNextUtf8(p, e + n), p != e + n)) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        const unsigned char* q = e;
        escape = textNextUtf8(q, e + n);
    }
    const auto pattern = sqlite3_value_text(argv[0]);
    const int np = sqlite3_value_bytes(argv[0]);
    const auto text = sqlite3_value_text(argv[1]);
    const int nt = sqlite3_value_bytes(argv[1]);
    if (!pattern || !text) return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, textLikeMatch(text, text + nt, pattern, pattern + np, escape) ? 1 : 0);
}

// ------------------------------------------------------------ the rewrite

class Comparisons {
public:
    explicit Comparisons(sqltext::Statement& st)
        : m_st(st), m_pass(st.pass()), m_toks(st.tokens()), m_brackets(sqltext::brackets(m_toks)),
          m_map(sqltext::selectMap(m_toks, m_pass)), m_opening(m_toks.size(), -1) {
        m_pass.step(size());
        for (qsizetype k = 0; k < size(); ++k)
            if (m_toks[size_t(k)].kind == Tok::Open && m_brackets.closing[size_t(k)] > k)
                m_opening[size_t(m_brackets.closing[size_t(k)])] = k;
    }

    void rewrite() {
        for (qsizetype k = 0; k < size(); ++k) {
            m_pass.step();
            const Token& t = m_toks[size_t(k)];
            if (t.written) continue;
            if (t.kind == Tok::Compare) {
                if (textBefore(k - 1) || textAfter(k + 1)) after(k - 1);
            } else if (t.isWord(u"in") || t.isWord(u"between")) {
                const qsizetype left = k > 0 && m_toks[size_t(k - 1)].isWord(u"not") ? k - 2 : k - 1;
                const qsizetype right = k + 1 < size() && m_toks[size_t(k + 1)].kind == Tok::Open ? k + 2 : k + 1;
                if (textBefore(left) || textAfter(right)) after(left);
            } else if ((t.isWord(u"max") || t.isWord(u"min")) && k + 1 < size() &&
                       m_toks[size_t(k + 1)].kind == Tok::Open && (k == 0 || text(k - 1) != u".")) {
                const qsizetype close = m_brackets.closing[size_t(k + 1)];
                if (close > k + 2 && m_brackets.firstComma[size_t(k + 1)] < 0 && !m_toks[size_t(k + 2)].isWord(u"distinct"))
                    insert(close - 1);
            } else if ((t.isWord(u"group") || t.isWord(u"order")) && k + 1 < size() &&
                       m_toks[size_t(k + 1)].isWord(u"by")) {
                terms(k + 2, t.isWord(u"order"));
            }
        }
        for (const sqltext::SelectMap::Select& q : m_map.selects) {
            m_pass.step(qsizetype(q.items.size()));
            if (!q.distinct) continue;
            for (const sqltext::SelectMap::Item& item : q.items)
                if (!(item.end == item.first + 1 && text(item.first) == u"*") &&
                    !(item.end >= item.first + 2 && text(item.end - 1) == u"*"))
                    insert(item.end - 1);
        }
        if (m_at.empty()) return;
        std::sort(m_at.begin(), m_at.end());
        m_at.erase(std::unique(m_at.begin(), m_at.end()), m_at.end());

        sqltext::PlaceEdits edits(m_st);
        const QString words = QStringLiteral(" COLLATE ") + QLatin1String(kAccessTextCollation);
        for (const qsizetype k : m_at) edits.edit(beforeGap(k + 1), beforeGap(k + 1), 0).words(words);
        // An item written in keeps its name.
        for (const sqltext::SelectMap::Select& q : m_map.selects) {
            m_pass.step(qsizetype(q.items.size()));
            for (const sqltext::SelectMap::Item& item : q.items) {
                if (item.name >= 0) continue;
                const auto x = std::lower_bound(m_at.begin(), m_at.end(), item.first);
                if (x == m_at.end() || *x >= item.end) continue;
                edits.edit(beforeGap(item.end), beforeGap(item.end), 1).words(u" AS ");
                if (isColumn(item.first, item.end)) {
                    const QStringView name = sqltext::unquotedName(m_toks[size_t(item.end - 1)]);
                    edits.words(u"\"").words(name, u'"').words(u"\"");
                } else {
                    edits.name(beforeToken(item.first), beforeGap(item.end));
                }
            }
        }
        sqltext::TokenWriter out(m_st);
        sqltext::writeEdited(out, edits);
        out.finish();
    }

private:
    qsizetype size() const { return qsizetype(m_toks.size()); }
    QStringView text(qsizetype k) const { return m_toks[size_t(k)].text(); }

    // Whether the operand ending at token k (before an operator), or the one
    // beginning at it (after one), is a text the statement tells: a quoted
    // text as typed, or a call of a function that gives one. Elsewhere (a
    // column beside a column, a date, a number) the engine compares as the
    // column says, and its index serves.
    bool textBefore(qsizetype k) const {
        if (k < 0 || k >= size()) return false;
        const Token& t = m_toks[size_t(k)];
        if (t.kind == Tok::Text) return !t.written;
        if (t.kind != Tok::Close) return false;
        const qsizetype open = m_opening[size_t(k)];
        return open > 0 && textFunction(open - 1);
    }
    bool textAfter(qsizetype k) const {
        if (k < 0 || k >= size()) return false;
        const Token& t = m_toks[size_t(k)];
        if (t.kind == Tok::Text) return !t.written;
        return k + 1 < size() && m_toks[size_t(k + 1)].kind == Tok::Open && textFunction(k);
    }
    bool textFunction(qsizetype k) const {
        const Token& t = m_toks[size_t(k)];
        return t.kind == Tok::Word && (k == 0 || text(k - 1) != u".") &&
               sqltext::oneOf(t.text(), {u"left", u"right", u"mid", u"trim", u"ltrim", u"rtrim", u"ucase", u"lcase",
                                         u"format", u"strconv", u"replace", u"cstr", u"vbleft", u"vbright", u"vbcat",
                                         u"upper", u"lower", u"substr", u"string", u"space", u"chr"});
    }

    // COLLATE after token k, the last of an operand.
    void insert(qsizetype k) { m_at.push_back(k); }

    // After token k when it ends an operand: a name, a value, a closing
    // bracket of one value (a row of several is no text).
    void after(qsizetype k) {
        if (k < 0) return;
        const Token& t = m_toks[size_t(k)];
        switch (t.kind) {
        case Tok::Word:
            if (t.isWord(u"not") || t.isWord(u"and") || t.isWord(u"or") || t.isWord(u"where") ||
                t.isWord(u"on") || t.isWord(u"when") || t.isWord(u"select") || t.isWord(u"having"))
                return;
            break;
        case Tok::Name:
        case Tok::Number:
        case Tok::Text:
        case Tok::Date:
        case Tok::Param: break;
        case Tok::Close: {
            const qsizetype open = m_opening[size_t(k)];
            if (open < 0 || m_brackets.firstComma[size_t(open)] >= 0) {
                // A call of several arguments is one value; a row is not.
                if (open <= 0 || (m_toks[size_t(open - 1)].kind != Tok::Word &&
                                  m_toks[size_t(open - 1)].kind != Tok::Name))
                    return;
            }
            break;
        }
        default: return;
        }
        insert(k);
    }

    // The terms of GROUP BY or ORDER BY from token k: each ends at a comma
    // of its level, at the clause's end, or (ORDER BY) before ASC, DESC,
    // NULLS or its own COLLATE.
    void terms(qsizetype k, bool order) {
        qsizetype last = -1;  // the term's last token
        bool own = false;     // the term names its collation
        bool stopped = false;  // past the term's expression (ASC…)
        const auto end = [&] {
            if (last >= 0 && !own) insert(last);
            last = -1;
            own = stopped = false;
        };
        for (; k < size(); ++k) {
            m_pass.step();
            const Token& t = m_toks[size_t(k)];
            if (t.kind == Tok::Comma) {
                end();
                continue;
            }
            if (t.kind == Tok::Close || t.kind == Tok::Semicolon) break;
            if ((t.isWord(u"having") || t.isWord(u"order") || t.isWord(u"limit") || t.isWord(u"offset") ||
                 t.isWord(u"union") || t.isWord(u"except") || t.isWord(u"intersect") || t.isWord(u"window") ||
                 t.isWord(u"group")))
                break;
            if (t.isWord(u"collate")) own = true;
            if (order && (t.isWord(u"asc") || t.isWord(u"desc") || t.isWord(u"nulls") || t.isWord(u"collate")))
                stopped = true;
            if (stopped || own) {
                if (t.kind == Tok::Open && m_brackets.closing[size_t(k)] > k) k = m_brackets.closing[size_t(k)];
                continue;
            }
            if (t.kind == Tok::Open && m_brackets.closing[size_t(k)] > k) k = m_brackets.closing[size_t(k)];
            last = k;
        }
        end();
    }

    // Tokens [a, b): a column, names joined by dots.
    bool isColumn(qsizetype a, qsizetype b) const {
        if (b <= a || (b - a) % 2 == 0) return false;
        for (qsizetype k = a; k < b; ++k) {
            const Tok kind = m_toks[size_t(k)].kind;
            if ((k - a) % 2 == 0 ? !(kind == Tok::Word || kind == Tok::Name) : text(k) != u".") return false;
        }
        return !(m_toks[size_t(a)].isWord(u"null") || m_toks[size_t(a)].isWord(u"true") ||
                 m_toks[size_t(a)].isWord(u"false"));
    }

    sqltext::Statement& m_st;
    TextPass& m_pass;
    const std::vector<Token>& m_toks;
    sqltext::Brackets m_brackets;
    sqltext::SelectMap m_map;
    std::vector<qsizetype> m_opening;  // per closing bracket: its opening one
    std::vector<qsizetype> m_at;        // the tokens COLLATE goes after
};

}  // namespace

int compareAccessTexts(QStringView a, QStringView b) {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return textCompareUtf8(int(x.size()), x.constData(), int(y.size()), y.constData());
}

int registerAccessTextComparisons(sqlite3* db) {
    int rc = sqlite3_create_collation_v2(db, kAccessTextCollation, SQLITE_UTF8, nullptr, textCollate, nullptr);
    for (const int n : {2, 3})
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function_v2(db, "like", n, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, textLike, nullptr,
                                            nullptr, nullptr);
    return rc;
}

void accessTextComparisons(sqltext::Statement& st) {
    if (sqltext::leftOpen(st.tokens(), st.backslash())) return;
    // Only a statement that reads (SELECT, WITH, a bracketed SELECT): the
    // others are refused as they stand.
    const std::vector<Token>& toks = st.tokens();
    qsizetype first = 0;
    while (first < qsizetype(toks.size()) && toks[size_t(first)].kind == Tok::Open) ++first;
    if (first >= qsizetype(toks.size()) ||
        !(toks[size_t(first)].isWord(u"select") || toks[size_t(first)].isWord(u"with")))
        return;
    // WITH … UPDATE … SET a = b: no comparison to write into.
    if (st.find([&](qsizetype k) { return toks[size_t(k)].isWord(u"set"); }) < st.size()) return;
    Comparisons(st).rewrite();
}

}  // namespace pellavo::db

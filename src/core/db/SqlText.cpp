#include "core/db/SqlText.h"

#include <algorithm>

namespace pellavo::db::sqltext {

qsizetype quotedEnd(QStringView s, qsizetype i, QChar q, bool backslash) {
    const qsizetype n = s.size();
    qsizetype j = i + 1;
    while (j < n) {
        const QChar c = s[j];
        if (backslash && c == u'\\') {
            j += 2;
            continue;
        }
        if (c == q) {
            if (j + 1 < n && s[j + 1] == q) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return -1;
}

bool dashComment(QStringView s, qsizetype i) {
    if (!(i + 1 < s.size() && s[i] == u'-' && s[i + 1] == u'-')) return false;
    if (i + 2 >= s.size()) return true;
    const QChar next = s[i + 2];
    return !(next == u'+' || next == u'-' || next == u'(' || next == u'.' || (next >= u'0' && next <= u'9'));
}

std::optional<QString> textLiteral(QStringView quoted, bool backslash) {
    if (quoted.size() < 2) return std::nullopt;
    const QChar q = quoted.front();
    if (quotedEnd(quoted, 0, q, backslash) != quoted.size()) return std::nullopt;
    const QStringView body = quoted.mid(1, quoted.size() - 2);
    QString out;
    out.reserve(body.size());
    for (qsizetype k = 0; k < body.size(); ++k) {
        const QChar c = body[k];
        if (backslash && c == u'\\' && k + 1 < body.size()) {
            out += body[++k];
        } else {
            out += c;
            if (c == q) ++k;  // doubled
        }
    }
    return out;
}

std::vector<Token> tokenize(QStringView s, bool backslash) {
    std::vector<Token> toks;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const char16_t u = c.unicode();
        const qsizetype b = i;
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (dashComment(s, i)) {
            const qsizetype end = s.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (u == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype end = s.indexOf(QStringView(u"*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        Tok k = Tok::Other;
        if (u == u'\'' || u == u'"' || u == u'`') {
            const qsizetype end = quotedEnd(s, i, c, backslash && u != u'`');
            i = end < 0 ? n : end;
            k = u == u'`' ? Tok::Name : Tok::Text;
        } else if (u == u'[') {
            const qsizetype end = s.indexOf(u']', i + 1);
            i = end < 0 ? n : end + 1;
            k = Tok::Name;
        } else if (c.isLetter() || u == u'_') {
            while (i < n && isWordChar(s[i])) ++i;
            k = Tok::Word;
        } else if (c.isDigit() || (u == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            while (i < n && (isWordChar(s[i]) || s[i] == u'.')) ++i;
            k = Tok::Number;
        } else {
            ++i;
            switch (u) {
            case u'?': k = Tok::Param; break;
            case u'(': k = Tok::Open; break;
            case u')': k = Tok::Close; break;
            case u',': k = Tok::Comma; break;
            case u';': k = Tok::Semicolon; break;
            case u'&': k = Tok::Amp; break;
            case u'<':
            case u'>':
            case u'=':
                if (i < n && (s[i] == u'=' || s[i] == u'>')) ++i;
                k = Tok::Compare;
                break;
            case u'!':
                if (i < n && s[i] == u'=') {
                    ++i;
                    k = Tok::Compare;
                }
                break;
            case u'|':
                if (i < n && s[i] == u'|') ++i;
                break;
            default: break;
            }
        }
        toks.push_back({b, i, k});
    }
    return toks;
}

bool textLeftOpen(QStringView s, const std::vector<Token>& toks, bool backslash) {
    if (toks.empty() || toks.back().kind != Tok::Text) return false;
    const qsizetype b = toks.back().begin;
    return quotedEnd(s, b, s[b], backslash) < 0;
}

ArithOp arithOp(QStringView t) {
    if (t.size() != 1) return ArithOp::None;
    switch (t[0].unicode()) {
    case u'+': return ArithOp::Add;
    case u'-': return ArithOp::Sub;
    case u'*': return ArithOp::Mul;
    case u'/': return ArithOp::Div;
    case u'%': return ArithOp::Rem;
    case u'\\': return ArithOp::IntDiv;
    case u'^': return ArithOp::Pow;
    default: return ArithOp::None;
    }
}

int arithPrecedence(ArithOp op) {
    switch (op) {
    case ArithOp::Pow: return 7;
    case ArithOp::Mul:
    case ArithOp::Div:
    case ArithOp::Rem: return 5;
    case ArithOp::IntDiv: return 4;
    case ArithOp::Mod: return 3;
    case ArithOp::Add:
    case ArithOp::Sub: return 2;
    default: return 0;
    }
}

bool endsExpression(QStringView word) {
    static const char16_t* const kWords[] = {
        u"all",    u"and",      u"any",       u"as",        u"asc",     u"between",  u"by",     u"case",
        u"collate", u"cross",   u"delete",    u"desc",      u"distinct", u"distinctrow", u"div", u"else",
        u"end",    u"eqv",      u"escape",    u"except",    u"exists",  u"filter",   u"from",   u"full",
        u"glob",   u"group",    u"having",    u"imp",       u"in",      u"inner",    u"insert", u"interval",
        u"intersect", u"into",  u"is",        u"join",      u"left",    u"like",     u"limit",  u"natural",
        u"not",    u"offset",   u"on",        u"or",        u"order",   u"outer",    u"over",   u"partition",
        u"percent", u"pivot",   u"range",     u"regexp",    u"returning", u"right",  u"rlike",  u"rows",
        u"select", u"set",      u"some",      u"then",      u"top",     u"transform", u"union", u"update",
        u"using",  u"values",   u"when",      u"where",     u"window",  u"with",     u"xor"};
    for (const char16_t* k : kWords)
        if (is(word, QStringView(k))) return true;
    return false;
}

namespace {

bool isWord(QStringView s, const Token& t, QStringView w) {
    return t.kind == Tok::Word && is(s.mid(t.begin, t.end - t.begin), w);
}

bool isWordIn(QStringView s, const Token& t, std::initializer_list<const char16_t*> words) {
    return t.kind == Tok::Word && oneOf(s.mid(t.begin, t.end - t.begin), words);
}

// The token closing the bracket opened at `open`, or `end` when none does.
qsizetype matching(const std::vector<Token>& toks, qsizetype open, qsizetype end) {
    int depth = 0;
    for (qsizetype k = open; k < end; ++k) {
        if (toks[size_t(k)].kind == Tok::Open) ++depth;
        else if (toks[size_t(k)].kind == Tok::Close && --depth == 0) return k;
    }
    return end;
}

// Tokens [a, b) split at the commas of their own level.
std::vector<std::pair<qsizetype, qsizetype>> splitAtCommas(const std::vector<Token>& toks, qsizetype a, qsizetype b) {
    std::vector<std::pair<qsizetype, qsizetype>> parts;
    int depth = 0;
    qsizetype start = a;
    for (qsizetype k = a; k < b; ++k) {
        const Tok kind = toks[size_t(k)].kind;
        if (kind == Tok::Open) ++depth;
        else if (kind == Tok::Close) --depth;
        else if (kind == Tok::Comma && depth == 0) {
            parts.emplace_back(start, k);
            start = k + 1;
        }
    }
    parts.emplace_back(start, b);
    return parts;
}

// Whether a quoted text is a date as the rewrite of a #…# literal writes
// it: 'yyyy-MM-dd' or 'yyyy-MM-dd HH:mm:ss'.
bool isoDateLiteral(QStringView t) {
    if (t.size() != 12 && t.size() != 21) return false;
    static const char16_t kShape[] = u"'dddd-dd-dd dd:dd:dd'";
    for (qsizetype k = 0; k + 1 < t.size(); ++k) {
        const char16_t want = kShape[k];
        if (want == u'd' ? !t[k].isDigit() : t[k] != QChar(want)) return false;
    }
    return t.back() == u'\'';
}

class Origins {
public:
    explicit Origins(QStringView s) : m_s(s), m_toks(tokenize(s)) {}

    SelectOrigins read() const {
        SelectOrigins out;
        const qsizetype n = qsizetype(m_toks.size());
        qsizetype k = 0;
        int depth = 0;
        for (; k < n; ++k) {
            const Tok kind = m_toks[size_t(k)].kind;
            if (kind == Tok::Open) ++depth;
            else if (kind == Tok::Close) --depth;
            else if (depth == 0 && isWord(m_s, m_toks[size_t(k)], u"select")) break;
        }
        if (k >= n) return out;
        out.prefix = m_s.left(m_toks[size_t(k)].begin).toString();
        ++k;
        while (k < n && isWordIn(m_s, m_toks[size_t(k)], {u"distinct", u"all"})) ++k;

        // The select list ends at FROM or at whatever ends this SELECT.
        qsizetype listEnd = k;
        depth = 0;
        bool from = false;
        for (; listEnd < n; ++listEnd) {
            const Token& t = m_toks[size_t(listEnd)];
            if (t.kind == Tok::Open) ++depth;
            else if (t.kind == Tok::Close && --depth < 0) break;
            else if (depth == 0 && (t.kind == Tok::Semicolon || isWordIn(m_s, t, {u"union", u"except", u"intersect"}))) break;
            else if (depth == 0 && isWord(m_s, t, u"from")) {
                from = true;
                break;
            }
        }
        for (const auto& [a, b] : splitAtCommas(m_toks, k, listEnd)) out.columns.push_back(item(a, b));
        if (from) {
            qsizetype e = listEnd + 1;
            depth = 0;
            for (; e < n; ++e) {
                const Token& t = m_toks[size_t(e)];
                if (t.kind == Tok::Open) ++depth;
                else if (t.kind == Tok::Close && --depth < 0) break;
                else if (depth == 0 &&
                         (t.kind == Tok::Semicolon || isWordIn(m_s, t, {u"union", u"except", u"intersect"}) ||
                          isWordIn(m_s, t, {u"where", u"group", u"having", u"order", u"limit", u"window"})))
                    break;
            }
            const qsizetype b = m_toks[size_t(listEnd)].begin;
            const qsizetype end = e < n ? m_toks[size_t(e)].begin : m_s.size();
            out.from = m_s.mid(b, end - b).toString();
        }
        return out;
    }

private:
    QString textOf(qsizetype a, qsizetype b) const {
        if (a >= b) return {};
        const qsizetype begin = m_toks[size_t(a)].begin;
        return m_s.mid(begin, m_toks[size_t(b - 1)].end - begin).toString();
    }

    ColumnOrigin item(qsizetype a, qsizetype b) const {
        ColumnOrigin o;
        if (b - a >= 1 && m_toks[size_t(b - 1)].kind == Tok::Other && textOf(b - 1, b) == u"*") {
            o.star = textOf(a, b);
            return o;
        }
        // Without its alias.
        if (b - a >= 3 && isWord(m_s, m_toks[size_t(b - 2)], u"as")) {
            b -= 2;
        } else if (b - a >= 2) {
            const Tok last = m_toks[size_t(b - 1)].kind;
            const Token& before = m_toks[size_t(b - 2)];
            const bool termBefore = before.kind == Tok::Word || before.kind == Tok::Name ||
                                    before.kind == Tok::Number || before.kind == Tok::Text ||
                                    before.kind == Tok::Close || before.kind == Tok::Param;
            if ((last == Tok::Word || last == Tok::Name) && termBefore) --b;
        }
        expression(a, b, o, 0);
        return o;
    }

    // Adds what tokens [a, b) are made of to o.
    void expression(qsizetype a, qsizetype b, ColumnOrigin& o, int depth) const {
        if (a >= b || depth > 8) return;
        const Token& first = m_toks[size_t(a)];
        if (first.kind == Tok::Open && matching(m_toks, a, b) == b - 1) {
            if (a + 1 < b - 1 && isWord(m_s, m_toks[size_t(a + 1)], u"select")) o.subqueries << textOf(a + 1, b - 1);
            else expression(a + 1, b - 1, o, depth + 1);
            return;
        }
        if (first.kind == Tok::Word && b - a >= 3 && m_toks[size_t(a + 1)].kind == Tok::Open &&
            matching(m_toks, a + 1, b) == b - 1) {
            const auto args = splitAtCommas(m_toks, a + 2, b - 1);
            if (isWordIn(m_s, first, {u"dateadd", u"dateserial", u"datevalue", u"cdate", u"now", u"date", u"time",
                                      u"datetime", u"vbdateadd", u"vbdatesub", u"timeserial", u"timevalue"})) {
                o.date = true;
            } else if (isWordIn(m_s, first,
                                {u"min", u"max", u"nz", u"coalesce", u"ifnull", u"first", u"last", u"int", u"fix"})) {
                for (const auto& [x, y] : args) expression(x, y, o, depth + 1);
            } else if (isWord(m_s, first, u"nullif")) {
                expression(args[0].first, args[0].second, o, depth + 1);
            } else if (isWord(m_s, first, u"iif") && args.size() == 3) {
                expression(args[1].first, args[1].second, o, depth + 1);
                expression(args[2].first, args[2].second, o, depth + 1);
            }
            return;
        }
        // Inside a function, a date as the rewrite writes a #…# literal
        // ('2024-03-01 18:00:00'): Int(#03/01/2024 18:00#) is a date.
        if (depth > 0 && b == a + 1 && first.kind == Tok::Text && isoDateLiteral(textOf(a, b))) {
            o.date = true;
            return;
        }
        // A column: names joined by dots.
        for (qsizetype k = a; k < b; ++k) {
            const Tok kind = m_toks[size_t(k)].kind;
            const bool name = kind == Tok::Word || kind == Tok::Name;
            const bool dot = kind == Tok::Other && textOf(k, k + 1) == u".";
            if ((k - a) % 2 == 0 ? !name : !dot) return;
        }
        if ((b - a) % 2 == 1 && !isWordIn(m_s, first, {u"null", u"true", u"false"})) o.columns << textOf(a, b);
    }

    QStringView m_s;
    std::vector<Token> m_toks;
};

}  // namespace

SelectOrigins selectOrigins(QStringView sql) { return Origins(sql).read(); }

std::vector<qsizetype> closingBrackets(const std::vector<Token>& toks) {
    std::vector<qsizetype> closing(toks.size(), -1);
    std::vector<qsizetype> open;
    for (qsizetype k = 0; k < qsizetype(toks.size()); ++k) {
        if (toks[size_t(k)].kind == Tok::Open) {
            open.push_back(k);
        } else if (toks[size_t(k)].kind == Tok::Close && !open.empty()) {
            closing[size_t(open.back())] = k;
            open.pop_back();
        }
    }
    return closing;
}

std::vector<Item> levelItems(const std::vector<Token>& toks, const std::vector<qsizetype>& closing, qsizetype from,
                             qsizetype to) {
    std::vector<Item> items;
    for (qsizetype t = from; t < to; ++t) {
        if (toks[size_t(t)].kind != Tok::Open) {
            items.push_back({t, t, false});
            continue;
        }
        const qsizetype e = closing[size_t(t)];
        if (e < 0 || e >= to) {  // not closed: the rest is this group
            items.push_back({t, to - 1, true});
            break;
        }
        items.push_back({t, e, true});
        t = e;
    }
    return items;
}

Brackets brackets(const std::vector<Token>& toks) {
    const size_t n = toks.size();
    Brackets b;
    b.closing.assign(n, -1);
    b.firstComma.assign(n, -1);
    b.nextComma.assign(n, -1);
    struct Open {
        size_t at;
        qsizetype lastComma;
    };
    std::vector<Open> open;
    for (size_t k = 0; k < n; ++k) {
        const Tok t = toks[k].kind;
        if (t == Tok::Open) {
            open.push_back({k, -1});
        } else if (t == Tok::Close && !open.empty()) {
            b.closing[open.back().at] = qsizetype(k);
            open.pop_back();
        } else if (t == Tok::Comma && !open.empty()) {
            Open& o = open.back();
            if (o.lastComma < 0) b.firstComma[o.at] = qsizetype(k);
            else b.nextComma[size_t(o.lastComma)] = qsizetype(k);
            o.lastComma = qsizetype(k);
        }
    }
    b.allClosed = open.empty();
    return b;
}

std::vector<std::pair<qsizetype, qsizetype>> Brackets::arguments(qsizetype open) const {
    std::vector<std::pair<qsizetype, qsizetype>> args;
    const qsizetype close = closing[size_t(open)];
    if (close == open + 1) return args;
    qsizetype from = open + 1;
    for (qsizetype c = firstComma[size_t(open)]; c >= 0; c = nextComma[size_t(c)]) {
        args.emplace_back(from, c);
        from = c + 1;
    }
    args.emplace_back(from, close);
    return args;
}

QString applyEdits(QStringView s, std::vector<Edit> edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    QString out;
    out.reserve(s.size() + 16 * qsizetype(edits.size()));
    qsizetype at = 0;
    for (const Edit& e : edits) {
        out += s.mid(at, e.begin - at);
        out += e.text;
        at = e.end;
    }
    out += s.mid(at);
    return out;
}

}  // namespace pellavo::db::sqltext

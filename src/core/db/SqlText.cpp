#include "core/db/SqlText.h"

#include <QtCore/QDate>
#include <QtCore/QTime>
#include <algorithm>

#include "core/db/TextBounds.h"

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

namespace {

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

// The closing "#" of a #…# span from i, within 40 characters of the same
// line (the server reads a "#" as a comment to the line's end), or -1.
qsizetype hashClose(QStringView s, qsizetype i) {
    const qsizetype close = s.indexOf(u'#', i + 1);
    if (close <= i + 1 || close - i > 40) return -1;
    return s.mid(i + 1, close - i - 1).contains(u'\n') ? -1 : close;
}

}  // namespace

std::optional<QString> dateLiteral(QStringView body) {
    qsizetype p = 0;
    skipBlanks(body, p);
    qsizetype end = body.size();
    while (end > p && body[end - 1] == u' ') --end;
    body = body.mid(0, end);
    if (p >= body.size()) return std::nullopt;

    QTime time;
    bool hasTime = false;
    {
        // Time alone: digits then ':' before any date separator.
        qsizetype q = p;
        while (q < body.size() && body[q].isDigit()) ++q;
        if (q < body.size() && body[q] == u':') {
            if (!parseTime(body, p, time)) return std::nullopt;
            return u'\'' + time.toString(u"HH:mm:ss") + u'\'';
        }
    }
    int a, b, c, da, db, dc;
    if (!number(body, p, 4, a, da) || p >= body.size()) return std::nullopt;
    const QChar sep1 = body[p];
    if (sep1 != u' ' && sep1 != u'/' && sep1 != u'-') return std::nullopt;
    ++p;
    if (!number(body, p, 2, b, db) || p >= body.size()) return std::nullopt;
    const QChar sep2 = body[p];
    if (sep2 != u' ' && sep2 != u'/' && sep2 != u'-') return std::nullopt;
    ++p;
    if (!number(body, p, 4, c, dc)) return std::nullopt;
    int y, m, d;
    if (da == 4) {  // year-month-day
        if (dc > 2) return std::nullopt;
        y = a, m = b, d = c;
    } else {
        if (da > 2 || (dc != 4 && dc != 2)) return std::nullopt;
        m = a, d = b, y = c;
        if (dc == 2) y += y < 30 ? 2000 : 1900;
        // Month first when that is a date, else day first, as Jet reads it.
        if (!QDate::isValid(y, m, d)) std::swap(m, d);
    }
    if (!QDate::isValid(y, m, d)) return std::nullopt;
    if (p < body.size()) {
        if (body[p] != u' ') return std::nullopt;
        skipBlanks(body, p);
        if (!parseTime(body, p, time)) return std::nullopt;
        hasTime = time != QTime(0, 0);
    }
    QString out = u'\'' + QDate(y, m, d).toString(u"yyyy-MM-dd");
    if (hasTime) out += u' ' + time.toString(u"HH:mm:ss");
    out += u'\'';
    return out;
}

qsizetype dateEnd(QStringView s, qsizetype i) {
    const qsizetype close = hashClose(s, i);
    return close >= 0 && dateLiteral(s.mid(i + 1, close - i - 1)) ? close + 1 : -1;
}

qsizetype readTokens(QStringView s, bool backslash, bool written, std::vector<Token>& out) {
    const qsizetype n = s.size();
    const QChar* base = s.data();
    qsizetype i = 0;
    qsizetype gapStart = 0;
    while (i < n) {
        const QChar c = s[i];
        const char16_t u = c.unicode();
        const qsizetype b = i;
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (u == u'-' && dashComment(s, i)) {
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
        } else if (u == u'#') {
            // A date or a time; any other "#" begins a comment to the
            // line's end, as the server reads it (the local file's engine
            // refuses a "#").
            const qsizetype end = dateEnd(s, i);
            if (end < 0) {
                const qsizetype line = s.indexOf(u'\n', i);
                i = line < 0 ? n : line + 1;
                continue;
            }
            i = end;
            k = Tok::Date;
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
        out.push_back({base + b, quint32(b - gapStart), quint32(i - b), k, written});
        gapStart = i;
    }
    return n - gapStart;
}

std::vector<Token> tokenize(QStringView s, bool backslash) {
    std::vector<Token> toks;
    toks.reserve(size_t(s.size() / 3 + 16));
    readTokens(s, backslash, false, toks);
    return toks;
}

bool leftOpen(const std::vector<Token>& toks, bool backslash) {
    if (toks.empty()) return false;
    const QStringView t = toks.back().text();
    switch (toks.back().kind) {
    case Tok::Text: return quotedEnd(t, 0, t[0], backslash) < 0;
    case Tok::Name:
        if (t[0] == u'[') return t.size() < 2 || t.back() != u']';
        return quotedEnd(t, 0, t[0], false) < 0;
    default: return false;
    }
}

namespace {

// Whether two tokens written side by side, nothing between them, would be
// read as other tokens: a word or a figure running on into the next, two
// minus signs (a comment to an engine), a comment's beginning, a comparison
// or || of two, a quote doubled.
bool runTogether(const Token* before, const Token& t) {
    if (!before || before->size == 0 || t.size == 0) return false;
    const QChar x = before->text().back(), y = t.text().front();
    switch (before->kind) {
    case Tok::Word: return isWordChar(y);
    case Tok::Number: return isWordChar(y) || y == u'.';
    case Tok::Text:
    case Tok::Name: return y == x && (x == u'\'' || x == u'"' || x == u'`');
    default: break;
    }
    if (before->size != 1) return false;
    switch (x.unicode()) {
    case u'-': return y == u'-';
    case u'/': return y == u'*';
    case u'|': return y == u'|';
    case u'.': return y.isDigit();
    case u'<':
    case u'>':
    case u'=':
    case u'!': return y == u'=' || y == u'>';
    default: return false;
    }
}

}  // namespace

Statement::Statement(const QString& typed, bool backslash, TextPass& pass)
    : m_typed(typed), m_backslash(backslash), m_pass(pass) {
    m_tokens.reserve(size_t(m_typed.size() / 3 + 16));
    const qsizetype tail = readTokens(m_typed, backslash, false, m_tokens);
    m_tail = QStringView(m_typed).right(tail);
    m_pass.step(size());
}

Statement::Statement(bool backslash, TextPass& pass) : m_backslash(backslash), m_pass(pass) {}

QString Statement::text() const {
    qsizetype size = m_tail.size();
    for (const Token& t : m_tokens) size += t.gapSize + t.size + 1;
    QString out;
    out.reserve(size);
    const Token* before = nullptr;
    for (const Token& t : m_tokens) {
        if (t.gapSize == 0 && runTogether(before, t)) out += u' ';
        out += t.gap();
        out += t.text();
        before = &t;
    }
    out += m_tail;
    return out;
}

QString Statement::text(qsizetype from, qsizetype to) const {
    QString out;
    const Token* before = nullptr;
    for (qsizetype k = from; k < to; ++k) {
        const Token& t = m_tokens[size_t(k)];
        if (k > from) {
            if (t.gapSize == 0 && runTogether(before, t)) out += u' ';
            out += t.gap();
        }
        out += t.text();
        before = &t;
    }
    return out;
}

QString Statement::textBefore(qsizetype to) const {
    if (to <= 0) return {};
    return m_tokens[0].gap() + text(0, to);
}

const QChar* Statement::keep(std::initializer_list<QStringView> parts) {
    qsizetype total = 0;
    for (QStringView p : parts) total += p.size();
    if (m_blocks.empty() || m_blockUsed + total > m_blockSize) {
        m_blockSize = std::max<qsizetype>(64 * 1024, total);
        m_blocks.push_back(std::make_unique<QChar[]>(size_t(m_blockSize)));
        m_blockUsed = 0;
    }
    QChar* at = m_blocks.back().get() + m_blockUsed;
    QChar* p = at;
    for (QStringView part : parts) p = std::copy(part.begin(), part.end(), p);
    m_blockUsed += total;
    return at;
}

TokenWriter::TokenWriter(Statement& statement) : m_s(statement), m_carried(size_t(statement.size()), false) {
    m_out.reserve(size_t(statement.size()) + 16);
}

void TokenWriter::put(qsizetype k, bool withGap) {
    Token t = m_s.m_tokens[size_t(k)];
    if (!withGap) t.gapSize = 0;
    if (m_carried[size_t(k)]) m_s.m_pass.charge(t.gapSize + t.size);
    m_carried[size_t(k)] = true;
    append(t);
}

void TokenWriter::put(const Token& t, bool again) {
    if (again) m_s.m_pass.charge(t.gapSize + t.size);
    append(t);
}

void TokenWriter::append(Token t) {
    m_s.m_pass.step();
    if (!m_pendingGap.isEmpty()) {
        if (t.gapSize == 0 && m_pendingGap.data() + m_pendingGap.size() == t.at) {
            t.gapSize = quint32(m_pendingGap.size());
        } else {
            // The gap before it elsewhere: both kept side by side.
            const qsizetype gap = m_pendingGap.size() + t.gapSize;
            m_s.m_pass.charge(gap + t.size);
            const QChar* at = m_s.keep({m_pendingGap, t.gap(), t.text()});
            t.at = at + gap;
            t.gapSize = quint32(gap);
        }
        m_pendingGap = {};
    }
    m_out.push_back(t);
}

void TokenWriter::gapOf(qsizetype k) { gapOf(m_s.m_tokens[size_t(k)]); }

void TokenWriter::gapOf(const Token& t) {
    const QStringView gap = t.gap();
    if (gap.isEmpty()) return;
    if (m_pendingGap.isEmpty()) {
        m_pendingGap = gap;
    } else if (m_pendingGap.data() + m_pendingGap.size() == gap.data()) {
        m_pendingGap = QStringView(m_pendingGap.data(), m_pendingGap.size() + gap.size());
    } else {
        m_s.m_pass.charge(m_pendingGap.size() + gap.size());
        m_pendingGap = QStringView(m_s.keep({m_pendingGap, gap}), m_pendingGap.size() + gap.size());
    }
}

void TokenWriter::write(QStringView words) {
    if (words.isEmpty()) return;
    m_s.m_pass.charge(m_pendingGap.size() + words.size());
    const qsizetype size = m_pendingGap.size() + words.size();
    const QStringView kept(m_s.keep({m_pendingGap, words}), size);
    m_pendingGap = {};
    const size_t before = m_out.size();
    const qsizetype tail = readTokens(kept, m_s.m_backslash, true, m_out);
    m_s.m_pass.step(qsizetype(m_out.size() - before));
    m_pendingGap = kept.right(tail);
}

std::vector<Token> TokenWriter::takeFrom(qsizetype from) {
    std::vector<Token> taken(m_out.begin() + from, m_out.end());
    m_out.resize(size_t(from));
    return taken;
}

QString TokenWriter::textFrom(qsizetype from) const {
    QString out;
    for (qsizetype k = from; k < qsizetype(m_out.size()); ++k) {
        if (k > from) out += m_out[size_t(k)].gap();
        out += m_out[size_t(k)].text();
    }
    return out;
}

void TokenWriter::finish(bool tail) {
    m_s.m_tokens = std::move(m_out);
    if (!tail) m_s.m_tail = {};
    if (!m_pendingGap.isEmpty()) {
        m_s.m_pass.charge(m_pendingGap.size() + m_s.m_tail.size());
        m_s.m_tail = QStringView(m_s.keep({m_pendingGap, m_s.m_tail}), m_pendingGap.size() + m_s.m_tail.size());
    }
    m_pendingGap = {};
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

bool isWord(QStringView, const Token& t, QStringView w) { return t.isWord(w); }

bool isWordIn(QStringView, const Token& t, std::initializer_list<const char16_t*> words) {
    return t.kind == Tok::Word && oneOf(t.text(), words);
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
        out.prefix = m_s.left(begin(k)).toString();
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
            const qsizetype b = begin(listEnd);
            const qsizetype end = e < n ? begin(e) : m_s.size();
            out.from = m_s.mid(b, end - b).toString();
        }
        return out;
    }

private:
    // Where token k begins in the text.
    qsizetype begin(qsizetype k) const { return m_toks[size_t(k)].at - m_s.data(); }
    QString textOf(qsizetype a, qsizetype b) const {
        if (a >= b) return {};
        const Token& last = m_toks[size_t(b - 1)];
        return m_s.mid(begin(a), last.at + last.size - m_toks[size_t(a)].at).toString();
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

void writeEdited(TokenWriter& out, const Statement& st, const std::vector<PlaceEdit>& edits, qsizetype from,
                 qsizetype to, const std::function<void(int)>& own) {
    auto e = std::lower_bound(edits.begin(), edits.end(), from,
                              [](const PlaceEdit& x, qsizetype place) { return x.from < place; });
    const qsizetype end = beforeGap(st.size());
    qsizetype skipTo = from;
    for (qsizetype p = from; p < to; ++p) {
        for (; e != edits.end() && e->from == p; ++e) {
            if (e->own >= 0) own(e->own);
            else out.write(e->words);
            skipTo = std::max(skipTo, e->to);
        }
        if (p < skipTo || p >= end) continue;
        if (p % 2 == 0) out.gapOf(p / 2);
        else out.carryBare(p / 2);
    }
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

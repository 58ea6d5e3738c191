/*
 * Cuts SQL text into tokens, maps its SELECTs and writes changed statements back. readTokens
 * yields views into the text, each with the gap of blanks and comments before it, so gaps, token
 * texts and the tail together give the text again. Mapping and Origins read the structure from
 * that list. TokenWriter builds a statement's next token list, and writeEdited drives it from
 * edits gathered in PlaceEdits. Tokens point into the typed text or the statement's kept blocks,
 * so both must outlive them. Statement, TokenWriter and writeEdited report their work to a
 * TextPass as steps and charges.
 */
#include "core/db/SqlText.h"

#include <QtCore/QDate>
#include <QtCore/QTime>
#include <algorithm>

#include "core/db/TextBounds.h"

namespace pellavo::db::sqltext {

// Keys that compare equal must hash alike, or a lookup would miss a name typed in another case:
// "Total" and "TOTAL" fold to the same characters and so to the same hash.
size_t qHash(NoCase key, size_t seed) noexcept {
    // Each letter folded as the comparison folds it, a whole character at
    // a time (a pair of surrogates is one).
    const QStringView s = key.text;
    size_t h = seed ^ 0xcbf29ce484222325u;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        // The bounds test comes before s[i + 1] is read. A high surrogate with no low one after it
        // is hashed as it stands.
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i].unicode(), s[i + 1].unicode());
            ++i;
        }
        // Multiplying after each xor makes the order of the characters count, not only which ones
        // there are.
        h = (h ^ QChar::toCaseFolded(c)) * 0x100000001b3u;
    }
    return h;
}

// Gives the index just past the closing quote of the text that opens at i, or -1 when it never
// closes. For 'it''s' from 0, the quotes at 3 and 4 are skipped as a pair, the one at 6 closes,
// and the result is 7.
qsizetype quotedEnd(QStringView s, qsizetype i, QChar q, bool backslash) {
    const qsizetype n = s.size();
    qsizetype j = i + 1;
    while (j < n) {
        const QChar c = s[j];
        if (backslash && c == u'\\') {
            // The escaped character is skipped unseen, so \' does not close the text. A backslash
            // at the very end moves j past n, which ends the loop with -1.
            j += 2;
            continue;
        }
        if (c == q) {
            // The pair test must come before the return: a quote followed by its like is content,
            // and only a single one closes.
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

// Two minus signs open a comment unless what follows could go on as arithmetic. In 5--3 the digit
// makes them two operators, while a -- b is cut at the blank. At the end of the text they count as
// a comment.
bool dashComment(QStringView s, qsizetype i) {
    if (!(i + 1 < s.size() && s[i] == u'-' && s[i + 1] == u'-')) return false;
    if (i + 2 >= s.size()) return true;
    const QChar next = s[i + 2];
    return !(next == u'+' || next == u'-' || next == u'(' || next == u'.' || (next >= u'0' && next <= u'9'));
}

// Gives the content of a quoted text with its escapes undone, or nothing unless the whole view is
// exactly one literal. 'it''s' gives it's, while 'a' 'b' fails because the first literal ends at
// 3, before the view does.
std::optional<QString> textLiteral(QStringView quoted, bool backslash) {
    if (quoted.size() < 2) return std::nullopt;
    const QChar q = quoted.front();
    // This test is what lets the loop below skip the second of two quotes unseen: within the body,
    // a quote that is not escaped can only be half of a pair.
    if (quotedEnd(quoted, 0, q, backslash) != quoted.size()) return std::nullopt;
    const QStringView body = quoted.mid(1, quoted.size() - 2);
    QString out;
    out.reserve(body.size());
    for (qsizetype k = 0; k < body.size(); ++k) {
        const QChar c = body[k];
        // The backslash is dropped and the next character taken literally, so \n gives the letter
        // n and not a line break.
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
    // isDigit also accepts the digits of other scripts, for which subtracting '0' would give a
    // wrong value, so only ASCII ones are taken.
    while (p < s.size() && digits < maxDigits && s[p].isDigit() && s[p].unicode() < 128) {
        value = value * 10 + (s[p].unicode() - '0');
        ++digits;
        ++p;
    }
    // A further digit makes the read fail: "123" with maxDigits 2 is refused, not read as 12 with
    // 3 left over. p has moved even when the result is false, so callers give up at once.
    return digits > 0 && (p >= s.size() || !s[p].isDigit());
}

// Only the plain space counts. A tab or a line break stays in place, and the number or time
// expected next then fails to read.
void skipBlanks(QStringView s, qsizetype& p) {
    while (p < s.size() && s[p] == u' ') ++p;
}

// "hh:nn[:ss] [AM|PM]" filling the rest of s from p.
bool parseTime(QStringView s, qsizetype p, QTime& out) {
    // Works on its own copy of p and sets out only on success. The hour may have one or two
    // digits; minutes and seconds must have exactly two, so 6:5 is refused.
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
        // The rest must be AM or PM and nothing more, so a trailing blank would fail. dateLiteral
        // trims its body first for that reason.
        const QStringView ampm = s.mid(p);
        const bool am = ampm.compare(u"AM", Qt::CaseInsensitive) == 0;
        const bool pm = ampm.compare(u"PM", Qt::CaseInsensitive) == 0;
        // With a suffix the hour must be 1 to 12. 12:30 AM becomes 0:30, 12:30 PM stays 12:30 and
        // 6:00 PM becomes 18:00; 13:00 PM is refused.
        if ((!am && !pm) || h < 1 || h > 12) return false;
        if (am && h == 12) h = 0;
        if (pm && h != 12) h += 12;
    }
    // Catches what the digit counts let through, such as 24:00 or 10:75.
    if (!QTime::isValid(h, m, sec)) return false;
    out = QTime(h, m, sec);
    return true;
}

// The closing "#" of a #…# span from i, within 40 characters of the same
// line (the server reads a "#" as a comment to the line's end), or -1.
qsizetype hashClose(QStringView s, qsizetype i) {
    const qsizetype close = s.indexOf(u'#', i + 1);
    // The first condition covers two cases at once: no second "#", where indexOf gives -1, and
    // "##" with nothing between.
    if (close <= i + 1 || close - i > 40) return -1;
    return s.mid(i + 1, close - i - 1).contains(u'\n') ? -1 : close;
}

}  // namespace

// Turns the inside of a #…# span into a quoted ISO text, or gives nothing when it is no date or
// time. 3/1/2024 6:00 PM becomes '2024-03-01 18:00:00'. An empty result is also how dateEnd tells
// a date from a comment.
std::optional<QString> dateLiteral(QStringView body) {
    qsizetype p = 0;
    skipBlanks(body, p);
    qsizetype end = body.size();
    while (end > p && body[end - 1] == u' ') --end;
    // Trailing blanks are cut here so that, further down, anything left after the date must be a
    // time.
    body = body.mid(0, end);
    if (p >= body.size()) return std::nullopt;

    QTime time;
    bool hasTime = false;
    {
        // Time alone: digits then ':' before any date separator.
        qsizetype q = p;
        while (q < body.size() && body[q].isDigit()) ++q;
        if (q < body.size() && body[q] == u':') {
            // Access keeps a time alone as that time of 30/12/1899, day 0.
            if (!parseTime(body, p, time)) return std::nullopt;
            // Midnight is left out of the text, as it is after a full date below. 18:30 alone
            // gives '1899-12-30 18:30:00', but 0:00 gives the bare day.
            if (time == QTime(0, 0)) return QStringLiteral("'1899-12-30'");
            return QStringLiteral("'1899-12-30 ") + time.toString(u"HH:mm:ss") + u'\'';
        }
    }
    int a, b, c, da, db, dc;
    if (!number(body, p, 4, a, da) || p >= body.size()) return std::nullopt;
    const QChar sep1 = body[p];
    // The two separators are checked one by one and need not match, so 1/3-2024 is read. Each is a
    // single character.
    if (sep1 != u' ' && sep1 != u'/' && sep1 != u'-') return std::nullopt;
    ++p;
    if (!number(body, p, 2, b, db) || p >= body.size()) return std::nullopt;
    const QChar sep2 = body[p];
    if (sep2 != u' ' && sep2 != u'/' && sep2 != u'-') return std::nullopt;
    ++p;
    if (!number(body, p, 4, c, dc)) return std::nullopt;
    int y, m, d;
    // The number of digits decides the order, not the value: four in the first part mean the year
    // leads, and the last part must then be a day of at most two digits.
    if (da == 4) {  // year-month-day
        if (dc > 2) return std::nullopt;
        y = a, m = b, d = c;
    } else {
        // Three digits are refused in the first part and in the year, as neither reading would fit
        // them.
        if (da > 2 || (dc != 4 && dc != 2)) return std::nullopt;
        // 4/3/2024 is taken as April 3. 13/2/2024 has no month 13, so day and month are swapped
        // below and it becomes February 13.
        m = a, d = b, y = c;
        // Two-digit years turn at 30: 29 gives 2029 and 30 gives 1930.
        if (dc == 2) y += y < 30 ? 2000 : 1900;
        // Month first when that is a date, else day first, as Jet reads it.
        if (!QDate::isValid(y, m, d)) std::swap(m, d);
    }
    // Checked again after the swap, since 31/31/2024 is no date either way, and checked for the
    // first time on the year-first path.
    if (!QDate::isValid(y, m, d)) return std::nullopt;
    if (p < body.size()) {
        // A blank must part the date from its time, so 2024-03-01T10:00 is refused.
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

// Gives the index past the closing "#" only when the span between the marks reads as a real date
// or time. #3/1/2024# passes; #temp# gives -1, and readTokens then takes the "#" as the start of a
// comment.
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
            // The line break goes with the comment into the gap. Without it, text written after
            // the gap would fall inside the comment.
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
            // Backslash escapes never apply between backquotes. A quote left unclosed takes all
            // the rest as one token, which leftOpen recognises afterwards.
            const qsizetype end = quotedEnd(s, i, c, backslash && u != u'`');
            i = end < 0 ? n : end;
            k = u == u'`' ? Tok::Name : Tok::Text;
        } else if (u == u'[') {
            // The first "]" closes the name; unlike quotes, brackets have no doubled form here.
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
            // Letters and dots are taken along, so 1.5e3 is one token. A dot followed by a digit
            // starts a number by itself, as in .5.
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
                // At most two characters are joined, giving <=, >=, <> or ==. A third is left for
                // the next token.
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
                // "||" becomes one token but keeps the kind Other, so whoever looks for it must
                // compare its text.
                if (i < n && s[i] == u'|') ++i;
                break;
            default: break;
            }
        }
        // The gap is stored only as a length, because it lies directly before the token in memory.
        // Token gaps, writtenSize and TokenWriter rest on that layout.
        out.push_back({base + b, quint32(b - gapStart), quint32(i - b), k, written});
        gapStart = i;
    }
    return n - gapStart;
}

std::vector<Token> tokenize(QStringView s, bool backslash) {
    std::vector<Token> toks;
    // A guess at one token per three characters, to spare most regrowth; a wrong guess only costs
    // memory or a copy.
    toks.reserve(size_t(s.size() / 3 + 16));
    readTokens(s, backslash, false, toks);
    return toks;
}

// Tells whether the text stops inside a quote or a bracketed name. Looking at the last token is
// enough, since an unclosed one runs to the end and nothing can follow it.
bool leftOpen(const std::vector<Token>& toks, bool backslash) {
    if (toks.empty()) return false;
    const QStringView t = toks.back().text();
    switch (toks.back().kind) {
    case Tok::Text: return quotedEnd(t, 0, t[0], backslash) < 0;
    case Tok::Name:
        // A lone "[" has one character, which the size test settles without comparing the bracket
        // with itself.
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
    // No token before, or an empty one on either side, leaves nothing to merge, and back() and
    // front() need at least one character.
    if (!before || before->size == 0 || t.size == 0) return false;
    const QChar x = before->text().back(), y = t.text().front();
    switch (before->kind) {
    case Tok::Word: return isWordChar(y);
    case Tok::Number: return isWordChar(y) || y == u'.';
    case Tok::Text:
    // 'a' written right against 'b' would read as the single text 'a''b'. Different marks side by
    // side stay apart.
    case Tok::Name: return y == x && (x == u'\'' || x == u'"' || x == u'`');
    default: break;
    }
    // Below only operators of one character matter: a two-character one such as <= is already as
    // long as readTokens makes it.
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

// Joins tokens from up to but not including to, leaving out the gap before the first. A blank is
// added only where the gap is empty and two tokens would merge, as between a word and a number
// brought together by a rewrite. An empty range gives an empty text.
QString joined(const std::vector<Token>& toks, qsizetype from, qsizetype to) {
    QString out;
    const Token* before = nullptr;
    for (qsizetype k = from; k < to; ++k) {
        const Token& t = toks[size_t(k)];
        if (k > from) {
            if (t.gapSize == 0 && runTogether(before, t)) out += u' ';
            out += t.gap();
        }
        out += t.text();
        before = &t;
    }
    return out;
}

Statement::Statement(const QString& typed, bool backslash, TextPass& pass)
    : m_typed(typed), m_backslash(backslash), m_pass(pass) {
    // The tokens are read from m_typed and not from the argument, because their pointers must lead
    // into the text that the statement holds.
    m_tokens.reserve(size_t(m_typed.size() / 3 + 16));
    const qsizetype tail = readTokens(m_typed, backslash, false, m_tokens);
    m_tail = QStringView(m_typed).right(tail);
    m_pass.step(size());
}

Statement::Statement(bool backslash, TextPass& pass) : m_backslash(backslash), m_pass(pass) {}

QString Statement::text() const {
    qsizetype size = m_tail.size();
    // One extra character per token leaves room for a blank put in by runTogether, so the reserve
    // is an upper bound and out never regrows.
    for (const Token& t : m_tokens) size += t.gapSize + t.size + 1;
    QString out;
    out.reserve(size);
    const Token* before = nullptr;
    for (const Token& t : m_tokens) {
        m_pass.step();
        // The same rule as in joined, but here the first token's gap and the tail are written too,
        // so an unchanged statement comes out exactly as typed.
        if (t.gapSize == 0 && runTogether(before, t)) out += u' ';
        out += t.gap();
        out += t.text();
        before = &t;
    }
    out += m_tail;
    return out;
}

QString Statement::text(qsizetype from, qsizetype to) const { return joined(m_tokens, from, to); }

// Gives the length that text(from, to) would have, without building it. The blank added by
// runTogether must be counted just as joined writes it, or the two would disagree.
qsizetype Statement::textSize(qsizetype from, qsizetype to) const {
    qsizetype size = 0;
    const Token* before = nullptr;
    for (qsizetype k = from; k < to; ++k) {
        m_pass.step();
        const Token& t = m_tokens[size_t(k)];
        if (k > from) size += t.gapSize + (t.gapSize == 0 && runTogether(before, t) ? 1 : 0);
        size += t.size;
        before = &t;
    }
    return size;
}

QString Statement::textBefore(qsizetype to) const {
    // Returning here also keeps m_tokens[0] from being read in an empty statement. text(0, to)
    // leaves out the first gap, so it is put back below.
    if (to <= 0) return {};
    return m_tokens[0].gap() + text(0, to);
}

// Hands out space from blocks that are never resized, so tokens already pointing into one stay
// good when others are added. What is left of a block too small for a request goes unused.
QChar* Statement::room(qsizetype size) {
    if (m_blocks.empty() || m_blockUsed + size > m_blockSize) {
        // The size counts characters: 65,536 of them, or 128 KiB at two bytes each. A larger
        // request gets a block of exactly its own size.
        m_blockSize = std::max<qsizetype>(64 * 1024, size);
        m_blocks.push_back(std::make_unique<QChar[]>(size_t(m_blockSize)));
        m_blockUsed = 0;
    }
    QChar* at = m_blocks.back().get() + m_blockUsed;
    m_blockUsed += size;
    return at;
}

// Counts the characters of the current text that did not come free from the typed one: those in
// kept blocks, and typed ones from their second use on. If a token of 5 typed characters with no
// gap now stands in two places, it adds 5.
qint64 Statement::writtenSize() const {
    const QChar* typed = m_typed.constData();
    std::vector<bool> carried(size_t(m_typed.size()), false);
    qint64 written = 0;
    const auto count = [&](QStringView part) {
        const QChar* at = part.data();
        // Where the characters lie tells where they came from: anything outside the buffer of
        // m_typed was written later.
        if (at < typed || at + part.size() > typed + m_typed.size()) {
            written += part.size();
            return;
        }
        // Of the text as typed: free where carried the first time.
        for (qsizetype i = at - typed; i < at - typed + part.size(); ++i) {
            if (carried[size_t(i)]) ++written;
            carried[size_t(i)] = true;
        }
    };
    // Gap and text are counted as one run, which works only because the gap always lies right
    // before its token.
    for (const Token& t : m_tokens) count(QStringView(t.at - t.gapSize, qsizetype(t.gapSize + t.size)));
    count(m_tail);
    return written;
}

// Copies the parts one after another into a single stretch of a block. The total is worked out
// first so that they cannot be split over two blocks; parts that lie in earlier blocks stay
// readable, as those never move.
const QChar* Statement::keep(std::initializer_list<QStringView> parts) {
    qsizetype total = 0;
    for (QStringView p : parts) total += p.size();
    QChar* at = room(total);
    QChar* p = at;
    for (QStringView part : parts) p = std::copy(part.begin(), part.end(), p);
    return at;
}

// Takes the statement's spare vector so that repeated rewrites reuse its memory. The two flag
// lists have one entry per token of the old list and record what has been carried once, since a
// second copy is charged.
TokenWriter::TokenWriter(Statement& statement)
    : m_s(statement),
      m_out(std::move(statement.m_spare)),
      m_carried(size_t(statement.size()), false),
      m_gapCarried(size_t(statement.size()), false) {
    m_out.clear();
    m_out.reserve(size_t(statement.size()) + 16);
}

bool TokenWriter::typed(QStringView part) const {
    const QChar* begin = m_s.m_typed.constData();
    return part.data() >= begin && part.data() + part.size() <= begin + m_s.m_typed.size();
}

// Carries the text of old token k without its gap, which gapOf hands over separately. The first
// use is free and later ones are charged. The free count passed on lets append charge those
// characters after all if it has to copy them.
void TokenWriter::carryBare(qsizetype k) {
    Token t = m_s.m_tokens[size_t(k)];
    t.gapSize = 0;
    const bool copy = m_carried[size_t(k)];
    m_carried[size_t(k)] = true;
    if (copy) m_s.m_pass.charge(t.size);
    append(t, !copy && typed(t.text()) ? t.size : 0);
}

void TokenWriter::append(Token t, qsizetype free) {
    m_s.m_pass.step();
    if (!m_pendingGap.isEmpty()) {
        // When the pending gap ends exactly where the token starts, the two are still neighbours
        // in memory and widening gapSize is enough. This is the usual path for unchanged text and
        // copies nothing.
        if (t.gapSize == 0 && m_pendingGap.data() + m_pendingGap.size() == t.at) {
            t.gapSize = quint32(m_pendingGap.size());
        } else {
            // The gap before it elsewhere: both kept side by side.
            const qsizetype gap = m_pendingGap.size() + t.gapSize;
            // Only the part that was free until now is charged; the rest was paid for when it was
            // pended or written.
            m_s.m_pass.charge(m_pendingFree + free);
            const QChar* at = m_s.keep({m_pendingGap, t.gap(), t.text()});
            t.at = at + gap;
            t.gapSize = quint32(gap);
        }
        m_pendingGap = {};
        m_pendingFree = 0;
    }
    m_out.push_back(t);
}

// Adds the gap of old token k to the pending gap. It becomes part of a token only when append,
// write or writeName puts the next one out, or part of the tail in finish.
void TokenWriter::gapOf(qsizetype k) {
    const QStringView gap = m_s.m_tokens[size_t(k)].gap();
    if (gap.isEmpty()) return;
    const bool copy = m_gapCarried[size_t(k)];
    m_gapCarried[size_t(k)] = true;
    if (copy) m_s.m_pass.charge(gap.size());
    pend(gap, !copy && typed(gap) ? gap.size() : 0);
}

// Adds a token that may come from another list, so it is always charged and nothing is free.
// Unless its gap must be joined by copying, the new token points at the same characters as t,
// which must therefore live on.
void TokenWriter::copy(const Token& t) {
    copyGap(t);
    Token bare = t;
    bare.gapSize = 0;
    m_s.m_pass.charge(bare.size);
    append(bare, 0);
}

void TokenWriter::copyGap(const Token& t) {
    const QStringView gap = t.gap();
    if (gap.isEmpty()) return;
    m_s.m_pass.charge(gap.size());
    pend(gap, 0);
}

// Keeps the pending gap one unbroken view. Gaps that touch in memory are merged by widening;
// others are copied side by side into a block, and from then on nothing of them is free.
void TokenWriter::pend(QStringView gap, qsizetype free) {
    if (m_pendingGap.isEmpty()) {
        m_pendingGap = gap;
        m_pendingFree = free;
    } else if (m_pendingGap.data() + m_pendingGap.size() == gap.data()) {
        m_pendingGap = QStringView(m_pendingGap.data(), m_pendingGap.size() + gap.size());
        m_pendingFree += free;
    } else {
        m_s.m_pass.charge(m_pendingFree + free);
        m_pendingGap = QStringView(m_s.keep({m_pendingGap, gap}), m_pendingGap.size() + gap.size());
        m_pendingFree = 0;
    }
}

// Writes new text: the pending gap and the words are copied together into a block and read into
// tokens there, so that the first token has its gap right before it. charged says that the caller
// has already paid for the words. Words from two calls are never read as one token.
void TokenWriter::write(QStringView words, bool charged) {
    if (words.isEmpty()) return;
    m_s.m_pass.charge(m_pendingFree + (charged ? 0 : words.size()));
    const qsizetype size = m_pendingGap.size() + words.size();
    const QStringView kept(m_s.keep({m_pendingGap, words}), size);
    m_pendingGap = {};
    m_pendingFree = 0;
    const size_t before = m_out.size();
    const qsizetype tail = readTokens(kept, m_s.m_backslash, true, m_out);
    m_s.m_pass.step(qsizetype(m_out.size() - before));
    // Blanks or a comment after the last token read become the gap of whatever comes next. Words
    // made only of blanks thus add no token but are not lost.
    m_pendingGap = kept.right(tail);
}

// Writes old tokens from up to to as a single double-quoted name, inner double quotes doubled. The
// tokens of Sum(x) become "Sum(x)", 8 characters: 6 and the two quotes. The gap before the first
// token is left out.
void TokenWriter::writeName(qsizetype from, qsizetype to) {
    const std::vector<Token>& toks = m_s.m_tokens;
    const auto quotes = [](QStringView v) { return v.count(u'"'); };
    // Its size first, a step for each token read.
    qsizetype size = 2;
    for (qsizetype k = from; k < to; ++k) {
        m_s.m_pass.step();
        const Token& t = toks[size_t(k)];
        if (k > from) {
            // Must count the same blanks and doubled quotes as the writing loop below, because
            // room is asked for exactly this size and nothing checks the bounds while writing.
            if (t.gapSize == 0 && runTogether(&toks[size_t(k - 1)], t)) ++size;
            size += t.gapSize + quotes(t.gap());
        }
        size += t.size + quotes(t.text());
    }
    m_s.m_pass.charge(m_pendingFree + size);
    const qsizetype gap = m_pendingGap.size();
    QChar* at = m_s.room(gap + size);
    QChar* p = std::copy(m_pendingGap.begin(), m_pendingGap.end(), at);
    const auto put = [&](QStringView v) {
        for (const QChar c : v) {
            *p++ = c;
            if (c == u'"') *p++ = c;
        }
    };
    *p++ = u'"';
    for (qsizetype k = from; k < to; ++k) {
        const Token& t = toks[size_t(k)];
        if (k > from) {
            if (t.gapSize == 0 && runTogether(&toks[size_t(k - 1)], t)) *p++ = u' ';
            put(t.gap());
        }
        put(t.text());
    }
    *p++ = u'"';
    m_pendingGap = {};
    m_pendingFree = 0;
    m_s.m_pass.step();
    // Pushed directly, since the text is known to be one token. It starts after the copied gap,
    // and its size takes in both quotes.
    m_out.push_back({at + gap, quint32(gap), quint32(size), Tok::Text, true});
}

// Hands the new list to the statement. Until then the old tokens stay in place, which is why
// carryBare and writeName can read them by index while m_out grows. With tail false, the text
// after the old last token is dropped.
void TokenWriter::finish(bool tail) {
    // The list read is the next writer's to write into.
    std::swap(m_s.m_tokens, m_out);
    m_s.m_spare = std::move(m_out);
    if (!tail) m_s.m_tail = {};
    if (!m_pendingGap.isEmpty()) {
        m_s.m_pass.charge(m_pendingFree + (typed(m_s.m_tail) ? m_s.m_tail.size() : 0));
        // A gap still pending has no token to precede, so it goes in front of the tail. Both are
        // copied into one block because the tail is a single view.
        m_s.m_tail = QStringView(m_s.keep({m_pendingGap, m_s.m_tail}), m_pendingGap.size() + m_s.m_tail.size());
    }
    m_pendingGap = {};
    m_pendingFree = 0;
}

// Knows only operators of one character. Mod is never returned from here, as it is no single sign.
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

namespace {

// The clause words, in lower case and in order, with their roles.
struct ClauseWord {
    const char16_t* word;
    unsigned char roles;
};
constexpr unsigned char E = kEndsExpression, O = kEndsOperand, C = kEndsCount, F = kEndsFrom;
// Must stay sorted and in lower case: clauseRoles searches it by halving, so a word out of order
// would not be found. A word longer than 11 letters also needs a larger kLongest.
constexpr ClauseWord kClauseWords[] = {
    {u"all", E | O},       {u"and", E | O},        {u"any", E},
    {u"as", E | O},        {u"asc", E | O},        {u"between", E | O},
    {u"by", E | O},        {u"case", E | O},       {u"collate", E},
    {u"cross", E | O},     {u"delete", E | O},     {u"desc", E | O},
    {u"distinct", E | O},  {u"distinctrow", E | O}, {u"div", E},
    {u"else", E | O},      {u"end", E | O},        {u"eqv", E | O},
    {u"escape", E | O},    {u"except", E | C | F}, {u"exists", E | O},
    {u"filter", E},        {u"from", E | O | C},   {u"full", E | O},
    {u"glob", E},          {u"group", E | O | C | F}, {u"having", E | O | C | F},
    {u"imp", E | O},       {u"in", E | O},         {u"inner", E | O},
    {u"insert", E | O},    {u"intersect", E | C | F}, {u"interval", E},
    {u"into", E | O},      {u"is", E | O},         {u"join", E | O | C},
    {u"left", E | O},      {u"like", E | O},       {u"limit", E | O | F},
    {u"natural", E},       {u"not", E | O},        {u"offset", E | O},
    {u"on", E | O | C},    {u"or", E | O},         {u"order", E | O | C | F},
    {u"outer", E | O},     {u"over", E},           {u"partition", E},
    {u"percent", E | O},   {u"pivot", E | O},      {u"range", E},
    {u"regexp", E},        {u"returning", E | C},  {u"right", E | O},
    {u"rlike", E},         {u"rows", E},           {u"select", E | O | C},
    {u"set", E | O | C},   {u"some", E},           {u"then", E | O},
    {u"top", E | O | C},   {u"transform", E | O},  {u"union", E | O | C | F},
    {u"update", E | O},    {u"using", E},          {u"values", E | O | C},
    {u"when", E | O},      {u"where", E | O | C | F}, {u"window", E | C | F},
    {u"with", E | O},      {u"xor", E | O},
};

}  // namespace

// Gives the role bits of a clause word in any case, or 0 for other words. Callers use 0 as the
// sign that a word may be a name.
unsigned clauseRoles(QStringView word) {
    // In lower case, ASCII letters only (no clause word has others).
    constexpr qsizetype kLongest = 11;
    // Also keeps the loop below within the fixed array.
    if (word.size() < 2 || word.size() > kLongest) return 0;
    char16_t lower[kLongest];
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        if (c >= u'A' && c <= u'Z') lower[i] = char16_t(c - u'A' + u'a');
        else if (c >= u'a' && c <= u'z') lower[i] = c;
        else return 0;
    }
    const QStringView w(lower, word.size());
    const auto it = std::lower_bound(std::begin(kClauseWords), std::end(kClauseWords), w,
                                     [](const ClauseWord& c, QStringView x) { return QStringView(c.word) < x; });
    // lower_bound gives the first word not less than w: "fro" lands on "from", so equality has to
    // be tested as well.
    return it != std::end(kClauseWords) && QStringView(it->word) == w ? it->roles : 0;
}

// Strips only the outer marks. A quote doubled inside stays doubled, and a plain word comes back
// as it is.
QStringView unquotedName(const Token& t) {
    const QStringView w = t.text();
    return (t.kind == Tok::Name || t.kind == Tok::Text) && w.size() >= 2 ? w.mid(1, w.size() - 2) : w;
}

// of[k] names the select that any token belongs to; comparing with its SELECT word leaves just the
// token that begins it. Other tokens and indexes out of range give -1.
int SelectMap::at(qsizetype k) const {
    if (k < 0 || k >= qsizetype(of.size())) return -1;
    const int i = of[size_t(k)];
    return i >= 0 && selects[size_t(i)].select == k ? i : -1;
}

namespace {

// Whether a token ends a term, so that a name may follow it: an item's
// name written without AS.
bool endsTerm(const Token& t) {
    switch (t.kind) {
    case Tok::Word: return clauseRoles(t.text()) == 0;
    case Tok::Name:
    case Tok::Number:
    case Tok::Text:
    case Tok::Date:
    case Tok::Close:
    case Tok::Param: return true;
    default: return false;
    }
}

// Walks the tokens once with a stack of levels, one for each open bracket, so that commas and
// clause words count only for the select of their own level. Items are split afterwards, when the
// list ends are known. read moves the map out, so an object serves for one read.
class Mapping {
public:
    Mapping(const std::vector<Token>& toks, TextPass& pass) : m_toks(toks), m_pass(pass) {}

    SelectMap read() {
        const qsizetype n = size();
        m_map.of.assign(size_t(n), -1);
        std::vector<Level> levels{{-1, -1, false, {}}};
        for (qsizetype k = 0; k < n; ++k) {
            m_pass.step();
            Level& lv = levels.back();
            const Token& t = m_toks[size_t(k)];
            // Inside a bracket with no select of its own, tokens belong to the select around it.
            // In SELECT a, (b + (SELECT c FROM t)) FROM u, b belongs to the first select and c to
            // the second.
            m_map.of[size_t(k)] = lv.current >= 0 ? lv.current : lv.owner;
            switch (t.kind) {
            case Tok::Open: {
                // Read before the push, which may move the levels and leave lv dangling; lv is not
                // used again in this pass.
                const int owner = m_map.of[size_t(k)];
                levels.push_back({k, -1, false, {}});
                levels.back().owner = owner;
                continue;
            }
            case Tok::Close:
                // A ")" without its "(" is passed over, so the outermost level always remains on
                // the stack.
                if (levels.size() > 1) {
                    closeLevel(levels.back(), k);
                    levels.pop_back();
                    m_map.of[size_t(k)] = levels.back().current >= 0 ? levels.back().current : levels.back().owner;
                }
                continue;
            case Tok::Semicolon: endCurrent(lv, k); continue;
            case Tok::Comma:
                // The commas of a call such as f(a, b) fall in a level with no current select and
                // are dropped, so they do not split the list.
                if (lv.current >= 0) current(lv).commas.push_back(k);
                continue;
            case Tok::Word: break;
            default: continue;
            }
            const unsigned roles = clauseRoles(t.text());
            if (!roles) continue;
            if (t.isWord(u"select")) {
                endCurrent(lv, k);
                lv.current = int(m_map.selects.size());
                lv.selects.push_back(lv.current);
                m_map.selects.push_back(begin(k, lv.open, int(levels.size()) - 1));
                m_map.of[size_t(k)] = lv.current;
                continue;
            }
            if (t.isWord(u"union") || t.isWord(u"except") || t.isWord(u"intersect")) {
                // Only noted here, because the selects after the UNION are still to come.
                // closeLevel marks them all.
                lv.compound = true;
                endCurrent(lv, k);
                // The joining word itself belongs to neither of its selects but to the one around
                // the bracket, if there is one.
                m_map.of[size_t(k)] = lv.owner;
                continue;
            }
            if (lv.current < 0) continue;
            SelectMap::Select& q = current(lv);
            if (k < q.list) continue;
            // Without a FROM the list still ends at a word such as WHERE, as in SELECT 1 WHERE x =
            // 2, and q.from stays unset.
            if (q.listEnd < 0 && (t.isWord(u"from") || (roles & kEndsFrom))) {
                q.listEnd = k;
                if (t.isWord(u"from")) q.from = k;
            } else if (q.from >= 0 && q.fromEnd < 0 && (roles & kEndsFrom)) {
                q.fromEnd = k;
            }
            // ORDER counts only with BY after it, and the first one found is kept.
            if (t.isWord(u"order") && k + 1 < n && m_toks[size_t(k + 1)].isWord(u"by") && q.order < 0) q.order = k;
            else if (t.typedWord(u"limit") && q.limit < 0) q.limit = k;
            else if (t.typedWord(u"offset") && q.offset < 0) q.offset = k;
        }
        // Brackets left open are closed at the end of the tokens, so that every select gets an end
        // before its items are read.
        while (!levels.empty()) {
            closeLevel(levels.back(), n);
            levels.pop_back();
        }
        for (SelectMap::Select& q : m_map.selects) readItems(q);
        return std::move(m_map);
    }

private:
    struct Level {
        qsizetype open;
        int current = -1;  // the select being read
        bool compound = false;
        std::vector<int> selects;
        int owner = -1;  // the select the bracket stands in
    };

    qsizetype size() const { return qsizetype(m_toks.size()); }
    bool word(qsizetype k, QStringView w) const { return k >= 0 && k < size() && m_toks[size_t(k)].isWord(w); }
    SelectMap::Select& current(const Level& lv) { return m_map.selects[size_t(lv.current)]; }

    // Sets up a select and moves past its DISTINCT and TOP to the first item. In SELECT DISTINCT
    // TOP 5 PERCENT a, with SELECT at 0, top is 2 and list is 5.
    SelectMap::Select begin(qsizetype k, qsizetype open, int level) const {
        SelectMap::Select q;
        q.select = k;
        q.open = open;
        q.level = level;
        qsizetype p = k + 1;
        if (word(p, u"distinct") || word(p, u"distinctrow") || word(p, u"all")) {
            q.distinct = !word(p, u"all");
            ++p;
        }
        // TOP and a number: a column named top is no TOP.
        if (p + 1 < size() && m_toks[size_t(p)].typedWord(u"top") && m_toks[size_t(p + 1)].kind == Tok::Number) {
            q.top = p;
            p += word(p + 2, u"percent") ? 3 : 2;
        }
        q.list = p;
        return q;
    }

    // Closes the current select at k, filling only ends not yet set, so a FROM already ended by
    // WHERE keeps its place. With no current select it does nothing, which lets closeLevel call it
    // freely.
    void endCurrent(Level& lv, qsizetype k) {
        if (lv.current < 0) return;
        SelectMap::Select& q = current(lv);
        if (q.end < 0) q.end = k;
        if (q.listEnd < 0) q.listEnd = k;
        if (q.from >= 0 && q.fromEnd < 0) q.fromEnd = k;
        lv.current = -1;
    }

    void closeLevel(Level& lv, qsizetype k) {
        endCurrent(lv, k);
        if (lv.compound)
            for (int i : lv.selects) m_map.selects[size_t(i)].compound = true;
    }

    // The items of a select's list, split at the commas of its level, and
    // the names they take: AS name, or a name right after a term; the
    // first item of a name is the one it names.
    void readItems(SelectMap::Select& q) {
        const qsizetype to = std::max(q.list, q.listEnd);
        auto comma = std::lower_bound(q.commas.begin(), q.commas.end(), q.list);
        qsizetype a = q.list;
        while (a < to) {
            m_pass.step();
            const qsizetype b = comma != q.commas.end() && *comma < to ? *comma++ : to;
            SelectMap::Item it{a, b, b, -1};
            // For an empty item a equals b, and this reads the token before it. That one exists,
            // since the list starts after SELECT, and the length tests below then give the item no
            // name.
            const Token& last = m_toks[size_t(b - 1)];
            const bool name = last.kind == Tok::Name || last.kind == Tok::Text ||
                              (last.kind == Tok::Word && clauseRoles(last.text()) == 0);
            // For a + b AS total over tokens 0 to 4, the name is 4 and the expression ends at 2,
            // so end is 3.
            if (b - a >= 3 && word(b - 2, u"as")) {
                it.name = b - 1;
                it.end = b - 2;
            } else if (b - a >= 2 && name && endsTerm(m_toks[size_t(b - 2)])) {
                // COUNT(*) n takes the name n because ")" ends a term. In t.col the token before
                // the last is a dot, so col is no alias.
                it.name = b - 1;
                it.end = b - 1;
            }
            if (it.name >= 0) {
                // Quote marks are taken off first, so [Total] and total count as the same name.
                const NoCase key{unquotedName(m_toks[size_t(it.name)])};
                if (!q.aliases.contains(key)) q.aliases.insert(key, int(q.items.size()));
            }
            q.items.push_back(it);
            a = b + 1;
        }
    }

    const std::vector<Token>& m_toks;
    TextPass& m_pass;
    SelectMap m_map;
};

// Whether a quoted text is a date as the rewrite of a #…# literal writes
// it: 'yyyy-MM-dd' or 'yyyy-MM-dd HH:mm:ss'.
bool isoDateLiteral(QStringView t) {
    // Ten characters of date, or nineteen with the time, and the two quotes. Only the shape is
    // tested, not whether the day exists.
    if (t.size() != 12 && t.size() != 21) return false;
    static const char16_t kShape[] = u"'dddd-dd-dd dd:dd:dd'";
    // The last character is left out and tested on its own, since the short form ends in a quote
    // where the pattern has a blank.
    for (qsizetype k = 0; k + 1 < t.size(); ++k) {
        const char16_t want = kShape[k];
        if (want == u'd' ? !t[k].isDigit() : t[k] != QChar(want)) return false;
    }
    return t.back() == u'\'';
}

// What the columns of a statement's first SELECT are made of, read from its
// tokens and their map.
class Origins {
public:
    // The map and the bracket links are built once here; toks is held by reference and must
    // outlive the object.
    Origins(const std::vector<Token>& toks, QStringView tail, TextPass& pass)
        : m_toks(toks), m_tail(tail), m_map(selectMap(toks, pass)), m_brackets(brackets(toks)) {}

    SelectOrigins read() const {
        SelectOrigins out;
        // Takes the first SELECT outside all brackets. A statement without one gives an empty
        // result.
        const auto first = std::find_if(m_map.selects.begin(), m_map.selects.end(),
                                        [](const SelectMap::Select& q) { return q.level == 0; });
        if (first == m_map.selects.end()) return out;
        const SelectMap::Select& q = *first;
        // The prefix is everything before the SELECT word, gaps included, so a new SELECT can be
        // put right after it.
        if (q.select > 0) out.prefix = m_toks[0].gap() + joined(m_toks, 0, q.select);
        if (q.select < size()) out.prefix += m_toks[size_t(q.select)].gap();
        for (const SelectMap::Item& it : q.items) out.columns.push_back(item(it));
        if (q.from >= 0) {
            out.from = joined(m_toks, q.from, q.fromEnd);
            // The gap after the FROM clause is kept, or the tail when nothing follows it, so that
            // a comment or line break there is not lost.
            out.from += q.fromEnd < size() ? m_toks[size_t(q.fromEnd)].gap() : m_tail;
        }
        return out;
    }

private:
    qsizetype size() const { return qsizetype(m_toks.size()); }
    bool isWord(qsizetype k, QStringView w) const { return m_toks[size_t(k)].isWord(w); }
    bool isWordIn(qsizetype k, std::initializer_list<const char16_t*> words) const {
        return m_toks[size_t(k)].kind == Tok::Word && oneOf(m_toks[size_t(k)].text(), words);
    }
    QString textOf(qsizetype a, qsizetype b) const { return joined(m_toks, a, b); }

    ColumnOrigin item(const SelectMap::Item& it) const {
        ColumnOrigin o;
        const qsizetype a = it.first, b = it.last;
        // Tested on the whole item before any expression is read: both * and t.* end in this token
        // and are kept as text.
        if (b - a >= 1 && m_toks[size_t(b - 1)].kind == Tok::Other && m_toks[size_t(b - 1)].text() == u"*") {
            o.star = textOf(a, b);
            return o;
        }
        // it.end leaves out the alias, which is no part of what the column is made of.
        expression(a, it.end, o, 0);
        return o;
    }

    // Adds what tokens [a, b) are made of to o.
    void expression(qsizetype a, qsizetype b, ColumnOrigin& o, int depth) const {
        // The depth limit bounds recursion through nested brackets and calls; anything deeper adds
        // nothing to o.
        if (a >= b || depth > 8) return;
        // x COLLATE name is x (the local file's comparisons of texts).
        if (b - a >= 3 && isWord(b - 2, u"collate") && m_toks[size_t(b - 1)].kind == Tok::Word) {
            expression(a, b - 2, o, depth);
            return;
        }
        const Token& first = m_toks[size_t(a)];
        // The first bracket must close at the last token. In (a) + (b) it closes earlier, so the
        // whole is not taken as bracketed.
        if (first.kind == Tok::Open && m_brackets.closing[size_t(a)] == b - 1) {
            if (a + 1 < b - 1 && isWord(a + 1, u"select")) o.subqueries << textOf(a + 1, b - 1);
            else expression(a + 1, b - 1, o, depth + 1);
            return;
        }
        // Only a call that spans the whole range counts: f(x) + 1 fails here and, being no dotted
        // name, adds nothing.
        if (first.kind == Tok::Word && b - a >= 3 && m_toks[size_t(a + 1)].kind == Tok::Open &&
            m_brackets.closing[size_t(a + 1)] == b - 1) {
            const auto args = m_brackets.arguments(a + 1);
            if (isWordIn(a, {u"dateadd", u"dateserial", u"datevalue", u"cdate", u"now", u"date", u"time",
                             u"datetime", u"vbdateadd", u"vbdatesub", u"timeserial", u"timevalue"})) {
                o.date = true;
            } else if (isWordIn(a, {u"min", u"max", u"nz", u"coalesce", u"ifnull", u"first", u"last", u"int", u"fix",
                                 u"cvar"})) {
                // These give back one of their arguments, so the result may be made of any of
                // them.
                for (const auto& [x, y] : args) expression(x, y, o, depth + 1);
            } else if (isWord(a, u"nullif") && !args.empty()) {
                expression(args[0].first, args[0].second, o, depth + 1);
            } else if (isWord(a, u"iif") && args.size() == 3) {
                // The condition in args[0] is skipped, because its columns decide the result but
                // do not become it.
                expression(args[1].first, args[1].second, o, depth + 1);
                expression(args[2].first, args[2].second, o, depth + 1);
            } else if (isWordIn(a, {u"choose", u"switch"})) {
                // Choose's choices, Switch's values after its conditions.
                for (size_t i = 1; i < args.size(); i += isWord(a, u"switch") ? 2 : 1)
                    expression(args[i].first, args[i].second, o, depth + 1);
            }
            // A call to any other function, such as Count(x), leaves o as it was.
            return;
        }
        // Inside a function, a date as the rewrite writes a #…# literal
        // ('2024-03-01 18:00:00'): Int(#03/01/2024 18:00#) is a date.
        if (depth > 0 && b == a + 1 && first.kind == Tok::Text && isoDateLiteral(first.text())) {
            o.date = true;
            return;
        }
        // A column: names joined by dots.
        for (qsizetype k = a; k < b; ++k) {
            const Token& t = m_toks[size_t(k)];
            const bool name = t.kind == Tok::Word || t.kind == Tok::Name;
            const bool dot = t.kind == Tok::Other && t.text() == u".";
            if ((k - a) % 2 == 0 ? !name : !dot) return;
        }
        // An odd number of tokens means that the last is a name and not a dot: t.col has three.
        // The three constants look like names and are left out.
        if ((b - a) % 2 == 1 && !isWordIn(a, {u"null", u"true", u"false"})) o.columns << textOf(a, b);
    }

    const std::vector<Token>& m_toks;
    QStringView m_tail;
    SelectMap m_map;
    Brackets m_brackets;
};

}  // namespace

SelectMap selectMap(const std::vector<Token>& toks, TextPass& pass) { return Mapping(toks, pass).read(); }

// Reads its own tokens for this one call. The result holds copied texts, so sql need not outlive
// it.
SelectOrigins selectOrigins(QStringView sql, const TextLimits& limits) {
    TextPass pass(sql.size(), limits);
    std::vector<Token> toks;
    const qsizetype tail = readTokens(sql, false, false, toks);
    return Origins(toks, sql.right(tail), pass).read();
}

SelectOrigins selectOrigins(const Statement& st) { return Origins(st.tokens(), st.tail(), st.pass()).read(); }

// An estimate, not a measurement. With an empty prefix, a from of 6 characters and no columns it
// gives 2 * 6 + 2 * 48 = 108.
qint64 heldBytes(const SelectOrigins& o) {
    // Each text twice its characters with its header; each list its nodes.
    constexpr qint64 kText = 48;
    qint64 bytes = 2 * (o.prefix.size() + o.from.size()) + 2 * kText;
    for (const ColumnOrigin& c : o.columns) {
        bytes += 64 + 2 * c.star.size() + kText;
        for (const QString& t : c.columns) bytes += 2 * t.size() + kText;
        for (const QString& t : c.subqueries) bytes += 2 * t.size() + kText;
    }
    return bytes;
}

// Gives the token ranges between the commas of one bracket by following its chain of links, which
// a negative index ends. The bracket must be closed; Origins checks that before calling.
std::vector<std::pair<qsizetype, qsizetype>> Brackets::arguments(qsizetype open) const {
    std::vector<std::pair<qsizetype, qsizetype>> args;
    const qsizetype close = closing[size_t(open)];
    // "()" has no arguments, as opposed to one empty argument.
    if (close == open + 1) return args;
    qsizetype from = open + 1;
    for (qsizetype c = firstComma[size_t(open)]; c >= 0; c = nextComma[size_t(c)]) {
        args.emplace_back(from, c);
        from = c + 1;
    }
    args.emplace_back(from, close);
    return args;
}

PlaceEdits::PlaceEdits(const Statement& statement) : m_s(statement) {}

// Starts an edit that replaces the places from up to to; a to below from is raised to it, making a
// plain insertion. Later words, span and name calls add to this edit, and its pieces must lie
// together, so finish one edit before starting the next.
PlaceEdits& PlaceEdits::edit(qsizetype from, qsizetype to, qint64 order) {
    m_s.pass().step();
    m_edits.push_back({from, std::max(from, to), order, m_pieces.size(), 0});
    return *this;
}

// Needs an edit already begun. A mark given in doubled is written twice, so with ' the 7
// characters of O'Brien become 8. The charge is made here, which is why writeEdited writes them as
// already charged.
PlaceEdits& PlaceEdits::words(QStringView words, QChar doubled) {
    if (words.isEmpty()) return *this;
    const qsizetype size = words.size() + (doubled.isNull() ? 0 : words.count(doubled));
    m_s.pass().charge(size);
    m_s.pass().step();
    const qsizetype at = m_words.size();
    if (doubled.isNull()) {
        m_words += words;
    } else {
        // Grown by half again at least: a reserve of the exact size would
        // copy the whole buffer at every call.
        if (m_words.capacity() < at + size) m_words.reserve(std::max(at + size, m_words.capacity() * 3 / 2));
        for (const QChar c : words) {
            m_words += c;
            if (c == doubled) m_words += c;
        }
    }
    // Words right after words of the same edit are one piece.
    if (m_edits.back().count > 0 && m_pieces.back().kind == Kind::Words && m_pieces.back().to == at) {
        // Joining them matters beyond thrift: each piece is read into tokens on its own, so a word
        // given in two calls would otherwise come out as two tokens.
        m_pieces.back().to = m_words.size();
    } else {
        // Offsets are stored and not pointers, because m_words may move as it grows.
        m_pieces.push_back({Kind::Words, at, m_words.size()});
        ++m_edits.back().count;
    }
    return *this;
}

// Copies places of the statement into the edit, with the edits recorded inside them applied. An
// empty span is dropped.
PlaceEdits& PlaceEdits::span(qsizetype from, qsizetype to) {
    if (from >= to) return *this;
    m_pieces.push_back({Kind::Span, from, to});
    ++m_edits.back().count;
    return *this;
}

PlaceEdits& PlaceEdits::name(qsizetype from, qsizetype to) {
    m_pieces.push_back({Kind::Name, from, to});
    ++m_edits.back().count;
    return *this;
}

// Writes the whole statement to out with the edits applied, and leaves finish to the caller. Even
// places are gaps and odd ones token texts: place 6 is the gap of token 3 and 7 its text. A stack
// of frames takes the place of recursion, so deeply nested spans do not use up the call stack.
void writeEdited(TokenWriter& out, PlaceEdits& edits) {
    const Statement& st = edits.m_s;
    TextPass& pass = st.pass();
    std::vector<PlaceEdits::PlaceEdit>& list = edits.m_edits;
    // Edits at one place go by order, and equal ones stay as recorded. Sorting moves only the
    // edits, so the piece indexes they hold remain right.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& x, const auto& y) { return x.from != y.from ? x.from < y.from : x.order < y.order; });
    pass.step(qsizetype(list.size()));
    const size_t count = list.size();
    const auto firstAt = [&](qsizetype place) {
        return size_t(std::lower_bound(list.begin(), list.end(), place,
                                       [](const auto& e, qsizetype p) { return e.from < p; }) -
                      list.begin());
    };
    // past[i]: the first edit at or after the end of what edit i replaces.
    std::vector<size_t> past(count);
    for (size_t i = 0; i < count; ++i) {
        pass.step();
        // An edit that replaces 2 to 6, followed by edits at 3 and 6, gets the index of the one at
        // 6; the one at 3 is left to spans inside the edit. An insertion hides nothing, so the
        // next edit follows.
        past[i] = list[i].to > list[i].from ? std::max(i + 1, firstAt(list[i].to)) : i + 1;
    }
    const qsizetype end = beforeGap(st.size());
    const auto plain = [&](qsizetype from, qsizetype to) {
        for (qsizetype p = from; p < to && p < end; ++p) {
            if (p % 2 == 0) out.gapOf(p / 2);
            else out.carryBare(p / 2);
        }
    };
    // A span being written (its places from `pos` to `end`, the next edit
    // to look at) or an edit (its next piece; `again`: written before, in
    // another copy of a span holding it, its words charged again).
    struct Frame {
        bool span;
        size_t edit;          // span: the next edit; edit: which
        qsizetype pos, end;   // span
        size_t piece = 0;     // edit
        bool again = false;   // edit
    };
    std::vector<bool> written(count, false);
    // The outer span ends one past the last place so that an edit put after the last token still
    // passes the test below; plain stops at end by itself.
    std::vector<Frame> stack{{true, 0, 0, end + 1}};
    while (!stack.empty()) {
        pass.step();
        Frame& f = stack.back();
        if (f.span) {
            if (f.edit < count && list[f.edit].from < f.end) {
                const size_t i = f.edit;
                const PlaceEdits::PlaceEdit& e = list[i];
                plain(f.pos, e.from);
                f.pos = std::max(f.pos, e.to);  // past what it replaces (e.to >= e.from)
                // What it replaces, and the edits inside, are its to write.
                f.edit = past[i];
                // f must be updated before this push, which may move the stack and leave it
                // dangling.
                stack.push_back({false, i, 0, 0, 0, written[i]});
                written[i] = true;
            } else {
                plain(f.pos, f.end);
                stack.pop_back();
            }
            continue;
        }
        const PlaceEdits::PlaceEdit& e = list[f.edit];
        if (f.piece == e.count) {
            stack.pop_back();
            continue;
        }
        const PlaceEdits::Piece& piece = edits.m_pieces[e.first + f.piece++];
        switch (piece.kind) {
        case PlaceEdits::Kind::Words:
            // The first writing was paid for in PlaceEdits::words; a repeat inside another copy of
            // a span is charged by write.
            out.write(QStringView(edits.m_words).mid(piece.from, piece.to - piece.from), !f.again);
            break;
        case PlaceEdits::Kind::Name: out.writeName(piece.from / 2, piece.to / 2); break;
        case PlaceEdits::Kind::Span: {
            // The edits inside it; at the edit's own place, those recorded
            // after it.
            const size_t first = piece.from == e.from ? f.edit + 1 : firstAt(piece.from);
            // Starting after the edit itself keeps it from finding itself and going round forever.
            // So an edit of places 5 to 8 made of "(", span(5, 8) and ")" puts brackets round
            // tokens 2 and 3.
            stack.push_back({true, first, piece.from, piece.to});
            break;
        }
        }
    }
}

}  // namespace pellavo::db::sqltext

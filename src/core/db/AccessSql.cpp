#include "core/db/AccessSql.h"

#include <QtCore/QDate>
#include <QtCore/QTime>
#include <QtCore/QVarLengthArray>

namespace pellavo::db {

namespace {

inline bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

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

// Copies a quoted run starting at i (opening quote q) up to and including the
// closing quote; doubled quotes and, on MySQL, backslash escapes stay inside.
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
    return n;
}

}  // namespace

QString rewriteAccessSql(const QString& sql, Engine engine) {
    const QStringView s(sql);
    const qsizetype n = s.size();
    const bool mysql = engine == Engine::MySql;

    // Quick exit: nothing that could need a change.
    {
        bool maybe = false;
        for (qsizetype i = 0; i < n && !maybe; ++i) {
            const char16_t c = s[i].unicode();
            maybe = c == u'#' || c == u'[' || c == u't' || c == u'T' || c == u'f' || c == u'F' || c == u'v' ||
                    c == u'V';
        }
        if (!maybe) return sql;
    }

    QString out;
    out.reserve(n + 16);
    // Parenthesis depths at which a VAL( call was opened (SQLite only).
    QVarLengthArray<int, 8> valDepths;
    int depth = 0;
    qsizetype i = 0;
    qsizetype copied = 0;  // s[copied, i) not yet written to out
    auto flush = [&](qsizetype upTo) {
        if (upTo > copied) out += s.mid(copied, upTo - copied);
        copied = upTo;
    };

    while (i < n) {
        const QChar c = s[i];
        const char16_t u = c.unicode();
        if (u == u'\'' || u == u'"' || u == u'`') {
            i = quotedEnd(s, i, c, mysql && u != u'`');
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
        } else if (u == u'-' && i + 1 < n && s[i + 1] == u'-') {
            const qsizetype end = s.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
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
            ++i;
        }
    }
    if (copied == 0) return sql;
    flush(n);
    return out;
}

}  // namespace pellavo::db

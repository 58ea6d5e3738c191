/*
 * Looks up recordset fields, turns stored date text into QVariants and back, and recognises the
 * one form of select whose rows can be edited. Both dateFromIsoText overloads run the same
 * templated parser, which works on raw characters by fixed positions and gives an invalid QVariant
 * at the first mismatch. isoTextOfDate goes the other way through small digit writers into a
 * caller's buffer. parseSingleTableSelect walks the statement from left to right with a Scanner,
 * whose index is the only state, and gives nullopt for whatever it does not recognise. The
 * functions keep no state between calls.
 */
#include "core/db/RecordsetBase.h"

#include <QtCore/QDateTime>

#include "core/vb/VbError.h"

namespace pellavo::db {

QString RecordsetBase::fieldName(int index) const {
    if (index < 0 || index >= m_fieldNames.size()) raise(err::SubscriptOutOfRange);
    return m_fieldNames[index];
}

// An exact match anywhere wins over one that differs in case, hence the two passes: with fields
// "id" and "ID", asking for "ID" gives 1, while "Id" gives 0. Among equal names the first is
// returned, and -1 means there is none.
int RecordsetBase::fieldIndex(const QString& name) const {
    const qsizetype n = m_fieldNames.size();
    for (qsizetype i = 0; i < n; ++i)
        if (m_fieldNames[i] == name) return static_cast<int>(i);
    for (qsizetype i = 0; i < n; ++i)
        if (m_fieldNames[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

QDate vbZeroDate() { return QDate(1899, 12, 30); }

namespace {

// Reads exactly `count` decimal digits. The bounds test comes before any read, and `value` is
// written only on success, so a caller must not use it after false.
template <typename Ch>
inline bool digitsAt(const Ch* s, qsizetype n, qsizetype pos, int count, int& value) {
    if (pos + count > n) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const auto c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// hh:mm[:ss[.zzz]] starting at pos and ending the text.
template <typename Ch>
bool timeAt(const Ch* s, qsizetype n, qsizetype pos, QTime& out) {
    int h, m, sec = 0, ms = 0;
    // The length test must stand before s[pos + 2], since the text need not have a terminator.
    // Minutes are required; seconds and their fraction are optional.
    if (!digitsAt(s, n, pos, 2, h) || pos + 2 >= n || s[pos + 2] != ':' || !digitsAt(s, n, pos + 3, 2, m))
        return false;
    qsizetype p = pos + 5;
    if (p < n) {
        if (s[p] != ':' || !digitsAt(s, n, p + 1, 2, sec)) return false;
        p += 3;
        if (p < n) {
            if (s[p] != '.') return false;
            ++p;
            int digits = 0;
            while (p < n && s[p] >= '0' && s[p] <= '9') {
                // Digits past the third are read but dropped, without rounding: .1239 gives 123
                // ms.
                if (digits < 3) ms = ms * 10 + (s[p] - '0');
                ++digits;
                ++p;
            }
            if (digits == 0 || p != n) return false;
            // A short fraction is padded to milliseconds: ".5" leaves ms = 5 after one digit, then
            // becomes 50 and 500.
            for (; digits < 3; ++digits) ms *= 10;
        }
    }
    // The digits alone would let 25:00 or 12:75 through; the ranges are checked here.
    if (!QTime::isValid(h, m, sec, ms)) return false;
    out = QTime(h, m, sec, ms);
    return true;
}

// QDate(y, m, d) without the calendar machinery: a date column reads
// thousands of these.
QDate civilDate(int y, int m, int d) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes `days`. An invalid QDate is the answer for any
    // day that does not exist, such as 1900-02-29, 1900 being no leap year.
    if (m < 1 || m > 12 || d < 1) return {};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > days[m - 1] + (m == 2 && leap)) return {};
    // Days from civil (proleptic Gregorian), shifted to the Julian day number.
    const int yy = y - (m <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    // Years are counted from March, so the leap day falls at the end and needs no case of its own.
    // January becomes month 10 and starts at day (153 * 10 + 2) / 5 = 306.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 2000-03-01, era is 5 and doe is 0, so 730485 -
    // 719468 + 2440588 gives Julian day 2451605.
    return QDate::fromJulianDay(qint64(era) * 146097 + doe - 719468 + 2440588);
}

template <typename Ch>
QVariant parseDate(const Ch* s, qsizetype n) {
    // The length alone picks the form. A time without a date can therefore have no fraction:
    // "12:30:15.250" has 12 characters and fails below as a date.
    if (n == 5 || n == 8) {  // time of day
        QTime t;
        if (!timeAt(s, n, 0, t)) return {};
        return QDateTime(vbZeroDate(), t);
    }
    // Lets the fixed positions up to 9 be read below without further tests, and turns down empty
    // text before any character is touched.
    if (n < 10) return {};
    int y, mo, d;
    if (!digitsAt(s, n, 0, 4, y) || s[4] != '-' || !digitsAt(s, n, 5, 2, mo) || s[7] != '-' ||
        !digitsAt(s, n, 8, 2, d))
        return {};
    const QDate date = civilDate(y, mo, d);
    if (!date.isValid()) return {};
    if (n == 10) return date;
    if (s[10] != ' ' && s[10] != 'T') return {};
    QTime t;
    if (!timeAt(s, n, 11, t)) return {};
    return QDateTime(date, t);
}

inline char* put2(char* p, int v) {
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
    return p + 2;
}

// Writes exactly four year digits, so callers must first limit the year to 0 to 9999.
char* putDate(char* p, const QDate& d) {
    int y = d.year();
    p[0] = char('0' + (y / 1000) % 10);
    p[1] = char('0' + (y / 100) % 10);
    p[2] = char('0' + (y / 10) % 10);
    p[3] = char('0' + y % 10);
    p[4] = '-';
    p = put2(p + 5, d.month());
    *p++ = '-';
    return put2(p, d.day());
}

char* putTime(char* p, const QTime& t) {
    p = put2(p, t.hour());
    *p++ = ':';
    p = put2(p, t.minute());
    *p++ = ':';
    return put2(p, t.second());
}

}  // namespace

QVariant dateFromIsoText(const char* text, qsizetype length) { return parseDate(text, length); }
QVariant dateFromIsoText(QStringView text) { return parseDate(text.utf16(), text.size()); }

bool isDateVariant(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime: return true;
    default: return false;
    }
}

// Returns 0 for an invalid value, a year outside four digits or another type. No terminator is
// written, so the caller must use the returned length; the longest text is 10 + 1 + 8 = 19
// characters.
int isoTextOfDate(const QVariant& v, char* out) {
    char* p = out;
    switch (v.typeId()) {
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid() || d.year() < 0 || d.year() > 9999) return 0;
        p = putDate(p, d);
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid()) return 0;
        p = putTime(p, t);
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) return 0;
        const QDate d = dt.date();
        const QTime t = dt.time();
        // Tested before the midnight rule below, so midnight on day zero is written as "00:00:00"
        // and not as nothing. A plain QDate of that day still gets its date written.
        if (d == vbZeroDate()) {
            p = putTime(p, t);
        } else {
            if (d.year() < 0 || d.year() > 9999) return 0;
            p = putDate(p, d);
            // Milliseconds are neither tested nor written. A date-time at midnight is stored as
            // the date alone, and so reads back as a QDate.
            if (t.hour() || t.minute() || t.second()) {
                *p++ = ' ';
                p = putTime(p, t);
            }
        }
        break;
    }
    default: return 0;
    }
    return static_cast<int>(p - out);
}

QString isoTextOfDate(const QVariant& v) {
    char buf[24];
    const int n = isoTextOfDate(v, buf);
    return QString::fromLatin1(buf, n);
}

bool isBareTableName(const QString& t) {
    if (t.isEmpty()) return false;
    for (QChar c : t)
        if (c.isSpace()) return false;
    return true;
}

namespace {

// Holds a reference to the statement, which must outlive it. A failed keyword() or name() may
// still have moved `i` past blanks.
struct Scanner {
    const QString& s;
    qsizetype i = 0;

    void skipBlanks() {
        while (i < s.size() && s[i].isSpace()) ++i;
    }
    static bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }
    bool keyword(QLatin1StringView word) {
        skipBlanks();
        const qsizetype n = word.size();
        if (i + n > s.size()) return false;
        if (QStringView(s).mid(i, n).compare(word, Qt::CaseInsensitive) != 0) return false;
        // Keeps "fromage" from being read as "from", while "from[" is accepted.
        if (i + n < s.size() && isWordChar(s[i + n])) return false;
        i += n;
        return true;
    }
    // A plain, [bracketed], "quoted" or `quoted` name.
    std::optional<QString> name(QString* asWritten) {
        skipBlanks();
        if (i >= s.size()) return std::nullopt;
        const qsizetype start = i;
        const QChar open = s[i];
        QChar close;
        if (open == u'[') close = u']';
        else if (open == u'"') close = u'"';
        else if (open == u'`') close = u'`';
        QString plain;
        if (!close.isNull()) {
            const qsizetype end = s.indexOf(close, i + 1);
            if (end < 0) return std::nullopt;
            plain = s.mid(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < s.size() && isWordChar(s[i])) ++i;
            if (i == start) return std::nullopt;
            plain = s.mid(start, i - start);
        }
        // The result loses its quoting but asWritten keeps it: [My Table] gives My Table and "[My
        // Table]". An unquoted name stops at a dot.
        if (asWritten) *asWritten = s.mid(start, i - start);
        return plain;
    }
};

// Keeps the word after a table from being taken for its alias, as in "from t where". Names arrive
// here without their quoting, so a table written [order] counts as a clause word too.
bool isClauseWord(const QString& w) {
    static const char* const words[] = {"where", "order", "limit", "group", "having", "union", "join", "inner",
                                        "left", "right", "cross", "natural", "outer", "full", "on", "using",
                                        "except", "intersect", "window"};
    for (const char* k : words)
        if (w.compare(QLatin1StringView(k), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// True when a word of the list appears outside string literals.
bool hasWordOutsideLiterals(QStringView s, std::initializer_list<const char*> words) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        // A doubled quote needs no special case: 'it''s' is passed over as two literals side by
        // side.
        if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            const qsizetype end = s.indexOf(close, i + 1);
            if (end < 0) return false;
            i = end + 1;
        } else if (c.isLetter() || c == u'_') {
            const qsizetype start = i;
            while (i < n && (s[i].isLetterOrNumber() || s[i] == u'_')) ++i;
            const QStringView w = s.mid(start, i - start);
            for (const char* k : words)
                if (w.compare(QLatin1StringView(k), Qt::CaseInsensitive) == 0) return true;
        } else {
            ++i;
        }
    }
    return false;
}

}  // namespace

// For "select * from Clientes c where id = 1" this gives table Clientes, qualifier c and starPos
// 7.
std::optional<SingleTableSelect> parseSingleTableSelect(const QString& sql) {
    Scanner sc{sql};
    if (!sc.keyword(QLatin1StringView("select"))) return std::nullopt;
    sc.skipBlanks();
    if (sc.i >= sql.size() || sql[sc.i] != u'*') return std::nullopt;
    SingleTableSelect r;
    r.starPos = sc.i++;
    if (!sc.keyword(QLatin1StringView("from"))) return std::nullopt;
    QString written;
    auto table = sc.name(&written);
    if (!table || table->isEmpty() || isClauseWord(*table)) return std::nullopt;
    r.table = *table;
    r.qualifier = written;
    // Optional alias.
    const qsizetype beforeAlias = sc.i;
    const bool hadAs = sc.keyword(QLatin1StringView("as"));
    sc.skipBlanks();
    if (sc.i < sql.size() && sql[sc.i] != u';' && sql[sc.i] != u',') {
        QString aliasWritten;
        const qsizetype save = sc.i;
        auto alias = sc.name(&aliasWritten);
        if (alias && !isClauseWord(*alias)) {
            r.qualifier = aliasWritten;
        } else if (hadAs) {
            return std::nullopt;
        } else {
            // The word was a clause or no name at all; going back lets the tests below see it.
            sc.i = save;
        }
    } else if (hadAs) {
        return std::nullopt;
    } else {
        sc.i = beforeAlias;
    }
    sc.skipBlanks();
    // Taken before the keyword tests move the index, so it still begins with the clause word.
    const QStringView rest = QStringView(sql).mid(sc.i);
    if (rest.isEmpty()) return r;
    if (rest.startsWith(u';')) {
        for (QChar c : rest.mid(1))
            if (!c.isSpace()) return std::nullopt;
        return r;
    }
    // Also turns down a second table after a comma and a dotted name, whose "," or "." is what
    // comes next here.
    if (!(sc.keyword(QLatin1StringView("where")) || sc.keyword(QLatin1StringView("order")) ||
          sc.keyword(QLatin1StringView("limit"))))
        return std::nullopt;
    // These words are refused at any depth, even in a subquery of the where clause, but not inside
    // a quoted value such as 'union'.
    if (hasWordOutsideLiterals(rest, {"union", "group", "having", "join", "except", "intersect", "distinct"}))
        return std::nullopt;
    return r;
}

}  // namespace pellavo::db

/*
 * Turns what the MySQL client hands over for a column into the Qt values the program keeps.
 * columnOf() comes first: it copies the field's description, and the other functions choose the
 * form of a value by the type, flags and charset kept there. A value that arrives as text goes
 * through decodeText(); one that arrives as a long long or a MYSQL_TIME goes through
 * integerValue() or timeValue(), which follow the same conventions for large unsigned numbers,
 * zero dates and midnight. heldBytes() states the memory cost of what decodeText() returns, so a
 * change of form in one needs the same change in the other.
 */
#include "core/db/MySqlValues.h"

#include <limits>

#include "core/db/ReadOnly.h"
#include "core/db/RecordsetBase.h"

namespace pellavo::db::mysql {

namespace {

// Compared with the field's charsetnr: a match makes a value a QByteArray instead of a QString,
// and is counted as one in heldBytes().
constexpr unsigned BinaryCharset = 63;

QString text(const char* s, unsigned length) { return s ? QString::fromUtf8(s, qsizetype(length)) : QString(); }

// Digits at [from, from + count) of a fixed-layout date/time text, -1 when not digits.
int digits(const QByteArray& s, qsizetype from, qsizetype count) {
    // A text that is too short gives -1 like a wrong character does, so callers can ask for a
    // month or a day without checking the length first.
    if (from + count > s.size()) return -1;
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = s.at(i);
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

QVariant dateOf(int y, int m, int d) {
    const QDate date(y, m, d);
    // QDate has no year 0, month 0 or day 0, so 0000-00-00 and 2024-05-00 both come out as Null.
    return date.isValid() ? QVariant(date) : QVariant();
}

// A date-time at midnight reads as a date, as the local engine stores it.
QVariant dateTimeOf(const QDate& d, const QTime& t) {
    if (!d.isValid()) return {};
    if (t == QTime(0, 0)) return d;
    return QDateTime(d, t);
}

// "HH:MM:SS[.ffffff]" from position `from`; invalid QTime when it is not one.
QTime timeOf(const QByteArray& s, qsizetype from) {
    // The length test has to come first: it keeps the two at() calls inside the text.
    if (s.size() < from + 8 || s.at(from + 2) != ':' || s.at(from + 5) != ':') return {};
    const int h = digits(s, from, 2), mi = digits(s, from + 3, 2), se = digits(s, from + 6, 2);
    if (h < 0 || mi < 0 || se < 0) return {};
    int ms = 0;
    if (s.size() > from + 9 && s.at(from + 8) == '.') {
        // Milliseconds are the first three digits, filled with zeros on the right: ".5" becomes
        // "500", 500 ms, and ".123456" becomes 123 ms.
        QByteArray frac = s.mid(from + 9, 3);
        while (frac.size() < 3) frac.append('0');
        ms = frac.toInt();
    }
    return QTime(h, mi, se, ms);
}

QVariant bitsValue(const char* data, unsigned long length) {
    quint64 v = 0;
    // The first byte is the most significant: 0x01 0x02 gives 1 * 256 + 2 = 258. Without the
    // unsigned char cast a byte from 0x80 up would be sign-extended and overwrite the bits already
    // gathered.
    for (unsigned long i = 0; i < length; ++i) v = (v << 8) | static_cast<unsigned char>(data[i]);
    return QVariant(static_cast<qint64>(v));
}

}  // namespace

Column columnOf(const MYSQL_FIELD& f) {
    Column c;
    c.name = text(f.name, f.name_length);
    c.orgName = text(f.org_name, f.org_name_length);
    c.orgTable = text(f.org_table, f.org_table_length);
    c.db = text(f.db, f.db_length);
    c.type = f.type;
    c.flags = f.flags;
    c.charset = f.charsetnr;
    return c;
}

QVariant integerValue(long long value, const Column& column) {
    // An unsigned BIGINT from 2^63 up arrives here as a negative long long; -1 stands for
    // 18446744073709551615. Smaller values stay qint64, as in decodeText().
    if ((column.flags & UNSIGNED_FLAG) && column.type == MYSQL_TYPE_LONGLONG && value < 0)
        return QVariant(static_cast<quint64>(value));
    return QVariant(static_cast<qint64>(value));
}

QVariant timeValue(const MYSQL_TIME& t, const Column& column) {
    switch (column.type) {
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return dateOf(int(t.year), int(t.month), int(t.day));
    case MYSQL_TYPE_TIME:
        // QTime holds less than one day, so a negative or longer TIME becomes text, with the days
        // folded into the hours: 1 day 10:05:00 gives "34:05:00".
        if (t.neg || t.day || t.hour >= 24)
            return QStringLiteral("%1%2:%3:%4")
                .arg(t.neg ? QStringLiteral("-") : QString())
                .arg(t.day * 24 + t.hour, 2, 10, QLatin1Char('0'))
                .arg(t.minute, 2, 10, QLatin1Char('0'))
                .arg(t.second, 2, 10, QLatin1Char('0'));
        // second_part counts microseconds, QTime takes milliseconds.
        return QDateTime(vbZeroDate(), QTime(int(t.hour), int(t.minute), int(t.second), int(t.second_part / 1000)));
    default:
        return dateTimeOf(QDate(int(t.year), int(t.month), int(t.day)),
                          QTime(int(t.hour), int(t.minute), int(t.second), int(t.second_part / 1000)));
    }
}

QVariant decodeText(const Column& c, const char* data, unsigned long length) {
    // Wraps the caller's buffer without copying it, so s must not leave this function; the results
    // below hold their own copies.
    const QByteArray s = QByteArray::fromRawData(data, qsizetype(length));
    switch (c.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR: {
        if (c.flags & UNSIGNED_FLAG) {
            const quint64 u = s.toULongLong();
            // Values that fit are given as qint64, so 42 has the same type from a signed and an
            // unsigned column.
            if (u > quint64(std::numeric_limits<qint64>::max())) return QVariant(u);
            return QVariant(static_cast<qint64>(u));
        }
        return QVariant(s.toLongLong());
    }
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QVariant(s.toDouble());
    case MYSQL_TYPE_BIT:
        return bitsValue(data, length);
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return dateOf(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: {
        const QTime t = s.size() > 10 ? timeOf(s, 11) : QTime(0, 0);
        return dateTimeOf(QDate(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2)), t.isValid() ? t : QTime(0, 0));
    }
    case MYSQL_TYPE_TIME: {
        // "HH:MM:SS.ffffff" has 15 characters. "25:10:00" passes the layout test but makes an
        // invalid QTime, and so falls through to the text below.
        const QTime t = s.size() <= 15 ? timeOf(s, 0) : QTime();
        if (t.isValid()) return QDateTime(vbZeroDate(), t);
        return QString::fromLatin1(s);  // negative or past 24 hours
    }
    case MYSQL_TYPE_NULL:
        return {};
    default:
        // BLOB and TEXT columns share their type codes; the charset is what tells them apart.
        if (c.charset == BinaryCharset) return QByteArray(data, qsizetype(length));
        return QString::fromUtf8(data, qsizetype(length));
    }
}

qint64 heldBytes(const Column& c, unsigned long length) {
    // Numbers, dates and times fit in the QVariant (a TIME past 24 hours is
    // a short text: counted as one).
    const bool inVariant = (c.type <= MYSQL_TYPE_NEWDATE && c.type != MYSQL_TYPE_TIME) || c.type == MYSQL_TYPE_BIT ||
                           c.type == MYSQL_TYPE_NEWDECIMAL;
    // The test above leans on the order of enum_field_types, where numbers, dates and times come
    // up to MYSQL_TYPE_NEWDATE, while BIT and NEWDECIMAL have higher codes and are named apart.
    if (inVariant) return 0;
    return c.charset == BinaryCharset ? heldBlobBytes(qint64(length)) : heldTextBytes(qint64(length));
}

}  // namespace pellavo::db::mysql

#include "core/ui/excel/ExcelCells.h"

#include <cmath>

#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::ui::excel {

namespace {

const QDate kEpoch1900(1899, 12, 30);
const QDate kEpoch1904(1904, 1, 1);
constexpr qint64 kMsPerDay = 86400000;

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == QChar(0xA0); }

// Reads 1..maxDigits digits at pos; -1 when there are none.
int readInt(const QString& s, qsizetype& pos, int maxDigits, int* digitsRead = nullptr) {
    int value = 0, n = 0;
    while (pos < s.size() && n < maxDigits && isDigit(s[pos])) {
        value = value * 10 + (s[pos].unicode() - u'0');
        ++pos;
        ++n;
    }
    if (digitsRead) *digitsRead = n;
    return n == 0 ? -1 : value;
}

// "H:mm" or "H:mm:ss" from pos to the end.
bool readTime(const QString& s, qsizetype pos, QTime& out) {
    const int h = readInt(s, pos, 2);
    if (h < 0 || pos >= s.size() || s[pos] != u':') return false;
    ++pos;
    int digits = 0;
    const int m = readInt(s, pos, 2, &digits);
    if (m < 0 || digits != 2) return false;
    int sec = 0;
    if (pos < s.size() && s[pos] == u':') {
        ++pos;
        sec = readInt(s, pos, 2, &digits);
        if (sec < 0 || digits != 2) return false;
    }
    if (pos != s.size()) return false;
    if (!QTime::isValid(h, m, sec)) return false;
    out = QTime(h, m, sec);
    return true;
}

// Day/month/year with an optional time of day after blanks.
bool readDate(const QString& s, QDate& date, QTime& time, bool& hasTime) {
    qsizetype pos = 0;
    const int d = readInt(s, pos, 2);
    if (d < 0 || pos >= s.size() || s[pos] != u'/') return false;
    ++pos;
    const int m = readInt(s, pos, 2);
    if (m < 0 || pos >= s.size() || s[pos] != u'/') return false;
    ++pos;
    int yearDigits = 0;
    int y = readInt(s, pos, 4, &yearDigits);
    if (y < 0 || (yearDigits != 2 && yearDigits != 4)) return false;
    if (yearDigits == 2) y += y < 30 ? 2000 : 1900;
    if (!QDate::isValid(y, m, d)) return false;
    date = QDate(y, m, d);
    hasTime = false;
    if (pos == s.size()) return true;
    if (!isBlank(s[pos])) return false;
    while (pos < s.size() && isBlank(s[pos])) ++pos;
    hasTime = readTime(s, pos, time);
    return hasTime;
}

}  // namespace

TypedText classifyText(const QString& text) {
    TypedText r;
    const QString s = text.trimmed();
    if (s.isEmpty()) return r;

    const QVariant v(s);
    if (IsNumeric(v)) {
        try {
            r.number = CDbl(v);
            r.kind = s.contains(u'$') ? TypedText::Kind::Currency : TypedText::Kind::Number;
            return r;
        } catch (const VbError&) {
            // too large for a number: kept as text
        }
    }
    if (s.contains(u'/')) {
        QDate date;
        QTime time;
        bool hasTime = false;
        if (readDate(s, date, time, hasTime)) {
            r.kind = hasTime ? TypedText::Kind::DateTime : TypedText::Kind::Date;
            r.number = dateSerial(date) + (hasTime ? timeSerial(time) : 0.0);
            return r;
        }
    } else {
        QTime time;
        if (readTime(s, 0, time)) {
            r.kind = TypedText::Kind::Time;
            r.number = timeSerial(time);
            return r;
        }
    }
    r.kind = TypedText::Kind::Text;
    return r;
}

double dateSerial(const QDate& date) {
    if (!date.isValid()) return 0;
    const qint64 days = kEpoch1900.daysTo(date);
    // Before 01/03/1900 Excel counts one day less (it believes 1900 was a leap year).
    return double(date < QDate(1900, 3, 1) ? days - 1 : days);
}

double timeSerial(const QTime& time) {
    if (!time.isValid()) return 0;
    return double(time.msecsSinceStartOfDay()) / double(kMsPerDay);
}

double dateTimeSerial(const QDateTime& dateTime) {
    return dateSerial(dateTime.date()) + timeSerial(dateTime.time());
}

QDateTime dateTimeFromSerial(double serial, bool date1904) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0) return {};
    const qint64 ms = std::llround(serial * double(kMsPerDay));
    qint64 days = ms / kMsPerDay;
    const qint64 rest = ms % kMsPerDay;
    QDate date;
    if (date1904) {
        date = kEpoch1904.addDays(days);
    } else if (days == 0) {
        date = QDate(1899, 12, 31);  // Excel's 00/01/1900
    } else if (days < 60) {
        date = kEpoch1900.addDays(days + 1);
    } else if (days == 60) {
        date = QDate(1900, 2, 28);  // the phantom 29/02/1900
    } else {
        date = kEpoch1900.addDays(days);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(rest)));
}

QDate dateFromSerial(double serial, bool date1904) { return dateTimeFromSerial(serial, date1904).date(); }

QTime timeFromSerial(double serial) {
    if (!std::isfinite(serial)) return {};
    const qint64 ms = std::llround(serial * double(kMsPerDay));
    qint64 rest = ms % kMsPerDay;
    if (rest < 0) rest += kMsPerDay;
    return QTime::fromMSecsSinceStartOfDay(int(rest));
}

}  // namespace pellavo::ui::excel

// VB-compatible conversions: Format, Val, CDbl, IsNumeric, CStr, CDate.
// Locale marks: the decimal mark is G().Separador_Decimal, the grouping mark
// the other one of "," and "." .
#pragma once
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <optional>
#include <utility>

class QDate;
class QDateTime;

namespace pellavo {

// VB Format of a number or date with a pattern ("#,##0.00", "dd/mm/yyyy", ...)
// or one of Access's named formats (see NamedFormat). Halves round away from
// zero; grouping and decimal marks come from the locale. A QVariant holding a
// date formats as a date, a number or numeric text as a number, other text is
// returned unchanged and Null gives "". A number under a date pattern is a day
// number: one outside Access's dates (1/1/100 to 31/12/9999) raises error 6.
QString Format(const QVariant& value, const QString& pattern);
QString Format(double value, const QString& pattern);
QString Format(const QDate& value, const QString& pattern);
QString Format(const QDateTime& value, const QString& pattern);
// With Access's two optional arguments, which only its week letters read: w
// (the day of the week) and ww (the week of the year). firstDayOfWeek is 1
// (Sunday, as without it) to 7 (Saturday), 0 the default; firstWeekOfYear 1
// (the week of 1 January, as without it), 2 (the first week with four days of
// the year), 3 (the first whole week), 0 the default. Out of range: error 5.
QString Format(const QVariant& value, const QString& pattern, int firstDayOfWeek, int firstWeekOfYear = 0);
// A Currency value of `units` ten-thousandths, as Format writes it (all its
// digits and its four decimals, where a Double keeps 15 significant
// digits), and as CStr writes it: its digits with up to four decimals, the
// program's decimal mark, no trailing zeros.
QString FormatCurrency(qint64 units, const QString& pattern, int firstDayOfWeek = 0, int firstWeekOfYear = 0);
QString currencyText(qint64 units);
// Whether a date pattern writes a week letter (w, ww).
bool formatUsesWeeks(const QString& pattern);

// Access's weeks, as its week letters, Weekday, DatePart and DateDiff count
// them. vbWeeks takes Access's arguments: the first day of the week, 1
// (Sunday, as without it) to 7 (Saturday), 0 the default; the first week of
// the year, 1 (the week of 1 January, as without it), 2 (the first with four
// days of the year), 3 (the first whole week), 0 the default. Out of range:
// error 5.
struct VbWeeks {
    int firstDay = 0;   // 0 Sunday .. 6 Saturday
    int firstWeek = 1;  // 1, 2 or 3
};
VbWeeks vbWeeks(qint64 firstDayOfWeek, qint64 firstWeekOfYear = 0);
// The day of the week of `d`: 1 on the week's first day, to 7.
int vbWeekday(const QDate& d, const VbWeeks& weeks = {});
// The week of the year of `d`. A day before the year's first week is in the
// last week of the year before; with the first week of four days, a day at
// the end of December in the next year's first week is in week 1.
int vbWeekOfYear(const QDate& d, const VbWeeks& weeks = {});

// Access's named formats, matched whole and ignoring case, as this program
// writes them:
//   "General Number"  the number's own text, as with no pattern (15
//                     significant digits, no grouping); a date its day number
//   "Currency"        the program's money pattern "$ #,##0.00"
//   "Fixed", "Standard", "Percent"   "0.00", "#,##0.00", "0.00%"
//   "Scientific"      three significant digits and the exponent (1,23E+03)
//   "Yes/No", "True/False", "On/Off" "Sí"/"No", "Verdadero"/"Falso",
//                     "Activado"/"Desactivado": the second word for 0, the
//                     first for any other number
//   "General Date"    the date alone at midnight, the time alone on day 0,
//                     else both (01/03/2024 06:00:00)
//   "Long Date", "Medium Date", "Short Date"  "dddddd", "dd-mmm-yy", "ddddd"
//   "Long Time", "Medium Time", "Short Time"  "ttttt", "hh:nn AM/PM", "hh:nn"
enum class NamedFormat : quint8 {
    None, GeneralNumber, Currency, Fixed, Standard, Percent, Scientific, YesNo, TrueFalse, OnOff,
    GeneralDate, LongDate, MediumDate, ShortDate, LongTime, MediumTime, ShortTime
};
NamedFormat namedFormat(QStringView pattern);
// The words of "Yes/No", "True/False" and "On/Off": for a number other than
// 0, and for 0. Nothing for any other pattern.
std::optional<std::pair<QString, QString>> formatWords(QStringView pattern);

// The date pattern as a MySQL DATE_FORMAT pattern that writes the same text
// (dd/mm/yyyy -> %d/%m/%Y, hh:nn -> %H:%i, mmmm -> %M), when every part of it
// has a MySQL letter that writes it alike; nothing for number patterns and for
// date patterns with unpadded minutes or seconds, weeks and the like. The
// named date and time formats translate as their patterns do; "General
// Date" does not. Month and day names come out in Spanish on a session whose
// lc_time_names is es_ES, as MySqlConnection sets it.
std::optional<QString> mySqlDateFormat(const QString& pattern);

// A number pattern a MySQL server writes as Format does: "0" or "#,##0",
// then optionally "." and 1 to 30 zeros, then optionally "%" ("0.00",
// "#,##0.00", "0%", "0.0%"); the money pattern "$ #,##0.00"; the named
// formats "Currency", "Fixed", "Standard" and "Percent". Nothing for any
// other pattern.
struct MySqlNumberPattern {
    int decimals = 0;
    bool grouping = false;  // "#,##0"
    bool percent = false;   // "%": the value times 100
    QString prefix;         // "$ ", after the minus of a negative number
};
std::optional<MySqlNumberPattern> mySqlNumberPattern(QStringView pattern);

// Leading number of a text, point as the decimal mark ("2,5" -> 2).
double Val(const QString& text);

// Locale conversions. Null raises 94; text that is not a number (or date)
// raises 13; out of range raises 6.
double CDbl(const QVariant& value);
bool IsNumeric(const QVariant& value);
QString CStr(const QVariant& value);
QDateTime CDate(const QVariant& value);
bool IsDate(const QVariant& value);
// Null: no value at all, or a field read from the database that holds none.
inline bool IsNull(const QVariant& value) { return !value.isValid() || value.isNull(); }
qint16 CInt(const QVariant& value);  // halves to even, as VB
qint32 CLng(const QVariant& value);  // halves to even, as VB
bool CBool(const QVariant& value);   // non-zero is true

// VB division: x / 0 raises 11, 0 / 0 and an infinite result raise 6.
double Dividir(double dividend, double divisor);

// Date <-> VB date number (days since 30/12/1899, time as the fraction).
double dateToSerial(const QDateTime& value);
QDateTime serialToDate(double serial);

// Marks of the locale (Separador_Decimal and the other one).
QChar decimalMark();
QChar groupMark();
// Reads Separador_Decimal from the system locale; called once at start.
void initDecimalSeparator();
// A "." typed in a number box becomes "," when that is the decimal mark;
// any other key is returned unchanged.
int decimalKey(int keyAscii);
// Every "." becomes the locale's decimal mark (when that is ",").
QString toLocaleDecimal(const QString& text);
// Every "," becomes "." (numbers sent to the cloud).
QString toPointDecimal(const QString& text);

// A number the user typed, read the one way every screen reads them. Blanks
// around it are ignored; an optional sign leads. Where "," is the decimal
// mark, a "." in a text without any "," is a decimal mark too ("1234.5" is
// 1234.5). Grouping marks are taken only before the decimal mark and in
// groups of three ("1.234,5"), so a mark in the wrong place is refused rather
// than read ten times off. Empty text, letters, exponents, currency signs and
// every other form give nullopt: the caller refuses the text with its message.
// TypedPoint::AsLocale is for a box whose key filter already turns a typed "."
// into the decimal mark: a "." left there is the program's own grouping (a
// whole total shown as "1.234") and reads as the locale says.
enum class TypedPoint { Decimal, AsLocale };
std::optional<double> readTypedNumber(const QString& text, TypedPoint point = TypedPoint::Decimal);

// True for a QVariant holding any of Qt's integer or floating types.
bool isNumberVariant(const QVariant& v);

}  // namespace pellavo

// Conversions shared by the workbook writer and reader: how a shown text
// becomes a typed cell, and Excel's day serial numbers.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTime>

namespace pellavo::ui::excel {

struct TypedText {
    enum class Kind { Empty, Text, Number, Currency, Date, DateTime, Time };
    Kind kind = Kind::Empty;
    double number = 0;  // value of Number/Currency; day serial of Date/DateTime/Time
};

// Reads a grid text the way the grid export types it: a text VB reads as a
// number (locale marks of G().Separador_Decimal: with "," every "." is a
// thousands mark) is a number, Currency when it carries "$"; a text holding
// "/" may be a day/month/year date (with an optional time of day); otherwise
// "H:mm" or "H:mm:ss" is a time of day.
TypedText classifyText(const QString& text);

// Excel day serials (1900 system; 1 = 01/01/1900, with Excel's phantom 29/02/1900).
double dateSerial(const QDate& date);
double dateTimeSerial(const QDateTime& dateTime);
double timeSerial(const QTime& time);
QDate dateFromSerial(double serial, bool date1904 = false);
QDateTime dateTimeFromSerial(double serial, bool date1904 = false);
QTime timeFromSerial(double serial);

}  // namespace pellavo::ui::excel

// Pieces shared by the engines: field lookup, the text form of dates in the
// database and the recognition of updatable single-table selects.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <optional>

#include "core/db/Connection.h"

class QDate;
class QDateTime;

namespace pellavo {
namespace err {
constexpr int NotUpdatable = 3251;                                   // recordset does not support updating
constexpr int AdoNoTransaction = static_cast<int>(0x8004D00Eu);      // commit/rollback with no transaction
constexpr int AdoTransactionAborted = static_cast<int>(0x8004D019u); // the engine already ended the transaction
}  // namespace err

namespace db {

// Field names kept once per recordset; lookups by name are case-insensitive
// and allocate nothing.
class RecordsetBase : public Recordset {
public:
    int fieldCount() const override { return static_cast<int>(m_fieldNames.size()); }
    QString fieldName(int index) const override;
    int fieldIndex(const QString& name) const override;

protected:
    QStringList m_fieldNames;
};

// VB's day zero: a time of day with no date is a date-time on this day.
QDate vbZeroDate();

// A date stored as text: "yyyy-MM-dd" gives a QDate; "yyyy-MM-dd HH:mm[:ss[.zzz]]"
// (blank or 'T') a QDateTime; "HH:mm[:ss]" a QDateTime on day zero. Any other
// text gives an invalid QVariant.
QVariant dateFromIsoText(const char* text, qsizetype length);
QVariant dateFromIsoText(QStringView text);

// The stored text of a QDate, QDateTime or QTime: date only when there is no
// time part, time only on day zero. Empty for an invalid value. `out` must
// hold 20 bytes; returns the length written.
int isoTextOfDate(const QVariant& value, char* out);
QString isoTextOfDate(const QVariant& value);
bool isDateVariant(const QVariant& value);

// Text with no blank is a table name, opened as "select * from <name>".
bool isBareTableName(const QString& trimmedText);

// "select * from <table> [[as] <alias>] [where|order by|limit …]": the only
// statements whose rows can be edited. starPos is the index of the '*'.
struct SingleTableSelect {
    QString table;      // without [] or quotes
    QString qualifier;  // alias when there is one, else the table as written
    qsizetype starPos = -1;
};
std::optional<SingleTableSelect> parseSingleTableSelect(const QString& sql);

}  // namespace db
}  // namespace pellavo

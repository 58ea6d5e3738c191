// MySQL/MariaDB column descriptions and the values read from them.
#pragma once
#include <mysql.h>

#include <QtCore/QString>
#include <QtCore/QVariant>

namespace pellavo::db::mysql {

struct Column {
    QString name;      // as selected (alias)
    QString orgName;   // column of the table, empty for expressions
    QString orgTable;  // table it comes from, empty for expressions
    QString db;
    enum_field_types type = MYSQL_TYPE_NULL;
    unsigned flags = 0;
    unsigned charset = 0;
};

Column columnOf(const MYSQL_FIELD& field);

// A value sent as text: integers as qint64, DOUBLE/DECIMAL as double, DATE as
// QDate, DATETIME/TIMESTAMP as QDateTime (QDate at midnight, as the local
// engine stores it), TIME as QDateTime on VB's day zero, binary data as
// QByteArray and other text as QString. Zero dates read as Null.
QVariant decodeText(const Column& column, const char* data, unsigned long length);
// What the value decodeText() makes of `length` bytes holds beyond its fixed
// cost (see heldTextBytes in ReadOnly.h): texts and binary data their bytes,
// numbers and dates nothing.
qint64 heldBytes(const Column& column, unsigned long length);
QVariant integerValue(long long value, const Column& column);
QVariant timeValue(const MYSQL_TIME& value, const Column& column);

}  // namespace pellavo::db::mysql

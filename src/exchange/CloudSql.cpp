/*
 * Values come in as QVariants, turn into plain text in sqlValueText and get their quotes in
 * sqlValue as they join a row. InsertBatch keeps each row as finished tuple text, so conversion
 * and the column count check happen when a row is added, and building the statement only joins
 * strings. The account check takes its own path: the id goes in bare, as a number, and the
 * password quoted.
 */
#include "exchange/CloudSql.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <cmath>

#include "core/vb/VbError.h"

namespace pellavo::exchange {

QString sqlQuoted(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (const QChar c : text) {
        if (c == u'\'')
            out += QLatin1String("''");
        else if (c == u'\\')
            out += QLatin1String("\\\\");
        else
            out += c;
    }
    out += u'\'';
    return out;
}

QString sqlNumber(double value) {
    // NaN and the infinities have no plain numeral, so they are written as 0 and can't be told
    // from a real zero afterwards.
    if (!std::isfinite(value)) return QStringLiteral("0");
    if (value == 0) return QStringLiteral("0");  // also -0
    // Shortest text that reads back as the same double, in plain notation.
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

QString sqlNumber(qint64 value) { return QString::number(value); }

QString sqlValueText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return sqlNumber(value.toLongLong());
    // Unsigned types go through toULongLong because the largest 64-bit values don't fit in qint64:
    // 18446744073709551615 keeps its digits here and would not as a signed number.
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlNumber(value.toDouble());
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default: return value.toString();
    }
}

QString sqlValue(const QVariant& value) { return sqlQuoted(sqlValueText(value)); }

std::optional<qint64> parseClientId(const QString& text) {
    const QString t = text.trimmed();
    // Eighteen digits reach at most 999999999999999999, which fits in qint64, so the conversion
    // below can't overflow. " 0042 " gives 42; "-5" and "4.2" are refused by the digit loop.
    if (t.isEmpty() || t.size() > 18) return std::nullopt;
    for (const QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    return t.toLongLong();
}

QString accountCheckSql(qint64 clientId, const QString& password) {
    return QStringLiteral("select * from clientes where id = ") + sqlNumber(clientId) +
           QStringLiteral(" and password = ") + sqlQuoted(password);
}

InsertBatch::InsertBatch(QString table, QStringList columns)
    : m_table(std::move(table)), m_columns(std::move(columns)) {}

QString InsertBatch::tuple(const QVariantList& row) const {
    // Runs before the row joins m_rows, so a refused row leaves the batch as it was.
    if (row.size() != m_columns.size())
        raise(err::InvalidProcedureCall, QStringLiteral("La fila para %1 tiene %2 valores y la tabla %3 columnas.")
                                             .arg(m_table)
                                             .arg(row.size())
                                             .arg(m_columns.size()));
    QStringList values;
    values.reserve(row.size());
    // Null adds an empty literal and keeps its place: the values 3, Null, "a" give ('3','','a').
    for (const QVariant& v : row) values << sqlValue(v);
    return u'(' + values.join(u',') + u')';
}

void InsertBatch::append(const QVariantList& row) { m_rows.append(tuple(row)); }

void InsertBatch::prepend(const QVariantList& row) { m_rows.prepend(tuple(row)); }

QString InsertBatch::statement() const {
    if (m_rows.isEmpty()) return {};
    return QStringLiteral("INSERT INTO ") + m_table + QStringLiteral(" (") + m_columns.join(QLatin1String(", ")) +
           QStringLiteral(") values ") + m_rows.join(u',');
}

}  // namespace pellavo::exchange

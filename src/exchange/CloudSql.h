// Statement texts of the cloud exchanges: the one place where values become
// SQL literals for the cloud (the web service runs the text as it gets it,
// so nothing can be bound there).
//
// - Quoted values: sqlQuoted() doubles "'" and "\" ('O''Brien', 'C:\\x').
// - Numbers are written from their value, with "." as the decimal mark and
//   without thousands separators or exponent, whatever the locale: never by
//   editing the text a screen shows.
// - The client id is checked to be a whole number before any exchange and
//   written as that number.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <optional>

namespace pellavo::exchange {

inline const QString kInvalidClientId = QStringLiteral("El número de cliente de la nube no es válido");

// The text between single quotes, "'" and "\" escaped.
QString sqlQuoted(const QString& text);

// A number as the cloud reads it: "12.5", "-3", "1234500", "0.001".
QString sqlNumber(double value);
QString sqlNumber(qint64 value);

// A value as text in the write pattern, before it is quoted: text as it
// is, numbers by sqlNumber, booleans "1"/"0", dates "yyyy-MM-dd", times
// "HH:mm:ss", date-times "yyyy-MM-dd HH:mm:ss", Null and empty as "".
QString sqlValueText(const QVariant& value);
// The same between quotes: every value of the write pattern goes as text.
QString sqlValue(const QVariant& value);

// Id_Cliente_Nube read as a whole number (blanks around it allowed, no
// sign, no decimals); nothing when it is none.
std::optional<qint64> parseClientId(const QString& text);

// "select * from clientes where id = <id> and password = '<password>'".
QString accountCheckSql(qint64 clientId, const QString& password);

// The write pattern: "INSERT INTO <table> (<columns>) values ('a','b'),('c','d')".
// Rows are added at the end (append) or in front of those already added
// (prepend), as each exchange asks; every value is quoted text.
class InsertBatch {
public:
    InsertBatch(QString table, QStringList columns);
    // Raises 5 when the row has another number of values than columns.
    void append(const QVariantList& row);
    void prepend(const QVariantList& row);
    bool isEmpty() const { return m_rows.isEmpty(); }
    qsizetype size() const { return m_rows.size(); }
    // The whole statement; empty when there is no row.
    QString statement() const;

private:
    QString tuple(const QVariantList& row) const;
    QString m_table;
    QStringList m_columns;
    QStringList m_rows;
};

}  // namespace pellavo::exchange

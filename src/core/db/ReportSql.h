// What typed report SQL reads on a MySQL server, told from the text the
// server gets: comments, quoted text, names and executable comments taken as
// the server takes them, and the tables named where a table goes.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <optional>
#include <vector>

namespace pellavo::db::reportsql {

struct TableName {
    QString schema;  // lower case; empty when the statement does not name one
    QString table;   // lower case
};

struct Scan {
    QString refusal;                // empty when the statement reads no password
    std::vector<TableName> tables;  // every name where a table (or view) goes
};

// Refuses (refusal text set) a statement that names usuario_tableta, or
// reads usuario through *, usuario.* or a column named clave. Text in double
// quotes is read both as text and as a name (ANSI_QUOTES); `backslash` says
// whether the server takes backslash escapes in quoted text.
Scan scanMySql(QStringView sql, bool backslash);

// The refusal when a result column comes straight from a password table
// (the prepared result's original table and column), else empty.
QString secretResultColumn(QStringView orgTable, QStringView orgName);

// The first quoted pattern of a FORMAT(x, '…') call that is not a plain
// number pattern ("0", "#,##0.00": only 0 # , and .), or nothing. The Access
// rewrite has already turned the date patterns it can translate into
// DATE_FORMAT.
std::optional<QString> untranslatedFormat(QStringView sql, bool backslash);

}  // namespace pellavo::db::reportsql

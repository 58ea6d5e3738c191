// The CSV exports of the herd-management programs (DairyComp and DelPro):
// one reader of their lines for both milking imports. A line is cleaned
// (every double quote and blank removed) and cut at the field delimiter;
// each import says which fields it takes and what they mean (ExportRules).
// Every data line is read, the last one too, with or without a line end.
// A line with too few fields, a figure that is not a number or one too large
// for the milking's whole-number columns refuses the whole file with a
// message naming the file and the line: no row ever takes the values of the
// line before it.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

namespace pellavo::milk {

enum class ExportKind { DairyComp, DelPro };

// One data row of an export.
struct ExportRow {
    QString code;       // the herd's import code, as cleaned
    double heads = 0;
    double litres = 0;
    double pitKg = 0;   // kilograms of the parlour-pit ration (DelPro, folder import)
    QString herdId;     // rodeos.id of the herd that took the row, empty when none did
    int line = 0;       // the file's line number, from 1
};

// What a reader takes from each line of a file.
struct ExportRules {
    ExportKind kind = ExportKind::DelPro;
    int headerLines = 1;         // lines dropped before the rows
    int fieldsNeeded = 4;        // the last field read; it may end the line
    bool litresPerHead = false;  // field 4 is litres per head: litres = field 4 x field 3
    int pitField = 0;            // field holding the pit-ration kilograms, 0 for none
    QString fieldDelimiter = QStringLiteral(",");
    QString decimalDelimiter = QStringLiteral(".");
};

// The rows of a file, in file order.
struct ExportFile {
    std::vector<ExportRow> rows;
    int dataLines = 0;  // lines read as data, the rows dropped for 0 heads included
};

// The file's lines: CR LF or LF line ends, the last line with or without
// one. UTF-8, or Latin-1 when the bytes are not UTF-8. False, with the
// message in error, when the file cannot be read.
bool readExportLines(const QString& path, QStringList& lines, QString* error);

// A line without its double quotes and blanks.
QString cleanExportLine(const QString& line);
// The fields of a cleaned line: field 1 is the text before the first
// delimiter, the last field runs to the line's end.
QStringList cutExportLine(const QString& cleaned, const QString& delimiter);

// The heads: the field read by the locale's number rules as it stands.
std::optional<double> exportHeads(const QString& field);
// A decimal figure of the file (litres, pit kilograms): the file's decimal
// mark, or the other of "." and ",", becomes the locale's before the field
// is read, so a figure written with either mark reads the same.
std::optional<double> exportDecimal(const QString& field, const QString& decimalDelimiter);

// The milking date in a DelPro export's name (the name alone, never its
// folder): "_" followed by year, month and day ("_20241201"), or, when the
// name has no "_", "-" followed by the month's three letters, "-", the day
// and "-", the year ("-Dec-01-2024"; English or Spanish letters, any case).
// Nothing when the name holds neither form or the figures are no real date.
struct DelProDate {
    QDate date;
    bool afterDash = false;  // the second form
};
std::optional<DelProDate> delproDate(const QString& fileName);

// Reads a file by the rules. False, with the refusal in error, when the
// file cannot be read, is empty, holds no data line, or has a line with too
// few fields, a figure that is not a number or one beyond ±2147483647 (litres
// per head times heads included). shownName is the file's name
// in the messages.
bool readExport(const QString& path, const QString& shownName, const ExportRules& rules, ExportFile& out,
                QString* error);

// Refusal texts; %1 is the file's name.
QString exportUnreadable(const QString& name, const QString& reason);
QString exportEmpty(const QString& name);
QString exportNoRows(const QString& name);
QString exportShortLine(const QString& name, int line, int fieldsNeeded);
QString exportNotANumber(const QString& name, int line, int field, const QString& caption, const QString& text);
QString exportBadDate(const QString& name);
QString exportTooLarge(const QString& name, int line, int field, const QString& caption, const QString& text);
QString exportSumTooLarge(const QString& name);

}  // namespace pellavo::milk

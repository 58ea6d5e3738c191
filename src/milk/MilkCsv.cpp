/*
 * Turns a herd program's CSV export into rows of heads, litres and pit kilograms, or into one
 * Spanish refusal text. readExport drives the work: it has the file decoded and split, then
 * cleans, cuts and checks line after line until a closing line or the end. The first refusal
 * empties the result, so a caller never gets part of a file. delproDate works apart from that
 * path, on the file name alone.
 */
#include "milk/MilkCsv.h"

#include <QtCore/QFile>
#include <QtCore/QStringDecoder>
#include <algorithm>
#include <cmath>

#include "core/vb/Format.h"

namespace pellavo::milk {

QString exportUnreadable(const QString& name, const QString& reason) {
    return QStringLiteral("No se pudo leer el archivo %1: %2").arg(name, reason);
}
QString exportEmpty(const QString& name) { return QStringLiteral("El archivo %1 está vacío").arg(name); }
QString exportNoRows(const QString& name) {
    return QStringLiteral("El archivo %1 no tiene filas de datos después del encabezado").arg(name);
}
QString exportShortLine(const QString& name, int line, int fieldsNeeded) {
    return QStringLiteral("El archivo %1 tiene una fila incompleta en la línea %2: se esperan al menos %3 campos. "
                          "No se importó ningún dato del archivo")
        .arg(name)
        .arg(line)
        .arg(fieldsNeeded);
}
namespace {

// A refused field: the file, where in it, and what is wrong with the value
// (a fixed text without "%").
QString exportBadValue(const QString& name, const QString& fault, int line, int field, const QString& caption,
                       const QString& text) {
    const QString form = QStringLiteral("El archivo %1 tiene un valor ") + fault +
                         QStringLiteral(" en la línea %2, campo %3 (%4): \"%5\". No se importó ningún dato del archivo");
    // The field's text goes in with the caption in one last call, so a "%1" inside it stays text
    // instead of being taken as a place marker.
    return form.arg(name)
        .arg(line)
        .arg(field)
        .arg(caption, text);
}

}  // namespace

QString exportNotANumber(const QString& name, int line, int field, const QString& caption, const QString& text) {
    return exportBadValue(name, QStringLiteral("que no es un número"), line, field, caption, text);
}
QString exportBadDate(const QString& name) {
    return QStringLiteral("El nombre del archivo %1 no lleva una fecha válida (se espera _aaaammdd o -mmm-dd-aaaa)")
        .arg(name);
}

QString exportTooLarge(const QString& name, int line, int field, const QString& caption, const QString& text) {
    return exportBadValue(name, QStringLiteral("demasiado grande"), line, field, caption, text);
}

QString exportSumTooLarge(const QString& name) {
    return QStringLiteral("Las cifras del archivo %1 suman más de 2147483647 cabezas o litros. "
                          "No se importó ningún dato del archivo")
        .arg(name);
}

bool readExportLines(const QString& path, QStringList& lines, QString* error) {
    lines.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error) *error = f.errorString();
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // One byte sequence that is not UTF-8 switches the whole file to Latin-1, decoded afresh from
    // the same bytes, so the two encodings do not mix in one text.
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    if (text.isEmpty()) return true;
    lines = text.split(u'\n');
    // A line end after the last line starts no line of its own.
    if (lines.last().isEmpty()) lines.removeLast();
    for (QString& l : lines)
        if (l.endsWith(u'\r')) l.chop(1);
    return true;
}

QString cleanExportLine(const QString& line) {
    QString s;
    s.reserve(line.size());
    for (QChar c : line)
        if (c != u'"' && c != u' ') s.append(c);
    return s;
}

QStringList cutExportLine(const QString& cleaned, const QString& delimiter) {
    // Splitting at an empty text would cut between characters; the line stays one field instead.
    if (delimiter.isEmpty()) return {cleaned};
    return cleaned.split(delimiter);
}

std::optional<double> exportHeads(const QString& field) { return readTypedNumber(field, TypedPoint::AsLocale); }

std::optional<double> exportDecimal(const QString& field, const QString& decimalDelimiter) {
    const QChar mark = decimalMark();
    // Each mark is replaced, a thousands mark too: under a comma locale "12.5" goes to the reader
    // as "12,5" and "1.234" as "1,234".
    QString s = field;
    for (QChar& c : s)
        if (c == u'.' || c == u',' || (decimalDelimiter.size() == 1 && c == decimalDelimiter[0])) c = mark;
    return readTypedNumber(s, TypedPoint::AsLocale);
}

namespace {

// The largest figure the milking's whole-number columns hold.
constexpr double kLargestFigure = 2147483647.0;

// NaN and infinity fail as well, and the range is symmetric, so -2147483648 does not fit.
bool fits(double v) { return std::isfinite(v) && std::fabs(v) <= kLargestFigure; }

int monthOf(const QString& abbreviation) {
    static const char* const english[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    static const char* const spanish[] = {"ene", "feb", "mar", "abr", "may", "jun",
                                          "jul", "ago", "sep", "oct", "nov", "dic"};
    const QString a = abbreviation.toLower();
    for (int i = 0; i < 12; ++i)
        if (a == QLatin1String(english[i]) || a == QLatin1String(spanish[i])) return i + 1;
    return 0;
}

// Checks the characters first because toInt would also accept a sign or surrounding blanks.
// Callers here pass at most four characters, so the value cannot overflow.
std::optional<int> digits(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return std::nullopt;
    return text.toInt();
}

}  // namespace

// The first "_" settles the form: when what follows it is no date, the result is nothing and the
// dash form is not tried.
std::optional<DelProDate> delproDate(const QString& fileName) {
    const qsizetype under = fileName.indexOf(u'_');
    if (under >= 0) {
        const auto y = digits(fileName.mid(under + 1, 4));
        const auto m = digits(fileName.mid(under + 5, 2));
        const auto d = digits(fileName.mid(under + 7, 2));
        // mid returns what is left when the name ends early, so "_2024121" would pass with day 1;
        // the length test stops it.
        if (!y || !m || !d || fileName.mid(under + 1, 8).size() != 8) return std::nullopt;
        const QDate date(*y, *m, *d);
        if (!date.isValid()) return std::nullopt;
        return DelProDate{date, false};
    }
    const qsizetype dash = fileName.indexOf(u'-');
    if (dash < 0) return std::nullopt;
    // In "-Dec-01-2024" the month starts 1 after the dash, the day 5 and the year 8; the
    // characters between them are not tested.
    const int m = monthOf(fileName.mid(dash + 1, 3));
    const auto d = digits(fileName.mid(dash + 5, 2));
    const auto y = digits(fileName.mid(dash + 8, 4));
    if (m == 0 || !d || !y || fileName.mid(dash + 5, 2).size() != 2 || fileName.mid(dash + 8, 4).size() != 4)
        return std::nullopt;
    const QDate date(*y, m, *d);
    if (!date.isValid()) return std::nullopt;
    return DelProDate{date, true};
}

bool readExport(const QString& path, const QString& shownName, const ExportRules& rules, ExportFile& out,
                QString* error) {
    out = ExportFile{};
    auto refuse = [&](const QString& text) {
        if (error) *error = text;
        out = ExportFile{};
        return false;
    };
    QStringList lines;
    QString reason;
    if (!readExportLines(path, lines, &reason)) return refuse(exportUnreadable(shownName, reason));
    if (lines.isEmpty()) return refuse(exportEmpty(shownName));

    const bool dairy = rules.kind == ExportKind::DairyComp;
    // With fewer lines than header lines the difference is negative and would turn into a huge
    // size_t, hence the floor of 0.
    out.rows.reserve(size_t(std::max<qsizetype>(0, lines.size() - rules.headerLines)));
    for (qsizetype i = rules.headerLines; i < lines.size(); ++i) {
        const int lineNo = int(i) + 1;
        const QString cleaned = cleanExportLine(lines[i]);
        // The tests that end the data come before the count and the field check, so a closing line
        // is neither counted nor refused as short. Lines below it are not looked at.
        if (cleaned.isEmpty()) break;
        if (dairy && cleaned.contains(u'=')) break;
        const QStringList f = cutExportLine(cleaned, rules.fieldDelimiter);
        if (!dairy && f[0].isEmpty()) break;
        ++out.dataLines;
        // f[2], f[3] and the pit field are indexed without another test, so fieldsNeeded must be
        // at least 4 and at least pitField.
        if (f.size() < rules.fieldsNeeded) return refuse(exportShortLine(shownName, lineNo, rules.fieldsNeeded));

        ExportRow row;
        row.code = f[0];
        row.line = lineNo;
        const auto heads = exportHeads(f[2]);
        if (!heads) return refuse(exportNotANumber(shownName, lineNo, 3, QStringLiteral("Cabezas"), f[2]));
        if (!fits(*heads)) return refuse(exportTooLarge(shownName, lineNo, 3, QStringLiteral("Cabezas"), f[2]));
        row.heads = *heads;
        // A DelPro row of 0 heads is left out before its litres are read, so a bad figure there
        // refuses nothing. A file of such rows alone succeeds with no rows.
        if (!dairy && row.heads == 0) continue;
        const auto litres = exportDecimal(f[3], rules.decimalDelimiter);
        if (!litres) return refuse(exportNotANumber(shownName, lineNo, 4, QStringLiteral("Litros"), f[3]));
        row.litres = rules.litresPerHead ? *litres * row.heads : *litres;
        // Both the figure and the product are tested: 100000 heads at 30000 litres each fit singly
        // but give 3000000000, while 0 heads would hide an oversized figure behind a product of 0.
        if (!fits(*litres) || !fits(row.litres))
            return refuse(exportTooLarge(shownName, lineNo, 4, QStringLiteral("Litros"), f[3]));
        if (rules.pitField > 0) {
            const QString& text = f[rules.pitField - 1];
            const auto kg = exportDecimal(text, rules.decimalDelimiter);
            if (!kg) return refuse(exportNotANumber(shownName, lineNo, rules.pitField, QStringLiteral("Kg de fosa"), text));
            if (!fits(*kg))
                return refuse(exportTooLarge(shownName, lineNo, rules.pitField, QStringLiteral("Kg de fosa"), text));
            row.pitKg = *kg;
        }
        out.rows.push_back(std::move(row));
    }
    if (out.dataLines == 0) return refuse(exportNoRows(shownName));
    return true;
}

}  // namespace pellavo::milk

/*
 * Imports new milkings from the sheet VELNOR of a workbook into the database. readVelnorSheet
 * hides the two file kinds behind one MilkSheet, whose cell function importMilkSheet then reads.
 * That method gathers the newest stored date, the row-3 codes and the herds' code lists, builds
 * the milkings in memory, and only then writes them. An unreadable cell travels as BadCell and
 * ends as a message in the result; a VbError other than the missing sheet goes up to
 * LeerDatos_Exel, which shows it.
 */
#include "milk/MilkExcel.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <cmath>
#include <memory>
#include <vector>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/excel/XlsxReader.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "milk/XlsWorkbook.h"

namespace pellavo::milk {

using ui::excel::XlsxCell;

namespace {

constexpr int kInvalidFileFormat = 321;
const QString kSheet = QStringLiteral("VELNOR");

MilkSheet readXls(const QString& path) {
    if (!QFileInfo::exists(path)) raise(err::FileNotFound);
    return xlsVelnorSheet(readXlsWorkbook(path));
}

MilkSheet readXlsx(const QString& path) {
    ui::excel::XlsxReader reader(path);
    // The lambda shares ownership of the sheet, so cell keeps working after this function returns
    // and in copies of the MilkSheet.
    auto sheet = std::make_shared<ui::excel::XlsxSheet>(reader.sheet(kSheet));
    MilkSheet s;
    s.rows = sheet->rowCount();
    s.columns = sheet->columnCount();
    s.cell = [sheet](int row, int column) { return sheet->cell(row, column); };
    return s;
}

// "A", "B", ... "Z", "AA" ...
QString columnName(int column) {
    QString s;
    // There is no digit for zero, hence the c - 1: 26 gives "Z", while 28 gives "B", then 27 / 26
    // = 1 puts "A" in front, "AB".
    for (int c = column; c > 0; c = (c - 1) / 26) s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

QString cellName(int row, int column) { return columnName(column) + QString::number(row); }

QString shown(const XlsxCell& c) {
    switch (c.type) {
    case XlsxCell::Type::Boolean: return c.value.toBool() ? QStringLiteral("Verdadero") : QStringLiteral("Falso");
    case XlsxCell::Type::Number: return QString::number(c.number, 'g', 15);
    default: return c.value.toString();
    }
}

// A cell the import cannot read: the message naming it, the workbook refused.
struct BadCell {
    QString message;
};

// Never returns, which lets dateOf and numberOf end on it without a value.
[[noreturn]] void refuse(int row, int column, const XlsxCell& c, const QString& what) {
    throw BadCell{QStringLiteral("La celda %1 de la hoja VELNOR no contiene %2 (\"%3\"). "
                                 "No se importó ningún ordeñe del archivo.")
                      .arg(cellName(row, column), what, shown(c))};
}

// Gives the day without its time, so that rows compare with the newest milking by date alone.
// Whatever breaks out of the switch, an invalid date included, ends in the refusal.
QDate dateOf(const XlsxCell& c, int row) {
    switch (c.type) {
    case XlsxCell::Type::Date:
    case XlsxCell::Type::DateTime: {
        const QDate d = c.value.toDateTime().date();
        if (d.isValid()) return d;
        break;
    }
    case XlsxCell::Type::Number:
        if (c.number >= 1 && c.number < 2958466) return serialToDate(c.number).date();
        break;
    case XlsxCell::Type::Text:
        if (IsDate(c.value)) return CDate(c.value).date();
        break;
    default: break;
    }
    refuse(row, 1, c, QStringLiteral("una fecha"));
}

// Heads and litres are stored as Longs: a figure past one is refused too.
constexpr double kLargestFigureMilkExcel = 2147483647.0;

bool fitsLong(double v) { return std::isfinite(v) && std::fabs(v) <= kLargestFigureMilkExcel; }

// An empty cell and a text of blanks count as 0 and do not stop the import. Numbers and numeric
// texts share the range check after the switch.
double numberOf(const XlsxCell& c, int row, int column) {
    double n = 0;
    switch (c.type) {
    case XlsxCell::Type::Empty: return 0;
    case XlsxCell::Type::Number:
        n = c.number;
        break;
    case XlsxCell::Type::Text:
        if (c.value.toString().trimmed().isEmpty()) return 0;
        if (!IsNumeric(c.value)) refuse(row, column, c, QStringLiteral("un número"));
        n = CDbl(c.value);
        break;
    default: refuse(row, column, c, QStringLiteral("un número"));
    }
    if (!fitsLong(n))
        refuse(row, column, c, QStringLiteral("un número entre -2147483647 y 2147483647"));
    return n;
}

// A row-3 cell as its code: a number written "00" (5 is "05"), a text as it
// is, nothing for an empty cell.
QString codeOf(const XlsxCell& c) {
    switch (c.type) {
    case XlsxCell::Type::Empty: return {};
    case XlsxCell::Type::Number: return Format(c.number, QStringLiteral("00"));
    default: return shown(c);
    }
}

// Takes plain decimals with "." whatever the locale, so "1e3" and "1,5" stay texts. n is written
// on success only.
bool numericCode(const QString& text, double& n) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
    if (!re.match(text).hasMatch()) return false;
    n = text.trimmed().toDouble();
    return true;
}

struct Code {
    QString text;
    bool numeric = false;
    double number = 0;
};

Code makeCode(const QString& text) {
    Code c{text.trimmed()};
    c.numeric = numericCode(c.text, c.number);
    return c;
}

// Codes are one when both read as numbers and the numbers are equal ("5" and
// "05"), else when their texts are equal ("A1"; "A1" and "B2" differ).
bool sameCode(const Code& a, const Code& b) {
    if (a.numeric && b.numeric) return a.number == b.number;
    return !a.numeric && !b.numeric && a.text == b.text;
}

double halfEvenMilkExcel(double v) { return std::nearbyint(v); }

struct ExcelColumn {
    int column;
    Code code;
};

struct ExcelHerd {
    QString id;
    std::vector<Code> codes;
};

struct ExcelLine {
    QString herd;
    double heads = 0, litres = 0;
};

struct Milking {
    QDate date;
    std::vector<ExcelLine> lines;
    double heads = 0, litres = 0;
};

}  // namespace

MilkSheet xlsVelnorSheet(const std::optional<XlsBook>& book) {
    if (!book) raise(kInvalidFileFormat, QStringLiteral("Formato de archivo no válido"));
    // The first sheet whose name matches decides: if it is unreadable the format error is raised
    // and later sheets are not tried.
    for (const XlsSheet& sheet : *book) {
        if (sheet.name.compare(kSheet, Qt::CaseInsensitive) != 0) continue;
        if (!sheet.readable) raise(kInvalidFileFormat, QStringLiteral("Formato de archivo no válido"));
        auto kept = std::make_shared<XlsSheet>(sheet);
        MilkSheet s;
        s.rows = kept->rows;
        s.columns = kept->columns;
        s.cell = [kept](int row, int column) { return kept->cell(row, column); };
        return s;
    }
    raise(err::SubscriptOutOfRange);
}

MilkSheet readVelnorSheet(const QString& path) {
    if (QFileInfo(path).suffix().compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0) return readXls(path);
    return readXlsx(path);
}

ExcelImport importMilkWorkbook(db::Connection& conn, const QString& path, const QString& user,
                               const std::function<void()>& onRow) {
    MilkSheet sheet;
    try {
        sheet = readVelnorSheet(path);
    } catch (const VbError& e) {
        if (e.number() != err::SubscriptOutOfRange) throw;
        return {0, kNoVelnorSheet, kNoVelnorSheetTitle, ui::Icon::Exclamation};
    } catch (const XlsReaderMissing& missing) {
        return {0, kNoXlsReader.arg(QDir::toNativeSeparators(missing.path)), kBadCellTitle, ui::Icon::Critical};
    }
    // Outside the try, so a subscript error raised during the import is not mistaken for a missing
    // sheet.
    return importMilkSheet(conn, sheet, user, onRow);
}

ExcelImport importMilkSheet(db::Connection& conn, const MilkSheet& sheet, const QString& user,
                            const std::function<void()>& onRow) {
    ExcelImport out;

    // The newest milking that has lines; every dated row is new without one.
    const QVariant newestValue = conn.scalar(
        QStringLiteral("select max(p.Fecha) from Produccion_Lactea p where exists "
                       "(select 1 from Detalle_Produccion_Lactea d where d.Id = p.Id)"));
    const QDate newest = newestValue.isNull() ? QDate() : CDate(newestValue).date();

    std::vector<ExcelColumn> columns;
    // A litres column is passed over when its row-3 cell is empty; its figures are reached as
    // column + 1 of the heading to its left.
    for (int c = 2; c <= sheet.columns; ++c) {
        const QString code = codeOf(sheet.cell(3, c));
        if (!code.isEmpty()) columns.push_back({c, makeCode(code)});
    }

    std::vector<ExcelHerd> herds;
    {
        auto rs = conn.open(QStringLiteral("select id, consumo from rodeos where consumo <> ''"), {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            ExcelHerd h{rs->value(0).toString(), {}};
            // "3, 5,,A1" gives the codes 3, 5 and A1. A herd whose list holds only commas or
            // blanks is left out and gets no line.
            for (const QString& part : rs->value(1).toString().split(u','))
                if (!part.trimmed().isEmpty()) h.codes.push_back(makeCode(part));
            if (!h.codes.empty()) herds.push_back(std::move(h));
        }
    }

    std::vector<Milking> milkings;
    try {
        int row = 4;
        // Passes over rows up to and including the newest date: with 10 March stored, 9 and 10
        // March are skipped and 11 March stops the search. Rows below it are taken without another
        // comparison, so the sheet must run in date order. With nothing stored, the first dated
        // row stops it at once.
        for (;; ++row) {
            const XlsxCell c = sheet.cell(row, 1);
            if (c.isEmpty()) {
                const QString since = newest.isValid() ? Format(newest, QStringLiteral("dd/mm/yyyy")) : QString();
                return {0, kNoNewRows + since, kNoNewRowsTitle, ui::Icon::Exclamation};
            }
            if (!newest.isValid() || dateOf(c, row) > newest) break;
        }
        for (; !sheet.cell(row, 1).isEmpty(); ++row) {
            if (onRow) onRow();
            Milking m;
            m.date = dateOf(sheet.cell(row, 1), row);
            // The heading columns are read in full before the herds are matched, so a bad cell
            // refuses the workbook even under a code no herd has.
            std::vector<std::pair<double, double>> figures;
            figures.reserve(columns.size());
            for (const ExcelColumn& col : columns)
                figures.push_back({numberOf(sheet.cell(row, col.column), row, col.column),
                                   numberOf(sheet.cell(row, col.column + 1), row, col.column + 1)});
            for (const ExcelHerd& h : herds) {
                ExcelLine l{h.id};
                for (size_t i = 0; i < columns.size(); ++i) {
                    // One flag per column, so a herd listing "5,05" takes the column once. Two
                    // herds with the same code both take it.
                    bool taken = false;
                    for (const Code& code : h.codes) taken = taken || sameCode(code, columns[i].code);
                    if (!taken) continue;
                    // Heads are rounded after each addition, halves to even, not once at the end:
                    // 2.5 and 2.5 give 2, then 4.5 gives 4. Litres keep their decimals until they
                    // are stored.
                    l.heads = halfEvenMilkExcel(l.heads + figures[i].first);
                    l.litres += figures[i].second;
                }
                m.heads += l.heads;
                m.litres += l.litres;
                m.lines.push_back(l);
                // Tested while the figures are still in memory: CLng would otherwise raise
                // Overflow in the middle of the transaction. The running totals are tested after
                // each herd.
                if (!fitsLong(l.heads) || !fitsLong(l.litres) || !fitsLong(halfEvenMilkExcel(m.heads)) ||
                    !fitsLong(halfEvenMilkExcel(m.litres)))
                    throw BadCell{QStringLiteral("La fila %1 de la hoja VELNOR suma más de 2147483647 cabezas o "
                                                 "litros. No se importó ningún ordeñe del archivo.")
                                      .arg(row)};
            }
            milkings.push_back(std::move(m));
        }
    } catch (const BadCell& bad) {
        return {0, bad.message, kBadCellTitle, ui::Icon::Exclamation};
    }

    db::runTransaction(conn, [&] {
        const QString header = QStringLiteral(
            "insert into Produccion_Lactea (Fecha, Usuario, Turno, Total_Cabezas, Total_Litros, Actualizado, "
            "Proceso) values (?, ?, ?, ?, ?, ?, 'AGREGAR')");
        const QString line =
            QStringLiteral("insert into Detalle_Produccion_Lactea (Id, Rodeo, Cabezas, Litros) values (?, ?, ?, ?)");
        for (const Milking& m : milkings) {
            // A sum past a Long raises Overflow (6): the workbook is refused whole.
            conn.execute(header, {QDateTime(m.date, QTime(0, 0)), user, kExcelShift, CLng(m.heads), CLng(m.litres),
                                  false});
            // The new id must be read before the first detail row goes in, since those rows link
            // to their header by it.
            const qint64 id = conn.lastInsertId();
            // Lines are rounded one by one but the header total from the unrounded sum, so they
            // can differ: two herds of 10.4 litres store 10 and 10 under a total of 21.
            for (const ExcelLine& l : m.lines) conn.execute(line, {id, l.herd, CLng(l.heads), CLng(l.litres)});
        }
    });
    out.stored = int(milkings.size());
    return out;
}

void LeerDatos_Exel(const QString& path, ui::WaitFrame* frame, QWidget* parent) {
    ExcelImport r;
    try {
        if (frame) {
            frame->setValue(0);
            // A fixed length, since the number of rows is not known before the workbook is read;
            // the bar jumps to its end afterwards.
            frame->setMaximum(65000);
            frame->showInFront();
            ui::letScreensBreathe();
        }
        r = importMilkWorkbook(conexionPrincipal(), path, G().Nombre_Usuario, [frame] {
            if (frame) frame->setValue(frame->value() + 1);
        });
    } catch (const VbError& e) {
        r = {0, QStringLiteral("Error ") + e.description() + QStringLiteral(" en procedimiento LeerDatos_Exel"),
             QStringLiteral(" Error ") + QString::number(e.number()), ui::Icon::Critical};
    }
    // Hidden before the message box opens, so the frame does not stay in front of it.
    if (frame) {
        frame->setValue(frame->maximum());
        frame->hide();
    }
    // A successful import has an empty message and ends without a box.
    if (!r.message.isEmpty()) ui::MsgBox(r.message, ui::Buttons::Ok, r.icon, r.title, parent);
}

}  // namespace pellavo::milk

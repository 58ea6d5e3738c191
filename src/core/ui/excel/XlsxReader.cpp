/*
 * Opens an .xlsx workbook as a zip archive with libzip and turns its XML parts into typed cells.
 * The constructor runs Impl::load, which follows the relationship parts to the workbook and keeps
 * the sheet names, their part names, the shared strings and a date kind for each cell style. A
 * sheet is parsed when asked for: loadSheet streams its part and makeCell resolves each cell
 * against those strings and styles, so load has to finish first. The returned XlsxSheet holds its
 * own cells, and asking for the same sheet again parses it again.
 */
#include "core/ui/excel/XlsxReader.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QXmlStreamReader>
#include <zip.h>

#include <algorithm>

#include "core/ui/excel/ExcelCells.h"
#include "core/vb/VbError.h"

namespace pellavo::ui::excel {

namespace {

constexpr int kInvalidFileFormat = 321;
// 2 GiB, widened before the shift because 1 << 31 does not fit a positive int.
constexpr qint64 kMaxPartSize = qint64(1) << 31;
// A sheet's last row and column (XFD1048576).
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// The row takes the high 32 bits and the column the low 32, so two cells never share a key: row 3,
// column 2 gives 3 * 4294967296 + 2 = 12884901890.
quint64 cellKey(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }

enum class DateKind { None, Date, DateTime, Time };

// What a number format shows: a date, a date and time, a time, or none of them.
DateKind dateKindOf(int numFmtId, const QString& code) {
    // Known format numbers are decided first and win over a code stored under the same number,
    // since a workbook need not write out the codes of built-in formats.
    if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 45 && numFmtId <= 47)) return DateKind::Time;
    if (numFmtId == 22) return DateKind::DateTime;
    if ((numFmtId >= 14 && numFmtId <= 17) || (numFmtId >= 27 && numFmtId <= 36) || (numFmtId >= 50 && numFmtId <= 58))
        return DateKind::Date;
    if (code.isEmpty()) return DateKind::None;

    // First section only, without quoted literals, escapes and bracketed parts
    // other than elapsed times ([h], [mm], [ss]).
    bool day = false, month = false, hour = false, second = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i].toLower();
        if (c == u';') break;
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            if (end < 0) break;
            i = end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // The next character belongs to the escape, padding or fill, so the d in "\d" is no
            // day.
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0) break;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            // A run of one letter is elapsed time: [hh] counts, while [magenta] starts with m but
            // holds other letters and is passed over.
            if (!inner.isEmpty() && (inner[0] == u'h' || inner[0] == u'm' || inner[0] == u's') &&
                inner.count(inner[0]) == inner.size())
                hour = true;
            i = end;
        } else if (c == u'd' || c == u'y') {
            day = true;
        } else if (c == u'h') {
            hour = true;
        } else if (c == u's') {
            second = true;
        } else if (c == u'm') {
            month = true;
        }
    }
    // "m" is minutes beside hours or seconds, otherwise months.
    const bool date = day || (month && !hour && !second);
    // "dd/mm/yyyy hh:mm" sets day, month and hour and gives DateTime; "mm:ss" sets month and
    // second, so its m is dropped and it gives Time; "mmm" alone gives Date; "0.00" sets nothing
    // and gives None.
    const bool time = hour || second;
    if (date && time) return DateKind::DateTime;
    if (date) return DateKind::Date;
    if (time) return DateKind::Time;
    return DateKind::None;
}

// "BC12" -> column 55, row 12. False when it is no cell reference or names
// a cell beyond the sheet's last row or column.
bool parseReference(QStringView ref, int& row, int& column) {
    qsizetype i = 0;
    int col = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        const QChar c = ref[i].toUpper();
        // isLetter also accepts letters outside A to Z, which would give a meaningless column
        // number.
        if (c < u'A' || c > u'Z') return false;
        col = col * 26 + (c.unicode() - u'A' + 1);
        // Checked inside the loop so that a long run of letters cannot overflow col. XFD gives (24
        // * 26 + 6) * 26 + 4 = 16384 and passes; XFE is refused.
        if (col > kMaxColumns) return false;
        ++i;
    }
    if (col == 0 || i == ref.size()) return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || r < 1 || r > kMaxRows) return false;
    // Written after all the checks, so a refused reference leaves the caller's values alone.
    row = r;
    column = col;
    return true;
}

// Compares the local name, without its prefix. A missing attribute gives an empty view, which
// toInt() turns into 0. The callers use or copy the view before moving the reader on.
QStringView attr(const QXmlStreamReader& xml, QLatin1StringView name) {
    // Looked up in the reader's own list: a loop over the copy attributes()
    // gives would detach it, copying every attribute for each one read.
    const QXmlStreamAttributes attributes = xml.attributes();
    for (const QXmlStreamAttribute& a : attributes)
        if (a.name() == name) return a.value();
    return {};
}

// Text of a <si> or <is> element: its <t> children and rich-text runs, without phonetic runs.
QString readStringItem(QXmlStreamReader& xml) {
    QString text;
    // Copied, because the reader's name changes with each token. The loop stops at the end tag of
    // this name and leaves the reader there, so the caller goes on after the item.
    const QString endName = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (xml.name() == QLatin1String("t") && phonetic == 0) {
                // Runs are joined in order: "Ab" and "c" give "Abc". readElementText also consumes
                // the closing tag.
                text += xml.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("rPh")) --phonetic;
            else if (xml.name() == endName) break;
        }
    }
    return text;
}

// A target with a leading slash counts from the archive's root, others from baseDir: "xl" and
// "worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml". The result has no leading slash, as zip
// entry names have none.
QString resolvePath(const QString& baseDir, const QString& target) {
    QString path = target.startsWith(u'/') ? target.mid(1) : QDir::cleanPath(baseDir + u'/' + target);
    while (path.startsWith(u'/')) path.remove(0, 1);
    return path;
}

QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

}  // namespace

// Owns the open archive and what load() gathered from it. names and sheetParts run in parallel:
// one index means the same sheet in both.
struct XlsxReader::Impl {
    zip_t* zip = nullptr;
    QStringList names;
    QStringList sheetParts;
    QStringList sharedStrings;
    std::vector<DateKind> styleKinds;  // by cell style index
    bool date1904 = false;

    ~Impl() {
        // Discarding closes the archive without writing anything back.
        if (zip) zip_discard(zip);
    }

    bool has(const QString& part) const {
        // Case is ignored here and in read() alike, so a part found here is also found there.
        return zip_name_locate(zip, part.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
    }

    QByteArray read(const QString& part) const {
        const zip_int64_t index = zip_name_locate(zip, part.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0) raise(kInvalidFileFormat, QStringLiteral("Formato de archivo no válido"));
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            st.size > zip_uint64_t(kMaxPartSize))
            raise(kInvalidFileFormat, QStringLiteral("Formato de archivo no válido"));
        zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (!f) raise(err::PathFileAccess);
        // Read as it comes, not into the size the archive claims: a damaged
        // workbook of a few kilobytes may claim a part of gigabytes.
        constexpr qsizetype kChunk = qsizetype(1) << 20;
        QByteArray data;
        zip_int64_t n = 0;
        for (;;) {
            const qsizetype at = data.size();
            // Asks for up to one byte more than the stated size, so that a longer part is noticed:
            // with a size of 10 the first read wants 11. The subtraction cannot wrap, because the
            // loop ends once data is larger than st.size.
            const qsizetype want = qsizetype(std::min<zip_uint64_t>(kChunk, st.size - zip_uint64_t(at) + 1));
            data.resize(at + want);
            n = zip_fread(f, data.data() + at, zip_uint64_t(want));
            if (n <= 0) {
                // Drops the room added for a read that brought nothing, whether at the end (0) or
                // on an error (negative).
                data.resize(at);
                break;
            }
            data.resize(at + qsizetype(n));
            if (zip_uint64_t(data.size()) > st.size) break;
        }
        // Closed before the check below, which may raise.
        zip_fclose(f);
        if (n < 0 || zip_uint64_t(data.size()) != st.size) raise(err::PathFileAccess);
        return data;
    }

    // Relationship targets of a part, by id, with the types they carry.
    struct Rel {
        QString type, target;
    };
    // "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels"; an empty part name
    // stands for the package itself and gives "_rels/.rels". A part without relationships gives an
    // empty table, and load() then falls back on the usual names.
    QHash<QString, Rel> rels(const QString& part) const {
        QHash<QString, Rel> out;
        const QString relsPart = (folderOf(part).isEmpty() ? QString() : folderOf(part) + u'/') + QStringLiteral("_rels/") +
                                 part.mid(part.lastIndexOf(u'/') + 1) + QStringLiteral(".rels");
        if (!has(relsPart)) return out;
        QXmlStreamReader xml(read(relsPart));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
                out.insert(attr(xml, QLatin1StringView("Id")).toString(),
                           {attr(xml, QLatin1StringView("Type")).toString(),
                            resolvePath(folderOf(part), attr(xml, QLatin1StringView("Target")).toString())});
            }
        }
        return out;
    }

    // Compares just the end of the type, because the transitional and strict forms of the format
    // use different URI prefixes. Empty when no relationship matches.
    static QString targetOfType(const QHash<QString, Rel>& rels, QLatin1StringView typeSuffix) {
        for (const Rel& r : rels)
            if (r.type.endsWith(typeSuffix)) return r.target;
        return {};
    }

    void load() {
        QString workbookPart = targetOfType(rels(QString()), QLatin1StringView("/officeDocument"));
        if (workbookPart.isEmpty()) workbookPart = QStringLiteral("xl/workbook.xml");
        if (!has(workbookPart)) raise(kInvalidFileFormat, QStringLiteral("Formato de archivo no válido"));
        const auto wbRels = rels(workbookPart);

        QXmlStreamReader xml(read(workbookPart));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const QStringView v = attr(xml, QLatin1StringView("date1904"));
                date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                QString relId;
                // The relationship id is the namespaced one (r:id); an id attribute without a
                // namespace is not taken for it.
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty()) relId = a.value().toString();
                names << attr(xml, QLatin1StringView("name")).toString();
                // An unknown id adds an empty part name. That keeps both lists aligned and lets
                // the workbook open; loadSheet raises if that sheet is asked for.
                sheetParts << wbRels.value(relId).target;
            }
        }
        if (xml.hasError()) raise(kInvalidFileFormat, QStringLiteral("Formato de archivo no válido"));

        QString stringsPart = targetOfType(wbRels, QLatin1StringView("/sharedStrings"));
        if (stringsPart.isEmpty()) stringsPart = QStringLiteral("xl/sharedStrings.xml");
        // Strings and styles are optional: without them the lists stay empty, and makeCell gives
        // empty text for string indexes and plain numbers for styled values.
        if (has(stringsPart)) loadSharedStrings(read(stringsPart));

        QString stylesPart = targetOfType(wbRels, QLatin1StringView("/styles"));
        if (stylesPart.isEmpty()) stylesPart = QStringLiteral("xl/styles.xml");
        if (has(stylesPart)) loadStyles(read(stylesPart));
    }

    // Cells refer to a string by its position, so each si element adds one entry, even an empty
    // one.
    void loadSharedStrings(const QByteArray& data) {
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                sharedStrings << readStringItem(xml);
        }
    }

    void loadStyles(const QByteArray& data) {
        QHash<int, QString> codes;
        QXmlStreamReader xml(data);
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("numFmt")) {
                    // Read ahead of the xf elements that look the codes up, as the format places
                    // numFmts before cellXfs.
                    codes.insert(attr(xml, QLatin1StringView("numFmtId")).toInt(),
                                 attr(xml, QLatin1StringView("formatCode")).toString());
                } else if (xml.name() == QLatin1String("cellXfs")) {
                    // cellStyleXfs holds xf elements too; counting those would shift the indexes
                    // that cells use.
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                    const int id = attr(xml, QLatin1StringView("numFmtId")).toInt();
                    styleKinds.push_back(dateKindOf(id, codes.value(id)));
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        }
    }

    // The type attribute chooses the branch, and a missing or numeric type falls to the last one,
    // where the style tells numbers from dates and times.
    XlsxCell makeCell(QStringView type, int style, const QString& v, const QString& inlineText) const {
        XlsxCell cell;
        if (type == QLatin1String("inlineStr")) {
            cell.type = XlsxCell::Type::Text;
            cell.value = inlineText;
        } else if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = v.toInt(&ok);
            cell.type = XlsxCell::Type::Text;
            // An index that is malformed or out of range gives empty text. Such a cell is still of
            // type Text, so it is stored and counts towards the sheet's size.
            cell.value = ok && i >= 0 && i < sharedStrings.size() ? sharedStrings[i] : QString();
        } else if (type == QLatin1String("str")) {
            cell.type = XlsxCell::Type::Text;
            cell.value = v;
        } else if (type == QLatin1String("b")) {
            cell.type = XlsxCell::Type::Boolean;
            cell.value = v.trimmed() == QLatin1String("1") || v.trimmed() == QLatin1String("true");
        } else if (type == QLatin1String("e")) {
            cell.type = XlsxCell::Type::Error;
            cell.value = v;
        } else if (type == QLatin1String("d")) {
            const QDateTime dt = QDateTime::fromString(v, Qt::ISODateWithMs);
            cell.type = dt.time() == QTime(0, 0) ? XlsxCell::Type::Date : XlsxCell::Type::DateTime;
            cell.value = cell.type == XlsxCell::Type::Date ? QVariant(dt.date()) : QVariant(dt);
            cell.number = dateTimeSerial(dt);
        } else {
            // A cell with formatting but no value stays Empty, and loadSheet leaves it out.
            if (v.isEmpty()) return cell;
            bool ok = false;
            const double n = v.toDouble(&ok);
            if (!ok) return cell;
            cell.number = n;
            // A style index outside the list counts as no date format. With format 22 a stored
            // 45000.5 becomes a DateTime; with format 0 it stays the number 45000.5. Either way
            // cell.number keeps 45000.5.
            const DateKind kind = style >= 0 && size_t(style) < styleKinds.size() ? styleKinds[size_t(style)] : DateKind::None;
            switch (kind) {
            case DateKind::None:
                cell.type = XlsxCell::Type::Number;
                cell.value = n;
                break;
            case DateKind::Date:
                cell.type = XlsxCell::Type::Date;
                cell.value = dateFromSerial(n, date1904);
                break;
            case DateKind::DateTime:
                cell.type = XlsxCell::Type::DateTime;
                cell.value = dateTimeFromSerial(n, date1904);
                break;
            case DateKind::Time:
                cell.type = XlsxCell::Type::Time;
                cell.value = timeFromSerial(n);
                break;
            }
        }
        return cell;
    }

    XlsxSheet loadSheet(int index) const {
        XlsxSheet sheet;
        sheet.m_name = names[index];
        const QString& part = sheetParts[index];
        if (part.isEmpty() || !has(part)) raise(kInvalidFileFormat, QStringLiteral("Formato de archivo no válido"));

        QXmlStreamReader xml(read(part));
        int row = 0, column = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("row")) {
                const int r = attr(xml, QLatin1StringView("r")).toInt();
                // The row number is optional: without it the row follows the one before, so the
                // first is row 1.
                row = r > 0 ? r : row + 1;
                // A row past the sheet's last one: no sheet a spreadsheet program writes.
                if (row > kMaxRows) raise(kInvalidFileFormat, QStringLiteral("Formato de archivo no válido"));
                column = 0;
            } else if (xml.name() == QLatin1String("c")) {
                // Without a reference the cell sits right of the one before it. A malformed
                // reference skips the cell and leaves the current position unchanged.
                int r = row, c = column + 1;
                const QStringView ref = attr(xml, QLatin1StringView("r"));
                if (!ref.isEmpty() && !parseReference(ref, r, c)) continue;
                // Reached by cells without a reference, as parseReference has its own limit: one
                // following column 16384 would be 16385.
                if (c > kMaxColumns) raise(kInvalidFileFormat, QStringLiteral("Formato de archivo no válido"));
                // Copied, and the style converted to a number, before the loop below moves the
                // reader on.
                const QString type = attr(xml, QLatin1StringView("t")).toString();
                const QStringView s = attr(xml, QLatin1StringView("s"));
                const int style = s.isEmpty() ? 0 : s.toInt();
                QString v, inlineText;
                while (!xml.atEnd()) {
                    const auto token = xml.readNext();
                    if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c")) break;
                    if (token != QXmlStreamReader::StartElement) continue;
                    if (xml.name() == QLatin1String("v")) v = xml.readElementText();
                    else if (xml.name() == QLatin1String("is")) inlineText = readStringItem(xml);
                    else if (xml.name() == QLatin1String("f")) xml.skipCurrentElement();
                }
                // Moved on before the empty check, so blank cells hold their place: after an empty
                // B3, a cell without a reference is C3.
                row = r;
                column = c;
                XlsxCell cell = makeCell(type, style, v, inlineText);
                if (cell.isEmpty()) continue;
                // If a reference occurs twice, the later cell replaces the earlier one.
                sheet.m_cells.insert(cellKey(r, c), std::move(cell));
                sheet.m_rows = std::max(sheet.m_rows, r);
                sheet.m_columns = std::max(sheet.m_columns, c);
            }
        }
        // The loop also ends on malformed XML, so this check keeps a sheet cut short from being
        // returned as whole.
        if (xml.hasError()) raise(kInvalidFileFormat, QStringLiteral("Formato de archivo no válido"));
        return sheet;
    }
};

// A position without a stored cell gives a default XlsxCell, whose type is Empty.
XlsxCell XlsxSheet::cell(int row, int column) const { return m_cells.value(cellKey(row, column)); }

XlsxReader::XlsxReader(const QString& path) : d(std::make_unique<Impl>()) {
    // Tested first so that a missing file gets its own error rather than the one for a failed
    // open.
    if (!QFileInfo::exists(path)) raise(err::FileNotFound);
    int error = 0;
    d->zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!d->zip) {
        if (error == ZIP_ER_OPEN || error == ZIP_ER_READ) raise(err::PathFileAccess);
        raise(kInvalidFileFormat, QStringLiteral("Formato de archivo no válido"));
    }
    // If this raises, the reader's destructor does not run, but d is already built and its
    // destructor closes the archive.
    d->load();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
XlsxReader::~XlsxReader() = default;

QStringList XlsxReader::sheetNames() const { return d->names; }

// The index counts from 0, unlike the rows and columns of a sheet.
XlsxSheet XlsxReader::sheet(int index) const {
    if (index < 0 || index >= d->names.size()) raise(err::SubscriptOutOfRange);
    return d->loadSheet(index);
}

XlsxSheet XlsxReader::sheet(const QString& name) const {
    for (int i = 0; i < d->names.size(); ++i)
        if (d->names[i].compare(name, Qt::CaseInsensitive) == 0) return d->loadSheet(i);
    raise(err::SubscriptOutOfRange);
}

}  // namespace pellavo::ui::excel

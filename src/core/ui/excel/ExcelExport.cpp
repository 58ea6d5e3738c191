#include "core/ui/excel/ExcelExport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <sys/stat.h>

#include "core/db/Connection.h"
#include "core/settings/WorkLeftovers.h"
#include "core/ui/Messages.h"
#include "core/ui/excel/ExcelCells.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::ui {
namespace excel {

ExportSource::~ExportSource() = default;

namespace {

constexpr int kMaxCellChars = 32767;  // longest text a cell holds

WorkbookOpener& openerSlot() {
    static WorkbookOpener opener;
    return opener;
}

bool openWithDesktop(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

// A libxlsxwriter workbook, freed unless closed.
class Workbook {
public:
    explicit Workbook(const QString& file) {
        m_tmpDir = QFile::encodeName(QDir::tempPath());
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tmpDir.data();
        m_wb = workbook_new_opt(QFile::encodeName(file).constData(), &options);
        if (!m_wb) raise(err::OutOfMemory);
        m_date = numberFormat("dd/mm/yyyy");
        m_dateTime = numberFormat("dd/mm/yyyy hh:mm:ss");
        m_time = numberFormat("hh:mm:ss");
        m_currency = numberFormat("$ #,##0.00");
    }
    ~Workbook() {
        if (m_wb) lxw_workbook_free(m_wb);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // nullptr when the name is not a valid sheet name.
    lxw_worksheet* addSheet(const QString& name) {
        const QByteArray utf8 = name.toUtf8();
        if (name.isEmpty() || workbook_validate_sheet_name(m_wb, utf8.constData()) != LXW_NO_ERROR) return nullptr;
        return workbook_add_worksheet(m_wb, utf8.constData());
    }

    void close() {
        lxw_workbook* wb = m_wb;
        m_wb = nullptr;
        if (workbook_close(wb) != LXW_NO_ERROR) raise(err::PathFileAccess);
    }

    lxw_format* m_date = nullptr;
    lxw_format* m_dateTime = nullptr;
    lxw_format* m_time = nullptr;
    lxw_format* m_currency = nullptr;

private:
    lxw_format* numberFormat(const char* pattern) {
        lxw_format* f = workbook_add_format(m_wb);
        format_set_num_format(f, pattern);
        return f;
    }

    lxw_workbook* m_wb = nullptr;
    QByteArray m_tmpDir;
};

void writeText(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const QString& text) {
    if (text.isEmpty()) return;
    const QByteArray utf8 = (text.size() > kMaxCellChars ? text.left(kMaxCellChars) : text).toUtf8();
    worksheet_write_string(ws, row, col, utf8.constData(), nullptr);
}

// A shown text, typed as the grid export types it.
void writeTyped(Workbook& wb, lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const QString& text) {
    const TypedText t = classifyText(text);
    switch (t.kind) {
    case TypedText::Kind::Empty: return;
    case TypedText::Kind::Text: writeText(ws, row, col, text); return;
    case TypedText::Kind::Number: worksheet_write_number(ws, row, col, t.number, nullptr); return;
    case TypedText::Kind::Currency: worksheet_write_number(ws, row, col, t.number, wb.m_currency); return;
    case TypedText::Kind::Date: worksheet_write_number(ws, row, col, t.number, wb.m_date); return;
    case TypedText::Kind::DateTime: worksheet_write_number(ws, row, col, t.number, wb.m_dateTime); return;
    case TypedText::Kind::Time: worksheet_write_number(ws, row, col, t.number, wb.m_time); return;
    }
}

// Runs one step; error 5 passes it over.
template <typename F>
void step(F&& f) {
    try {
        f();
    } catch (const VbError& e) {
        if (e.number() != err::InvalidProcedureCall) throw;
    }
}

// Deletes a file on scope exit unless released.
class FileGuard {
public:
    explicit FileGuard(QString path) : m_path(std::move(path)) {}
    ~FileGuard() {
        if (!m_path.isEmpty()) QFile::remove(m_path);
    }
    void release() { m_path.clear(); }

private:
    QString m_path;
};

}  // namespace

void writeGridWorkbook(const QString& path, const ExportSource& source) {
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    if (target.fileName().isEmpty() || !folder.exists()) raise(err::PathNotFound);

    // Written beside the target and renamed at the end, so the target name
    // never holds half a workbook.
    QString tmpPath;
    {
        QTemporaryFile tmp(folder.filePath(QStringLiteral(".~") + target.fileName() + QStringLiteral(".XXXXXX")));
        tmp.setAutoRemove(false);
        if (!tmp.open()) raise(err::PathFileAccess);
        tmpPath = tmp.fileName();
    }
    FileGuard guard(tmpPath);

    Workbook wb(tmpPath);
    lxw_worksheet* ws = wb.addSheet(QStringLiteral("Hoja1"));
    if (!ws) raise(err::SubscriptOutOfRange);

    int columns = 0;
    step([&] { columns = std::min(source.columnCount(), int(LXW_COL_MAX)); });
    for (int c = 0; c < columns; ++c)
        step([&] { writeText(ws, 0, lxw_col_t(c), source.columnCaption(c).toUpper()); });

    int rows = 0;
    step([&] { rows = std::min(source.rowCount(), int(LXW_ROW_MAX) - 1); });
    for (int r = 0; r < rows; ++r) {
        const auto sheetRow = lxw_row_t(r + 1);
        bool group = false;
        step([&] { group = source.isGroupRow(r); });
        if (group) {
            step([&] { writeText(ws, sheetRow, 0, source.groupCaption(r)); });
            continue;
        }
        for (int c = 0; c < columns; ++c)
            step([&] { writeTyped(wb, ws, sheetRow, lxw_col_t(c), source.cellText(r, c)); });
    }
    wb.close();

    // The file beside it was made for this user alone: the workbook is the
    // users', as any file the program writes.
    ::chmod(QFile::encodeName(tmpPath).constData(), mode_t(newFileMode()));
    if (std::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        raise(err::PathFileAccess);
    guard.release();
}

WorkbookOpener setWorkbookOpener(WorkbookOpener opener) {
    WorkbookOpener previous = std::move(openerSlot());
    openerSlot() = std::move(opener);
    return previous;
}

}  // namespace excel

namespace {

// A C++ failure as the VB error it stands for.
VbError asVbError(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return VbError(err::OutOfMemory, vbErrorDescription(err::OutOfMemory));
    return VbError(51, QString::fromLocal8Bit(e.what()));
}

}  // namespace

bool ExportarReport_Excel(const QString& path, const excel::ExportSource& source) {
    auto report = [](const VbError& e) {
        MsgBox(QStringLiteral("Error ") + QString::number(e.number()) + QStringLiteral(" (") + e.description() +
                   QStringLiteral(") en procedimiento ExportarReport_Excel de Módulo Exportarxls"),
               Buttons::Ok, Icon::Critical, QStringLiteral("Error en ExportarReport_Excel "));
    };
    try {
        excel::writeGridWorkbook(path, source);
        return true;
    } catch (const VbError& e) {
        report(e);
    } catch (const std::exception& e) {
        report(asVbError(e));
    }
    return false;
}

namespace {

using excel::Workbook;

// Width in characters a value needs in its column.
int shownLength(const QString& text) {
    int longest = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) longest = std::max(longest, int(line.size()));
    return longest;
}

void writeRecordsetWorkbook(const QString& file, db::Recordset& rs, const QString& sheetName, const QString& title,
                            const QString& secondTitle, const QString& subject) {
    if (!rs.isOpen()) raise(err::ObjectClosed);
    Workbook wb(file);
    lxw_worksheet* ws = wb.addSheet(sheetName);
    if (!ws) raise(err::SubscriptOutOfRange);

    if (!title.isEmpty()) {
        excel::writeText(ws, 0, 0, title);
        excel::writeText(ws, 1, 0, secondTitle);
    } else {
        excel::writeText(ws, 1, 0, QStringLiteral("Consumo Totalizado ") + subject);
    }

    const int fields = std::min(rs.fieldCount(), int(LXW_COL_MAX));
    std::vector<int> widths(size_t(fields), 0);
    for (int f = 0; f < fields; ++f) {
        const QString name = rs.fieldName(f).toUpper();
        excel::writeText(ws, 3, lxw_col_t(f), name);
        widths[size_t(f)] = shownLength(name);
    }

    if (!(rs.bof() && rs.eof())) rs.moveFirst();
    lxw_row_t row = 4;
    for (; !rs.eof() && row < LXW_ROW_MAX; rs.moveNext(), ++row) {
        for (int f = 0; f < fields; ++f) {
            const QVariant v = rs.value(f);
            if (!v.isValid() || v.isNull()) continue;
            const auto col = lxw_col_t(f);
            int length = 0;
            switch (v.typeId()) {
            case QMetaType::QDate:
                worksheet_write_number(ws, row, col, excel::dateSerial(v.toDate()), wb.m_date);
                length = 10;
                break;
            case QMetaType::QDateTime: {
                const QDateTime dt = v.toDateTime();
                const bool midnight = dt.time() == QTime(0, 0);
                worksheet_write_number(ws, row, col, excel::dateTimeSerial(dt), midnight ? wb.m_date : wb.m_dateTime);
                length = midnight ? 10 : 19;
                break;
            }
            case QMetaType::QTime:
                worksheet_write_number(ws, row, col, excel::timeSerial(v.toTime()), wb.m_time);
                length = 8;
                break;
            case QMetaType::Bool:
                worksheet_write_boolean(ws, row, col, v.toBool() ? 1 : 0, nullptr);
                length = 5;
                break;
            default: {
                if (isNumberVariant(v)) {
                    const double d = v.toDouble();
                    worksheet_write_number(ws, row, col, d, nullptr);
                    length = int(QString::number(d, 'g', 15).size());
                    break;
                }
                const QString text = v.toString();
                excel::writeText(ws, row, col, text);
                length = shownLength(text);
                break;
            }
            }
            widths[size_t(f)] = std::max(widths[size_t(f)], length);
        }
    }

    // Columns fitted to what they hold (the titles may run over into the next cells).
    for (int f = 0; f < fields; ++f) {
        const double width = std::clamp(widths[size_t(f)] * 1.1 + 2.0, LXW_DEF_COL_WIDTH, 100.0);
        worksheet_set_column(ws, lxw_col_t(f), lxw_col_t(f), width, nullptr);
    }
    wb.close();
}

}  // namespace

bool Exportar_Excel(db::Recordset& rs, const QString& sheetName, const QString& title, const QString& secondTitle,
                    const QString& subject) {
    auto report = [](const VbError& e) {
        MsgBox(e.description(), Buttons::Ok, Icon::Critical, QStringLiteral("Error"));
    };
    QString file;
    try {
        {
            QString base = sheetName;
            for (QChar& ch : base)
                if (!ch.isLetterOrNumber()) ch = u'_';
            QTemporaryFile tmp(QDir(QDir::tempPath()).filePath(
                (base.isEmpty() ? QStringLiteral("Planilla") : base) + QStringLiteral("-XXXXXX.xlsx")));
            tmp.setAutoRemove(false);
            if (!tmp.open()) raise(err::PathFileAccess);
            file = tmp.fileName();
        }
        excel::FileGuard guard(file);
        writeRecordsetWorkbook(file, rs, sheetName, title, secondTitle, subject);
        // Left to the user: opened in the spreadsheet program, never saved by us.
        const excel::WorkbookOpener& opener = excel::openerSlot();
        const bool opened = opener ? opener(file) : excel::openWithDesktop(file);
        if (!opened) raise(429, QStringLiteral("No se pudo abrir la planilla ") + QDir::toNativeSeparators(file));
        guard.release();
        return true;
    } catch (const VbError& e) {
        report(e);
    } catch (const std::exception& e) {
        report(asVbError(e));
    }
    return false;
}

}  // namespace pellavo::ui

// .xls workbooks, read by the reader program pellavo-xls-reader (beside the
// program) in a process of its own: the library that decodes them can be
// upset by a damaged file, and then only the reader stops. Its reply (the
// format is described in XlsReaderProgram.c) is read back here.
#pragma once
#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

#include "core/ui/excel/XlsxReader.h"

namespace pellavo::milk {

inline const QString kXlsReaderName = QStringLiteral("pellavo-xls-reader");

// One sheet of a workbook: cells 1-based, typed as the .xlsx reader types
// them (numbers, texts, dates, dates with time, times).
struct XlsSheet {
    QString name;
    bool readable = false;  // false: the library could not read the sheet's cells
    int rows = 0;           // the sheet's size as the library gives it
    int columns = 0;
    QHash<quint64, ui::excel::XlsxCell> cells;

    static quint64 key(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }
    ui::excel::XlsxCell cell(int row, int column) const { return cells.value(key(row, column)); }
};
using XlsBook = QList<XlsSheet>;

// The reader's reply as a workbook; nothing when the reply is not whole and
// exactly as the reader writes it.
std::optional<XlsBook> parseXlsReply(QByteArrayView reply);

// Bounds on one run of the reader: generous for a large real workbook; tests
// shorten them.
struct XlsReaderLimits {
    int timeoutMs = 60000;
    qint64 maxReplyBytes = qint64(256) << 20;
};
XlsReaderLimits& xlsReaderLimits();

// The reader program: $PELLAVO_XLS_READER when set, else pellavo-xls-reader
// in the running program's folder.
QString xlsReaderPath();

// The reader program is not there or cannot be started.
struct XlsReaderMissing {
    QString path;
};

// Runs the reader on the workbook (its path as the only argument, no shell)
// and reads its reply. Nothing when the reader crashed, exited with an
// error, ran past the time-out or past the reply's bound (it is killed), or
// replied what does not parse. Throws XlsReaderMissing.
std::optional<XlsBook> readXlsWorkbook(const QString& path);

}  // namespace pellavo::milk

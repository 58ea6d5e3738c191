/*
 * Runs a separate reader process on a workbook path, gathers its standard output within a time and
 * a size bound, and turns that output into sheets of typed cells. readXlsWorkbook hands the reply
 * to parseXlsReply only after a normal exit with code 0. The parser walks it once with a Cursor: a
 * signature line, the sheet count, each sheet with its cells, then "end". The helpers accept a
 * single spelling of each field, and the first mismatch drops the whole reply, so a caller gets a
 * complete book or none. The bounds live in one static object, copied at the start of each run.
 */
#include "milk/XlsWorkbook.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <climits>
#include <cstring>

namespace pellavo::milk {

using ui::excel::XlsxCell;

namespace {

// The reply read line by line and payload by payload.
class Cursor {
public:
    explicit Cursor(QByteArrayView in) : m_in(in) {}

    // The next line without its "\n"; false when no whole line is left.
    bool line(QByteArrayView& out) {
        const qsizetype nl = m_in.indexOf('\n', m_at);
        if (nl < 0) return false;
        out = m_in.sliced(m_at, nl - m_at);
        m_at = nl + 1;
        return true;
    }
    bool peekLine(QByteArrayView& out) const {
        Cursor c = *this;
        return c.line(out);
    }
    // length bytes followed by "\n".
    bool payload(quint64 length, QByteArrayView& out) {
        // The length is compared as unsigned before it is cast, and >= keeps one byte for the
        // closing "\n". With 5 bytes left, length 4 can pass, while length 5 fails before the
        // index is used.
        if (length >= quint64(m_in.size() - m_at) || m_in[m_at + qsizetype(length)] != '\n') return false;
        out = m_in.sliced(m_at, qsizetype(length));
        m_at += qsizetype(length) + 1;
        return true;
    }
    bool atEnd() const { return m_at == m_in.size(); }

private:
    QByteArrayView m_in;
    qsizetype m_at = 0;
};

// A line's words, split at single spaces: exactly n of them.
bool words(QByteArrayView line, QByteArrayView* out, int n) {
    int i = 0;
    qsizetype start = 0;
    // Runs one step past the last character, so the end of the line closes the last word as a
    // space would.
    for (qsizetype at = 0; at <= line.size(); ++at) {
        if (at < line.size() && line[at] != ' ') continue;
        // Fails on a word too many before out is written past n, and on an empty word, so double,
        // leading or trailing spaces and an empty line are refused.
        if (i == n || at == start) return false;
        out[i++] = line.sliced(start, at - start);
        start = at + 1;
    }
    return i == n;
}

// An unsigned decimal as the reader writes it (no sign, no leading zero), at most max.
bool decimal(QByteArrayView t, quint64 max, quint64& out) {
    // Ten digits cannot overflow the 64-bit sum, so comparing with max after the loop is enough.
    if (t.isEmpty() || t.size() > 10 || (t.size() > 1 && t[0] == '0')) return false;
    quint64 v = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + quint64(c - '0');
    }
    if (v > max) return false;
    out = v;
    return true;
}

// A double from the 16 hexadecimal digits of its bits.
bool bitsOf(QByteArrayView t, double& out) {
    if (t.size() != 16) return false;
    quint64 bits = 0;
    for (const char c : t) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        bits = (bits << 4) | quint64(d);
    }
    // Copies the bit pattern without a numeric conversion, so the double arrives exactly as sent:
    // 3ff0000000000000 gives 1.0.
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

// A cell's value as the import reads it; an empty text is no cell.
bool cellOf(char kind, QByteArrayView value, XlsxCell& cell) {
    switch (kind) {
    case 'n': {
        double n = 0;
        if (!bitsOf(value, n)) return false;
        cell = {XlsxCell::Type::Number, n, n};
        return true;
    }
    case 't': {
        const QString t = QString::fromUtf8(value);
        if (!t.isEmpty()) cell = {XlsxCell::Type::Text, t, 0};
        return true;
    }
    case 'd':
        cell = {XlsxCell::Type::Date, QDate::fromString(QString::fromLatin1(value), Qt::ISODate), 0};
        return true;
    case 'm':
        cell = {XlsxCell::Type::DateTime,
                QDateTime::fromString(QString::fromLatin1(value), QStringLiteral("yyyy-MM-dd HH:mm:ss")), 0};
        return true;
    case 'h':
        cell = {XlsxCell::Type::Time, QTime::fromString(QString::fromLatin1(value), QStringLiteral("HH:mm:ss")), 0};
        return true;
    default: return false;
    }
}

}  // namespace

std::optional<XlsBook> parseXlsReply(QByteArrayView reply) {
    Cursor in(reply);
    QByteArrayView line, w[5];
    quint64 sheets = 0;
    if (!in.line(line) || line != "pellavo-xls 1") return std::nullopt;
    if (!in.line(line) || !words(line, w, 2) || w[0] != "sheets" || !decimal(w[1], 65535, sheets))
        return std::nullopt;
    XlsBook book;
    for (quint64 i = 0; i < sheets; ++i) {
        quint64 length = 0, rows = 0, columns = 0;
        QByteArrayView name;
        // The name is taken by its length, not by line, so it may hold spaces or line breaks. The
        // line read after it tells whether the sheet has cells.
        if (!in.line(line) || !words(line, w, 2) || w[0] != "sheet" || !decimal(w[1], UINT_MAX, length) ||
            !in.payload(length, name) || !in.line(line))
            return std::nullopt;
        XlsSheet s;
        s.name = QString::fromUtf8(name);
        if (line == "unreadable") {
            // An unreadable sheet still takes its place in the book, with its name and readable
            // left false, so later sheets keep their positions.
            book.push_back(std::move(s));
            continue;
        }
        if (!words(line, w, 3) || w[0] != "size" || !decimal(w[1], INT_MAX, rows) || !decimal(w[2], 65535, columns))
            return std::nullopt;
        s.readable = true;
        s.rows = int(rows);
        s.columns = int(columns);
        // Only peeks, because the line that ends the cells is the next "sheet" or the final "end"
        // and must stay for the code that expects it.
        while (in.peekLine(line) && line.startsWith("c ")) {
            in.line(line);
            quint64 row = 0, column = 0;
            QByteArrayView value;
            // The sheet's size is the upper bound for the 1-based position, so a sheet of 0 rows
            // or 0 columns accepts no cell line.
            if (!words(line, w, 5) || !decimal(w[1], rows, row) || row == 0 || !decimal(w[2], columns, column) ||
                column == 0 || w[3].size() != 1 || !decimal(w[4], UINT_MAX, length) || !in.payload(length, value))
                return std::nullopt;
            XlsxCell cell;
            const quint64 key = XlsSheet::key(int(row), int(column));
            // A second value for a stored position refuses the reply instead of overwriting. Row
            // 2, column 3 has the key (2 << 32) | 3.
            if (!cellOf(w[3][0], value, cell) || s.cells.contains(key)) return std::nullopt;
            if (!cell.isEmpty()) s.cells.insert(key, cell);
        }
        book.push_back(std::move(s));
    }
    if (!in.line(line) || line != "end" || !in.atEnd()) return std::nullopt;
    return book;
}

XlsReaderLimits& xlsReaderLimits() {
    static XlsReaderLimits limits;
    return limits;
}

QString xlsReaderPath() {
    const QString set = qEnvironmentVariable("PELLAVO_XLS_READER");
    if (!set.isEmpty()) return set;
    return QDir(QCoreApplication::applicationDirPath()).filePath(kXlsReaderName);
}

std::optional<XlsBook> readXlsWorkbook(const QString& path) {
    const QString reader = xlsReaderPath();
    const QFileInfo info(reader);
    if (!info.isFile() || !info.isExecutable()) throw XlsReaderMissing{reader};
    const XlsReaderLimits limits = xlsReaderLimits();

    QProcess p;
    // The reader's error output goes to this program's own, so its messages never mix with the
    // reply.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(reader, {path}, QIODevice::ReadOnly);
    if (!p.waitForStarted(limits.timeoutMs)) throw XlsReaderMissing{reader};
    const auto stop = [&p] {
        p.kill();
        p.waitForFinished(5000);
    };
    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    for (;;) {
        // Reading comes before the state check: a process that ended during the wait below still
        // has its last output taken before the loop is left.
        reply += p.readAllStandardOutput();
        if (reply.size() > limits.maxReplyBytes) {
            stop();
            return std::nullopt;
        }
        if (p.state() == QProcess::NotRunning) break;
        const qint64 left = limits.timeoutMs - clock.elapsed();
        if (left <= 0) {
            stop();
            return std::nullopt;
        }
        // The result is not needed: after new output, an exit or a time-out alike, the top of the
        // loop decides what follows.
        p.waitForReadyRead(int(left));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
    return parseXlsReply(reply);
}

}  // namespace pellavo::milk

/*
 * Reads small text files whole, as UTF-8 or else through a Windows-1252 table, and cuts the text
 * into lines. Writing goes through writeFileBytes, which can shut out other users before any byte
 * goes in.
 */
#include "core/settings/TextFile.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringDecoder>

namespace pellavo {

namespace {

constexpr qint64 kMaxRead = 1 << 20;

// Windows-1252 is Latin-1 except for 0x80-0x9F, where it has printable
// characters (euro, curly quotes, dashes...). Its five unused bytes are
// kept as the C1 controls of the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

QString fromWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        // Where char is signed, 0x80 would be negative and miss the table; as unsigned it picks
        // entry 0, the euro.
        const auto b = static_cast<unsigned char>(c);
        *out++ = b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

QByteArray toWindows1252(const QString& text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        char b = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            b = char(u);
        } else {
            // The table searched backwards: 0x20AC sits at 0 and gives 0x80. Each UTF-16 unit is
            // looked up alone, so a character outside the basic plane becomes two "?".
            for (int k = 0; k < 32; ++k)
                if (kCp1252High[k] == u) {
                    b = char(0x80 + k);
                    break;
                }
        }
        *out++ = b;
    }
    return bytes;
}

void GuardarArchivo(const QString& path, const QString& text) {
    writeFileBytes(path, text.toUtf8() + kLineEnd);
}

std::optional<QString> readTextFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // Only what the file holds: settings files are a few lines long.
    const qint64 size = f.size();
    // A size of 0 may only mean that the system reports none, as for files under /proc, so the
    // read then asks for the full limit.
    const QByteArray bytes = f.read(size > 0 && size < kMaxRead ? size : kMaxRead);
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One bad sequence sends the whole file to the other decoder: the bytes 61 F1 6F are not UTF-8
    // and become "año".
    if (utf8.hasError()) text = fromWindows1252(bytes);
    return text;
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.mid(start, i - start));
        // Steps over the LF of a pair, so "a\r\nb" gives two lines and not an empty one between
        // them.
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

// A file that starts with a line end gives an empty string, not nullopt.
std::optional<QString> readFirstLine(const QString& path) {
    const std::optional<QString> text = readTextFile(path);
    if (!text) return std::nullopt;
    const QStringList lines = splitLines(*text);
    if (lines.isEmpty()) return std::nullopt;
    return lines.first();
}

bool restrictToOwner(const QString& path) {
    constexpr QFile::Permissions shared = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFileInfo info(path);
    // A missing file counts as private. One without group or other bits keeps its mode untouched,
    // an owner's execute bit included.
    if (!info.exists() || !(info.permissions() & shared)) return true;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

bool writeFileBytes(const QString& path, const QByteArray& bytes, bool ownerOnly) {
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    QFile f(path);
    // Tighten an existing file before anything is written into it.
    if (ownerOnly && f.exists() && !f.setPermissions(owner)) return false;
    // The permissions given to open apply only to a file it creates, hence the separate change
    // above for an existing one. Once open succeeds the old content is gone, even if a later step
    // returns false.
    const bool opened = ownerOnly ? f.open(QIODevice::WriteOnly | QIODevice::Truncate, owner)
                                  : f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!opened) return false;
    if (f.write(bytes) != bytes.size()) return false;
    // QFile buffers what it is given, so a full disk may show only here.
    return f.flush();
}

}  // namespace pellavo

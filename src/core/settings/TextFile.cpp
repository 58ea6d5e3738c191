#include "core/settings/TextFile.h"

#include <QtCore/QStringDecoder>

namespace pellavo {

namespace {
constexpr qint64 kMaxRead = 1 << 20;
}

void GuardarArchivo(const QString& path, const QString& text) {
    writeFileBytes(path, text.toUtf8() + kLineEnd);
}

std::optional<QString> readTextFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.read(kMaxRead);
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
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
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

std::optional<QString> readFirstLine(const QString& path) {
    const std::optional<QString> text = readTextFile(path);
    if (!text) return std::nullopt;
    const QStringList lines = splitLines(*text);
    if (lines.isEmpty()) return std::nullopt;
    return lines.first();
}

bool writeFileBytes(const QString& path, const QByteArray& bytes, bool ownerOnly) {
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    QFile f(path);
    // Tighten an existing file before anything is written into it.
    if (ownerOnly && f.exists() && !f.setPermissions(owner)) return false;
    const bool opened = ownerOnly ? f.open(QIODevice::WriteOnly | QIODevice::Truncate, owner)
                                  : f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!opened) return false;
    if (f.write(bytes) != bytes.size()) return false;
    return f.flush();
}

}  // namespace pellavo

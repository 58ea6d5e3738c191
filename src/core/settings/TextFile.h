// Small text files of the program folder: whole-file reads that never fail
// loudly, and the shared line writer.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QByteArrayView>
#include <QtCore/QStringView>
#include <optional>


namespace pellavo {

// Line end written after a line (the same CR LF the files always had).
inline constexpr char kLineEnd[] = "\r\n";

// Opens the file for output (created or emptied), writes the text and a line
// end, and closes it. Every error is ignored.
void GuardarArchivo(const QString& path, const QString& text);

// Whole content of a small text file, UTF-8 when it decodes as such and
// Windows-1252 (files written on Windows) otherwise. Nothing when the file
// is missing or unreadable; files larger than 1 MiB are read up to that size.
std::optional<QString> readTextFile(const QString& path);

// Windows-1252, the code page of files and peers of Windows machines (the
// mixer tablets): every byte is one character. A character the code page
// lacks is written as "?".
QString fromWindows1252(QByteArrayView bytes);
QByteArray toWindows1252(const QString& text);

// Lines split at CR LF, CR or LF; a final line end adds no empty line, so an
// empty text has no lines.
QStringList splitLines(const QString& text);

// First line of the file; nothing when it is missing, unreadable or empty.
std::optional<QString> readFirstLine(const QString& path);

// Replaces the file's content. ownerOnly makes it readable and writable by
// its owner alone, also when it already existed. False on failure.
bool writeFileBytes(const QString& path, const QByteArray& bytes, bool ownerOnly = false);

// Makes an existing file that its group or others may use readable and
// writable by its owner alone. False when its mode could not be changed (a
// file of another user, a read-only disk); true when it was already private.
bool restrictToOwner(const QString& path);

}  // namespace pellavo

// Version of an executable file and the version numbers of installer names.
#pragma once
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

namespace pellavo {

inline const QString kSinVersion = QStringLiteral("Falso");

// The version of a Windows executable, read from the fixed record of its
// version resource (the "VS_VERSION_INFO" block of its resource section).
// kind 0: file version, 1: product version. The text is Texto_Version of
// the high 32 bits, ".", then the low 32 bits as a signed number
// (1.0.0.12 gives "1.0.12"). "Falso" when the file is missing, is not a
// PE file, has no version resource, is cut short, or the kind is another.
QString GetFileVersionInformation(const QString& path, qint32 kind);

// High half, ".", low half, both unsigned decimal ("3.2" for 0x00030002).
QString Texto_Version(quint32 word);

// A version written as numbers separated by "." ("3.2.06" gives 3, 2, 6).
// Blanks around it are ignored; anything else (letters, an empty part, an
// empty text) gives nullopt.
std::optional<QList<qint64>> parseVersion(const QString& text);

// Part by part, a missing part counting as 0: -1, 0 or 1.
int compareVersions(const QList<qint64>& a, const QList<qint64>& b);

// The version carried by an installer name: the name must hold ".exe" and
// the tag, both in exact case; what is left once every ".exe" and every tag
// are taken out is the version as listed ("VL3.2.06.exe", "VL" gives
// "3.2.06"). nullopt when the name is not an installer of that tag or what
// is left does not read as a version.
std::optional<QString> installerVersion(const QString& name, const QString& tag);

}  // namespace pellavo

// File names the system takes whatever the names they are made of: a name
// that would pass the system's bound has one part of it cut at its end, the
// rest kept whole.
#pragma once
#include <QtCore/QString>
#include <climits>

namespace pellavo {

// The most bytes a file name may take, as the system encodes it.
inline constexpr qsizetype kFileNameMost = NAME_MAX;

// The bytes a name or a path takes as the system encodes it.
qsizetype encodedSize(const QString& name);

// head + part + tail as it is when it takes at most `most` bytes as the
// system encodes it; otherwise with part cut at its end, at the boundary of
// a character as a person reads it (a letter keeps its accents), to the
// longest start that fits, head and tail whole. Empty when not even one
// character of part fits (or, part being empty, head + tail do not).
QString fitName(const QString& head, const QString& part, const QString& tail, qsizetype most = kFileNameMost);

}  // namespace pellavo

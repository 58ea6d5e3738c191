// A path as the system follows it. A ".." after a link leads to the folder
// above the link's target, not above the link: a path's text cleaned of its
// ".." (QFileInfo::absoluteFilePath, QDir::cleanPath) may name another
// folder than the one the system reaches.
#pragma once
#include <QtCore/QString>

namespace pellavo {

// The path made absolute and followed one name at a time as the system
// does, through every link and "..", as far as it can be looked at; the
// names past that point (a file not there yet, a folder this user may not
// enter) follow as written, their own ".." taken as text. Never empty for
// a path that is not.
QString systemPath(const QString& path);

// The folder of the path as the system reaches it: systemPath's folder.
QString systemFolder(const QString& path);

}  // namespace pellavo

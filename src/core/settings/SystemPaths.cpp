/*
 * Resolves a path with lstat and readlink, keeping a finished part that holds no links and a queue
 * of names still to follow. A plain name moves from the queue to the finished part; a link is
 * replaced by its target's names at the front of the queue.
 */
#include "core/settings/SystemPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <sys/stat.h>
#include <unistd.h>

namespace pellavo {

namespace {

QString inside(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

}  // namespace

QString systemPath(const QString& path) {
    if (path.isEmpty()) return {};
    // Absolute, but not cleaned: a ".." stays for the walk below.
    const QString whole = QDir::isAbsolutePath(path) ? path : inside(QDir::currentPath(), path);
    QStringList names = whole.split(u'/', Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    for (int links = 0; !names.isEmpty();) {
        const QString name = names.first();
        if (name == QLatin1String(".")) {
            names.removeFirst();
            continue;
        }
        if (name == QLatin1String("..")) {
            names.removeFirst();
            // The finished part holds no link, so its parent by text is the real one; the root's
            // is the root.
            current = QFileInfo(current).absolutePath();
            continue;
        }
        const QString next = inside(current, name);
        const QByteArray encoded = QFile::encodeName(next);
        struct stat st {};
        if (::lstat(encoded.constData(), &st) != 0) break;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(encoded.constData(), target, sizeof target - 1);
            // The link's name is still queued here, so giving up leaves it in the result as
            // written.
            if (n <= 0 || ++links > 40) break;  // as the system gives up on a loop
            names.removeFirst();
            const QString to = QFile::decodeName(QByteArray(target, n));
            // With /a/l a link to /b/c, the path /a/l/../f queues b, c, .., f and ends at /b/f.
            names = to.split(u'/', Qt::SkipEmptyParts) + names;
            // A relative target goes on from the link's folder, which current still is.
            if (to.startsWith(u'/')) current = QStringLiteral("/");
            continue;
        }
        names.removeFirst();
        current = next;
    }
    if (names.isEmpty()) return current;
    return QDir::cleanPath(inside(current, names.join(u'/')));
}

QString systemFolder(const QString& path) {
    const QString whole = systemPath(path);
    return whole.isEmpty() ? QString() : QFileInfo(whole).absolutePath();
}

}  // namespace pellavo

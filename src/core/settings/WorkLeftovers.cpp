#include "core/settings/WorkLeftovers.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellavo {

namespace {

enum class LifeTake { Taken, Busy, NoLocks };

// The file's first byte, for the description of fd, without waiting. A
// lock of an open file description: it belongs to that descriptor alone, and
// goes when it is closed or its process ends. The first byte only: a
// compacted copy becomes the database, whose engine locks bytes far from it.
LifeTake takeLife(int fd) {
    for (;;) {
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = 0;
        l.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return LifeTake::Taken;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EACCES ? LifeTake::Busy : LifeTake::NoLocks;
    }
}

// Whether the name still leads to the file fd has open.
bool nameLeadsTo(const QByteArray& name, int fd) {
    struct stat named {}, opened {};
    return ::lstat(name.constData(), &named) == 0 && ::fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

// Longer than any work runs: what a file system without byte locks leaves
// is taken for dead after it.
bool olderThanAnyWork(const QString& path) {
    const QDateTime changed = QFileInfo(path).lastModified().toUTC();
    return changed.isValid() && changed < QDateTime::currentDateTimeUtc().addDays(-1);
}

// The names the works give their temporaries (QTemporaryDir puts six
// characters in place of XXXXXX).
bool cabinetPartName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^\\..+\\.[0-9]+\\.[0-9]+\\.part$"));
    return re.match(name).hasMatch();
}
bool compactedCopyName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^\\..+\\.compactando$"));
    return re.match(name).hasMatch();
}
bool workFolderName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^\\.(verifica|extrae|recuperar)_[^/]{6}$"));
    return re.match(name).hasMatch();
}

void removeLeftover(const QString& leftover, bool folder) {
    if (folder)
        QDir(leftover).removeRecursively();
    else
        ::unlink(QFile::encodeName(leftover).constData());
}

// Removes a leftover (a file, or a folder) when the work whose sign of life
// is the file at life is gone.
void removeIfItsWorkIsGone(const QString& leftover, const QString& life, bool folder) {
    const QByteArray name = QFile::encodeName(life);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // No sign of life to take: a folder just made or left by an older
        // copy, a file this user may not write.
        if (olderThanAnyWork(leftover)) removeLeftover(leftover, folder);
        return;
    }
    switch (takeLife(fd)) {
    case LifeTake::Busy:
        break;  // its work runs
    case LifeTake::NoLocks:
        if (olderThanAnyWork(leftover)) removeLeftover(leftover, folder);
        break;
    case LifeTake::Taken:
        // Removed while held: a work that made the file by this name just
        // now and takes it after us finds the name gone, and makes another.
        if (nameLeadsTo(name, fd)) removeLeftover(leftover, folder);
        break;
    }
    ::close(fd);
}

}  // namespace

WorkFile::~WorkFile() { release(); }

void WorkFile::release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool WorkFile::create(const QString& path) {
    release();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const LifeTake t = takeLife(fd);
    // Busy: a later work took it for a dead one's between its making and
    // now, and removes it.
    if (t == LifeTake::Busy || (t == LifeTake::Taken && !nameLeadsTo(name, fd))) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

WorkFolder::WorkFolder(const QString& parent, const QString& kind)
    : m_dir(QDir(parent).filePath(QLatin1Char('.') + kind + QStringLiteral("_XXXXXX"))) {
    if (!m_dir.isValid()) return;
    // Made and held under another name first: until its sign of life takes
    // its own name, the folder is judged by its age, which keeps it.
    const QString life = m_dir.filePath(QString::fromLatin1(kWorkLifeFile));
    const QString fresh = life + QStringLiteral(".nuevo");
    if (!m_life.create(fresh)) return;
    m_valid = std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(life).constData()) == 0;
}

void removeDeadWorkLeftovers(const QString& folder) {
    if (folder.isEmpty()) return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue;
        const QString name = entry.fileName();
        if (entry.isDir() && workFolderName(name))
            removeIfItsWorkIsGone(entry.filePath(), QDir(entry.filePath()).filePath(QString::fromLatin1(kWorkLifeFile)),
                                  true);
        else if (entry.isFile() && (cabinetPartName(name) || compactedCopyName(name)))
            removeIfItsWorkIsGone(entry.filePath(), entry.filePath(), false);
    }
}

}  // namespace pellavo

#include "core/settings/LockOwner.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/settings/SettingsFiles.h"

namespace pellavo {

namespace {

// The non-blank lines of a lock file, line ends of either kind taken off.
QList<QByteArray> stampLines(const QByteArray& content) {
    QList<QByteArray> out;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (!line.trimmed().isEmpty()) out << line;
    }
    return out;
}

// A lock file open for a change, held against the other desks of this host
// for as long as the object lives: an exclusive flock, taken after checking
// that the name still leads to the opened file (a desk that removed it while
// we waited leaves us a file nobody else will ever look at).
class LockFileChange {
public:
    LockFileChange(const QString& path, bool create) : m_path(QFile::encodeName(path)) {
        // The lock is held for a read and a write: waiting longer means a
        // desk stopped in between, and the change goes on without it.
        const QDeadlineTimer deadline(5000);
        for (int attempt = 0; attempt < 50; ++attempt) {
            m_fd = ::open(m_path.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
            if (m_fd < 0) return;
            while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
                // A file system without locks: nothing to wait for.
                if (errno != EWOULDBLOCK && errno != EINTR) break;
                if (deadline.hasExpired()) break;
                QThread::msleep(5);
            }
            struct stat opened {}, named {};
            if (::fstat(m_fd, &opened) == 0 && ::stat(m_path.constData(), &named) == 0 &&
                opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
                return;
            ::close(m_fd);
            m_fd = -1;
            if (!create && errno == ENOENT) return;
        }
    }
    ~LockFileChange() {
        if (m_fd >= 0) ::close(m_fd);  // releases the flock
    }
    LockFileChange(const LockFileChange&) = delete;
    LockFileChange& operator=(const LockFileChange&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    QByteArray read() const {
        QByteArray all;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            all.append(buffer, n);
            at += n;
            if (all.size() > (1 << 20)) break;  // no lock file is that long
        }
        return all;
    }

    bool write(const QByteArray& content) const {
        if (::ftruncate(m_fd, 0) != 0) return false;
        for (qsizetype done = 0; done < content.size();) {
            const ssize_t n = ::pwrite(m_fd, content.constData() + done, size_t(content.size() - done), done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }

    // Removed while still held: a desk waiting for it finds the name gone.
    void remove() const { ::unlink(m_path.constData()); }

private:
    QByteArray m_path;
    int m_fd = -1;
};

// A stamp of this host whose process has ended: a desk that died.
bool endedHere(const QByteArray& stamp) {
    return stamp != thisProcessLockStamp() && !lockStampHeldElsewhere(stamp);
}

}  // namespace

QByteArray thisProcessLockStamp() {
    return QByteArray::number(qint64(::getpid())) + ' ' + QSysInfo::machineHostName().toUtf8();
}

bool lockStampHeldElsewhere(const QByteArray& stamp) {
    if (stamp == thisProcessLockStamp()) return false;
    const qsizetype space = stamp.indexOf(' ');
    if (space <= 0) return true;
    bool numeric = false;
    const qint64 pid = stamp.left(space).toLongLong(&numeric);
    // A number no process id can be is not cut down to one that might.
    if (!numeric || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return true;
    if (stamp.mid(space + 1) != QSysInfo::machineHostName().toUtf8()) return true;
    // Same host: the lock is held while its process lives.
    return !(::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

QList<QByteArray> lockStamps(const QByteArray& content) {
    QList<QByteArray> stamps = stampLines(content);
    if (stamps.isEmpty()) stamps << QByteArray();
    return stamps;
}

bool lockHeldByAnotherCopy(const QString& databasePath) {
    const QString lock = lockFilePath(databasePath);
    if (lock == databasePath) return false;  // no ".mdb": no lock file is kept
    QFile f(lock);
    if (!f.exists()) return false;
    if (!f.open(QIODevice::ReadOnly)) return true;
    for (const QByteArray& stamp : lockStamps(f.read(1 << 20)))
        if (lockStampHeldElsewhere(stamp)) return true;
    return false;
}

bool joinLockFile(const QString& lockPath) {
    const LockFileChange file(lockPath, true);
    if (!file.isOpen()) return false;
    const QByteArray own = thisProcessLockStamp();
    QList<QByteArray> kept;
    for (const QByteArray& stamp : stampLines(file.read()))
        if (stamp != own && !endedHere(stamp)) kept << stamp;
    kept << own;
    return file.write(kept.join('\n'));
}

void leaveLockFile(const QString& lockPath) {
    const LockFileChange file(lockPath, false);
    if (!file.isOpen()) return;
    const QByteArray own = thisProcessLockStamp();
    const QList<QByteArray> stamps = stampLines(file.read());
    if (!stamps.contains(own)) return;
    QList<QByteArray> kept;
    for (const QByteArray& stamp : stamps)
        if (stamp != own && !endedHere(stamp)) kept << stamp;
    if (kept.isEmpty())
        file.remove();
    else
        file.write(kept.join('\n'));
}

}  // namespace pellavo

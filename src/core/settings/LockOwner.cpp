#include "core/settings/LockOwner.h"

#include <QtCore/QFile>
#include <QtCore/QSysInfo>
#include <cerrno>
#include <csignal>
#include <limits>
#include <unistd.h>

#include "core/settings/SettingsFiles.h"

namespace pellavo {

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

bool lockHeldByAnotherCopy(const QString& databasePath) {
    const QString lock = lockFilePath(databasePath);
    if (lock == databasePath) return false;  // no ".mdb": no lock file is kept
    QFile f(lock);
    if (!f.exists()) return false;
    if (!f.open(QIODevice::ReadOnly)) return true;
    return lockStampHeldElsewhere(f.readAll());
}

}  // namespace pellavo

// Who holds the lock file kept beside a local company database: the copy of
// the program that opened it writes its process id and host name into it.
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace pellavo {

// The text this process writes into the lock files it keeps: "<pid> <host>".
QByteArray thisProcessLockStamp();

// Whether the stamp read from a lock file names a copy of the program that
// may still be running: anything but this process's own stamp, except a
// stamp of this host whose process has ended (a lock left by a crash).
// Unreadable stamps count as held.
bool lockStampHeldElsewhere(const QByteArray& stamp);

// Whether another running copy of the program holds the database: its lock
// file (lockFilePath) exists and its stamp is held elsewhere. The lock this
// process keeps for its own open company does not count.
bool lockHeldByAnotherCopy(const QString& databasePath);

}  // namespace pellavo

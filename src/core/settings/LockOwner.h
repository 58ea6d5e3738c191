// Who holds the lock file kept beside a local company database: every copy of
// the program (every desk) that has the database open writes its process id
// and host name into it, one line each. The file stays while any desk has the
// database open, and the last desk to close it removes it.
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace pellavo {

// The text this process writes into the lock files it keeps: "<pid> <host>".
QByteArray thisProcessLockStamp();

// Whether the stamp read from a lock file names a copy of the program that
// may still be running: anything but this process's own stamp, except a
// stamp of this host whose process has ended (a lock left by a crash).
// Unreadable stamps count as held.
bool lockStampHeldElsewhere(const QByteArray& stamp);

// The stamps of a lock file's content, one a line (blank lines skipped). A
// file of one stamp without a line end, as older copies wrote it, is the same
// thing. Content without any stamp gives one empty stamp: someone holds the
// file, and nobody can tell who.
QList<QByteArray> lockStamps(const QByteArray& content);

// Whether another running copy of the program holds the database: its lock
// file (lockFilePath) exists and one of its stamps is held elsewhere. The
// stamp this process keeps for its own open company does not count.
bool lockHeldByAnotherCopy(const QString& databasePath);

// Adds this process's stamp to the lock file (created when missing). Stamps of
// this host whose process has ended are dropped on the way; the other desks'
// stamps stay as they are. False when the file cannot be written.
bool joinLockFile(const QString& lockPath);
// Takes this process's stamp out of the lock file and removes the file when
// no other desk is left in it (stamps of ended processes of this host do not
// count). A file that does not hold this process's stamp (forced open and
// taken by another desk meanwhile, or written by someone else) is left as it
// is.
void leaveLockFile(const QString& lockPath);

}  // namespace pellavo

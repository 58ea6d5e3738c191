// Who holds the lock file kept beside a local company database: every copy of
// the program (every desk) that has the database open writes a line into it,
// "<pid> <host>", followed by " #<n>" when the desk holds its mark n. The file
// stays while any desk has the database open, and the last desk to close it
// removes it.
//
// A desk's mark is a lock on one byte of the lock file, far past its text,
// taken on a descriptor the desk keeps open for as long as it has the
// database open. The system drops it when the process ends, crashed or not,
// before the process is reaped, so a line whose mark nobody holds names a
// desk that is gone, on this PC or on another one whose file system shares
// its locks. Lines without a mark (older copies, or a file system without
// locks) are judged by their stamp: a process of this host that has ended is
// gone, any other stands. In a folder synchronised between PCs ("Dropbox",
// "Google Drive") locks stay on each PC, so lines of other hosts stand until
// the opening is forced.
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace pellavo {

// The text that names this process in the lock files: "<pid> <host>".
QByteArray thisProcessLockStamp();

// Whether a stamp without a mark names a copy of the program that may still
// be running: anything but this process's own stamp, except a stamp of this
// host whose process has ended (a lock left by a crash). Unreadable stamps
// count as held.
bool lockStampHeldElsewhere(const QByteArray& stamp);

// The stamps of a lock file's content, one a line (blank lines skipped; a
// line's mark is not part of its stamp). A file of one stamp without a line
// end, as older copies wrote it, is the same thing. Content without any stamp
// gives one empty stamp: someone holds the file, and nobody can tell who.
QList<QByteArray> lockStamps(const QByteArray& content);

// Whether another running copy of the program holds the database: its lock
// file (lockFilePath) exists and one of its lines names a desk at work. The
// line of this process does not count.
bool lockHeldByAnotherCopy(const QString& databasePath);

// Adds this process's line to the lock file (created when missing) and takes
// its mark, held until leaveLockFile or the end of the process. Lines of desks
// that are gone are dropped on the way; the other desks' lines stay as they
// are. False when the file cannot be written.
bool joinLockFile(const QString& lockPath);
// Takes this process's line out of the lock file, drops the lines of desks
// that are gone, removes the file when no desk is left in it, and lets go of
// the mark. A file that does not hold this process's line (forced open and
// taken by another desk meanwhile, or written by someone else) is left as it
// is.
void leaveLockFile(const QString& lockPath);

}  // namespace pellavo

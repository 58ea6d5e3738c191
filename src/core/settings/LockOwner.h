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
#include <optional>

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

enum class JoinOutcome {
    Joined,
    BeingReplaced,  // another desk is copying or replacing the file: not joined
    BeingDeleted,   // another desk is deleting the company: not joined
    Unwritable,     // the lock file cannot be created or written: not joined
};
// Adds this process's line to the lock file (created when missing) and takes
// its mark, held until leaveLockFile or the end of the process. Lines of desks
// that are gone are dropped on the way; the other desks' lines stay as they
// are. Refused, writing nothing, while another desk holds the work byte.
// While this process has a work of its own on the file, its line is already
// there and stays. When the file cannot be written, *error (when given)
// tells why, an errno value; the file is left as it was.
JoinOutcome joinLockFile(const QString& lockPath, int* error = nullptr);
// Takes this process's line out of the lock file, drops the lines of desks
// that are gone, removes the file when no desk is left in it, and lets go of
// the mark. A file that does not hold this process's line (forced open and
// taken by another desk meanwhile, or written by someone else) is left as it
// is. While this process has a work on the file the line stays until the
// work is over, and goes then.
void leaveLockFile(const QString& lockPath);

// Why this process may not write a path (a file, or a folder to make files
// in), as the system answers for it (which may allow what the permission
// bits refuse): 0 when it may, else the error (EROFS for a read-only drive).
int whyUnwritable(const QString& path);

// What an opening or a work says when the lock file at lockPath cannot be
// written (error, an errno value) beside a company that can: without its
// line there the other desks would not know the company is in use. Names the
// lock file. A company whose file or folder cannot be written is opened and
// worked on without the line instead: no desk can save in it.
QString unwritableLockText(const QString& lockPath, int error);

// What an opening says while another desk copies or replaces the company
// file, and while another desk deletes the company.
QString companyBeingReplacedText();
QString companyBeingDeletedText();

// What an opening says while another desk holds the work byte of the
// database's lock file (copying, replacing or deleting it right now): one
// of the two texts above; empty when no desk does. What a lock on this PC
// (or one its file system carries) shows; a work of this process does not
// count.
QString companyAtWorkText(const QString& databasePath);

// The answer Yes to the question whether to force open a company whose lock
// file stands: the lock file is removed, under the change byte and only
// while no desk holds the work byte, so no work begins between the look and
// the removal. Returns what the opening says instead of going on while
// another desk copies, replaces or deletes the company (the lock file then
// stays, with the work's line); empty when the file was removed or was
// already gone.
QString forceOpenLockFile(const QString& databasePath);

// A work on a company file, for as long as the object lives: begun when no
// other desk is at work on it (this process's own line does not count).
// Openings meanwhile are told which kind of work it is.
// This process keeps its line and mark in the lock file (joining for the
// work when the company is not open here) and holds the work byte, so no
// desk opens the company until the work is over. Works of this process
// nest: an inner one only looks again for desks that do not look at the work
// byte (older copies, a file system without byte locks). A lock file that
// cannot be written beside a read-only company (its folder cannot be
// written, or the company's file cannot: no desk can save either) gives a
// work without line or byte when no line names a desk at work; beside a
// company that can be written it refuses the work (unwritableLockText).
enum class WorkKind {
    Copy,    // a copy or a replacement of the file (backup, compaction, restore)
    Delete,  // the company and its folder go
};
class LockFileWork {
public:
    explicit LockFileWork(const QString& lockPath, WorkKind kind = WorkKind::Copy);
    ~LockFileWork();
    LockFileWork(const LockFileWork&) = delete;
    LockFileWork& operator=(const LockFileWork&) = delete;

    // Whether the work may go on.
    bool held() const { return m_held; }
    // Why not, in Spanish: which desks hold the company and how to free it,
    // or that another desk is working on it. Empty when held.
    const QString& refusal() const { return m_refusal; }
    // Reads the lock file again, by its name: the reason, as refusal()
    // gives it, when a desk at work came in since the work began (one that
    // does not look at the work byte); empty when none did. For the moment
    // just before the file is replaced.
    QString deskCameIn() const;

private:
    QString m_path;
    bool m_held = false;
    QString m_refusal;
};

// The work on a company database beside its own lock file (path.mdb beside
// path.ldb), begun as LockFileWork's; none for an empty path or a file
// without a lock file of its own.
std::optional<LockFileWork> companyFileWork(const QString& databasePath);

// The reason a backup, compaction or restore of the company is held back by
// the lines of the lock file at lockPath that name desks at work: which PC
// and process, and how to free it. For lines nobody can judge (another PC's
// without a mark, or any other PC's in a folder copied between PCs) it tells
// how to clear them by hand.
QString lockHoldersReason(const QString& lockPath, const QList<QByteArray>& lines);

}  // namespace pellavo

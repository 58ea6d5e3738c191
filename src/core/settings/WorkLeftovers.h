// The hidden temporaries of the works on company files, cabinets and
// archives, and what is left of them when a work is killed. Every work names
// its temporaries here, and the sweep recognises these names only:
// - a cabinet is written beside its name (".<cabinet>.<pid>.<n>.part", the
//   cabinet's name ending in ".cab");
// - a compaction writes its copy into its folder, and, when that lies on
//   another file system or the copy is kept, a second copy beside the
//   database (".<database>.<pid>.<n>.compactando", the database's name
//   ending in ".mdb", with the engine's journal beside it while the copy is
//   written); in a folder whose path leaves the engine no room for that
//   name, its copy is kShortCompactedCopy, one at a time;
// - a restore into such a folder checks each database in kShortRestoreCheck;
// - a database is copied at its last committed state (a restore's safety
//   copy, or the copy a cabinet or an archive takes of a file in WAL mode)
//   into ".<database>.<pid>.<n>.copiando", the name ending in ".mdb";
// - a space release writes its archive, and the opening of an archive its
//   database, beside their names (".<archive>.<pid>.<n>.parcial", the name
//   ending in ".mdb.ZL" or ".mdb");
// - the close-time outcome kept for a company's next start is written
//   beside its name in the program folder, and taken by a start under a
//   name of its own (".Mensaje_Backup<…>.txt.<pid>.<n>.nuevo" and
//   ".leido");
// - a cabinet is checked in ".verifica_XXXXXX", extracted into
//   ".extrae_XXXXXX" and a restore gathers its files in ".recuperar_XXXXXX",
//   each folder holding the file kWorkLifeFile, which no cabinet may hold.
// A name that would pass the longest file name (the engine's journal beside
// a compacted copy counted) has the name it is made for cut at the end of
// its stem, before the ending the sweep looks for (".cab.<pid>.<n>.part"…)
// and before the end of the stem its work keeps whole (a company's mark, an
// archive's date).
// Each carries its own sign of life while its work runs: a lock of an open
// file description on the file, or on kWorkLifeFile inside the folder, which
// the system drops when the work's process ends, killed or not. So a later
// work in the same folder (a backup folder may serve several companies and
// desks) tells a living work's temporaries from a dead one's by taking that
// lock, never waiting.
#pragma once
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace pellavo {

// The file inside a work's temporary folder that carries its sign of life;
// only the program writes it, so it also tells the folder is the program's.
// No file of a cabinet may take its name.
inline constexpr char kWorkLifeFile[] = ".trabajo_en_curso";

// The compacted copy of a compaction whose folder's path leaves the engine
// no room for the copy's usual name: short and fixed, as "BD_TMP.mdb" is, so
// one compaction at a time uses it in a folder.
inline constexpr char kShortCompactedCopy[] = ".BD_TMP";
// The same for a restore whose folder's path leaves the engine no room to
// check a database inside its work folder: the database is checked in this
// file beside it, one restore at a time in a folder.
inline constexpr char kShortRestoreCheck[] = ".BD_REC";

// The kinds of temporary files, each named after the file it becomes or
// comes from.
enum class WorkTemporary {
    CabinetPart,    // a cabinet being written
    CompactedCopy,  // a compacted copy of a database
    ArchivePart,    // an archive of a space release, or a database taken out of one
    DatabaseCopy,   // a database copied at its last committed state (a safety copy, or for a cabinet or an archive)
    KeptOutcome,    // a company's close-time outcome being kept for its next start
    TakenOutcome,   // a company's kept outcome being taken by a start
};

// A fresh name for a temporary of the kind, in the folder, for the file
// named `forName` (its file name is used): unique to this process and call,
// and one the sweep recognises (".cab", ".mdb" or ".mdb.ZL" is added to the
// name when it lacks it), cut to the longest file name (see above) and, when
// pathMost is not 0, so that the whole path takes at most pathMost bytes.
// Where the name must be cut, the last keptEnd characters of its stem (the
// name without its extension) stay whole: the cut falls before them.
// Empty when not even one letter of the name it is made for fits.
QString workTemporaryPath(WorkTemporary kind, const QString& folder, const QString& forName, qsizetype pathMost = 0,
                          qsizetype keptEnd = 0);

// A temporary file of a work, made new and held for as long as the object
// lives (the file itself is the work's to remove or rename).
class WorkFile {
public:
    WorkFile() = default;
    ~WorkFile();
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    // Makes the file at path, which must not exist, and holds it. False
    // when it could not be made, or when a later work took it for a dead
    // one's before it was held (another name is then to be tried). Where
    // the file system refuses byte locks the file is made all the same,
    // without a sign of life: it is then judged by its age. Made readable
    // by its user alone (it may hold a company, whose own permissions the
    // work gives it once complete), or with `mode` less the umask.
    bool create(const QString& path, int mode = 0600);
    // Makes and holds a temporary of the kind under a fresh name
    // (workTemporaryPath), trying a few. False, with errno telling why the
    // last try failed (ENAMETOOLONG: no name fits), when none could be made.
    bool createFresh(WorkTemporary kind, const QString& folder, const QString& forName, qsizetype pathMost = 0,
                     qsizetype keptEnd = 0);
    // Holds the file at path, which must exist (made by another work, to be
    // renamed to a temporary's name while held). False when it is not there
    // or another work holds it.
    bool hold(const QString& path);
    // The path of the file made; empty before.
    const QString& path() const { return m_path; }
    // A descriptor of the file, open for reading and writing; -1 when none.
    int descriptor() const { return m_fd; }
    // Lets go of it: the work is over, or the file has become another
    // (renamed into its final place).
    void release();

private:
    int m_fd = -1;
    QString m_path;
};

// Why a work could not make its short fixed temporary at path
// (kShortCompactedCopy, kShortRestoreCheck) because a file has that name:
// what is known of it and when it goes (another work of this PC holds it;
// no work of this PC does, in a folder copied between PCs or without locks,
// and the day it is kept; or it could not be removed). `work` names the
// work ("compactación"), `doing` what it does ("compactando"). Lower case,
// for a sentence's brackets.
QString takenShortFileText(const QString& path, const QString& work, const QString& doing);

// The permission bits of a new file of the program's that holds no
// company of another: read and write for all, less the process's umask.
int newFileMode();

// Gives the file at from the name `to` in one step unless a file already
// has that name (false, errno EEXIST); false with errno set when it cannot.
bool renameNoReplace(const QString& from, const QString& to);

// Copies the file at from into the new, empty file that fd has open (a
// work file), flushed to disk. False with error set (Spanish words) when it
// cannot be read or written.
bool copyIntoWorkFile(const QString& from, int fd, QString* error);

// The kinds of temporary folders.
enum class WorkFolderKind {
    Check,    // ".verifica_": a cabinet written, extracted to be compared
    Extract,  // ".extrae_": a cabinet being extracted
    Restore,  // ".recuperar_": a restore gathering its files
};

// A temporary folder of a work in the parent folder, with its sign of life,
// removed with everything in it when the object goes.
class WorkFolder {
public:
    WorkFolder(const QString& parent, WorkFolderKind kind);
    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    WorkFile m_life;  // declared first: let go of after the folder is gone
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// Removes from the folder (not below it) what works that are gone left
// there: each temporary of the names above (the program's own endings in
// small letters, the extensions of the files they are made for, which are
// the user's, in any case) whose lock it takes without
// waiting. Where the file system refuses byte locks, and in a folder copied
// between PCs ("Dropbox", "Google Drive"), where another PC's living work
// holds no lock this PC can see, only those older than a day. A folder is
// the program's only when it holds kWorkLifeFile: one without it stays (a
// folder holding only the sign of life still being named, as a work makes
// it, goes once it is older than a day). Any other file, "BD_TMP.mdb" and
// other programs' files of like names among them, stays.
void removeDeadWorkLeftovers(const QString& folder);

// For a temporary file of a work (one of the names above) that no work of
// this PC holds, left where the sweep keeps it for a day (a folder copied
// between PCs, or a file system without byte locks): when the sweep may
// remove it, a day after its last change. Invalid when a work of this PC
// holds it, or it is not there.
QDateTime leftoverGoesAt(const QString& path);

}  // namespace pellavo

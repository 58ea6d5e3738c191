// Compaction of a local company database (a SQLite file): a compacted copy is
// written to a temporary file, checked, and put in the place of the database
// without the database ever being deleted first.
#pragma once
#include <QtCore/QString>
#include <functional>

struct sqlite3;

namespace pellavo::db {

enum class CompactionOutcome {
    Ok,
    Missing,          // no database file at the path
    HeldElsewhere,    // another running copy of the program keeps its lock file
    OpenHere,         // open on Conexion_Principal or Conexion_Secundaria: close it first
    FolderMissing,    // the folder for the temporary file does not exist, or its path is too long for it
    NotADatabase,     // the file cannot be read as a database, or is busy
    CompactFailed,    // the compacted copy could not be written
    IntegrityFailed,  // the compacted copy failed its integrity check
    PlaceFailed,      // the copy beside the database could not be written
    ReplaceFailed,    // the copy could not be renamed over the database
    ReopenFailed,     // (login::compactPrincipalDatabase) the database could not be opened again
};

struct CompactionResult {
    CompactionOutcome outcome = CompactionOutcome::Ok;
    // Spanish text for the user; empty when all went well.
    QString message;
    // HeldElsewhere: which desk held it back and how to free it.
    QString heldBy;
    // The folder the compaction's copy went to (the program folder when the
    // caller gave none), and the copy: "BD_TMP.mdb" there when it was kept,
    // otherwise the copy of this compaction's own name, gone by the end.
    QString folder;
    QString temporaryPath;
    // What lay beside the database or the kept copy and was set aside
    // (db::placeDatabase), in Spanish; empty when nothing.
    QString notice;
    qint64 sizeBefore = 0;
    qint64 sizeAfter = 0;
    bool ok() const { return outcome == CompactionOutcome::Ok; }
};

// Name under which the compacted copy stays in the folder given to
// compactDatabase, when it is kept.
inline constexpr char kCompactionTempFile[] = "BD_TMP.mdb";

// Compacts the database file at databasePath:
// 1. "VACUUM INTO" a copy of this compaction's own name in the folder (an
//    empty folder means the program folder), held by its sign of life
//    (WorkFile) while the work runs, so that another compaction in the same
//    folder (another company's, another desk's) never touches it; its name
//    cut to what the engine takes in that folder, or, where the folder's
//    path leaves no room for it, kShortCompactedCopy, which one compaction
//    at a time holds (another is refused meanwhile, saying so);
// 2. "PRAGMA integrity_check" on that very copy, then flushed to disk;
// 3. that copy put in place of the database (db::placeDatabase, with the
//    database's permissions) when it is not kept and lies on the database's
//    file system; otherwise a copy of it of its own name written beside the
//    database, flushed, and put in place (one atomic step on the database's
//    own file system, wherever the folder is);
// 4. when keepTemporary (the default), the checked copy, identical to the
//    database now in place, put at folder + "/BD_TMP.mdb" with the
//    database's permissions, replacing an earlier one whole once what a desk
//    that opened that one left beside it went into it. Nothing reads that
//    file; a compaction never removes it.
// A database another program left in WAL mode first has the commits of its
// "-wal" written into it and goes back to a rollback journal (refused while
// that program keeps it open), so nothing of it stays beside the new file.
// While it runs, other writers are held off by a write lock on the database.
// The whole run is a work on the database's lock file (LockFileWork): no
// desk opens the database meanwhile, and a desk that came in anyway (one
// that does not look at the work byte) keeps the database as it was, since
// the lock file is read again just before the rename.
// Refused, touching nothing, when another desk has the database open (its
// line in the lock file; this process's own does not count) or when
// Conexion_Principal or Conexion_Secundaria has it open: that connection
// would go on with the replaced file, so its owner closes it and opens it
// again (login::compactPrincipalDatabase does so for the main connection).
// Other connections this process keeps on the file are the caller's to close.
// Every failure leaves the database as it was and removes this
// compaction's copies, saying why. Never raises; no process is ended.
CompactionResult compactDatabase(const QString& databasePath, const QString& folder = {},
                                 bool keepTemporary = true);

// A read transaction on a database file, held while the object lives: the
// database at its last committed state for as long as it is copied (a
// cabinet, an archive, a safety copy). A hot journal left by a desk that
// stopped part-way is rolled back first, as any reader does. With a
// rollback journal no connection (of any process) commits into the file
// meanwhile, and its bytes are the database. A file another program put in
// WAL mode keeps its last commits in its "-wal": writers go on committing
// there, and the copy is taken from the hold's own snapshot (copyTo), never
// from the file's bytes. A file that is not a database is not held: nothing
// commits into it.
class DatabaseReadHold {
public:
    explicit DatabaseReadHold(const QString& path);
    ~DatabaseReadHold();
    DatabaseReadHold(const DatabaseReadHold&) = delete;
    DatabaseReadHold& operator=(const DatabaseReadHold&) = delete;
    // Empty when held (or no database); else why it could not be (another
    // desk kept writing past the wait, an unreadable file or journal).
    const QString& error() const { return m_error; }
    // Whether the file is in WAL mode: its bytes alone lack its last commits.
    bool wal() const { return m_wal; }
    // Writes the database as held into the new, empty file at target, which
    // fd has open, flushed to disk: the file's bytes, or in WAL mode the
    // hold's snapshot through the engine's backup (the copy then with a
    // rollback journal, as every file of the program's). False with error
    // set.
    bool copyTo(const QString& target, int fd, QString* error) const;

private:
    sqlite3* m_db = nullptr;
    int m_fd = -1;
    bool m_wal = false;
    QString m_path;
    QString m_error;
};

// For tests: called by DatabaseReadHold once its connection is open and a
// checkpoint tried, before its read transaction begins.
std::function<void()>& readHoldStepHook();

// For tests: called before each step (Keep: the checked copy about to take
// the name "BD_TMP.mdb", once the database is in place); an exception thrown
// from it fails that step as the step's own failure would (at Keep, the copy
// is then not kept).
enum class CompactionStep { Compact, Check, Place, Replace, Keep };
std::function<void(CompactionStep)>& compactionStepHook();

}  // namespace pellavo::db

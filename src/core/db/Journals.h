// The files the engine keeps beside a database file ("-journal", "-wal",
// "-shm") when a file is put in place, copied or made where one may lie.
// A journal left by a desk that stopped part-way holds the undo of its
// unfinished transaction, and the next opening of a file of that name plays
// it back into whatever file then has the name: it must meet only the file
// it was written for. A "-wal" holds the last commits of a file another
// program put in WAL mode, until they are written into the file: they are
// the file's, never an unfinished transaction.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

namespace pellavo::db {

// The endings of the files the engine may keep beside a database.
QStringList journalEndings();

// The files of those endings that lie beside the database (whole paths).
QStringList journalsBeside(const QString& database);

// What the rollback journal beside a database is.
enum class JournalState {
    None,        // no journal
    Cold,        // empty, or its header still zeroes: nothing to play back
    Hot,         // a header written: the next opening plays it back
    Unreadable,  // there, but this desk may not read it (another system user's)
};
JournalState journalState(const QString& database);

// Whether the rollback journal beside the database would be played back by
// the next opening, or may be: it is there and not cold. One this desk
// cannot read counts, as the engine takes it.
bool hotJournalBeside(const QString& database);

// When the journal beside the database cannot be read by this desk: the
// sentence that names it, its owner and what to do. Empty otherwise.
QString unreadableJournalText(const QString& database);

// Brings the database file at path to its last committed state: it is
// opened through the engine and its write lock taken, which plays a hot
// journal back into it, and a file in WAL mode has the commits of its
// "-wal" written into it and goes back to a rollback journal (the "-wal"
// and "-shm" then go); closed again, no connection of any process had it
// open. A file that is no database counts as settled (nothing plays into
// it).
struct Settled {
    bool ok = true;
    bool busy = false;  // another connection kept its lock past the wait, or keeps it open in WAL mode
    QString error;      // why not (a read-only file or folder, a lock, an unreadable journal, an I/O error)
};
Settled settleDatabase(const QString& path);

// The name under which a file beside the database is set aside:
// "<database's name><ending>.apartado_<stamp>", the database's name cut at
// its end where the whole would pass the longest file name. It ends in none
// of the endings, so no database takes it for its own.
QString asideName(const QString& database, const QString& ending, const QString& stamp);

// Every file of journalsBeside(database) renamed to its asideName in the
// same folder (a number added while that name is taken). The Spanish
// sentence that says so, each file called what it is, empty when there was
// none. error gets why one could not be moved (it then still lies there).
// The caller makes sure none of them still belongs to the file at database
// (settleDatabase, or no file there).
QString setJournalsAside(const QString& database, QString* error);

// How placeDatabase puts a file in place.
struct PlaceOptions {
    // False: refused (EEXIST) when a file already has the name.
    bool replace = true;
    // The caller keeps the old file's write lock and has played its journal
    // back already (as any reader does): whatever still lies beside it is
    // dead and only set aside.
    bool oldSettled = false;
    // Permission bits the file takes before it takes the name; -1: those of
    // the file it replaces, or its own when it replaces none.
    int mode = -1;
};

struct Placed {
    bool ok = false;
    bool busy = false;  // another connection keeps the file it would replace
    QString notice;     // what was set aside beside the name, in Spanish; empty when nothing
    QString error;      // why not; the file then stays where it was, and the name as it was
};

// The one way a database file is put at a path (a compacted copy, a
// restored file, a database taken out of an archive, a new company, a kept
// copy): `from`, a complete and closed file of the caller's own with
// nothing beside it, on the same file system as `to`, takes the name `to`
// in one rename. First, what lies beside `to` is played back where it
// belongs (into the file it replaces: settleDatabase) and whatever is then
// left, belonging to no file, set aside (setJournalsAside): no journal,
// "-wal" or "-shm" of the old file is ever left beside the placed one.
// Refused, nothing changed, while another connection keeps the old file.
Placed placeDatabase(const QString& from, const QString& to, const PlaceOptions& options = {});

// The safety copies a restore keeps of a file it replaces:
// "<name>.antes_de_recuperar_<stamp>", cut as asideName is.
inline constexpr char kSafetyCopyMark[] = ".antes_de_recuperar_";

// Where a restore was cut after the old file left its name for its safety
// copy and before its journal followed it: the journal lies beside a name
// that has no file, and the newest safety copy of that name made since the
// journal was last written has none. That safety copy's path; empty when
// the journal is not such a one.
QString cutRestoreSafetyCopy(const QString& database);

// For a database file that is not at its path: what a restore cut at its
// last steps left there, and where the safety copy is (the journal beside
// the missing file, whose safety copy cutRestoreSafetyCopy finds; or the
// newest safety copy of the name, kept with its journal, when the new file
// never came in). Empty when nothing tells of such a cut.
QString cutRestoreText(const QString& database);

// For tests: called by placeDatabase with the name a file is to take,
// after what lay beside it was dealt with, just before the rename; an exception thrown from it fails the
// placement there (nothing placed).
std::function<void(const QString& to)>& placeDatabaseHook();

}  // namespace pellavo::db

// What SQLite's errors say to the user. Another desk's lock on the file is
// said in the program's words only: the engine's own ("database is locked")
// tell the user nothing more.
#pragma once
#include <QtCore/QString>

struct sqlite3;

namespace pellavo::db {

// The message of a statement that another desk's lock kept out.
QString sqliteBusyText();

// The message of a save on a database file that another desk replaced (a
// compaction or a restore put another file in its place) while this
// connection had it open.
QString sqliteReplacedFileText();

// The last error of db as words to put in a message: another desk's lock in
// Spanish, anything else as the engine says it.
QString sqliteErrorWords(sqlite3* db);

}  // namespace pellavo::db

// Crash injection for saves: a child desk stopped with SIGKILL inside its
// write transaction, and what the parent looks at afterwards.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>

#include "core/db/Connection.h"

namespace pellavo::test {

// The point a crash child stops at: the n-th statement that changes rows
// inside a transaction (n >= 1), or just before the outermost commit (n == 0).
// It writes kKilledLine on its error output, then raises SIGKILL on itself.
void killAtSeam(int n);
inline constexpr const char* kKilledLine = "desk killed inside the save";

// Runs body in this process and counts the statements that changed rows
// inside transactions (the points killAtSeam can stop at).
int countSeamWrites(const std::function<void()>& body);

// The points worth a child each for a save with `writes` writes: the first,
// the middle and the last write, and the commit (without repeats).
QList<int> seamPoints(int writes);

// Every row of each table, as text, in a stable order: two snapshots are equal
// exactly when the tables hold the same rows.
using Snapshot = std::map<QString, QStringList>;
Snapshot snapshot(db::Connection& conn, const QStringList& tables);

// "ok" when SQLite finds the file sound (PRAGMA integrity_check); on MariaDB
// CHECK TABLE over the tables, "ok" when every one reports OK.
QString integrity(db::Connection& conn, const QStringList& tables);

}  // namespace pellavo::test

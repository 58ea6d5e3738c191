// Copy of whole tables from one local company database (the origin) into
// another (the destination): the ticked tables of the destination are
// emptied and filled with the origin's rows, all in one transaction.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/db/Compaction.h"

namespace pellavo::users {

// The tables of a database file that may be copied, in the order the file
// lists them: every table of the engine's catalogue but its own (sqlite_…)
// and those whose name holds "MSys" (exact case). The file is opened read-only.
// Raises VbError (provider error) with a Spanish message when the file is
// missing or no database.
QStringList copyableTables(const QString& path);

// Whether two paths name one file (same device and inode), whatever their
// spelling; false when either is missing.
bool sameDatabaseFile(const QString& a, const QString& b);

enum class TableCopyOutcome {
    Copied,           // committed (rows may be 0); see compaction for the compaction after it
    SameDatabase,     // origin and destination are one file
    NotADatabase,     // origin or destination missing or no database
    VersionMismatch,  // their Version rows differ
    MissingTable,     // a ticked table the destination lacks
    FewerColumns,     // a ticked table with fewer columns in the destination
    Failed,           // the engine refused a statement or the commit: rolled back
};

struct TableCopyResult {
    TableCopyOutcome outcome = TableCopyOutcome::Copied;
    qint64 rows = 0;  // rows copied over all tables
    // The text to show: the count on success (a note about the compaction
    // when that failed), otherwise why nothing was changed.
    QString message;
    bool compacted = false;
    db::CompactionResult compaction;
    bool ok() const { return outcome == TableCopyOutcome::Copied; }
};

// The copy. Refused, before anything is written, when both paths name one
// file, when either is no database, when the two Version rows differ, or
// when the destination lacks a table or has fewer columns in one. Then, in
// one transaction on the destination, with the origin attached read-only:
// for each table in the given order "DELETE FROM" it and one
// "INSERT … SELECT" of every origin row, column k of the origin into column
// k of the destination (the destination's further columns take their
// defaults); foreign keys are checked at the commit. Any failure rolls the
// whole copy back. After the commit the destination is compacted (its
// temporary file in the destination's own folder, not kept) unless no table
// was given.
TableCopyResult copyTables(const QString& originPath, const QString& destinationPath, const QStringList& tables);

}  // namespace pellavo::users

// Work of the maintenance screen without the screen: cabinet names and size
// texts, its settings file, the manual backup, the mail and the restore.
#pragma once
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

#include "settings/Backup.h"

namespace pellavo::settings {

// companyFileName("BD_" + ddd + "_" + d + "_" + m + "_" + yyyy + "_" + HH +
// "_" + mm, company, ".cab") (Spanish day name; no leading zeros for day
// and month): two companies that back up in the same minute into one
// folder each get a cabinet of their own; the same company in the same
// minute gets the same name. Without a company (none open yet) the name
// ends with the minutes.
QString maintenanceCabinetName(const QDateTime& when, const QString& company);

// The size of a file as the screen shows it: over 1,000,000 bytes in
// MBytes, over 1,000 in KBytes (divisor 1024), else Bytes; a whole number
// with the locale's thousands separator, nothing for zero.
QString sizeText(qint64 bytes);

// Seteos_Mantenimiento.ini in the program folder: three lines.
struct MaintenanceSettings {
    QString cabinetToRestore;  // line 1
    QString extractFolder;     // line 2
    QString backupPath;        // line 3
};
inline constexpr char kMaintenanceSettingsFile[] = "Seteos_Mantenimiento.ini";
// A missing file is created empty. A line that cannot be a path (control
// characters, undecodable bytes, longer than 4096 characters) reads as
// empty; missing lines read as empty; lines after the third are ignored.
MaintenanceSettings readMaintenanceSettings();
// Rewrites the file (temporary file, then rename). Raises VbError.
void writeMaintenanceSettings(const MaintenanceSettings& settings);

// The folder part of a path: up to and including its last "/" or "\"
// ("" when there is none).
QString folderPart(const QString& path);

// Every *.mdb file of the folder, sorted by name (bare names).
QStringList databaseFiles(const QString& folder);

// The manual backup: the files into one cabinet (written, read back and
// compared, then renamed into place). Sizes before and after. Raises VbError.
struct ManualBackup {
    qint64 totalSize = 0;
    qint64 cabinetSize = 0;
};
ManualBackup writeManualBackup(const QString& cabinetPath, const QStringList& files, const Progress& progress = {});

// Mailing the cabinet through xdg-email (subject "Backup Sistema Pellavo",
// body " ", the cabinet attached). 0 when the mail client took it; else the
// error number with its description.
struct MailOutcome {
    int number = 0;
    QString description;
};
MailOutcome sendBackupMail(const QString& cabinetPath);

// The restore: the named entries extracted into a temporary folder inside
// the target folder, each database among them checked (opens, integrity
// check, Version not newer than this program's), then each file put in
// place. Where the folder's path leaves the engine no room to check a
// database inside the temporary folder, it is checked in a copy in the short
// working file kShortRestoreCheck beside it; where not even that fits, the
// restore is refused before anything is extracted.
// An existing database is first brought to its last committed state (a
// transaction a desk left unfinished is undone, as any opening does; the
// commits a "-wal" holds are taken from the engine's snapshot) and a copy of
// it kept beside it as "<name>.antes_de_recuperar_<yyyymmdd_HHmmss>" (the
// name cut at its end where the whole would pass the longest file name),
// with its permissions. Where that cannot be done because its journal could
// not be played back (another process keeps a lock, or the journal is
// another user's and this desk may not read it), the file itself leaves its
// name for that of the safety copy, its journal follows it, renamed, as the
// copy's own ("…antes_de_recuperar_<stamp>-journal"), and the outcome says
// so; a restore cut in between is finished by the next one. A file in use
// by another program otherwise is not replaced. The restored file keeps the
// permissions of the one it replaces and goes in through
// db::placeDatabase: no journal of the old file stays beside it. A company
// file that is a link is restored into the file it leads to. Each database
// to replace is a work on its lock file (and on its real file's) until it is
// in place (no desk opens it meanwhile). Refused (VbError, nothing replaced)
// while another desk has a database to replace open (also one that came in
// during the extraction), or when a check fails; a refusal carries what the
// restore had to say of the files before it.
struct RestoreResult {
    QStringList kept;  // the safety copies
    QString notice;    // what the user is to know besides; empty when nothing
};
RestoreResult restoreFromCabinet(const QString& cabinetPath, const QStringList& names, const QString& targetFolder,
                                 const Progress& progress = {});
// For tests: called by the restore once the files are extracted and
// checked, before it looks at the lock files again and puts them in place.
std::function<void()>& restoreStepHook();
// For tests: called where a database whose journal could not be played back
// has left its name for its safety copy (OldFileLeft) and where its journal
// has followed it (JournalFollowed); an exception thrown there stands for a
// desk killed at that point.
enum class RestoreCut { OldFileLeft, JournalFollowed };
std::function<void(RestoreCut)>& restoreCutHook();

}  // namespace pellavo::settings

// Backups of the company database in Microsoft Cabinet files (MSZIP), the
// backup on command and the shut-down's outcome kept for the next start.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

class QWidget;

namespace pellavo::settings {

// Percentage done (0 to 100) while a cabinet is written or extracted.
using Progress = std::function<void(int percent)>;

// Error number of a file that is no readable cabinet, or holds a name that
// would extract outside the chosen folder.
inline constexpr int kDamagedCabinet = 31037;

// Error number of a cabinet whose files would expand past the bound below.
inline constexpr int kCabinetTooLarge = 31038;

// Bytes the files taken out of one cabinet may add up to (their sizes as
// the cabinet states them, which is what extracting writes). Far above any
// company database; a cabinet past it is refused before anything is written.
inline constexpr qint64 kDefaultCabinetExtractLimit = qint64(8) * 1024 * 1024 * 1024;
// The bound in force (tests set a small one).
qint64& cabinetExtractLimit();

struct CabEntry {
    QString name;      // the stored name, a bare file name
    qint64 size = 0;   // bytes once extracted
};

// Where an entry of a cabinet goes when it is extracted or restored into the
// folder: the folder's path joined with the name, or empty when the name is
// refused (empty, "." or "..", a folder part with "/" or "\\", a drive
// ":", or a control character), so that no name leads outside the folder.
QString cabinetEntryPath(const QString& folder, const QString& name);

// How the files of the company whose database file is `company` are told
// apart from every other company's in a folder they share (backups, kept
// messages): the name of the company's folder + "_" + eight letters and
// digits of the file's path, as this PC reaches it. Companies whose files
// share a name, or whose folders do, get marks of their own. Empty for an
// empty path.
QString companyFileMark(const QString& company);

// A file name of the company: head + "_" + companyFileMark(company) + tail
// (head + tail for an empty path). Where that would pass the longest file
// name, the name of the company's folder is cut at its end (fitName), so the
// start of the company's name, whatever head and tail carry (a date, an
// ending) and the mark are kept; a name that fits is left as it is. The name
// depends on nothing else.
QString companyFileName(const QString& head, const QString& company, const QString& tail);

// How many characters at the end of the stem of the file name (its name
// without the extension) are the mark companyFileName put there ("_" and
// eight hexadecimal digits); 0 when it ends in none. A temporary named after
// the file keeps them whole.
qsizetype companyMarkEnd(const QString& name);

// The day's cabinet of the company whose database file is `company`:
// companyFileName("BackUp_" + d + "-" + m + "-" + yyyy, company, ".cab") in
// the folder (no leading zeros). Every company's cabinet of the day has a
// name of its own, even when their files share a name and the backup folder
// serves them all; a second backup of the company on the same day writes to
// the same name.
QString backupCabinetPath(const QString& folder, const QDate& day, const QString& company);

// Writes the files into one cabinet, each under its file name. The cabinet
// is written beside its final name, read back and compared with the files
// (size and checksum), and only then renamed into place, so an earlier
// cabinet of that name stays whole when anything fails. A read transaction
// is held on each database among the files meanwhile (db::DatabaseReadHold),
// so that nothing is committed into a file half copied. Raises VbError.
void writeCabinet(const QString& cabinetPath, const QStringList& files, const Progress& progress = {});

// For tests: called inside writeCabinet as each entry starts to be written
// into the cabinet beside its name (Write), before that cabinet is read back
// (Check), once it is extracted for the comparison (Verify) and before it is
// renamed into place (Replace). It must not throw: Write is reached from
// inside the cabinet library.
enum class CabinetStep { Write, Check, Verify, Replace };
std::function<void(CabinetStep)>& cabinetStepHook();

// The files a cabinet holds, in cabinet order. Raises VbError for a file
// that is not a readable cabinet, or one holding a name with a folder part,
// "..", or a root (a cabinet that could write outside the chosen folder).
QList<CabEntry> listCabinet(const QString& cabinetPath);

// Extracts the named entries into the folder (which must exist), under
// their stored names, replacing files of those names. Raises VbError;
// kCabinetTooLarge, with nothing written, when the entries together expand
// past cabinetExtractLimit().
void extractCabinet(const QString& cabinetPath, const QStringList& names, const QString& folder,
                    const Progress& progress = {});

// The backup folder: the given one, or the program folder when empty.
QString backupFolder(const QString& folder);

// Why the close may not back the company up: the open file is, by its real
// path, the copy the compaction after the backup writes into the backup
// folder (folder; empty, the program folder), "BD_TMP.mdb" or the short
// ".BD_TMP", which that compaction would replace. The kept outcome's text
// (a failed backup, and why); empty when it is another file, whatever its
// name.
QString closingBackupRefusal(const QString& company, const QString& folder);

// Writes the current database (Ruta_Base, closed) into today's backup
// cabinet of the folder (empty: the program folder, which the variable then
// receives), as a work on its lock file (no other desk at work on the
// company, none let in meanwhile). Sets and returns Resultado_Backup: "ok" or
// "err". No message; backupHoldBack() says why it failed.
QString Comprimir_Backup(QString& folder);

// Why the last backup (Comprimir_Backup), or the compaction after it, failed:
// when another desk's line in the lock file held it back, which desk and
// how to free it; otherwise the failure's own words. The backup's reason
// comes first: a compaction adds its own only when the backup gave none,
// and what a compaction that ran set aside beside the company or its kept
// copy. Empty when neither failed nor set anything aside. Comprimir_Backup
// clears it.
QString& backupHoldBack();
// A text of the backup's outcome, followed by that reason on a line of its
// own when there is one.
QString withHoldBack(const QString& text);

// The four outcome texts of a backup followed by a compaction.
QString compactionOutcome(bool compacted, bool backupOk);

// How the backup closes and reopens the main connection; the shell puts the
// login's opener in (lock file included). Defaults: the connection closed;
// a reopening raises VbError 5 (no company file is opened but by the login).
struct MainConnection {
    std::function<void()> close;
    std::function<void()> reopen;
};
MainConnection& mainConnectionHooks();

// The compaction the backup runs after the cabinet (folder as above). Unset:
// the compaction counts as failed.
std::function<bool(QString& folder)>& compactionHook();

// The backup on command: next-backup folder, cabinet, compaction unless
// No_Reparar, outcome texts, connection reopened on every path, next due
// date stored after a good cabinet. All of it one work on the company's lock
// file, so this desk keeps its line while its connection is closed. On a
// server ("Mysql") it is refused with a message and the server connection is
// kept.
void Realizar_Backup(QWidget* parent = nullptr);

// The outcome of the company's close-time backup, kept for the company's
// next start in a file of the program folder named for it:
// companyFileName("Mensaje_Backup", company, ".txt"). Every company and desk
// of the PC (and PCs that share the program folder) writes there, each
// company only its own file, whole or not at all: written beside it, then
// renamed over it. Nothing for an empty message.
void keepShutdownMessage(const QString& company, const QString& message);
// For tests: called by keepShutdownMessage once the file it writes is open,
// before the outcome is written into it.
std::function<void()>& shutdownMessageWriteHook();
// The outcome kept for the company (empty when none), taken once: two
// starts of the company never both show it, and an outcome kept meanwhile
// stays for the next start. The file of one name that every company once
// shared ("Mensaje_Backup.txt") cannot tell whose outcome it holds: it is
// removed unread.
QString takeShutdownMessage(const QString& company);
// For tests: the file the company's outcome is kept in.
QString shutdownMessagePath(const QString& company);

}  // namespace pellavo::settings

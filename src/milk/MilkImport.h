// Milkings from the herd-management programs' CSV exports: a file the user
// picks (LeerDatos_CSV) and every new file of the export folder
// (Abrir_Sincro, one file at a time through LeerDatos_CSV_Sincro). Each file
// becomes one milking, one line for every herd that has an import code
// (rodeos.consumo), stored in one transaction; a file that cannot be read or
// holds a bad line stores nothing. The milkings are queued "AGREGAR" for the
// cloud; nothing here synchronises. These functions show no message of
// their own: they return what the screen shows (the head counts that follow
// a folder scan report themselves).
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <vector>

#include "core/vb/ErrorMessages.h"
#include "milk/MilkCsv.h"

class QWidget;

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class WaitFrame;
}

namespace pellavo::milk {

// The company's settings of the herd-software exports.
struct HerdFileSettings {
    QString kind;    // "dairy" or "delpro"
    QString folder;  // the export folder
    QString stem;    // the start of the export files' names
    QString fieldDelimiter = QStringLiteral(",");
    QString decimalDelimiter = QStringLiteral(".");
    bool updateHeads = false;  // herd head counts follow the imported milkings
};
// Tipo_Delpo, Ruta_Delpo, Archivo_Delpo, Delimitador_Campo,
// Delimitador_Decimal and Actualizar_Cabezas_Delpo.
HerdFileSettings herdFileSettings();

inline const QString kShiftDairyComp = QStringLiteral("Dairycomp");
inline const QString kShiftDelPro = QStringLiteral("Delpro");
// The user of the milkings the folder import stores.
inline const QString kFolderImportUser = QStringLiteral("Dorvane");

// One herd's line of an imported milking.
struct HerdFigures {
    QString herdId;
    double heads = 0;
    double litres = 0;
};

// Stores a milking and its lines in the caller's transaction: the header
// queued "AGREGAR", the lines through one prepared insert (heads and litres
// as whole numbers, halves to even), and the totals, each added herd by herd
// and rounded to a whole number after each herd, halves to even. Returns
// the new milking's id.
qint64 storeImportedMilking(db::Connection& conn, const QDate& date, const QString& user, const QString& shift,
                           const std::vector<HerdFigures>& lines);

// ---- a picked file

// The picked file's rules: DairyComp when the kind is "dairy" (exactly),
// DelPro for any other value. Fields 1 (code), 3 (heads) and 4 (litres).
ExportRules pickedFileRules(const HerdFileSettings& settings);

// Every herd with an import code, with the sums of every row carrying one of
// its codes. A code list ("12,15") is cut at its commas, whatever the
// file's field delimiter, the last code trimmed; codes match as exact text.
std::vector<HerdFigures> sumByHerd(db::Connection& conn, const std::vector<ExportRow>& rows);

struct CsvImport {
    bool stored = false;
    qint64 id = 0;
    QDate date;
    QString shift;
    QString message;  // why nothing was stored
};
// Reads the picked file and stores its milking, user as the milking's
// user. The DairyComp date is the file's last-modification date; the
// DelPro date comes from the file's name. Database errors are raised, with
// nothing stored.
CsvImport LeerDatos_CSV(db::Connection& conn, const QString& path, const HerdFileSettings& settings,
                        const QString& user);

// ---- the export folder

// The folder file's rules: DairyComp rows are code, -, heads and litres per
// head; DelPro rows are code, -, heads, litres, - and pit-ration kilograms,
// after one line of heading, or two when the name's date follows a "-".
ExportRules folderFileRules(ExportKind kind, const HerdFileSettings& settings, bool dateAfterDash);

// Every herd with an import code, with the first row carrying each of its
// codes ("12,15" cut at ",", each code trimmed; exact text); the herd's id
// is written into the rows it takes.
std::vector<HerdFigures> takeByHerd(db::Connection& conn, std::vector<ExportRow>& rows);

// The steps of the folder import that other parts of the screen do.
struct FolderImportSteps {
    // The parlour-pit ration of the file just stored, run inside the
    // file's transaction under a savepoint of its own; its rows tell each
    // herd's heads and pit kilograms. Returns a warning to show, empty for
    // none. A raised error is logged, shown, and the milking still stored.
    // Empty: no pit trip.
    std::function<QString(db::Connection&, const QDate&, const std::vector<ExportRow>&)> pitTrip;
    // The herds' head counts from the latest milking, after the scan when
    // the settings ask for it. Empty: skipped.
    std::function<void(db::Connection&)> headCounts;
    // Shows a file's pit-trip warning or failure once the file is committed
    // (the scan also lists them). Empty: only listed.
    std::function<void(const ErrorMessage&)> notice;
};
// The screen's steps: the pit trip of the latest prescription that holds
// the pit recipe, SincroCab (with the wait frame given) and message boxes.
FolderImportSteps folderImportSteps(ui::WaitFrame* frame = nullptr, QWidget* parent = nullptr);

enum class FileOutcome { Stored, Refused };
struct FileImport {
    FileOutcome outcome = FileOutcome::Refused;
    qint64 id = 0;
    QString message;  // the refusal
    std::vector<ErrorMessage> notices;  // the pit trip's warning or failure
};
// Reads one export file of the folder and, in the caller's transaction,
// stores its milking, makes its pit trip and writes the file's line in the
// event log (sucesos); a refused file gets a log line naming it and what is
// wrong. Database errors are raised.
FileImport LeerDatos_CSV_Sincro(db::Connection& conn, const QString& path, const QString& name,
                                const HerdFileSettings& settings, const FolderImportSteps& steps);

// The name a read file is given: "--leido--" + name (DelPro), or
// "--leido--" + the date and time stamp + " " + name (DairyComp). When it
// is taken, the first free "--leido--(n)" form.
QString readFileName(const QString& folder, const QString& name, ExportKind kind, const QDateTime& now);

struct FolderScan {
    enum class Outcome { Done, UnknownKind, MissingFolder, Stopped };
    Outcome outcome = Outcome::Done;
    // The box to show when the scan did not run to its end.
    QString message;
    QString title;
    bool critical = false;
    QStringList stored;   // files stored, by name
    QStringList refused;  // files refused or failed (named in the log)
    std::vector<ErrorMessage> notices;  // the files' pit-trip warnings and failures, in file order
};
inline const QString kUnknownExportKind =
    QStringLiteral("No se encontro la definicion de lectura de archivos externos");
QString missingExportFolder(const QString& folder);

// Scans the export folder: every file of the kind's pattern whose name does
// not hold "leido", in name order, is read, then renamed once its
// transaction has committed (a desk stopped before that leaves it unread,
// nothing of it stored). A file whose reading failed is renamed too, with
// the failure in the log. A folder where the file cannot be renamed leaves
// it as it was, unread, and ends the scan; a rename that fails after the
// commit ends the scan with the file stored and a message to take it away. After the last
// file the head counts are brought up to date when the settings ask.
FolderScan Abrir_Sincro(db::Connection& conn, const HerdFileSettings& settings,
                        const FolderImportSteps& steps = folderImportSteps());

}  // namespace pellavo::milk

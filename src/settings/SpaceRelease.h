// Space release: the company database archived whole as a zlib stream in
// "Respaldos", the release recorded in Liberaciones, the stock carried over
// into one recount voucher, the rows dated before the cut date deleted and
// the database compacted. And the other way: an archive opened as the
// database the program works on (backup mode).
//
//     ReleaseResult r = liberarEspacio(cut, [&](const QString& text) { LBL->setText(text); });
//     show r.message (r.ok says which icon)
//
// Only the local company database ("Acces"); on MySQL both are refused and
// the server connection is left alone.
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QTime>
#include <functional>
#include <optional>

#include "core/db/Compaction.h"
#include "core/db/Journals.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::settings {

inline constexpr char kArchiveFolder[] = "Respaldos";
inline constexpr char kArchiveSuffix[] = ".mdb.ZL";

inline const QString kReleaseMySqlRefused =
    QStringLiteral("La liberación de espacio y los backups archivados trabajan sobre la base de datos local. "
                   "Con la conexión a MySQL no están disponibles: la conexión al servidor sigue abierta.");

// What a whole file read or written through the archive format gives: its
// size and SHA-256.
struct FileDigest {
    qint64 size = 0;
    QByteArray sha256;
    bool operator==(const FileDigest&) const = default;
};

// The whole file at source as one zlib stream (level 9), written to a
// hidden temporary file of its own beside target, held while it is written
// (WorkLeftovers.h: what a killed release leaves there goes with the next
// archive written or opened in that folder), and given target's name when
// complete (an existing target is not replaced: false). digest gets the
// source's size and checksum as read. False with error set on any failure;
// nothing left at target then.
bool compressFile(const QString& source, const QString& target, FileDigest* digest, QString* error);
// Reads the zlib stream at source to its end; target empty = only checked,
// else written (a temporary file as above, renamed over target when
// complete).
// digest gets the size and checksum of what the stream holds. A truncated
// stream, data that is not zlib, or bytes after the stream's end fail.
// The database takes the archive's permissions and is put at target
// through db::placeDatabase; placement, when given, gets its outcome (busy:
// another desk keeps the earlier copy at target; notice: what was set aside).
bool inflateFile(const QString& source, const QString& target, FileDigest* digest, QString* error,
                 db::Placed* placement = nullptr);
// Size and checksum of a file; nothing when it cannot be read.
std::optional<FileDigest> digestOf(const QString& path);

// The archive's path: the database's folder + "Respaldos/Base_" + company +
// "_hasta_" + cut (dd-MM-yyyy) + "_" + HH + "_" + mm + ".mdb.ZL", with
// "_2", "_3" … before ".mdb.ZL" while that name is taken. The company's name
// is cut at its end where the file name would pass the longest one, or the
// database opened from the archive the engine's bound on a path (while one
// letter of it still fits that bound). Nothing, with
// error set, when the company name cannot be part of a file name (a path
// separator, a character Windows refuses, control characters, a name of
// dots) so that nothing is written outside "Respaldos".
std::optional<QString> archivePath(const QString& databasePath, const QString& company, const QDate& cut,
                                   const QTime& at, QString* error);

// Why a release of the database at databasePath for the cut date may not
// start: the company's name cannot be part of the archive's name, or the
// database taken out of the archive would pass the engine's bound on a path
// and could not be opened. Empty when it may. The release itself refuses
// the same before any work.
QString releaseRefusal(const QString& databasePath, const QString& company, const QDate& cut);

// The parts of the release other subsystems own, filled by the shell: the
// main connection's close and open (lock file included), the recount
// voucher (balances strictly before the cut date, dated on it; returns its
// id, 0 when every balance is 0; raises VbError, writing on conn inside the
// caller's transaction) and the compaction of the open company (closes,
// compacts, opens again).
struct ReleaseServices {
    std::function<void()> cerrar;
    std::function<void()> abrir;
    std::function<qint64(db::Connection& conn, const QDate& cut)> recuento;
    std::function<db::CompactionResult(const QString& folder)> compactar;
};
ReleaseServices& releaseServices();

// For tests: called once the first block of an archive, or of a database
// taken out of one, is written into its temporary file.
std::function<void()>& archiveWriteHook();

// For tests: called with the step's number before each delete (1..6) and
// with 0 before the recount; an exception thrown from it fails the release
// there.
std::function<void(int step)>& releaseStepHook();

// The release's transaction on conn: the Liberaciones row naming archive,
// the recount voucher and the deletes of the rows dated strictly before
// cut (with the loads, unloads and lines that hang on them). Raises VbError
// and then leaves nothing of it.
qint64 grabarLiberacion(db::Connection& conn, const QDate& cut, const QString& archive);

struct ReleaseResult {
    bool ok = false;
    QString message;    // for the user (success or the failure)
    QString archive;    // the verified archive (empty when none was kept)
    qint64 voucherId = 0;
    bool compacted = false;
};

// The release (see the top of the file) for rows dated strictly before cut,
// on the company database Ruta_Base, whether or not the program is in
// backup mode. Stops at the first failure: without a verified archive
// nothing is deleted; the Liberaciones row, the voucher and the deletes are
// one transaction (a failure removes the archive too). The main connection
// is open again on every path (on the database it was on before). progress
// gets the wait panel's texts.
ReleaseResult liberarEspacio(const QDate& cut, const std::function<void(const QString&)>& progress = {});

// Liberaciones, newest first: Id, Fecha, Ruta.
struct Liberacion {
    qint64 id = 0;
    QString fecha;
    QString ruta;
};
std::vector<Liberacion> cargarLiberaciones(db::Connection& conn);

// Where an archive's database is written when it is opened: the archive's
// path without its final ".ZL" (in any case), or with ".mdb" added where it
// has none. Nothing else of the path changes.
QString openedArchivePath(const QString& archive);

struct OpenArchiveResult {
    bool ok = false;
    QString message;
    QString database;  // the decompressed database (Ruta_Base_Temporal)
};
// Opens an archive: the database is decompressed beside it (the name without
// ".ZL"; an earlier copy there is replaced once the new one is complete; a
// journal left beside that earlier copy is first played back into it, or
// set aside where that cannot be done or it is gone, and the message says
// so; refused while another desk has that copy open),
// Conexion_Principal is opened on it and brought to the current schema, and
// Ruta_Base_Temporal names it (backup mode). A missing, truncated or
// non-zlib archive is refused with the connection kept as it was.
OpenArchiveResult abrirArchivo(const QString& archive);

class FrmTablero;
// The dialog's side ("Proceder", the list ReportBkp and its open buttons):
// questions, the wait panel and the outcome's message.
void CmdProceder_Click(FrmTablero& form);
void Cargar_liberaciones(FrmTablero& form);
// The open button of a row of ReportBkp; true when the program now works on
// the archive (the dialog is then closed).
bool ReportBkp_ItemButtonClick(FrmTablero& form, int row);

}  // namespace pellavo::settings

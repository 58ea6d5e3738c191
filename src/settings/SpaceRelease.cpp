#include "settings/SpaceRelease.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <zlib.h>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/Journals.h"
#include "core/db/SqliteErrors.h"
#include "core/schema/CompanyDatabase.h"
#include "core/settings/FileNameFit.h"
#include "core/settings/LockOwner.h"
#include "core/settings/SettingsFiles.h"
#include "core/settings/SystemErrors.h"
#include "core/settings/SystemPaths.h"
#include "core/settings/WorkLeftovers.h"
#include "core/vb/VbError.h"

namespace pellavo::settings {

namespace {

constexpr qint64 kChunk = 1 << 20;

QString fileError(const QString& what, const QString& path, const QString& why) {
    return what + QStringLiteral(" ") + QDir::toNativeSeparators(path) + QStringLiteral(": ") + why;
}

// Why a read or write of a file failed, in the system's terms and in
// Spanish: a full disk is said as such (the file's own account of it is
// "Unknown error").
QString ioWords(const QFile& file) {
    const int code = errno;
    return code ? systemErrorWords(code) : file.errorString();
}

// A write into the hidden file beside target that failed, said of target
// and its folder, with what to do (a full disk is said as such).
QString writeFailed(const QString& target, const QFile& out) {
    const int code = errno;
    return fileError(QStringLiteral("No se puede escribir"), target, ioWords(out)) + QStringLiteral(". ") +
           systemErrorAdvice(code);
}

// Makes the hidden file an archive, or a database taken out of one, is
// written into beside target (a name of its own, held while it is written:
// see WorkLeftovers.h), after removing what killed works left in that
// folder; the file open on out. The error text when it cannot.
bool beginPartial(const QString& target, WorkFile& partial, QFile& out, QString& error) {
    const QString folder = QFileInfo(target).absolutePath();
    removeDeadWorkLeftovers(folder);
    // An archive's date, and what follows it, stays whole in the name.
    const QString name = QFileInfo(target).fileName();
    const qsizetype date = name.lastIndexOf(QLatin1String("_hasta_"));
    const qsizetype extension = name.endsWith(QLatin1String(".mdb.ZL"), Qt::CaseInsensitive) ? 7
                                : name.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive)  ? 4
                                                                                              : 0;
    const qsizetype keptEnd = date > 0 ? name.size() - extension - date : 0;
    if (!partial.createFresh(WorkTemporary::ArchivePart, folder, target, 0, keptEnd)) {
        error = fileError(QStringLiteral("No se puede escribir en"), folder, systemErrorWords(errno));
        return false;
    }
    if (!out.open(partial.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        error = fileError(QStringLiteral("No se puede escribir"), target, ioWords(out));
        QFile::remove(partial.path());
        return false;
    }
    return true;
}

// Once the first block of a partial file is written.
void partialStarted(bool& started) {
    if (started) return;
    started = true;
    if (archiveWriteHook()) archiveWriteHook()();
}

void say(const std::function<void(const QString&)>& progress, const QString& text) {
    if (progress) progress(text);
}

QString vbText(const VbError& e, const QString& procedure) {
    return QStringLiteral("Error ") + QString::number(e.number()) + QStringLiteral(" (") + e.description() +
           QStringLiteral(") in procedure ") + procedure + QStringLiteral(" of Formulario FrmTablero");
}

bool isOpen() { return G().Conexion_Principal && G().Conexion_Principal->isOpen(); }

}  // namespace

bool compressFile(const QString& source, const QString& target, FileDigest* digest, QString* error) {
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (QFileInfo::exists(target)) return fail(fileError(QStringLiteral("Ya existe el archivo"), target, QStringLiteral("no se reemplaza")));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return fail(fileError(QStringLiteral("No se puede leer"), source, ioWords(in)));
    WorkFile partialLife;
    QFile out;
    QString error0;
    if (!beginPartial(target, partialLife, out, error0)) return fail(error0);
    const QString partial = partialLife.path();
    bool started = false;
    auto abandon = [&](const QString& text) {
        out.close();
        QFile::remove(partial);
        return fail(text);
    };

    z_stream zs{};
    if (deflateInit(&zs, 9) != Z_OK) return abandon(QStringLiteral("No se pudo iniciar la compresión."));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray inBuf(kChunk, Qt::Uninitialized), outBuf(kChunk, Qt::Uninitialized);
    qint64 total = 0;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 n = in.read(inBuf.data(), kChunk);
        if (n < 0) {
            deflateEnd(&zs);
            return abandon(fileError(QStringLiteral("No se puede leer"), source, ioWords(in)));
        }
        hash.addData(QByteArrayView(inBuf.constData(), n));
        total += n;
        flush = in.atEnd() || n == 0 ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = reinterpret_cast<Bytef*>(inBuf.data());
        zs.avail_in = uInt(n);
        do {
            zs.next_out = reinterpret_cast<Bytef*>(outBuf.data());
            zs.avail_out = uInt(kChunk);
            deflate(&zs, flush);
            const qint64 have = kChunk - zs.avail_out;
            if (have > 0 && out.write(outBuf.constData(), have) != have) {
                deflateEnd(&zs);
                return abandon(writeFailed(target, out));
            }
            if (have > 0) partialStarted(started);
        } while (zs.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&zs);
    in.close();
    if (!out.flush()) return abandon(writeFailed(target, out));
    out.close();
    // The archive holds the company: it takes its permissions.
    if (struct stat st {}; ::stat(QFile::encodeName(source).constData(), &st) != 0 ||
                           ::fchmod(partialLife.descriptor(), st.st_mode & 07777) != 0)
        return abandon(fileError(QStringLiteral("No se pueden dar permisos a"), partial, systemErrorWords(errno)));
    // Never over an archive that took the name meanwhile.
    if (!renameNoReplace(partial, target)) {
        const QString why = systemErrorWords(errno);
        QFile::remove(partial);
        return fail(fileError(QStringLiteral("No se pudo dar su nombre al archivo"), target, why));
    }
    if (digest) *digest = {total, hash.result()};
    return true;
}

bool inflateFile(const QString& source, const QString& target, FileDigest* digest, QString* error,
                 db::Placed* placement) {
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return fail(fileError(QStringLiteral("No se puede leer"), source, ioWords(in)));
    WorkFile partialLife;
    QFile out;
    if (!target.isEmpty()) {
        QString error0;
        if (!beginPartial(target, partialLife, out, error0)) return fail(error0);
    }
    const QString partial = partialLife.path();
    bool started = false;
    auto abandon = [&](const QString& text) {
        if (!partial.isEmpty()) {
            out.close();
            QFile::remove(partial);
        }
        return fail(text);
    };
    const QString damaged =
        QStringLiteral("El archivo ") + QDir::toNativeSeparators(source) + QStringLiteral(" no es un respaldo válido");

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return abandon(QStringLiteral("No se pudo iniciar la descompresión."));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray inBuf(kChunk, Qt::Uninitialized), outBuf(kChunk, Qt::Uninitialized);
    qint64 total = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        const qint64 n = in.read(inBuf.data(), kChunk);
        if (n < 0) {
            inflateEnd(&zs);
            return abandon(fileError(QStringLiteral("No se puede leer"), source, ioWords(in)));
        }
        if (n == 0) {
            inflateEnd(&zs);
            return abandon(damaged + QStringLiteral(" (está incompleto)."));
        }
        zs.next_in = reinterpret_cast<Bytef*>(inBuf.data());
        zs.avail_in = uInt(n);
        // Until the output buffer is left with room: then the input is used up.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(outBuf.data());
            zs.avail_out = uInt(kChunk);
            rc = inflate(&zs, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                inflateEnd(&zs);
                return abandon(damaged + QStringLiteral(" (no es un archivo comprimido con zlib o está dañado)."));
            }
            const qint64 have = kChunk - zs.avail_out;
            hash.addData(QByteArrayView(outBuf.constData(), have));
            total += have;
            if (!partial.isEmpty() && have > 0) {
                if (out.write(outBuf.constData(), have) != have) {
                    inflateEnd(&zs);
                    return abandon(writeFailed(target, out));
                }
                partialStarted(started);
            }
        } while (zs.avail_out == 0 && rc != Z_STREAM_END);
        if (rc == Z_STREAM_END && (zs.avail_in > 0 || !in.atEnd())) {
            inflateEnd(&zs);
            return abandon(damaged + QStringLiteral(" (tiene datos después del final)."));
        }
    }
    inflateEnd(&zs);
    if (!partial.isEmpty()) {
        if (!out.flush()) return abandon(writeFailed(target, out));
        out.close();
        // The database takes the archive's permissions, and replaces an
        // earlier copy at target whole: what lies beside that copy goes into
        // it first, or aside.
        db::PlaceOptions options;
        if (struct stat st {}; ::stat(QFile::encodeName(source).constData(), &st) == 0)
            options.mode = int(st.st_mode & 07777);
        const db::Placed placed = db::placeDatabase(partial, target, options);
        if (!placed.ok) {
            QFile::remove(partial);
            if (placement) *placement = placed;
            return fail(fileError(QStringLiteral("No se pudo dar su nombre al archivo"), target, placed.error));
        }
        if (placement) *placement = placed;
    }
    if (digest) *digest = {total, hash.result()};
    return true;
}

std::optional<FileDigest> digestOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return std::nullopt;
    return FileDigest{f.size(), hash.result()};
}

std::optional<QString> archivePath(const QString& databasePath, const QString& company, const QDate& cut,
                                   const QTime& at, QString* error) {
    bool bad = company.trimmed() == QString(company.trimmed().size(), u'.') && !company.trimmed().isEmpty();
    for (const QChar ch : company)
        if (refusedInFileName(ch)) bad = true;
    if (bad || !cut.isValid()) {
        if (error)
            *error = QStringLiteral("El nombre de la empresa \"") + company +
                     QStringLiteral("\" no puede formar parte del nombre de un archivo: no se hizo el respaldo ni se "
                                    "borró ningún registro. Cambie la denominación de la empresa e intente de nuevo.");
        return std::nullopt;
    }
    const QFileInfo database(databasePath);
    const QDir folder(QDir(systemFolder(databasePath)).filePath(QString::fromLatin1(kArchiveFolder)));
    const QString ending = QStringLiteral("_hasta_") + cut.toString(QStringLiteral("dd-MM-yyyy")) + u'_' +
                           at.toString(QStringLiteral("HH")) + u'_' + at.toString(QStringLiteral("mm"));
    const QString suffix = QString::fromLatin1(kArchiveSuffix);
    // The company's name is cut at its end where the archive's name would
    // pass the longest file name, and, where the folder leaves room for it,
    // also where the database opened from the archive (its path without
    // ".ZL", as the engine sees it) would pass the engine's bound.
    const QString seenFolder =
        (database.canonicalPath().isEmpty() ? database.absolutePath() : database.canonicalPath()) + u'/' +
        QString::fromLatin1(kArchiveFolder) + u'/';
    const qsizetype openable = db::sqlitePathMost() - encodedSize(seenFolder) + qsizetype(qstrlen(".ZL"));
    auto named = [&](const QString& tail) {
        const QString head = QStringLiteral("Base_");
        QString name = fitName(head, company, tail, std::min(kFileNameMost, openable));
        if (name.isEmpty()) name = fitName(head, company, tail);
        return folder.filePath(name.isEmpty() ? head + company + tail : name);
    };
    QString path = named(ending + suffix);
    for (int n = 2; QFileInfo::exists(path); ++n) path = named(ending + u'_' + QString::number(n) + suffix);
    // Whatever the name holds, the file stays in the folder.
    if (QFileInfo(path).absolutePath() != folder.absolutePath()) {
        if (error) *error = QStringLiteral("El nombre del respaldo sale de la carpeta Respaldos.");
        return std::nullopt;
    }
    return path;
}

QString releaseRefusal(const QString& databasePath, const QString& company, const QDate& cut) {
    QString error;
    const std::optional<QString> archive = archivePath(databasePath, company, cut, QTime::currentTime(), &error);
    if (!archive) return error;
    // The database taken out of the archive, as the engine would see it.
    const QFileInfo database(databasePath);
    const QString seenFolder = database.canonicalPath().isEmpty() ? database.absolutePath() : database.canonicalPath();
    QString opened = QFileInfo(*archive).fileName();
    opened.chop(qsizetype(qstrlen(".ZL")));
    const qsizetype size =
        encodedSize(seenFolder + u'/' + QString::fromLatin1(kArchiveFolder) + u'/' + opened);
    if (size <= db::sqlitePathMost()) return {};
    return QStringLiteral("No se liberó espacio: el respaldo se guardaría como %1, y la base de datos que se saca de "
                          "él para abrirlo ocuparía %2 bytes de ruta, más de los %3 que admite la base de datos, de "
                          "modo que no podría abrirse. No se hizo el respaldo ni se borró ningún registro. Mueva la "
                          "empresa a una carpeta de ruta más corta.")
        .arg(QDir::toNativeSeparators(*archive))
        .arg(size)
        .arg(db::sqlitePathMost());
}

ReleaseServices& releaseServices() {
    static ReleaseServices s;
    return s;
}

std::function<void()>& archiveWriteHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void(int)>& releaseStepHook() {
    static std::function<void(int)> hook;
    return hook;
}

namespace {

// The six tables, strictly before the cut date; the loads, unloads and
// prescription lines that hang on a deleted trip through no relation go
// first, explicitly. Relations (with cascade) remove the rest.
void deleteOldRows(db::Connection& c, const QDate& cut) {
    auto step = [&](int n) {
        if (releaseStepHook()) releaseStepHook()(n);
    };
    // Prescriptions: their copies go through their relations.
    step(1);
    c.execute(QStringLiteral("delete from prescripcion where fecha < ?"), {cut});

    // Readings: a trip id may repeat; its loads and unloads go only when no
    // reading of that id stays.
    step(2);
    const QString goneTrips =
        QStringLiteral(" in (select id from lectura_viajes where fecha < ?) and %1 not in "
                       "(select id from lectura_viajes where fecha >= ? or fecha is null)");
    c.execute(QStringLiteral("delete from lectura_carga_detalle_conc where Id_Viaje") + goneTrips.arg("Id_Viaje"), {cut, cut});
    c.execute(QStringLiteral("delete from lectura_carga where id_viaje") + goneTrips.arg("id_viaje"), {cut, cut});
    c.execute(QStringLiteral("delete from lectura_descarga where id_viaje") + goneTrips.arg("id_viaje"), {cut, cut});
    c.execute(QStringLiteral("delete from lectura_viajes where fecha < ?"), {cut});

    step(3);
    c.execute(QStringLiteral("delete from H_dietas where Fecha < ?"), {cut});
    step(4);
    c.execute(QStringLiteral("delete from Movimientos_Stock where Fecha < ?"), {cut});
    step(5);
    c.execute(QStringLiteral("delete from Produccion_Lactea where Fecha < ?"), {cut});

    // Trips of a prescription that stays: their lines are keyed by the
    // prescription and the trip, with no relation to the trip row.
    step(6);
    for (const char* t : {"prescripcion_detalle_alimentos", "prescripcion_sobrantes", "prescripcion_descarga",
                          "prescripcion_operarios"}) {
        const QString table = QString::fromLatin1(t);
        c.execute(QStringLiteral("delete from %1 where rowid in (select d.rowid from prescripcion_viajes v "
                                 "join %1 d on d.id_prescripcion = v.id_prescripcion and d.id_viaje = v.id_viaje "
                                 "where v.fecha < ? and not exists (select 1 from prescripcion_viajes w where "
                                 "w.id_prescripcion = v.id_prescripcion and w.id_viaje = v.id_viaje and "
                                 "(w.fecha >= ? or w.fecha is null)))")
                      .arg(table),
                  {cut, cut});
    }
    c.execute(QStringLiteral("delete from prescripcion_viajes where fecha < ?"), {cut});
}

}  // namespace

qint64 grabarLiberacion(db::Connection& c, const QDate& cut, const QString& archive) {
    const ReleaseServices& s = releaseServices();
    if (!s.recuento) raise(err::InvalidProcedureCall, QStringLiteral("Falta el recuento de stock."));
    // The deletes walk most of the big tables' indexes: a page cache of
    // 256 MB for them (the connection's own size comes back after).
    struct CacheForDeletes {
        db::Connection& c;
        QVariant before;
        explicit CacheForDeletes(db::Connection& conn) : c(conn) {
            if (c.engine() != db::Engine::Sqlite) return;
            before = c.scalar(QStringLiteral("pragma cache_size"));
            c.execute(QStringLiteral("pragma cache_size = -262144"));
        }
        ~CacheForDeletes() {
            if (!before.isValid()) return;
            try {
                c.execute(QStringLiteral("pragma cache_size = ") + QString::number(before.toLongLong()));
            } catch (...) {
            }
        }
    } cache(c);
    const QDateTime now = QDateTime::currentDateTime();
    qint64 voucher = 0;
    // Another desk's lock runs the release again whole.
    db::runTransaction(c, [&] {
        c.execute(QStringLiteral("insert into Liberaciones (Fecha, Ruta) values (?, ?)"),
                  {now.toString(QStringLiteral("dd/MM/yyyy HH:mm")), archive});
        if (releaseStepHook()) releaseStepHook()(0);
        voucher = s.recuento(c, cut);
        deleteOldRows(c, cut);
    });
    return voucher;
}

ReleaseResult liberarEspacio(const QDate& cut, const std::function<void(const QString&)>& progress) {
    ReleaseResult r;
    Globals& g = G();
    if (g.Tipo_Conexion != QLatin1String("Acces")) {
        r.message = kReleaseMySqlRefused;
        return r;
    }
    const ReleaseServices& s = releaseServices();
    if (!s.cerrar || !s.abrir || !s.recuento || !s.compactar) {
        r.message = QStringLiteral("La liberación de espacio no está disponible en esta versión.");
        return r;
    }
    const QString database = g.Ruta_Base;
    if (database.isEmpty() || !QFileInfo(database).isFile()) {
        // A folder on the way this user may not enter hides the file.
        r.message = db::folderRefusedText(database, QStringLiteral("la base de datos de la empresa"));
        if (r.message.isEmpty()) r.message = QStringLiteral("No se encuentra la base de datos de la empresa: ") + database;
        return r;
    }
    QString error;
    const QString company = g.Nombre_Empresa.isNull() ? QString() : g.Nombre_Empresa.toString();
    if (const QString refused = releaseRefusal(database, company, cut); !refused.isEmpty()) {
        r.message = refused;
        return r;
    }
    const std::optional<QString> target = archivePath(database, company, cut, QTime::currentTime(), &error);
    if (!target) {
        r.message = error;
        return r;
    }

    // In backup mode the program goes back to the archive it was on.
    const QString backupDb = g.Ruta_Base_Temporal;
    const bool wasOnArchive = !backupDb.isEmpty() && isOpen();
    auto restore = [&] {
        try {
            if (wasOnArchive) {
                s.cerrar();
                g.Conexion_Principal = db::openSqlite(backupDb, db::OpenMode::Existing);
            } else if (!isOpen()) {
                s.abrir();
            }
        } catch (const VbError& e) {
            r.message += QStringLiteral("\nNo se pudo volver a abrir la base de datos: ") + e.description();
        }
    };

    // The whole release is a work on the company's lock file: this desk
    // keeps its line while its connection is closed, and no desk opens the
    // company until the compacted file is in place.
    const std::optional<LockFileWork> work = companyFileWork(database);
    if (work && !work->held()) {
        r.message = QStringLiteral("No se liberó espacio: ") + work->refusal();
        return r;
    }

    // 1. The archive, from the closed file, read back before anything goes.
    say(progress, QStringLiteral("Realizando Backup para liberacion de espacio... Por Favor Espere"));
    s.cerrar();
    if (wasOnArchive) g.Conexion_Principal.reset();
    if (!QDir().mkpath(QFileInfo(*target).absolutePath())) {
        r.message = QStringLiteral("No se pudo crear la carpeta ") + QFileInfo(*target).absolutePath() +
                    QStringLiteral(": no se borró ningún registro.");
        restore();
        return r;
    }
    FileDigest written, readBack;
    bool archived = false;
    {
        // The database at its last committed state while it is read: with a
        // rollback journal nothing is committed into the file meanwhile; a
        // file in WAL mode is copied from the hold's snapshot first.
        const db::DatabaseReadHold hold(database);
        error = hold.error();
        QString source = database;
        WorkFile copy;
        if (error.isEmpty() && hold.wal()) {
            if (!copy.createFresh(WorkTemporary::DatabaseCopy, QFileInfo(*target).absolutePath(), database))
                error = fileError(QStringLiteral("No se puede escribir en"), QFileInfo(*target).absolutePath(),
                                  systemErrorWords(errno));
            else if (struct stat st {}; hold.copyTo(copy.path(), copy.descriptor(), &error) &&
                                        (::stat(QFile::encodeName(database).constData(), &st) != 0 ||
                                         ::fchmod(copy.descriptor(), st.st_mode & 07777) != 0))
                error = fileError(QStringLiteral("No se pueden dar permisos a"), copy.path(), systemErrorWords(errno));
            source = copy.path();
        }
        archived = error.isEmpty() && compressFile(source, *target, &written, &error);
        if (!copy.path().isEmpty()) QFile::remove(copy.path());
    }
    if (!archived || !inflateFile(*target, {}, &readBack, &error) || !(readBack == written)) {
        if (error.isEmpty()) error = QStringLiteral("El respaldo leído no coincide con la base de datos.");
        QFile::remove(*target);
        r.message = QStringLiteral("No se pudo hacer el respaldo: ") + error +
                    QStringLiteral("\nNo se borró ningún registro.");
        restore();
        return r;
    }

    // 2. One transaction: the release's row, the recount and the deletes.
    try {
        s.abrir();
        r.voucherId = grabarLiberacion(*g.Conexion_Principal, cut, QDir::toNativeSeparators(*target));
    } catch (const VbError& e) {
        QFile::remove(*target);
        r.voucherId = 0;
        r.message = vbText(e, QStringLiteral("CmdProceder_Click")) +
                    QStringLiteral("\nNo se borró ningún registro.");
        restore();
        return r;
    }
    r.archive = QDir::toNativeSeparators(*target);

    // 3. Compaction, the temporary file in the database's folder, not kept.
    say(progress, QStringLiteral("Compactando Base de Datos... Por Favor Espere"));
    const db::CompactionResult cr = s.compactar(systemFolder(database));
    r.compacted = cr.ok();
    r.ok = true;
    r.message = QStringLiteral("El procedimiento se realizo con exito en la ruta ") + r.archive;
    if (!cr.ok()) r.message += QStringLiteral("\nLa base de datos no pudo compactarse: ") + cr.message;
    if (!cr.notice.isEmpty()) r.message += QStringLiteral("\n") + cr.notice;
    restore();
    return r;
}

std::vector<Liberacion> cargarLiberaciones(db::Connection& conn) {
    std::vector<Liberacion> rows;
    auto rs = conn.open(QStringLiteral("select Id, Fecha, Ruta from Liberaciones order by Id desc"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        rows.push_back({rs->value(0).toLongLong(), rs->value(1).toString(), rs->value(2).toString()});
    return rows;
}

QString openedArchivePath(const QString& archive) {
    // Only the name's own ending: a ".ZL" in a folder's name (a farm
    // "Est.Zlatan", a folder "Campo.ZL") stays, so the database is written
    // where its archive lies, as decompressing writes it.
    const QString path = QDir::fromNativeSeparators(archive);
    if (path.endsWith(QLatin1String(".ZL"), Qt::CaseInsensitive)) {
        const QString stripped = path.chopped(3);
        if (!QFileInfo(stripped).fileName().isEmpty()) return stripped;
    }
    return path + QStringLiteral(".mdb");
}

OpenArchiveResult abrirArchivo(const QString& archive) {
    OpenArchiveResult r;
    Globals& g = G();
    if (g.Tipo_Conexion != QLatin1String("Acces")) {
        r.message = kReleaseMySqlRefused;
        return r;
    }
    const QString path = QDir::fromNativeSeparators(archive);
    const QString target = openedArchivePath(path);
    QString error;
    // Decompressed while the program keeps working on its database. What a
    // desk cut off while it worked on an earlier opening of this archive
    // left beside its database is played back into that database, which it
    // was written for, before the new copy replaces it; where that database
    // is gone, it is set aside, saying so. It never meets the new copy.
    db::Placed placed;
    if (!inflateFile(path, target, nullptr, &error, &placed)) {
        r.message = placed.busy ? QStringLiteral("No se abrió el respaldo: otro puesto trabaja sobre la base de datos ") +
                                      QDir::toNativeSeparators(target) +
                                      QStringLiteral(", sacada de él antes. Vuelva a intentarlo cuando ese puesto la "
                                                     "cierre.")
                                : error;
        return r;
    }
    const QString notice = placed.notice;
    const ReleaseServices& s = releaseServices();
    const QString previousTemp = g.Ruta_Base_Temporal;
    try {
        if (s.cerrar) s.cerrar();
        g.Conexion_Principal.reset();
        g.Conexion_Principal = db::openSqlite(target, db::OpenMode::Existing);
        schema::Comprobar_Tablas(false);
    } catch (const VbError& e) {
        r.message = vbText(e, QStringLiteral("ReportBkp_ItemButtonClick"));
        if (g.Conexion_Principal) g.Conexion_Principal->close();
        g.Conexion_Principal.reset();
        try {
            if (!previousTemp.isEmpty() && QFileInfo(previousTemp).isFile())
                g.Conexion_Principal = db::openSqlite(previousTemp, db::OpenMode::Existing);
            else if (s.abrir)
                s.abrir();
        } catch (const VbError& e2) {
            r.message += QStringLiteral("\nNo se pudo volver a abrir la base de datos: ") + e2.description();
        }
        if (QDir::cleanPath(target) != QDir::cleanPath(previousTemp)) QFile::remove(target);
        return r;
    }
    if (!previousTemp.isEmpty() && QDir::cleanPath(previousTemp) != QDir::cleanPath(target)) QFile::remove(previousTemp);
    g.Ruta_Base_Temporal = QDir::toNativeSeparators(target);
    r.ok = true;
    r.database = g.Ruta_Base_Temporal;
    r.message = QStringLiteral("Ahora esta conectado a:\r\n") + g.Ruta_Base_Temporal;
    if (!notice.isEmpty()) r.message += QStringLiteral("\r\n\r\n") + notice;
    return r;
}

}  // namespace pellavo::settings

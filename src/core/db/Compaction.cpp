#include "core/db/Compaction.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <stdexcept>
#include <unistd.h>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/Journals.h"
#include "core/db/SqliteErrors.h"
#include "core/settings/LockOwner.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/SettingsFiles.h"
#include "core/settings/SystemErrors.h"
#include "core/settings/WorkLeftovers.h"

namespace pellavo::db {

namespace {

constexpr int kBusyTimeoutMs = 5000;

struct Sqlite {
    sqlite3* db = nullptr;
    ~Sqlite() { close(); }
    void close() {
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }
    QString error() const { return sqliteErrorWords(db); }
};

// Opens a file that must exist; the error text on failure.
bool openFile(Sqlite& s, const QString& path, bool readOnly, QString& error) {
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &s.db, flags, nullptr) != SQLITE_OK) {
        error = s.error();
        s.close();
        return false;
    }
    sqlite3_busy_timeout(s.db, kBusyTimeoutMs);
    return true;
}

bool exec(Sqlite& s, const char* sql, QString& error) {
    if (sqlite3_exec(s.db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    error = s.error();
    return false;
}

// The rows of PRAGMA integrity_check: "ok" alone when the file is sound.
QStringList integrityCheck(Sqlite& s, QString& error) {
    QStringList rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(s.db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
        error = s.error();
        return {};
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    if (rc != SQLITE_DONE) error = s.error();
    sqlite3_finalize(st);
    return rows;
}

bool vacuumInto(Sqlite& s, const QString& target, QString& error) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(s.db, "VACUUM INTO ?", -1, &st, nullptr) != SQLITE_OK) {
        error = s.error();
        return false;
    }
    const QByteArray name = QFile::encodeName(target);
    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    if (!ok) error = s.error();
    sqlite3_finalize(st);
    return ok;
}

// The file out of WAL mode, its "-wal" written into it (see compactDatabase).
bool leaveWal(Sqlite& s, QString& error) {
    sqlite3_stmt* st = nullptr;
    QString mode;
    int rc = sqlite3_prepare_v2(s.db, "PRAGMA journal_mode", -1, &st, nullptr);
    if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        mode = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) return true;
    st = nullptr;
    rc = sqlite3_prepare_v2(s.db, "PRAGMA journal_mode=DELETE", -1, &st, nullptr);
    if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        mode = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    else
        error = s.error();
    sqlite3_finalize(st);
    if (mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0) return true;
    if (error.isEmpty())
        error = QStringLiteral("otro programa la tiene abierta y sus últimos cambios siguen en su registro (-wal)");
    return false;
}

// Whether the file lies on the folder's file system: a rename reaches it.
bool sameDevice(const QString& file, const QString& folder) {
    struct stat a {}, b {};
    return ::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(folder).constData(), &b) == 0 && a.st_dev == b.st_dev;
}

// Whether one of the program's two connections has the file open: the file
// would be replaced under it, and what it writes afterwards lost.
bool openInThisProgram(const QString& canonicalPath) {
    for (const auto& conn : {G().Conexion_Principal, G().Conexion_Secundaria}) {
        if (!conn || !conn->isOpen() || conn->engine() != Engine::Sqlite) continue;
        try {
            const QString file =
                conn->scalar(QStringLiteral("SELECT file FROM pragma_database_list WHERE name = 'main'")).toString();
            if (QFileInfo(file).canonicalFilePath() == canonicalPath) return true;
        } catch (const VbError&) {
        }
    }
    return false;
}

}  // namespace

DatabaseReadHold::DatabaseReadHold(const QString& path) : m_path(path) {
    // Read-write, so that a hot journal can be rolled back; never created.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        m_error = sqliteErrorWords(m_db);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // In WAL mode the commits of the "-wal" may go into the file first; a
    // copy taken from the hold's snapshot holds them whether or not they did.
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (readHoldStepHook()) readHoldStepHook()();
    int rc = sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // A file the engine cannot read as a database is copied as it is.
        if ((rc & 0xff) != SQLITE_NOTADB && (rc & 0xff) != SQLITE_CORRUPT) {
            m_error = unreadableJournalText(path);
            if (m_error.isEmpty()) m_error = sqliteErrorWords(m_db);
        }
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return;
    }
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            m_wal = qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal") == 0;
        sqlite3_finalize(st);
    }
    // In WAL mode a writer commits into the "-wal" while a reader keeps its
    // snapshot: nothing below keeps it off, and the copy is the snapshot's.
    if (m_wal) return;
    // The engine's shared lock is a lock of this process on the file, and
    // the system drops every such lock as soon as this process closes any
    // descriptor of the file (the cabinet writer's, a checksum's). The same
    // shared lock is also taken on the engine's lock bytes (the 510 bytes
    // after the pending byte at 1 GiB, where the file format keeps them) as
    // a lock of a descriptor of our own, which only its closing lets go: no
    // writer gets the exclusive lock it commits under until then.
    constexpr off_t kSharedFirst = off_t(0x40000000) + 2;
    constexpr off_t kSharedSize = 510;
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return;
    struct flock l {};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kSharedFirst;
    l.l_len = kSharedSize;
    // Without byte locks (or refused) the engine's own lock is what holds.
    while (::fcntl(m_fd, F_OFD_SETLK, &l) != 0 && errno == EINTR) {
    }
}

DatabaseReadHold::~DatabaseReadHold() {
    if (m_db) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }
    if (m_fd >= 0) ::close(m_fd);
}

bool DatabaseReadHold::copyTo(const QString& target, int fd, QString* error) const {
    auto failed = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!m_wal) {
        // The bytes of the file: the hold keeps every writer off meanwhile
        // (a file that is no database is not written by the engine).
        QString why;
        return copyIntoWorkFile(m_path, fd, &why) || failed(why);
    }
    // From the hold's own snapshot, through the engine, into a file of no
    // journal (it is the caller's work file until complete).
    Sqlite dest;
    QString why;
    if (!openFile(dest, target, false, why)) return failed(why);
    if (!exec(dest, "PRAGMA journal_mode=OFF", why)) return failed(why);
    sqlite3_backup* b = sqlite3_backup_init(dest.db, "main", m_db, "main");
    if (!b) return failed(dest.error());
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) return failed(rc == SQLITE_FULL || rc == SQLITE_IOERR ? dest.error() : sqliteErrorWords(m_db));
    dest.close();
    // The copy keeps the source's header, which says WAL: a file of the
    // program's has a rollback journal (write and read versions 1).
    const char legacy[2] = {1, 1};
    if (::pwrite(fd, legacy, 2, 18) != 2 || ::fsync(fd) != 0) return failed(systemErrorWords(errno));
    return true;
}

std::function<void()>& readHoldStepHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void(CompactionStep)>& compactionStepHook() {
    static std::function<void(CompactionStep)> hook;
    return hook;
}

CompactionResult compactDatabase(const QString& databasePath, const QString& folder, bool keepTemporary) {
    CompactionResult r;
    r.folder = folder.isEmpty() ? programDir() : folder;
    auto fail = [&r](CompactionOutcome outcome, const QString& message) {
        r.outcome = outcome;
        r.message = message;
        return r;
    };
    auto step = [](CompactionStep s, QString& error) {
        try {
            if (compactionStepHook()) compactionStepHook()(s);
            return true;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            return false;
        }
    };

    const QFileInfo dbInfo(databasePath);
    // A folder on the way this user may not enter hides what is there: it is
    // said as such, not as a file or folder that is missing.
    if (databasePath.isEmpty() || !dbInfo.isFile()) {
        const QString refused = folderRefusedText(databasePath, QStringLiteral("la base de datos"));
        return fail(CompactionOutcome::Missing, refused.isEmpty()
                                                    ? QStringLiteral("No se encuentra la base de datos: ") + databasePath
                                                    : refused);
    }
    const QString db = dbInfo.canonicalFilePath();
    r.sizeBefore = dbInfo.size();
    if (!QFileInfo(r.folder).isDir()) {
        const QString refused = folderRefusedText(r.folder, QStringLiteral("la carpeta del archivo temporal"));
        return fail(CompactionOutcome::FolderMissing,
                    refused.isEmpty() ? QStringLiteral("No existe la carpeta del archivo temporal: ") + r.folder
                                      : refused);
    }
    if (keepTemporary &&
        QFileInfo(QDir(r.folder).filePath(QString::fromLatin1(kCompactionTempFile))).canonicalFilePath() == db)
        return fail(CompactionOutcome::FolderMissing,
                    QStringLiteral("La base de datos no puede compactarse sobre su propio archivo temporal: ") + db);
    // The work on the file, from the look for other desks to the rename (or
    // the give-up): no desk opens the database meanwhile. One for the lock
    // file of the path as given, and one for its real path's when that
    // differs.
    std::optional<LockFileWork> works[2];
    QStringList lockPaths;
    for (const QString& path : {databasePath, db}) {
        const QString lock = lockFilePath(path);
        if (lock != path && !lockPaths.contains(lock)) lockPaths << lock;
    }
    for (qsizetype i = 0; i < lockPaths.size(); ++i) {
        works[i].emplace(lockPaths[i]);
        if (!works[i]->held()) {
            r.heldBy = works[i]->refusal();
            return fail(CompactionOutcome::HeldElsewhere, QStringLiteral("No se puede compactar la base de datos ") +
                                                              db + QStringLiteral(". ") + r.heldBy);
        }
    }
    if (openInThisProgram(db))
        return fail(CompactionOutcome::OpenHere,
                    QStringLiteral("La base de datos está abierta en este programa; "
                                   "ciérrela antes de compactarla: ") + db);

    // The write lock: no other connection commits between the copy and the
    // rename, so nothing written meanwhile is lost.
    // A file another program put in WAL mode first has the commits of its
    // "-wal" written into it and goes back to a rollback journal, as the
    // program's own opening does: then nothing of the file lies beside it
    // but what no transaction needs, and the copy replaces the whole file.
    QString error;
    Sqlite guard;
    if (!openFile(guard, db, false, error) || !exec(guard, "SELECT count(*) FROM sqlite_master", error) ||
        !leaveWal(guard, error) || !exec(guard, "BEGIN IMMEDIATE", error)) {
        if (const QString journal = unreadableJournalText(db); !journal.isEmpty()) error = journal;
        return fail(CompactionOutcome::NotADatabase,
                    QStringLiteral("No se puede abrir la base de datos para compactarla (") + error + "): " + db);
    }

    // What killed works left in the two folders goes first.
    const QString dbFolder = QFileInfo(db).absolutePath();
    removeDeadWorkLeftovers(dbFolder);
    if (QFileInfo(r.folder).canonicalFilePath() != dbFolder) removeDeadWorkLeftovers(r.folder);

    // The copy of this compaction, under a name of its own and held while
    // the work runs: every later step works on the very file written here,
    // and no other work in the folder (another company's, another desk's)
    // removes or replaces it. When it is kept, or lies on another file
    // system, a second copy of its own beside the database is what takes the
    // database's place.
    WorkFile copy, sibling;
    bool copyGone = false, siblingGone = false;
    auto cleanUp = [&] {
        if (!siblingGone && !sibling.path().isEmpty()) QFile::remove(sibling.path());
        if (!copyGone && !copy.path().isEmpty()) QFile::remove(copy.path());
        sibling.release();
        copy.release();
        QString ignored;
        exec(guard, "ROLLBACK", ignored);
        guard.close();
    };
    auto systemError = [] { return systemErrorWords(errno); };

    // Named as the engine will see it (whole, through no link), and within
    // the engine's bound on a path: a copy it could not open, or whose
    // journal it could not name, would stop the compaction. Where the
    // folder leaves no room for the copy's own name, its short fixed one.
    const QString seen = QFileInfo(r.folder).canonicalFilePath();
    const QString copyFolder = seen.isEmpty() ? r.folder : seen;
    if (!copy.createFresh(WorkTemporary::CompactedCopy, copyFolder, db, sqlitePathMost())) {
        const bool noRoom = errno == ENAMETOOLONG;
        const QString shortCopy = QDir(copyFolder).filePath(QString::fromLatin1(kShortCompactedCopy));
        if (noRoom && QFile::encodeName(shortCopy).size() > sqlitePathMost()) {
            cleanUp();
            return fail(CompactionOutcome::FolderMissing,
                        QStringLiteral("No se puede compactar la base de datos %1: la ruta de la carpeta %2 es "
                                       "demasiado larga para el archivo temporal de la compactación (la base de "
                                       "datos admite rutas de hasta %3 bytes). Elija una carpeta de ruta más corta.")
                            .arg(db, r.folder)
                            .arg(sqlitePathMost()));
        }
        if (noRoom && QFileInfo(shortCopy).canonicalFilePath() == db) {
            cleanUp();
            return fail(CompactionOutcome::FolderMissing,
                        QStringLiteral("La base de datos no puede compactarse sobre su propio archivo temporal: ") + db);
        }
        if (!noRoom || !copy.create(shortCopy)) {
            if (noRoom && errno == EEXIST)
                error = takenShortFileText(shortCopy, QStringLiteral("compactación"), QStringLiteral("compactando"));
            else
                error = QStringLiteral("no se puede escribir en ") + r.folder + QStringLiteral(": ") + systemError();
            cleanUp();
            return fail(CompactionOutcome::CompactFailed,
                        QStringLiteral("No se pudo compactar la base de datos (") + error + "): " + db);
        }
    }
    r.temporaryPath = copy.path();
    {
        Sqlite reader;
        if (!step(CompactionStep::Compact, error) || !openFile(reader, db, true, error) ||
            !vacuumInto(reader, copy.path(), error)) {
            reader.close();
            cleanUp();
            return fail(CompactionOutcome::CompactFailed,
                        QStringLiteral("No se pudo compactar la base de datos (") + error + "): " + db);
        }
    }
    {
        Sqlite check;  // read-write: a read-only check skips the CHECK constraints
        QStringList rows;
        if (step(CompactionStep::Check, error) && openFile(check, copy.path(), false, error))
            rows = integrityCheck(check, error);
        check.close();
        if (rows != QStringList{QStringLiteral("ok")}) {
            cleanUp();
            if (error.isEmpty()) error = rows.mid(0, 3).join(QStringLiteral("; "));
            return fail(CompactionOutcome::IntegrityFailed,
                        QStringLiteral("La copia compactada no pasó la verificación de integridad (") + error +
                            "); la base de datos no se modificó: " + db);
        }
    }
    // When the copy is not kept and lies on the database's file system, it
    // is itself renamed over the database.
    const bool renameCopy = !keepTemporary && sameDevice(copy.path(), dbFolder);
    WorkFile& placed = renameCopy ? copy : sibling;
    auto placeFailed = [&] {
        cleanUp();
        return fail(CompactionOutcome::PlaceFailed,
                    QStringLiteral("No se pudo escribir la copia compactada junto a la base de datos (") + error +
                        "); la base de datos no se modificó: " + db);
    };
    if (::fsync(copy.descriptor()) != 0) {
        error = systemError();
        return placeFailed();
    }
    if (!step(CompactionStep::Place, error)) return placeFailed();
    if (!renameCopy) {
        if (!sibling.createFresh(WorkTemporary::CompactedCopy, dbFolder, db)) {
            error = QStringLiteral("no se puede escribir en ") + dbFolder + QStringLiteral(": ") + systemError();
            return placeFailed();
        }
        if (!copyIntoWorkFile(copy.path(), sibling.descriptor(), &error)) return placeFailed();
    }
    // The database's permissions go with it, and with the copy kept.
    struct stat dbStat {};
    if (::stat(QFile::encodeName(db).constData(), &dbStat) != 0) {
        error = QStringLiteral("no se pueden leer los permisos de la base de datos: ") + systemErrorWords(errno);
        return placeFailed();
    }
    auto replaceFailed = [&] {
        if (error.isEmpty()) error = systemError();
        cleanUp();
        return fail(CompactionOutcome::ReplaceFailed,
                    QStringLiteral("No se pudo reemplazar la base de datos por su copia compactada (") + error +
                        "); la base de datos no se modificó: " + db);
    };
    if (!step(CompactionStep::Replace, error)) return replaceFailed();
    // A desk that does not look at the work byte (an older copy, a file
    // system without byte locks) may have come in meanwhile: it keeps the
    // database it opened.
    for (const auto& work : works) {
        const QString cameIn = work ? work->deskCameIn() : QString();
        if (cameIn.isEmpty()) continue;
        cleanUp();
        r.heldBy = cameIn;
        return fail(CompactionOutcome::HeldElsewhere,
                    QStringLiteral("No se compactó la base de datos ") + db +
                        QStringLiteral(": un puesto la abrió mientras se compactaba. ") + cameIn);
    }
    // The guard keeps the write lock through the rename: what lies beside
    // the database now (an empty journal a killed writer left) belongs to
    // no transaction.
    PlaceOptions over;
    over.oldSettled = true;
    over.mode = int(dbStat.st_mode & 07777);
    const Placed inPlace = placeDatabase(placed.path(), db, over);
    if (!inPlace.ok) {
        error = inPlace.error;
        return replaceFailed();
    }
    (renameCopy ? copyGone : siblingGone) = true;
    placed.release();  // it is the database now
    r.notice = inPlace.notice;
    if (keepTemporary) {
        // The checked copy stays in the folder under the name it has always
        // had, once the database is in place: nothing reads it. Another
        // work's earlier one is replaced whole, never removed first, and
        // what a desk that opened it left beside it goes into it first.
        const QString kept = QDir(r.folder).filePath(QString::fromLatin1(kCompactionTempFile));
        QString ignored;
        PlaceOptions keep;
        keep.mode = over.mode;
        if (step(CompactionStep::Keep, ignored)) {
            const Placed k = placeDatabase(copy.path(), kept, keep);
            if (k.ok) {
                copyGone = true;
                r.temporaryPath = kept;
                if (!k.notice.isEmpty())
                    r.notice += (r.notice.isEmpty() ? QString() : QStringLiteral("\r\n")) + k.notice;
            }
        }
    }
    cleanUp();
    r.sizeAfter = QFileInfo(db).size();
    return r;
}

}  // namespace pellavo::db

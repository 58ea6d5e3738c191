#include "core/db/Journals.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "core/db/SqliteErrors.h"
#include "core/settings/FileNameFit.h"
#include "core/settings/SystemErrors.h"
#include "core/settings/WorkLeftovers.h"

namespace pellavo::db {

namespace {

constexpr int kSettleWaitMs = 5000;

const QString kJournal = QStringLiteral("-journal");
const QString kWal = QStringLiteral("-wal");
const QString kSharedIndex = QStringLiteral("-shm");

bool lexists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Whether the file's header says it keeps its commits in a "-wal" (the
// write and read versions at bytes 18 and 19 are 2).
bool walHeader(const QString& database) {
    QFile f(database);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(20);
    return head.size() == 20 && head.startsWith("SQLite format 3") && head[18] == 2 && head[19] == 2;
}

// The first text column of the first row, empty when none.
QString firstText(sqlite3* db, const char* sql, int* rc) {
    sqlite3_stmt* st = nullptr;
    QString text;
    *rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (*rc == SQLITE_OK) {
        *rc = sqlite3_step(st);
        if (*rc == SQLITE_ROW) {
            text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            *rc = SQLITE_OK;
        } else if (*rc == SQLITE_DONE) {
            *rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return text;
}

// What one file beside a database is, as a sentence calls it.
QString besideWords(const QString& database, const QString& ending) {
    if (ending == kWal)
        return QStringLiteral("el registro de cambios (-wal) de otra base de datos que tuvo ese nombre");
    if (ending == kSharedIndex)
        return QStringLiteral("el índice (-shm) de un registro de cambios, que no guarda datos");
    switch (journalState(database)) {
    case JournalState::Cold: return QStringLiteral("un diario vacío, sin ninguna transacción que deshacer");
    case JournalState::Unreadable:
        return QStringLiteral("un diario que este puesto no puede leer (del usuario %1), que no corresponde a la base de "
                              "datos que ahora tiene ese nombre")
            .arg(fileOwnerName(database + kJournal));
    default:
        return QStringLiteral("el diario de una transacción sin terminar (de un puesto que se cortó mientras "
                              "grababa) que no corresponde a la base de datos que ahora tiene ese nombre");
    }
}

// The stamp a safety copy's name carries after its mark, as a moment.
QDateTime safetyStamp(const QString& name) {
    const qsizetype at = name.lastIndexOf(QLatin1String(kSafetyCopyMark));
    if (at < 0) return {};
    return QDateTime::fromString(name.mid(at + qsizetype(qstrlen(kSafetyCopyMark)), 15),
                                 QStringLiteral("yyyyMMdd_HHmmss"));
}

}  // namespace

QStringList journalEndings() { return {kJournal, kWal, kSharedIndex}; }

QStringList journalsBeside(const QString& database) {
    QStringList found;
    // A link or a folder of that name is a file of the engine too: it would
    // take it for the journal.
    for (const QString& ending : journalEndings())
        if (lexists(database + ending)) found << database + ending;
    return found;
}

JournalState journalState(const QString& database) {
    const QByteArray name = QFile::encodeName(database + kJournal);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? JournalState::None : JournalState::Unreadable;
    // The engine reads the first byte: a header not yet written (zeroes)
    // or an empty file tells that nothing needs playing back.
    char first = 0;
    ssize_t n;
    while ((n = ::read(fd, &first, 1)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (n < 0) return JournalState::Unreadable;
    return n == 1 && first != '\0' ? JournalState::Hot : JournalState::Cold;
}

bool hotJournalBeside(const QString& database) {
    const JournalState s = journalState(database);
    return s == JournalState::Hot || s == JournalState::Unreadable;
}

QString unreadableJournalText(const QString& database) {
    if (journalState(database) != JournalState::Unreadable) return {};
    const QString journal = database + kJournal;
    return QStringLiteral("Junto a la base de datos %1 está el diario %2, del usuario %3, que este puesto no puede leer: "
                          "puede guardar una transacción sin terminar de un puesto de ese usuario que se cortó "
                          "mientras grababa, y sin él la base de datos puede estar a medio grabar. Abra la empresa "
                          "una vez como ese usuario (se deshace la transacción y el diario se borra), o dé a este "
                          "usuario permiso de lectura y escritura sobre el diario, y vuelva a intentarlo.")
        .arg(QDir::toNativeSeparators(database), QDir::toNativeSeparators(journal), fileOwnerName(journal));
}

Settled settleDatabase(const QString& path) {
    Settled r;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kSettleWaitMs);
        // The write lock is taken at once, the shared one first, which plays
        // back a hot journal.
        rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // The commits a "-wal" holds go into the file, and the file back to a
        // rollback journal: refused while another connection has it open.
        if (rc == SQLITE_OK) {
            const QString mode = firstText(db, "PRAGMA journal_mode=DELETE", &rc);
            if (rc == SQLITE_OK && mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) rc = SQLITE_BUSY;
        }
    }
    const int primary = rc & 0xff;
    if (rc != SQLITE_OK && primary != SQLITE_NOTADB && primary != SQLITE_CORRUPT) {
        r.ok = false;
        r.busy = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
        r.error = unreadableJournalText(path);
        if (r.error.isEmpty()) r.error = sqliteErrorWords(db);
    }
    if (db) sqlite3_close_v2(db);
    if (r.ok && hotJournalBeside(path)) {
        r.ok = false;
        r.error = unreadableJournalText(path);
        if (r.error.isEmpty()) r.error = QStringLiteral("el diario de la transacción sin terminar no pudo aplicarse");
    }
    if (r.ok && lexists(path + kWal) && walHeader(path)) {
        r.ok = false;
        r.busy = true;
        r.error = QStringLiteral("otro programa la tiene abierta y sus últimos cambios siguen en su registro (-wal)");
    }
    return r;
}

QString asideName(const QString& database, const QString& ending, const QString& stamp) {
    const QString name = QFileInfo(database).fileName();
    const QString tail = ending + QStringLiteral(".apartado_") + stamp;
    const QString fitted = fitName({}, name, tail);
    return fitted.isEmpty() ? name + tail : fitted;
}

QString setJournalsAside(const QString& database, QString* error) {
    const QStringList found = journalsBeside(database);
    if (found.isEmpty()) return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QDir folder = QFileInfo(database).absoluteDir();
    QStringList what, moved;
    for (const QString& file : found) {
        const QString ending = file.mid(database.size());
        // Called before it moves: a journal is judged by its content.
        const QString words = besideWords(database, ending);
        QString aside = folder.filePath(asideName(database, ending, stamp));
        for (int n = 2; lexists(aside); ++n)
            aside = folder.filePath(asideName(database, ending, stamp + u'_' + QString::number(n)));
        if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) != 0) {
            if (error)
                *error = QStringLiteral("No se pudo apartar el archivo ") + file + QStringLiteral(" (") +
                         systemErrorWords(errno) + QStringLiteral(").");
            break;
        }
        what << words;
        moved << QFileInfo(aside).fileName();
    }
    if (moved.isEmpty()) return {};
    if (moved.size() == 1)
        return QStringLiteral("Junto a %1 quedaba %2: se apartó como %3, en la misma carpeta, para que nunca se "
                              "aplique sobre ella.")
            .arg(database, what[0], moved[0]);
    return QStringLiteral("Junto a %1 quedaban %2: se apartaron como %3, en la misma carpeta, para que nunca se "
                          "apliquen sobre ella.")
        .arg(database, what.join(QStringLiteral("; ")), moved.join(QStringLiteral(", ")));
}

std::function<void(const QString&)>& placeDatabaseHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

Placed placeDatabase(const QString& from, const QString& to, const PlaceOptions& options) {
    Placed p;
    const QByteArray fromName = QFile::encodeName(from), toName = QFile::encodeName(to);
    if (!journalsBeside(from).isEmpty()) {
        p.error = QStringLiteral("junto a %1 hay un diario de la base de datos").arg(from);
        return p;
    }
    struct stat old {};
    const bool replacing = ::stat(toName.constData(), &old) == 0;
    if (replacing && !options.replace) {
        p.error = systemErrorWords(EEXIST);
        return p;
    }
    // Its permissions, before it has the name.
    const int mode = options.mode >= 0 ? options.mode : replacing ? int(old.st_mode & 07777) : -1;
    if (mode >= 0 && ::chmod(fromName.constData(), mode_t(mode)) != 0) {
        p.error = QStringLiteral("no se le pueden dar los permisos de la base de datos (") + systemErrorWords(errno) +
                  u')';
        return p;
    }
    if (!journalsBeside(to).isEmpty()) {
        // What belongs to the file that has the name goes into it first.
        if (replacing && !options.oldSettled) {
            const Settled s = settleDatabase(to);
            if (!s.ok) {
                p.busy = s.busy;
                p.error = s.error;
                return p;
            }
        }
        QString error;
        p.notice = setJournalsAside(to, &error);
        if (!error.isEmpty()) {
            p.error = error;
            return p;
        }
    }
    try {
        if (placeDatabaseHook()) placeDatabaseHook()(to);
    } catch (const std::exception& e) {
        p.error = QString::fromUtf8(e.what());
        return p;
    }
    const bool renamed = options.replace ? ::rename(fromName.constData(), toName.constData()) == 0
                                         : renameNoReplace(from, to);
    if (!renamed) {
        p.error = systemErrorWords(errno);
        return p;
    }
    // The rename itself on disk, for a later power cut.
    if (const int dir = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    p.ok = true;
    return p;
}

namespace {

// The safety copies of the file's name in its folder, newest first.
QStringList safetyCopiesOf(const QString& database) {
    const QFileInfo file(database);
    const QString name = file.fileName();
    QList<std::pair<QDateTime, QString>> found;
    for (const QString& entry : file.absoluteDir().entryList({QStringLiteral("*") + QLatin1String(kSafetyCopyMark) +
                                                              QStringLiteral("*")},
                                                             QDir::Files | QDir::Hidden)) {
        const qsizetype mark = entry.lastIndexOf(QLatin1String(kSafetyCopyMark));
        if (mark <= 0 || !name.startsWith(entry.left(mark))) continue;
        bool engines = false;
        for (const QString& ending : journalEndings()) engines = engines || entry.endsWith(ending);
        const QDateTime at = safetyStamp(entry);
        if (!engines && at.isValid()) found.append({at, file.absoluteDir().filePath(entry)});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList paths;
    for (const auto& f : found) paths << f.second;
    return paths;
}

}  // namespace

QString cutRestoreText(const QString& database) {
    if (lexists(database)) return {};
    if (const QString safety = cutRestoreSafetyCopy(database); !safety.isEmpty())
        return QStringLiteral("Una recuperación se cortó antes de terminar: la base de datos anterior quedó como su "
                              "copia de seguridad %1, y el diario de su transacción sin terminar quedó como %2. "
                              "Recupere de nuevo el .CAB: la recuperación lleva el diario junto a esa copia.")
            .arg(QDir::toNativeSeparators(safety), QDir::toNativeSeparators(database + kJournal));
    const QStringList copies = safetyCopiesOf(database);
    if (!copies.isEmpty() && lexists(copies[0] + kJournal))
        return QStringLiteral("Una recuperación se cortó antes de poner el archivo recuperado: la base de datos "
                              "anterior quedó como su copia de seguridad %1, con el diario de su transacción sin "
                              "terminar junto a ella. Recupere de nuevo el .CAB.")
            .arg(QDir::toNativeSeparators(copies[0]));
    return {};
}

QString cutRestoreSafetyCopy(const QString& database) {
    const QString journal = database + kJournal;
    if (lexists(database) || !lexists(journal)) return {};
    // Second precision: the safety copy's stamp has no more.
    QDateTime written = QFileInfo(journal).lastModified();
    written = written.addMSecs(-written.time().msec());
    for (const QString& candidate : safetyCopiesOf(database)) {
        if (safetyStamp(QFileInfo(candidate).fileName()) < written) break;
        if (!lexists(candidate + kJournal)) return candidate;
    }
    return {};
}

}  // namespace pellavo::db

#include "core/settings/WorkLeftovers.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/settings/FileNameFit.h"
#include "core/settings/SettingsFiles.h"
#include "core/settings/SystemErrors.h"

namespace pellavo {

namespace {

enum class LifeTake { Taken, Busy, NoLocks };

// The file's first byte, for the description of fd, without waiting. A
// lock of an open file description: it belongs to that descriptor alone, and
// goes when it is closed or its process ends. The first byte only: a
// compacted copy becomes the database, whose engine locks bytes far from it.
LifeTake takeLife(int fd) {
    for (;;) {
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = 0;
        l.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return LifeTake::Taken;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EACCES ? LifeTake::Busy : LifeTake::NoLocks;
    }
}

// Whether the name still leads to the file fd has open.
bool nameLeadsTo(const QByteArray& name, int fd) {
    struct stat named {}, opened {};
    return ::lstat(name.constData(), &named) == 0 && ::fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

// Longer than any work runs: what a file system without byte locks leaves
// is taken for dead after it.
bool olderThanAnyWork(const QString& path) {
    const QDateTime changed = QFileInfo(path).lastModified().toUTC();
    return changed.isValid() && changed < QDateTime::currentDateTimeUtc().addDays(-1);
}

struct TemporaryName {
    QLatin1StringView extension;  // what the name it is made for ends in
    QLatin1StringView suffix;
};

TemporaryName nameOf(WorkTemporary kind) {
    switch (kind) {
    case WorkTemporary::CabinetPart: return {QLatin1StringView(".cab"), QLatin1StringView(".part")};
    case WorkTemporary::CompactedCopy: return {QLatin1StringView(".mdb"), QLatin1StringView(".compactando")};
    case WorkTemporary::DatabaseCopy: return {QLatin1StringView(".mdb"), QLatin1StringView(".copiando")};
    case WorkTemporary::KeptOutcome: return {QLatin1StringView(".txt"), QLatin1StringView(".nuevo")};
    case WorkTemporary::TakenOutcome: return {QLatin1StringView(".txt"), QLatin1StringView(".leido")};
    case WorkTemporary::ArchivePart: break;
    }
    return {QLatin1StringView(".mdb"), QLatin1StringView(".parcial")};
}

// The names workTemporaryPath gives (the name of a compacted copy of an
// older copy of the program, beside its database, had no number, nor had
// the kept outcome's), and the short copy's. The endings are the program's, in small letters; the
// extension before them is the file's own, in any case ("x.MDB" is
// compacted into ".x.MDB.<pid>.<n>.compactando").
bool temporaryFileName(const QString& name) {
    static const QRegularExpression re(
        QStringLiteral("^\\..+\\.((?i:cab)\\.[0-9]+\\.[0-9]+\\.part|(?i:mdb)(\\.[0-9]+\\.[0-9]+)?\\.compactando|"
                       "(?i:mdb(\\.ZL)?)\\.[0-9]+\\.[0-9]+\\.parcial|(?i:mdb)\\.[0-9]+\\.[0-9]+\\.copiando)$|"
                       "^\\.Mensaje_Backup.*\\.txt(\\.[0-9]+)?\\.[0-9]+\\.(nuevo|leido)$"));
    return name == QLatin1String(kShortCompactedCopy) || name == QLatin1String(kShortRestoreCheck) ||
           re.match(name).hasMatch();
}

QString folderPrefix(WorkFolderKind kind) {
    switch (kind) {
    case WorkFolderKind::Check: return QStringLiteral(".verifica_");
    case WorkFolderKind::Extract: return QStringLiteral(".extrae_");
    case WorkFolderKind::Restore: break;
    }
    return QStringLiteral(".recuperar_");
}

// The names WorkFolder gives (QTemporaryDir puts six letters and digits in
// place of XXXXXX).
bool workFolderName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^\\.(verifica|extrae|recuperar)_[A-Za-z0-9]{6}$"));
    return re.match(name).hasMatch();
}

// The life file a work folder is made with, before it takes its name.
QString freshLifeName() { return QString::fromLatin1(kWorkLifeFile) + QStringLiteral(".nuevo"); }

// The engine's journal beside a file it writes into (a compacted copy).
constexpr char kJournalEnding[] = "-journal";
QString journalOf(const QString& file) { return file + QLatin1String(kJournalEnding); }

void removeLeftover(const QString& leftover, bool folder) {
    if (folder) {
        QDir(leftover).removeRecursively();
    } else {
        ::unlink(QFile::encodeName(leftover).constData());
        ::unlink(QFile::encodeName(journalOf(leftover)).constData());
    }
}

// Removes a leftover (a file, or a folder) when the work whose sign of life
// is the file at life is gone. Where another PC's work may hold it unseen
// (acrossPcs), the leftover must also be older than any work.
void removeIfItsWorkIsGone(const QString& leftover, const QString& life, bool folder, bool acrossPcs) {
    const QByteArray name = QFile::encodeName(life);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // No sign of life to take: a file this user may not write.
        if (olderThanAnyWork(leftover)) removeLeftover(leftover, folder);
        return;
    }
    switch (takeLife(fd)) {
    case LifeTake::Busy:
        break;  // its work runs
    case LifeTake::NoLocks:
        if (olderThanAnyWork(leftover)) removeLeftover(leftover, folder);
        break;
    case LifeTake::Taken:
        // Removed while held: a work that made the file by this name just
        // now and takes it after us finds the name gone, and makes another.
        if (nameLeadsTo(name, fd) && (!acrossPcs || olderThanAnyWork(leftover))) removeLeftover(leftover, folder);
        break;
    }
    ::close(fd);
}

}  // namespace

QString workTemporaryPath(WorkTemporary kind, const QString& folder, const QString& forName, qsizetype pathMost,
                          qsizetype keptEnd) {
    static std::atomic<int> counter{0};
    const TemporaryName n = nameOf(kind);
    // The name's own extension as it is written, or the kind's.
    QString stem = QFileInfo(forName).fileName(), extension;
    const QLatin1StringView archiveExtension(".mdb.ZL");
    if (kind == WorkTemporary::ArchivePart && stem.endsWith(archiveExtension, Qt::CaseInsensitive))
        extension = stem.right(archiveExtension.size());
    else if (stem.endsWith(n.extension, Qt::CaseInsensitive))
        extension = stem.right(n.extension.size());
    stem.chop(extension.size());
    if (extension.isEmpty()) extension = n.extension;
    // The end of the stem its work keeps whole goes with the tail.
    const QString kept = stem.right(std::clamp<qsizetype>(keptEnd, 0, std::max<qsizetype>(stem.size() - 1, 0)));
    stem.chop(kept.size());
    const QString tail = kept + extension + QLatin1Char('.') + QString::number(qint64(::getpid())) +
                         QLatin1Char('.') + QString::number(++counter) + n.suffix;
    // The engine writes its journal beside a compacted copy, under the
    // copy's name and "-journal".
    qsizetype most = kFileNameMost;
    if (kind == WorkTemporary::CompactedCopy || kind == WorkTemporary::DatabaseCopy)
        most -= qsizetype(qstrlen(kJournalEnding));
    QString start = QDir(folder).path();
    if (!start.endsWith(QLatin1Char('/'))) start += QLatin1Char('/');
    if (pathMost > 0) most = std::min(most, pathMost - encodedSize(start));
    const QString name = fitName(QStringLiteral("."), stem, tail, most);
    return name.isEmpty() ? QString() : start + name;
}

WorkFile::~WorkFile() { release(); }

void WorkFile::release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool WorkFile::create(const QString& path, int mode) {
    release();
    m_path.clear();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
    if (fd < 0) return false;
    const LifeTake t = takeLife(fd);
    // Busy: a later work took it for a dead one's between its making and
    // now, and removes it.
    if (t == LifeTake::Busy || (t == LifeTake::Taken && !nameLeadsTo(name, fd))) {
        ::close(fd);
        errno = EEXIST;
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

bool WorkFile::hold(const QString& path) {
    release();
    m_path.clear();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    if (takeLife(fd) == LifeTake::Busy || !nameLeadsTo(name, fd)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

bool WorkFile::createFresh(WorkTemporary kind, const QString& folder, const QString& forName, qsizetype pathMost,
                           qsizetype keptEnd) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = workTemporaryPath(kind, folder, forName, pathMost, keptEnd);
        if (path.isEmpty()) {
            errno = ENAMETOOLONG;
            return false;
        }
        // What holds no company (a kept outcome) is the users' of the
        // program folder, as any file the program writes.
        if (create(path, kind == WorkTemporary::KeptOutcome ? 0666 : 0600)) return true;
    }
    return false;
}

QString takenShortFileText(const QString& path, const QString& work, const QString& doing) {
    const QDateTime goes = leftoverGoesAt(path);
    if (goes.isValid() && goes <= QDateTime::currentDateTime())
        // Its day is over and the sweep could not remove it.
        return QStringLiteral("en la carpeta queda el archivo temporal %1 de una %2 cortada, que no se pudo borrar; "
                              "bórrelo a mano")
            .arg(path, work);
    if (goes.isValid())
        // Nothing of this PC holds it, and the sweep kept it: the folder is
        // copied between PCs (or keeps no locks), where a work of another PC
        // holds no lock this PC can see.
        return QStringLiteral("en la carpeta queda el archivo temporal %1 de una %2 que ningún puesto de esta PC está "
                              "haciendo: se cortó aquí, o se cortó o sigue en otra PC que comparte la carpeta. Como la "
                              "carpeta se copia entre PCs (o no lleva bloqueos), se lo guarda un día desde su último "
                              "cambio y se borra a partir del %3; vuelva a intentarlo entonces o, si ninguna PC está "
                              "%4 por esa carpeta, bórrelo a mano")
            .arg(path, work, goes.toString(QStringLiteral("dd/MM/yyyy HH:mm")), doing);
    return QStringLiteral("otra %1 usa el archivo temporal %2; vuelva a intentarlo cuando termine").arg(work, path);
}

int newFileMode() {
    // Read where the system tells it; elsewhere set and put back at once.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (QByteArray line; !(line = status.readLine()).isEmpty();)
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const int mask = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok) return 0666 & ~mask;
            }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return int(0666 & ~mask);
}

bool renameNoReplace(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without it: a second name, then the first one goes.
    if (::link(a.constData(), b.constData()) == 0) {
        ::unlink(a.constData());
        return true;
    }
    if (errno == EEXIST) return false;
    struct stat st {};
    if (::lstat(b.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(a.constData(), b.constData()) == 0;
}

bool copyIntoWorkFile(const QString& from, int fd, QString* error) {
    auto failed = [&](const QString& what) {
        if (error) *error = what + QStringLiteral(": ") + systemErrorWords(errno);
        return false;
    };
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failed(QStringLiteral("no se puede leer ") + from);
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    QString what;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            what = QStringLiteral("no se puede leer ") + from;
            ok = false;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(fd, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w == 0) errno = ENOSPC;
                what = QStringLiteral("no se puede escribir la copia");
                ok = false;
            } else {
                done += w;
            }
        }
        if (!ok) break;
    }
    const int saved = errno;
    ::close(in);
    errno = saved;
    if (!ok) return failed(what);
    if (::fsync(fd) != 0) return failed(QStringLiteral("no se puede escribir la copia"));
    return true;
}

WorkFolder::WorkFolder(const QString& parent, WorkFolderKind kind)
    : m_dir(QDir(parent).filePath(folderPrefix(kind) + QStringLiteral("XXXXXX"))) {
    if (!m_dir.isValid()) return;
    // Made and held under another name first: until its sign of life takes
    // its own name, the folder is judged by its age, which keeps it.
    const QString life = m_dir.filePath(QString::fromLatin1(kWorkLifeFile));
    const QString fresh = m_dir.filePath(freshLifeName());
    if (!m_life.create(fresh, 0666)) return;
    m_valid = std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(life).constData()) == 0;
}

QDateTime leftoverGoesAt(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    // Only looked at: a lock taken here would be another work's sign of life
    // to the sweep of another desk.
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1;
    int looked;
    while ((looked = ::fcntl(fd, F_OFD_GETLK, &l)) != 0 && errno == EINTR) {
    }
    ::close(fd);
    if (looked == 0 && l.l_type != F_UNLCK) return {};  // its work runs
    const QDateTime changed = QFileInfo(path).lastModified();
    return changed.isValid() ? changed.addDays(1) : QDateTime();
}

void removeDeadWorkLeftovers(const QString& folder) {
    if (folder.isEmpty()) return;
    // Another PC's living work holds its lock on that PC only.
    const bool acrossPcs = inSyncedFolder(QFileInfo(folder).absoluteFilePath());
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue;
        const QString name = entry.fileName();
        if (entry.isDir() && workFolderName(name)) {
            const QDir dir(entry.filePath());
            const QString life = dir.filePath(QString::fromLatin1(kWorkLifeFile));
            if (QFileInfo(life).isFile())
                removeIfItsWorkIsGone(entry.filePath(), life, true, acrossPcs);
            else if (QFileInfo(dir.filePath(freshLifeName())).isFile() && olderThanAnyWork(entry.filePath()))
                removeLeftover(entry.filePath(), true);
        } else if (entry.isFile() && temporaryFileName(name)) {
            removeIfItsWorkIsGone(entry.filePath(), entry.filePath(), false, acrossPcs);
        } else if (entry.isFile() && name.endsWith(QLatin1String(kJournalEnding))) {
            // A journal goes with its file; one whose file is gone, alone.
            const QString file = entry.filePath().chopped(int(qstrlen(kJournalEnding)));
            if (temporaryFileName(QFileInfo(file).fileName()) && !QFileInfo::exists(file))
                removeIfItsWorkIsGone(entry.filePath(), entry.filePath(), false, acrossPcs);
        }
    }
}

}  // namespace pellavo

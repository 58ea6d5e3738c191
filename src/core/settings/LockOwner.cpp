#include "core/settings/LockOwner.h"
#include "core/settings/SystemPaths.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "core/settings/SettingsFiles.h"

namespace pellavo {

namespace {

// Byte locks far past the text of any lock file (none is longer than
// kLongestLockFile): one byte the desks take in turn to change the text, and
// after it one byte per desk that has the database open, its mark. Just
// before the change byte, the work byte, held by the desk that copies,
// replaces or deletes the database file, and before it the deletion byte,
// which a deletion holds besides (taken first, so that whoever finds the
// work byte held finds the deletion byte held too when it is one). They are locks of an open file description:
// they belong to the descriptor that took them, so closing any other
// descriptor of the file (a reader, a change) leaves them, and they go when
// that descriptor is closed or its process ends. A whole-file lock, which is what a network file system may make of a
// flock, would stand in the way of every mark: none is taken.
constexpr off_t kChangeByte = off_t(1) << 40;
constexpr off_t kWorkByte = kChangeByte - 1;
constexpr off_t kDeletionByte = kWorkByte - 1;
constexpr off_t kFirstMark = kChangeByte + 1;
constexpr int kMarks = 4096;
constexpr qsizetype kLongestLockFile = 1 << 20;

struct flock oneByte(short type, off_t at) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    return l;
}

enum class Take { Taken, Busy, NoLocks };

// Takes a byte for the description of fd, without waiting.
Take takeByte(int fd, off_t at) {
    for (;;) {
        struct flock l = oneByte(F_WRLCK, at);
        if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return Take::Taken;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EACCES ? Take::Busy : Take::NoLocks;
    }
}

// Whether another description holds mark n of the file fd reads. When the
// system cannot tell, the mark counts as held.
bool markHeld(int fd, int n) {
    if (fd < 0) return true;
    struct flock l = oneByte(F_WRLCK, kFirstMark + n);
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return true;
    return l.l_type != F_UNLCK;
}

// Whether another description holds a byte of the file fd reads. A file
// system that cannot tell keeps no locks: nobody can be waited for.
bool byteHeld(int fd, off_t at) {
    struct flock l = oneByte(F_WRLCK, at);
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return false;
    return l.l_type != F_UNLCK;
}

bool workByteHeld(int fd) { return byteHeld(fd, kWorkByte); }

// What an opening says while another desk works on the file fd reads:
// empty when none does.
QString workText(int fd) {
    if (!workByteHeld(fd)) return {};
    return byteHeld(fd, kDeletionByte) ? companyBeingDeletedText() : companyBeingReplacedText();
}

QByteArray readWhole(int fd) {
    QByteArray all;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(buffer, n);
        at += n;
        if (all.size() > kLongestLockFile) break;
    }
    return all;
}

// The non-blank lines of a lock file, line ends of either kind taken off.
QList<QByteArray> textLines(const QByteArray& content) {
    QList<QByteArray> out;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (!line.trimmed().isEmpty()) out << line;
    }
    return out;
}

// A line of the lock file: the desk's stamp, then " #<n>" when it holds
// mark n.
struct LockLine {
    QByteArray stamp;
    int mark = -1;
};

LockLine parseLine(const QByteArray& text) {
    const qsizetype cut = text.lastIndexOf(" #");
    if (cut > 0) {
        const QByteArray digits = text.mid(cut + 2);
        bool numeric = false;
        const int n = digits.toInt(&numeric);
        if (numeric && n >= 0 && n < kMarks && digits == QByteArray::number(n)) return {text.left(cut), n};
    }
    return {text, -1};
}

bool ofThisHost(const QByteArray& stamp) {
    const qsizetype space = stamp.indexOf(' ');
    return space > 0 && stamp.mid(space + 1) == QSysInfo::machineHostName().toUtf8();
}

// Whether a line names a desk at work other than this process. A mark tells,
// unless it was taken on another PC and the folder is one whose locks stay
// on each PC.
bool deskAtWork(const LockLine& line, int fd, bool synced) {
    if (line.stamp == thisProcessLockStamp()) return false;
    if (line.mark >= 0 && (!synced || ofThisHost(line.stamp))) return markHeld(fd, line.mark);
    return lockStampHeldElsewhere(line.stamp);
}

// The lines of other desks at work, as they are written.
QList<QByteArray> othersAtWork(const QByteArray& content, int fd, const QString& lockPath) {
    const bool synced = inSyncedFolder(lockPath);
    QList<QByteArray> kept;
    for (const QByteArray& text : textLines(content))
        if (deskAtWork(parseLine(text), fd, synced)) kept << text;
    return kept;
}

bool sameFile(int a, int b) {
    struct stat x {}, y {};
    return ::fstat(a, &x) == 0 && ::fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// A lock file open for a change, held against the other desks for as long as
// the object lives, taken after checking that the name still leads to the
// opened file (a desk that removed it while we waited leaves us a file
// nobody else will ever look at).
class LockFileChange {
public:
    LockFileChange(const QString& path, bool create) : m_path(QFile::encodeName(path)) {
        // The lock is held for a read and a write: waiting longer means a
        // desk stopped in between, and the change goes on without it.
        const QDeadlineTimer deadline(5000);
        for (int attempt = 0; attempt < 50; ++attempt) {
            m_fd = ::open(m_path.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
            if (m_fd < 0) {
                m_error = errno;
                return;
            }
            // A file system without locks: nothing to wait for.
            while (takeByte(m_fd, kChangeByte) == Take::Busy && !deadline.hasExpired()) QThread::msleep(5);
            struct stat named {};
            int lookedUp = 0;
            if (::stat(m_path.constData(), &named) == 0) {
                struct stat opened {};
                if (::fstat(m_fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
                    return;
            } else {
                lookedUp = errno;
            }
            ::close(m_fd);
            m_fd = -1;
            m_error = lookedUp ? lookedUp : EAGAIN;
            if (!create && lookedUp == ENOENT) return;
        }
    }
    ~LockFileChange() {
        if (m_fd >= 0) ::close(m_fd);  // lets go of the change byte
    }
    LockFileChange(const LockFileChange&) = delete;
    LockFileChange& operator=(const LockFileChange&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // Why the file could not be opened (an errno value).
    int error() const { return m_error; }

    QByteArray read() const { return readWhole(m_fd); }

    // Writes the whole text in place of the file's. A write that fails (a
    // full disk) puts back the text that was there, which fits in the room
    // it had, so that no other desk's line is lost, and removes a file that
    // was empty (just made here: it names nobody); its errno is kept.
    bool write(const QByteArray& content) const {
        const QByteArray before = read();
        if (writeAt0(content) && ::ftruncate(m_fd, content.size()) == 0) return true;
        m_error = errno;
        if (before.isEmpty())
            remove();
        else if (writeAt0(before))
            (void)::ftruncate(m_fd, before.size());
        return false;
    }

    // Removed while still held: a desk waiting for it finds the name gone.
    void remove() const { ::unlink(m_path.constData()); }

    // A descriptor of its own (and so a description of its own) on the same
    // file; -1 when the name no longer leads to it.
    int openAgain() const {
        const int fd = ::open(m_path.constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0 && sameFile(fd, m_fd)) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }

private:
    bool writeAt0(const QByteArray& content) const {
        for (qsizetype done = 0; done < content.size();) {
            const ssize_t n = ::pwrite(m_fd, content.constData() + done, size_t(content.size() - done), done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = ENOSPC;
                return false;
            }
            done += n;
        }
        return true;
    }

    QByteArray m_path;
    int m_fd = -1;
    mutable int m_error = 0;
};

// A mark being taken: its descriptor is closed, and the mark let go, unless
// it is handed to the marks this process keeps.
struct NewMark {
    int fd = -1;
    int n = -1;
    NewMark() = default;
    NewMark(const NewMark&) = delete;
    NewMark& operator=(const NewMark&) = delete;
    ~NewMark() {
        if (fd >= 0) ::close(fd);
    }
};

// The first mark free on the file, on a descriptor of its own. None when the
// file system keeps no locks or every mark is taken: the line then goes
// without one.
void takeMark(const LockFileChange& file, NewMark& mark) {
    mark.fd = file.openAgain();
    if (mark.fd < 0) return;
    for (int n = 0; n < kMarks; ++n) {
        const Take t = takeByte(mark.fd, kFirstMark + n);
        if (t == Take::Taken) {
            mark.n = n;
            return;
        }
        if (t == Take::NoLocks) break;
    }
    ::close(mark.fd);
    mark.fd = -1;
}

// What this process holds on each lock file: the descriptor of its mark
// (kept open while its line is in the file), whether the company is open
// here (joinLockFile), the works under way and the descriptor of the work
// byte.
struct OwnLine {
    int markFd = -1;
    bool opened = false;
    int works = 0;
    int workFd = -1;
};
std::mutex g_ownMutex;
QHash<QString, OwnLine>& ownLinesByKey() {
    static QHash<QString, OwnLine> lines;
    return lines;
}

// The same lock file however its path is spelt (relative, through a link
// to its folder).
QString ownKey(const QString& lockPath) {
    const QFileInfo file(lockPath);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? file.absoluteFilePath() : folder + u'/' + file.fileName();
}

// What this process holds on the lock file (g_ownMutex held).
OwnLine& ownLine(const QString& lockPath) { return ownLinesByKey()[ownKey(lockPath)]; }

void keepMark(const QString& lockPath, int fd) {
    const std::lock_guard<std::mutex> lock(g_ownMutex);
    OwnLine& own = ownLine(lockPath);
    if (own.markFd >= 0) ::close(own.markFd);
    own.markFd = fd;
}

// Lets go of this process's mark on a lock file when it goes out of scope.
struct MarkRelease {
    QString lockPath;
    ~MarkRelease() { keepMark(lockPath, -1); }
};

// Takes this process's line out of the lock file (see leaveLockFile).
void removeOwnLine(const QString& lockPath) {
    // Declared first, so it goes last: the desk counts as at work until its
    // line is out of the file.
    const MarkRelease release{lockPath};
    const LockFileChange file(lockPath, false);
    if (!file.isOpen()) return;
    const QByteArray content = file.read();
    if (!lockStamps(content).contains(thisProcessLockStamp())) return;
    const QList<QByteArray> kept = othersAtWork(content, file.descriptor(), lockPath);
    if (kept.isEmpty())
        file.remove();
    else
        file.write(kept.join('\n'));
}

// The lines of other desks at work in the lock file as it is named now;
// none when there is no such file.
QList<QByteArray> holdersByName(const QString& lockPath) {
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const QList<QByteArray> holders = othersAtWork(readWhole(fd), fd, lockPath);
    ::close(fd);
    return holders;
}

// Whether the company a lock file stands for is read-only for this process:
// its folder cannot be written, or no company file there whose lock file
// this is can be (each ".ldb" of the lock file's name was ".ldb" or ".mdb"
// in the database's). No desk can save in such a company: a work goes on
// there without a line, as the opening does.
bool readOnlyCompanyOf(const QString& lockPath) {
    // The folder the system reaches (a ".." after a link leads above its
    // target), never the path's text cleaned.
    const QFileInfo lock(systemPath(lockPath));
    const QString folder = lock.absolutePath();
    if (whyUnwritable(folder) != 0) return true;
    const QString name = lock.fileName();
    QList<qsizetype> at;
    for (qsizetype i = name.indexOf(QLatin1String(".ldb")); i >= 0; i = name.indexOf(QLatin1String(".ldb"), i + 4))
        at << i;
    if (at.isEmpty() || at.size() > 8) return false;  // no company file has such a name
    bool readOnly = false;
    for (unsigned choice = 1; choice < (1u << at.size()); ++choice) {
        QString candidate = name;
        for (qsizetype k = 0; k < at.size(); ++k)
            if (choice & (1u << k)) candidate[at[k] + 1] = u'm';
        const QString database = folder + u'/' + candidate;
        if (!QFileInfo(database).isFile() || lockFilePath(database) != folder + u'/' + name) continue;
        if (whyUnwritable(database) == 0) return false;
        readOnly = true;
    }
    return readOnly;
}

// Why a work does not begin while another desk's is under way on the file
// fd reads.
QString otherWorkText(int fd) {
    if (byteHeld(fd, kDeletionByte))
        return QStringLiteral("Otro puesto está eliminando la empresa en este momento.");
    return QStringLiteral("Otro puesto está copiando o compactando la empresa en este momento; "
                          "vuelva a intentarlo cuando termine.");
}

}  // namespace

QByteArray thisProcessLockStamp() {
    return QByteArray::number(qint64(::getpid())) + ' ' + QSysInfo::machineHostName().toUtf8();
}

bool lockStampHeldElsewhere(const QByteArray& stamp) {
    if (stamp == thisProcessLockStamp()) return false;
    const qsizetype space = stamp.indexOf(' ');
    if (space <= 0) return true;
    bool numeric = false;
    const qint64 pid = stamp.left(space).toLongLong(&numeric);
    // A number no process id can be is not cut down to one that might.
    if (!numeric || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return true;
    if (!ofThisHost(stamp)) return true;
    // Same host: the lock is held while its process lives.
    return !(::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

QList<QByteArray> lockStamps(const QByteArray& content) {
    QList<QByteArray> stamps;
    for (const QByteArray& text : textLines(content)) stamps << parseLine(text).stamp;
    if (stamps.isEmpty()) stamps << QByteArray();
    return stamps;
}

int whyUnwritable(const QString& path) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

QString unwritableLockText(const QString& lockPath, int error) {
    QString why;
    switch (error) {
    case EACCES:
    case EPERM: why = QStringLiteral("no tiene permiso para escribirlo"); break;
    case EROFS: why = QStringLiteral("está en una unidad de sólo lectura"); break;
    case EISDIR: why = QStringLiteral("en su lugar hay una carpeta"); break;
    case ENOSPC:
    case EDQUOT: why = QStringLiteral("el disco está lleno"); break;
    case EFBIG: why = QStringLiteral("no puede crecer más"); break;
    default: why = QStringLiteral("error %1 del sistema").arg(error); break;
    }
    return QStringLiteral("No se puede escribir el archivo de bloqueo ") + QDir::toNativeSeparators(systemPath(lockPath)) +
           QStringLiteral(" (") + why +
           QStringLiteral("), aunque la empresa y su carpeta se pueden escribir: sin su renglón en ese archivo, los "
                          "otros puestos no sabrían que la empresa está en uso. Habilite la escritura en ese archivo "
                          "o, si ningún puesto tiene la empresa abierta, bórrelo.");
}

bool lockHeldByAnotherCopy(const QString& databasePath) {
    const QString lock = lockFilePath(databasePath);
    if (lock == databasePath) return false;  // no ".mdb": no lock file is kept
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno != ENOENT && errno != ENOTDIR;
    const QByteArray content = readWhole(fd);
    // Someone holds a file without any line, and nobody can tell who.
    const bool held = textLines(content).isEmpty() || !othersAtWork(content, fd, lock).isEmpty();
    ::close(fd);
    return held;
}

JoinOutcome joinLockFile(const QString& lockPath, int* error) {
    {
        const std::lock_guard<std::mutex> lock(g_ownMutex);
        OwnLine& own = ownLine(lockPath);
        if (own.works > 0) {
            own.opened = true;
            return JoinOutcome::Joined;
        }
    }
    const LockFileChange file(lockPath, true);
    const auto unwritable = [&] {
        if (error) *error = file.error();
        return JoinOutcome::Unwritable;
    };
    if (!file.isOpen()) return unwritable();
    if (workByteHeld(file.descriptor()))
        return byteHeld(file.descriptor(), kDeletionByte) ? JoinOutcome::BeingDeleted : JoinOutcome::BeingReplaced;
    QList<QByteArray> lines = othersAtWork(file.read(), file.descriptor(), lockPath);
    NewMark mark;
    takeMark(file, mark);
    QByteArray own = thisProcessLockStamp();
    if (mark.n >= 0) own += " #" + QByteArray::number(mark.n);
    lines << own;
    if (!file.write(lines.join('\n'))) return unwritable();
    keepMark(lockPath, mark.n >= 0 ? std::exchange(mark.fd, -1) : -1);
    const std::lock_guard<std::mutex> lock(g_ownMutex);
    ownLine(lockPath).opened = true;
    return JoinOutcome::Joined;
}

void leaveLockFile(const QString& lockPath) {
    {
        const std::lock_guard<std::mutex> lock(g_ownMutex);
        OwnLine& own = ownLine(lockPath);
        own.opened = false;
        if (own.works > 0) return;
    }
    removeOwnLine(lockPath);
}

QString companyBeingReplacedText() {
    return QStringLiteral("La empresa se está copiando o compactando en otro puesto; vuelva a intentarlo en unos "
                          "momentos.");
}

QString companyBeingDeletedText() {
    return QStringLiteral("La empresa se está eliminando en otro puesto; no se puede abrir.");
}

QString companyAtWorkText(const QString& databasePath) {
    const QString lockPath = lockFilePath(databasePath);
    if (lockPath == databasePath) return {};
    {
        const std::lock_guard<std::mutex> lock(g_ownMutex);
        if (ownLinesByKey().value(ownKey(lockPath)).works > 0) return {};
    }
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const QString text = workText(fd);
    ::close(fd);
    return text;
}

QString forceOpenLockFile(const QString& databasePath) {
    const QString lockPath = lockFilePath(databasePath);
    if (lockPath == databasePath) return {};
    // Under the change byte no work begins: what is seen here holds until
    // the file is gone.
    const LockFileChange file(lockPath, false);
    if (file.isOpen()) {
        if (const QString text = workText(file.descriptor()); !text.isEmpty()) return text;
        file.remove();
        return {};
    }
    // Gone meanwhile, or a file this process may not write: no work holds
    // the work byte on such a file (a work writes its line first), but one
    // of another process that may is still looked for.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const QString text = workText(fd);
    ::close(fd);
    if (text.isEmpty()) QFile::remove(lockPath);
    return text;
}

LockFileWork::LockFileWork(const QString& lockPath, WorkKind kind) : m_path(lockPath) {
    bool nested = false;
    bool opened = false;
    {
        const std::lock_guard<std::mutex> lock(g_ownMutex);
        const OwnLine& own = ownLine(lockPath);
        nested = own.works > 0;
        opened = own.opened;
    }
    auto begun = [&](int workFd) {
        const std::lock_guard<std::mutex> lock(g_ownMutex);
        OwnLine& own = ownLine(lockPath);
        if (++own.works == 1) own.workFd = workFd;
        m_held = true;
    };
    if (nested) {
        m_refusal = deskCameIn();
        if (m_refusal.isEmpty()) begun(-1);
        return;
    }

    // Under the change byte a file without any line names nobody: a desk
    // that made it and has not written its line yet finds the work byte
    // held when it gets there.
    const LockFileChange file(lockPath, true);
    if (!file.isOpen()) {
        // A lock file that cannot be written beside a company that can:
        // the work would go unseen by the desks that open it meanwhile.
        if (!readOnlyCompanyOf(lockPath)) {
            m_refusal = unwritableLockText(lockPath, file.error());
            return;
        }
        // A read-only company: no desk can join the file, nor save beside
        // it. The lines already there still count.
        const QList<QByteArray> holders = holdersByName(lockPath);
        if (holders.isEmpty())
            begun(-1);
        else
            m_refusal = lockHoldersReason(lockPath, holders);
        return;
    }
    const int fd = file.descriptor();
    if (workByteHeld(fd)) {
        m_refusal = otherWorkText(fd);
        return;
    }
    const QByteArray content = file.read();
    QList<QByteArray> lines = othersAtWork(content, fd, lockPath);
    if (!lines.isEmpty()) {
        m_refusal = lockHoldersReason(lockPath, lines);
        return;
    }

    // This process's line: the open company's when it is there, else one
    // of its own for the work, with a mark.
    QByteArray ownLine;
    if (opened)
        for (const QByteArray& text : textLines(content))
            if (parseLine(text).stamp == thisProcessLockStamp()) ownLine = text;
    NewMark mark;
    if (ownLine.isEmpty()) {
        takeMark(file, mark);
        ownLine = thisProcessLockStamp();
        if (mark.n >= 0) ownLine += " #" + QByteArray::number(mark.n);
    }
    int workFd = file.openAgain();
    if (workFd >= 0) {
        // The deletion byte first: a desk that finds the work byte held
        // reads which work it is without waiting for the change byte.
        Take t = kind == WorkKind::Delete ? takeByte(workFd, kDeletionByte) : Take::Taken;
        if (t == Take::Taken) t = takeByte(workFd, kWorkByte);
        if (t != Take::Taken) {
            ::close(workFd);
            workFd = -1;
        }
        if (t == Take::Busy) {
            m_refusal = otherWorkText(fd);
            return;
        }
    }
    lines << ownLine;
    // A text that cannot be written (a full disk) is the lock file that
    // cannot be written: the work goes on without its line only in a
    // read-only company.
    if (!file.write(lines.join('\n')) && !readOnlyCompanyOf(lockPath)) {
        if (workFd >= 0) ::close(workFd);
        m_refusal = unwritableLockText(lockPath, file.error());
        return;
    }
    if (mark.n >= 0) keepMark(lockPath, std::exchange(mark.fd, -1));
    begun(workFd);
}

std::optional<LockFileWork> companyFileWork(const QString& databasePath) {
    if (databasePath.isEmpty()) return std::nullopt;
    const QString lock = lockFilePath(databasePath);
    if (lock == databasePath) return std::nullopt;
    return std::optional<LockFileWork>(std::in_place, lock);
}

LockFileWork::~LockFileWork() {
    if (!m_held) return;
    {
        const std::lock_guard<std::mutex> lock(g_ownMutex);
        OwnLine& own = ownLine(m_path);
        if (--own.works > 0) return;
        if (own.workFd >= 0) ::close(own.workFd);
        own.workFd = -1;
        if (own.opened) return;
    }
    removeOwnLine(m_path);
}

QString LockFileWork::deskCameIn() const {
    const QList<QByteArray> holders = holdersByName(m_path);
    return holders.isEmpty() ? QString() : lockHoldersReason(m_path, holders);
}

QString lockHoldersReason(const QString& lockPath, const QList<QByteArray>& lines) {
    const bool synced = inSyncedFolder(lockPath);
    QStringList desks;
    bool unjudged = false;
    for (const QByteArray& text : lines) {
        const LockLine line = parseLine(text);
        const qsizetype space = line.stamp.indexOf(' ');
        const bool here = ofThisHost(line.stamp);
        if (space <= 0) {
            desks << QStringLiteral("un puesto que no se puede identificar");
        } else {
            const QString process = QStringLiteral(" (proceso ") + QString::fromUtf8(line.stamp.left(space)) + u')';
            if (here)
                desks << QStringLiteral("esta PC") + process;
            else
                desks << QStringLiteral("la PC «") + QString::fromUtf8(line.stamp.mid(space + 1)) + u'»' + process;
        }
        // A mark held tells the desk is at work; a process of this PC is
        // looked up. Anything else may be a desk long gone.
        if (!here && !(line.mark >= 0 && !synced)) unjudged = true;
    }
    desks.removeDuplicates();
    QString text = (desks.size() == 1 ? QStringLiteral("La empresa está abierta en otro puesto: ")
                                      : QStringLiteral("La empresa está abierta en otros puestos: ")) +
                   desks.join(QStringLiteral(", ")) + QStringLiteral(". Cierre allí el programa.");
    if (unjudged)
        text += QStringLiteral(" Si allí el programa ya no está abierto, cierre el programa en todos los puestos y "
                               "borre el archivo ") +
                QDir::toNativeSeparators(lockPath) + u'.';
    return text;
}

}  // namespace pellavo

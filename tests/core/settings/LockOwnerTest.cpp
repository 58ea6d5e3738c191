#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSysInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QDeadlineTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "core/settings/LockOwner.h"
#include "core/settings/SettingsFiles.h"

extern char** environ;

using namespace pellavo;

namespace {

void answer(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// A desk with the company open, in a process of its own: it answers "lista"
// (or "sin-pc-propia" when it could not take the host name it was given:
// that needs name spaces of its own, taken before any thread starts), then
// runs one command a line from its input: "unir" joins the lock file of the
// database its first argument names, "dejar" leaves it, "mirar" tells
// whether another desk holds it.
const test::ChildRoleRegistration kLockDesk("lock-desk", [](const QStringList& args) {
    const QString database = args.value(0);
    const QString lock = lockFilePath(database);
    if (args.size() > 1 && (!test::childTookHost() || QSysInfo::machineHostName() != args[1])) {
        answer("sin-pc-propia");
        return 0;
    }
    answer("lista");
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        const QByteArray command = QByteArray(line).trimmed();
        if (command == "unir") {
            answer(joinLockFile(lock) == JoinOutcome::Joined ? "unida" : "sin-unir");
        } else if (command == "dejar") {
            leaveLockFile(lock);
            answer("dejada");
        } else if (command == "mirar") {
            answer(lockHeldByAnotherCopy(database) ? "ocupada" : "libre");
        } else {
            answer("?");
        }
    }
    return 0;
});

// A desk on a disk that has no room for a longer lock file: files it
// writes may not grow past the size of the lock file of the database its
// first argument names. It joins that lock file and says how it went:
// "unida", or "sin-unir" and the errno.
const test::ChildRoleRegistration kFullDiskDesk("full-disk-desk", [](const QStringList& args) {
    const QString lock = lockFilePath(args.value(0));
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t room = rlim_t(QFileInfo(lock).size());
    const struct rlimit limit {room, room};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    int error = 0;
    if (joinLockFile(lock, &error) == JoinOutcome::Joined)
        answer("unida");
    else
        std::printf("sin-unir %d\n", error);
    return 0;
});

// The desk above, started straight from the system rather than through
// QProcess, so that nothing reaps it behind the test's back: a desk killed
// here stays a zombie until the test lets it go.
class Desk {
public:
    explicit Desk(const QString& database, const QByteArray& host = {}) {
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<QByteArray> env;
        for (char** e = environ; *e; ++e)
            if (!QByteArray(*e).startsWith("PELLAVO_TEST_CHILD")) env.emplace_back(*e);
        env.emplace_back("PELLAVO_TEST_CHILD=lock-desk");
        if (!host.isEmpty()) env.emplace_back("PELLAVO_TEST_CHILD_HOST=" + host);
        std::vector<QByteArray> argv{QFile::encodeName(QCoreApplication::applicationFilePath()),
                                     QFile::encodeName(database)};
        if (!host.isEmpty()) argv.push_back(host);
        std::vector<char*> envp, argp;
        for (QByteArray& e : env) envp.push_back(e.data());
        for (QByteArray& a : argv) argp.push_back(a.data());
        envp.push_back(nullptr);
        argp.push_back(nullptr);
        if (::posix_spawn(&m_pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Desk() {
        if (m_in >= 0) ::close(m_in);
        if (m_out >= 0) ::close(m_out);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    pid_t pid() const { return m_pid; }

    // The desk's next line, or "" when it ends or does not answer in time.
    QByteArray line() {
        const QDeadlineTimer deadline(120000);  // a bound on a failure only
        for (;;) {
            const qsizetype end = m_seen.indexOf('\n');
            if (end >= 0) {
                const QByteArray out = m_seen.left(end);
                m_seen.remove(0, end + 1);
                return out;
            }
            struct pollfd p {m_out, POLLIN, 0};
            const int ready = ::poll(&p, 1, int(std::max<qint64>(0, deadline.remainingTime())));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return {};
            char buffer[256];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0) return {};
            m_seen.append(buffer, n);
        }
    }

    QByteArray ask(const QByteArray& command) {
        const QByteArray text = command + '\n';
        if (::write(m_in, text.constData(), size_t(text.size())) != text.size()) return {};
        return line();
    }

    // Killed, and left unreaped: returns once the process has ended, while
    // it is still a zombie.
    bool killAndLeaveUnreaped() {
        if (m_pid <= 0 || ::kill(m_pid, SIGKILL) != 0) return false;
        siginfo_t info{};
        while (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT) != 0)
            if (errno != EINTR) return false;
        return true;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    QByteArray m_seen;
};

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QByteArray> stampsIn(const QString& lock) { return lockStamps(bytesOf(lock)); }

}  // namespace

TEST(LockOwnerTest, StampsHeldElsewhere) {
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    EXPECT_FALSE(lockStampHeldElsewhere(thisProcessLockStamp()));
    EXPECT_TRUE(lockStampHeldElsewhere("1 otra-maquina-" + host));
    EXPECT_TRUE(lockStampHeldElsewhere("1 " + host)) << "a live process of this host";
    for (const QByteArray& garbled : {QByteArray(), QByteArray("basura"), QByteArray("x " + host)})
        EXPECT_TRUE(lockStampHeldElsewhere(garbled)) << garbled.constData();
    // A process of this host that has ended: a stale lock. The same number
    // past the range of process ids is no process id at all: held.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(lockStampHeldElsewhere(QByteArray::number(qint64(child)) + ' ' + host));
    EXPECT_TRUE(lockStampHeldElsewhere(QByteArray::number(qint64(child) + (qint64(1) << 32)) + ' ' + host));
}

// One line a desk: the file is held while any line names a desk at work, and
// a desk joining or leaving keeps the other desks' lines. Lines as older
// copies wrote them (without a mark) are judged by their stamp; a mark nobody
// holds is a desk that is gone, except one of another PC in a folder whose
// locks stay on each PC.
TEST(LockOwnerTest, LockFileOfSeveralDesks) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Dropbox"));
    const QString database = dir.filePath("E.mdb");
    const QString lock = dir.filePath("E.ldb");
    const QString syncedDatabase = dir.filePath("Dropbox/E.mdb");
    auto write = [&](const QString& path, const QByteArray& content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    const QByteArray own = thisProcessLockStamp();
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const QByteArray dead = QByteArray::number(qint64(child)) + ' ' + QSysInfo::machineHostName().toUtf8();

    const struct {
        bool synced;
        QByteArray content;
        bool held;
    } cases[] = {
        {false, own, false},
        {false, own + " #3", false},
        {false, own + "\n4242 otra-pc", true},
        {false, "4242 otra-pc\r\n" + own + "\r\n", true},
        {false, own + "\n\n" + dead + "\n", false},
        {false, "4242 otra-pc #7", false},
        {false, "4242 otra-pc #x", true},
        {false, "", true},
        {false, "\n \r\n", true},
        {true, "4242 otra-pc #7", true},
        {true, dead + " #7", false},
        {true, dead, false},
    };
    for (const auto& c : cases) {
        const QString db = c.synced ? syncedDatabase : database;
        write(lockFilePath(db), c.content);
        EXPECT_EQ(lockHeldByAnotherCopy(db), c.held) << qPrintable(db) << ": " << c.content.constData();
    }

    write(lock, "4242 otra-pc\n" + dead + "\n4243 otra-pc #5");
    ASSERT_EQ(joinLockFile(lock), JoinOutcome::Joined);
    EXPECT_EQ(stampsIn(lock), QList<QByteArray>({"4242 otra-pc", own}));
    leaveLockFile(lock);
    EXPECT_EQ(bytesOf(lock), "4242 otra-pc");
    write(lock, dead);
    ASSERT_EQ(joinLockFile(lock), JoinOutcome::Joined);
    EXPECT_EQ(stampsIn(lock), QList<QByteArray>{own});
    leaveLockFile(lock);
    EXPECT_FALSE(QFileInfo::exists(lock));
}

// A desk of another PC dies with the company open. In an ordinary folder
// the next desk's opening takes its line out; in a folder copied between PCs
// the line stays, until the opening is forced.
TEST(LockOwnerTest, DeskOfAnotherPcThatDies) {
    const QByteArray own = thisProcessLockStamp();
    for (const char* folder : {"Compartida", "Dropbox"}) {
        SCOPED_TRACE(folder);
        const bool synced = QByteArray(folder) == "Dropbox";
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
        const QString database = dir.filePath(QString::fromLatin1(folder) + "/Tambo.mdb");
        const QString lock = lockFilePath(database);

        Desk other(database, "otra-pc");
        const QByteArray hello = other.line();
        if (hello == "sin-pc-propia")
            GTEST_SKIP() << "the system refused the child both a user and host name space of its own and a host name "
                            "space alone: it cannot take another PC's host name";
        ASSERT_EQ(hello, "lista");
        ASSERT_EQ(other.ask("unir"), "unida");
        const QByteArray otherStamp = stampsIn(lock).value(0);
        ASSERT_TRUE(otherStamp.endsWith(" otra-pc")) << otherStamp.constData();

        // At work: every desk keeps its line.
        EXPECT_TRUE(lockHeldByAnotherCopy(database));
        ASSERT_EQ(joinLockFile(lock), JoinOutcome::Joined);
        EXPECT_EQ(stampsIn(lock), QList<QByteArray>({otherStamp, own}));
        leaveLockFile(lock);
        EXPECT_EQ(stampsIn(lock), QList<QByteArray>{otherStamp});

        ASSERT_TRUE(other.killAndLeaveUnreaped());
        EXPECT_EQ(lockHeldByAnotherCopy(database), synced);
        ASSERT_EQ(joinLockFile(lock), JoinOutcome::Joined);
        EXPECT_EQ(stampsIn(lock), synced ? QList<QByteArray>({otherStamp, own}) : QList<QByteArray>{own});
        leaveLockFile(lock);
        EXPECT_EQ(QFileInfo::exists(lock), synced);
        if (synced) {
            EXPECT_EQ(stampsIn(lock), QList<QByteArray>{otherStamp});
        }
    }
}

// A killed desk is gone as soon as it has ended, before anyone reaps it: the
// last desk at work that closes the company removes the file.
TEST(LockOwnerTest, KilledDeskIsGoneBeforeItIsReaped) {
    QTemporaryDir dir;
    const QString database = dir.filePath("Tambo.mdb");
    const QString lock = lockFilePath(database);
    ASSERT_EQ(joinLockFile(lock), JoinOutcome::Joined);
    Desk desk(database);
    ASSERT_EQ(desk.line(), "lista");
    ASSERT_EQ(desk.ask("unir"), "unida");
    EXPECT_TRUE(lockHeldByAnotherCopy(database));

    ASSERT_TRUE(desk.killAndLeaveUnreaped());
    ASSERT_EQ(::kill(desk.pid(), 0), 0) << "a zombie still answers as a process";
    EXPECT_FALSE(lockHeldByAnotherCopy(database));
    leaveLockFile(lock);
    EXPECT_FALSE(QFileInfo::exists(lock));
}

// This process keeps the company open and looks at the lock file itself, as
// the backup does; meanwhile a second desk joins and leaves. The second desk
// must not take this one for gone, and a third still finds it at work.
TEST(LockOwnerTest, DeskStaysAtWorkThroughItsOwnLooks) {
    QTemporaryDir dir;
    const QString database = dir.filePath("Tambo.mdb");
    const QString lock = lockFilePath(database);
    const QByteArray own = thisProcessLockStamp();
    ASSERT_EQ(joinLockFile(lock), JoinOutcome::Joined);
    EXPECT_FALSE(lockHeldByAnotherCopy(database));
    {
        Desk second(database);
        ASSERT_EQ(second.line(), "lista");
        ASSERT_EQ(second.ask("unir"), "unida");
        EXPECT_TRUE(lockHeldByAnotherCopy(database));
        EXPECT_EQ(second.ask("mirar"), "ocupada");
        EXPECT_EQ(second.ask("dejar"), "dejada");
    }
    EXPECT_EQ(stampsIn(lock), QList<QByteArray>{own});
    Desk third(database);
    ASSERT_EQ(third.line(), "lista");
    EXPECT_EQ(third.ask("mirar"), "ocupada");
    leaveLockFile(lock);
    EXPECT_EQ(third.ask("mirar"), "libre");
    EXPECT_FALSE(QFileInfo::exists(lock));
}

// A lock file this desk cannot write stops every work of a company it can
// write (without its line the other desks would not know), naming the file;
// beside a read-only company (its folder or its file cannot be written:
// nobody saves there) the work goes on without a line. Either way the lock
// file is left as it was. As the user of a desk: permission bits hold.
TEST(LockOwnerTest, AnUnwritableLockFileStopsOnlyTheWorksOfACompanyThatCanBeWritten) {
    enum class Lock { ReadOnlyFile, Folder, None };
    const struct {
        const char* name;
        const char* database;  // the company file's name in its folder
        Lock lock;
        bool databaseReadOnly, folderReadOnly;
        int error;    // why the lock file cannot be written
        bool refused;
    } cases[] = {
        {"a read-only lock file", "Tambo.mdb", Lock::ReadOnlyFile, false, false, EACCES, true},
        {"a folder in the lock file's place", "Tambo.mdb", Lock::Folder, false, false, EISDIR, true},
        {"the company file read-only too", "Tambo.mdb", Lock::ReadOnlyFile, true, false, EACCES, false},
        // Its lock file is "Tambo.ldb.ldb": the company file is found among
        // the names that give it.
        {"a read-only file whose name holds \".ldb\"", "Tambo.ldb.mdb", Lock::ReadOnlyFile, true, false, EACCES,
         false},
        {"a read-only folder where the lock file cannot be made", "Tambo.mdb", Lock::None, false, true, EACCES, false},
    };
    const QByteArray goneDesk = "4242 otra-pc #3";  // its mark held by nobody: gone
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath("Tambo");
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString database = folder + '/' + c.database;
        const QString lock = lockFilePath(database);
        {
            QFile f(database);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        if (c.lock == Lock::Folder) {
            ASSERT_TRUE(QDir().mkdir(lock));
        }
        if (c.lock == Lock::ReadOnlyFile) {
            QFile f(lock);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(goneDesk);
            f.close();
            QFile::setPermissions(lock, QFile::ReadOwner);
        }
        if (c.databaseReadOnly) QFile::setPermissions(database, QFile::ReadOwner);
        if (c.folderReadOnly) QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);

        JoinOutcome joined = JoinOutcome::Joined;
        int error = 0;
        bool held = false;
        QString refusal;
        const bool ran = test::runWithoutFilePrivileges([&] {
            joined = joinLockFile(lock, &error);
            const LockFileWork work(lock);
            held = work.held();
            refusal = work.refusal();
        });
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!ran) GTEST_SKIP() << "this machine does not let a thread give up its file privileges";
        EXPECT_EQ(joined, JoinOutcome::Unwritable);
        EXPECT_EQ(error, c.error) << std::strerror(error);
        EXPECT_EQ(held, !c.refused);
        EXPECT_EQ(refusal, c.refused ? unwritableLockText(lock, c.error) : QString());
        if (c.lock == Lock::ReadOnlyFile) {
            EXPECT_EQ(bytesOf(lock), goneDesk);
        }
        if (c.lock == Lock::None) {
            EXPECT_FALSE(QFileInfo::exists(lock));
        }
    }
    EXPECT_EQ(unwritableLockText("/d/Tambo/Tambo.ldb", EACCES),
              "No se puede escribir el archivo de bloqueo /d/Tambo/Tambo.ldb (no tiene permiso para escribirlo), "
              "aunque la empresa y su carpeta se pueden escribir: sin su renglón en ese archivo, los otros puestos no "
              "sabrían que la empresa está en uso. Habilite la escritura en ese archivo o, si ningún puesto tiene la "
              "empresa abierta, bórrelo.");
}

// A lock file that cannot take this desk's line (no room left for it) is
// left with the lines it had: the other desks are still named.
TEST(LockOwnerTest, ALockFileWithNoRoomForTheLineKeepsTheOtherDesksLines) {
    QTemporaryDir dir;
    const QString database = dir.filePath("Tambo.mdb");
    const QString lock = lockFilePath(database);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // A desk gone (its line is dropped on the way) and one of another PC.
    const QByteArray before =
        QByteArray::number(qint64(child)) + ' ' + QSysInfo::machineHostName().toUtf8() + "\n4242 otra-pc";
    {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    test::ChildProcess desk(QStringLiteral("full-disk-desk"), {database});
    ASSERT_EQ(desk.finish(120000), 0) << desk.output().toStdString();
    EXPECT_TRUE(desk.output().contains(QStringLiteral("sin-unir %1").arg(EFBIG))) << desk.output().toStdString();
    EXPECT_EQ(bytesOf(lock), before);
}

// What a work killed part-way leaves in a folder (a cabinet half written or
// being checked, a cabinet being extracted, a restore, a compacted copy
// beside its database): kept by a later backup, restore or compaction while
// the work lives, removed by one once it is gone. Each work runs in a
// process of its own, stopped in the middle until it is killed.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

#include "TestSupport.h"
#include "TimeScale.h"
#include "core/db/Compaction.h"
#include "core/db/Connection.h"
#include "core/settings/WorkLeftovers.h"
#include "settings/Backup.h"
#include "settings/Maintenance.h"

using namespace pellavo;

namespace {

void stopHere() {
    std::printf("en-curso\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    // Never told to go on: the test kills it here.
    std::_Exit(3);
}

// A work stopped in its middle until killed: its first argument says which,
// the folder it works in second, the cabinet it reads from third.
const test::ChildRoleRegistration kStoppedWork("stopped-work", [](const QStringList& args) {
    const QString work = args.value(0);
    const QDir folder(args.value(1));
    const QString cabinet = args.value(2);
    try {
        if (work == QLatin1String("copia") || work == QLatin1String("verificacion")) {
            const auto at = work == QLatin1String("copia") ? settings::CabinetStep::Write : settings::CabinetStep::Verify;
            settings::cabinetStepHook() = [at](settings::CabinetStep s) {
                if (s == at) stopHere();
            };
            settings::writeCabinet(folder.filePath("a.cab"), {folder.filePath("a.mdb")});
        } else if (work == QLatin1String("extraccion")) {
            settings::extractCabinet(cabinet, {QStringLiteral("datos.bin")}, folder.path(), [](int) { stopHere(); });
        } else if (work == QLatin1String("recuperacion")) {
            settings::restoreFromCabinet(cabinet, {QStringLiteral("datos.bin")}, folder.path(),
                                         [](int) { stopHere(); });
        } else if (work == QLatin1String("compactacion")) {
            db::compactionStepHook() = [](db::CompactionStep s) {
                if (s == db::CompactionStep::Replace) stopHere();
            };
            db::compactDatabase(folder.filePath("a.mdb"), folder.path());
        }
    } catch (const VbError& e) {
        std::printf("error %s\n", qPrintable(e.description()));
    }
    return 1;  // it was to stop before its end
});

// A database with something to compact.
void makeDatabase(const QString& path) {
    auto c = db::openSqlite(path, db::OpenMode::Create);
    c->execute("create table relleno (id integer primary key, datos blob)");
    c->execute("with recursive n(i) as (select 1 union all select i + 1 from n where i < 200) "
               "insert into relleno (datos) select randomblob(2000) from n");
    c->execute("delete from relleno where id % 2 = 0");
    c->close();
}

// The hidden entries of the folder: what the works keep there while they run.
QStringList hidden(const QString& folder) {
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.startsWith(u'.')) names << name;
    return names;
}

bool setAge(const QString& path, int days) {
    const std::time_t then = std::time(nullptr) - std::time_t(days) * 24 * 3600;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

class WorkLeftovers : public ::testing::Test {
public:
    void SetUp() override {
        m_folder = m_dir.file("respaldos");
        ASSERT_TRUE(QDir().mkpath(m_folder));
        makeDatabase(in("a.mdb"));
        makeDatabase(in("otra.mdb"));
        // The cabinet the restores read, in a folder of its own.
        const QString source = m_dir.file("origen/datos.bin");
        QDir().mkpath(QFileInfo(source).absolutePath());
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300000, 'x'));
        f.close();
        m_cabinet = m_dir.file("origen/datos.cab");
        settings::writeCabinet(m_cabinet, {source});
        // The compaction's temporary file, which stays between compactions.
        ASSERT_TRUE(db::compactDatabase(in("otra.mdb"), m_folder).ok());
        ASSERT_TRUE(QFileInfo::exists(in("BD_TMP.mdb")));
    }

    QString in(const QString& name) const { return QDir(m_folder).filePath(name); }

    // The later works, each in the folder.
    void laterBackup() { settings::writeCabinet(in("despues.cab"), {in("otra.mdb")}); }
    void laterRestore() { settings::restoreFromCabinet(m_cabinet, {QStringLiteral("datos.bin")}, m_folder); }
    void laterCompaction() { ASSERT_TRUE(db::compactDatabase(in("otra.mdb"), m_folder).ok()); }

    test::ProgramDir m_dir;
    QString m_folder;
    QString m_cabinet;
};

}  // namespace

TEST_F(WorkLeftovers, ALivingWorksTemporariesStayAndADeadOnesGo) {
    const struct {
        const char* work;
        QStringList left;  // what its temporaries begin with
        std::function<void(WorkLeftovers*)> later;
    } cases[] = {
        {"copia", {".a.cab."}, &WorkLeftovers::laterCompaction},
        {"verificacion", {".a.cab.", ".verifica_"}, &WorkLeftovers::laterRestore},
        {"extraccion", {".extrae_"}, &WorkLeftovers::laterBackup},
        {"recuperacion", {".recuperar_"}, &WorkLeftovers::laterCompaction},
        {"compactacion", {".a.mdb.compactando"}, &WorkLeftovers::laterBackup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.work);
        ASSERT_EQ(hidden(m_folder), QStringList{});
        test::ChildProcess work(QStringLiteral("stopped-work"), {QString::fromLatin1(c.work), m_folder, m_cabinet});
        ASSERT_TRUE(work.waitForLine("en-curso", 120000 * test::timeScale())) << qPrintable(work.output());
        const QStringList left = hidden(m_folder);
        ASSERT_EQ(left.size(), c.left.size()) << qPrintable(left.join(' '));
        for (qsizetype i = 0; i < left.size(); ++i) EXPECT_TRUE(left[i].startsWith(c.left[i])) << qPrintable(left[i]);

        c.later(this);
        EXPECT_EQ(hidden(m_folder), left) << "a living work's temporaries were removed";

        work.kill();
        EXPECT_EQ(hidden(m_folder), left);
        c.later(this);
        EXPECT_EQ(hidden(m_folder), QStringList{}) << "a dead work's temporaries stayed";
        EXPECT_TRUE(QFileInfo::exists(in("BD_TMP.mdb")));
    }
}

// Temporaries without a sign of life (an older copy of the program made
// them, or they were made a moment ago): a folder goes once it is older than
// any work, a file nobody holds goes at once. Nothing else of the folder is
// touched.
TEST_F(WorkLeftovers, TemporariesWithoutASignOfLifeAndOtherFiles) {
    const QString older = in(".verifica_abc123");
    const QString recent = in(".extrae_def456");
    ASSERT_TRUE(QDir().mkpath(older + "/sub"));
    ASSERT_TRUE(QDir().mkpath(recent));
    for (const QString& file : QStringList{older + "/empresa.mdb", in(".a.cab.4242.1.part"), in(".notas"),
                                           in("BD_TMP.mdb"), in("x.part")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    ASSERT_TRUE(setAge(older, 2));

    removeDeadWorkLeftovers(m_folder);
    EXPECT_EQ(hidden(m_folder), QStringList({".extrae_def456", ".notas"}));
    EXPECT_TRUE(QFileInfo::exists(in("BD_TMP.mdb")));
    EXPECT_TRUE(QFileInfo::exists(in("x.part")));

    ASSERT_TRUE(setAge(recent, 2));
    laterBackup();
    EXPECT_EQ(hidden(m_folder), QStringList{".notas"});
}

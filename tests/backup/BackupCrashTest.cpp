// A desk killed while it writes today's backup cabinet or compacts the
// company file: the database and the earlier cabinet of that name stay whole
// and usable, and the next backup or compaction goes through.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <csignal>
#include <cstdio>

#include "CrashCompany.h"
#include "core/Globals.h"
#include "core/db/Compaction.h"
#include "settings/Backup.h"

using namespace pellavo;

namespace {

[[noreturn]] void killNow() {
    std::fprintf(stderr, "%s\n", test::kKilledLine);
    std::fflush(stderr);
    ::raise(SIGKILL);
    ::_exit(99);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Arguments: the database, the backup folder, the step to die at.
const test::ChildRoleRegistration backupDesk("crash-backup", [](const QStringList& args) {
    G().Ruta_Base = args.value(0);
    const auto at = settings::CabinetStep(args.value(2).toInt());
    settings::cabinetStepHook() = [at](settings::CabinetStep s) {
        if (s == at) killNow();
    };
    QString folder = args.value(1);
    return settings::Comprimir_Backup(folder) == QLatin1String("ok") ? 0 : 1;
});

// Arguments: the database, the temporary file's folder, the step to die at.
const test::ChildRoleRegistration compactionDesk("crash-compaction", [](const QStringList& args) {
    const auto at = db::CompactionStep(args.value(2).toInt());
    db::compactionStepHook() = [at](db::CompactionStep s) {
        if (s == at) killNow();
    };
    return db::compactDatabase(args.value(0), args.value(1)).ok() ? 0 : 1;
});

// A company of some size: a few thousand readings, some of them deleted so
// that a compaction has room to give back.
void fill(db::Connection& c, int from, int to) {
    db::runTransaction(c, [&] {
        for (int i = from; i < to; ++i)
            c.execute("insert into Precio_Leche (fecha, precio) values (?, ?)",
                      {QDateTime(QDate(2000, 1, 1).addDays(i), QTime(0, 0)), 0.25 + i / 100000.0});
    });
}

void runDesk(const char* role, const QStringList& args) {
    test::ChildProcess desk(QString::fromLatin1(role), args);
    EXPECT_EQ(desk.finish(), -1) << "step " << qPrintable(args.value(2)) << ": " << qPrintable(desk.output());
    EXPECT_TRUE(desk.output().contains(QLatin1String(test::kKilledLine))) << qPrintable(desk.output());
}

}  // namespace

TEST(BackupCrash, KilledBackupLeavesTheDatabaseAndTheEarlierCabinetWhole) {
    test::ProgramDir program;
    test::CrashCompany co(db::Engine::Sqlite);
    const QString base = co.where();
    const QString folder = QDir(co.folder()).filePath("respaldos");
    ASSERT_TRUE(QDir().mkpath(folder));
    fill(*co.connect(), 0, 3000);

    // This morning's cabinet, then more work in the company.
    G().Ruta_Base = base;
    QString f = folder;
    ASSERT_EQ(settings::Comprimir_Backup(f), "ok");
    const QString cabinet = settings::backupCabinetPath(folder, QDate::currentDate(), base);
    const QByteArray earlierCabinet = bytesOf(cabinet), earlierBase = bytesOf(base);
    fill(*co.connect(), 3000, 6000);
    const QByteArray currentBase = bytesOf(base);
    const QStringList tables = co.tables();
    const test::Snapshot before = test::snapshot(*co.connect(), tables);

    for (auto step : {settings::CabinetStep::Write, settings::CabinetStep::Check, settings::CabinetStep::Replace}) {
        SCOPED_TRACE(int(step));
        runDesk("crash-backup", {base, folder, QString::number(int(step))});
        EXPECT_TRUE(bytesOf(cabinet) == earlierCabinet) << "the earlier cabinet changed";
        // Still restorable: it lists and gives back the earlier database.
        const QList<settings::CabEntry> entries = settings::listCabinet(cabinet);
        ASSERT_EQ(entries.size(), 1);
        const QString out = QDir(co.folder()).filePath("restaurado");
        QDir(out).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(out));
        settings::extractCabinet(cabinet, {entries[0].name}, out);
        EXPECT_TRUE(bytesOf(QDir(out).filePath(entries[0].name)) == earlierBase) << "not the earlier database";
        // The database the desk was reading is untouched.
        EXPECT_TRUE(bytesOf(base) == currentBase) << "the database changed";
        auto conn = co.connect();
        EXPECT_EQ(test::integrity(*conn, tables), "ok");
        EXPECT_EQ(test::snapshot(*conn, tables), before);
        // Nothing a restore would offer but the one cabinet.
        EXPECT_EQ(QDir(folder).entryList({"*.cab", "*.CAB"}, QDir::Files), QStringList{QFileInfo(cabinet).fileName()});
    }

    // The next backup goes through and holds the current database.
    f = folder;
    ASSERT_EQ(settings::Comprimir_Backup(f), "ok");
    const QString out = QDir(co.folder()).filePath("nuevo");
    ASSERT_TRUE(QDir().mkpath(out));
    settings::extractCabinet(cabinet, {QFileInfo(base).fileName()}, out);
    EXPECT_TRUE(bytesOf(QDir(out).filePath(QFileInfo(base).fileName())) == currentBase);
}

TEST(BackupCrash, KilledCompactionLeavesTheCompanyFileSoundWithAllItsData) {
    test::ProgramDir program;
    test::CrashCompany co(db::Engine::Sqlite);
    const QString base = co.where();
    {
        auto c = co.connect();
        fill(*c, 0, 6000);
        c->execute("delete from Precio_Leche where precio < 0.26");
    }
    const QStringList tables = co.tables();
    const test::Snapshot before = test::snapshot(*co.connect(), tables);
    const qint64 sizeBefore = QFileInfo(base).size();
    // In the company's folder and in the folder of the compaction's copy.
    const auto strays = [&] {
        QStringList left;
        for (const QString& folder : {co.folder(), program.path()})
            left << QDir(folder).entryList({"*compact*", "*-journal", "*-wal"}, QDir::Files | QDir::Hidden);
        return left;
    };

    for (auto step : {db::CompactionStep::Compact, db::CompactionStep::Check, db::CompactionStep::Place,
                      db::CompactionStep::Replace}) {
        SCOPED_TRACE(int(step));
        runDesk("crash-compaction", {base, program.path(), QString::number(int(step))});
        EXPECT_EQ(QFileInfo(base).size(), sizeBefore) << "the company file was replaced";
        EXPECT_FALSE(strays().isEmpty()) << "the killed work left nothing to clear";
        auto conn = co.connect();
        EXPECT_EQ(test::integrity(*conn, tables), "ok");
        EXPECT_EQ(test::snapshot(*conn, tables), before);
    }

    // A later compaction clears what the killed one left and goes through.
    const db::CompactionResult r = db::compactDatabase(base, program.path());
    ASSERT_TRUE(r.ok()) << qPrintable(r.message);
    EXPECT_LT(r.sizeAfter, sizeBefore);
    EXPECT_EQ(strays(), QStringList{});
    auto conn = co.connect();
    EXPECT_EQ(test::integrity(*conn, tables), "ok");
    EXPECT_EQ(test::snapshot(*conn, tables), before);
}

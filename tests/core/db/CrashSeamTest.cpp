// A desk killed inside its write transaction: the file stays sound and the
// half-made save is gone, on both engines; the seam is silent unless installed.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "CrashSave.h"
#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/CrashSeam.h"

using namespace pellavo;

namespace {

// Both tables go into each snapshot and integrity check, so a header left without its lines, or
// lines without a header, would show.
const QStringList kTables{QStringLiteral("cabecera"), QStringLiteral("linea")};

void createTables(db::Connection& conn) {
    conn.execute(QStringLiteral("create table cabecera (id integer primary key, n varchar(20))"));
    conn.execute(QStringLiteral("create table linea (id integer primary key, id_cab integer, dato varchar(20))"));
    conn.execute(QStringLiteral("insert into cabecera (id, n) values (1, 'previa')"));
}

// A header with three lines, in one transaction.
void save(db::Connection& conn) {
    // Four writes run here, one header and three lines; that is the 4 given to seamPoints() and
    // expected from countSeamWrites().
    db::runTransaction(conn, [&] {
        conn.execute(QStringLiteral("insert into cabecera (id, n) values (2, 'nueva')"));
        // The lines get the fixed ids 11, 12 and 13, so a save over leftovers of an earlier one
        // would fail on a duplicate key.
        for (int i = 1; i <= 3; ++i)
            conn.execute(QStringLiteral("insert into linea (id, id_cab, dato) values (?, 2, ?)"),
                         {10 + i, QStringLiteral("l%1").arg(i)});
    });
}

std::shared_ptr<db::Connection> connectTo(const QString& where) { return test::openDesksCompany(where); }

// The desk: connects to the company named, stops at the point given.
const test::ChildRoleRegistration crashDesk("crash-seam-desk", [](const QStringList& args) {
    // Connecting comes before arming the seam, so only what save() does can reach the point.
    auto conn = connectTo(args.value(0));
    test::killAtSeam(args.value(1).toInt());
    save(*conn);
    return 0;  // the save ended: the point was never reached
});

// Kills a desk at every point of the save, then saves it whole here.
void killEverywhereThenSave(const QString& where, const std::function<void()>& restore) {
    // The reference state: one header, 'previa', and no lines.
    const test::Snapshot before = test::snapshot(*connectTo(where), kTables);
    const QList<int> points = test::seamPoints(4);
    EXPECT_EQ(points, (QList<int>{1, 2, 4, 0}));
    for (int point : points) {
        restore();
        test::ChildProcess desk(QStringLiteral("crash-seam-desk"), {where, QString::number(point)});
        // A desk that finished its save would return 0; the killed line in its output shows that
        // the seam ended it and not some other failure.
        EXPECT_EQ(desk.finish(), -1) << "point " << point << ": " << qPrintable(desk.output());
        EXPECT_TRUE(desk.output().contains(QLatin1String(test::kKilledLine))) << qPrintable(desk.output());
        auto after = connectTo(where);
        EXPECT_EQ(test::integrity(*after, kTables), QStringLiteral("ok")) << "point " << point;
        EXPECT_EQ(test::snapshot(*after, kTables), before) << "point " << point;
    }
    restore();
    auto conn = connectTo(where);
    save(*conn);
    const test::Snapshot whole = test::snapshot(*conn, kTables);
    EXPECT_EQ(whole.at(QStringLiteral("cabecera")).size(), 2);
    EXPECT_EQ(whole.at(QStringLiteral("linea")).size(), 3);
}

}  // namespace

TEST(CrashSeam, CountsTheWritesOfATransactionOnly) {
    QTemporaryDir dir;
    auto conn = db::openSqlite(dir.filePath(QStringLiteral("e.mdb")), db::OpenMode::Create);
    createTables(*conn);
    EXPECT_EQ(test::countSeamWrites([&] {
                  // Outside a transaction, so not counted: five inserts run and four are expected.
                  conn->execute(QStringLiteral("insert into cabecera (id, n) values (9, 'suelta')"));
                  save(*conn);
              }),
              4);
}

TEST(CrashSeam, KilledDeskLeavesTheSqliteFileWithoutTheSave) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base.mdb"));
    const QString work = dir.filePath(QStringLiteral("empresa.mdb"));
    createTables(*db::openSqlite(base, db::OpenMode::Create));
    // The working copy must exist before the call, which takes its first snapshot before any
    // restore().
    QFile::copy(base, work);
    killEverywhereThenSave(work, [&] {
        // QFile::copy does not overwrite, so the old file goes first; a journal left by a killed
        // desk must not be applied to the fresh copy.
        for (const char* extra : {"", "-journal", "-wal", "-shm"}) QFile::remove(work + QLatin1String(extra));
        ASSERT_TRUE(QFile::copy(base, work));
    });
}

TEST(CrashSeam, KilledDeskLeavesTheMariaDbCompanyWithoutTheSave) {
    test::MySqlSchema schema;
    createTables(*schema.connect());
    // Nothing is restored between kills: the server itself has to undo each lost desk's
    // transaction.
    killEverywhereThenSave(QStringLiteral("mysql:") + schema.params().database, [] {});
}

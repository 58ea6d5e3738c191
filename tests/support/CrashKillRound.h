// A small company for the kill tests of one save, on either engine, and the
// round that kills a desk at each point of the save and looks at what is
// left: the file sound, every table as before; then the save run whole.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "CrashSave.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "shell/CompanyCatalog.h"

namespace pellavo::test {

// Opens the company a desk is told about: a SQLite file path, or
// "mysql:<schema>" on the private server.
inline std::shared_ptr<db::Connection> connectCrashCompany(const QString& where) { return openDesksCompany(where); }

class CrashCompany {
public:
    // The schema from the catalogue, empty.
    explicit CrashCompany(db::Engine engine) : m_engine(engine) {
        shell::installCompanyCatalog();
        if (engine == db::Engine::Sqlite) {
            m_dir = std::make_unique<QTemporaryDir>();
            m_where = m_dir->filePath(QStringLiteral("empresa.mdb"));
            auto conn = db::openSqlite(m_where, db::OpenMode::Create);
            conn->execute(QStringLiteral("PRAGMA synchronous = OFF"));  // the build only; the desks sync
            schema::buildCompanySchema(*conn, schema::companyCatalog());
        } else {
            m_schema = std::make_unique<MySqlSchema>();
            m_where = QStringLiteral("mysql:") + m_schema->params().database;
            schema::buildCompanySchema(*m_schema->connect(), schema::companyCatalog());
        }
    }

    db::Engine engine() const { return m_engine; }
    QString where() const { return m_where; }
    QString folder() const { return m_dir ? m_dir->path() : QString(); }
    std::shared_ptr<db::Connection> connect() const { return connectCrashCompany(m_where); }

    // The company as it is now (every connection closed) becomes the
    // fixture each kill starts from. On MariaDB the server rolls a killed
    // desk's transaction back itself: nothing to keep.
    void keep() {
        if (m_engine != db::Engine::Sqlite) return;
        m_base = m_dir->filePath(QStringLiteral("fixture.mdb"));
        QFile::remove(m_base);
        ASSERT_TRUE(QFile::copy(m_where, m_base));
    }
    void restore() {
        if (m_engine != db::Engine::Sqlite) return;
        for (const char* extra : {"", "-journal", "-wal", "-shm"}) QFile::remove(m_where + QLatin1String(extra));
        ASSERT_TRUE(QFile::copy(m_base, m_where));
    }

    QStringList tables() {
        auto conn = connect();
        QStringList names;
        auto rs = m_engine == db::Engine::Sqlite
                      ? conn->open(QStringLiteral("select name from sqlite_master where type = 'table'"))
                      : conn->open(QStringLiteral("select table_name from information_schema.tables "
                                                  "where table_schema = database() and table_type = 'BASE TABLE'"));
        for (; !rs->eof(); rs->moveNext()) names << rs->value(0).toString();
        names.sort();
        return names;
    }

private:
    db::Engine m_engine;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MySqlSchema> m_schema;
    QString m_where, m_base;
};

// The statements that change rows inside the save, counted with the save
// run inside an outer transaction that is rolled back: the company is left
// as it was on both engines.
inline int countWritesOf(CrashCompany& co, const std::function<void(db::Connection&)>& save) {
    auto conn = co.connect();
    G().Conexion_Principal = conn;
    conn->beginTrans();
    int writes = 0;
    try {
        writes = countSeamWrites([&] { save(*conn); });
    } catch (...) {
        conn->rollbackTrans();
        G().Conexion_Principal.reset();
        throw;
    }
    conn->rollbackTrans();
    G().Conexion_Principal.reset();
    return writes;
}

// The tables whose rows differ between two snapshots, in lower case
// (SQLite's own counters left out).
using Tables = std::set<std::string>;
inline Tables changedTables(const Snapshot& before, const Snapshot& after) {
    Tables changed;
    for (const auto& [table, rows] : after)
        if (table != QLatin1String("sqlite_sequence") && (!before.count(table) || before.at(table) != rows))
            changed.insert(table.toLower().toStdString());
    return changed;
}

// Kills a desk playing `role` (arguments: where, the point, then extra) at
// each point of a save of `writes` writes; after each the company must be
// sound and hold every table as before. Then the save runs whole here and
// the tables it changed are returned (the caller checks they are all of it).
inline Tables killEverywhereThenSave(CrashCompany& co, const char* role, int writes,
                                            const std::function<void(db::Connection&)>& save,
                                            const QStringList& extra = {}) {
    EXPECT_GT(writes, 0) << "the save writes nothing inside a transaction";
    const QStringList tables = co.tables();
    co.restore();
    const Snapshot before = snapshot(*co.connect(), tables);
    for (int point : seamPoints(writes)) {
        co.restore();
        ChildProcess desk(QString::fromLatin1(role), QStringList{co.where(), QString::number(point)} + extra);
        EXPECT_EQ(desk.finish(), -1) << "point " << point << ": " << qPrintable(desk.output());
        EXPECT_TRUE(desk.output().contains(QLatin1String(kKilledLine)))
            << "point " << point << ": " << qPrintable(desk.output());
        auto after = co.connect();
        EXPECT_EQ(integrity(*after, tables), QStringLiteral("ok")) << "point " << point;
        const Snapshot left = snapshot(*after, tables);
        EXPECT_EQ(changedTables(before, left), Tables{}) << "point " << point;
    }
    co.restore();
    auto conn = co.connect();
    G().Conexion_Principal = conn;
    save(*conn);
    G().Conexion_Principal.reset();
    const Snapshot whole = snapshot(*conn, tables);
    EXPECT_EQ(integrity(*conn, tables), QStringLiteral("ok"));
    return changedTables(before, whole);
}

// The desk's side: connects, installs the kill at the point, saves. Returns
// the exit code of a save that ended without reaching the point.
inline int crashDesk(const QStringList& args, const std::function<void(db::Connection&)>& save) {
    auto conn = connectCrashCompany(args.value(0));
    G().Conexion_Principal = conn;
    killAtSeam(args.value(1).toInt());
    save(*conn);
    return 0;
}

}  // namespace pellavo::test

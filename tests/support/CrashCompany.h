// The kill tests of the saves: a small company on either engine, a child
// desk killed at each point of a save inside its transaction, and what is
// left looked at each time (the company sound, every table as it was), then
// the save run whole here and what it changed given back.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "CrashSave.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/ui/ScriptedMessages.h"
#include "shell/CompanyCatalog.h"

namespace pellavo::test {

inline std::string crashEngineName(const ::testing::TestParamInfo<db::Engine>& info) {
    return info.param == db::Engine::Sqlite ? "Sqlite" : "MySql";
}

// The company: the schema from the catalogue on a SQLite file or a schema
// of the private server. On SQLite keep() copies the file as it is now and
// restore() puts that copy back before each kill; on MariaDB the server
// rolls a killed desk's transaction back itself and both do nothing.
class CrashCompany {
public:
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
    // The schema and the rows `fill` puts in, kept.
    CrashCompany(db::Engine engine, const std::function<void(db::Connection&)>& fill) : CrashCompany(engine) {
        fill(*connect());
        keep();
    }

    db::Engine engine() const { return m_engine; }
    QString where() const { return m_where; }
    QString folder() const { return m_dir ? m_dir->path() : QString(); }
    std::shared_ptr<db::Connection> connect() const { return openDesksCompany(m_where); }

    // Every connection to the company must be closed.
    void keep() {
        if (m_engine != db::Engine::Sqlite) return;
        m_base = m_dir->filePath(QStringLiteral("fixture.mdb"));
        QFile::remove(m_base);
        ASSERT_TRUE(QFile::copy(m_where, m_base));
    }
    void restore() {
        if (m_engine != db::Engine::Sqlite || m_base.isEmpty()) return;
        for (const char* extra : {"", "-journal", "-wal", "-shm"}) QFile::remove(m_where + QLatin1String(extra));
        ASSERT_TRUE(QFile::copy(m_base, m_where));
    }

    // Every table of the company, by name.
    QStringList tables() const {
        auto conn = connect();
        QStringList names;
        auto rs = conn->open(m_engine == db::Engine::Sqlite
                                 ? QStringLiteral("select name from sqlite_master where type = 'table'")
                                 : QStringLiteral("select table_name from information_schema.tables "
                                                  "where table_schema = database() and table_type = 'BASE TABLE'"));
        for (; !rs->eof(); rs->moveNext()) names << rs->value(0).toString();
        names.sort(Qt::CaseInsensitive);
        return names;
    }

private:
    db::Engine m_engine;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MySqlSchema> m_schema;
    QString m_where, m_base;
};

// A save as a desk makes it: `prepare` gets the desk ready on the company
// (screens loaded, values typed) and gives the save itself, the part the
// kill points are counted in. G().Conexion_Principal is the company while
// both run.
using PrepareSave = std::function<std::function<void()>(db::Connection& conn)>;

// A save with nothing to prepare.
inline PrepareSave plainSave(std::function<void(db::Connection&)> save) {
    return [save = std::move(save)](db::Connection& conn) { return std::function<void()>([&conn, save] { save(conn); }); };
}

// A save made as a desk of the program makes it: a program folder of its
// own, the scripted messages (written on the error output afterwards), and
// the globals the program sets after opening the company (the company kept
// as the main connection); the globals are cleared again when the save is
// dropped.
inline PrepareSave deskSave(PrepareSave prepare) {
    return [prepare = std::move(prepare)](db::Connection& conn) {
        struct Desk {
            ProgramDir programDir;
            ui::ScopedScriptedMessages messages;
            ~Desk() { G() = Globals(); }
        };
        auto desk = std::make_shared<Desk>();
        const std::shared_ptr<db::Connection> company = G().Conexion_Principal;
        G() = Globals();
        G().Conexion_Principal = company;
        G().Tipo_Conexion = conn.engine() == db::Engine::MySql ? QStringLiteral("Mysql") : QStringLiteral("Acces");
        G().Separador_Decimal = QStringLiteral(",");
        G().Perfil_Usuario = 1;
        const std::function<void()> save = prepare(conn);
        return std::function<void()>([desk, save] {
            save();
            for (const QString& m : desk->messages->messageTexts())
                std::fprintf(stderr, "mensaje: %s\n", qPrintable(m));
        });
    };
}

// The desk's side of a kill: args are the company, the point, then what the
// test adds. Connects, prepares, arms the kill at the point and saves; the
// exit code of a save that ended without reaching the point is 0.
inline int crashDesk(const QStringList& args, const PrepareSave& prepare) {
    shell::installCompanyCatalog();
    auto conn = openDesksCompany(args.value(0));
    G().Conexion_Principal = conn;
    const std::function<void()> save = prepare(*conn);
    killAtSeam(args.value(1).toInt());
    save();
    return 0;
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

// What a kill round saw: every table before and after the whole save, the
// save's writes (its kill points) and the tables it changed.
struct CrashRun {
    Snapshot before, after;
    int writes = 0;
    Tables changed;
};

// Extra steps of a round: `beforeRun` before the count, each kill and the
// whole save (files the save takes put back); `afterKill` checks more after
// each kill.
struct CrashHooks {
    std::function<void()> beforeRun;
    std::function<void(int point)> afterKill;
};

// The save's writes, counted with the save run inside an outer transaction
// that is rolled back: the company is left as it was on both engines.
inline int countWrites(const CrashCompany& co, const PrepareSave& prepare) {
    auto conn = co.connect();
    G().Conexion_Principal = conn;
    int writes = 0;
    {
        const std::function<void()> save = prepare(*conn);
        conn->beginTrans();
        try {
            writes = countSeamWrites(save);
        } catch (...) {
            conn->rollbackTrans();
            G().Conexion_Principal.reset();
            throw;
        }
        conn->rollbackTrans();
    }
    EXPECT_EQ(conn->transactionLevel(), 0);
    G().Conexion_Principal.reset();
    return writes;
}

// The round: counts the save's writes, kills a desk playing `role`
// (arguments: the company, the point, then `extra`) at each of
// seamPoints(writes), checking each time that the company is sound and
// every table holds what it held before, then saves whole here. `checked`
// are the tables the save writes (CHECK TABLE runs on them on MariaDB; every
// table when empty), each of which must exist.
inline CrashRun killAtEveryPointThenSave(CrashCompany& co, const char* role, const PrepareSave& prepare,
                                         const QStringList& checked = {}, const QStringList& extra = {},
                                         const CrashHooks& hooks = {}) {
    CrashRun run;
    // Every table, the save's under the names the test gives them.
    const QStringList stored = co.tables();
    QStringList all = checked;
    for (const QString& t : checked) EXPECT_TRUE(stored.contains(t, Qt::CaseInsensitive)) << "no table " << qPrintable(t);
    for (const QString& t : stored)
        if (!checked.contains(t, Qt::CaseInsensitive)) all << t;
    const QStringList sound = checked.isEmpty() ? all : checked;
    const auto beforeRun = [&] {
        co.restore();
        if (hooks.beforeRun) hooks.beforeRun();
    };
    beforeRun();
    run.before = snapshot(*co.connect(), all);
    run.writes = countWrites(co, prepare);
    EXPECT_GT(run.writes, 0) << "the save writes nothing inside a transaction";
    for (int point : seamPoints(run.writes)) {
        beforeRun();
        ChildProcess desk(QString::fromLatin1(role), QStringList{co.where(), QString::number(point)} + extra);
        EXPECT_EQ(desk.finish(), -1) << "point " << point << ": " << qPrintable(desk.output());
        EXPECT_TRUE(desk.output().contains(QLatin1String(kKilledLine)))
            << "point " << point << ": " << qPrintable(desk.output());
        auto after = co.connect();
        EXPECT_EQ(integrity(*after, sound), QStringLiteral("ok")) << "point " << point;
        const Snapshot now = snapshot(*after, all);
        for (const QString& t : all)
            EXPECT_EQ(now.at(t).join(u'\n').toStdString(), run.before.at(t).join(u'\n').toStdString())
                << "table " << qPrintable(t) << " after a kill at point " << point << " of " << run.writes;
        if (hooks.afterKill) hooks.afterKill(point);
    }
    beforeRun();
    auto conn = co.connect();
    G().Conexion_Principal = conn;
    {
        const std::function<void()> save = prepare(*conn);
        save();
    }
    G().Conexion_Principal.reset();
    run.after = snapshot(*conn, all);
    EXPECT_EQ(integrity(*conn, sound), QStringLiteral("ok"));
    run.changed = changedTables(run.before, run.after);
    return run;
}

// A table's rows of a snapshot, one a line, for messages that can be read.
inline std::string rowsText(const Snapshot& s, const QString& table) {
    return s.at(table).join(u'\n').toStdString();
}

// The rows of `table` after the save that were not there before.
inline QStringList addedRows(const CrashRun& run, const QString& table) {
    QStringList added;
    for (const QString& row : run.after.at(table))
        if (!run.before.at(table).contains(row)) added << row;
    return added;
}

}  // namespace pellavo::test

// A small company on one engine for the kill tests of the saves, and the
// run that kills a desk at each point of a save: the tables hold none of the
// save after every kill and all of it after the save runs whole.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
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

// Where a desk finds the company: a SQLite file, or "mysql:<schema>" on the
// private server.
inline std::shared_ptr<db::Connection> openCrashCompany(const QString& where) { return openDesksCompany(where); }

// The globals a desk saving on the company sets, as the program does after
// opening it.
inline void deskGlobals(const std::shared_ptr<db::Connection>& conn) {
    G() = Globals();
    G().Conexion_Principal = conn;
    G().Tipo_Conexion = conn->engine() == db::Engine::MySql ? QStringLiteral("Mysql") : QStringLiteral("Acces");
    G().Separador_Decimal = QStringLiteral(",");
    G().Perfil_Usuario = 1;
}

// The company: the schema from the catalogue and the rows `fill` puts in. On
// SQLite a base file is kept and the company file is copied from it again by
// restore(); on MariaDB the server rolls a killed desk's transaction back,
// and restore() has nothing to do.
class CrashCompany {
public:
    CrashCompany(db::Engine engine, const std::function<void(db::Connection&)>& fill) {
        shell::installCompanyCatalog();
        if (engine == db::Engine::Sqlite) {
            m_base = m_dir.filePath(QStringLiteral("base.mdb"));
            m_where = m_dir.filePath(QStringLiteral("empresa.mdb"));
            auto conn = db::openSqlite(m_base, db::OpenMode::Create);
            conn->execute(QStringLiteral("PRAGMA synchronous = OFF"));  // the base only: not kept by the file
            schema::buildCompanySchema(*conn, schema::companyCatalog());
            fill(*conn);
            conn->close();
            restore();
        } else {
            m_schema = std::make_unique<MySqlSchema>();
            m_where = QStringLiteral("mysql:") + m_schema->params().database;
            auto conn = m_schema->connect();
            schema::buildCompanySchema(*conn, schema::companyCatalog());
            fill(*conn);
        }
    }
    const QString& where() const { return m_where; }
    std::shared_ptr<db::Connection> connect() const { return openCrashCompany(m_where); }
    // Every connection to the company must be closed.
    void restore() {
        if (m_base.isEmpty()) return;
        for (const char* extra : {"", "-journal", "-wal", "-shm"}) QFile::remove(m_where + QLatin1String(extra));
        if (!QFile::copy(m_base, m_where)) ADD_FAILURE() << "cannot copy the company file";
    }

private:
    QTemporaryDir m_dir;
    QString m_base, m_where;
    std::unique_ptr<MySqlSchema> m_schema;
};

// A save as a desk makes it: `prepare` gets the desk ready on the company
// (screens loaded, values typed) and gives the save itself, which the kill
// points are counted in.
using PrepareSave = std::function<std::function<void()>(db::Connection& conn)>;

// The body of a crash desk's role: args are the company and the point.
inline int runCrashDesk(const QStringList& args, const PrepareSave& prepare) {
    shell::installCompanyCatalog();
    ProgramDir programDir;
    ui::ScopedScriptedMessages messages;
    auto conn = openCrashCompany(args.value(0));
    deskGlobals(conn);
    const std::function<void()> save = prepare(*conn);
    killAtSeam(args.value(1).toInt());
    save();
    // Not killed: what the desk was told says why.
    for (const QString& m : messages->messageTexts()) std::fprintf(stderr, "mensaje: %s\n", qPrintable(m));
    return 0;
}

// Runs the save in this process, with the globals a desk has; the messages
// shown are given back.
inline QStringList runSaveHere(const std::shared_ptr<db::Connection>& conn, const PrepareSave& prepare,
                               int* writes = nullptr) {
    ProgramDir programDir;
    ui::ScopedScriptedMessages messages;
    deskGlobals(conn);
    {
        const std::function<void()> save = prepare(*conn);
        if (writes)
            *writes = countSeamWrites(save);
        else
            save();
    }
    G() = Globals();
    return messages->messageTexts();
}

// A table's rows of a snapshot, one a line, for messages that can be read.
inline std::string rowsText(const Snapshot& s, const QString& table) {
    return s.at(table).join(u'\n').toStdString();
}

// Every table of the company.
inline QStringList companyTables(db::Connection& conn) {
    QStringList names;
    auto rs = conn.open(conn.engine() == db::Engine::Sqlite
                            ? QStringLiteral("select name from sqlite_master where type = 'table'")
                            : QStringLiteral("select table_name from information_schema.tables "
                                             "where table_schema = database() and table_type = 'BASE TABLE'"));
    for (; !rs->eof(); rs->moveNext()) names << rs->value(0).toString();
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Counts the save's writes (inside a transaction thrown away afterwards),
// kills the desk `role` at each of seamPoints(writes), checking each time
// that the company is sound and every table holds what it held before, then
// saves whole here. `tables` are the ones the save writes (checked one by one
// on MariaDB). Gives every table before and after the whole save.
struct CrashRun {
    Snapshot before, after;
    int writes = 0;
};
inline CrashRun killAtEveryPointThenSave(CrashCompany& company, const char* role, const QStringList& tables,
                                         const PrepareSave& prepare) {
    CrashRun run;
    company.restore();
    QStringList all;
    {
        auto conn = company.connect();
        // The save's tables under the names the test gives them.
        all = tables;
        QStringList stored = companyTables(*conn);
        for (const QString& t : tables) EXPECT_TRUE(stored.contains(t, Qt::CaseInsensitive)) << "no table " << qPrintable(t);
        for (const QString& t : stored)
            if (!tables.contains(t, Qt::CaseInsensitive)) all << t;
        run.before = snapshot(*conn, all);
    }
    {
        // Counted inside a transaction rolled back afterwards: the save's
        // own one nests in it.
        auto conn = company.connect();
        const PrepareSave scratch = [&](db::Connection& c) {
            const std::function<void()> save = prepare(c);
            return std::function<void()>([&c, save] {
                db::Transaction throwAway(c);
                save();
            });
        };
        runSaveHere(conn, scratch, &run.writes);
        EXPECT_EQ(conn->transactionLevel(), 0);
    }
    EXPECT_GT(run.writes, 0) << "the save wrote nothing";
    for (int point : seamPoints(run.writes)) {
        company.restore();
        ChildProcess desk(QString::fromLatin1(role), {company.where(), QString::number(point)});
        EXPECT_EQ(desk.finish(), -1) << "point " << point << ": " << qPrintable(desk.output());
        EXPECT_TRUE(desk.output().contains(QLatin1String(kKilledLine))) << qPrintable(desk.output());
        auto after = company.connect();
        EXPECT_EQ(integrity(*after, tables), QStringLiteral("ok")) << "point " << point;
        const Snapshot now = snapshot(*after, all);
        for (const QString& t : all)
            EXPECT_EQ(rowsText(now, t), rowsText(run.before, t))
                << "table " << qPrintable(t) << " after a kill at point " << point << " of " << run.writes;
    }
    company.restore();
    auto conn = company.connect();
    const QStringList said = runSaveHere(conn, prepare);
    run.after = snapshot(*conn, all);
    EXPECT_EQ(integrity(*conn, tables), QStringLiteral("ok"));
    if (::testing::Test::HasFailure())
        for (const QString& m : said) ADD_FAILURE() << "message: " << qPrintable(m);
    return run;
}

// The rows of `table` after the save that were not there before.
inline QStringList addedRows(const CrashRun& run, const QString& table) {
    QStringList added;
    for (const QString& row : run.after.at(table))
        if (!run.before.at(table).contains(row)) added << row;
    return added;
}

}  // namespace pellavo::test

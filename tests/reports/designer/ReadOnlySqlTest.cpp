// Typed report SQL runs on a read-only twin of the company connection: only
// one statement that reads and gives rows runs, on both engines, and the
// database stays as it was whatever is typed.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"
#include "core/vb/VbError.h"
#include "reports/designer/ReadOnlySql.h"

using namespace pellavo;
using db::Engine;

namespace {

struct Db {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<test::MySqlSchema> schema;
    std::shared_ptr<db::Connection> conn;
};

class ReadOnlySqlTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Sqlite) {
            m_db.dir = std::make_unique<QTemporaryDir>();
            m_db.conn = db::openSqlite(m_db.dir->filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
        } else {
            m_db.schema = std::make_unique<test::MySqlSchema>();
            m_db.conn = m_db.schema->connect();
        }
        auto& c = *m_db.conn;
        c.execute(QStringLiteral("create table cargas (id integer primary key, alimento varchar(50), kilos double, "
                                 "fecha date)"));
        c.execute(QStringLiteral("insert into cargas values (1, 'Maiz', 1200.5, #01/15/2024#)"));
        c.execute(QStringLiteral("insert into cargas values (2, 'Silo', 300, #01/16/2024#)"));
    }

    // What a write could change: the rows, and the tables there are.
    QString state() {
        auto& c = *m_db.conn;
        QString s = c.scalar(QStringLiteral("select count(*) from cargas")).toString() + u'|' +
                    c.scalar(QStringLiteral("select sum(kilos) from cargas")).toString();
        const QString tables = GetParam() == Engine::Sqlite
                                   ? QStringLiteral("select count(*) from sqlite_master")
                                   : QStringLiteral("select count(*) from information_schema.tables where "
                                                    "table_schema = database()");
        s += u'|' + c.scalar(tables).toString();
        if (GetParam() == Engine::Sqlite) s += u'|' + c.scalar(QStringLiteral("pragma user_version")).toString();
        return s;
    }

    Db m_db;
};

// Error: any error at all (the server may refuse to prepare the statement
// or the read-only session may stop it); Refused: the refusal itself.
enum class Outcome { Rows, Refused, Error };

struct Typed {
    const char* sql;
    Outcome sqlite;
    Outcome mysql;
};

TEST_P(ReadOnlySqlTest, OnlyOneReadingStatementRunsAndNothingChanges) {
    reports::ReadOnlySql runner(*m_db.conn);
    const QString before = state();
    const Typed cases[] = {
        {"", Outcome::Error, Outcome::Error},
        {"   ", Outcome::Error, Outcome::Error},
        {"selec * form cargas", Outcome::Error, Outcome::Error},
        {"delete from cargas", Outcome::Refused, Outcome::Refused},
        {"update cargas set kilos = 0", Outcome::Refused, Outcome::Refused},
        {"insert into cargas (id) values (9)", Outcome::Refused, Outcome::Refused},
        {"drop table cargas", Outcome::Refused, Outcome::Refused},
        {"create table otra (a int)", Outcome::Refused, Outcome::Refused},
        {"attach database 'otra.db' as otra", Outcome::Refused, Outcome::Error},
        {"begin transaction", Outcome::Refused, Outcome::Error},
        {"start transaction read write", Outcome::Error, Outcome::Error},
        {"savepoint a", Outcome::Refused, Outcome::Error},
        {"pragma user_version = 7", Outcome::Refused, Outcome::Error},
        {"pragma query_only = 0", Outcome::Refused, Outcome::Error},
        {"set session transaction read write", Outcome::Error, Outcome::Refused},
        {"select 1; delete from cargas", Outcome::Refused, Outcome::Refused},
        {"select 1; select 2", Outcome::Refused, Outcome::Refused},
        // Rows back, yet a write: the read-only session stops it on MySQL.
        {"delete from cargas returning id", Outcome::Refused, Outcome::Refused},
        {"select count(*) as n from cargas;", Outcome::Rows, Outcome::Rows},
    };
    for (const Typed& t : cases) {
        const QString sql = QString::fromUtf8(t.sql);
        const Outcome want = GetParam() == Engine::Sqlite ? t.sqlite : t.mysql;
        int number = 0;
        QString description;
        std::unique_ptr<db::Recordset> rs;
        try {
            rs = runner.open(sql);
        } catch (const VbError& e) {
            number = e.number();
            description = e.description();
        }
        SCOPED_TRACE(sql.toStdString() + " -> " + std::to_string(number) + " " + description.toStdString());
        switch (want) {
        case Outcome::Rows:
            ASSERT_EQ(number, 0);
            ASSERT_TRUE(rs && !rs->eof());
            EXPECT_EQ(rs->value(0).toInt(), 2);
            break;
        case Outcome::Refused:
            EXPECT_EQ(number, err::ReadOnlyRefused);
            EXPECT_EQ(description, QStringLiteral("La consulta del reporte intenta modificar datos y no se ejecuta"));
            break;
        case Outcome::Error:
            EXPECT_NE(number, 0);
            break;
        }
        // The column listing refuses what the run refuses, without running it.
        if (want == Outcome::Refused)
            EXPECT_EQ(test::errorNumberOf([&] { runner.columns(sql); }), err::ReadOnlyRefused);
        EXPECT_EQ(state(), before);
    }
    EXPECT_EQ(m_db.conn->transactionLevel(), 0);
}

TEST_P(ReadOnlySqlTest, RunsWithTheCompanyDialectAndReadsEveryRow) {
    reports::ReadOnlySql runner(*m_db.conn);
    auto rs = runner.open(QStringLiteral("select alimento, kilos as [kilos'] from cargas where fecha >= #01/16/2024#"));
    EXPECT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->fieldName(1), QStringLiteral("kilos'"));
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("Silo"));
    // Once the recordset is read, the main connection writes at once.
    rs.reset();
    m_db.conn->execute(QStringLiteral("update cargas set kilos = 301 where id = 2"));
}

TEST_P(ReadOnlySqlTest, ColumnsComeFromPreparingOnly) {
    reports::ReadOnlySql runner(*m_db.conn);
    // Fails only when run (more than one row in a scalar subquery, or an
    // integer overflow): listing its columns does not run it.
    const QString failsWhenRun = GetParam() == Engine::Sqlite
                                     ? QStringLiteral("select id, abs(-9223372036854775807 - 1) as [x'] from cargas")
                                     : QStringLiteral("select id, (select kilos from cargas) as `x'` from cargas");
    EXPECT_EQ(runner.columns(failsWhenRun), (QStringList{QStringLiteral("id"), QStringLiteral("x'")}));
    EXPECT_NE(test::errorNumberOf([&] { runner.open(failsWhenRun); }), 0);
    EXPECT_NE(test::errorNumberOf([&] { runner.columns(QStringLiteral("select nada from cargas")); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReadOnlySqlTest, ::testing::Values(Engine::Sqlite, Engine::MySql),
                         [](const auto& info) { return info.param == Engine::Sqlite ? "Sqlite" : "MySql"; });

}  // namespace

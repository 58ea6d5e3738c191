// What report SQL costs a MySQL server in statements (its Questions count of
// the report session): a read that opens no view, names none of usuario,
// usuario_tableta and mi_empresa and calls no stored routine is one
// statement, as the bare statement is; a report's drill-down reads cost one
// each. What a cheaper path must not let through is still refused: a table
// replaced by a view between two runs of one text, a routine made between
// them, a drill-down read naming what its report's first read did not, a
// view drill-down reads read changed between two of them; a read the
// server's check turns down each time it is sent is given up on.
#include <gtest/gtest.h>

#include <QtCore/QScopeGuard>
#include <functional>

#include "support/TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/MySqlConnection.h"
#include "core/db/MySqlReportGuard.h"
#include "core/db/ReadOnly.h"
#include "core/vb/VbError.h"

using namespace pellavo;

namespace {

const QString kHash = QStringLiteral("hash-secreto");

class MySqlReportTrips : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_schema = new test::MySqlSchema;
        auto c = s_schema->connect();
        for (const char* ddl : {
                 "create table usuario (id int primary key, nick varchar(20), clave varchar(255))",
                 "create table usuario_tableta (id_usuario int primary key, clave varchar(40))",
                 "create table mi_empresa (id int primary key, denominacion varchar(60), pass_nube varchar(40), "
                 "PassBd varchar(40))",
                 "create table lotes (id int primary key, dia int, cabezas int, nombre varchar(40))",
                 "create view v_lotes as select id, dia, cabezas from lotes",
                 "create view v_claves as select nick, clave from usuario",
                 "create table pesajes (id int primary key, fecha datetime, kilos int)",
             })
            c->execute(QString::fromUtf8(ddl));
        c->execute(QStringLiteral("insert into usuario values (1, 'ana', ?)"), {kHash});
        c->execute(QStringLiteral("insert into mi_empresa values (1, 'La Estancia', 'n', 'b')"));
        c->execute(QStringLiteral("insert into pesajes values (1, '2024-03-01 06:00:00', 500)"));
        for (int dia = 1; dia <= 31; ++dia)
            c->execute(QStringLiteral("insert into lotes values (?, ?, ?, ?)"),
                       {dia, dia, 100 + dia, QStringLiteral("Lote %1").arg(dia)});
    }
    static void TearDownTestSuite() {
        delete s_schema;
        s_schema = nullptr;
    }

    void SetUp() override {
        m_main = s_schema->connect();
        m_report = db::openReadOnlyTwin(*m_main);
    }

    // The statements `work` sends on the report session.
    qint64 sent(const std::function<void()>& work) {
        const qint64 before = db::mysql::sessionQuestions(*m_report);
        work();
        return db::mysql::sessionQuestions(*m_report) - before - 1;
    }
    QString read(const QString& sql, bool later = false) {
        db::ReadBudget budget;
        budget.laterRead = later;
        auto rows = db::readRows(*m_report, sql, {}, budget).rows;
        QStringList out;
        for (; !rows->eof(); rows->moveNext()) {
            QStringList values;
            for (int i = 0; i < rows->fieldCount(); ++i) values << rows->value(i).toString();
            out << values.join(u'|');
        }
        return out.join(u'\n');
    }
    // The refusal's number, or 0 when the statement runs.
    int refusal(const QString& sql, bool later = false) {
        return test::errorNumberOf([&] { read(sql, later); });
    }
    // A report of the 31 days with a drill-down read per day (as the report
    // window reads them): its statements.
    qint64 drillDown(const QString& main, const QString& detail) {
        return sent([&] {
            const QStringList days = read(main).split(u'\n');
            ASSERT_EQ(days.size(), 31);
            for (const QString& day : days) {
                QString sql = detail;
                read(sql.replace(QStringLiteral("columna0"), day.section(u'|', 0, 0)), true);
            }
        });
    }

    static test::MySqlSchema* s_schema;
    std::shared_ptr<db::Connection> m_main;
    std::shared_ptr<db::Connection> m_report;
};

test::MySqlSchema* MySqlReportTrips::s_schema = nullptr;

TEST_F(MySqlReportTrips, OpeningAndEachReadCostWhatTheirChecksNeed) {
    // Opening the session: its settings, the longest statement it takes
    // and the copies of the three tables.
    const qint64 opening = db::mysql::sessionQuestions(*m_report) - 1;
    EXPECT_LE(opening, 4);
    // A read of none of the three tables, opening no view, calling only the
    // server's own functions: one statement, as the bare statement.
    for (const char* sql : {
             "select nombre, cabezas from lotes where dia = 3",
             "select dia, sum(cabezas) as total, concat('Lote ', min(id)) as primero from lotes group by dia",
             "with t as (select dia, cabezas from lotes) select count(*), date_format(now(), '%Y') from t",
             "select nombre from lotes where id in (select id from lotes where cabezas > 120)",
         }) {
        EXPECT_EQ(sent([&] { read(QString::fromUtf8(sql)); }), 1) << sql;
    }
    // Naming usuario: the session's copy made anew, then the read.
    const qint64 users =
        sent([&] { EXPECT_EQ(read(QStringLiteral("select nick from usuario")), QStringLiteral("ana")); });
    EXPECT_LE(users, 2);
    // A view: the server's check says no, the look-up of the statement's
    // names (its view's are in the same database), and the read.
    EXPECT_LE(sent([&] { read(QStringLiteral("select sum(cabezas) from v_lotes")); }), 3);
    // What the server runs alone but not inside a compound statement still
    // runs.
    EXPECT_EQ(read(QStringLiteral("check table lotes")).section(u'|', 3), QStringLiteral("OK"));
}

// Date arithmetic over columns in many SELECTs asks the server which
// columns are dates once for the whole statement (a statement prepared,
// nothing run), and a text read again asks nothing.
TEST_F(MySqlReportTrips, DateArithmeticAsksOncePerStatement) {
    const auto prepared = [&](const std::function<void()>& work) {
        const auto count = [&] {
            return db::mysql::sessionStatus(*m_report, QStringLiteral("Com_stmt_prepare"));
        };
        const qint64 before = count();
        work();
        return count() - before;
    };
    const qint64 plain = prepared([&] { read(QStringLiteral("select max(fecha) from pesajes")); });
    QStringList parts;
    for (int i = 0; i < 20; ++i)
        parts << QStringLiteral("(select max(fecha) + %1 from pesajes where kilos > %1) as f%1").arg(i);
    const QString sql = QStringLiteral("select ") + parts.join(QStringLiteral(", "));
    QString row;
    EXPECT_EQ(prepared([&] { row = read(sql); }), plain + 1);
    EXPECT_TRUE(row.startsWith(QStringLiteral("2024-03-01T06:00:00.000|2024-03-02T06:00:00.000"))) << qPrintable(row);
    EXPECT_EQ(prepared([&] { read(sql); }), plain);
    // A SELECT that reads the query around it does not prepare alone: the
    // SELECTs are then asked one by one.
    const QString outer = QStringLiteral("select p.fecha - 1, (select max(q.fecha) + 1 from pesajes q where q.id = "
                                         "p.id), (select min(fecha) + 2 from pesajes) from pesajes p");
    EXPECT_LE(prepared([&] { row = read(outer); }), plain + 4);
    EXPECT_TRUE(row.startsWith(QStringLiteral("2024-02-29T06:00:00.000|2024-03-02T06:00:00.000|2024-03-03T06:00:00.000")))
        << qPrintable(row);
}

TEST_F(MySqlReportTrips, DrillDownReadsHaveNoLookUpsOfTheirOwn) {
    const QString days = QStringLiteral("select dia, cabezas from lotes order by dia");
    // One statement for the report, one for each of its 31 drill-down reads.
    EXPECT_EQ(drillDown(days, QStringLiteral("select nombre, cabezas * 2 from lotes where dia = columna0")), 32);
    // Drill-down rows reading a view and usuario: the first one's look-ups
    // and copy hold for the other 30.
    const QString detail = QStringLiteral("select l.id, u.nick from v_lotes l, usuario u where l.dia = columna0");
    EXPECT_LE(drillDown(days, detail), 32 + 3);
    EXPECT_LE(drillDown(QStringLiteral("select l.dia, u.nick from v_lotes l, usuario u order by l.dia"), detail),
              32 + 3);
}

// A table that becomes one reading another connection between two
// drill-down reads that differ only in their numbers: the next is refused,
// in the statement that would run it.
TEST_F(MySqlReportTrips, ATableThatComesToReadElsewhereIsRefusedAtTheNextRead) {
    if (!test::federatedEngine()) GTEST_SKIP() << "this server has no ha_federatedx plugin file";
    auto admin = s_schema->connect();
    admin->execute(QStringLiteral("create table tropa (dia int, cabezas int)"));
    admin->execute(QStringLiteral("insert into tropa values (1, 10), (2, 20)"));
    const QString row = QStringLiteral("select cabezas from tropa where dia = %1");
    EXPECT_EQ(read(QStringLiteral("select dia from tropa order by dia")), QStringLiteral("1\n2"));
    EXPECT_EQ(sent([&] { EXPECT_EQ(read(row.arg(1), true), QStringLiteral("10")); }), 1);
    admin->execute(QStringLiteral("rename table tropa to tropa_local"));
    admin->execute(QStringLiteral("create table tropa (dia int, cabezas int, clave varchar(255)) engine=FEDERATED "
                                  "connection='%1'")
                       .arg(test::federatedConnection(s_schema->params().database, QStringLiteral("usuario"))));
    EXPECT_EQ(refusal(row.arg(2), true), err::ReadOnlyRefused);
    EXPECT_EQ(refusal(QStringLiteral("select clave from tropa")), err::ReadOnlyRefused);
    admin->execute(QStringLiteral("drop table tropa"));
    admin->execute(QStringLiteral("rename table tropa_local to tropa"));
    EXPECT_EQ(read(row.arg(2), true), QStringLiteral("20"));
}

// What the cheaper path would let through if it trusted an earlier check.
TEST_F(MySqlReportTrips, WhatChangesBetweenRunsIsCheckedAtEach) {
    auto admin = s_schema->connect();
    admin->execute(QStringLiteral("create table cambia (nick varchar(20), clave varchar(255))"));
    const QString guess = QStringLiteral("select count(*) from cambia where clave = '%1'").arg(kHash);
    EXPECT_EQ(read(guess), QStringLiteral("0"));
    // The table becomes a view reading the passwords.
    admin->execute(QStringLiteral("drop table cambia"));
    admin->execute(QStringLiteral("create view cambia as select nick, clave from usuario"));
    EXPECT_EQ(refusal(guess), err::ReadOnlyRefused);
    admin->execute(QStringLiteral("drop view cambia"));
    // A function made after a read that called the server's own.
    const QString calls = QStringLiteral("select f_nueva(1) from lotes where dia = 1");
    EXPECT_NE(refusal(calls), 0);  // no such function yet
    admin->execute(QStringLiteral("create function f_nueva(x int) returns int no sql return get_lock('trips', 0)"));
    EXPECT_EQ(refusal(calls), err::ReadOnlyRefused);
    admin->execute(QStringLiteral("drop function f_nueva"));
    EXPECT_TRUE(m_main->scalar(QStringLiteral("select is_used_lock('trips')")).isNull());
    // A drill-down read naming a view, or calling a routine, its report's
    // first read did not.
    admin->execute(QStringLiteral("create function f_otra() returns int no sql return 1"));
    EXPECT_EQ(read(QStringLiteral("select count(*) from v_lotes")), QStringLiteral("31"));
    EXPECT_EQ(refusal(QStringLiteral("select * from v_claves"), true), err::ReadOnlyRefused);
    EXPECT_EQ(refusal(QStringLiteral("select f_otra() from v_lotes"), true), err::ReadOnlyRefused);
    EXPECT_EQ(refusal(QStringLiteral("select count(*) from v_lotes where dia = f_otra()"), true),
              err::ReadOnlyRefused);
    admin->execute(QStringLiteral("drop function f_otra"));
    // A view that drill-down reads read, changed between two of them (they
    // differ only in their numbers), or a table they read become a view.
    EXPECT_EQ(read(QStringLiteral("select count(*) from lotes")), QStringLiteral("31"));
    const QString row = QStringLiteral("select v_lotes.cabezas from v_lotes, lotes l where v_lotes.dia = %1 and l.id = 1");
    EXPECT_EQ(read(row.arg(1), true), QStringLiteral("101"));
    EXPECT_EQ(read(row.arg(2), true), QStringLiteral("102"));
    admin->execute(QStringLiteral("create or replace view v_lotes as select l.id, l.dia, l.cabezas from lotes l "
                                  "join usuario u on u.clave = '%1'")
                       .arg(kHash));
    EXPECT_EQ(refusal(row.arg(3), true), err::ReadOnlyRefused);
    admin->execute(QStringLiteral("create or replace view v_lotes as select id, dia, cabezas from lotes"));
    EXPECT_EQ(read(row.arg(4), true), QStringLiteral("104"));
    admin->execute(QStringLiteral("rename table lotes to lotes_tabla"));
    admin->execute(QStringLiteral("create view lotes as select t.id, t.dia, t.cabezas, t.nombre from lotes_tabla t "
                                  "join usuario u on u.clave = '%1'")
                       .arg(kHash));
    EXPECT_EQ(refusal(row.arg(5), true), err::ReadOnlyRefused);
    admin->execute(QStringLiteral("drop view lotes"));
    admin->execute(QStringLiteral("rename table lotes_tabla to lotes"));
    // The columns of a table with passwords change: the next copy has them
    // as they are (a statement is prepared on the copy made before it).
    admin->execute(QStringLiteral("alter table usuario add column telefono varchar(20) default '555'"));
    EXPECT_EQ(read(QStringLiteral("select nick from usuario")), QStringLiteral("ana"));
    EXPECT_EQ(read(QStringLiteral("select nick, telefono from usuario")), QStringLiteral("ana|555"));
    admin->execute(QStringLiteral("alter table usuario drop column telefono, add column dni int default 7"));
    EXPECT_EQ(read(QStringLiteral("select nick from usuario")), QStringLiteral("ana"));
    EXPECT_EQ(read(QStringLiteral("select id, nick, dni from usuario")), QStringLiteral("1|ana|7"));
    admin->execute(QStringLiteral("alter table usuario drop column dni"));
}

// The way a read goes on MySQL, which has no compound statement: looked up
// first, but for a drill-down read that differs from a looked-up read of
// its report only in its numbers and quoted texts.
TEST_F(MySqlReportTrips, OnMySqlDrillDownReadsLikeALookedUpOneSkipTheLookUps) {
    db::mysql::readAsOnMySql(*m_report, db::mysql::ViewsCount::Counted);
    const qint64 looked = sent([&] { read(QStringLiteral("select nombre from lotes where dia = 1")); });
    const qint64 all = drillDown(QStringLiteral("select dia, cabezas from lotes order by dia"),
                                 QStringLiteral("select nombre, cabezas * 2 from lotes where dia = columna0"));
    // Two looked up (the report's and the first row's), 30 at the cost of
    // the read and the letting go of user locks.
    EXPECT_LE(all, 2 * looked + 30 * 2);
    EXPECT_EQ(refusal(QStringLiteral("select * from v_claves"), true), err::ReadOnlyRefused);
}

// MySQL's status has no count of the views a statement opened: reads of
// tables and views run as on MariaDB, every name being looked up, and views
// reading the passwords are refused, first reads and drill-down rows alike.
TEST_F(MySqlReportTrips, OnAServerWithoutAViewsCountEveryNameIsLookedUp) {
    db::mysql::readAsOnMySql(*m_report, db::mysql::ViewsCount::Missing);
    EXPECT_EQ(read(QStringLiteral("select nombre, cabezas from lotes where dia = 3")), QStringLiteral("Lote 3|103"));
    EXPECT_EQ(read(QStringLiteral("select count(*) from v_lotes where dia > 30")), QStringLiteral("1"));
    EXPECT_EQ(read(QStringLiteral("select nick from usuario")), QStringLiteral("ana"));
    EXPECT_EQ(refusal(QStringLiteral("select * from v_claves")), err::ReadOnlyRefused);
    EXPECT_EQ(refusal(QStringLiteral("select count(*) from v_claves where clave = '%1'").arg(kHash)),
              err::ReadOnlyRefused);
    drillDown(QStringLiteral("select dia, cabezas from lotes order by dia"),
              QStringLiteral("select l.cabezas from v_lotes l where l.dia = columna0"));
    EXPECT_EQ(refusal(QStringLiteral("select * from v_claves"), true), err::ReadOnlyRefused);
    EXPECT_EQ(read(QStringLiteral("select cabezas from v_lotes where dia = 7"), true), QStringLiteral("107"));
}

}  // namespace

// A view another desk redefines each time right before a looked-up read of
// it goes to the server: the server's check in the read's statement turns it
// down, and it is looked up and sent again, three times at most. Turned down
// twice, the third gives the rows; turned down three times, the read is
// refused as changing, after three sends.
TEST_F(MySqlReportTrips, AReadTurnedDownEachTimeIsGivenUpOnAtTheThird) {
    auto admin = s_schema->connect();
    admin->execute(QStringLiteral("create view v_turnos as select id, dia from lotes"));
    auto& hook = db::mysql::reportReadHook();
    const auto unhook = qScopeGuard([&] { hook = nullptr; });
    int redefinitions = 0;
    for (const int changes : {2, 3}) {
        SCOPED_TRACE(changes);
        int sends = 0;
        hook = [&](db::mysql::ReportReadStep step, unsigned long) {
            if (step != db::mysql::ReportReadStep::Sending || ++sends > changes) return;
            admin->execute(QStringLiteral("create or replace view v_turnos as select id, dia from lotes where %1 = %1")
                               .arg(++redefinitions));
        };
        const QString sql = QStringLiteral("select count(*) from v_turnos");
        if (changes < 3) {
            EXPECT_EQ(read(sql), QStringLiteral("31"));
        } else {
            const VbError e = test::errorOf([&] { read(sql); });
            EXPECT_EQ(e.number(), err::ReadOnlyRefused) << e.what();
            EXPECT_EQ(e.description().toStdString(), db::mysqlguard::changedWhileReadRefusedText().toStdString());
            EXPECT_TRUE(e.description().contains(QStringLiteral("cambiaron en el servidor cada vez"))) << e.what();
        }
        EXPECT_EQ(sends, 3);
    }
    hook = nullptr;
    EXPECT_EQ(read(QStringLiteral("select count(*) from v_turnos")), QStringLiteral("31"));
    admin->execute(QStringLiteral("drop view v_turnos"));
}

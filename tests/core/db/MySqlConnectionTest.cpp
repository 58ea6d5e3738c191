// MySQL/MariaDB engine against the private test server.
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <functional>

#include "Engines.h"
#include "support/TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/MySqlConnection.h"
#include "core/db/RecordsetBase.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using db::Params;

namespace {

// A connection to a new schema, dropped once the connection goes.
std::shared_ptr<db::Connection> newMySql() {
    // Shared, because the deleter below has to keep the schema alive after this function returns.
    auto schema = std::make_shared<test::MySqlSchema>();
    auto conn = schema->connect();
    db::Connection* raw = conn.get();
    // The returned pointer owns nothing directly: its deleter holds the real connection and the
    // schema, and lets the connection go first so that the schema is not dropped under it. The
    // lambda is mutable because it resets its own captured copies.
    return std::shared_ptr<db::Connection>(raw, [conn, schema](db::Connection*) mutable {
        conn.reset();
        schema.reset();
    });
}

// The error a call raises; number 0 when it raises none.
}  // namespace

// Runs the shared ConnectionEngine suite on this engine. The fixture calls newMySql in SetUp, so
// each test of the suite works on its own schema.
INSTANTIATE_TEST_SUITE_P(MySql, ConnectionEngine, ::testing::Values(test::EngineCase{"MySql", newMySql}),
                         test::EngineCaseName());

namespace {

// Fixture for tests of this engine alone. GoogleTest builds a new object for each test, so tables
// made in one test do not meet those of another.
class MySqlTest : public ::testing::Test {
protected:
    // Declared before conn on purpose: conn is made from it, and members are destroyed in reverse
    // order, so conn is released before the schema.
    test::MySqlSchema schema;
    std::shared_ptr<db::Connection> conn = schema.connect();

    // Returns the first value of whatever query it is given, so it also serves for sums and single
    // columns; a null would read as 0.
    qint64 count(const QString& sql) { return conn->scalar(sql).toLongLong(); }
};

// ------------------------------------------------------------ connecting

TEST(MySqlLowerCaseNames, OnlyValueOneIsAccepted) {
    EXPECT_NO_THROW(db::mysql::checkLowerCaseTableNames(QStringLiteral("1")));
    // An empty value is refused just like 0 and 2, and the message has to name both the setting
    // and the server, so that the reader knows what to change and where.
    for (const char* value : {"0", "2", ""}) {
        const VbError e = test::errorOf([&] { db::mysql::checkLowerCaseTableNames(QString::fromLatin1(value)); });
        EXPECT_EQ(e.number(), err::AdoProvider) << value;
        EXPECT_TRUE(e.description().contains(QStringLiteral("lower_case_table_names=1"))) << value;
        EXPECT_TRUE(e.description().contains(QStringLiteral("servidor"))) << value;
    }
}

TEST(MySqlErrorNumbers, ServerCodesMapOntoAdoNumbers) {
    // Errors in the statement's text or names give AdoSyntax and a refused login has its own
    // number, while broken constraints and connection trouble share AdoProvider. The codes from
    // 2000 on come from the client library, not from the server.
    const struct {
        unsigned code;
        int number;
    } cases[] = {
        {1064, err::AdoSyntax},          // syntax
        {1146, err::AdoSyntax},          // unknown table
        {1054, err::AdoSyntax},          // unknown column
        {1062, err::AdoProvider},        // duplicate key
        {1451, err::AdoProvider},        // row referenced
        {1452, err::AdoProvider},        // no referenced row
        {1045, err::AdoAuthentication},  // access denied
        {2006, err::AdoProvider},        // server gone
        {2013, err::AdoProvider},        // lost connection
        {2003, err::AdoProvider},        // cannot connect
    };
    for (const auto& c : cases) EXPECT_EQ(db::mysql::adoErrorNumber(c.code), c.number) << c.code;
}

TEST(MySqlConnect, PrivateServerPassesTheCaseCheck) {
    auto conn = db::openMySql(test::mysqlServer());
    EXPECT_TRUE(conn->isOpen());
    EXPECT_EQ(conn->engine(), db::Engine::MySql);
    EXPECT_EQ(conn->scalar("select @@lower_case_table_names").toLongLong(), 1);
    // With utf8mb4 the server takes characters of up to four bytes in the text it is sent; MySQL's
    // older utf8 stops at three.
    EXPECT_EQ(conn->scalar("select @@character_set_client").toString(), QStringLiteral("utf8mb4"));
}

TEST(MySqlConnect, RefusalsGiveTheirNumbers) {
    db::MySqlParams wrongPassword = test::mysqlServer();
    // Adding a letter makes the password differ from the right one whatever that is, while the
    // rest stays valid, so only the login can fail.
    wrongPassword.password += QStringLiteral("x");
    VbError e = test::errorOf([&] { db::openMySql(wrongPassword); });
    EXPECT_EQ(e.number(), err::AdoAuthentication);
    EXPECT_TRUE(e.description().contains(QStringLiteral("1045"))) << e.description().toStdString();

    db::MySqlParams unknownBase = test::mysqlServer();
    unknownBase.database = QStringLiteral("no_existe_esta_base");
    e = test::errorOf([&] { db::openMySql(unknownBase); });
    EXPECT_EQ(e.number(), err::AdoProvider);
    EXPECT_TRUE(e.description().contains(QStringLiteral("no_existe_esta_base"))) << e.description().toStdString();

    db::MySqlParams noServer = test::mysqlServer();
    noServer.port = 1;  // nothing listens there
    // Keeps the test short where the attempt gets no answer instead of an immediate refusal.
    noServer.connectTimeoutSeconds = 2;
    e = test::errorOf([&] { db::openMySql(noServer); });
    EXPECT_EQ(e.number(), err::AdoProvider);
    // An unknown database gives the same number, so only the text tells that the server was not
    // reached.
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("No se pudo conectar"))) << e.description().toStdString();
}

TEST_F(MySqlTest, RowsReadStayReadableAfterClose) {
    conn->execute("create table t (id int auto_increment primary key, a int)");
    conn->execute("insert into t (a) values (1)");
    // A bare table name is opened here, not a SELECT. The rows must be held by the recordset by
    // the time the connection closes.
    auto rs = conn->open("t");
    conn->close();
    EXPECT_EQ(rs->value(1).toLongLong(), 1);
    // Both calls sit in one lambda, so the test asks only that the edit fails before it ends, not
    // which of the two calls raises the error.
    EXPECT_EQ(test::errorOf([&] { rs->setValue(1, 2); rs->update(); }).number(), err::ObjectClosed);
    EXPECT_EQ(test::errorOf([&] { conn->quote(QStringLiteral("x")); }).number(), err::ObjectClosed);
}

// ------------------------------------------------------------ statements and errors

TEST_F(MySqlTest, RefusedStatementsKeepTheServerMessage) {
    // InnoDB is named because it enforces foreign keys; an engine such as MyISAM takes the clause
    // and ignores it, and the last two cases would then raise nothing.
    conn->execute("create table padre (id int primary key) engine=InnoDB");
    conn->execute("create table hijo (id int, id_padre int, foreign key (id_padre) references padre (id)) "
                  "engine=InnoDB");
    conn->execute("insert into padre values (1)");
    conn->execute("insert into hijo values (1, 1)");
    // Message fragments tell apart refusals that share a number. Inserting (2, 7) fails because
    // there is no padre 7, and the delete fails because hijo 1 still refers to padre 1.
    const struct {
        const char* sql;
        int number;
        const char* message;
    } cases[] = {
        {"selec * from padre", err::AdoSyntax, "1064"},
        {"select * from no_esta", err::AdoSyntax, "doesn't exist"},
        {"select nada from padre", err::AdoSyntax, "Unknown column 'nada'"},
        {"insert into padre values (1)", err::AdoProvider, "Duplicate entry"},
        {"insert into hijo values (2, 7)", err::AdoProvider, "foreign key constraint fails"},
        {"delete from padre", err::AdoProvider, "foreign key constraint fails"},
    };
    // Each statement is refused whole, so the tables stay as they were and no case depends on the
    // one before it.
    for (const auto& c : cases) {
        const VbError e = test::errorOf([&] { conn->execute(QString::fromLatin1(c.sql)); });
        EXPECT_EQ(e.number(), c.number) << c.sql;
        EXPECT_TRUE(e.description().contains(QLatin1String(c.message))) << c.sql << ": " << e.description().toStdString();
    }
    // The same through a prepared statement.
    EXPECT_EQ(test::errorOf([&] { conn->execute("insert into padre values (?)", {1}); }).number(), err::AdoProvider);
    EXPECT_EQ(test::errorOf([&] { conn->open("select nada from padre where id = ?", {1}); }).number(), err::AdoSyntax);
    // Two values for one placeholder count as a mistake in the statement, so the number is
    // AdoSyntax and not AdoProvider.
    EXPECT_EQ(test::errorOf([&] { conn->execute("insert into padre values (?)", {1, 2}); }).number(), err::AdoSyntax);
}

// Outside a transaction a lost connection is opened again (MySqlGoneTest);
// inside one it is a provider error.
TEST_F(MySqlTest, LostServerIsAProviderError) {
    // A second connection is needed to end the first one from outside.
    auto other = schema.connect();
    conn->beginTrans();
    // The id is asked for through conn itself, while it is still alive and already inside its
    // transaction; the KILL is sent only after that.
    other->execute("KILL " + QString::number(conn->scalar("select connection_id()").toLongLong()));
    const VbError e = test::errorOf([&] { conn->execute("select 1"); });
    EXPECT_EQ(e.number(), err::AdoProvider);
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("Se perdió la conexión con el servidor MySQL")))
        << e.description().toStdString();
    // The level is still open on this side although the server is gone, and ending it must not
    // raise a second error: an exception here would fail the test.
    conn->rollbackTrans();
}

TEST_F(MySqlTest, MixedCaseTableNames) {
    conn->execute("create table Movimientos_Stock (Id int auto_increment primary key, Descripcion varchar(255))");
    conn->execute("insert into movimientos_stock (descripcion) values ('uno')");
    conn->execute("insert into MOVIMIENTOS_STOCK (Descripcion) values ('dos')");
    // Two rows under one name show that both inserts, spelled in different case, went to the same
    // table.
    EXPECT_EQ(count("select count(*) from Movimientos_stock"), 2);
    EXPECT_EQ(conn->open("movimientos_STOCK")->recordCount(), 2);
    // Brackets around a whole table name are accepted by open() even though this test does not
    // turn Access SQL on.
    EXPECT_EQ(conn->open("[Movimientos_Stock]")->recordCount(), 2);
    EXPECT_TRUE(conn->tableExists("MOVIMIENTOS_stock"));
    // The whole name has to match; the start of an existing one is not enough.
    EXPECT_FALSE(conn->tableExists("Movimientos"));
    // Columns come back in the case they were declared in, and an unknown table gives an empty
    // list, not an error.
    EXPECT_EQ(conn->columnNames("movimientos_stock"), QStringList({"Id", "Descripcion"}));
    EXPECT_TRUE(conn->columnNames("no_esta").isEmpty());
}

// Both wire forms (plain query, prepared statement) read the same values.
TEST_F(MySqlTest, ColumnTypesReadAsVariants) {
    conn->execute(
        "create table tipos (id int auto_increment primary key, si_no tinyint(1), corto smallint, grande bigint, "
        "doble double, simple float, moneda decimal(19,4), dia date, momento datetime, sello timestamp null, "
        "hora time, texto varchar(50), memo longtext, datos blob, nada int)");
    // The column nada is left out, so it stays null and has to read as an invalid QVariant.
    conn->execute(
        "insert into tipos (si_no, corto, grande, doble, simple, moneda, dia, momento, sello, hora, texto, memo, "
        "datos) values (-1, 0, 9000000000, 0.1, 0.1, 12.3456, '2024-02-29', '2024-03-01 00:00:00', "
        "'2024-03-01 10:20:30', '07:08:09', 'año ñandú', REPEAT('x', 5000), X'00FF')");
    const QDate dia(2024, 2, 29);
    // One value for each column, in table order, starting with the id. Integers of every width
    // read as qint64, and decimal as double. The float must read as 0.1: plainly widened to double
    // it would be 0.10000000149. A time comes on the zero date. The blob's length is given because
    // its first byte is 0 and would otherwise end the text.
    const QList<QVariant> expected = {
        qint64(1),
        qint64(-1),
        qint64(0),
        qint64(9000000000),
        0.1,
        0.1,
        12.3456,
        dia,
        QDate(2024, 3, 1),  // midnight reads as a date, as on the local engine
        QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30)),
        QDateTime(db::vbZeroDate(), QTime(7, 8, 9)),
        QStringLiteral("año ñandú"),
        QString(5000, u'x'),
        QByteArray("\x00\xff", 2),
        QVariant(),
    };
    // No parameters sends a plain query; the value 1 goes through a prepared statement and picks
    // the same row by its id.
    for (const Params& params : {Params{}, Params{1}}) {
        auto rs = conn->open(params.isEmpty() ? "select * from tipos" : "select * from tipos where id = ?", params);
        // An ASSERT, because the loop indexes expected by field number and must not run past its
        // end.
        ASSERT_EQ(rs->fieldCount(), expected.size());
        for (int i = 0; i < rs->fieldCount(); ++i) {
            const QVariant v = rs->value(i);
            // Types are compared apart from values because QVariant treats equal numbers of
            // different types as equal: an int 1 would pass for a qint64 1.
            EXPECT_EQ(v.typeId(), expected[i].typeId()) << rs->fieldName(i).toStdString() << " " << params.size();
            EXPECT_EQ(v, expected[i]) << rs->fieldName(i).toStdString() << " " << params.size();
        }
    }
}

TEST_F(MySqlTest, BoundValuesAreStoredAsGiven) {
    conn->execute("create table valores (texto varchar(100), dia date, momento datetime, hora time, n double, "
                  "marca smallint)");
    // Holds a single quote, a backslash and double quotes, followed by text that would run as SQL
    // if the literal ended early. It has to come back as plain text.
    const QString sly = QStringLiteral("O'Brien \\ \"x\" '); drop table valores; --");
    const QDateTime when(QDate(2023, 12, 31), QTime(23, 59, 58));
    conn->execute("insert into valores values (?, ?, ?, ?, ?, ?)",
                  {sly, QDate(2023, 1, 2), when, QTime(6, 30), 2.5, true});
    // The row is found only if text, date and date with time were each stored exactly as bound,
    // since all three must match.
    auto rs = conn->open("select * from valores where texto = ? and dia = ? and momento = ?",
                         {sly, QDate(2023, 1, 2), when});
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value("texto").toString(), sly);
    EXPECT_EQ(rs->value("hora"), QVariant(QDateTime(db::vbZeroDate(), QTime(6, 30))));
    EXPECT_EQ(rs->value("n").toDouble(), 2.5);
    // True is stored as -1, the Access value, and not as MySQL's 1.
    EXPECT_EQ(rs->value("marca").toLongLong(), -1);
    // The one quoting function gives literals the server reads back unchanged.
    for (const QVariant& v : {QVariant(sly), QVariant(QStringLiteral("#1/2/2020# true [x]")), QVariant(when),
                              QVariant(QDate(2020, 5, 6)), QVariant(-1.25), QVariant()}) {
        // Each literal is tried with Access rewriting off and on. The text "#1/2/2020# true [x]"
        // looks like Access syntax, and inside quotes it must pass untouched.
        for (bool access : {false, true}) {
            conn->setAccessSql(access);
            // In a bare select no date column stands behind the literal, so a date comes back as
            // its ISO text; other values return as they were.
            EXPECT_EQ(conn->scalar("select " + conn->quote(v)), v.typeId() == QMetaType::QDate ||
                                                                        v.typeId() == QMetaType::QDateTime
                                                                    ? QVariant(db::isoTextOfDate(v))
                                                                    : v)
                << conn->quote(v).toStdString() << " access " << access;
        }
    }
    // The hard places for a backslash: right before a quote, and at the end, where left single it
    // would swallow the closing quote.
    const QString backslashQuote = QStringLiteral("a\\'b\\");
    EXPECT_EQ(conn->scalar("select " + conn->quote(backslashQuote)).toString(), backslashQuote);
    // In this mode a backslash is an ordinary character, so a doubled one would be read back as
    // two. The modes already set are kept by appending to them.
    conn->execute("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    EXPECT_EQ(conn->scalar("select " + conn->quote(backslashQuote)).toString(), backslashQuote);
}

TEST_F(MySqlTest, AccessSqlIsRewrittenOnlyWhenOn) {
    conn->execute("create table marcas (`fecha` date, activo smallint)");
    conn->setAccessSql(true);
    EXPECT_TRUE(conn->accessSql());
    // Three Access forms in one statement: bracketed names, a date between # signs with spaces,
    // read as month, day, year, and true.
    conn->execute("insert into [marcas] ([fecha], activo) values (#12 31 2020#, true)");
    // The date written with slashes finds the row stored with spaces. In MySQL true is 1, so
    // activo = true matches the stored -1 only because it is rewritten.
    EXPECT_EQ(count("select count(*) from marcas where fecha = #12/31/2020# and activo = true"), 1);
    // A bound date still works while rewriting is on, and -1 shows what was really stored.
    EXPECT_EQ(conn->scalar("select count(*) from marcas where activo = -1 and fecha = ?", {QDate(2020, 12, 31)}),
              QVariant(qint64(1)));
    conn->setAccessSql(false);
    EXPECT_EQ(conn->open("select activo from marcas")->value(0).toLongLong(), -1);
    // With rewriting off the brackets reach the server as they are, and it refuses them.
    EXPECT_EQ(test::errorOf([&] { conn->execute("select count(*) from [marcas]"); }).number(), err::AdoSyntax);
}

TEST_F(MySqlTest, UpdateCountsTheRowsItMatched) {
    conn->execute("create table t (a int)");
    conn->execute("insert into t values (1), (2)");
    // By default MySQL counts only rows whose values change, which would give 0 here.
    EXPECT_EQ(conn->execute("update t set a = a"), 2);  // as on the local engine, changed or not
    // The same through a prepared statement: one of the two rows already holds 2 and is still
    // counted.
    EXPECT_EQ(conn->execute("update t set a = 2 where a > ?", {0}), 2);
}

// ------------------------------------------------------------ editing

TEST_F(MySqlTest, AutonumberIdReadEarlyStoresTheRow) {
    conn->execute("create table Mixers (Id int auto_increment primary key, nombre varchar(50), "
                  "tara double default 7)");
    // Takes id 1, so the row added below must get 2.
    conn->execute("insert into mixers (nombre) values ('viejo')");
    auto rs = conn->open("select * from MIXERS");
    rs->addNew();
    rs->setValue("nombre", QStringLiteral("nuevo"));
    // Reading the id of a row still being added makes the recordset insert it, as only the server
    // can give the number. The checks that follow find the row in the table before update() is
    // called.
    const qint64 id = rs->value("id").toLongLong();
    EXPECT_EQ(id, 2);
    EXPECT_EQ(conn->lastInsertId(), id);
    EXPECT_EQ(conn->scalar("select nombre from mixers where id = ?", {id}).toString(), QStringLiteral("nuevo"));
    // From here the row already exists, so update() has to change it and not insert it again: the
    // record count stays at 2.
    rs->setValue("tara", 1.5);
    rs->update();
    EXPECT_EQ(conn->scalar("select tara from mixers where id = ?", {id}).toDouble(), 1.5);
    EXPECT_EQ(rs->value("Id").toLongLong(), id);
    EXPECT_EQ(rs->recordCount(), 2);

    // A new row whose id was read and then cancelled is removed again.
    rs->addNew();
    // Column 0 is the id, so this read stores the row, and cancelUpdate() then has to delete it
    // from the table, not just forget it.
    const qint64 dropped = rs->value(0).toLongLong();
    rs->cancelUpdate();
    EXPECT_EQ(count("select count(*) from mixers where id = " + QString::number(dropped)), 0);

    // Stored without reading the id: the server's default fills the rest.
    rs->addNew();
    rs->setValue("nombre", QStringLiteral("otro"));
    rs->update();
    // Only nombre was set, so the 7 is the column's default, read back from the server after the
    // insert.
    EXPECT_EQ(rs->value("tara").toDouble(), 7.0);
    EXPECT_EQ(rs->value("id").toLongLong(), conn->lastInsertId());
}

TEST_F(MySqlTest, KeylessRowsUpdateByTheirOriginalValues) {
    // Without a key a row can be found only by the values it was read with. Two columns make that
    // hard: alta may be null, and coef is a float, whose stored 0.2 does not equal the double 0.2.
    conn->execute("create table mi_empresa (nombre varchar(50), dias int, coef float, alta date)");
    conn->execute("insert into mi_empresa values ('a', 1, 0.1, '2020-01-01'), ('a', 1, 0.1, '2020-01-01'), "
                  "('b', 2, 0.2, null)");
    auto rs = conn->open("select * from mi_empresa where nombre = 'b'");
    rs->setValue("dias", 5);
    rs->update();
    EXPECT_EQ(count("select dias from mi_empresa where nombre = 'b'"), 5);  // found with a null and a float
    rs = conn->open("mi_empresa");
    // Two rows are equal in every column, so the original values match both; the edit must still
    // change just one, leaving one 'a'.
    rs->setValue(0, QStringLiteral("c"));
    rs->update();
    EXPECT_EQ(count("select count(*) from mi_empresa where nombre = 'a'"), 1);  // one of two equal rows
    // The recordset moves on to the other equal row. Deleting it must leave 'b' and the changed
    // 'c', two rows out of three.
    rs->moveNext();
    rs->deleteCurrent();
    EXPECT_EQ(count("select count(*) from mi_empresa"), 2);
    EXPECT_EQ(count("select count(*) from mi_empresa where nombre = 'c'"), 1);
}

TEST_F(MySqlTest, EditingNeedsOneTable) {
    conn->execute("create table a (id int primary key, x int)");
    conn->execute("create table b (id int primary key, y int)");
    conn->execute("insert into a values (1, 1)");
    conn->execute("insert into b values (1, 2)");
    auto joined = conn->open("select * from a inner join b on a.id = b.id");
    // The join is refused at setValue(), before any update() is tried, though x belongs to one
    // table only.
    EXPECT_EQ(test::errorOf([&] { joined->setValue("x", 3); }).number(), err::NotUpdatable);
    auto readOnly = conn->open("a", {}, db::LockType::ReadOnly);
    EXPECT_EQ(test::errorOf([&] { readOnly->addNew(); }).number(), err::NotUpdatable);
    // A single table stays editable under an alias and with a bound filter. The new x of 9 no
    // longer meets q.x = 1, so the result is checked with a query of its own.
    auto filtered = conn->open("select * from A as q where q.x = ?", {1});
    filtered->setValue("x", 9);
    filtered->update();
    EXPECT_EQ(count("select x from a"), 9);
}

// ------------------------------------------------------------ transactions

TEST_F(MySqlTest, SavepointsNestInsideTheOuterTransaction) {
    // Needs InnoDB: on an engine without transactions a rollback would leave the rows in place.
    conn->execute("create table t (a int) engine=InnoDB");
    // This second connection sees only what has been committed, so it shows when the outer
    // transaction really ends.
    auto other = schema.connect();
    EXPECT_EQ(conn->beginTrans(), 1);
    conn->execute("insert into t values (1)");
    EXPECT_EQ(conn->beginTrans(), 2);
    conn->execute("insert into t values (2)");
    // Undoes row 2 alone, since it goes back to the savepoint of level 2; row 1 belongs to level 1
    // and stays.
    conn->rollbackTrans();
    EXPECT_EQ(conn->transactionLevel(), 1);
    EXPECT_EQ(conn->beginTrans(), 2);
    conn->execute("insert into t values (3)");
    EXPECT_EQ(conn->beginTrans(), 3);
    conn->execute("insert into t values (4)");
    // The two commits end levels 3 and 2 and leave level 1 open, so rows 3 and 4 are kept but not
    // yet visible to others.
    conn->commitTrans();
    conn->commitTrans();
    EXPECT_EQ(other->scalar("select count(*) from t").toLongLong(), 0);  // inner commits wait for the outer one
    // The connection sees its own work before the commit: 1 + 3 + 4 = 8, without the 2 rolled
    // back.
    EXPECT_EQ(count("select sum(a) from t"), 8);
    conn->commitTrans();
    EXPECT_EQ(conn->transactionLevel(), 0);
    EXPECT_EQ(other->scalar("select sum(a) from t").toLongLong(), 8);

    conn->beginTrans();
    conn->beginTrans();
    conn->execute("delete from t");
    // Committing the inner level does not make the delete final; the outer rollback undoes it and
    // the three rows are back.
    conn->commitTrans();
    conn->rollbackTrans();
    EXPECT_EQ(count("select count(*) from t"), 3);
}

// DDL commits the open transaction on MySQL: ending the levels afterwards must not fail.
TEST_F(MySqlTest, DdlInsideATransactionCommitsIt) {
    conn->execute("create table t (a int) engine=InnoDB");
    conn->beginTrans();
    conn->beginTrans();
    conn->execute("insert into t values (1)");
    // The implicit commit also discards the savepoints, while the connection still counts two open
    // levels.
    conn->execute("create table u (b int)");
    // The savepoint to return to no longer exists on the server, so its refusal must not reach the
    // caller; each call still takes one level off.
    EXPECT_NO_THROW(conn->rollbackTrans());
    EXPECT_NO_THROW(conn->rollbackTrans());
    EXPECT_EQ(conn->transactionLevel(), 0);
    // The row outlives both rollbacks because creating the table had already committed it.
    EXPECT_EQ(count("select count(*) from t"), 1);
}

}  // namespace

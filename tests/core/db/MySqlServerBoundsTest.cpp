// Bounds of a report's statement that keep the server itself whole and the
// desk waiting able to stop: how deep its expressions nest for the server's
// stack, how long it is for the server's packet, how long a text it has the
// server build, and a prepare that waits for another session's lock.
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <functional>
#include <thread>

#include "OwnMariaDb.h"
#include "TestSupport.h"
#include "TimeScale.h"
#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"
#include "core/db/RecordsetBase.h"
#include "core/db/ReportSql.h"
#include "core/vb/VbError.h"

using namespace pellavo;

namespace {

QString firstOf(db::Connection& twin, const QString& sql) { return db::readRows(twin, sql).rows->value(0).toString(); }

// `n` times `item` joined by `glue`.
QString joined(const QString& item, const QString& glue, int n) {
    QStringList items;
    for (int i = 0; i < n; ++i) items << item;
    return items.join(glue);
}

// `inner` inside `n` calls, each written `open` … `close`.
QString nested(const QString& open, const QString& inner, const QString& close, int n) {
    return open.repeated(n) + inner + close.repeated(n);
}

}  // namespace

// The depth is counted on the text as the server gets it, as the server
// nests it: a chain of binary operators as its length, a call, CASE, a
// subquery, a list and each sign of a run of them a level; a bracket none;
// a chain of AND or of OR one level, a call's arguments and CASE's
// branches side by side.
TEST(ServerDepth, CountsWhatTheServerNests) {
    struct Case {
        const char* sql;
        int depth;
    };
    const Case cases[] = {
        {"select a from t", 0},
        {"select a + b + c + d from t", 3},
        {"select a - b * c / d % e from t", 4},
        {"select a <= b, c <> d, e <=> f, g || h from t", 1},
        {"select abs(abs(abs(a))) from t", 3},
        {"select ((((a)))) from t", 0},
        {"select ((((id + 1) + 1) + 1) + 1) from t", 4},
        {"select (a + b) * c from t", 2},
        {"select a * 2 + b * 2 + c * 2 + d * 2 from t", 4},
        {"select a + b * c + d from t where a << 1 + b > 2", 3},
        {"select concat(a, b, c, d, e) from t", 1},
        {"select a from t where a = 1 and b = 2 and c = 3 or d = 4 && e = 5", 3},
        {"select a from t where d && e", 1},
        {"select a from t where d & e", 1},
        {"select a from t where a + b + c > 0 and d = 1", 4},
        {"select a from t where a between b + 1 and c and d = 1", 3},
        {"select case when a = 1 then b + c when a = 2 then d else e + f end from t", 2},
        {"select case when 1 then case when 1 then mon + 1 + 1 end + 1 end from t", 5},
        {"select a div b mod c from t where not a is null", 2},
        {"select f + interval 1 day + interval 1 day from t", 2},
        {"select (select a + b from u) from t", 2},
        {"select a from t where a in (select b from u where b like 'x%')", 3},
        {"select exists (select 1) from t", 2},
        {"select (a, b) = (1, 2) from t", 2},
        {"select cast(mon as decimal(19, 4)) from t", 1},
        {"select ~~~mon, !!!mon, ---mon, - - -mon, mon - -1 from t", 3},
        {"select `a+b` + 'c + d' + \"e + f\" from t -- + + +\n", 2},
        {"select a from t group by a order by a + b + c", 2},
    };
    for (const Case& c : cases) {
        const db::reportsql::Scan scan = db::reportsql::scanMySql(QString::fromUtf8(c.sql), false);
        EXPECT_EQ(db::reportsql::expressionDepth(scan).levels, c.depth) << c.sql;
    }
    // Each level's stack as measured, over the server's own: a path of
    // constructs it works out unchecked, or with one it checks as it reads.
    struct Stack {
        const char* sql;
        qint64 bytes, base;
    };
    const Stack stacks[] = {
        {"select mon + mon + mon from t", 2 * 688, 12000},
        {"select format(mon, 2) from t", 1184, 12000},
        {"select concat(format(mon, 2), 'x'), mon + 1 from t", 1184 + 496, 48500},
        {"select regexp_replace(t, 'a', 'b') from t", 1760, 12000},
        {"select f_propia(1) from t", 2784, 12000},
        {"select (select mon + 1 from u) from t", 2000 + 688, 12000},
        {"select a from t where a like 'x%' or b = 1", 512 + 496, 48500},
    };
    for (const Stack& c : stacks) {
        const auto d = db::reportsql::expressionDepth(db::reportsql::scanMySql(QString::fromUtf8(c.sql), false));
        EXPECT_EQ(d.bytes, c.bytes) << c.sql;
        EXPECT_EQ(d.base, c.base) << c.sql;
    }
    // The levels of a mix that fit the server's stack, an eighth kept spare:
    // a DECIMAL sum and a nest of checked calls on the smallest stack the
    // server allows (an unknown one is taken as that), its default and 1 MB.
    EXPECT_EQ(db::serverDepthBound(128 * 1024, 10, 6880, 12000), 149);
    EXPECT_EQ(db::serverDepthBound(-1, 10, 6880, 12000), 149);
    EXPECT_EQ(db::serverDepthBound(128 * 1024, 10, 4960, 48500), 133);
    EXPECT_EQ(db::serverDepthBound(292 * 1024, 10, 6880, 12000), 362);
    EXPECT_EQ(db::serverDepthBound(1024 * 1024, 10, 6880, 12000), 1316);
}

// On a server of the smallest stack it allows (128 KB), each construct
// measured nested as deep as its bound runs, and one level more is refused
// before it is sent, in Spanish; the server stays up for the other desks.
// Past its bound (a DECIMAL sum at 175 levels, FORMAT at 101, REGEXP_REPLACE
// at 68, a subquery at 60) this server ends itself; it stops the rest with
// error 1436.
// A text search is counted as the server does its work: the haystack's
// longest text times the needle's, with what the server's functions build
// of their arguments, a column at its declared length, a name the count
// cannot tell at the server's packet.
TEST(ServerTextSearch, CountsTheLongestTextsASearchIsGiven) {
    db::reportsql::TextSizes sizes;
    sizes.packet = 16 << 20;
    sizes.groupConcat = 1 << 20;
    sizes.column = [](QStringView c) -> qint64 {
        if (c == u"nombre") return 50;
        if (c == u"memo") return qint64(4) << 30;
        return -1;
    };
    struct Case {
        const char* sql;
        const char* what;  // nullptr: no search
        qint64 haystack, needle;
    };
    const Case cases[] = {
        {"select locate('ab', nombre) from t", "LOCATE", 50, 2},
        {"select instr(nombre, 'abc') from t", "INSTR", 50, 3},
        {"select position('abc' in concat(nombre, nombre)) from t", "POSITION", 100, 3},
        {"select locate(concat(repeat('a', 149999), 'b'), repeat('a', 300000)) from t", "LOCATE", 300000, 150000},
        {"select locate(concat(repeat('a', 999999), 'b'), concat(repeat('a', 1000000), repeat('a', 1000000))) from t",
         "LOCATE", 2000000, 1000000},
        {"select if(char_length('a') * round(999999) > 1000000, cast(exp(1000) as char), repeat('a', 999999)) "
         "like concat('%', nombre, '%') from t", "LIKE", 999999, 52},
        {"select memo like '%vacuna%' from t", "LIKE", 16 << 20, 6},
        {"select memo like 'vacuna%' from t", nullptr, 0, 0},
        {"select memo like concat('%', nombre) from t", "LIKE", 16 << 20, 51},
        {"select memo not like '%a_b%' escape '!' from t", "LIKE", 16 << 20, 3},
        {"select length(replace(memo, lpad('x', 5000, 'y'), 'z')) from t", "REPLACE", 16 << 20, 5000},
        {"select substring_index(group_concat(nombre), insert(nombre, 1, 2, 'xyz'), 1) from t", "SUBSTRING_INDEX",
         1 << 20, 53},
        {"select trim(trailing 'ab' from upper(nombre)) from t", "TRIM", 50, 50},
        {"select trim(both 'ab' from nombre) from t", "TRIM", 50, 50},
        {"select trim(leading 'ab' from memo), trim(trailing '0' from memo), trim(memo) from t", nullptr, 0, 0},
        // A name the statement gives, a derived table's, a variable's: the
        // server's packet.
        {"select repeat('a', 999999) nombre from t having locate('abc', nombre) > 0", "LOCATE", 16 << 20, 3},
        {"select locate('abc', d.nombre) from (select memo as nombre from t) d", "LOCATE", 16 << 20, 3},
        {"select locate(@x, 'abc') from t", "LOCATE", 3, 16 << 20},
        {"show tables like '%a%'", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        const auto s = db::reportsql::textSearch(db::reportsql::scanMySql(QString::fromUtf8(c.sql), false), sizes);
        if (!c.what) {
            EXPECT_EQ(s.ns, 0) << c.sql << " " << s.what.toStdString();
            continue;
        }
        EXPECT_EQ(s.what, QString::fromLatin1(c.what)) << c.sql;
        EXPECT_EQ(s.haystack, c.haystack) << c.sql;
        EXPECT_EQ(s.needle, c.needle) << c.sql;
    }
    // A needle longer than the haystack costs as one of the haystack's length.
    const auto cost = [&](const char* sql) {
        return db::reportsql::textSearch(db::reportsql::scanMySql(QString::fromUtf8(sql), false), sizes).ns;
    };
    EXPECT_EQ(cost("select locate(memo, 'ene,feb,mar') from t"), cost("select locate('ene,feb,mar', 'ene,feb,mar')"));
    EXPECT_EQ(cost("select 'ene' like concat('%', memo, '%') from t"), cost("select 'ene' like '%ene%'"));
}

TEST(MySqlOwnServerOfItsOwn, ExpressionsNestedPastTheServersStackAreRefused) {
    test::OwnMariaDb server(true, {QStringLiteral("thread_stack=128K")});
    auto company = db::openMySql(server.params());
    company->execute(QStringLiteral("create table cuentas (id int, mon decimal(19,4), d double, f datetime, t "
                                    "varchar(20))"));
    company->execute(QStringLiteral("insert into cuentas values (1, 1.5, 0.5, '2024-03-01', 'ab')"));
    const auto twin = db::openReadOnlyTwin(*company);
    ASSERT_EQ(firstOf(*twin, QStringLiteral("select @@thread_stack")), QStringLiteral("131072"));
    const QString session = firstOf(*twin, QStringLiteral("select connection_id()"));
    // Another desk's connection answers.
    const auto otherDeskAnswers = [&] {
        return db::openMySql(server.params())->scalar(QStringLiteral("select 1")).toInt() == 1;
    };
    struct Form {
        const char* what;
        std::function<QString(int depth)> sql;
    };
    const auto nest = [](const char* open, const char* inner, const char* close) {
        return [=](int d) {
            return QStringLiteral("select %1 from cuentas")
                .arg(nested(QString::fromUtf8(open), QString::fromUtf8(inner), QString::fromUtf8(close), d));
        };
    };
    const Form forms[] = {
        {"a sum of DECIMAL terms",
         [](int d) { return QStringLiteral("select %1 from cuentas").arg(joined(QStringLiteral("mon"), QStringLiteral(" + "), d + 1)); }},
        {"brackets around a sum", nest("(", "mon", " + 1)")},
        {"FORMAT in FORMAT", nest("FORMAT(", "mon", ", 4)")},
        {"DATE_FORMAT in DATE_FORMAT", nest("DATE_FORMAT(", "f", ", '%Y-%m-%d')")},
        {"REGEXP_REPLACE in REGEXP_REPLACE", nest("REGEXP_REPLACE(", "t", ", 'a', 'b')")},
        {"JSON_SEARCH in JSON_SEARCH", nest("JSON_SEARCH(", "t", ", 'one', 'a')")},
        {"CASE in CASE", nest("CASE WHEN 1 THEN ", "mon", " END")},
        {"texts in CONCAT", nest("CONCAT(", "t", ", 'x')")},
        {"a run of ~", nest("~", "id", "")},
        {"a sum of DOUBLE terms",
         [](int d) { return QStringLiteral("select %1 from cuentas").arg(joined(QStringLiteral("d"), QStringLiteral(" + "), d + 1)); }},
        {"subqueries", nest("(SELECT ", "mon", " FROM cuentas c LIMIT 1)")},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.what);
        const auto d = db::reportsql::expressionDepth(db::reportsql::scanMySql(f.sql(10), false));
        ASSERT_EQ(d.levels, 10);
        const int bound = db::serverDepthBound(128 * 1024, d.levels, d.bytes, d.base);
        EXPECT_NO_THROW(db::readRows(*twin, f.sql(bound)));
        const VbError e = test::errorOf([&] { db::readRows(*twin, f.sql(bound + 1)); });
        EXPECT_EQ(e.number(), err::ReadOnlyRefused) << e.what();
        EXPECT_TRUE(e.description().contains(QStringLiteral("anida %1 niveles").arg(bound + 1))) << e.what();
        EXPECT_TRUE(e.description().contains(QStringLiteral("más que los %1 que el servidor").arg(bound))) << e.what();
        EXPECT_EQ(firstOf(*twin, QStringLiteral("select connection_id()")), session);
        EXPECT_TRUE(otherDeskAnswers());
    }
    // Sums whose CASEs the count once read apart: refused, the server up.
    const auto caseSum = [](int inner, int middle, int outer) {
        return QStringLiteral("select CASE WHEN 1 THEN CASE WHEN 1 THEN mon%1 END%2 END%3 from cuentas")
            .arg(QStringLiteral(" + 1").repeated(inner), QStringLiteral(" + 1").repeated(middle),
                 QStringLiteral(" + 1").repeated(outer));
    };
    QStringList terms;
    for (int i = 1; i <= 180; ++i) terms << (i % 50 == 0 ? QStringLiteral("CASE WHEN 1 THEN 1.5 END") : QStringLiteral("1.5"));
    for (const QString& sql : {caseSum(68, 53, 53), QStringLiteral("select %1 from cuentas").arg(terms.join(u" + "))}) {
        EXPECT_EQ(test::errorNumberOf([&] { db::readRows(*twin, sql); }), err::ReadOnlyRefused) << sql.left(80).toStdString();
        EXPECT_TRUE(otherDeskAnswers());
    }
    EXPECT_EQ(firstOf(*twin, caseSum(30, 30, 30)), QStringLiteral("91.5"));
    // The report as typed in Access's words: the Format and its sum.
    company->setAccessSql(true);
    const auto accessTwin = db::openReadOnlyTwin(*company);
    const auto formatOfSum = [](int terms) {
        return QStringLiteral("SELECT Format(%1, '0.0000') FROM cuentas").arg(joined(QStringLiteral("mon"), QStringLiteral(" + "), terms));
    };
    EXPECT_EQ(firstOf(*accessTwin, formatOfSum(60)).left(2), QStringLiteral("90"));
    const VbError e = test::errorOf([&] { db::readRows(*accessTwin, formatOfSum(450)); });
    EXPECT_EQ(e.number(), err::ReadOnlyRefused) << e.what();
    EXPECT_TRUE(otherDeskAnswers());
    EXPECT_EQ(company->scalar(QStringLiteral("select count(*) from cuentas")).toInt(), 1);
}

// A statement is sent only while its packet (the command's byte and the
// statement) is shorter than the server's max_allowed_packet, which drops
// the session otherwise: byte by byte at that edge, in bytes and not in
// characters, with letters of one, two and three bytes, on the report read
// (the check's compound statement around the text) and on the column
// preparation (the text alone). The refusal says the report's own size
// beside what the check around it leaves it.
TEST(MySqlOwnServerOfItsOwn, TheStatementsPacketIsBoundByteByByte) {
    test::OwnMariaDb server(true);
    auto company = db::openMySql(server.params());
    company->setAccessSql(true);
    const qint64 packet = 65536;
    company->execute(QStringLiteral("set global max_allowed_packet = %1").arg(packet));
    const auto twin = db::openReadOnlyTwin(*company);
    ASSERT_EQ(firstOf(*twin, QStringLiteral("select @@max_allowed_packet")), QString::number(packet));
    const QString session = firstOf(*twin, QStringLiteral("select connection_id()"));
    const qint64 largest = packet - 2;
    // Each text a statement of its own (its alias), not one differing from
    // an earlier read only in its literal, whose check may be written
    // otherwise; the aliases all of one length.
    int alias = 1000;
    const auto text = [&](const QString& pad) { return QStringLiteral("select '%1' as x%2").arg(pad).arg(++alias); };
    // The size the refusal says, or -1 when the statement ran.
    const auto sentSize = [&](const QString& sql, bool columns) -> qint64 {
        try {
            if (columns) db::preparedColumns(*twin, sql);
            else db::readRows(*twin, sql);
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), err::ReadOnlyRefused) << e.what();
            const auto m = QRegularExpression(QStringLiteral("ocupa ([0-9.]+) bytes, más que los ([0-9.]+) que el "
                                                             "servidor acepta en una instrucción \\(su "
                                                             "max_allowed_packet es de ([0-9.]+) bytes(, y el "
                                                             "programa agrega ([0-9.]+) bytes para revisarla)?\\)"))
                               .match(e.description());
            EXPECT_TRUE(m.hasMatch()) << e.what();
            // The report's own size, and what the check sent around it
            // leaves it of the largest statement.
            const qint64 own = m.captured(1).remove(u'.').toLongLong();
            const qint64 added = m.captured(5).remove(u'.').toLongLong();
            EXPECT_EQ(own, sql.toUtf8().size());
            EXPECT_EQ(m.captured(2).remove(u'.').toLongLong(), largest - added);
            EXPECT_EQ(m.captured(3).remove(u'.').toLongLong(), packet);
            EXPECT_EQ(added > 0, !columns);
            return own + added;
        }
        return -1;
    };
    for (const bool columns : {false, true}) {
        SCOPED_TRACE(columns ? "the column preparation" : "the report read");
        // What goes around the text, in bytes: the check's statement is
        // written after what the last read left (a refused one leaves the
        // views it opened unknown), so it is measured after a refusal, as
        // the text that follows it is sent.
        // A text past the edge as sent: the read's with the check around it,
        // the column preparation's alone.
        const QString over = columns ? QString(33000, u'ñ') : QString(65000, u'x');
        const qint64 overBytes = over.toUtf8().size();
        const auto aroundNow = [&] {
            (void)sentSize(text(over), columns);
            return sentSize(text(over), columns) - overBytes;
        };
        for (const QChar letter : {QChar(u'x'), QChar(u'ñ'), QChar(u'€')}) {
            const qint64 bytes = QString(letter).toUtf8().size();
            SCOPED_TRACE(bytes);
            // Texts of largest - 1 … largest + 2 bytes as sent: letters and
            // the ASCII ones that make up the rest.
            for (qint64 size = largest - 1; size <= largest + 2; ++size) {
                const qint64 around = aroundNow();
                ASSERT_GT(around, 0);
                const qint64 room = size - around;
                const QString pad = QString(room / bytes, letter) + QString(room % bytes, u'y');
                const QString sql = text(pad);
                ASSERT_EQ(pad.toUtf8().size(), room);
                const qint64 said = sentSize(sql, columns);
                if (size <= largest) {
                    EXPECT_EQ(said, -1) << size;
                } else {
                    EXPECT_EQ(said, size);
                }
                EXPECT_EQ(firstOf(*twin, QStringLiteral("select connection_id()")), session) << size;
            }
        }
    }
}

// The server's prepare of a report waits for a lock on a table it names
// (behind an ALTER TABLE that waits for another session's transaction;
// LOCK TABLES … WRITE holds the run, not the prepare): the wait breathes,
// and "Cancelar" and the clock stop it, each within moments and not at the
// connection's read time-out; the session reads again once the lock is let
// go.
TEST(MySqlOwnServerOfItsOwn, APrepareWaitingForALockBreathesAndStops) {
    test::OwnMariaDb server(true);
    auto company = db::openMySql(server.params());
    company->execute(QStringLiteral("create table cuentas (mon decimal(19,4))"));
    company->execute(QStringLiteral("insert into cuentas values (1.5)"));
    db::ReadBounds bounds;
    bounds.seconds = 30;
    const auto twin = db::openReadOnlyTwin(*company, bounds);
    ASSERT_EQ(firstOf(*twin, QStringLiteral("select mon from cuentas")), QStringLiteral("1.5"));
    // A transaction that read the table, and an ALTER TABLE waiting for it.
    auto reader = db::openMySql(server.params());
    reader->beginTrans();
    ASSERT_EQ(reader->scalar(QStringLiteral("select count(*) from cuentas")).toInt(), 1);
    auto alterer = db::openMySql(server.params());
    alterer->execute(QStringLiteral("set session lock_wait_timeout = 120"));
    std::thread alter([&] { alterer->execute(QStringLiteral("alter table cuentas add column z int, algorithm = copy")); });
    const auto alterWaits = [&] {
        return reader->scalar(QStringLiteral("select count(*) from information_schema.processlist where state like "
                                             "'Waiting for table metadata lock' and info like 'alter table%'"))
                   .toInt() == 1;
    };
    for (int i = 0; i < 500 && !alterWaits(); ++i) QThread::msleep(20);
    ASSERT_TRUE(alterWaits());
    const QString sql = QStringLiteral("select mon * 2 from cuentas");
    int breaths = 0;
    QElapsedTimer clock;
    clock.start();
    const db::ReadWatch cancelling{[&] { ++breaths; }, [&] { return clock.elapsed() >= 300; }};
    VbError e = test::errorOf([&] { db::readRows(*twin, sql, cancelling); });
    EXPECT_EQ(e.number(), err::ReadCancelled) << e.what();
    EXPECT_LT(clock.elapsed(), test::stopBoundMs(1000));
    EXPECT_GT(breaths, 3);
    // The column preparation alike.
    clock.restart();
    e = test::errorOf([&] { db::preparedColumns(*twin, sql, cancelling); });
    EXPECT_EQ(e.number(), err::ReadCancelled) << e.what();
    EXPECT_LT(clock.elapsed(), test::stopBoundMs(1000));
    // The clock: a limit of 1 second.
    bounds.seconds = 1;
    db::setReadBounds(*twin, bounds);
    clock.restart();
    e = test::errorOf([&] { db::readRows(*twin, sql, db::ReadWatch{[] {}, {}}); });
    EXPECT_EQ(e.number(), err::ReadTimedOut) << e.what();
    EXPECT_LT(clock.elapsed(), test::stopBoundMs(1000));
    reader->commitTrans();
    alter.join();
    bounds.seconds = 30;
    db::setReadBounds(*twin, bounds);
    EXPECT_EQ(firstOf(*twin, sql), QStringLiteral("3"));
}

// The server's own text-building functions are bound as String and Space
// are: a text of more than 1,000,000 characters is error 6 before the
// server builds it; up to that it is built, and Null passes.
TEST(MySqlOwnServerOfItsOwn, TheServersTextBuildingFunctionsAreBound) {
    test::OwnMariaDb server(true);
    auto company = db::openMySql(server.params());
    company->setAccessSql(true);
    company->execute(QStringLiteral("create table t (n int, s varchar(10))"));
    company->execute(QStringLiteral("insert into t values (500000, 'ab')"));
    const auto twin = db::openReadOnlyTwin(*company);
    struct Case {
        const char* sql;
        const char* value;  // nullptr: error 6
    };
    const Case cases[] = {
        {"select Len(Repeat(s, n)) from t", "1000000"},
        {"select Len(repeat('x', 3000)) from t", "3000"},
        {"select Len(REPEAT(s, n + 1)) from t", nullptr},
        {"select Len(repeat('a', 1000001)) from t", nullptr},
        {"select Len(LPad(s, 1000000, 'x')) & '/' & Len(RPAD(s, 1000000, 'x')) from t", "1000000/1000000"},
        {"select Len(lpad(s, 1000001, 'x')) from t", nullptr},
        {"select Len(rpad(s, n * 2 + 1)) from t", nullptr},
        {"select IsNull(Repeat(Null, 3)) & IsNull(Repeat(s, Null)) & IsNull(LPad(s, Null, 'x')) from t", "-1-1-1"},
        {"select Len(Repeat(s, 0)) & Len(Repeat(s, -4)) from t", "00"},
        {"select LOCATE('b', REPEAT('a', 2000000)) from t", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        if (c.value) {
            EXPECT_EQ(firstOf(*twin, QString::fromUtf8(c.sql)), QString::fromUtf8(c.value));
        } else {
            EXPECT_EQ(test::errorNumberOf([&] { db::readRows(*twin, QString::fromUtf8(c.sql)); }), err::Overflow);
        }
    }
}

// The server works a text search through in one go, whatever KILL it is
// sent: a search that may take more than a few seconds is refused before it
// runs, counted with the longest texts the statement can give it (a column
// at its declared length, each REPEAT alone within its bound); one within
// it leaves the server's process list within those seconds of the read's
// time limit.
TEST(MySqlOwnServerOfItsOwn, ATextSearchIsBoundSoTheServerEndsItSoonAfterTheKill) {
    test::OwnMariaDb server(true);
    auto company = db::openMySql(server.params());
    company->setAccessSql(true);
    company->execute(QStringLiteral("create table t (nombre varchar(50), memo longtext)"));
    company->execute(QStringLiteral("insert into t values ('ab', 'cd')"));
    company->execute(QStringLiteral("create view v as select locate(repeat('a', 2000), memo) as l from t"));
    auto twin = db::openReadOnlyTwin(*company);
    const char* refused[] = {
        "select locate(concat(repeat('a', 149999), 'b'), repeat('a', 300000)) from t",
        "select locate(concat(repeat('a', 999999), 'b'), concat(repeat('a', 1000000), repeat('a', 1000000))) from t",
        "select locate(repeat('a', 1000000), repeat('b', 1000000)) from t",
        "select instr(repeat('a', 300000), concat(repeat('a', 149999), 'b')) from t",
        "select position(concat(repeat('a', 149999), 'b') in repeat('a', 300000)) from t",
        "select repeat('a', 100000) like concat('%', repeat('a', 49999), 'b%') from t",
        "select length(replace(repeat('a', 1000000), concat(repeat('a', 99999), 'b'), 'x')) from t",
        "select substring_index(repeat('a', 1000000), concat(repeat('a', 99999), 'b'), 1) from t",
        "select trim(trailing 'ab' from concat('x', repeat('ab', 100000))) from t",
        // A memo column counts at its declared length (the server's packet).
        "select memo like concat('%', nombre, '%') from t",
        "select locate(repeat('a', 1000), memo) from t",
        "select InStr(memo, Repeat('a', 1000)) from t",
        "select locate(memo, concat(repeat('a', 1000000), 'x')) from t",
        // A view's definition alike.
        "select l from v",
    };
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        const VbError e = test::errorOf([&] { db::readRows(*twin, QString::fromUtf8(sql)); });
        EXPECT_EQ(e.number(), err::ReadOnlyRefused) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("sin detenerse aunque se la cancele")))
            << e.what();
    }
    // Within the bound: a 50-character column where the memo was refused,
    // a quoted pattern matched from its start, the server's own searches.
    const std::pair<const char*, const char*> run[] = {
        {"select locate(nombre, concat(repeat('a', 1000000), 'ab')) from t", "1000001"},
        {"select memo like 'c%' from t", "1"},
        {"select memo like '%d' from t", "1"},
        {"select memo Like '*vacuna*' from t", "0"},
        {"select locate('d', memo) & '/' & InStr(memo, 'c') from t", "2/1"},
    };
    for (const auto& [sql, value] : run) EXPECT_EQ(firstOf(*twin, QString::fromUtf8(sql)), QString::fromUtf8(value)) << sql;
    // A search of half the bound stopped by a limit of 1 second: its thread
    // leaves the server's list of what runs within the bound's seconds of
    // the KILL (the read itself waits some seconds for the server to end
    // it before it lets the session go).
    db::ReadBounds bounds = db::readBoundsOf(*twin);
    bounds.seconds = 1;
    db::setReadBounds(*twin, bounds);
    const QString within = QStringLiteral(
        "select locate(concat(repeat('\U0001F600', 4999), 'b'), repeat('\U0001F600', 50000)) from t");
    QElapsedTimer clock;
    clock.start();
    const VbError e = test::errorOf([&] { db::readRows(*twin, within); });
    EXPECT_EQ(e.number(), err::ReadTimedOut) << e.what();
    auto watcher = db::openMySql(server.params());
    const auto running = [&] {
        return watcher->scalar(QStringLiteral("select count(*) from information_schema.processlist where info like "
                                              "'%locate(concat(%' and info not like '%processlist%' and command in "
                                              "('Query', 'Killed')"))
                   .toInt();
    };
    while (running() > 0 && clock.elapsed() < 120'000) QThread::msleep(50);
    EXPECT_EQ(running(), 0);
    EXPECT_LT(clock.elapsed() - 1000, test::stopBoundMs(db::kLongestTextSearchSeconds * 1000));
}

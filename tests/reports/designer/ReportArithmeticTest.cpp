// Access's arithmetic in report SQL, run as a report runs it on the local
// file and on a MySQL server: Access's figures on the file, the same figures
// or a refusal on the server, a number joined into a text as Access writes
// it on the file, and dates counted as Access counts them on both.
#include <gtest/gtest.h>

#include <QtCore/QDate>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "reports/designer/ReadOnlySql.h"

using namespace pellavo;
using db::Engine;

namespace {

class ReportArithmeticTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        G().Separador_Decimal = QStringLiteral(",");
        if (GetParam() == Engine::Sqlite) {
            m_dir = std::make_unique<QTemporaryDir>();
            m_conn = db::openSqlite(m_dir->filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
        } else {
            m_schema = std::make_unique<test::MySqlSchema>();
            m_conn = m_schema->connect();
        }
        m_conn->execute(QStringLiteral("create table cargas (id integer primary key, alimento varchar(50), "
                                       "kilos double, cabezas integer, fecha datetime)"));
        m_conn->execute(QStringLiteral("insert into cargas values (1, 'Maiz', 1200.5, 120, #01/15/2024#)"));
        m_conn->execute(QStringLiteral("insert into cargas values (2, 'Silo', 300, 48, #01/16/2024 06:00#)"));
        m_conn->execute(QStringLiteral("insert into cargas values (3, 'Heno', Null, Null, Null)"));
        m_conn->execute(QStringLiteral("insert into cargas values (4, 'Soja', 10, 7, #01/17/2024#)"));
    }
    void TearDown() override { G().Separador_Decimal = m_mark; }

    // The first cell as the report grid shows it; the error number.
    int cell(const QString& sql, QString& text, QString* refusal = nullptr) {
        reports::ReadOnlySql runner(*m_conn);
        return test::errorNumberOf([&] {
            try {
                const QVariant v = runner.open(sql)->value(0);
                text = v.isNull() ? QString() : CStr(v);
            } catch (const VbError& e) {
                if (refusal) *refusal = e.description();
                throw;
            }
        });
    }

    QString m_mark = G().Separador_Decimal;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<test::MySqlSchema> m_schema;
    std::shared_ptr<db::Connection> m_conn;
};

struct Case {
    const char* sql;
    const char* local;
    const char* server;   // nullptr: as on the local file
    const char* refused;  // the server refuses the report for this (Int, Fix)
};

TEST_P(ReportArithmeticTest, AccessOperatorsGiveAccessFiguresOrARefusal) {
    const Case cases[] = {
        // ^ is a power (MySQL's own ^ is its exclusive or), above unary minus, from the left.
        {"select 2^3", "8"},
        {"select -2^2", "-4"},
        {"select 2^3^2", "64"},
        {"select 2^-1", "0,5"},
        {"select kilos ^ 2 from cargas where id = 2", "90000"},
        {"select kilos ^ 2 from cargas where id = 3", ""},
        // \ and Mod round their operands half to even; \ truncates, Mod takes the dividend's sign.
        {"select 7 \\ 2 * 3", "1"},
        {"select 7.5 \\ 2", "4"},
        {"select 6.5 \\ 1", "6"},
        {"select -7 \\ 2", "-3"},
        {"select 19 Mod 6.7", "5"},
        {"select -7 Mod 3", "-1"},
        {"select 7 mod -3", "1"},
        {"select -6 Mod 3", "0"},
        {"select 10 Mod 3 * 2", "4"},
        {"select 2 + 7 Mod 4 \\ 2 ^ 1", "3"},
        {"select cabezas Mod 7 from cargas where id = 1", "1"},
        {"select cabezas \\ 7 + 1 from cargas where id = 1", "18"},
        {"select iif(2^2 = 4 and 7 \\ 2 = 3 and 8 mod 3 = 2, 'si', 'no')", "si"},
        // A divisor that rounds to 0 gives Null, as / does.
        {"select 10 \\ 0", ""},
        {"select 7 Mod 0.4", ""},
        {"select 1 / 0", ""},
        // & writes a number as Access does on the file; the server keeps its own text.
        {"select 'Lote ' & cabezas Mod 7 from cargas where id = 1", "Lote 1"},
        {"select \"Lote \" & (cabezas / 4) from cargas where id = 1", "Lote 30"},
        {"select 'Lote ' & (cabezas / 48) from cargas where id = 1", "Lote 2,5", "Lote 2.5"},
        {"select 'Kg ' & kilos & '.' from cargas where id = 1", "Kg 1200,5.", "Kg 1200.5."},
        {"select 'Kg ' & kilos from cargas where id = 3", "Kg "},
        // Int floors and Fix truncates, each of its argument's kind.
        {"select Int(-8.4)", "-9", nullptr, "Int"},
        {"select Fix(-8.4)", "-8", nullptr, "Fix"},
        {"select Int(cabezas / 7) from cargas where id = 1", "17", nullptr, "Int"},
        {"select Fix(kilos) from cargas where id = 1", "1200", nullptr, "Fix"},
        {"select Int(fecha) from cargas where id = 2", "16/01/2024", nullptr, "Int"},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        SCOPED_TRACE(sql.toStdString());
        QString text, refusal;
        const int number = cell(sql, text, &refusal);
        if (GetParam() == Engine::MySql && c.refused) {
            EXPECT_EQ(number, err::ReadOnlyRefused);
            EXPECT_EQ(refusal, db::accessArithmeticRefusedText(QString::fromUtf8(c.refused)));
            continue;
        }
        EXPECT_EQ(number, 0) << refusal.toStdString();
        EXPECT_EQ(text.toStdString(), GetParam() == Engine::MySql && c.server ? c.server : c.local);
    }

    // "--" right before a bracket is two minus signs to the rewrite, as to
    // Access and the server: the power is written as one on both engines.
    QString text;
    EXPECT_EQ(cell(QStringLiteral("select 10 --(3 ^ 1)"), text), 0);
    EXPECT_EQ(text.toStdString(), "13");
}

// LIMIT and OFFSET count whole rows on the file; the server takes only a
// written number there, so the program works the count out for it, and
// refuses a count read from a subquery or a column.
TEST_P(ReportArithmeticTest, ADivisionInLimitCountsWholeRows) {
    reports::ReadOnlySql runner(*m_conn);
    for (const char* sql : {"select id from cargas order by id limit 10/3 offset 3/2",
                            "select id from cargas order by id limit (7 \\ 2) offset 5 mod 4",
                            "select id from cargas order by id limit 3/2, 2 * 2 - 1",
                            // ^ binds tighter than the sign: the offset is -(2 ^ 2) + 5.
                            "select id from cargas order by id limit 3 offset -2 ^ 2 + 5"}) {
        SCOPED_TRACE(sql);
        const db::ReadRows rows = runner.read(QString::fromUtf8(sql));
        ASSERT_EQ(rows.rows->recordCount(), 3);
        EXPECT_EQ(rows.rows->value(0).toInt(), 2);
    }
    if (GetParam() == Engine::Sqlite) return;
    const struct {
        const char* sql;
        const char* clause;
        bool notWhole;
    } refused[] = {
        {"select id from cargas limit (select count(*) from cargas) - 1", "LIMIT", false},
        {"select id from cargas limit 2 offset id", "OFFSET", false},
        {"select id from cargas limit 5/2.0", "LIMIT", true},
    };
    for (const auto& r : refused) {
        QString text, refusal;
        EXPECT_EQ(cell(QString::fromUtf8(r.sql), text, &refusal), err::ReadOnlyRefused) << r.sql;
        EXPECT_EQ(refusal, db::limitRefusedText(QString::fromUtf8(r.clause), r.notWhole)) << r.sql;
    }
}

// A sum of a Currency column is exact to its 4 decimals, as Access adds
// Currency (the server keeps it as a DECIMAL); a Double column's sum is a
// Double's, as in Access. The column keeps its name. Only the local file
// sums Currency through the program (currency_sum): the server sums its
// DECIMAL(19,4) itself, so the server's instance guards the figures, not
// the program's sum (the server's own Currency past 15 digits is guarded by
// ReportFunctionsTest's table).
TEST_P(ReportArithmeticTest, ACurrencySumIsExact) {
    const bool sqlite = GetParam() == Engine::Sqlite;
    m_conn->execute(QStringLiteral("create table movimientos (id integer, total %1, kilos double)")
                        .arg(sqlite ? QStringLiteral("currency") : QStringLiteral("decimal(19,4)")));
    // 1,000 × 12,2; then, of ids 1000 to 1999, 1,000 × 0,0001; of 2000 to
    // 2002, 3 × 1,2345: each fourth decimal counts.
    QStringList values;
    for (int i = 0; i < 1000; ++i) values << QStringLiteral("(%1, 12.2, 12.2)").arg(i);
    for (int i = 1000; i < 2000; ++i) values << QStringLiteral("(%1, 0.0001, 0.0001)").arg(i);
    for (int i = 2000; i < 2003; ++i) values << QStringLiteral("(%1, 1.2345, 1.2345)").arg(i);
    m_conn->execute(QStringLiteral("insert into movimientos (id, total, kilos) values ") + values.join(u','));

    reports::ReadOnlySql runner(*m_conn);
    const auto sumOf = [&](const char* where) {
        return CStr(runner.open(QStringLiteral("select sum(total) from movimientos where ") + where)->value(0))
            .toStdString();
    };
    EXPECT_EQ(sumOf("id >= 1000 and id < 2000"), "0,1");
    EXPECT_EQ(sumOf("id >= 2000"), "3,7035");
    EXPECT_EQ(sumOf("id >= 1000"), "3,8035");
    auto rs = runner.open(QStringLiteral("select sum(total), Sum(kilos) as k from movimientos where id < 1000"));
    EXPECT_EQ(CStr(rs->value(0)).toStdString(), "12200");
    EXPECT_EQ(rs->fieldName(0).toStdString(), "sum(total)");
    if (sqlite) EXPECT_EQ(CStr(rs->value(1)).toStdString(), "12200,0000000002");

    rs = runner.open(QStringLiteral("select id mod 2 as par, sum(total) as t from movimientos where id < 1000 "
                                    "group by id mod 2 having sum(total) > 6000 order by 1"));
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(CStr(rs->value(1)).toStdString(), "6100");
    // Through a subquery, and beside a Double.
    EXPECT_EQ(CStr(runner.open(QStringLiteral("select (select sum(m.total) from movimientos m where m.id < 100) - 1"))
                       ->value(0))
                  .toStdString(),
              "1219");
}

// Dates count as Access counts them: a date plus or minus days is a date at
// the same hour, a date minus a date the days between them, a date in other
// arithmetic its day number, a date joined with & written as Access writes
// it; in the select list, WHERE, GROUP BY and ORDER BY alike, on both
// engines.
TEST_P(ReportArithmeticTest, DatesCountAsAccessCountsThem) {
    m_conn->execute(QStringLiteral("insert into cargas values (5, '2024-03-01', 300, 0, #03/01/2024 06:00#)"));
    // Ten and a hundred days ago.
    const QDate today = QDate::currentDate();
    m_conn->execute(QStringLiteral("insert into cargas values (6, 'Reciente', 10, 0, ?)"), {today.addDays(-10)});
    m_conn->execute(QStringLiteral("insert into cargas values (7, 'Antigua', 10, 0, ?)"), {today.addDays(-100)});
    m_conn->execute(QStringLiteral("create table viejas (id integer, fecha datetime)"));
    m_conn->execute(QStringLiteral("insert into viejas values (1, #12/29/1899 18:00#)"));
    struct Dated {
        const char* sql;
        const char* local;
        const char* server = nullptr;  // nullptr: as on the local file
    };
    const Dated cases[] = {
        // A date plus or minus days is a date, at the same hour.
        {"select #03/01/2024# + 3", "04/03/2024"},
        {"select 3 + #03/01/2024#", "04/03/2024"},
        {"select fecha + 1 from cargas where id = 5", "02/03/2024 06:00:00"},
        {"select fecha - 1 from cargas where id = 5", "29/02/2024 06:00:00"},
        {"select fecha + 1.5 from cargas where id = 1", "16/01/2024 12:00:00"},
        {"select fecha + kilos / 240 from cargas where id = 5", "02/03/2024 12:00:00"},
        {"select fecha - 1 from cargas where id = 3", ""},
        {"select fecha + 1 + 1 - 2 from cargas where id = 5", "01/03/2024 06:00:00"},
        // A time alone is that time on 30/12/1899.
        {"select #06:00# + #12:00#", "18:00:00"},
        {"select #06:00# + 1", "31/12/1899 06:00:00"},
        // Before 30/12/1899 Access counts the hours of a day backwards (-1,25
        // is 29/12/1899 06:00), on both engines.
        {"select #12/29/1899 06:00# + 1", "06:00:00"},
        {"select #12/29/1899 06:00# - #12/30/1899#", "-1,25"},
        {"select #12/29/1899 18:00# + 0.5", "29/12/1899 06:00:00"},
        {"select #12/30/1899 06:00# - 0.5", "06:00:00"},
        {"select #01/01/0100 06:00# - 0.5", "01/01/0100 18:00:00"},
        {"select fecha * 2 from viejas", "-3,5"},
        {"select fecha - #12/30/1899# from viejas", "-1,75"},
        {"select #12/31/1899# - fecha from viejas", "2,75"},
        {"select (fecha + 0.25) & '|' & (fecha - 1) from viejas",
         "29/12/1899 12:00:00|28/12/1899 18:00:00"},
        {"select count(*) from viejas where fecha - #12/30/1899# < -1.5", "1"},
        // A date minus a date: the days between them, with their fraction.
        {"select fecha - #02/29/2024# from cargas where id = 5", "1,25"},
        {"select #03/01/2024# - fecha from cargas where id = 1", "46"},
        {"select (fecha + 1) - fecha from cargas where id = 5", "1"},
        {"select Date() - Date()", "0"},
        {"select Now() - Now()", "0"},
        // In WHERE, BETWEEN, ORDER BY and GROUP BY.
        {"select count(*) from cargas where fecha >= Date() - 30", "1"},
        {"select count(*) from cargas where fecha between Date() - 30 and Now()", "1"},
        {"select count(*) from cargas where fecha - 1 < #01/15/2024#", "1"},
        {"select id from cargas where id < 6 and fecha is not null order by fecha + 1 desc", "5"},
        {"select id from cargas where id < 6 and fecha is not null order by fecha - #01/01/2024# desc", "5"},
        {"select fecha - #01/01/2024# as dias, count(*) from cargas where id < 6 and fecha is not null group by "
         "fecha - #01/01/2024# order by 1",
         "14"},
        // A subquery's, an alias's, Nz's and IIf's date.
        {"select (select max(fecha) from cargas where id < 6) + 1", "02/03/2024 06:00:00"},
        {"select fecha - 1 as ayer from cargas where id < 6 and fecha is not null order by ayer", "14/01/2024"},
        {"select Nz(fecha, #01/01/2024#) + 1 from cargas where id = 3", "02/01/2024"},
        {"select IIf(id = 5, fecha, Null) + 1 from cargas where id = 5", "02/03/2024 06:00:00"},
        // A column of the query around the subquery: the others are still known.
        {"select (select s.fecha - 1 from cargas s where s.id = c.id and s.kilos - c.kilos = 0) from cargas c "
         "where c.id = 5",
         "29/02/2024 06:00:00"},
        // In any other arithmetic a date is its day number.
        {"select #03/02/2024# \\ 1", "45353"},
        {"select fecha \\ 1 from cargas where id = 5", "45352"},
        {"select fecha Mod 7 from cargas where id = 5", "6"},
        {"select fecha ^ 1 from cargas where id = 5", "45352,25"},
        {"select fecha * 2 from cargas where id = 1", "90612"},
        {"select -fecha from cargas where id = 1", "-45306"},
        {"select (fecha - 1) \\ 1 from cargas where id = 5", "45351"},
        // Joined with &: as Access writes a date; a text holding one stays as it is.
        {"select 'Día ' & fecha from cargas where id = 5", "Día 01/03/2024 06:00:00"},
        {"select 'Día ' & fecha & '.' from cargas where id = 1", "Día 15/01/2024."},
        {"select (fecha + 1) & '' from cargas where id = 1", "16/01/2024"},
        {"select #03/01/2024# & ''", "01/03/2024"},
        {"select alimento & '' from cargas where id = 5", "2024-03-01"},
        {"select 'Día ' & fecha from cargas where id = 3", "Día "},
        // Format reads the date the server holds, and a text holding one.
        {"select Format(fecha, 'dd/mm/yyyy hh:nn') from cargas where id = 5", "01/03/2024 06:00"},
        {"select Format(fecha - 1, 'dd/mm/yyyy') from cargas where id = 5", "29/02/2024"},
        {"select Format(alimento, 'dd/mm/yyyy') from cargas where id = 5", "01/03/2024"},
        {"select Format(fecha - 1, 'Standard') from cargas where id = 5", "45.351,25"},
    };
    for (const Dated& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        SCOPED_TRACE(sql.toStdString());
        QString text, refusal;
        EXPECT_EQ(cell(sql, text, &refusal), 0) << refusal.toStdString();
        EXPECT_EQ(text.toStdString(), GetParam() == Engine::MySql && c.server ? c.server : c.local);
    }
}

// A date worked out from Date() compares with the column as the column's
// own values do: the engine still reads the rows through its index.
TEST_P(ReportArithmeticTest, AComparisonWithADateWorkedOutKeepsTheIndex) {
    m_conn->execute(QStringLiteral("create index cargas_fecha on cargas (fecha)"));
    const bool sqlite = GetParam() == Engine::Sqlite;
    const QString sql = QStringLiteral("%1 select id from cargas where fecha >= Date() - 30")
                            .arg(sqlite ? QStringLiteral("explain query plan") : QStringLiteral("explain"));
    reports::ReadOnlySql runner(*m_conn);
    auto rs = runner.open(sql);
    QStringList plan;
    for (; !rs->eof(); rs->moveNext())
        for (int i = 0; i < rs->fieldCount(); ++i) plan << rs->fieldName(i) + u'=' + rs->value(i).toString();
    EXPECT_TRUE(plan.join(u' ').contains(QLatin1String("cargas_fecha"))) << plan.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportArithmeticTest, ::testing::Values(Engine::Sqlite, Engine::MySql),
                         [](const auto& info) { return info.param == Engine::Sqlite ? "Sqlite" : "MySql"; });

}  // namespace

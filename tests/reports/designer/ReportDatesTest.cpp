// Dates in report SQL count as Access counts them, run as a report runs
// them on the local file and on a MySQL server: a date plus or minus days
// is a date, a date minus a date the days between them, a date in other
// arithmetic its day number, a date joined with & written as Access writes
// it; in the select list, WHERE, GROUP BY and ORDER BY alike.
#include <gtest/gtest.h>

#include <QtCore/QDate>
#include <QtCore/QTemporaryDir>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "reports/designer/ReadOnlySql.h"

using namespace pellavo;
using db::Engine;

namespace {

class ReportDatesTest : public ::testing::TestWithParam<Engine> {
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
        m_conn->execute(QStringLiteral("create table cargas (id integer primary key, kilos double, fecha datetime, "
                                       "texto varchar(20))"));
        m_conn->execute(QStringLiteral("create index cargas_fecha on cargas (fecha)"));
        m_conn->execute(QStringLiteral("insert into cargas values (1, 300, #03/01/2024 06:00#, '2024-03-01')"));
        m_conn->execute(QStringLiteral("insert into cargas values (2, 120, #01/15/2024#, Null)"));
        m_conn->execute(QStringLiteral("insert into cargas values (3, 50, Null, Null)"));
        // Ten and a hundred days ago.
        const QDate today = QDate::currentDate();
        m_conn->execute(QStringLiteral("insert into cargas values (4, 10, ?, Null)"), {today.addDays(-10)});
        m_conn->execute(QStringLiteral("insert into cargas values (5, 10, ?, Null)"), {today.addDays(-100)});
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
    const char* server = nullptr;  // nullptr: as on the local file
};

TEST_P(ReportDatesTest, DatesCountAsAccessCountsThem) {
    const Case cases[] = {
        // A date plus or minus days is a date, at the same hour.
        {"select #03/01/2024# + 3", "04/03/2024"},
        {"select 3 + #03/01/2024#", "04/03/2024"},
        {"select fecha + 1 from cargas where id = 1", "02/03/2024 06:00:00"},
        {"select fecha - 1 from cargas where id = 1", "29/02/2024 06:00:00"},
        {"select fecha + 1.5 from cargas where id = 2", "16/01/2024 12:00:00"},
        {"select fecha + kilos / 240 from cargas where id = 2", "15/01/2024 12:00:00"},
        {"select fecha - 1 from cargas where id = 3", ""},
        {"select fecha + 1 + 1 - 2 from cargas where id = 1", "01/03/2024 06:00:00"},
        // A date minus a date: the days between them, with their fraction.
        {"select fecha - #02/29/2024# from cargas where id = 1", "1,25"},
        {"select #03/01/2024# - fecha from cargas where id = 2", "46"},
        {"select (fecha + 1) - fecha from cargas where id = 1", "1"},
        {"select Date() - Date()", "0"},
        {"select Now() - Now()", "0"},
        // In WHERE, BETWEEN, ORDER BY and GROUP BY.
        {"select count(*) from cargas where fecha >= Date() - 30", "1"},
        {"select count(*) from cargas where fecha between Date() - 30 and Now()", "1"},
        {"select count(*) from cargas where fecha - 1 < #01/15/2024#", "1"},
        {"select id from cargas where id < 4 and fecha is not null order by fecha + 1", "2"},
        {"select id from cargas where id < 4 and fecha is not null order by fecha - #01/01/2024# desc", "1"},
        {"select fecha - #01/01/2024# as dias, count(*) from cargas where id < 4 and fecha is not null group by "
         "fecha - #01/01/2024# order by 1",
         "14"},
        // A subquery's, a bracket's, an alias's, Nz's and IIf's date.
        {"select (select max(fecha) from cargas where id < 4) + 1", "02/03/2024 06:00:00"},
        {"select fecha - 1 as ayer from cargas where id < 4 and fecha is not null order by ayer", "14/01/2024"},
        {"select Nz(fecha, #01/01/2024#) + 1 from cargas where id = 3", "02/01/2024"},
        {"select IIf(id = 1, fecha, Null) + 1 from cargas where id = 1", "02/03/2024 06:00:00"},
        // A column of the query around the subquery: the others are still known.
        {"select (select s.fecha - 1 from cargas s where s.id = c.id and s.kilos - c.kilos = 0) from cargas c "
         "where c.id = 1",
         "29/02/2024 06:00:00"},
        // In any other arithmetic a date is its day number.
        {"select #03/02/2024# \\ 1", "45353"},
        {"select fecha \\ 1 from cargas where id = 1", "45352"},
        {"select fecha Mod 7 from cargas where id = 1", "6"},
        {"select fecha ^ 1 from cargas where id = 1", "45352,25"},
        {"select fecha * 2 from cargas where id = 2", "90612"},
        {"select -fecha from cargas where id = 2", "-45306"},
        {"select (fecha - 1) \\ 1 from cargas where id = 1", "45351"},
        // Joined with &: as Access writes a date; a text stays as it is.
        {"select 'Día ' & fecha from cargas where id = 1", "Día 01/03/2024 06:00:00"},
        {"select 'Día ' & fecha & '.' from cargas where id = 2", "Día 15/01/2024."},
        {"select (fecha + 1) & '' from cargas where id = 2", "16/01/2024"},
        {"select #03/01/2024# & ''", "01/03/2024"},
        {"select texto & '' from cargas where id = 1", "2024-03-01"},
        {"select 'Día ' & fecha from cargas where id = 3", "Día "},
        // Format reads the date the server holds, and a text holding one.
        {"select Format(fecha, 'dd/mm/yyyy hh:nn') from cargas where id = 1", "01/03/2024 06:00"},
        {"select Format(fecha - 1, 'dd/mm/yyyy') from cargas where id = 1", "29/02/2024"},
        {"select Format(texto, 'dd/mm/yyyy') from cargas where id = 1", "01/03/2024"},
        {"select Format(fecha - 1, 'Standard') from cargas where id = 1", "45.351,25"},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        SCOPED_TRACE(sql.toStdString());
        QString text, refusal;
        const int number = cell(sql, text, &refusal);
        EXPECT_EQ(number, 0) << refusal.toStdString();
        EXPECT_EQ(text.toStdString(), GetParam() == Engine::MySql && c.server ? c.server : c.local);
    }
}

// A date worked out from Date() compares with the column as the column's
// own values do: the engine still reads the rows through its index.
TEST_P(ReportDatesTest, AComparisonWithADateWorkedOutKeepsTheIndex) {
    reports::ReadOnlySql runner(*m_conn);
    const bool sqlite = GetParam() == Engine::Sqlite;
    const QString sql = QStringLiteral("%1 select id from cargas where fecha >= Date() - 30")
                            .arg(sqlite ? QStringLiteral("explain query plan") : QStringLiteral("explain"));
    auto rs = runner.open(sql);
    QStringList plan;
    for (; !rs->eof(); rs->moveNext())
        for (int i = 0; i < rs->fieldCount(); ++i) plan << rs->fieldName(i) + u'=' + rs->value(i).toString();
    const QString all = plan.join(u' ');
    EXPECT_TRUE(all.contains(QLatin1String("cargas_fecha"))) << all.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportDatesTest, ::testing::Values(Engine::Sqlite, Engine::MySql),
                         [](const auto& info) { return info.param == Engine::Sqlite ? "Sqlite" : "MySql"; });

}  // namespace

// Report texts of every kind whose preparing once grew faster than the text
// or wrote more than it charged (ReportTextKinds.h), at 16,000 and 65,536
// characters, on the engines of the kind, three ways: through the report
// read and the column preparation of a read-only twin, and rewritten as a
// report session rewrites them (the calls checked, Access's dates, every
// rewrite, the local file's exact Currency sums). Between the two sizes the
// work the passes count grows at most 4.5 times and the program's own
// processor time at most 10 times: a pass that grows as the square of the
// text would take about 17 times as long. The own time is the reading
// thread's processor time less the engine's and less the page faults the
// kernel served it (OwnWork.h: which pages are fresh is the allocator's
// state, and 65,536 characters make blocks of 128 KB, where allocators
// change their ways), taken at its best of three runs at each size, the
// sizes in turn after a warm-up of each, and measured again on a miss. The
// thread never works on the text longer than kWidestGapMs (the same own
// time, at its least over the runs) without looking at the read's clock and
// "Cancelar"; each ends in a
// result or a Spanish refusal, never at the clock; and a rewrite is charged
// every character it wrote (and the exact sums asked of the file), more
// only by a few words it left out again, however long the text.
#include <gtest/gtest.h>

#include <mysql.h>
#include <sqlite3.h>

#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <iostream>
#include <memory>

#include "AddressSanitizer.h"
#include "OwnWork.h"
#include "ReportTextKinds.h"
#include "TestSupport.h"
#include "core/db/AccessDates.h"
#include "core/db/AccessFunctions.h"
#include "core/db/AccessSql.h"
#include "core/db/Connection.h"
#include "core/db/CurrencySums.h"
#include "core/db/ReadOnly.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using db::ColumnKind;
using db::Engine;

namespace {

constexpr qsizetype kSmall = 16'000, kLarge = 65'536;
constexpr double kMostWorkGrowth = 4.5, kMostTimeGrowth = 10;
// The longest stretch of own work between two looks at the clock, at its
// least over a size's runs: the longest seen was about 45 ms in the ordinary
// build and 180 ms in the checked one (which runs several times slower), on
// a machine busy with other builds, a third and a quarter of the bound; a
// machine running several checked tests to a core stretched one of them
// 1.8 times.
constexpr qint64 kWidestGapMs = test::kAddressSanitizer ? 750 : 150;
constexpr qint64 kWidestGapNs = kWidestGapMs * 1'000'000;

// The three ways a text is read.
enum class Way { Read, Columns, Rewrite };

// What one read of a text came to.
struct Measured {
    qint64 units = 0;        // the work the passes counted
    qint64 programNs = 0;    // the own time: the engine's and the page faults' left out
    qint64 faults = 0;       // the page faults left out of it
    qint64 widestGapNs = 0;  // the longest of it between two looks at the clock
    int error = 0;
    QString said;
    // The rewrite: what its pass was charged, what the statement holds
    // beyond the typed text, and what the exact sums asked of the file.
    qint64 charged = 0, written = 0, asked = 0;
};

// The engine's answers to the rewrite's asks, from the company's own file
// or database: what the engine declares each column of a probe as.
class Answers {
public:
    Answers(Engine engine, const QString& file, const test::MySqlSchema* schema) : m_engine(engine) {
        if (engine == Engine::Sqlite) {
            EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &m_file, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            return;
        }
        const db::MySqlParams& p = schema->params();
        m_server = mysql_init(nullptr);
        EXPECT_TRUE(mysql_real_connect(m_server, p.host.toUtf8().constData(), p.user.toUtf8().constData(),
                                       p.password.toUtf8().constData(), p.database.toUtf8().constData(),
                                       unsigned(p.port), nullptr, 0))
            << mysql_error(m_server);
        mysql_set_character_set(m_server, "utf8mb4");
    }
    ~Answers() {
        if (m_file) sqlite3_close(m_file);
        if (m_server) mysql_close(m_server);
    }
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

    // The kinds of the probe's columns (the probe as the engine is sent it).
    std::vector<ColumnKind> kinds(const QString& probe) {
        const db::EngineWork engine;
        std::vector<ColumnKind> out;
        if (m_engine == Engine::Sqlite) {
            for (const QString& type : typesOnFile(probe)) {
                const QString t = type.toUpper();
                out.push_back(t.contains(u"DATE")       ? ColumnKind::Date
                              : t.contains(u"CURRENCY") ? ColumnKind::Currency
                              : t.contains(u"CHAR")     ? ColumnKind::Text
                              : t.isEmpty()             ? ColumnKind::Other
                                                        : ColumnKind::Number);
            }
            return out;
        }
        const QByteArray text = probe.toUtf8();
        MYSQL_STMT* st = mysql_stmt_init(m_server);
        if (mysql_stmt_prepare(st, text.constData(), (unsigned long)text.size()) == 0) {
            if (MYSQL_RES* meta = mysql_stmt_result_metadata(st)) {
                const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
                for (unsigned i = 0; i < mysql_num_fields(meta); ++i) {
                    switch (fields[i].type) {
                    case MYSQL_TYPE_DATETIME: out.push_back(ColumnKind::Date); break;
                    case MYSQL_TYPE_NEWDECIMAL: out.push_back(ColumnKind::Currency); break;
                    case MYSQL_TYPE_VAR_STRING:
                    case MYSQL_TYPE_STRING: out.push_back(ColumnKind::Text); break;
                    default: out.push_back(ColumnKind::Number);
                    }
                }
                mysql_free_result(meta);
            }
        }
        mysql_stmt_close(st);
        return out;
    }
    // The local file's declared types of the probe's columns (the exact
    // sums' probe, which they charge to the pass); the characters asked.
    QStringList declaredTypes(const QString& probe) {
        asked += probe.size();
        const db::EngineWork engine;
        return typesOnFile(probe);
    }
    qint64 asked = 0;

private:
    QStringList typesOnFile(const QString& probe) {
        QStringList types;
        const QByteArray text = probe.toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_file, text.constData(), int(text.size()), &st, nullptr) == SQLITE_OK && st)
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                types << QString::fromUtf8(sqlite3_column_decltype(st, i));
        sqlite3_finalize(st);
        return types;
    }

    Engine m_engine;
    sqlite3* m_file = nullptr;
    MYSQL* m_server = nullptr;
};

// A text rewritten as a report session rewrites it (within `limits`: the
// read's watch of the caller).
void rewrite(const QString& sql, Engine engine, Answers& answers, Measured& m, const db::TextLimits& limits) {
    db::TextPass pass(sql.size(), limits);
    answers.asked = 0;
    db::sqltext::Statement st(sql, false, pass);
    db::checkAccessFunctionCalls(st, engine);
    db::rewriteAccessDates(st, engine, [&](const QString& probe) { return answers.kinds(probe); });
    db::rewriteAccessSql(st, engine);
    if (engine == Engine::Sqlite)
        db::exactCurrencySums(st, [&](const QString& probe) { return answers.declaredTypes(probe); });
    m.written = st.writtenSize();
    m.charged = pass.written();
    m.asked = answers.asked;
}

struct Case {
    test::ReportTextKind kind;
    Engine engine;
    unsigned outcomes() const { return engine == Engine::Sqlite ? kind.onFile : kind.onServer; }
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.kind.name << (c.engine == Engine::Sqlite ? " on the local file" : " on the server");
}

std::string nameOf(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.kind.name) + (info.param.engine == Engine::Sqlite ? "_Archivo" : "_Servidor");
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const test::ReportTextKind& k : test::reportTextKinds()) {
        if (k.onFile) out.push_back({k, Engine::Sqlite});
        if (k.onServer) out.push_back({k, Engine::MySql});
    }
    return out;
}

class ReportTextGrowth : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { test::keepFreedMemoryInTheHeap(); }
    void SetUp() override {
        // Ten minutes: a stop at the clock is a pass that does not end, not
        // a busy machine.
        m_bounds.seconds = 600;
        const bool sqlite = GetParam().engine == Engine::Sqlite;
        if (sqlite) {
            m_company = db::openSqlite(file(), db::OpenMode::Create);
        } else {
            m_schema = std::make_unique<test::MySqlSchema>();
            m_company = m_schema->connect();
        }
        m_company->setAccessSql(true);
        m_company->execute(QStringLiteral("create table grande (id integer primary key, kilos %1, nombre varchar(50))")
                               .arg(sqlite ? QStringLiteral("currency") : QStringLiteral("decimal(19,4)")));
        for (int i = 1; i <= 3; ++i)
            m_company->execute(QStringLiteral("insert into grande values (?, ?, ?)"),
                               {i, i * 1.25, QStringLiteral("n%1").arg(i)});
    }
    QString file() const { return m_dir.filePath(QStringLiteral("empresa.mdb")); }

    // One read of `sql` (on a twin of its own for the report read and the
    // column preparation: no rewrite of it at hand), its page faults
    // charged at `faultNs` each and left out.
    Measured measure(const QString& sql, Way way, qint64 faultNs) {
        Measured m;
        const std::shared_ptr<db::Connection> twin = way == Way::Rewrite ? nullptr : db::openReadOnlyTwin(*m_company, m_bounds);
        std::unique_ptr<Answers> answers;
        if (way == Way::Rewrite) answers = std::make_unique<Answers>(GetParam().engine, file(), m_schema.get());
        test::ThreadUse last;
        qint64 lastEngine = 0;
        const auto look = [&] {
            const test::ThreadUse now = test::threadUse();
            const qint64 engine = db::textWorkDone().engineNs;
            m.widestGapNs = std::max(m.widestGapNs, test::ownNs(last, now, faultNs) - (engine - lastEngine));
            last = now;
            lastEngine = engine;
        };
        db::ReadWatch watch;
        watch.cancelled = [&] {
            look();
            return false;
        };
        const db::TextWorkDone before = db::textWorkDone();
        const test::ThreadUse started = test::threadUse();
        last = started;
        lastEngine = before.engineNs;
        const VbError e = test::errorOf([&] {
            switch (way) {
            case Way::Read: (void)db::readRows(*twin, sql, watch); break;
            case Way::Columns: (void)db::preparedColumns(*twin, sql, watch); break;
            case Way::Rewrite: {
                db::TextWatch read(watch, 600);
                rewrite(sql, GetParam().engine, *answers, m, {{}, &read});
                break;
            }
            }
        });
        look();
        const db::TextWorkDone after = db::textWorkDone();
        const test::ThreadUse ended = test::threadUse();
        m.units = after.units - before.units;
        m.programNs = std::max<qint64>(0, test::ownNs(started, ended, faultNs) - (after.engineNs - before.engineNs));
        m.faults = ended.faults - started.faults;
        m.error = e.number();
        m.said = e.number() ? e.description() : QString();
        return m;
    }

    static std::string outcome(const Measured& m) {
        return m.error ? QStringLiteral("%1 %2").arg(m.error).arg(m.said.left(60)).toStdString() : "rows";
    }

    // Every read's own checks: a result or a refusal, never a stop; a
    // rewrite charged what it wrote.
    void check(const Measured& m, qsizetype size, Way way) {
        const Case& c = GetParam();
        EXPECT_NE(m.error, err::ReadTimedOut) << qPrintable(m.said);
        EXPECT_NE(m.error, err::ReadCancelled) << qPrintable(m.said);
        if (way == Way::Rewrite) {
            // Prepared, every character it holds charged; or refused as
            // writing more than the text's share, or its asks more than
            // theirs.
            EXPECT_NE(c.outcomes() & (m.error == 0 ? test::Prepared : test::TooBig), 0u) << qPrintable(m.said);
            if (m.error) {
                EXPECT_EQ(m.error, err::ReadOnlyRefused);
                EXPECT_TRUE(m.said == db::textTooBigText() || m.said == db::dateColumnsRefusedText())
                    << qPrintable(m.said);
            } else {
                EXPECT_GE(m.charged, m.written + m.asked) << "at " << size << " characters";
            }
        }
    }

    // Three reads at each size, the sizes in turn after a warm-up of each,
    // side by side: the least own time of each size, and its least widest
    // gap (a stretch the work really runs without a look is there in every
    // run; what else the machine did to one run is not). Three more of each
    // where either is past its bound.
    void compare(Way way) {
        const Case& c = GetParam();
        const char* wayName = way == Way::Read ? "lectura" : way == Way::Columns ? "columnas" : "reescritura";
        SCOPED_TRACE(wayName);
        const QString sql[2] = {c.kind.text(kSmall), c.kind.text(kLarge)};
        ASSERT_EQ(sql[0].size(), kSmall);
        ASSERT_EQ(sql[1].size(), kLarge);
        Measured at[2];
        qint64 leastGap[2] = {0, 0}, widest = 0, faultNs = test::faultCostNs();
        for (int size = 0; size < 2; ++size) check(measure(sql[size], way, faultNs), sql[size].size(), way);
        const auto rounds = [&](int first, int count) {
            for (int run = first; run < first + count; ++run) {
                faultNs = test::faultCostNs();
                for (int size = 0; size < 2; ++size) {
                    const Measured m = measure(sql[size], way, faultNs);
                    check(m, sql[size].size(), way);
                    widest = std::max(widest, m.widestGapNs);
                    if (run == 0 || m.widestGapNs < leastGap[size]) leastGap[size] = m.widestGapNs;
                    if (run == 0 || m.programNs < at[size].programNs) at[size] = m;
                }
            }
        };
        // 20 ms at least for the smaller: below that a busy machine's
        // scheduling is most of what is measured.
        const auto timeGrowth = [&] {
            return double(at[1].programNs) / std::max(double(at[0].programNs), 20e6);
        };
        const auto gap = [&] { return std::max(leastGap[0], leastGap[1]); };
        rounds(0, 3);
        const bool missed = timeGrowth() > kMostTimeGrowth || gap() >= kWidestGapNs;
        if (missed) rounds(3, 3);
        const double work = double(at[1].units) / double(std::max<qint64>(1, at[0].units));
        const double time = double(at[1].programNs) / double(std::max<qint64>(1, at[0].programNs));
        std::cout << "[figures] " << c.kind.name << (c.engine == Engine::Sqlite ? " archivo " : " servidor ")
                  << wayName << ": work " << at[0].units << " -> " << at[1].units << " (" << work << "x), own cpu "
                  << at[0].programNs / 1e6 << " ms -> " << at[1].programNs / 1e6 << " ms (" << time << "x"
                  << (missed ? ", measured again" : "") << "; page faults left out " << at[0].faults << " -> "
                  << at[1].faults << " at " << faultNs << " ns), widest gap " << gap() / 1e6 << " ms (of one run "
                  << widest / 1e6 << " ms); " << outcome(at[0]) << " / " << outcome(at[1]) << std::endl;
        EXPECT_LE(work, kMostWorkGrowth);
        // Charged beyond what it holds: only words a rewrite wrote and a
        // later one left out, never more with the text.
        if (way == Way::Rewrite && at[0].error == 0 && at[1].error == 0) {
            EXPECT_EQ(at[1].charged - at[1].written - at[1].asked, at[0].charged - at[0].written - at[0].asked);
        }
        EXPECT_LE(timeGrowth(), kMostTimeGrowth);
        EXPECT_LT(gap(), kWidestGapNs) << " ns without a look at the clock";
    }

    QTemporaryDir m_dir;
    std::unique_ptr<test::MySqlSchema> m_schema;
    std::shared_ptr<db::Connection> m_company;
    db::ReadBounds m_bounds;
};

}  // namespace

TEST_P(ReportTextGrowth, TheReportRead) { compare(Way::Read); }

TEST_P(ReportTextGrowth, TheColumnPreparation) { compare(Way::Columns); }

TEST_P(ReportTextGrowth, TheRewriteChargedAsWritten) { compare(Way::Rewrite); }

INSTANTIATE_TEST_SUITE_P(Kinds, ReportTextGrowth, ::testing::ValuesIn(cases()), nameOf);

// A call written as a template of its arguments writes each argument where
// the template puts it, as often as it does (CDate checks its value for Null
// and gives it, DateSerial reads its year twice): the pass is charged
// every copy, nested ones too, however deep.
TEST(RewriteCharges, EveryCopyOfAnArgumentIsCharged) {
    test::MySqlSchema schema;
    schema.connect()->execute(QStringLiteral("create table t (kilos DOUBLE)"));
    Answers answers(Engine::MySql, {}, &schema);
    const char* const statements[] = {
        "select CDate(CDate(CDate(CDate(CDate(CDate(kilos)))))) as x from t",
        "select DateSerial(DateSerial(DateSerial(kilos, 1, 1), 1, 1), 1, 1) as x from t",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        Measured m;
        db::ReadWatch watch;
        db::TextWatch read(watch, 600);
        rewrite(QString::fromUtf8(sql), Engine::MySql, answers, m, {{}, &read});
        EXPECT_GT(m.written, 3000);
        EXPECT_EQ(m.charged, m.written);
    }
}

// Calls whose arguments are converted as their functions declare them,
// nested, and a text read as a number at each term: each stays within the
// growth a rewrite may take (no floor for a short text) on both engines.
TEST(RewriteCharges, ConvertedArgumentsNestedStayWithinTheGrowth) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empresa.mdb"));
    db::openSqlite(path, db::OpenMode::Create)
        ->execute(QStringLiteral("create table t (id INTEGER PRIMARY KEY, kilos DOUBLE, texto VARCHAR(50))"));
    test::MySqlSchema schema;
    schema.connect()->execute(QStringLiteral("create table t (id INT PRIMARY KEY, kilos DOUBLE, texto VARCHAR(50))"));
    db::TextBounds bounds;
    bounds.growthFloor = 0;
    const QString terms =
        QStringLiteral("texto * 2").repeated(200).replace(QStringLiteral("2t"), QStringLiteral("2 + t"));
    const QString statements[] = {
        QStringLiteral("select Mid(texto, Len(Mid(texto, 2, 3)), 1) as x from t"),
        QStringLiteral("select Left(texto, InStr(1, Left(texto, 10), ' ')) as x from t"),
        QStringLiteral("select %1 as x from t").arg(terms),
        // Calls that work out every argument and write some twice, nested.
        QStringLiteral("select Switch(IsNumeric(texto), CDbl(texto), Len(texto) > 3, 0, True, Null) as x from t"),
        QStringLiteral("select Choose(StrComp(Left(texto, 3), String(3, 'a')) + 2, Oct(kilos), StrConv(texto, 1), "
                       "Switch(kilos > 1, texto)) as x from t"),
    };
    for (const Engine engine : {Engine::Sqlite, Engine::MySql}) {
        Answers answers(engine, path, &schema);
        for (const QString& sql : statements) {
            SCOPED_TRACE(sql.left(80).toStdString() + (engine == Engine::Sqlite ? " (local file)" : " (server)"));
            Measured m;
            db::ReadWatch watch;
            db::TextWatch read(watch, 600);
            try {
                rewrite(sql, engine, answers, m, {bounds, &read});
            } catch (const VbError& e) {
                ADD_FAILURE() << qPrintable(e.description());
                continue;
            }
            std::cout << qPrintable(sql.left(40)) << "…, " << (engine == Engine::Sqlite ? "local file" : "server")
                      << ": " << sql.size() << " characters typed, " << m.written << " written beside them ("
                      << double(m.written) / double(sql.size()) << " times)\n";
        }
    }
}

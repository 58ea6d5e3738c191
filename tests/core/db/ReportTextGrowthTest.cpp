// Report texts of every kind whose preparing once grew faster than the text
// (ReportTextKinds.h), read at 16,000 and 65,536 characters through the
// report read and the column preparation of a read-only twin, on the
// engines of the kind: between the two sizes the work the passes count
// grows at most 4.5 times and the reading thread's processor time (the
// better of three runs at each size, the engine's own time left out) at
// most 6 times, and the thread never works on the text longer than 100 ms
// (500 ms in the checked build) without looking at the read's clock and
// "Cancelar". Each ends in a result or a Spanish refusal, never at the
// clock.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <iostream>
#include <memory>

#include "AddressSanitizer.h"
#include "ReportTextKinds.h"
#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using db::Engine;

namespace {

constexpr qsizetype kSmall = 16'000, kLarge = 65'536;
constexpr double kMostWorkGrowth = 4.5, kMostTimeGrowth = 6;
constexpr qint64 kWidestGapNs = (test::kAddressSanitizer ? 500 : 100) * qint64(1'000'000);

// What one read of a text came to.
struct Measured {
    qint64 units = 0;      // the work the passes counted
    qint64 programNs = 0;  // the thread's processor time, the engine's left out
    qint64 widestGapNs = 0;  // the longest of it between two looks at the clock
    int error = 0;
    QString said;
};

struct Case {
    test::ReportTextKind kind;
    Engine engine;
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
        if (k.engines & test::OnFile) out.push_back({k, Engine::Sqlite});
        if (k.engines & test::OnServer) out.push_back({k, Engine::MySql});
    }
    return out;
}

class ReportTextGrowth : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        m_bounds = db::readBounds();
        // Ten minutes: a stop at the clock is a pass that does not end, not
        // a busy machine.
        db::readBounds().seconds = 600;
        const bool sqlite = GetParam().engine == Engine::Sqlite;
        if (sqlite) {
            m_company = db::openSqlite(m_dir.filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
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
    void TearDown() override { db::readBounds() = m_bounds; }

    // One read of `sql` on a twin of its own (no rewrite of it at hand):
    // the report read, or the column preparation.
    Measured measure(const QString& sql, bool columns) {
        const std::shared_ptr<db::Connection> twin = db::openReadOnlyTwin(*m_company);
        Measured m;
        qint64 lastCpu = 0, lastEngine = 0;
        const auto look = [&] {
            const qint64 cpu = db::threadCpuNs();
            const qint64 engine = db::textWorkDone().engineNs;
            m.widestGapNs = std::max(m.widestGapNs, (cpu - lastCpu) - (engine - lastEngine));
            lastCpu = cpu;
            lastEngine = engine;
        };
        db::ReadWatch watch;
        watch.cancelled = [&] {
            look();
            return false;
        };
        const db::TextWorkDone before = db::textWorkDone();
        const qint64 started = db::threadCpuNs();
        lastCpu = started;
        lastEngine = before.engineNs;
        const VbError e = test::errorOf([&] {
            if (columns) (void)db::preparedColumns(*twin, sql, watch);
            else (void)db::readRows(*twin, sql, watch);
        });
        look();
        const db::TextWorkDone after = db::textWorkDone();
        m.units = after.units - before.units;
        m.programNs = (db::threadCpuNs() - started) - (after.engineNs - before.engineNs);
        m.error = e.number();
        m.said = e.number() ? e.description() : QString();
        return m;
    }

    static std::string outcome(const Measured& m) {
        return m.error ? QStringLiteral("%1 %2").arg(m.error).arg(m.said.left(60)).toStdString() : "rows";
    }

    // The better of three reads at each size, side by side.
    void compare(bool columns) {
        const Case& c = GetParam();
        SCOPED_TRACE(columns ? "the column preparation" : "the report read");
        Measured at[2];
        for (int size = 0; size < 2; ++size) {
            const QString sql = c.kind.text(size == 0 ? kSmall : kLarge);
            ASSERT_EQ(sql.size(), size == 0 ? kSmall : kLarge);
            for (int run = 0; run < 3; ++run) {
                const Measured m = measure(sql, columns);
                // A result or a refusal, never a stop.
                EXPECT_NE(m.error, err::ReadTimedOut) << qPrintable(m.said);
                EXPECT_NE(m.error, err::ReadCancelled) << qPrintable(m.said);
                EXPECT_LT(m.widestGapNs, kWidestGapNs) << "at " << sql.size() << " characters";
                if (run == 0 || m.programNs < at[size].programNs) {
                    const qint64 widest = std::max(at[size].widestGapNs, m.widestGapNs);
                    at[size] = m;
                    at[size].widestGapNs = widest;
                } else {
                    at[size].widestGapNs = std::max(at[size].widestGapNs, m.widestGapNs);
                }
            }
        }
        const double work = double(at[1].units) / double(std::max<qint64>(1, at[0].units));
        const double time = double(at[1].programNs) / double(std::max<qint64>(1, at[0].programNs));
        std::cout << "[figures] " << c.kind.name << (c.engine == Engine::Sqlite ? " archivo " : " servidor ")
                  << (columns ? "columnas" : "lectura") << ": work " << at[0].units << " -> " << at[1].units << " ("
                  << work << "x), cpu " << at[0].programNs / 1e6 << " ms -> " << at[1].programNs / 1e6 << " ms ("
                  << time << "x), widest gap " << std::max(at[0].widestGapNs, at[1].widestGapNs) / 1e6
                  << " ms; " << outcome(at[0]) << " / " << outcome(at[1]) << std::endl;
        EXPECT_LE(work, kMostWorkGrowth);
        EXPECT_LE(time, kMostTimeGrowth);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<test::MySqlSchema> m_schema;
    std::shared_ptr<db::Connection> m_company;
    db::ReadBounds m_bounds;
};

}  // namespace

TEST_P(ReportTextGrowth, TheReportRead) { compare(false); }

TEST_P(ReportTextGrowth, TheColumnPreparation) { compare(true); }

INSTANTIATE_TEST_SUITE_P(Kinds, ReportTextGrowth, ::testing::ValuesIn(cases()), nameOf);

// Report texts of the kinds that once made a rewrite build or copy more than
// it charged, rewritten as a report session does at 16,000 and 65,536
// characters: the work the statement's pass counts and the reading thread's
// time grow with the text, every character a rewrite writes is charged to
// the pass, and the pass looks at the read's clock and "Cancelar" all
// along. The engines answer what the rewrites ask them: a SQLite file and
// the test MariaDB, each holding the table the texts read.
#include <gtest/gtest.h>

#include <mysql.h>
#include <sqlite3.h>
#include <time.h>

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "AddressSanitizer.h"
#include "TestSupport.h"
#include "core/db/AccessDates.h"
#include "core/db/AccessFunctions.h"
#include "core/db/AccessSql.h"
#include "core/db/CurrencySums.h"
#include "core/db/ReadOnly.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using db::ColumnKind;
using db::Engine;

namespace {

// The thread's CPU time, in milliseconds.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// `text` padded with blanks to exactly `chars`.
QString exactly(QString text, qsizetype chars) {
    EXPECT_LE(text.size(), chars);
    return text + QString(std::max<qsizetype>(0, chars - text.size()), u' ');
}
// `open` and `close` nested around `inner` as deep as fit in `chars`.
QString nested(qsizetype chars, const QString& before, const QString& open, const QString& inner,
               const QString& close, const QString& after) {
    const qsizetype times = (chars - before.size() - inner.size() - after.size()) / (open.size() + close.size());
    return exactly(before + open.repeated(times) + inner + close.repeated(times) + after, chars);
}
// `piece` as many times as fit in `chars` between `before` and `after`.
QString filled(qsizetype chars, const QString& before, const QString& piece, const QString& after) {
    const qsizetype times = (chars - before.size() - after.size()) / piece.size();
    return exactly(before + piece.repeated(times) + after, chars);
}

// What the engines hold the columns of the table t as: its file, and its
// database on the test server.
class Engines {
public:
    Engines() {
        const QString path = m_dir.filePath(QStringLiteral("empresa.mdb"));
        const char* table =
            "create table t (id %1, kilos DOUBLE, total %2, fecha DATETIME, texto VARCHAR(50))";
        db::openSqlite(path, db::OpenMode::Create)
            ->execute(QString::fromLatin1(table).arg(QStringLiteral("INTEGER PRIMARY KEY"), QStringLiteral("CURRENCY")));
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &m_file, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        m_schema.connect()->execute(
            QString::fromLatin1(table).arg(QStringLiteral("INT PRIMARY KEY"), QStringLiteral("DECIMAL(19,4)")));
        const db::MySqlParams& p = m_schema.params();
        m_server = mysql_init(nullptr);
        EXPECT_TRUE(mysql_real_connect(m_server, p.host.toUtf8().constData(), p.user.toUtf8().constData(),
                                       p.password.toUtf8().constData(), p.database.toUtf8().constData(),
                                       unsigned(p.port), nullptr, 0))
            << mysql_error(m_server);
        mysql_set_character_set(m_server, "utf8mb4");
    }
    ~Engines() {
        sqlite3_close(m_file);
        mysql_close(m_server);
    }

    // The kinds of the probe's columns, as the engine declares them.
    std::vector<ColumnKind> kinds(Engine engine, const QString& probe) {
        std::vector<ColumnKind> out;
        if (engine == Engine::Sqlite) {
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
        const QByteArray text = db::rewriteAccessSql(probe, Engine::MySql, db::Backslash::Plain).toUtf8();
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
    // The local file's declared types of the probe's columns; the
    // characters asked so, which the exact sums charge to the pass.
    QStringList declaredTypes(const QString& probe) {
        asked += probe.size();
        return typesOnFile(probe);
    }
    qint64 asked = 0;

private:
    QStringList typesOnFile(const QString& probe) {
        QStringList types;
        const QByteArray text = db::rewriteAccessSql(probe, Engine::Sqlite).toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_file, text.constData(), int(text.size()), &st, nullptr) == SQLITE_OK && st)
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                types << QString::fromUtf8(sqlite3_column_decltype(st, i));
        sqlite3_finalize(st);
        return types;
    }

    QTemporaryDir m_dir;
    sqlite3* m_file = nullptr;
    test::MySqlSchema m_schema;
    MYSQL* m_server = nullptr;
};

// One rewrite of a text as a report session does it (the calls checked,
// Access's dates, every rewrite, on the local file the exact Currency
// sums), under a read's watch.
struct Rewritten {
    bool prepared = false;
    QString refusal;
    qint64 work = 0;
    qint64 charged = 0;
    qint64 written = -1;  // what the statement holds beyond the typed text (prepared only)
    qint64 asked = 0;     // the exact sums' probes
    double cpuMs = 0;
    double widestGapMs = 0;  // of the thread's time between two looks at the clock
};

Rewritten rewrite(const QString& sql, Engine engine, Engines& engines) {
    Rewritten r;
    db::ReadWatch watch;
    double last = cpuMs();
    const double start = last;
    watch.cancelled = [&] {
        const double now = cpuMs();
        r.widestGapMs = std::max(r.widestGapMs, now - last);
        last = now;
        return false;
    };
    const db::TextWatch read(watch, 600);
    db::TextPass pass(sql.size());
    engines.asked = 0;
    try {
        db::sqltext::Statement st(sql, false, pass);
        db::checkAccessFunctionCalls(st, engine);
        db::rewriteAccessDates(st, engine, [&](const QString& probe) { return engines.kinds(engine, probe); });
        db::rewriteAccessSql(st, engine);
        if (engine == Engine::Sqlite)
            db::exactCurrencySums(st, [&](const QString& probe) { return engines.declaredTypes(probe); });
        r.prepared = true;
        const double end = cpuMs();
        r.widestGapMs = std::max(r.widestGapMs, end - last);
        r.cpuMs = end - start;
        r.written = st.writtenSize();
    } catch (const VbError& e) {
        const double end = cpuMs();
        r.widestGapMs = std::max(r.widestGapMs, end - last);
        r.cpuMs = end - start;
        EXPECT_EQ(e.number(), err::ReadOnlyRefused) << qPrintable(e.description());
        r.refusal = e.description();
    }
    r.work = pass.work();
    r.charged = pass.written();
    r.asked = engines.asked;
    return r;
}

// A kind of text and what becomes of it on each engine.
enum Outcome : unsigned { Prepared = 1, TooBig = 2 };
struct Kind {
    const char* name;
    QString (*text)(qsizetype chars);
    unsigned sqlite, server;  // 0: not run there
};

const Kind kKinds[] = {
    // Each item holding an exact sum and no name named by its whole text:
    // the names of the items inside each other pass the bound.
    {"nested Currency sums",
     [](qsizetype n) {
         return nested(n, {}, QStringLiteral("select ("), QStringLiteral("select sum(total) from t"),
                       QStringLiteral(") from t"), {});
     },
     TooBig, 0},
    {"Currency sums three deep, many",
     [](qsizetype n) {
         return filled(n, QStringLiteral("select 1"), QStringLiteral(", (select (select sum(total) from t) from t)"),
                       QStringLiteral(" from t"));
     },
     Prepared, 0},
    // A converted call's argument written into its template at each level.
    {"Sgn nested",
     [](qsizetype n) {
         return nested(n, QStringLiteral("select "), QStringLiteral("Sgn("), QStringLiteral("kilos"),
                       QStringLiteral(")"), QStringLiteral(" as x from t"));
     },
     Prepared, Prepared},
    // Templates that write their argument several times: past the bound on
    // the server.
    {"conversions nested",
     [](qsizetype n) {
         return nested(n, QStringLiteral("select "), QStringLiteral("Log(Year(CDbl(Len(Sgn("),
                       QStringLiteral("kilos"), QStringLiteral(")))))"), QStringLiteral(" as x from t"));
     },
     Prepared, TooBig},
    // Each ORDER BY word looked for among the items' aliases.
    {"TOP with ORDER BY of many terms",
     [](qsizetype n) {
         QString items = QStringLiteral("select top 1 1 a0");
         for (int i = 1; items.size() < n / 2; ++i) items += QStringLiteral(", 1 a%1").arg(i);
         return filled(n, items + QStringLiteral(" from t order by x"), QStringLiteral(", x"), {});
     },
     Prepared, Prepared},
    // Brackets inside each other, each followed by 499 ^: on the server
    // each ^ is written around its base.
    {"499 ^ at each level",
     [](qsizetype n) {
         return nested(n, QStringLiteral("select "), QStringLiteral("("), QStringLiteral("kilos"),
                       QStringLiteral(")") + QStringLiteral("^1").repeated(499), QStringLiteral(" as x from t"));
     },
     Prepared, Prepared},
};

}  // namespace

// At the larger size the statement's pass counts at most 4.5 times the work
// of the smaller (4.1 times the characters), and the thread takes at most 6
// times as long (the better of three runs at each size, 20 ms at least for
// the smaller); what the pass charged is what the rewrites wrote (and the
// exact sums asked of the file); the widest stretch of the thread's time
// between two looks at the read's clock stays short.
TEST(RewriteGrowth, EachKindGrowsWithTheTextAndIsChargedAsWritten) {
    Engines engines;
    const double widest = test::kAddressSanitizer ? 500 : 100;
    for (const Kind& kind : kKinds) {
        for (const Engine engine : {Engine::Sqlite, Engine::MySql}) {
            const unsigned outcomes = engine == Engine::Sqlite ? kind.sqlite : kind.server;
            if (outcomes == 0) continue;
            SCOPED_TRACE(std::string(kind.name) + (engine == Engine::Sqlite ? " (local file)" : " (server)"));
            Rewritten at[2];
            const qsizetype sizes[2] = {16'000, 65'536};
            for (int s = 0; s < 2; ++s) {
                const QString sql = kind.text(sizes[s]);
                ASSERT_EQ(sql.size(), sizes[s]);
                for (int run = 0; run < 3; ++run) {
                    const Rewritten r = rewrite(sql, engine, engines);
                    if (run == 0 || r.cpuMs < at[s].cpuMs) at[s] = r;
                }
                const Rewritten& r = at[s];
                EXPECT_NE(outcomes & (r.prepared ? Prepared : TooBig), 0u) << qPrintable(r.refusal);
                if (!r.prepared) {
                    EXPECT_EQ(r.refusal, db::textTooBigText());
                } else {
                    EXPECT_EQ(r.charged, r.written + r.asked) << sizes[s];
                }
                EXPECT_LT(r.widestGapMs, widest) << sizes[s];
            }
            EXPECT_LE(double(at[1].work), 4.5 * double(at[0].work)) << at[0].work << " → " << at[1].work;
            EXPECT_LE(at[1].cpuMs, 6 * std::max(at[0].cpuMs, 20.0)) << at[0].cpuMs << " ms → " << at[1].cpuMs << " ms";
            std::printf("%s, %s: work %lld → %lld, CPU %.1f → %.1f ms, widest gap %.1f ms, charged %lld → %lld\n",
                        kind.name, engine == Engine::Sqlite ? "local file" : "server", (long long)at[0].work,
                        (long long)at[1].work, at[0].cpuMs, at[1].cpuMs, std::max(at[0].widestGapMs, at[1].widestGapMs),
                        (long long)at[0].charged, (long long)at[1].charged);
        }
    }
}

// A call written as a template of its arguments writes each argument where
// the template puts it, as often as it does (CDate checks its value for Null
// and gives it, DateSerial reads its year twice): the pass is charged
// every copy, nested ones too, however deep.
TEST(RewriteGrowth, EveryCopyOfAnArgumentIsCharged) {
    Engines engines;
    const char* const statements[] = {
        "select CDate(CDate(CDate(CDate(CDate(CDate(kilos)))))) as x from t",
        "select DateSerial(DateSerial(DateSerial(kilos, 1, 1), 1, 1), 1, 1) as x from t",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        const Rewritten r = rewrite(QString::fromUtf8(sql), Engine::MySql, engines);
        ASSERT_TRUE(r.prepared) << qPrintable(r.refusal);
        EXPECT_GT(r.written, 3000);
        EXPECT_EQ(r.charged, r.written);
    }
}

// Calls whose arguments are converted as their functions declare them,
// nested, and a text read as a number at each term: each stays within the
// growth a rewrite may take (no floor for a short text) on both engines.
TEST(RewriteGrowth, ConvertedArgumentsNestedStayWithinTheGrowth) {
    Engines engines;
    db::TextBounds& bounds = db::textBounds();
    const db::TextBounds kept = bounds;
    bounds.growthFloor = 0;
    const auto restore = qScopeGuard([&] { bounds = kept; });
    const QString terms = QStringLiteral("texto * 2").repeated(200).replace(QStringLiteral("2t"), QStringLiteral("2 + t"));
    const QString statements[] = {
        QStringLiteral("select Mid(texto, Len(Mid(texto, 2, 3)), 1) as x from t"),
        QStringLiteral("select Left(texto, InStr(1, Left(texto, 10), ' ')) as x from t"),
        QStringLiteral("select %1 as x from t").arg(terms),
    };
    for (const QString& sql : statements) {
        for (const Engine engine : {Engine::Sqlite, Engine::MySql}) {
            SCOPED_TRACE(sql.left(80).toStdString() + (engine == Engine::Sqlite ? " (local file)" : " (server)"));
            const Rewritten r = rewrite(sql, engine, engines);
            EXPECT_TRUE(r.prepared) << qPrintable(r.refusal);
            std::printf("%s…, %s: %lld characters typed, %lld written (%.1f times)\n", qPrintable(sql.left(40)),
                        engine == Engine::Sqlite ? "local file" : "server", (long long)sql.size(),
                        (long long)r.written, double(r.written) / double(sql.size()));
        }
    }
}

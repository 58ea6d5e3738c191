// Reading a large table through the recordset layer against a plain
// sqlite3_step loop over the same file, both in the same run: the counters
// give the median of each and their ratio (target: at most 1.5).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <vector>

#include "BenchSupport.h"
#include "core/db/Connection.h"

using namespace pellavo;

namespace {

constexpr int kRowsRecordset = 200000;

// Table "lectura": id, two integers, two doubles, two texts and a date, the
// texts taken from a few pen and operator names as in the readings tables.
// Table "unica": the same with every text different.
const QString& benchFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.mdb"));
        auto conn = db::openSqlite(p, db::OpenMode::Create);
        const QDate base(2020, 1, 1);
        for (const char* table : {"lectura", "unica"}) {
            const bool distinct = QByteArray(table) == "unica";
            conn->execute(QStringLiteral("create table %1 (id integer primary key autoincrement, corral integer, "
                                         "cabezas integer, kg_sug double, kg_real double, descripcion text, "
                                         "operario text, fecha datetime)")
                              .arg(QLatin1StringView(table)));
            const QString insert = QStringLiteral("insert into %1 (corral, cabezas, kg_sug, kg_real, descripcion, "
                                                  "operario, fecha) values (?, ?, ?, ?, ?, ?, ?)")
                                       .arg(QLatin1StringView(table));
            db::Transaction t(*conn);
            for (int i = 0; i < kRowsRecordset; ++i)
                conn->execute(insert, {i % 97, 100 + i % 400, 1500.0 + i * 0.25, 1480.5 + i * 0.3,
                                       QStringLiteral("Corral de engorde %1").arg(distinct ? i : i % 97),
                                       QStringLiteral("Operario %1").arg(distinct ? i : i % 13),
                                       base.addDays(i % 1500)});
            t.commit();
        }
        return p;
    }();
    return path;
}

const char* tableOf(const benchmark::State& state) { return state.range(0) ? "unica" : "lectura"; }

// Every column of every row with the plain sqlite3 calls. Both loops stay
// functions of their own, so that profiles show them apart.
[[gnu::noinline]] qint64 bareLoop(sqlite3* db, const char* table) {
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("select * from ") + table;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    qint64 rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(st, 0);
        const qint64 corral = sqlite3_column_int64(st, 1);
        const qint64 cabezas = sqlite3_column_int64(st, 2);
        const double sug = sqlite3_column_double(st, 3);
        const double real = sqlite3_column_double(st, 4);
        const unsigned char* desc = sqlite3_column_text(st, 5);
        const int descLen = sqlite3_column_bytes(st, 5);
        const unsigned char* oper = sqlite3_column_text(st, 6);
        const int operLen = sqlite3_column_bytes(st, 6);
        const unsigned char* fecha = sqlite3_column_text(st, 7);
        const int fechaLen = sqlite3_column_bytes(st, 7);
        // One sink per row keeps every read without forcing the locals to memory.
        quintptr sum = quintptr(id + corral + cabezas + descLen + operLen + fechaLen) + quintptr(desc) +
                       quintptr(oper) + quintptr(fecha) + quintptr(qint64(sug) + qint64(real));
        benchmark::DoNotOptimize(sum);
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

// Every field of every row through the recordset, as the screens read them.
[[gnu::noinline]] qint64 recordsetLoop(db::Connection& conn, const char* table) {
    auto rs = conn.open(QString::fromLatin1(table));
    const int fields = rs->fieldCount();
    qint64 rows = 0;
    while (!rs->eof()) {
        for (int i = 0; i < fields; ++i) {
            QVariant v = rs->value(i);
            benchmark::DoNotOptimize(v);
        }
        rs->moveNext();
        ++rows;
    }
    return fields == 8 ? rows : -1;
}
// Each iteration reads the table both ways; the time is the recordset's, and
// the counters give the medians of both and their ratio.
void BM_RecordsetAgainstBareLoop(benchmark::State& state) {
    const char* table = tableOf(state);
    auto conn = db::openSqlite(benchFile());
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(benchFile()).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> bare, recordset;
    for (auto _ : state) {
        // Taking turns at going first, so that neither always finds the
        // other's pages in the cache.
        const bool bareFirst = bare.size() % 2 == 0;
        Clock::duration bareTime{}, rsTime{};
        qint64 bareRows = 0, rsRows = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const auto t0 = Clock::now();
            if ((turn == 0) == bareFirst) {
                bareRows = bareLoop(db, table);
                bareTime = Clock::now() - t0;
            } else {
                rsRows = recordsetLoop(*conn, table);
                rsTime = Clock::now() - t0;
            }
        }
        if (bareRows != kRowsRecordset || rsRows != kRowsRecordset) state.SkipWithError("wrong row or field count");
        bare.push_back(ms(bareTime));
        recordset.push_back(ms(rsTime));
        state.SetIterationTime(std::chrono::duration<double>(rsTime).count());
    }
    sqlite3_close(db);
    const double b = bench::median(bare), r = bench::median(recordset);
    state.counters["bare_ms"] = b;
    state.counters["recordset_ms"] = r;
    state.counters["ratio"] = b > 0 ? r / b : 0;
    state.SetItemsProcessed(state.iterations() * kRowsRecordset);
}

}  // namespace

// Argument 0: table "lectura" (repeated names), 1: table "unica" (every text different).
BENCHMARK(BM_RecordsetAgainstBareLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

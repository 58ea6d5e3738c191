// Reading a large table through the recordset layer against a plain
// sqlite3_step loop over the same file.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <vector>

#include "core/db/Connection.h"

using namespace pellavo;

namespace {

constexpr int kRows = 200000;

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
            for (int i = 0; i < kRows; ++i)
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

void BM_PlainSqliteLoop(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(benchFile());
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QByteArray("select * from ") + tableOf(state);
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
        if (rows != kRows) state.SkipWithError("wrong row count");
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RecordsetLoop(benchmark::State& state) {
    auto conn = db::openSqlite(benchFile());
    for (auto _ : state) {
        auto rs = conn->open(QString::fromLatin1(tableOf(state)));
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
        if (rows != kRows || fields != 8) state.SkipWithError("wrong row or field count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Argument 0: table "lectura" (repeated names), 1: table "unica" (every text different).
BENCHMARK(BM_PlainSqliteLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordsetLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true);

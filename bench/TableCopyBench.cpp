// The table copy between companies and the compaction, on the five-year
// company of the generator: every table copied into a blank company of the
// same version (with the compaction of the destination that follows it),
// against the bare ATTACH + DELETE + INSERT … SELECT of the same tables in
// one transaction; the compaction of the filled company against a bare
// VACUUM INTO.
#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <cstdio>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/db/Compaction.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "users/TableCopy.h"

using namespace pellavo;

namespace {

bench::CompanyDataFile& empresaTableCopy() {
    static std::unique_ptr<bench::CompanyDataFile> f = [] {
        auto file = bench::makeCompanyDataFile();
        file->conn->close();
        std::printf("Empresa de 5 años: %.1f MB, %lld lecturas, %lld cargas\n",
                    double(QFileInfo(file->path).size()) / 1e6, file->counts.trips, file->counts.loads);
        return file;
    }();
    return *f;
}

double msTableCopy(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

void BM_CopiarTablas_Todas(benchmark::State& state) {
    bench::CompanyDataFile& origin = empresaTableCopy();
    const QStringList tables = users::copyableTables(origin.path);
    QTemporaryDir dir;
    const QString blank = dir.filePath(QStringLiteral("blanco.mdb"));
    schema::buildBlankDatabase(blank, schema::companyCatalog());
    const QString destination = dir.filePath(QStringLiteral("Destino/empresa.mdb"));
    QDir().mkpath(QFileInfo(destination).absolutePath());
    auto freshDestination = [&] {
        QFile::remove(destination);
        QFile::copy(blank, destination);
    };
    std::vector<double> sql, work;
    qint64 rows = 0;
    // The compaction's share, from its first step to the end.
    QElapsedTimer t;
    double compactionStart = -1, compaction = 0;
    db::compactionStepHook() = [&](db::CompactionStep s) {
        if (s == db::CompactionStep::Compact) compactionStart = msTableCopy(t);
    };
    for (auto _ : state) {
        freshDestination();
        t.start();
        const users::TableCopyResult r = users::copyTables(origin.path, destination, tables);
        const double w = msTableCopy(t);
        if (compactionStart >= 0) compaction += w - compactionStart;
        compactionStart = -1;
        if (!r.ok() || !r.compacted) {
            db::compactionStepHook() = {};
            state.SkipWithError((r.message + r.compaction.message).toUtf8().constData());
            return;
        }
        rows = r.rows;
        state.SetIterationTime(w / 1000);
        work.push_back(w);

        freshDestination();
        t.restart();
        {
            auto c = db::openSqlite(destination);
            c->execute(QStringLiteral("attach database ? as origen"), {origin.path});
            c->execute(QStringLiteral("pragma defer_foreign_keys = on"));
            db::Transaction tx(*c);
            for (const QString& table : tables) {
                c->execute("delete from main.\"" + table + '"');
                c->execute("insert into main.\"" + table + "\" select * from origen.\"" + table + '"');
            }
            tx.commit();
            c->close();
        }
        sql.push_back(msTableCopy(t));
    }
    db::compactionStepHook() = {};
    state.counters["compactar_ms"] = work.empty() ? 0 : compaction / double(work.size());
    bench::reportMedians(state, sql, work);
    state.counters["tablas"] = double(tables.size());
    state.counters["filas"] = double(rows);
}
BENCHMARK(BM_CopiarTablas_Todas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_Compactar_Empresa(benchmark::State& state) {
    bench::CompanyDataFile& origin = empresaTableCopy();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empresa.mdb"));
    const QString bare = dir.filePath(QStringLiteral("vacuum.mdb"));
    std::vector<double> sql, work;
    // The steps' own times, through the compaction's step hook.
    QElapsedTimer stepClock;
    double steps[4] = {0, 0, 0, 0};
    int lastStep = -1;
    db::compactionStepHook() = [&](db::CompactionStep s) {
        if (lastStep >= 0) steps[lastStep] += msTableCopy(stepClock);
        lastStep = int(s);
        stepClock.restart();
    };
    for (auto _ : state) {
        QFile::remove(path);
        QFile::copy(origin.path, path);
        // The bare statement first, on the same uncompacted file.
        QFile::remove(bare);
        QElapsedTimer t;
        t.start();
        {
            auto c = db::openSqlite(path);
            c->execute(QStringLiteral("vacuum into ?"), {bare});
            c->close();
        }
        sql.push_back(msTableCopy(t));

        t.restart();
        const db::CompactionResult r = db::compactDatabase(path, dir.path(), false);
        const double w = msTableCopy(t);
        steps[lastStep] += msTableCopy(stepClock);
        lastStep = -1;
        if (!r.ok()) {
            db::compactionStepHook() = {};
            state.SkipWithError(r.message.toUtf8().constData());
            return;
        }
        state.SetIterationTime(w / 1000);
        work.push_back(w);
    }
    db::compactionStepHook() = {};
    const double n = double(work.size());
    state.counters["vacuum_ms"] = steps[0] / n;
    state.counters["check_ms"] = steps[1] / n;
    state.counters["replace_ms"] = (steps[2] + steps[3]) / n;
    bench::reportMedians(state, sql, work);
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_Compactar_Empresa)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

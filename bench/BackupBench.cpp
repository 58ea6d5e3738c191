// Backups of the five-year company: the cabinet with its read-back against a
// bare libgcab write plus one checksum of the file, and the listing of the
// cabinet the restore shows.
#include <benchmark/benchmark.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cstdio>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "settings/Backup.h"

#pragma push_macro("signals")
#undef signals
#include <libgcab.h>
#pragma pop_macro("signals")

using namespace pellavo;

namespace {

bench::CompanyDataFile& empresaBackup() {
    static std::unique_ptr<bench::CompanyDataFile> f = [] {
        auto file = bench::makeCompanyDataFile();
        file->conn->close();
        std::printf("Empresa de 5 años: %s, %.1f MB\n", qPrintable(file->path),
                    double(QFileInfo(file->path).size()) / 1024 / 1024);
        return file;
    }();
    return *f;
}

// What any cabinet backup must do at least: write the file with libgcab
// (MSZIP) and read it once for a checksum.
void bareCabinet(const QString& db, const QString& cab) {
    QFile in(db);
    in.open(QIODevice::ReadOnly);
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(&in);
    benchmark::DoNotOptimize(h.result());
    GCabCabinet* cabinet = gcab_cabinet_new();
    GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_MSZIP);
    GFile* src = g_file_new_for_path(QFile::encodeName(db).constData());
    GCabFile* f = gcab_file_new_with_file(QFileInfo(db).fileName().toUtf8().constData(), src);
    gcab_folder_add_file(folder, f, FALSE, nullptr, nullptr);
    gcab_cabinet_add_folder(cabinet, folder, nullptr);
    GFile* out = g_file_new_for_path(QFile::encodeName(cab).constData());
    GFileOutputStream* s = g_file_replace(out, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr);
    gcab_cabinet_write_simple(cabinet, G_OUTPUT_STREAM(s), nullptr, nullptr, nullptr, nullptr);
    g_output_stream_close(G_OUTPUT_STREAM(s), nullptr, nullptr);
    g_object_unref(s);
    g_object_unref(out);
    g_object_unref(f);
    g_object_unref(src);
    g_object_unref(folder);
    g_object_unref(cabinet);
}

void BM_Backup_CabinetWithReadBack(benchmark::State& state) {
    auto& e = empresaBackup();
    const QString bare = e.dir.filePath(QStringLiteral("bare.cab"));
    const QString cab = e.dir.filePath(QStringLiteral("BackUp.cab"));
    std::vector<double> sql, work;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bareCabinet(e.path, bare);
        sql.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        settings::writeCabinet(cab, {e.path});
        work.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(work.back() / 1000);
    }
    bench::reportMedians(state, sql, work);
    state.counters["db_mb"] = double(QFileInfo(e.path).size()) / 1024 / 1024;
    state.counters["cab_mb"] = double(QFileInfo(cab).size()) / 1024 / 1024;
}
BENCHMARK(BM_Backup_CabinetWithReadBack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_Backup_CabinetListing(benchmark::State& state) {
    auto& e = empresaBackup();
    const QString cab = e.dir.filePath(QStringLiteral("BackUp.cab"));
    if (!QFileInfo::exists(cab)) settings::writeCabinet(cab, {e.path});
    std::vector<double> work;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(settings::listCabinet(cab));
        work.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(work.back() / 1000);
    }
    state.counters["obra_ms"] = bench::median(work);
}
BENCHMARK(BM_Backup_CabinetListing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

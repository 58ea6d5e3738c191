// The space release on the 5-year generator company (one prescription a
// day besides the defaults):
// - the archive: the whole file compressed (zlib, level 9) into its archive
//   and read back to its checksum, against a bare zlib level 9 compression
//   of the file into memory. Target: within 1.5x. "mb" is the file's size;
//   "archive_mb" the archive's.
// - the release's transaction, the cut 6 months before the last day: the
//   Liberaciones row, the recount voucher (one batch balance) and the
//   deletes, against the six bare deletes. Target: under 2 s. Each run
//   works on a fresh copy of the file (not timed).
#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <memory>
#include <zlib.h>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/vb/VbError.h"
#include "settings/SpaceRelease.h"
#include "shell/SettingsScreens.h"

using namespace pellavo;

namespace {

bench::CompanyDataOptions releaseOptions() {
    bench::CompanyDataOptions o;
    o.prescriptionsPerDay = 1;
    return o;
}

bench::CompanyDataFile& empresaRelease() {
    static std::unique_ptr<bench::CompanyDataFile> f = [] {
        auto file = bench::makeCompanyDataFile(releaseOptions());
        file->conn->close();
        file->conn.reset();
        return file;
    }();
    return *f;
}

double mb(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

// Bare zlib level 9 of the whole file into memory, read in the same chunks.
qint64 bareDeflate(const QString& path) {
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    z_stream zs{};
    deflateInit(&zs, 9);
    constexpr qint64 chunk = 1 << 20;
    QByteArray inBuf(chunk, Qt::Uninitialized), outBuf(chunk, Qt::Uninitialized);
    qint64 out = 0;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 n = in.read(inBuf.data(), chunk);
        flush = in.atEnd() || n <= 0 ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = reinterpret_cast<Bytef*>(inBuf.data());
        zs.avail_in = uInt(qMax<qint64>(n, 0));
        do {
            zs.next_out = reinterpret_cast<Bytef*>(outBuf.data());
            zs.avail_out = uInt(chunk);
            deflate(&zs, flush);
            out += chunk - zs.avail_out;
        } while (zs.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&zs);
    return out;
}

void BM_ReleaseArchive(benchmark::State& state) {
    const QString path = empresaRelease().path;
    QTemporaryDir out;
    std::vector<double> bare, work;
    qint64 archiveSize = 0;
    int n = 0;
    for (auto _ : state) {
        const QString archive = out.filePath(QStringLiteral("a%1.mdb.ZL").arg(n++));
        QElapsedTimer t;
        t.start();
        settings::FileDigest written, readBack;
        QString error;
        const bool ok = settings::compressFile(path, archive, &written, &error) &&
                        settings::inflateFile(archive, {}, &readBack, &error) && readBack == written;
        work.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(work.back() / 1000);
        if (!ok) {
            state.SkipWithError(error.toUtf8().constData());
            break;
        }
        archiveSize = QFileInfo(archive).size();
        QFile::remove(archive);
        t.restart();
        benchmark::DoNotOptimize(bareDeflate(path));
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    bench::reportMedians(state, bare, work);
    state.counters["mb"] = mb(QFileInfo(path).size());
    state.counters["archive_mb"] = mb(archiveSize);
}
BENCHMARK(BM_ReleaseArchive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReleaseTransaction(benchmark::State& state) {
    shell::registerSettingsScreens();
    const QDate cut = releaseOptions().lastDay.addMonths(-6);
    QTemporaryDir work;
    std::vector<double> sql, obra;
    qint64 voucher = 0;
    auto freshCopy = [&](const QString& name) {
        const QString copy = work.filePath(name);
        QFile::remove(copy);
        QFile::copy(empresaRelease().path, copy);
        auto conn = db::openSqlite(copy);
        // Pages of the copy read once, as the database the program has open.
        bench::readAll(*conn, QStringLiteral("select count(*) from lectura_carga"));
        return conn;
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto conn = freshCopy(QStringLiteral("obra.mdb"));
        G().Conexion_Principal = conn;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        try {
            voucher = settings::grabarLiberacion(*conn, cut, work.filePath(QStringLiteral("x.mdb.ZL")));
        } catch (const VbError& e) {
            state.SkipWithError(e.description().toUtf8().constData());
            break;
        }
        obra.push_back(double(t.nsecsElapsed()) / 1e6);
        state.SetIterationTime(obra.back() / 1000);
        G().Conexion_Principal.reset();
        conn->close();

        auto bare = freshCopy(QStringLiteral("sql.mdb"));
        t.restart();
        {
            db::Transaction tx(*bare);
            for (const char* table : {"prescripcion", "lectura_viajes", "H_dietas", "Movimientos_Stock",
                                      "Produccion_Lactea", "prescripcion_viajes"})
                bare->execute(QStringLiteral("delete from %1 where fecha < ?").arg(table), {cut});
            tx.commit();
        }
        sql.push_back(double(t.nsecsElapsed()) / 1e6);
        bare->close();
    }
    bench::reportMedians(state, sql, obra);
    state.counters["voucher"] = double(voucher);
    state.counters["mb"] = mb(QFileInfo(empresaRelease().path).size());
}
BENCHMARK(BM_ReleaseTransaction)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

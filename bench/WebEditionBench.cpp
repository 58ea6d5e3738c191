// The batches of the web-edition upload on a company of realistic size
// (300 feeds, 80 concentrates, 10 mixes, 100 recipes, 300 herds with their
// bunk readings in 4 scenarios, 60 planned trips, 120 users of whom 12
// operators), each against bare SQL reading the same rows in the same run.
// Target: each member's batches built under 200 ms, within 3x of bare SQL.
// The bare SQL runs the member's queries (the grouped look-ups and the price
// and composition reads included) and only walks their rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "BenchSupport.h"
#include "CompanyDataGenerator.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "exchange/WebEditionUpload.h"

using namespace pellavo;

namespace {

using Clock = std::chrono::steady_clock;
// Counts in double, so part of a millisecond survives the conversion.
double msWebEdition(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
// Built on the first call and kept until exit, so all the benchmarks read the same data and only
// the first pays for building it.
bench::CompanyDataFile& company() {
    static std::unique_ptr<bench::CompanyDataFile> f = [] {
        bench::CompanyDataOptions o;
        o.years = 1;
        o.corrections = 0;
        o.historyVersions = 0;
        o.recipes = 100;
        o.users = 120;
        o.operators = 12;
        auto file = bench::makeCompanyDataFile(o);
        // The global points at the same connection runMember passes on, so code that goes through
        // either one reads this company.
        G().Conexion_Principal = file->conn;
        return file;
    }();
    return *f;
}

// Walks every row of each query, reading every column.
qint64 walk(db::Connection& c, const QStringList& queries) {
    // Adds up text lengths, not rows: turning each value into text makes the walk fetch every
    // cell, and the sum gives the caller a result that depends on all of them.
    qint64 n = 0;
    for (const QString& q : queries) {
        auto rs = c.open(q, {}, db::LockType::ReadOnly);
        const int cols = rs->fieldCount();
        for (; !rs->eof(); rs->moveNext())
            for (int i = 0; i < cols; ++i) n += rs->value(i).toString().size();
    }
    return n;
}

// The baseline of the ratio: a query added to or dropped from a member's batches has to change
// here too, or the two times no longer cover the same reads.
QStringList bareQueries(exchange::MiembroWeb m) {
    switch (m) {
    case exchange::MiembroWeb::Operarios:
        return {QStringLiteral("select * from usuario where operario <> 0"),
                QStringLiteral("select id_usuario, max(clave) from usuario_tableta group by id_usuario")};
    case exchange::MiembroWeb::Rodeos:
        return {QStringLiteral("select id_cor, kgcab, porc from lectura_comederos where escenario = 1"),
                QStringLiteral("select v.receta, d.id_corral, sum(d.porc) from viajes v, viajes_descarga d "
                               "where v.id = d.id_via and v.escenario = 1 group by v.receta, d.id_corral"),
                QStringLiteral("select * from rodeos"), QStringLiteral("select * from categorias_hacienda"),
                QStringLiteral("select * from actividad")};
    case exchange::MiembroWeb::Alimentos:
        // alimentos and detalle_concentrado are each read more than once, for a few columns and
        // then whole; merging those reads would shorten the baseline and raise the ratio.
        return {QStringLiteral("select id_ali, precio from precio_x_alimento where vigente <> 0"),
                QStringLiteral("select id, adicionado from alimentos"),
                QStringLiteral("select id_con, id_ali, prop from detalle_concentrado"),
                QStringLiteral("select * from alimentos where sobrante = 0"),
                QStringLiteral("select * from detalle_concentrado")};
    case exchange::MiembroWeb::Recetas:
        // The inner select looks up ms for each detail row. Rows with ptc 40 and ms 90, and ptc 60
        // and ms 50, give 3600 + 3000 = 6600 for their id_dieta.
        return {QStringLiteral("select id_dieta, sum(ptc * (select ms from alimentos where detalle_dieta.id_alim = "
                               "alimentos.id)) from detalle_dieta group by id_dieta"),
                QStringLiteral("select * from dietas"), QStringLiteral("select * from detalle_dieta")};
    }
    return {};
}

void runMember(benchmark::State& state, exchange::MiembroWeb m) {
    // Taken before the loop, so creating the database never falls inside a measured interval.
    db::Connection& c = *company().conn;
    std::vector<double> built, bare;
    qint64 rows = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const exchange::LoteWeb lote = exchange::armarLote(m, c);
        // Ends the build's interval and starts the bare SQL's, so the two never overlap.
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(walk(c, bareQueries(m)));
        const auto t2 = Clock::now();
        // Reset on each pass, so the counter shows one build's rows and not the sum of all passes.
        rows = 0;
        for (const auto& t : lote.tablas) rows += t.filas.size();
        built.push_back(msWebEdition(t1 - t0));
        bare.push_back(msWebEdition(t2 - t1));
        // Only the build is reported as the iteration's time, in seconds as the library expects;
        // the bare walk shows up in the counters alone.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["filas"] = double(rows);
    state.counters["lote_ms"] = bench::median(built);
    state.counters["sql_ms"] = bench::median(bare);
    // Divides the two medians, not pass by pass: 90 ms over 45 ms gives 2. A zero baseline gives 0
    // instead of a division by zero.
    state.counters["ratio"] = bench::median(bare) > 0 ? bench::median(built) / bench::median(bare) : 0;
}

void BM_WebOperarios(benchmark::State& s) { runMember(s, exchange::MiembroWeb::Operarios); }
void BM_WebRodeos(benchmark::State& s) { runMember(s, exchange::MiembroWeb::Rodeos); }
void BM_WebAlimentos(benchmark::State& s) { runMember(s, exchange::MiembroWeb::Alimentos); }
void BM_WebRecetas(benchmark::State& s) { runMember(s, exchange::MiembroWeb::Recetas); }

}  // namespace

// UseManualTime is what makes the library take the time set in runMember. The odd count of 11
// leaves one middle sample for the median.
BENCHMARK(BM_WebOperarios)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_WebRodeos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_WebAlimentos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_WebRecetas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

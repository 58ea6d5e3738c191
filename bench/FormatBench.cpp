/*
 * Times Format() with a thousands pattern over 1,024 varied numbers, and supplies the main() that
 * fixes the local time zone before it runs the registered benchmarks.
 */
#include <benchmark/benchmark.h>

#include <QtCore/QString>
#include <vector>

#include "core/services/LocalTime.h"
#include "core/vb/Format.h"

namespace {

std::vector<double> variedValues() {
    std::vector<double> v;
    v.reserve(1024);
    double x = 0.37;
    for (int i = 0; i < 1024; ++i) {
        x = x * 7.31 + 0.123;
        // Keeps x at or below ten million: 20,000,000 drops to about 2,000 and grows again.
        if (x > 1e7) x /= 9999.0;
        v.push_back(i % 5 == 0 ? -x : x);
    }
    return v;
}

void BM_Format_Thousands2(benchmark::State& state) {
    const std::vector<double> values = variedValues();
    const QString pattern = QStringLiteral("#,##0.00");
    size_t i = 0;
    for (auto _ : state) {
        // 1,024 is a power of two, so the mask wraps the index.
        QString s = pellavo::Format(values[i++ & 1023], pattern);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Format_Thousands2);

}  // namespace

int main(int argc, char** argv) {
    pellavo::core::fixLocalTimeZone();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

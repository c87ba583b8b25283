// Report writing speed per format, on synthetic findings written to /dev/null.
// Run: cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESTIGO_BUILD_BENCH=ON
//      cmake --build build/bench --target report_bench && build/bench/bench/report_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "report/write_report.h"

namespace vestigo {
namespace {

// Everything is derived from the index, so each format writes the same findings and their times
// can be compared.
Report synthetic_report(std::size_t count) {
    Report report;
    report.root = "/srv/project";
    for (std::size_t i = 0; i < count; ++i) {
        Finding f;
        f.kind = static_cast<DefinitionKind>(i % 4);
        f.name = "name_" + std::to_string(i);
        // Fifty findings in a row share a path: 0 to 49 fall in module_0, 50 starts module_1.
        f.path = "pkg/sub/module_" + std::to_string(i / 50) + ".py";
        f.qualname = "pkg.sub.module_" + std::to_string(i / 50) + "." + f.name;
        const auto line = static_cast<std::uint32_t>(i % 50 * 10);
        f.range = {{line, 4}, {line + 5, 12}};
        f.confidence = i % 3 ? 70 : 90;
        f.code = "DC001";
        report.findings.push_back(std::move(f));
    }
    // Filled by position, so the values must follow the order of the members; a count of 1000
    // gives 21, 3000, 1000 and 0.
    report.stats = {count / 50 + 1, count * 3, count, 0};
    return report;
}

// The report is built and the sink opened before the loop, so only the writing is timed.
void write_format(benchmark::State& state, OutputFormat format) {
    const Report report = synthetic_report(static_cast<std::size_t>(state.range(0)));
    std::FILE* sink = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        Status status = write_report(report, format, sink);
        benchmark::DoNotOptimize(status);
    }
    std::fclose(sink);
    // Makes the rate findings per second, comparable between the two sizes below.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TextReport(benchmark::State& state) { write_format(state, OutputFormat::Text); }
void BM_JsonReport(benchmark::State& state) { write_format(state, OutputFormat::Json); }
void BM_SarifReport(benchmark::State& state) { write_format(state, OutputFormat::Sarif); }

BENCHMARK(BM_TextReport)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonReport)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SarifReport)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vestigo

BENCHMARK_MAIN();

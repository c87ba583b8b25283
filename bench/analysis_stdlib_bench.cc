// The whole analysis of one folder (by default the local CPython standard library, or the
// folder named by VESTIGO_BENCH_CORPUS): files, MB read, definitions and findings, wall and
// process CPU time, and peak resident memory, once per worker count.
//   analysis_stdlib_bench --benchmark_filter='Analysis/1$'   one worker
//   analysis_stdlib_bench --benchmark_filter='Analysis/2$'   two workers
// Run each worker count in its own process (as bench/analysis_stdlib.sh does) so that the
// peak memory belongs to that run alone. `Repeatable` runs the analysis twice on every
// processor and once on one worker and fails unless the findings agree. The CPU column
// is the whole process's; main_cpu_s is the calling thread's alone.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "analysis/analysis_run.h"
#include "base/allocator_tuning.h"
#include "corpus.h"

namespace {

const std::filesystem::path& root() {
    static const std::filesystem::path path = vestigo::bench::corpus_folder();
    return path;
}

bool analyse(unsigned threads, vestigo::Report& report, benchmark::State& state) {
    vestigo::AnalysisOptions options;
    options.root = root();
    options.threads = threads;
    auto result = vestigo::run_analysis(options);
    if (!result.ok()) {
        state.SkipWithError(result.error().render().c_str());
        return false;
    }
    report = std::move(result).value();
    return true;
}

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void Analysis(benchmark::State& state) {
    vestigo::Report report;
    double main_cpu = 0;
    vestigo::tune_allocator_for_batch_work();  // as the command does
    root();  // found before timing starts
    for (auto _ : state) {
        const double start = thread_cpu_seconds();
        if (!analyse(static_cast<unsigned>(state.range(0)), report, state)) return;
        main_cpu += thread_cpu_seconds() - start;
    }
    // The calling thread's own share: with more workers than one, the merge it does
    // bounds the speed-up from below however fast the workers are.
    state.counters["main_cpu_s"] = main_cpu;
    std::uintmax_t bytes = 0;
    for (const auto& [path, hash] : report.content_hashes) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(report.root / path, ec);
        if (!ec) bytes += size;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["files"] = static_cast<double>(report.stats.files);
    state.counters["parse_errors"] = static_cast<double>(report.stats.parse_errors);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["definitions"] = static_cast<double>(report.stats.definitions);
    state.counters["dead"] = static_cast<double>(report.stats.dead);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}
BENCHMARK(Analysis)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kSecond);

std::string fingerprint(const vestigo::Report& report) {
    std::string out;
    for (const auto& f : report.findings) {
        out += f.id() + ' ' + f.path.str() + ':' + std::to_string(f.range.start.line) + ' ' + f.qualname + ' ' + f.code +
               ' ' + std::to_string(f.confidence) + '\n';
    }
    return out;
}

void Repeatable(benchmark::State& state) {
    root();
    for (auto _ : state) {
        vestigo::Report first, second, single;
        if (!analyse(0, first, state) || !analyse(0, second, state) || !analyse(1, single, state)) return;
        const std::string expected = fingerprint(first);
        if (expected != fingerprint(second)) state.SkipWithError("a repeated run gave different findings");
        if (expected != fingerprint(single)) state.SkipWithError("one worker gave different findings");
        state.counters["findings"] = static_cast<double>(first.findings.size());
    }
}
BENCHMARK(Repeatable)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// Discovery alone, for timing against `find` (see discover.sh):
//   discover_bench --count ROOT   lists the Python files below ROOT and prints how many.
// Without arguments it runs a Google Benchmark of discovery on ROOT taken from the
// VESTIGO_BENCH_ROOT environment variable (the current folder when unset).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "discover/discover_files.h"

namespace {

int count_files(const char* root) {
    auto files = vestigo::discover_files(root, vestigo::Settings{});
    if (!files.ok()) {
        std::fprintf(stderr, "error: %s\n", files.error().render().c_str());
        return 1;
    }
    std::printf("%zu\n", files.value().size());
    return 0;
}

void BM_Discover(benchmark::State& state) {
    const char* root = std::getenv("VESTIGO_BENCH_ROOT");
    if (root == nullptr) root = ".";
    std::size_t found = 0;
    for (auto _ : state) {
        auto files = vestigo::discover_files(root, vestigo::Settings{});
        if (!files.ok()) {
            state.SkipWithError(files.error().render().c_str());
            break;
        }
        found = files.value().size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["files"] = static_cast<double>(found);
}
BENCHMARK(BM_Discover)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) return count_files(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Cost of the suppression look-ups the finding stage makes: one file-level scan per file
// and one line walk per surviving definition. Both should grow linearly with the file.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/suppression.h"

namespace {

// A module of `definitions` decorated functions, each behind a comment line; every tenth
// carries a directive. Returns the text and the zero-based line of every `def`.
std::string module_with(std::int64_t definitions, std::vector<std::uint32_t>& def_lines) {
    std::string text = "import functools\n\n";
    std::uint32_t line = 2;
    for (std::int64_t i = 0; i < definitions; ++i) {
        const std::string number = std::to_string(i);
        text.append("# helper number ").append(number).append("\n@functools.cache\n");
        text.append("def helper_").append(number).append("(x):");
        text.append(i % 10 == 0 ? "  # noqa: DC001\n" : "\n");
        text.append("    return x + 1\n\n");
        def_lines.push_back(line + 2);
        line += 5;
    }
    return text;
}

void BM_IsLineSuppressedEveryDefinition(benchmark::State& state) {
    std::vector<std::uint32_t> def_lines;
    const std::string text = module_with(state.range(0), def_lines);
    for (auto _ : state) {
        const vestigo::SourceLines lines(text);
        std::int64_t silenced = 0;
        for (std::uint32_t line : def_lines) silenced += vestigo::is_line_suppressed(lines, line, "DC001");
        benchmark::DoNotOptimize(silenced);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_IsLineSuppressedEveryDefinition)->RangeMultiplier(10)->Range(100, 100000);

void BM_FileSuppression(benchmark::State& state) {
    std::vector<std::uint32_t> def_lines;
    const std::string text = module_with(state.range(0), def_lines);
    for (auto _ : state) benchmark::DoNotOptimize(vestigo::file_suppression(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FileSuppression)->RangeMultiplier(10)->Range(100, 100000);

}  // namespace

BENCHMARK_MAIN();

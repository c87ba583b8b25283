// What a worker does to a file after parsing it, on the whole corpus (by default the local
// CPython standard library, or the folder named by VESTIGO_BENCH_CORPUS), on one thread,
// each stage timed with those before it:
//   Parse          a copy of the text parsed, as the loader does;
//   Collect        then the line table and the walk over the syntax tree into a table of
//                  the file's own;
//   CollectReduce  then the references reduced to distinct (scope, name) pairs;
//   Prepare        then the module's texts taken into one run-wide table.
// Each iteration goes over every file, so the times are per corpus; a stage costs the
// difference from the one before.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "analysis/collect.h"
#include "analysis/liveness.h"
#include "analysis/source_module.h"
#include "config/settings.h"
#include "corpus.h"

namespace {

using vestigo::SourceModule;

// The corpus files that parse. Each is parsed again inside the timed loop, right before it
// is collected, as a worker does: a tree walked long after it was built would miss the
// cache at every node, which the command never does.
const std::vector<const std::string*>& sources() {
    static const std::vector<const std::string*> all = [] {
        std::vector<const std::string*> out;
        for (const std::string& text : vestigo::bench::python_corpus()) {
            if (std::holds_alternative<vestigo::py::ParsedModule>(vestigo::py::parse_module(text))) out.push_back(&text);
        }
        return out;
    }();
    return all;
}

enum class Stage { Parse, Collect, Reduce, Prepare };

void run(benchmark::State& state, Stage stage) {
    const auto& all = sources();
    if (all.empty()) {
        state.SkipWithError("no corpus found");
        return;
    }
    std::size_t references = 0;
    const vestigo::Settings settings;
    for (auto _ : state) {
        vestigo::Workspace workspace(settings);
        vestigo::SymbolTable symbols;
        references = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            auto text = std::make_unique<const std::string>(*all[i]);
            const std::string_view view = *text;
            vestigo::py::ParseResult parsed = vestigo::py::parse_module(view);
            if (stage == Stage::Parse) {
                benchmark::DoNotOptimize(parsed);
                continue;
            }
            std::string name = "m";
            name += std::to_string(i);
            const SourceModule module{name + ".py", name + ".py", name, std::move(text),
                                      std::get<vestigo::py::ParsedModule>(std::move(parsed)),
                                      vestigo::py::LineTable(view)};
            symbols.reset(view.size() / 64);
            vestigo::ModuleSummary summary = vestigo::collect_module(module, symbols);
            references += summary.references.size();
            if (stage == Stage::Collect) {
                benchmark::DoNotOptimize(summary);
                continue;
            }
            const auto uses = vestigo::distinct_uses(summary, symbols);
            benchmark::DoNotOptimize(uses.data());
            if (stage == Stage::Prepare) {
                summary.references = {};
                auto prepared = workspace.prepare_module(std::move(summary), uses, symbols);
                benchmark::DoNotOptimize(prepared);
            }
        }
    }
    state.counters["files"] = static_cast<double>(all.size());
    state.counters["references"] = static_cast<double>(references);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * vestigo::bench::corpus_bytes()));
}

void Parse(benchmark::State& state) { run(state, Stage::Parse); }
void Collect(benchmark::State& state) { run(state, Stage::Collect); }
void CollectReduce(benchmark::State& state) { run(state, Stage::Reduce); }
void Prepare(benchmark::State& state) { run(state, Stage::Prepare); }

BENCHMARK(Parse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Collect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CollectReduce)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Prepare)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

// Tokenizer and line-table throughput over the corpus (bytes/second is the figure to watch).
// Run: cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESTIGO_BUILD_BENCH=ON
//      cmake --build build/bench --target lexer_bench && build/bench/bench/lexer_bench
// The corpus is the local CPython standard library unless VESTIGO_BENCH_CORPUS names a folder.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "corpus.h"
#include "python/ast.h"
#include "python/lexer.h"
#include "python/line_table.h"
#include "python/parser.h"

namespace vestigo::bench {
namespace {

void BM_LexCorpus(benchmark::State& state) {
    const auto& corpus = python_corpus();
    if (corpus.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    std::size_t tokens = 0;
    for (auto _ : state) {
        for (const std::string& text : corpus) {
            py::Lexer lexer(text);
            for (;;) {
                const py::Token token = lexer.next();
                ++tokens;
                if (token.kind == py::TokenKind::EndMarker || token.kind == py::TokenKind::Error) break;
            }
        }
    }
    benchmark::DoNotOptimize(tokens);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
    state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LexCorpus)->Unit(benchmark::kMillisecond);

// Line tables over the corpus. Each text is first copied into a buffer, as reading the
// file leaves it in the cache when the analysis builds the table; the copy is counted too.
void BM_LineTableCorpus(benchmark::State& state) {
    const auto& corpus = python_corpus();
    if (corpus.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    std::string buffer;
    std::size_t lines = 0;
    for (auto _ : state) {
        for (const std::string& text : corpus) {
            buffer.assign(text);
            const py::LineTable table(buffer);
            lines += table.line_count();
        }
    }
    benchmark::DoNotOptimize(lines);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}
BENCHMARK(BM_LineTableCorpus)->Unit(benchmark::kMillisecond);

// The line starts alone with each scan (0 bytes, 1 SSE2, 2 AVX2), to compare them in one
// run; a scan the processor lacks runs as the fastest it has.
void BM_LineStartsCorpus(benchmark::State& state) {
    const auto& corpus = python_corpus();
    if (corpus.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    const auto scan = static_cast<py::LineScan>(state.range(0));
    std::string buffer;
    std::size_t lines = 0;
    for (auto _ : state) {
        for (const std::string& text : corpus) {
            buffer.assign(text);
            lines += py::line_starts(buffer, scan).size();
        }
    }
    benchmark::DoNotOptimize(lines);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}
BENCHMARK(BM_LineStartsCorpus)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The spans of every function and class of the corpus, nested ones included, in text
// order: the positions the analysis asks a file's line table for.
using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

void definition_spans(py::ast::Span<py::ast::Stmt*> body, Spans& out) {
    for (const py::ast::Stmt* stmt : body) {
        if (const auto* function = stmt->as_if<py::ast::FunctionDef>()) {
            out.emplace_back(stmt->start, stmt->end);
            definition_spans(function->body, out);
        } else if (const auto* cls = stmt->as_if<py::ast::ClassDef>()) {
            out.emplace_back(stmt->start, stmt->end);
            definition_spans(cls->body, out);
        }
    }
}

// A line table per file, and the start and end position of each definition in it, each
// start searched from the last one's line and each end from its start's, as collection does.
void BM_DefinitionPositions(benchmark::State& state) {
    const auto& corpus = python_corpus();
    if (corpus.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    std::vector<Spans> spans(corpus.size());
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const py::ParseResult parsed = py::parse_module(corpus[i]);
        if (const auto* module = std::get_if<py::ParsedModule>(&parsed)) definition_spans(module->module().body, spans[i]);
    }
    std::string buffer;
    std::uint64_t sum = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < corpus.size(); ++i) {
            buffer.assign(corpus[i]);
            const py::LineTable table(buffer);
            std::uint32_t last = 0;
            for (const auto& [start, end] : spans[i]) {
                const Position from = table.position(start, last);
                const Position to = table.position(end, from.line);
                last = from.line;
                sum += from.character + to.line + to.character;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}
BENCHMARK(BM_DefinitionPositions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vestigo::bench

BENCHMARK_MAIN();

// The parsing share of a whole run: reads and parses (tokenize + parse) every file named in
// a list, one path per line, on N worker threads, and exits. bench/run times it beside
// `vestigo find` over the same files, so the difference is what discovery, collection,
// liveness and reporting add to parsing.
//   parse_files LIST [--threads N]        (N = 0: one per logical processor; default 2)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "base/allocator_tuning.h"
#include "base/file_system.h"
#include "base/parallel_map.h"
#include "python/parser.h"

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--threads")) {
        std::fprintf(stderr, "usage: parse_files LIST [--threads N]\n");
        return 2;
    }
    const unsigned threads = argc == 4 ? static_cast<unsigned>(std::atoi(argv[3])) : 2;
    vestigo::tune_allocator_for_batch_work();  // as the command does
    std::vector<std::string> paths;
    std::ifstream list(argv[1]);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) paths.push_back(line);
    }
    std::atomic<std::size_t> accepted{0};
    std::size_t bytes = 0;
    // No bound on how far the workers may run ahead of the in-order sum: with the default
    // of a few files, one worker parsing a large file held the other idle once it had
    // finished the files after it, and the reference came out slower than the parser is.
    vestigo::parallel_for_each_ordered(
        paths.size(), threads,
        [&](std::size_t i) -> std::size_t {
            auto text = vestigo::read_file(paths[i]);
            if (!text.ok()) return 0;
            auto parsed = vestigo::py::parse_module(text.value());
            vestigo::count_parsed_source(text.value().size());  // as the command's workers do
            if (std::holds_alternative<vestigo::py::ParsedModule>(parsed)) ++accepted;
            return text.value().size();
        },
        [&](std::size_t, std::size_t size) { bytes += size; }, paths.size());
    std::fprintf(stderr, "%zu files, %.1f MB, %zu parsed\n", paths.size(), static_cast<double>(bytes) / 1e6,
                 accepted.load());
    return 0;
}

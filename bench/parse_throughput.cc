// Tokenize+parse throughput of parse_module on one core, over every .py file below a
// folder: all files are read first, then parsed `--rounds` times; the CPU time of the
// parsing alone is reported as MB/s. `--once FILE` parses one file and reports the peak
// resident memory of the process instead.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "python/parser.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Counts processor time of the whole process, so waiting for the disk or for other programs is
// left out. Only the difference between two calls is of use: 2 s and 500000000 ns read as 2.5.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--once") {
        std::string text = read_file(argv[2]);
        auto result = vestigo::py::parse_module(text);
        rusage usage{};
        // The peak covers the process from its start, the file's text included, which is why this
        // mode parses a single file and exits before any folder is read.
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is in KiB on Linux, so 20480 prints as 20.0 MiB.
        std::printf("parsed %s (%.2f MiB): %s, peak resident memory %.1f MiB\n", argv[2],
                    static_cast<double>(text.size()) / (1 << 20),
                    std::holds_alternative<vestigo::py::ParsedModule>(result) ? "ok" : "syntax error",
                    static_cast<double>(usage.ru_maxrss) / 1024);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: parse_throughput FOLDER [--rounds N] | --once FILE\n");
        return 2;
    }
    int rounds = 3;
    // Any other form of the arguments leaves the default of three rounds.
    if (argc == 4 && std::string(argv[2]) == "--rounds") rounds = std::atoi(argv[3]);
    std::vector<std::string> texts;
    std::size_t bytes = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(argv[1], ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".py") continue;
        texts.push_back(read_file(it->path()));
        bytes += texts.back().size();
    }
    std::size_t accepted = 0;
    // Started only after every text is in memory, so the walk and the reading stay out of the
    // figure.
    double start = cpu_seconds();
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& text : texts) {
            // The result dies at the end of each pass, so freeing it is timed along with building
            // it.
            auto result = vestigo::py::parse_module(text);
            // Adds 0 or 1 per parse over all rounds; the report divides by the rounds to get back
            // to a count of files.
            accepted += std::holds_alternative<vestigo::py::ParsedModule>(result);
        }
    }
    double seconds = cpu_seconds() - start;
    // Megabytes here are millions of bytes, counted once per round: 50000000 bytes over 3 rounds
    // make 150 MB, and 2 s of CPU then give 75 MB/s.
    double megabytes = static_cast<double>(bytes) * rounds / 1e6;
    std::printf("vestigo parse_module: %zu files, %.1f MB x %d rounds, %zu accepted, %.2f s CPU, %.1f MB/s\n",
                texts.size(), static_cast<double>(bytes) / 1e6, rounds, accepted / static_cast<std::size_t>(rounds),
                seconds, megabytes / seconds);
    return 0;
}

/*
 * Locates the corpus folder, reads its Python files into memory and shares that one copy with
 * every caller. The first call of python_corpus does the walk and the reading; later calls, those
 * made by corpus_bytes included, only reach the stored vector. Benchmarks therefore call it before
 * their timed loops.
 */
#include "corpus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/limits.h"

namespace vestigo::bench {

std::string corpus_folder() {
    if (const char* folder = std::getenv("VESTIGO_BENCH_CORPUS")) return folder;
    std::string out;
    if (FILE* pipe = popen("python3 -c 'import sysconfig;print(sysconfig.get_paths()[\"stdlib\"])'", "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

namespace {

std::vector<std::string> load() {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    const std::string folder = corpus_folder();
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "benchmark corpus not found (set VESTIGO_BENCH_CORPUS)\n");
        return {};
    }
    // A failed step ends the walk but keeps the paths found so far. Errors from the checks below
    // don't, since a successful increment clears the code.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".py" && it->file_size(ec) <= MAX_FILE_BYTES) {
            paths.push_back(it->path());
        }
    }
    // Directory order is unspecified; sorting fixes it.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> texts;
    for (const fs::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Tests the input, not `text`: inserting an empty file sets the fail bit on `text` alone,
        // so empty files stay in.
        if (in) texts.push_back(std::move(text).str());
    }
    return texts;
}

}  // namespace

const std::vector<std::string>& python_corpus() {
    static const std::vector<std::string> corpus = load();
    return corpus;
}

std::size_t corpus_bytes() {
    std::size_t total = 0;
    for (const std::string& text : python_corpus()) total += text.size();
    return total;
}

}  // namespace vestigo::bench

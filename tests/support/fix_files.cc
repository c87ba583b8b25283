/*
 * Gives the fix tests a scratch folder that lives as long as its TempDir, and helpers to write
 * input into it and read results back as raw bytes.
 */
#include "support/fix_files.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace vestigo::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vestigo-fix-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards `pattern` holds the real name.
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is written out before
    // the path is returned.
    std::ofstream(full, std::ios::binary) << text;
    return full;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace vestigo::testing

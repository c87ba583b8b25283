#pragma once
// Runs discovery on a scratch tree and returns what a test compares: the listed files
// relative to the root, in order, and the warning lines.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "discover/discover_files.h"

namespace vestigo::testing {

struct Discovered {
    bool ok = false;
    std::vector<std::string> files;  // relative to the root when below it
    std::string warnings;
    std::string error;
};

inline Discovered run_discovery(const std::filesystem::path& root, const Settings& settings = {}) {
    Discovered d;
    std::FILE* sink = std::tmpfile();
    auto result = discover_files(root, settings, sink);
    std::fflush(sink);
    std::rewind(sink);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, sink)) > 0) d.warnings.append(buffer, n);
    std::fclose(sink);
    d.ok = result.ok();
    if (!result.ok()) {
        d.error = result.error().render();
        return d;
    }
    const std::string prefix = root.native() + "/";
    for (const auto& p : result.value()) {
        const std::string& s = p.native();
        d.files.push_back(s.compare(0, prefix.size(), prefix) == 0 ? s.substr(prefix.size()) : s);
    }
    return d;
}

}  // namespace vestigo::testing

#pragma once
// A dead definition as reported, and the result of one analysis run.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis/records.h"
#include "base/position.h"

namespace vestigo {

enum class OutputFormat : std::uint8_t { Text, Json, Sarif };

struct Finding {
    std::string id;  // 32 lower-case hex characters
    DefinitionKind kind = DefinitionKind::Function;
    std::string name;
    std::string qualname;
    std::string path;  // relative to the root, "/" separators
    Range range;
    std::uint8_t confidence = 0;
    std::string code;  // DC001..DC004
    std::string message;
    bool fixable = true;
    // Carried in memory only; never written to a report.
    std::string content_hash;
    std::uint32_t span_start = 0;
    std::uint32_t span_end = 0;
};

struct Stats {
    std::uint64_t files = 0;
    std::uint64_t definitions = 0;
    std::uint64_t dead = 0;
    std::uint64_t parse_errors = 0;
};

struct Report {
    std::filesystem::path root;
    std::vector<Finding> findings;
    /// relative path -> lower-case hex SHA-256 of the analysed text
    std::map<std::string, std::string> content_hashes;
    Stats stats;
};

}  // namespace vestigo

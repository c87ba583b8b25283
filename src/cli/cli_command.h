#pragma once
// The parsed command line: which subcommand to run and with what. Built by
// parse_command_line, consumed once by dispatch.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "report/output_format.h"

namespace vestigo {

struct FindCommand {
    std::filesystem::path path{"."};
    OutputFormat format = OutputFormat::Text;
    std::optional<std::uint8_t> min_confidence;
    std::optional<std::filesystem::path> config;
    // For CI: see Settings::fail_on_findings and Settings::baseline.
    bool fail_on_findings = false;
    std::optional<std::filesystem::path> baseline;
    std::optional<std::filesystem::path> write_baseline;
    // Counts per rule code and top folder instead of (text) or after (json) the findings.
    bool statistics = false;
    bool production = false;  // see Settings::production
};

struct RulesCommand {};

struct FixCommand {
    std::filesystem::path path{"."};
    bool dry_run = false;
    bool yes = false;
    std::vector<std::string> ids;  // every --ids value split at each ",", in command-line order
    std::optional<std::uint8_t> min_confidence;
    OutputFormat format = OutputFormat::Text;
    std::optional<std::filesystem::path> config;
    // For CI: see Settings::fail_on_findings and Settings::baseline.
    bool fail_on_findings = false;
    std::optional<std::filesystem::path> baseline;
    bool production = false;  // see Settings::production
};

/// Why a definition is alive or dead: `target` is a finding id, a qualified name or a bare
/// name.
struct WhyCommand {
    std::string target;
    std::filesystem::path path{"."};
    OutputFormat format = OutputFormat::Text;
    std::optional<std::filesystem::path> config;
    bool production = false;
};

using CliCommand = std::variant<FindCommand, RulesCommand, FixCommand, WhyCommand>;

}  // namespace vestigo

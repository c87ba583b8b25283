#pragma once
// The command line of vestigo: the subcommands find, rules and fix with their arguments,
// parsed with CLI11 and converted into a CliCommand. Parsing never prints and never ends
// the process; it says what to print and with which status to exit instead.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_command.h"

namespace vestigo {

/// Exit status of a command-line usage error.
inline constexpr int USAGE_ERROR_STATUS = 2;

/// The outcome of parsing: either a command to run, or text to print and a status to exit
/// with (help and version: text on standard output, status 0; usage errors and a bare
/// `vestigo`: text on standard error, status 2).
struct ParsedCommandLine {
    std::optional<CliCommand> command;
    int exit_status = 0;
    std::string out;
    std::string err;
};

/// Parses the process arguments, without the program name.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

/// A --min-confidence value: decimal digits with an optional leading "+", 0..=255.
std::optional<std::uint8_t> parse_confidence(std::string_view text);

/// Splits one --ids value at every ",", keeping empty pieces and surrounding spaces.
std::vector<std::string> split_ids(std::string_view text);

}  // namespace vestigo

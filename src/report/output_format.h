#pragma once
// The report formats a command can ask for. The command line chooses one and write_report
// writes it, so it lives here, where both can see it.

#include <cstdint>

namespace vestigo {

enum class OutputFormat : std::uint8_t { Text, Json, Sarif, Github };

}  // namespace vestigo

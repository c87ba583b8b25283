#pragma once
#include <cstddef>
#include <cstdint>

namespace vestigo {

/// The largest file, in bytes, that discovery lists and loading accepts (5 MiB). It also
/// keeps every byte offset within 32 bits.
inline constexpr std::uint64_t MAX_FILE_BYTES = 5242880;

/// The number of accepted files at which discovery stops.
inline constexpr std::size_t MAX_FILES = 50000;

}  // namespace vestigo

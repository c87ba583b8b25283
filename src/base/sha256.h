#pragma once
#include <string>
#include <string_view>

namespace vestigo {

/// Lower-case hexadecimal SHA-256 of `bytes` (64 characters).
std::string sha256_hex(std::string_view bytes);

/// The first `digits` (at most 64) of sha256_hex(bytes), appended to `out`.
void append_sha256_hex(std::string& out, std::string_view bytes, std::size_t digits);

}  // namespace vestigo

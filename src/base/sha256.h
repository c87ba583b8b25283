#pragma once
#include <string>
#include <string_view>

namespace vestigo {

/// Lower-case hexadecimal SHA-256 of `bytes` (64 characters).
std::string sha256_hex(std::string_view bytes);

/// The SHA-256 digest of `bytes` into `digest`.
void sha256_digest(std::string_view bytes, unsigned char (&digest)[32]);

}  // namespace vestigo

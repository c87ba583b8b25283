#pragma once
// UTF-8 checks on byte strings: file contents must be valid, while paths and other
// operating-system strings are shown with their invalid bytes replaced by U+FFFD.

#include <string>
#include <string_view>

namespace vestigo {

/// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values above
/// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// `bytes` with every maximal ill-formed subsequence replaced by one U+FFFD; valid input is
/// returned unchanged.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace vestigo

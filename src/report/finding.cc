/*
 * Derives a finding's id, a shortened SHA-256 over its identifying fields, and its message text.
 */
#include "report/finding.h"

#include "base/sha256.h"

namespace vestigo {
namespace {

void append_le32(std::string& out, std::uint32_t value) {
    // Shifting fixes the byte order on every host: 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string finding_id(std::string_view path, DefinitionKind kind, std::string_view qualname,
                       std::uint32_t span_start, std::uint32_t span_end) {
    std::string bytes;
    bytes.reserve(path.size() + qualname.size() + 20);
    bytes.append(path);
    bytes.push_back('\0');
    bytes.append(kind_word(kind));
    bytes.push_back('\0');
    bytes.append(qualname);
    bytes.push_back('\0');
    // Fixed width, so no separator is needed between the two offsets.
    append_le32(bytes, span_start);
    append_le32(bytes, span_end);
    // The first 16 digest bytes as hex are the first 32 digits of the full hex digest.
    return sha256_hex(bytes).substr(0, 32);
}

std::string Finding::id() const { return finding_id(path.str(), kind, qualname, span_start, span_end); }

std::string Finding::message() const {
    std::string word(kind_word(kind));
    // ASCII arithmetic, so the word must start with a lower-case letter: "function" becomes
    // "Function".
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word + " '" + name + "' is never referenced in the workspace";
}

}  // namespace vestigo

/*
 * Builds a finding's id and message as text. The appending forms do the work, and the returning
 * forms run them on an empty string, so both give the same bytes. The id hashes the exact byte
 * layout put together here: changing the field order, the separators or the number width changes
 * the ids.
 */
#include "finding/finding.h"

#include "base/sha256.h"

namespace vestigo {
namespace {

void append_le32(std::string& out, std::uint32_t value) {
    // Lowest byte first, whatever the machine's own order: 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void append_finding_id(std::string& out, std::string_view path, DefinitionKind kind, std::string_view qualname,
                       std::uint32_t span_start, std::uint32_t span_end) {
    // Hashed from a buffer the thread keeps: a report hashes one id per finding.
    thread_local std::string bytes;
    // The buffer outlives the call and still holds the bytes of the previous id.
    bytes.clear();
    bytes.append(path);
    bytes.push_back('\0');
    bytes.append(kind_word(kind));
    bytes.push_back('\0');
    bytes.append(qualname);
    bytes.push_back('\0');
    append_le32(bytes, span_start);
    append_le32(bytes, span_end);
    append_sha256_hex(out, bytes, 32);
}

}  // namespace

std::string finding_id(std::string_view path, DefinitionKind kind, std::string_view qualname,
                       std::uint32_t span_start, std::uint32_t span_end) {
    std::string id;
    append_finding_id(id, path, kind, qualname, span_start, span_end);
    return id;
}

std::string Finding::id() const { return finding_id(path.str(), kind, qualname, span_start, span_end); }

void Finding::append_id(std::string& out) const {
    append_finding_id(out, path.str(), kind, qualname, span_start, span_end);
}

std::string Finding::message() const {
    std::string text;
    append_message(text);
    return text;
}

void Finding::append_message(std::string& out) const {
    const std::string_view word = kind_word(kind);
    // Relies on each kind word starting with a lower-case ASCII letter: "class" becomes "Class".
    out += static_cast<char>(word[0] - 'a' + 'A');
    out.append(word.substr(1));
    out += " '";
    out += name;
    out += "' is never referenced in the workspace";
}

}  // namespace vestigo

#include "fix/blank_lines.h"

#include <algorithm>

namespace vestigo {
namespace {

/// Decodes one scalar value at `i` (input is valid UTF-8) and advances `i`.
char32_t decode(std::string_view text, std::size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    length = std::min(length, text.size() - i);
    char32_t value = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return value;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

bool is_blank_line(std::string_view line) {
    for (std::size_t i = 0; i < line.size();)
        if (!is_white_space(decode(line, i))) return false;
    return true;
}

bool has_three_blank_lines(std::string_view text) {
    int run = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        end = end == std::string_view::npos ? text.size() : end + 1;
        run = is_blank_line(text.substr(begin, end - begin)) ? run + 1 : 0;
        if (run == 3) return true;
        begin = end;
    }
    return false;
}

std::string collapse_blank_lines_outside(std::string_view text, std::span<const ByteSpan> strings) {
    std::string out;
    out.reserve(text.size());
    std::size_t next_string = 0;
    int run = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(begin, end - begin);

        while (next_string < strings.size() && strings[next_string].end <= begin) ++next_string;
        const bool in_string = next_string < strings.size() && strings[next_string].start < begin;

        if (in_string || !is_blank_line(line)) {
            run = 0;
            out += line;
        } else if (++run <= 2) {
            out += line;
        }
        begin = end;
    }
    return out;
}

}  // namespace vestigo

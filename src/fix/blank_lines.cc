/*
 * Finds and shortens runs of blank lines, where blank means made up of Unicode white space only.
 * Both collapse functions share one pass over the lines and differ only in the test that decides
 * whether a finished run is cut to two lines. Lines that begin inside one of the given string
 * spans are copied as they are.
 */
#include "fix/blank_lines.h"

#include <algorithm>

namespace vestigo {
namespace {

/// Decodes one scalar value at `i` (input is valid UTF-8) and advances `i`.
char32_t decode(std::string_view text, std::size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut short by the end of the text is read only as far as the bytes go.
    length = std::min(length, text.size() - i);
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. E3 80 80 starts as 3 and ends as 0x3000.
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

// The line may include its newline, which counts as white space; an empty line is blank.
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

namespace {

/// Copies `text` line by line, keeping at most two lines of each run of blank lines outside
/// `strings` for which `shrink(run_start, run_end)` holds.
template <class Shrink>
std::string collapse_runs(std::string_view text, std::span<const ByteSpan> strings, Shrink shrink) {
    std::string out;
    out.reserve(text.size());
    std::size_t next_string = 0;
    std::size_t run_start = 0;  // first byte of the current run of blank lines
    std::size_t run_second_end = 0;  // just past its second line
    int run = 0;
    const auto end_run = [&](std::size_t run_end) {
        if (run == 0) return;
        // Five bare newlines from byte 10 have run_second_end 12 and run_end 15, so a shrinking
        // run keeps bytes 10 to 12 and drops three lines.
        const std::size_t keep_to = run > 2 && shrink(run_start, run_end) ? run_second_end : run_end;
        out.append(text.substr(run_start, keep_to - run_start));
        run = 0;
    };
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(begin, end - begin);

        while (next_string < strings.size() && strings[next_string].end <= begin) ++next_string;
        // The index only moves forward, so the spans must be in ascending order. The comparison is
        // strict: a line where a string starts at its first byte is not yet inside it.
        const bool in_string = next_string < strings.size() && strings[next_string].start < begin;

        if (in_string || !is_blank_line(line)) {
            end_run(begin);
            out += line;
        } else {
            if (run == 0) run_start = begin;
            if (++run == 2) run_second_end = end;
        }
        begin = end;
    }
    // A run that reaches the end of the text has no later line to flush it.
    end_run(text.size());
    return out;
}

}  // namespace

std::string collapse_blank_lines_near(std::string_view text, std::span<const ByteSpan> strings,
                                      std::span<const ByteSpan> near) {
    return collapse_runs(text, strings, [&](std::size_t start, std::size_t end) {
        for (const ByteSpan& span : near) {
            // Both ends are inclusive, so a span that merely touches the run counts: an empty span
            // at 15 matches a run from 10 to 15.
            if (span.start <= end && span.end >= start) return true;
        }
        return false;
    });
}

std::string collapse_blank_lines_outside(std::string_view text, std::span<const ByteSpan> strings) {
    return collapse_runs(text, strings, [](std::size_t, std::size_t) { return true; });
}

}  // namespace vestigo

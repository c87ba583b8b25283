#include "fix/cut_range.h"

namespace vestigo {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f'; }
bool is_line_break(char c) { return c == '\n' || c == '\r'; }

std::size_t skip_blanks(const WorkingText& text, std::size_t pos) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    return pos;
}

std::size_t skip_blanks_back(const WorkingText& text, std::size_t pos) {
    while (pos > 0 && is_blank(text[pos - 1])) --pos;
    return pos;
}

/// Past the line break at `pos` ("\r\n", "\n" or a lone "\r"); `pos` when there is none.
std::size_t past_line_break(const WorkingText& text, std::size_t pos) {
    if (pos >= text.size()) return pos;
    if (text[pos] == '\r') return pos + 1 < text.size() && text[pos + 1] == '\n' ? pos + 2 : pos + 1;
    if (text[pos] == '\n') return pos + 1;
    return pos;
}

/// Past one empty line at `pos`. A lone "\r" is not taken: an old-Mac line break is too
/// easily a stray byte to count as an empty line.
std::size_t past_empty_line(const WorkingText& text, std::size_t pos) {
    if (pos < text.size() && text[pos] == '\n') return pos + 1;
    if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n') return pos + 2;
    return pos;
}

CutRange in_line(std::size_t start, std::size_t stop) {
    CutRange cut;
    cut.start = static_cast<std::uint32_t>(start);
    cut.stop = static_cast<std::uint32_t>(stop);
    cut.form = CutRange::Form::InLine;
    return cut;
}

}  // namespace

CutRange compute_cut_range(const WorkingText& text, std::uint32_t first, std::uint32_t span_end) {
    std::size_t end = span_end;

    // `x = 1; y = 2`: cutting x takes "x = 1; " and leaves y where it was.
    std::size_t after = skip_blanks(text, end);
    if (after < text.size() && text[after] == ';') {
        std::size_t next = skip_blanks(text, after + 1);
        if (next < text.size() && !is_line_break(text[next]) && text[next] != '#') return in_line(first, next);
        end = after + 1;  // a trailing ";" goes with the statement
    }

    const std::size_t line_begin = skip_blanks_back(text, first);
    // A byte-order mark is not part of the first line: the line goes whole, the mark stays.
    const bool after_mark = line_begin == 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF';
    const bool owns_line_start = line_begin == 0 || after_mark || is_line_break(text[line_begin - 1]);
    if (!owns_line_start) {
        // `y = 2; x = 1`: cutting x takes "; x = 1" and keeps the line's break.
        if (text[line_begin - 1] == ';') return in_line(skip_blanks_back(text, line_begin - 1), end);
        // A body on its header's line (`if c: x = 1`): only the statement goes.
        return in_line(first, end);
    }

    const std::size_t rest = skip_blanks(text, end);
    if (rest < text.size() && text[rest] == '#') {
        CutRange cut;
        cut.start = first;
        cut.stop = static_cast<std::uint32_t>(rest);
        cut.form = CutRange::Form::BeforeComment;
        return cut;
    }
    if (rest < text.size() && !is_line_break(text[rest])) return in_line(first, end);  // not a statement end

    const std::size_t after_break = past_line_break(text, rest);
    CutRange cut;
    cut.start = static_cast<std::uint32_t>(line_begin);
    cut.stop = static_cast<std::uint32_t>(past_empty_line(text, after_break));
    cut.form = CutRange::Form::WholeLine;
    std::string scratch;
    cut.indent = std::string(text.view(line_begin, first, scratch));
    cut.line_break = std::string(text.view(rest, after_break, scratch));
    return cut;
}

}  // namespace vestigo

#include "config/suppression.h"

#include <array>
#include <cstddef>

namespace vestigo {
namespace {

// Byte length of the Unicode White_Space character that starts at `i`, or 0. The property
// is a fixed, short list, so it is spelt out here rather than asked of a library.
std::size_t whitespace_length(std::string_view s, std::size_t i) {
    const std::size_t left = s.size() - i;
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = b(0);
    if (lead == ' ' || (lead >= 0x09 && lead <= 0x0D)) return 1;
    if (lead == 0xC2 && left >= 2) return (b(1) == 0x85 || b(1) == 0xA0) ? 2 : 0;  // NEL, NBSP
    if (left < 3) return 0;
    if (lead == 0xE1) return (b(1) == 0x9A && b(2) == 0x80) ? 3 : 0;  // U+1680
    if (lead == 0xE2 && b(1) == 0x80) {
        const unsigned char c = b(2);
        // U+2000..U+200A, U+2028, U+2029, U+202F
        return ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF) ? 3 : 0;
    }
    if (lead == 0xE2) return (b(1) == 0x81 && b(2) == 0x9F) ? 3 : 0;  // U+205F
    if (lead == 0xE3) return (b(1) == 0x80 && b(2) == 0x80) ? 3 : 0;  // U+3000
    return 0;
}

std::string_view trim_start(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t n = whitespace_length(s, i);
        if (n == 0) break;
        i += n;
    }
    return s.substr(i);
}

// Every White_Space character is one to three bytes long, so the last character is
// whitespace exactly when one of the last three byte positions starts a whitespace
// sequence that reaches the end.
std::string_view trim_end(std::string_view s) {
    for (;;) {
        std::size_t cut = 0;
        for (std::size_t k = 1; k <= 3 && k <= s.size(); ++k) {
            if (whitespace_length(s, s.size() - k) == k) {
                cut = k;
                break;
            }
        }
        if (cut == 0) return s;
        s.remove_suffix(cut);
    }
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_bracket(char c) { return c == '[' || c == ']'; }

// The first of `keywords` that prefixes `text` (ignoring ASCII case), and what follows it.
template <std::size_t N>
std::optional<std::string_view> strip_first_keyword(std::string_view text,
                                                    const std::array<std::string_view, N>& keywords) {
    for (std::string_view keyword : keywords)
        if (auto rest = strip_prefix_ignore_case(text, keyword)) return rest;
    return std::nullopt;
}

constexpr std::array<std::string_view, 3> FILE_KEYWORDS{"ignore-file", "file-ignore", "noqa-file"};
// The line-level words that only hide a finding; "keep" and "used" also make the
// definition an entry point, and are read apart.
constexpr std::array<std::string_view, 3> HIDING_KEYWORDS{"ignore", "noqa", "allow"};
constexpr std::string_view TOOL_PREFIX = "vestigo:";

// Splits at the same line ends as the LineTable ("\n", "\r\n", lone "\r"), so that the
// line numbers of definitions find their own lines. Returns false when no line is left;
// a final empty piece is not a line.
bool next_line(std::string_view source, std::size_t& pos, std::string_view& line) {
    if (pos >= source.size()) return false;
    // A plain loop: find_first_of tests each byte against the set with a call of its own,
    // which made splitting a file into lines cost more than reading it.
    std::size_t end = pos;
    while (end < source.size() && source[end] != '\n' && source[end] != '\r') ++end;
    line = source.substr(pos, end - pos);
    if (end == source.size()) {
        pos = end;
        return true;
    }
    pos = end + 1;
    if (source[end] == '\r' && pos < source.size() && source[pos] == '\n') ++pos;
    return true;
}

}  // namespace

bool CodeSet::covers(std::string_view code) const {
    if (all) return true;
    for (const std::string& held : codes) {
        if (held.size() != code.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < held.size() && same; ++i) same = ascii_upper(held[i]) == ascii_upper(code[i]);
        if (same) return true;
    }
    return false;
}

std::optional<std::string_view> strip_prefix_ignore_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return std::nullopt;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return std::nullopt;
    return text.substr(prefix.size());
}

CodeSet parse_code_list(std::string_view text) {
    text = trim_start(text);
    while (!text.empty() && text.front() == ':') text.remove_prefix(1);
    text = trim_start(text);
    while (!text.empty() && text.front() == '[') text.remove_prefix(1);
    while (!text.empty() && text.back() == ']') text.remove_suffix(1);
    text = trim(text);

    CodeSet result;
    std::size_t i = 0;
    while (i < text.size()) {
        // One piece runs up to the next whitespace character or ",".
        std::size_t end = i;
        std::size_t separator = 0;
        while (end < text.size()) {
            if (text[end] == ',') {
                separator = 1;
                break;
            }
            separator = whitespace_length(text, end);
            if (separator) break;
            ++end;
        }
        std::string_view piece = text.substr(i, end - i);
        while (!piece.empty() && is_bracket(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && is_bracket(piece.back())) piece.remove_suffix(1);
        if (!piece.empty()) {
            std::string code(piece);
            for (char& c : code) c = ascii_upper(c);
            result.codes.insert(std::move(code));
        }
        i = end + separator;
    }
    if (result.codes.empty()) result.all = true;
    return result;
}

std::optional<CodeSet> file_suppression(std::string_view source) {
    std::optional<CodeSet> result;
    std::size_t pos = 0;
    std::string_view line;
    while (next_line(source, pos, line)) {
        line = trim(line);
        if (line.empty() || line.front() != '#') continue;
        auto rest = strip_prefix_ignore_case(trim(line.substr(1)), TOOL_PREFIX);
        if (!rest) continue;
        rest = strip_first_keyword(trim_start(*rest), FILE_KEYWORDS);
        if (!rest) continue;
        CodeSet found = parse_code_list(*rest);
        if (!result) {
            result = std::move(found);
        } else if (result->all || found.all) {
            result->all = true;
            result->codes.clear();
        } else {
            result->codes.merge(found.codes);
        }
    }
    return result;
}

bool may_hold_directive(std::string_view source) {
    for (std::size_t hash = source.find('#'); hash != std::string_view::npos; hash = source.find('#', hash + 1)) {
        // Nearly every comment starts, after some blanks, with a printable ASCII character
        // that begins neither word; it is passed over without the general trimming.
        std::size_t at = hash + 1;
        while (at < source.size() && (source[at] == ' ' || source[at] == '\t')) ++at;
        if (at < source.size()) {
            const auto c = static_cast<unsigned char>(source[at]);
            const auto lower = static_cast<unsigned char>(c | 0x20);
            if (c > ' ' && c < 0x7F && lower != 'n' && lower != TOOL_PREFIX[0]) continue;
        }
        const std::string_view comment = trim_start(source.substr(hash + 1));
        if (strip_prefix_ignore_case(comment, "noqa") || strip_prefix_ignore_case(comment, TOOL_PREFIX)) return true;
    }
    return false;
}

namespace {

bool is_code_shaped(std::string_view piece) {
    // Two letters and three digits, as every code of this tool is written.
    if (piece.size() != 5) return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return letter(piece[0]) && letter(piece[1]) && digit(piece[2]) && digit(piece[3]) && digit(piece[4]);
}

// The code list of a keep or used directive, which may be followed by a reason
// (`# vestigo: keep  called from the C extension`): the codes are the leading pieces shaped
// like codes, and the first other piece starts the reason. No codes means every code.
CodeSet parse_kept_codes(std::string_view text) {
    text = trim_start(text);
    while (!text.empty() && text.front() == ':') text.remove_prefix(1);
    CodeSet result;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = whitespace_length(text, i);
        if (n != 0 || text[i] == ',' || text[i] == '[' || text[i] == ']') {
            i += n != 0 ? n : 1;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && whitespace_length(text, end) == 0 && text[end] != ',' && !is_bracket(text[end])) {
            ++end;
        }
        const std::string_view piece = text.substr(i, end - i);
        if (!is_code_shaped(piece)) break;
        std::string code(piece);
        for (char& c : code) c = ascii_upper(c);
        result.codes.insert(std::move(code));
        i = end;
    }
    if (result.codes.empty()) result.all = true;
    return result;
}

// A keyword of a keep or used directive ends at the end of the comment, at whitespace, at
// ":" or at "[": `# vestigo: keeper` is no directive.
bool keyword_ends(std::string_view rest) {
    return rest.empty() || whitespace_length(rest, 0) != 0 || rest.front() == ':' || rest.front() == '[';
}

// What one comment (the text after one "#", up to the next "#") says about `code`.
enum class CommentVerdict { None, Hides, Keeps };

CommentVerdict comment_verdict(std::string_view comment, std::string_view code) {
    comment = trim(comment);
    const auto after_tool = strip_prefix_ignore_case(comment, TOOL_PREFIX);
    if (after_tool && strip_first_keyword(trim_start(*after_tool), FILE_KEYWORDS)) return CommentVerdict::None;
    if (auto list = strip_prefix_ignore_case(comment, "noqa")) {
        return parse_code_list(*list).covers(code) ? CommentVerdict::Hides : CommentVerdict::None;
    }
    if (!after_tool) return CommentVerdict::None;
    const std::string_view directive = trim_start(*after_tool);
    for (std::string_view keyword : {std::string_view("keep"), std::string_view("used")}) {
        const auto rest = strip_prefix_ignore_case(directive, keyword);
        if (rest && keyword_ends(*rest)) {
            return parse_kept_codes(*rest).covers(code) ? CommentVerdict::Keeps : CommentVerdict::None;
        }
    }
    const auto list = strip_first_keyword(directive, HIDING_KEYWORDS);
    return list && parse_code_list(*list).covers(code) ? CommentVerdict::Hides : CommentVerdict::None;
}

// Every comment of the line is read: `# type: ignore  # noqa`, and `x = "#fff"  # noqa`,
// whose first "#" stands in a string. Text is split at each "#" without tokenising, so a
// string holding "#" yields one more piece that reads as no directive.
template <class Accept>
bool any_comment(std::string_view line, std::string_view code, Accept accept) {
    std::size_t hash = line.find('#');
    while (hash != std::string_view::npos) {
        const std::size_t next = line.find('#', hash + 1);
        const std::string_view comment =
            line.substr(hash + 1, next == std::string_view::npos ? std::string_view::npos : next - hash - 1);
        if (accept(comment_verdict(comment, code))) return true;
        hash = next;
    }
    return false;
}

// The definition's first line, the run of blank, comment and decorator lines directly
// above it, and the first other line above that run.
template <class LineTest>
bool walk_definition_lines(const SourceLines& lines, std::uint32_t line, LineTest test) {
    if (line >= lines.size()) return false;
    std::size_t i = line;
    for (;;) {
        if (test(lines[i])) return true;
        if (i == 0) return false;
        --i;
        const std::string_view above = trim(lines[i]);
        const bool in_run = above.empty() || above.front() == '#' || above.front() == '@';
        if (!in_run) return test(lines[i]);
    }
}

}  // namespace

bool line_suppresses(std::string_view line, std::string_view code) {
    return any_comment(line, code, [](CommentVerdict verdict) { return verdict != CommentVerdict::None; });
}

bool line_keeps(std::string_view line, std::string_view code) {
    return any_comment(line, code, [](CommentVerdict verdict) { return verdict == CommentVerdict::Keeps; });
}

SourceLines::SourceLines(std::string_view source) {
    std::size_t pos = 0;
    std::string_view line;
    while (next_line(source, pos, line)) lines_.push_back(line);
}

bool is_line_suppressed(const SourceLines& lines, std::uint32_t line, std::string_view code) {
    return walk_definition_lines(lines, line, [&](std::string_view text) { return line_suppresses(text, code); });
}

bool is_line_kept(const SourceLines& lines, std::uint32_t line, std::string_view code) {
    return walk_definition_lines(lines, line, [&](std::string_view text) { return line_keeps(text, code); });
}

bool is_line_suppressed(std::string_view source, std::uint32_t line, std::string_view code) {
    return is_line_suppressed(SourceLines(source), line, code);
}

}  // namespace vestigo

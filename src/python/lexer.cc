/*
 * Turns Python source text into tokens, one for each call of Lexer::next, and stops for good at
 * the end of the text or at the first error. State::lex first checks the whole text once, then
 * hands out owed dedents, f-string literal text or ordinary tokens, in that order. lex_normal
 * measures indentation at line starts, drops blanks and comments, and picks the name, number,
 * string or operator method by the first character. These methods share the position pos, the
 * bracket and indentation stacks and the current f-string mode; lex_operator switches that mode
 * back to literal text when a replacement field closes or its format spec begins. Errors go
 * through fail, which stores the message and yields an Error token.
 */
#include "python/lexer.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "python/lexer_state.h"
#include "python/unicode_chars.h"

namespace vestigo::py {
namespace {

// A tab moves to the next multiple of this: from column 3 to 8, and from column 8 to 16.
constexpr std::uint32_t kTabSize = 8;
// A second column count with tabs worth one space: lines whose indentation compares
// differently under the two counts mix tabs and spaces ambiguously.
constexpr std::uint32_t kAltTabSize = 1;

// Takes an int so that bytes from 0x80 up stay positive; a signed char would turn them negative
// and they would fail the last test.
constexpr bool is_name_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }

// Bytes that may continue a name (every non-ASCII byte does, checked later), as a table:
// the name loop is the lexer's hottest.
constexpr auto kNameChar = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = is_name_start(c) || (c >= '0' && c <= '9');
    return table;
}();

struct Keyword {
    std::string_view text;
    TokenKind kind;
};

// Ordered by length: kKeywordsByLength relies on each length forming one run.
constexpr Keyword kKeywords[] = {
    {"as", TokenKind::As},         {"if", TokenKind::If},           {"in", TokenKind::In},
    {"is", TokenKind::Is},         {"or", TokenKind::Or},           {"and", TokenKind::And},
    {"def", TokenKind::Def},       {"del", TokenKind::Del},         {"for", TokenKind::For},
    {"not", TokenKind::Not},       {"try", TokenKind::Try},         {"None", TokenKind::None},
    {"True", TokenKind::True},     {"elif", TokenKind::Elif},       {"else", TokenKind::Else},
    {"from", TokenKind::From},     {"pass", TokenKind::Pass},       {"with", TokenKind::With},
    {"False", TokenKind::False},   {"async", TokenKind::Async},     {"await", TokenKind::Await},
    {"break", TokenKind::Break},   {"class", TokenKind::Class},     {"raise", TokenKind::Raise},
    {"while", TokenKind::While},   {"yield", TokenKind::Yield},     {"assert", TokenKind::Assert},
    {"except", TokenKind::Except}, {"global", TokenKind::Global},   {"import", TokenKind::Import},
    {"lambda", TokenKind::Lambda}, {"return", TokenKind::Return},   {"finally", TokenKind::Finally},
    {"continue", TokenKind::Continue}, {"nonlocal", TokenKind::Nonlocal},
};

// The keywords grouped by length, so a name is compared with at most eight of them.
struct KeywordsOfLength {
    // A half-open range into kKeywords. Both pointers stay null for a length without keywords (0
    // and 1), so a loop over the range does nothing.
    const Keyword* begin = nullptr;
    const Keyword* end = nullptr;
};

// Built at compile time. The index is the keyword length, so nine groups cover 0 to 8; a longer
// keyword would need a larger array here and a higher limit in keyword_or_name.
constexpr auto kKeywordsByLength = [] {
    std::array<KeywordsOfLength, 9> groups{};
    for (const Keyword& keyword : kKeywords) {
        KeywordsOfLength& group = groups[keyword.text.size()];
        if (!group.begin) group.begin = &keyword;
        // Moves forward with each keyword of this length, so an entry placed out of length order
        // would stretch the range over words of other lengths.
        group.end = &keyword + 1;
    }
    return groups;
}();

// Soft keywords such as "match", "case" and "type" are not in the table and come out as Name.
TokenKind keyword_or_name(std::string_view text) {
    // Also keeps the index into kKeywordsByLength in range.
    if (text.size() < 2 || text.size() > 8) return TokenKind::Name;
    const KeywordsOfLength& group = kKeywordsByLength[text.size()];
    for (const Keyword* keyword = group.begin; keyword != group.end; ++keyword) {
        // Comparing the first character rejects most candidates before the full comparison.
        if (keyword->text[0] == text[0] && keyword->text == text) return keyword->kind;
    }
    return TokenKind::Name;
}

// The pattern must hold exactly one conversion for an unsigned value. Text beyond 63 characters
// would be cut off, so patterns have to stay short.
std::string format_code_point(const char* pattern, char32_t cp) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, static_cast<unsigned>(cp));
    return buffer;
}

}  // namespace

// Offsets are 32-bit and count from the start of the text, byte-order mark included: with a mark,
// the first token can start at offset 3 at the earliest.
Lexer::State::State(std::string_view source) : src(source), size(static_cast<std::uint32_t>(source.size())) {
    if (source.starts_with("\xEF\xBB\xBF")) pos = 3;
}

// Lines count from 1, and "\r\n" counts once because its '\r' is passed over. Each call scans from
// the start of the text, so this suits error messages rather than per-token work.
std::uint32_t Lexer::State::line_number(std::uint32_t offset) const {
    std::uint32_t line = 1;
    for (std::uint32_t i = 0; i < offset && i < size; ++i) {
        if (src[i] == '\n' || (src[i] == '\r' && (i + 1 >= size || src[i + 1] != '\n'))) ++line;
    }
    return line;
}

// Returns the offset of the next '\n' or '\r', or size when there is none. The offset must not
// exceed size, or the unsigned length would wrap around.
std::uint32_t Lexer::State::line_end_from(std::uint32_t offset) const {
    // Comments are long runs without line ends: let memchr find the end.
    const char* begin = src.data() + offset;
    const std::size_t length = size - offset;
    const void* lf = std::memchr(begin, '\n', length);
    const std::size_t lf_at = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : length;
    // Searching only up to the '\n' already found keeps a text without '\r' from being scanned to
    // its end for every comment.
    const void* cr = std::memchr(begin, '\r', lf_at);
    const std::size_t end = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - begin) : lf_at;
    return offset + static_cast<std::uint32_t>(end);
}

// Records the error and returns an empty Error token at the offset, clamped to the end of the
// text. It does not stop the lexer itself: callers must return at once, and Lexer::next makes the
// error final.
Token Lexer::State::fail(std::string message, std::uint32_t offset) {
    if (offset > size) offset = size;
    error = SyntaxError{std::move(message), offset};
    return make(TokenKind::Error, offset, offset);
}

Token Lexer::State::lex() {
    // A bad byte anywhere fails the very first call, before any token is given out. Later code
    // depends on this: lex_name_or_string decodes characters without checking the encoding again.
    if (!checked) {
        checked = true;
        if (const void* nul = std::memchr(src.data(), 0, src.size())) {
            return fail("source code cannot contain null bytes",
                        static_cast<std::uint32_t>(static_cast<const char*>(nul) - src.data()));
        }
        if (auto bad = find_invalid_utf8(src)) {
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, "'utf-8' codec can't decode byte 0x%02x in position %u",
                          static_cast<unsigned char>(src[*bad]), *bad);
            return fail(buffer, *bad);
        }
    }
    // A negative count is the number of DEDENTs still owed. lex_normal returns the first one
    // itself, and the others leave here on the following calls, before any more text is read.
    if (pending < 0) {
        ++pending;
        return make(TokenKind::Dedent, pending_at, pending_at);
    }
    if (pending > 0) {
        --pending;
        return make(TokenKind::Indent, pending_at, pending_at);
    }
    if (const FStringMode* mode = fstring(); mode && mode->in_middle) return lex_fstring_middle();
    return lex_normal();
}

// Reads the whitespace at a line start, leaves pos on the first character after it and compares
// the column with the indentation stack. Changes are recorded in pending for the caller to turn
// into tokens. Returns false once fail has stored an error; blank is then not set.
bool Lexer::State::scan_indentation(bool& blank) {
    std::uint32_t col = 0;
    std::uint32_t alt_col = 0;
    // The column of the first backslash past column 0; 0 while there is none.
    std::uint32_t continued_col = 0;
    for (;;) {
        const int c = at(pos);
        if (c == ' ') {
            ++col, ++alt_col;
        } else if (c == '\t') {
            // Two spaces and a tab give col 8 but alt_col 3, and such differences expose ambiguous
            // mixes below.
            col = (col / kTabSize + 1) * kTabSize;
            alt_col = (alt_col / kAltTabSize + 1) * kAltTabSize;
        } else if (c == '\f') {
            // A form feed starts the count again, so whitespace before it does not indent the
            // line.
            col = alt_col = 0;
        } else if (c == '\\' && line_break_at(pos + 1) != 0) {
            // A continuation inside the indentation. The column of the first backslash
            // past column 0 gives the line its level; a backslash at column 0 sets
            // nothing, and the columns counted after it decide (as in CPython's tokenizer).
            if (continued_col == 0) continued_col = col;
            const std::uint32_t line_break = line_break_at(pos + 1);
            pos += 1 + line_break;
            if (pos >= size) {
                if (line_break == 2) break;  // joins the empty line after a final "\r\n"
                fail("unexpected EOF while parsing", pos);
                return false;
            }
            continue;
        } else {
            break;
        }
        ++pos;
    }
    const int c = at(pos);
    blank = c == '#' || c == '\n' || c == '\r';
    if (c == kEof) {
        // The end of the text closes every open block, whatever whitespace precedes it.
        col = alt_col = continued_col = 0;
    }
    // Blank lines and lines inside brackets leave the stack and pending as they are, so their
    // indentation can be anything.
    if (blank || depth > 0) return true;
    // With four spaces, a backslash, and two more spaces on the next line, col has reached 6 but
    // the level becomes 4. Both counts take the same value.
    if (continued_col != 0) col = alt_col = continued_col;

    pending_at = pos;
    if (col == indents[indent_top]) {
        // Eight spaces followed by a line with one tab agree on col 8 but have alt_col 8 and 1, so
        // the line is rejected.
        if (alt_col != alt_indents[indent_top]) {
            fail("inconsistent use of tabs and spaces in indentation", pos);
            return false;
        }
    } else if (col > indents[indent_top]) {
        // Slot 0 is the outermost level, so indent_top goes no higher than 99.
        if (indent_top + 1 >= MAX_INDENT) {
            fail("too many levels of indentation", pos);
            return false;
        }
        // A deeper line must be deeper under both counts. After a block of four spaces, a single
        // tab gives col 8 but alt_col 1, which is not more than 4.
        if (alt_col <= alt_indents[indent_top]) {
            fail("inconsistent use of tabs and spaces in indentation", pos);
            return false;
        }
        ++pending;
        ++indent_top;
        indents[indent_top] = col;
        alt_indents[indent_top] = alt_col;
    } else {
        // Pops one level, and owes one DEDENT, for each block the line closes. With levels 0, 4
        // and 8, column 4 pops one level and matches; column 6 also pops one, lands on 4 and fails
        // the check below.
        while (indent_top > 0 && col < indents[indent_top]) {
            --pending;
            --indent_top;
        }
        if (col != indents[indent_top]) {
            fail("unindent does not match any outer indentation level", pos);
            return false;
        }
        if (alt_col != alt_indents[indent_top]) {
            fail("inconsistent use of tabs and spaces in indentation", pos);
            return false;
        }
    }
    return true;
}

// Goes round the loop for text that yields no token, such as comments, blank lines and
// continuations, until a token or an error can be returned.
Token Lexer::State::lex_normal() {
    for (;;) {
        if (at_line_start) {
            // Cleared before the scan, so that after an INDENT or DEDENT is returned the next call
            // goes on with the line's text instead of measuring it again.
            at_line_start = false;
            bool blank = false;
            // The scan has already stored the error, so the token is rebuilt from its offset.
            if (!scan_indentation(blank)) return make(TokenKind::Error, error->offset, error->offset);
            if (blank) {
                // Comment-only and empty lines give no tokens at all.
                const std::uint32_t end = line_end_from(pos);
                if (mode_count > 0 && at(pos) == '#') fstring_comments.emplace_back(pos, end);
                // Skips the line break too, so the next line is measured afresh and no Newline
                // token results.
                pos = end + line_break_at(end);
                at_line_start = true;
                continue;
            }
            if (pending < 0) {
                ++pending;
                return make(TokenKind::Dedent, pending_at, pending_at);
            }
            if (pending > 0) {
                --pending;
                return make(TokenKind::Indent, pending_at, pending_at);
            }
        }

        while (pos < size && (src[pos] == ' ' || src[pos] == '\t' || src[pos] == '\f')) ++pos;
        if (pos >= size) {
            // Reports the innermost open bracket at its own position, not at the end of the text.
            if (depth > 0) {
                const Bracket& open = brackets[depth - 1];
                return fail(std::string("'") + open.open + "' was never closed", open.offset);
            }
            // Setting at_line_start makes the next call scan the empty rest, which closes the open
            // blocks. For "if a:\n  b" without a final line break, the stream ends with b,
            // Newline, Dedent, EndMarker.
            if (line_has_tokens) {
                // A last line without a line break still ends a logical line.
                line_has_tokens = false;
                at_line_start = true;
                return make(TokenKind::Newline, size, size);
            }
            return make(TokenKind::EndMarker, size, size);
        }

        const std::uint32_t start = pos;
        const int c = static_cast<unsigned char>(src[pos]);
        if (c == '\n' || c == '\r') {
            pos += line_break_at(pos);
            at_line_start = true;
            // at_line_start stays set here, so the next line still passes through
            // scan_indentation, which skips its whitespace without touching the levels.
            if (depth > 0) continue;  // implicit line joining inside brackets
            line_has_tokens = false;
            return make(TokenKind::Newline, start, pos);
        }
        if (c == '#') {
            const std::uint32_t end = line_end_from(pos);
            if (mode_count > 0) fstring_comments.emplace_back(pos, end);
            // Stops in front of the line break, unlike the comment-only case above, so a comment
            // after code is still followed by its Newline.
            pos = end;
            continue;
        }
        if (c == '\\') {
            const std::uint32_t line_break = line_break_at(pos + 1);
            if (line_break == 0) {
                return fail("unexpected character after line continuation character", pos + 1);
            }
            pos += 1 + line_break;
            // CPython compiles a text that ends in "\r\n" as if one more "\n" followed,
            // so a continuation there joins an empty line instead of running into the end
            // (a module ending so imports, though it fails when run as a script).
            if (pos >= size && line_break != 2) return fail("unexpected EOF while parsing", pos);
            // at_line_start is not set, so leading whitespace on the joined line is skipped as
            // ordinary blanks and never measured.
            continue;
        }

        line_has_tokens = true;
        // Comes before the quote test because string prefixes such as rb look like names at first.
        if (is_name_start(c)) return lex_name_or_string();
        if (c >= '0' && c <= '9') return lex_number();
        // Tells ".5" from a dot operator.
        if (c == '.' && at(pos + 1) >= '0' && at(pos + 1) <= '9') return lex_number();
        if (c == '"' || c == '\'') return lex_string(start, start);
        return lex_operator();
    }
}

// Tries the text as a string prefix first, without moving pos, then reads it as a name. For rb"x"
// the loop accepts 'r' and 'b' and finds the quote; for "bar" it stops at 'a' and the name is read
// from the start. In ub"x" the 'b' is refused after 'u', so ub becomes a name and the string a
// separate token.
Token Lexer::State::lex_name_or_string() {
    const std::uint32_t start = pos;
    // String prefixes: any case, at most one of each letter, no "u" with others, and "b"
    // never with "f".
    bool saw_b = false, saw_r = false, saw_u = false, saw_f = false;
    for (std::uint32_t p = pos;; ++p) {
        const int c = at(p);
        if (!(saw_b || saw_u || saw_f) && (c == 'b' || c == 'B')) {
            saw_b = true;
        } else if (!(saw_b || saw_u || saw_r || saw_f) && (c == 'u' || c == 'U')) {
            saw_u = true;
        } else if (!(saw_r || saw_u) && (c == 'r' || c == 'R')) {
            saw_r = true;
        } else if (!(saw_f || saw_b || saw_u) && (c == 'f' || c == 'F')) {
            saw_f = true;
        } else {
            break;
        }
        const int next = at(p + 1);
        if (next == '"' || next == '\'') {
            if (saw_f) return lex_fstring_start(start, p + 1, saw_r);
            return lex_string(start, p + 1);
        }
    }

    bool non_ascii = false;
    while (pos < size) {
        const auto c = static_cast<unsigned char>(src[pos]);
        if (!kNameChar[c]) break;
        non_ascii |= c >= 0x80;
        ++pos;
    }
    const std::string_view text = src.substr(start, pos - start);
    // Only ASCII names are looked up as keywords. A name with other characters is a Name even if
    // Unicode normalization would make it spell a keyword.
    if (!non_ascii) return make(keyword_or_name(text), start, pos);

    // CPython takes every non-ASCII character into the name, then checks the name against
    // XID_Start / XID_Continue and reports the first character that fails.
    std::size_t i = 0;
    bool first = true;
    while (i < text.size()) {
        const std::size_t char_start = i;
        // Moves i past the character, so char_start to i is its bytes. For "a€" the second
        // character starts at 1 and is no name character, so the error is "invalid character '€'
        // (U+20AC)" one byte after the start of the name.
        const char32_t cp = decode_utf8(text, i);
        const bool ok = first ? (cp == '_' || is_xid_start(cp)) : is_xid_continue(cp);
        first = false;
        if (ok) continue;
        const auto offset = static_cast<std::uint32_t>(start + char_start);
        if (is_printable(cp)) {
            std::string message = "invalid character '";
            message.append(text.substr(char_start, i - char_start));
            message += format_code_point("' (U+%04X)", cp);
            return fail(std::move(message), offset);
        }
        return fail(format_code_point("invalid non-printable character U+%04X", cp), offset);
    }
    return make(TokenKind::Name, start, pos, token_flags::NON_ASCII_NAME);
}

// Takes the longest operator that fits, looking at up to three characters, then keeps the bracket
// stack and the f-string state in step. pos moves only once every check has passed.
Token Lexer::State::lex_operator() {
    const std::uint32_t start = pos;
    const int c = at(pos);
    const int c2 = at(pos + 1);
    const int c3 = at(pos + 2);
    FStringMode* mode = fstring();

    // Inside a replacement field, a ':' at the field's own bracket level starts the format
    // spec, even before '=' (f"{x:=10}" formats x with "=10").
    if (c == ':' && mode && mode->expr_start_depth >= 0 && mode->bracket_depth - 1 == mode->expr_start_depth) {
        // In f"{a[1:2]:>5}" the first colon is one bracket deeper than the field, so it stays an
        // ordinary Colon; the second is at the field's level and comes here. From the next call
        // on, lex reads literal text.
        mode->in_middle = true;
        mode->in_format_spec = true;
        pos += 1;
        return make(TokenKind::Colon, start, pos);
    }

    // Error stands for "no operator matched" until the switch sets another kind.
    TokenKind kind = TokenKind::Error;
    std::uint32_t length = 1;
    auto pick = [&](TokenKind one, int second, TokenKind two) {
        if (c2 == second) {
            kind = two;
            length = 2;
        } else {
            kind = one;
        }
    };
    switch (c) {
        case '(': kind = TokenKind::LeftParen; break;
        case ')': kind = TokenKind::RightParen; break;
        case '[': kind = TokenKind::LeftBracket; break;
        case ']': kind = TokenKind::RightBracket; break;
        case '{': kind = TokenKind::LeftBrace; break;
        case '}': kind = TokenKind::RightBrace; break;
        case ',': kind = TokenKind::Comma; break;
        case ';': kind = TokenKind::Semicolon; break;
        case '~': kind = TokenKind::Tilde; break;
        case ':': pick(TokenKind::Colon, '=', TokenKind::ColonEqual); break;
        case '+': pick(TokenKind::Plus, '=', TokenKind::PlusEqual); break;
        case '%': pick(TokenKind::Percent, '=', TokenKind::PercentEqual); break;
        case '&': pick(TokenKind::Ampersand, '=', TokenKind::AmperEqual); break;
        case '|': pick(TokenKind::VerticalBar, '=', TokenKind::VBarEqual); break;
        case '^': pick(TokenKind::CircumFlex, '=', TokenKind::CircumflexEqual); break;
        case '@': pick(TokenKind::At, '=', TokenKind::AtEqual); break;
        case '=': pick(TokenKind::Equal, '=', TokenKind::EqEqual); break;
        // A lone '!' is a token too, as the conversion in f"{x!r}" needs; in f"{x!=y}" the longer
        // operator wins.
        case '!': pick(TokenKind::Exclamation, '=', TokenKind::NotEqual); break;
        case '-':
            if (c2 == '>') {
                kind = TokenKind::RightArrow;
                length = 2;
            } else {
                pick(TokenKind::Minus, '=', TokenKind::MinEqual);
            }
            break;
        case '.':
            // Two dots alone come out as two Dot tokens, and four as an Ellipsis and a Dot.
            if (c2 == '.' && c3 == '.') {
                kind = TokenKind::Ellipsis;
                length = 3;
            } else {
                kind = TokenKind::Dot;
            }
            break;
        case '*':
            if (c2 == '*') {
                kind = c3 == '=' ? TokenKind::DoubleStarEqual : TokenKind::DoubleStar;
                length = c3 == '=' ? 3 : 2;
            } else {
                pick(TokenKind::Star, '=', TokenKind::StarEqual);
            }
            break;
        case '/':
            if (c2 == '/') {
                kind = c3 == '=' ? TokenKind::DoubleSlashEqual : TokenKind::DoubleSlash;
                length = c3 == '=' ? 3 : 2;
            } else {
                pick(TokenKind::Slash, '=', TokenKind::SlashEqual);
            }
            break;
        case '<':
            if (c2 == '<') {
                kind = c3 == '=' ? TokenKind::LeftShiftEqual : TokenKind::LeftShift;
                length = c3 == '=' ? 3 : 2;
            } else if (c2 == '>') {
                // "<>" is only accepted under a joke future import this parser does not
                // offer.
                return fail("invalid syntax", start);
            } else {
                pick(TokenKind::Less, '=', TokenKind::LessEqual);
            }
            break;
        case '>':
            if (c2 == '>') {
                kind = c3 == '=' ? TokenKind::RightShiftEqual : TokenKind::RightShift;
                length = c3 == '=' ? 3 : 2;
            } else {
                pick(TokenKind::Greater, '=', TokenKind::GreaterEqual);
            }
            break;
        default:
            break;
    }

    // Printable characters that start no token, such as '$' or '?', get the plain syntax error.
    if (kind == TokenKind::Error) {
        if (c < 0x80 && !is_printable(static_cast<char32_t>(c))) {
            return fail(format_code_point("invalid non-printable character U+%04X", static_cast<char32_t>(c)), start);
        }
        return fail("invalid syntax", start);
    }

    if (c == '(' || c == '[' || c == '{') {
        // depth counts brackets over the whole text, f-strings included, while bracket_depth below
        // counts those of the current f-string.
        if (depth >= MAX_BRACKET_DEPTH) return fail("too many nested parentheses", start);
        brackets[depth++] = Bracket{static_cast<char>(c), start};
        if (mode) ++mode->bracket_depth;
    } else if (c == ')' || c == ']' || c == '}') {
        // Must come before the pop, which would otherwise remove a bracket opened outside this
        // f-string.
        if (mode && mode->bracket_depth == 0 && c == '}') return fail("f-string: single '}' is not allowed", start);
        if (depth == 0) return fail(std::string("unmatched '") + static_cast<char>(c) + "'", start);
        const Bracket open = brackets[--depth];
        const bool matches = (open.open == '(' && c == ')') || (open.open == '[' && c == ']') ||
                             (open.open == '{' && c == '}');
        if (!matches) {
            // bracket_depth has not been lowered yet, hence the minus one. In f"{a)}" the ')'
            // meets the field's own brace and gets this message; in f"{(a]}" the open bracket is
            // '(' and the general message follows.
            if (mode && open.open == '{' && mode->bracket_depth - 1 == mode->expr_start_depth) {
                return fail(std::string("f-string: unmatched '") + static_cast<char>(c) + "'", start);
            }
            std::string message = "closing parenthesis '";
            message += static_cast<char>(c);
            message += "' does not match opening parenthesis '";
            message += open.open;
            message += "'";
            const std::uint32_t open_line = line_number(open.offset);
            // The line of the opening bracket is named only when it differs from that of the
            // closing one.
            if (open_line != line_number(start)) message += " on line " + std::to_string(open_line);
            return fail(std::move(message), start);
        }
        if (mode) {
            --mode->bracket_depth;
            // Below zero, the bracket just popped was opened outside the current f-string.
            if (mode->bracket_depth < 0) {
                return fail(std::string("f-string: unmatched '") + static_cast<char>(c) + "'", start);
            }
            // In f"{ {1: 2} }" the dict's brace lowers the count to 1 while the field started at
            // 0, so the field stays open; the next brace lowers it to 0 and ends it.
            if (c == '}' && mode->bracket_depth == mode->expr_start_depth) {
                // The replacement field is closed: back to the f-string's literal text.
                --mode->expr_start_depth;
                mode->in_middle = true;
                mode->in_format_spec = false;
            }
        }
    }
    pos += length;
    return make(kind, start, pos);
}

Lexer::Lexer(std::string_view source) : state_(new State(source)) {}

// The header only declares State, so it has to be deleted here, where the type is complete. Lexer
// cannot be copied, so the pointer has a single owner.
Lexer::~Lexer() { delete state_; }

// Keeps the last token and returns it again on later calls. Without this, a call after an error
// would go on lexing from a half-updated state.
Token Lexer::next() {
    State& s = *state_;
    if (s.finished) return s.final_token;
    Token token = s.lex();
    if (token.kind == TokenKind::EndMarker || token.kind == TokenKind::Error) {
        s.finished = true;
        s.final_token = token;
    }
    return token;
}

const std::optional<SyntaxError>& Lexer::error() const { return state_->error; }

// The list grows as tokens are read, so iterators and element references taken from it may become
// invalid after another call of next().
const std::vector<std::pair<std::uint32_t, std::uint32_t>>& Lexer::fstring_comments() const {
    return state_->fstring_comments;
}

}  // namespace vestigo::py

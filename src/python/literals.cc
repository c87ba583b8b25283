/*
 * Turns the text of string tokens and f-string literal runs into the values they denote, and
 * brings identifiers to one canonical spelling. Both decoding entry points wrap a slice of the
 * source in one decoder, whose main loop copies ordinary bytes and hands a backslash in a non-raw
 * literal to the escape routine. The two share an index into the body: each step must leave it on
 * the first byte not yet dealt with. Decoding stops at the first error, which carries an offset
 * into the whole source, and the output then holds what was decoded up to there.
 */
#include "python/literals.h"

#include <cstdio>
#include <string>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "python/character_aliases.h"
#include "python/unicode_chars.h"

namespace vestigo::py {
namespace {

// Returns -1 for anything but a hex digit, so a caller must test the sign before using the value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A result of 0 means no break starts at i, and an index past the end is allowed, so callers may
// look one byte ahead unchecked. "\r\n" counts as 2 so that it yields one line end, not two.
std::uint32_t line_break_length(std::string_view text, std::size_t i) {
    if (i >= text.size()) return 0;
    if (text[i] == '\n') return 1;
    if (text[i] == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    return 0;
}

/// Looks up a character by its Unicode name or one of its aliases, ignoring case.
std::optional<char32_t> char_from_name(std::string_view name) {
    // ICU wants a NUL-terminated name, which a view into the source is not, hence the copy.
    std::string key(name);
    for (UCharNameChoice choice : {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS}) {
        // Fresh for each choice: ICU functions do nothing when handed a status that already
        // failed.
        UErrorCode status = U_ZERO_ERROR;
        const UChar32 cp = u_charFromName(choice, key.c_str(), &status);
        if (U_SUCCESS(status) && cp >= 0) return static_cast<char32_t>(cp);
    }
    return char_from_alias(name);
}

// Holds a view and a reference, so the source and the output string must outlive it. It appends to
// the output and never clears it.
struct BodyDecoder {
    std::string_view body;  // the text between the quotes
    std::uint32_t base;     // offset of body[0] in the source
    bool bytes;
    bool raw;
    bool fstring;  // undouble braces; a backslash before a brace stays a lone backslash
    std::string& out;

    std::optional<SyntaxError> failure(std::string message, std::size_t at) const {
        return SyntaxError{std::move(message), static_cast<std::uint32_t>(base + at)};
    }

    std::optional<SyntaxError> run() {
        std::size_t i = 0;
        const std::size_t n = body.size();
        while (i < n) {
            const char c = body[i];
            // Tested before the raw check, so raw literals get their line ends converted too.
            if (const std::uint32_t line_break = line_break_length(body, i)) {
                out += '\n';  // line ends in the text become "\n" in the value
                i += line_break;
                continue;
            }
            // In an f-string "{{" gives "{"; a brace without its twin is copied as it is.
            if (fstring && (c == '{' || c == '}')) {
                out += c;
                i += (i + 1 < n && body[i + 1] == c) ? 2 : 1;
                continue;
            }
            if (c != '\\' || raw) {
                if (bytes && static_cast<unsigned char>(c) >= 0x80) {
                    return failure("bytes can only contain ASCII literal characters", i);
                }
                out += c;
                ++i;
                continue;
            }
            if (auto error = escape(i)) return error;
        }
        return std::nullopt;
    }

    // Decodes the escape sequence whose backslash is at body[i]; advances i past it.
    std::optional<SyntaxError> escape(std::size_t& i) {
        const std::size_t at = i;
        const std::size_t n = body.size();
        // An f-string run can end in a backslash, because the lexer closes the run before a brace
        // that opens or closes a field, even after a backslash. The backslash is then literal
        // text.
        if (i + 1 >= n) {
            out += '\\';
            ++i;
            return std::nullopt;
        }
        const char e = body[i + 1];
        if (const std::uint32_t line_break = line_break_length(body, i + 1)) {
            i += 1 + line_break;  // an escaped line break joins the lines
            return std::nullopt;
        }
        // From here i is just past the escape letter; the branches that keep the sequence as
        // written step back by one.
        i += 2;
        switch (e) {
            case '\\': out += '\\'; return std::nullopt;
            case '\'': out += '\''; return std::nullopt;
            case '"': out += '"'; return std::nullopt;
            case 'a': out += '\a'; return std::nullopt;
            case 'b': out += '\b'; return std::nullopt;
            case 'f': out += '\f'; return std::nullopt;
            case 'n': out += '\n'; return std::nullopt;
            case 'r': out += '\r'; return std::nullopt;
            case 't': out += '\t'; return std::nullopt;
            case 'v': out += '\v'; return std::nullopt;
            default: break;
        }
        // Takes at most three digits: "\1012" is 1*64 + 0*8 + 1 = 65, an "A", followed by a plain
        // "2".
        if (e >= '0' && e <= '7') {
            unsigned value = static_cast<unsigned>(e - '0');
            for (int k = 0; k < 2 && i < n && body[i] >= '0' && body[i] <= '7'; ++k, ++i) {
                value = value * 8 + static_cast<unsigned>(body[i] - '0');
            }
            // Values above 0o377 are accepted with a warning; bytes keep the low eight bits.
            if (bytes) {
                out += static_cast<char>(value & 0xFF);
            } else {
                append_utf8(out, value);
            }
            return std::nullopt;
        }
        if (e == 'x' || (!bytes && (e == 'u' || e == 'U'))) {
            const int digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
            char32_t value = 0;
            for (int k = 0; k < digits; ++k, ++i) {
                // Exactly the stated number of digits is required; the end of the body counts as a
                // bad digit. Eight hex digits just fill 32 bits, so the value cannot overflow
                // before the range check.
                const int d = i < n ? hex_value(body[i]) : -1;
                if (d < 0) {
                    if (bytes) return failure("(value error) invalid \\x escape at position " + std::to_string(at), at);
                    const char* form = e == 'x' ? "\\xXX" : e == 'u' ? "\\uXXXX" : "\\UXXXXXXXX";
                    return failure(std::string("(unicode error) 'unicodeescape' codec can't decode bytes: truncated ") +
                                       form + " escape",
                                   at);
                }
                value = value * 16 + static_cast<char32_t>(d);
            }
            // Only \x gets here for bytes, so the value is at most 255 and fits one byte.
            if (bytes) {
                out += static_cast<char>(value);
            } else if (value > 0x10FFFF) {
                return failure("(unicode error) 'unicodeescape' codec can't decode bytes: illegal Unicode character", at);
            } else {
                append_utf8(out, value);
            }
            return std::nullopt;
        }
        if (e == 'N' && !bytes) {
            // Without a "{" right after the N, close is npos, the same as for a missing "}". Both,
            // like an empty "{}", are reported as malformed, not as an unknown name.
            const std::size_t close = i < n && body[i] == '{' ? body.find('}', i) : std::string_view::npos;
            std::optional<char32_t> cp;
            if (close != std::string_view::npos && close > i + 1) cp = char_from_name(body.substr(i + 1, close - i - 1));
            if (!cp) {
                const char* why = close == std::string_view::npos || close == i + 1 ? "malformed \\N character escape"
                                                                                     : "unknown Unicode character name";
                return failure(std::string("(unicode error) 'unicodeescape' codec can't decode bytes: ") + why, at);
            }
            append_utf8(out, *cp);
            i = close + 1;
            return std::nullopt;
        }
        if (fstring && (e == '{' || e == '}')) {
            // The brace is literal text or a field of its own; only the backslash is kept.
            out += '\\';
            // Back onto the brace, so that run() applies the doubling rule to it: "\{{" becomes
            // "\{".
            i -= 1;
            return std::nullopt;
        }
        // An unknown escape stays as written (CPython only warns).
        out += '\\';
        // The character after the backslash goes back to run(), which copies it and, in bytes,
        // still rejects it if it is not ASCII.
        i -= 1;
        return std::nullopt;
    }
};

}  // namespace

// Expects a whole token: prefix, opening quote, body, closing quote. is_bytes is set from the
// prefix before decoding, so it is valid even when the body fails.
std::optional<SyntaxError> decode_string_token(std::string_view source, Token token, std::string& out,
                                               bool& is_bytes) {
    out.clear();
    is_bytes = false;
    const std::string_view text = token.text(source);
    bool raw = false;
    std::size_t prefix = 0;
    while (prefix < text.size() && text[prefix] != '"' && text[prefix] != '\'') {
        const char c = text[prefix];
        if (c == 'b' || c == 'B') is_bytes = true;
        if (c == 'r' || c == 'R') raw = true;
        ++prefix;
    }
    // Counts both quotes and the body; checked before text[prefix] is read, since a token without
    // a quote leaves prefix at the end.
    const std::size_t rest = text.size() - prefix;
    if (rest < 2) return SyntaxError{"malformed string token", token.start};
    const char quote = text[prefix];
    // The minimum of 6 keeps the empty literal, with rest 2, from being read past its end. For
    // b'ab', prefix is 1, rest 4 and the quote size 1, so the body starts at 2 and has 4 - 2 = 2
    // bytes.
    const std::size_t quote_size =
        (rest >= 6 && text[prefix + 1] == quote && text[prefix + 2] == quote) ? 3 : 1;
    const std::string_view body = text.substr(prefix + quote_size, rest - 2 * quote_size);
    BodyDecoder decoder{body, static_cast<std::uint32_t>(token.start + prefix + quote_size), is_bytes, raw, false, out};
    return decoder.run();
}

// The run has no prefix or quotes of its own, so the caller must say whether the f-string is raw.
// Unlike decode_string_token, this appends to out without clearing it.
std::optional<SyntaxError> decode_fstring_middle(std::string_view source, Token token, bool raw, std::string& out) {
    BodyDecoder decoder{token.text(source), token.start, false, raw, true, out};
    return decoder.run();
}

// Python compares identifiers in NFKC form, so a name spelled with the "fi" ligature (U+FB01) must
// equal one spelled with the two letters.
std::string normalize_identifier(std::string_view name) {
    bool ascii = true;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // NFKC leaves ASCII unchanged, so such names skip ICU and its conversions to UTF-16 and back.
    if (ascii) return std::string(name);
    UErrorCode status = U_ZERO_ERROR;
    // A shared instance owned by ICU; it must not be deleted. If ICU fails here or below, the name
    // is returned as spelled.
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) return std::string(name);
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    const icu::UnicodeString normal = nfkc->normalize(input, status);
    if (U_FAILURE(status)) return std::string(name);
    std::string result;
    normal.toUTF8String(result);
    return result;
}

}  // namespace vestigo::py

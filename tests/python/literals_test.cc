/*
 * Checks how string tokens, the literal text inside f-strings, and identifiers become UTF-8
 * values. Two helpers lex a snippet and hand its tokens, together with the same source text, to
 * the decoders. They fold a value, a bytes marker or a failure into one string, so success and
 * error rows are compared by plain equality. Identifiers skip the lexer and go straight to the
 * normaliser.
 */
#include "python/literals.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "python/lexer.h"

namespace vestigo::py {
namespace {

// Lexes `source`, which must start with one string token, and decodes that token.
// Returns the value with "b:" in front for bytes, or "error: message@offset".
std::string decode_first(std::string_view source) {
    Lexer lexer(source);
    const Token token = lexer.next();
    if (token.kind != TokenKind::String) return "not a string token";
    std::string value;
    bool is_bytes = false;
    // The offset counts bytes from the start of the source, not of the token's body: for b'\xZZ'
    // the backslash is byte 2, giving @2, while the message speaks of position 0 within the bytes.
    if (auto error = decode_string_token(source, token, value, is_bytes)) {
        return "error: " + error->message + "@" + std::to_string(error->offset);
    }
    return (is_bytes ? "b:" : "") + value;
}

// Views rather than C strings, so that an expected value may hold a zero byte; such rows pass an
// explicit length, which must be updated along with the text.
struct Case {
    std::string_view source;
    std::string_view expected;
};

TEST(DecodeString, Values) {
    const Case cases[] = {
        {R"('plain')", "plain"},
        {R"("a\\b\'c\"d")", "a\\b'c\"d"},
        {R"('\a\b\f\n\r\t\v')", "\a\b\f\n\r\t\v"},
        {R"('\101\0\x41\u00e9\U0001F600')", std::string_view("A\0A\xC3\xA9\xF0\x9F\x98\x80", 9)},
        {R"('\N{BULLET}\N{bullet}\N{LATIN SMALL LETTER A WITH ACUTE}')", "\xE2\x80\xA2\xE2\x80\xA2\xC3\xA1"},
        // Aliases and abbreviations are accepted as well as names.
        {R"('\N{LINE FEED}\N{lf}\N{NBSP}\N{VS17}\N{LATIN CAPITAL LETTER GHA}')",
         "\n\n\xC2\xA0\xF3\xA0\x84\x80\xC6\xA2"},
        // Unknown escapes stay as written.
        {R"('\d\q')", "\\d\\q"},
        {"'a\\\nb'", "ab"},
        {"'a\\\r\nb'", "ab"},
        {R"(r'\n\'x')", "\\n\\'x"},
        {R"(b'\x00\xff\777abc')", std::string_view("b:\0\xff\xff" "abc", 8)},
        {R"(rb'\x')", "b:\\x"},
        {R"(b'\N{BULLET}\u1234')", "b:\\N{BULLET}\\u1234"},
        {"'''a\r\nb\rc\n'''", "a\nb\nc\n"},
        {"r'''a\r\nb'''", "a\nb"},
        {R"('\ud800')", "\xED\xA0\x80"},
        {R"(U'é')", "é"},
        {"''", ""},
        {"''''''", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(decode_first(c.source), c.expected);
    }
}

TEST(DecodeString, Errors) {
    const Case cases[] = {
        {"b'caf\xC3\xA9'", "error: bytes can only contain ASCII literal characters@5"},
        {R"('ab\x4')", "error: (unicode error) 'unicodeescape' codec can't decode bytes: truncated \\xXX escape@3"},
        {R"('\u12')", "error: (unicode error) 'unicodeescape' codec can't decode bytes: truncated \\uXXXX escape@1"},
        {R"('\U00110000')", "error: (unicode error) 'unicodeescape' codec can't decode bytes: illegal Unicode character@1"},
        {R"(b'\xZZ')", "error: (value error) invalid \\x escape at position 0@2"},
        {R"('\N{NO SUCH NAME}')",
         "error: (unicode error) 'unicodeescape' codec can't decode bytes: unknown Unicode character name@1"},
        {R"('\N{}')", "error: (unicode error) 'unicodeescape' codec can't decode bytes: malformed \\N character escape@1"},
        {R"('\Nx')", "error: (unicode error) 'unicodeescape' codec can't decode bytes: malformed \\N character escape@1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(decode_first(c.source), c.expected);
    }
}

// Decodes every FStringMiddle of `source`, joined with "|".
std::string decode_middles(std::string_view source, bool raw) {
    Lexer lexer(source);
    std::string out;
    for (Token token = lexer.next(); token.kind != TokenKind::EndMarker; token = lexer.next()) {
        // Error has to be tested before the filter below, which would otherwise skip it and hide
        // the failure.
        if (token.kind == TokenKind::Error) return "lex error: " + lexer.error()->message;
        if (token.kind != TokenKind::FStringMiddle) continue;
        if (!out.empty()) out += '|';
        // The decoder appends to `out`, so the separator must already be in place. `raw` comes
        // from the table row and has to agree with the prefix written in the source.
        if (auto error = decode_fstring_middle(source, token, raw, out)) return "error: " + error->message;
    }
    return out;
}

TEST(DecodeFStringMiddle, Values) {
    struct MiddleCase {
        std::string_view source;
        bool raw;
        std::string_view expected;
    };
    // A format spec contributes middles too: in {x:>{w}.2f} the nested field splits the spec into
    // > and .2f, giving >|.2f.
    const MiddleCase cases[] = {
        {R"(f'a{{b}}c{x}d')", false, "a{b}c|d"},
        {R"(f'\n\t{x}\N{BULLET}')", false, "\n\t|\xE2\x80\xA2"},
        {R"(rf'\n{x}\d')", true, "\\n|\\d"},
        // A backslash before a brace is kept and the brace keeps its meaning.
        {R"(f'\{{x}}')", false, "\\{x}"},
        {"f'''a\r\nb'''", false, "a\nb"},
        {R"(f'{x:>{w}.2f}')", false, ">|.2f"},
    };
    for (const MiddleCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(decode_middles(c.source, c.raw), c.expected);
    }
}

TEST(NormalizeIdentifier, UsesNfkc) {
    // Normalising can change the byte length: e plus a combining acute is three bytes and composes
    // to two.
    const Case cases[] = {
        {"plain_ascii", "plain_ascii"},
        {"\xE2\x84\x8C", "H"},                        // BLACK-LETTER CAPITAL H
        {"\xEF\xAC\x81le", "file"},                    // LATIN SMALL LIGATURE FI
        {"e\xCC\x81t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // a combining acute composes
        {"\xC2\xB5", "\xCE\xBC"},                      // MICRO SIGN becomes GREEK SMALL LETTER MU
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(normalize_identifier(c.source), c.expected);
    }
}

}  // namespace
}  // namespace vestigo::py

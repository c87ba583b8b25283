/*
 * Feeds short Python sources to the lexer and compares the token stream, written out as one
 * string, with the expected text. Two renderers drive the lexer through next() until it returns an
 * end marker or an error: one prints byte ranges and error offsets, the other prints token text
 * and leaves the offsets out. Most tests are tables of source and expected string that go through
 * a shared loop with the renderer that suits them. A change to either output format therefore
 * touches the expected strings of many tests at once. A few checks call the lexer directly, for
 * token flags and for what next() returns after the end.
 */
#include "python/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vestigo::py {
namespace {

// "Kind start..end" per token up to EndMarker; an error ends the dump with its message.
std::string dump(std::string_view source) {
    Lexer lexer(source);
    std::string out;
    // The bound turns a lexer that never reaches its end into a failed comparison instead of a
    // hanging test.
    for (int guard = 0; guard < 10000; ++guard) {
        const Token token = lexer.next();
        // The space goes before every token but the first, so the result has no trailing space to
        // repeat in the expected strings.
        if (!out.empty()) out += ' ';
        // The message and offset live in the lexer, not in the token, and error() holds a value
        // once an Error token has come back. The offset follows "@", as in "Error(unmatched
        // ')')@1".
        if (token.kind == TokenKind::Error) {
            out += "Error(" + lexer.error()->message + ")@" + std::to_string(lexer.error()->offset);
            return out;
        }
        out += token_kind_name(token.kind);
        out += ' ' + std::to_string(token.start) + ".." + std::to_string(token.end);
        if (token.kind == TokenKind::EndMarker) return out;
    }
    // Reached when the guard runs out. No expected string contains this mark, so a table row that
    // gets here fails.
    return out + " <no end>";
}

// Kinds only, for cases where the offsets add nothing.
std::string kinds(std::string_view source) {
    Lexer lexer(source);
    std::string out;
    for (int guard = 0; guard < 10000; ++guard) {
        const Token token = lexer.next();
        if (!out.empty()) out += ' ';
        if (token.kind == TokenKind::Error) return out + "Error(" + lexer.error()->message + ")";
        // These kinds are printed bare: a Newline's text would be a raw line break or nothing, and
        // the end marker has none.
        if (token.kind == TokenKind::Newline || token.kind == TokenKind::EndMarker) {
            out += token_kind_name(token.kind);
        } else if (token.kind == TokenKind::Indent || token.kind == TokenKind::Dedent) {
            out += token_kind_name(token.kind);
        } else {
            // The text is cut out of the source by the token's range, so this must be the same
            // view the lexer read. The outer quotes belong to the rendering: String''a'' is the
            // token 'a', and FStringEnd''' is a single quote character.
            out += std::string(token_kind_name(token.kind)) + "'" + std::string(token.text(source)) + "'";
        }
        if (token.kind == TokenKind::EndMarker) return out;
    }
    return out + " <no end>";
}

// Views rather than C strings, because a source may contain a null byte, as one row of TextErrors
// does. They do not own their text, so rows must point at something that outlives the table, such
// as string literals.
struct Case {
    std::string_view source;
    std::string_view expected;
};

// Takes the half-open range from begin to end, so tables of any length fit. The renderer is a
// parameter because offsets matter in some tables and only clutter others. A mismatch does not
// stop the loop, so one run reports every failing row.
void check_dumps(const Case* begin, const Case* end, std::string (*render)(std::string_view)) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->source);
        EXPECT_EQ(render(c->source), c->expected);
    }
}

TEST(Lexer, LogicalLinesAndRanges) {
    // Ranges are byte offsets with the end left out: in "x = 1\n" the number is 4..5, the line
    // break 5..6, and the end marker is empty at 6. In "x  # note" the comment yields no token,
    // but its bytes count, which puts the empty Newline at 9..9.
    const Case cases[] = {
        {"", "EndMarker 0..0"},
        {"x = 1\n", "Name 0..1 Equal 2..3 Number 4..5 Newline 5..6 EndMarker 6..6"},
        // A last line without a break still gets its NEWLINE, empty at the end.
        {"x", "Name 0..1 Newline 1..1 EndMarker 1..1"},
        {"x  # note", "Name 0..1 Newline 9..9 EndMarker 9..9"},
        // "\r\n" and a lone "\r" are one line break each.
        {"a\r\nb\rc", "Name 0..1 Newline 1..3 Name 3..4 Newline 4..5 Name 5..6 Newline 6..6 EndMarker 6..6"},
        // Blank and comment-only lines give nothing, whatever their indentation.
        {"\n  \n# c\n    # d\nx\n", "Name 16..17 Newline 17..18 EndMarker 18..18"},
        // A byte-order mark is skipped; offsets still count it.
        {"\xEF\xBB\xBFx\n", "Name 3..4 Newline 4..5 EndMarker 5..5"},
        // Inside brackets line breaks and indentation do not count.
        {"f(a,\n      b)\n", "Name 0..1 LeftParen 1..2 Name 2..3 Comma 3..4 Name 11..12 RightParen 12..13 Newline 13..14 "
                           "EndMarker 14..14"},
        {"x = 1 + \\\n    2\n", "Name 0..1 Equal 2..3 Number 4..5 Plus 6..7 Number 14..15 Newline 15..16 EndMarker 16..16"},
        {"x = \\\r\n1", "Name 0..1 Equal 2..3 Number 7..8 Newline 8..8 EndMarker 8..8"},
    };
    // Rendered with offsets, since where the Newline tokens fall is the point of these rows.
    check_dumps(std::begin(cases), std::end(cases), dump);
}

TEST(Lexer, Indentation) {
    // Each line's column is compared with the open levels. In the nested example the levels are 0,
    // 1 and 2, so "y" at column 0 closes two blocks and gives two Dedents. With levels 0 and 4, a
    // line at column 2 fits neither and is an error. Eight spaces and one tab both reach column 8,
    // but with tabs counted as 1 they give 8 and 1, hence the error about inconsistent use.
    const Case cases[] = {
        {"if x:\n  pass\n", "If'if' Name'x' Colon':' Newline Indent Pass'pass' Newline Dedent EndMarker"},
        {"if a:\n if b:\n  x\ny\n",
         "If'if' Name'a' Colon':' Newline Indent If'if' Name'b' Colon':' Newline Indent Name'x' Newline Dedent Dedent "
         "Name'y' Newline EndMarker"},
        // The end of the text closes every block, even after trailing whitespace.
        {"if a:\n    x\n    ", "If'if' Name'a' Colon':' Newline Indent Name'x' Newline Dedent EndMarker"},
        // A tab counts to the next multiple of 8, and must agree with a count where tabs are 1.
        {"if a:\n\tx\n\ty\n", "If'if' Name'a' Colon':' Newline Indent Name'x' Newline Name'y' Newline Dedent EndMarker"},
        {"if a:\n        x\n\ty\n", "If'if' Name'a' Colon':' Newline Indent Name'x' Newline "
                                   "Error(inconsistent use of tabs and spaces in indentation)"},
        {"if a:\n  \tx\n\ty\n", "If'if' Name'a' Colon':' Newline Indent Name'x' Newline "
                               "Error(inconsistent use of tabs and spaces in indentation)"},
        {"if a:\n    x\n  y\n", "If'if' Name'a' Colon':' Newline Indent Name'x' Newline "
                               "Error(unindent does not match any outer indentation level)"},
        // A form feed resets the column at the start of a line.
        {"if a:\n    x\n\f\ny\n", "If'if' Name'a' Colon':' Newline Indent Name'x' Newline Dedent Name'y' Newline EndMarker"},
        {"if a:\n  x\n  \fy\n", "If'if' Name'a' Colon':' Newline Indent Name'x' Newline Dedent Name'y' Newline EndMarker"},
        // A backslash inside the indentation: the columns before it decide the level...
        {"if a:\n  \\\n      x\n", "If'if' Name'a' Colon':' Newline Indent Name'x' Newline Dedent EndMarker"},
        // ...unless it stands at column 0: then the columns after it decide, or a later
        // backslash with columns before it does.
        {"if a:\n\\\n    x\n", "If'if' Name'a' Colon':' Newline Indent Name'x' Newline Dedent EndMarker"},
        {"if a:\n    x\n\\\n    y\n",
         "If'if' Name'a' Colon':' Newline Indent Name'x' Newline Name'y' Newline Dedent EndMarker"},
        {"if a:\n\\\n  \\\n      x\n  y\n",
         "If'if' Name'a' Colon':' Newline Indent Name'x' Newline Name'y' Newline Dedent EndMarker"},
        {"if a:\n  \\\n    \\\n        x\n  y\n",
         "If'if' Name'a' Colon':' Newline Indent Name'x' Newline Name'y' Newline Dedent EndMarker"},
    };
    check_dumps(std::begin(cases), std::end(cases), kinds);
}

// The outermost level at column 0 counts towards the limit. If MAX_INDENT were 3, the accepted
// source would use columns 0, 1 and 2, and the rejected one would add column 3.
TEST(Lexer, TooManyIndentationLevels) {
    std::string ok_source, deep_source;
    for (int i = 0; i < MAX_INDENT; ++i) {
        std::string line = std::string(static_cast<std::size_t>(i), ' ') + "if x:\n";
        // The accepted source leaves out the last "if" line, because its "pass" takes that column
        // instead. Each "if" thus has a body exactly one column deeper.
        if (i < MAX_INDENT - 1) ok_source += line;
        deep_source += line;
    }
    ok_source += std::string(MAX_INDENT - 1, ' ') + "pass\n";
    deep_source += std::string(MAX_INDENT, ' ') + "pass\n";
    EXPECT_EQ(dump(ok_source).find("Error"), std::string::npos);
    // Searches for the message anywhere in the dump, as a long run of valid tokens comes before
    // it.
    EXPECT_NE(dump(deep_source).find("Error(too many levels of indentation)"), std::string::npos);
}

TEST(Lexer, NamesAndKeywords) {
    // "match", "case", "type" and "_" come out as plain names, so telling their special uses apart
    // is left to whoever reads the tokens. "Truex" shows that a whole word is read before it is
    // compared with the keywords. In "a€b" the error replaces the name, while in "x\x01" the name
    // is delivered first and the error follows.
    const Case cases[] = {
        {"def match case type _ async await",
         "Def'def' Name'match' Name'case' Name'type' Name'_' Async'async' Await'await' Newline EndMarker"},
        {"True None False nonlocal Truex", "True'True' None'None' False'False' Nonlocal'nonlocal' Name'Truex' Newline EndMarker"},
        {"été = ℌ", "Name'été' Equal'=' Name'ℌ' Newline EndMarker"},
        {"a€b", "Error(invalid character '€' (U+20AC))"},
        {"x = 1\u00a0", "Name'x' Equal'=' Number'1' Error(invalid non-printable character U+00A0)"},
        {"x\x01", "Name'x' Error(invalid non-printable character U+0001)"},
        {"x $ y", "Name'x' Error(invalid syntax)"},
        {"a <> b", "Name'a' Error(invalid syntax)"},
    };
    check_dumps(std::begin(cases), std::end(cases), kinds);

    // The rendered strings do not show flags, so they are read from the tokens directly.
    Lexer lexer("é = a");
    const Token first = lexer.next();
    EXPECT_EQ(first.flags, token_flags::NON_ASCII_NAME);
    // Skips the "=", so that the next token is the ASCII name, which must carry no flag.
    lexer.next();
    EXPECT_EQ(lexer.next().flags, 0);
}

TEST(Lexer, Operators) {
    // The longest operator wins: "**=" is one token, not "**" and "=". Three dots make an
    // Ellipsis, but the two in "b..c" stay two Dots.
    const Case cases[] = {
        {"a->b:=c**=d//=e>>=f<<=g...h!=i",
         "Name'a' RightArrow'->' Name'b' ColonEqual':=' Name'c' DoubleStarEqual'**=' Name'd' DoubleSlashEqual'//=' "
         "Name'e' RightShiftEqual'>>=' Name'f' LeftShiftEqual'<<=' Name'g' Ellipsis'...' Name'h' NotEqual'!=' Name'i' "
         "Newline EndMarker"},
        {"a.b..c @ d @= e ~f ^ g", "Name'a' Dot'.' Name'b' Dot'.' Dot'.' Name'c' At'@' Name'd' AtEqual'@=' Name'e' "
                                   "Tilde'~' Name'f' CircumFlex'^' Name'g' Newline EndMarker"},
    };
    check_dumps(std::begin(cases), std::end(cases), kinds);
}

// A malformed literal gives the error alone, without a Number for its valid beginning: "0b12" does
// not yield "0b1" first. An underscore must stand singly between digits or right after a base
// prefix, so "0x_FF" passes while "1__0" and "1_" fail.
TEST(Lexer, Numbers) {
    // "0x1for" splits late because "f" is a hexadecimal digit: the number takes "0x1f" and leaves
    // "or". In "1else" the "e" could start an exponent, but no digits follow and "else" is a
    // keyword, so the number ends at 1; "1e" has no such way out. Leading zeros are accepted when
    // the value is all zeros or a float, as in "00" and "09.5", but not in "012".
    const Case cases[] = {
        {"0 00 0_0 1_000 0x_FF 0o17 0b1_0 1.5 .5 5. 1e10 1E-5 1_0.0_1e+1_0 3j 1.5J 0e0 09.5 0j",
         "Number'0' Number'00' Number'0_0' Number'1_000' Number'0x_FF' Number'0o17' Number'0b1_0' Number'1.5' "
         "Number'.5' Number'5.' Number'1e10' Number'1E-5' Number'1_0.0_1e+1_0' Number'3j' Number'1.5J' Number'0e0' "
         "Number'09.5' Number'0j' Newline EndMarker"},
        // A keyword that may follow a number may be glued to it.
        {"1if x else 2", "Number'1' If'if' Name'x' Else'else' Number'2' Newline EndMarker"},
        {"0x1for", "Number'0x1f' Or'or' Newline EndMarker"},
        {"1else", "Number'1' Else'else' Newline EndMarker"},
        {"1.real", "Error(invalid decimal literal)"},
        {"1 .real", "Number'1' Dot'.' Name'real' Newline EndMarker"},
        {"1__0", "Error(invalid decimal literal)"},
        {"1_", "Error(invalid decimal literal)"},
        {"1._5", "Error(invalid decimal literal)"},
        {"1e", "Error(invalid decimal literal)"},
        {"1e+", "Error(invalid decimal literal)"},
        {"1abc", "Error(invalid decimal literal)"},
        {"0x", "Error(invalid hexadecimal literal)"},
        {"0xg", "Error(invalid hexadecimal literal)"},
        {"0x1g", "Error(invalid hexadecimal literal)"},
        {"0o8", "Error(invalid digit '8' in octal literal)"},
        {"0o1_9", "Error(invalid digit '9' in octal literal)"},
        {"0b12", "Error(invalid digit '2' in binary literal)"},
        {"0b", "Error(invalid binary literal)"},
        {"3jx", "Error(invalid imaginary literal)"},
        {"012", "Error(leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers)"},
    };
    check_dumps(std::begin(cases), std::end(cases), kinds);
}

TEST(Lexer, Strings) {
    const Case cases[] = {
        {R"('a' "b" '' '''c'd''' """e
""")",
         R"(String''a'' String'"b"' String'''' String''''c'd'''' String'"""e
"""' Newline EndMarker)"},
        {R"(b'x' Rb'x' bR'x' u'x' U'x' rB"x" BR'x')",
         R"(String'b'x'' String'Rb'x'' String'bR'x'' String'u'x'' String'U'x'' String'rB"x"' String'BR'x'' Newline EndMarker)"},
        // "ub" and "ur" are not prefixes: a name, then a string.
        {"ub'x' ur'x'", "Name'ub' String''x'' Name'ur' String''x'' Newline EndMarker"},
        {"'a\\'b' 'c\\\nd'", "String''a\\'b'' String''c\\\nd'' Newline EndMarker"},
        {"x = 'abc\ny = 2", "Name'x' Equal'=' Error(unterminated string literal (detected at line 1))"},
        {"x = '''abc\n\ny = 2\n", "Name'x' Equal'=' Error(unterminated triple-quoted string literal (detected at line 3))"},
        {"'abc\\", "Error(unterminated string literal (detected at line 1))"},
    };
    check_dumps(std::begin(cases), std::end(cases), kinds);
}

TEST(Lexer, FStrings) {
    // Literal text comes as FStringMiddle, and an empty stretch gives no token, so "{x}" at the
    // start puts LeftBrace right after FStringStart. A ":" at the field's own level switches back
    // to literal text, which makes "{x:=10}" a Colon and the text "=10" rather than a ":="
    // operator; inside "[1:2]" the colon is ordinary. The space in "{ {1: 2}[1] }" keeps the two
    // braces from being read as a doubled one. Nesting stops at the fourth field: a, b and c open,
    // and the brace before d is the error.
    const Case cases[] = {
        {"f'a{b!r:>{w}}c'",
         "FStringStart'f'' FStringMiddle'a' LeftBrace'{' Name'b' Exclamation'!' Name'r' Colon':' FStringMiddle'>' "
         "LeftBrace'{' Name'w' RightBrace'}' RightBrace'}' FStringMiddle'c' FStringEnd''' Newline EndMarker"},
        // Doubled braces stay in the literal text.
        {"f'{{x}}'", "FStringStart'f'' FStringMiddle'{{x}}' FStringEnd''' Newline EndMarker"},
        // The same quote nests inside a field; nested f-strings have their own modes.
        {R"(f"{f"{x}"}")", R"(FStringStart'f"' LeftBrace'{' FStringStart'f"' LeftBrace'{' Name'x' RightBrace'}' )"
                           R"(FStringEnd'"' RightBrace'}' FStringEnd'"' Newline EndMarker)"},
        {R"(f'{"a"}')", R"(FStringStart'f'' LeftBrace'{' String'"a"' RightBrace'}' FStringEnd''' Newline EndMarker)"},
        // Debugging '=', "!=" as an operator, ':' only at the field's own level.
        {"f'{x=}'", "FStringStart'f'' LeftBrace'{' Name'x' Equal'=' RightBrace'}' FStringEnd''' Newline EndMarker"},
        {"f'{a!=b}'", "FStringStart'f'' LeftBrace'{' Name'a' NotEqual'!=' Name'b' RightBrace'}' FStringEnd''' Newline "
                      "EndMarker"},
        {"f'{x:=10}'", "FStringStart'f'' LeftBrace'{' Name'x' Colon':' FStringMiddle'=10' RightBrace'}' FStringEnd''' "
                       "Newline EndMarker"},
        {"f'{a[1:2]}'", "FStringStart'f'' LeftBrace'{' Name'a' LeftBracket'[' Number'1' Colon':' Number'2' "
                        "RightBracket']' RightBrace'}' FStringEnd''' Newline EndMarker"},
        {"f'{x:}'", "FStringStart'f'' LeftBrace'{' Name'x' Colon':' RightBrace'}' FStringEnd''' Newline EndMarker"},
        {"f'{ {1: 2}[1] }'", "FStringStart'f'' LeftBrace'{' LeftBrace'{' Number'1' Colon':' Number'2' RightBrace'}' "
                             "LeftBracket'[' Number'1' RightBracket']' RightBrace'}' FStringEnd''' Newline EndMarker"},
        // Escapes: an escaped quote, a named character, raw text keeping its backslash.
        {R"(f'\'{x}\N{BULLET}')", R"(FStringStart'f'' FStringMiddle'\'' LeftBrace'{' Name'x' RightBrace'}' )"
                                  R"(FStringMiddle'\N{BULLET}' FStringEnd''' Newline EndMarker)"},
        {R"(rf'\{x}')", R"(FStringStart'rf'' FStringMiddle'\' LeftBrace'{' Name'x' RightBrace'}' FStringEnd''' Newline )"
                        "EndMarker"},
        // Triple-quoted: fields over several lines, with comments.
        {"f'''a\n{x # c\n + 1}\n'''", "FStringStart'f'''' FStringMiddle'a\n' LeftBrace'{' Name'x' Plus'+' Number'1' "
                                      "RightBrace'}' FStringMiddle'\n' FStringEnd''''' Newline EndMarker"},
        {"F'x' fR'y' Rf'z'", "FStringStart'F'' FStringMiddle'x' FStringEnd''' FStringStart'fR'' FStringMiddle'y' "
                             "FStringEnd''' FStringStart'Rf'' FStringMiddle'z' FStringEnd''' Newline EndMarker"},
        {"f'{x'", "FStringStart'f'' LeftBrace'{' Name'x' Error(f-string: expecting '}')"},
        {"f'a}'", "FStringStart'f'' FStringMiddle'a' Error(f-string: single '}' is not allowed)"},
        {"f'{x)}'", "FStringStart'f'' LeftBrace'{' Name'x' Error(f-string: unmatched ')')"},
        {"f'abc", "FStringStart'f'' Error(unterminated f-string literal (detected at line 1))"},
        {"f'''abc\n", "FStringStart'f'''' Error(unterminated triple-quoted f-string literal (detected at line 1))"},
        {"f'{x:a\n}'", "FStringStart'f'' LeftBrace'{' Name'x' Colon':' "
                       "Error(f-string: newlines are not allowed in format specifiers for single quoted f-strings)"},
        {"f'{a:{b:{c:{d}}}}'", "FStringStart'f'' LeftBrace'{' Name'a' Colon':' LeftBrace'{' Name'b' Colon':' "
                               "LeftBrace'{' Name'c' Colon':' Error(f-string: expressions nested too deeply)"},
    };
    check_dumps(std::begin(cases), std::end(cases), kinds);
}

TEST(Lexer, Brackets) {
    // Errors about a wrong closer point at the closer, but an unclosed bracket is reported where
    // it was opened: "[" at 4, although the text ends at 9. The message adds the opener's line
    // when the two brackets stand on different lines.
    const Case cases[] = {
        {"(]", "LeftParen 0..1 Error(closing parenthesis ']' does not match opening parenthesis '(')@1"},
        {"(\n]", "LeftParen 0..1 Error(closing parenthesis ']' does not match opening parenthesis '(' on line 1)@2"},
        {"x)", "Name 0..1 Error(unmatched ')')@1"},
        {"x = [1,\n2", "Name 0..1 Equal 2..3 LeftBracket 4..5 Number 5..6 Comma 6..7 Number 8..9 "
                       "Error('[' was never closed)@4"},
    };
    check_dumps(std::begin(cases), std::end(cases), dump);

    // Exactly the permitted depth must pass, so this pins the limit from below and the next check
    // from above.
    const std::string ok_source = std::string(MAX_BRACKET_DEPTH, '(') + std::string(MAX_BRACKET_DEPTH, ')');
    EXPECT_EQ(dump(ok_source).find("Error"), std::string::npos);
    const std::string deep_dump = dump(std::string(10000, '('));
    // Each parenthesis is one byte, so the first one beyond the limit sits at the offset equal to
    // the limit: with a limit of 3, offsets 0 to 2 pass and 3 fails.
    EXPECT_EQ(deep_dump.substr(deep_dump.find("Error")),
              "Error(too many nested parentheses)@" + std::to_string(MAX_BRACKET_DEPTH));
}

TEST(Lexer, TextErrors) {
    // The null byte needs an explicit length, as a view made from the bare literal would stop
    // before it. That row and the invalid UTF-8 row expect no tokens before the error, although "x
    // =" is valid: such bytes are reported ahead of the first token. The continuation errors come
    // only when the lexer reaches them, after the tokens in front.
    const Case cases[] = {
        {std::string_view("x = 1\0\n", 7), "Error(source code cannot contain null bytes)@5"},
        {"x = '\xff'\n", "Error('utf-8' codec can't decode byte 0xff in position 5)@5"},
        {"x = 1 \\ y", "Name 0..1 Equal 2..3 Number 4..5 Error(unexpected character after line continuation character)@7"},
        {"x = \\\n", "Name 0..1 Equal 2..3 Error(unexpected EOF while parsing)@6"},
    };
    check_dumps(std::begin(cases), std::end(cases), dump);
}

// A continuation that runs into the end of the text is an error, except after a final
// "\r\n", where CPython reads one more empty line.
TEST(Lexer, ContinuationAtTheEnd) {
    // The extra empty line is blank and adds no tokens of its own: "\\\r\n" alone gives just the
    // end marker, while after "x = 1" the open logical line still gets its Newline. In the failing
    // block example the error comes before any Dedent, so open blocks are not closed first.
    const Case cases[] = {
        {"x = 1\\\r\n", "Name'x' Equal'=' Number'1' Newline EndMarker"},
        {"if a:\n    x\n\\\r\n", "If'if' Name'a' Colon':' Newline Indent Name'x' Newline Dedent EndMarker"},
        {"\\\r\n", "EndMarker"},
        {"x = 1\\\n", "Name'x' Equal'=' Number'1' Error(unexpected EOF while parsing)"},
        {"x = 1\\\r", "Name'x' Equal'=' Number'1' Error(unexpected EOF while parsing)"},
        {"if a:\n    x\n\\\n", "If'if' Name'a' Colon':' Newline Indent Name'x' Newline Error(unexpected EOF while parsing)"},
    };
    check_dumps(std::begin(cases), std::end(cases), kinds);
}

// Both final states are sticky, so a caller may ask for another token after the end or after an
// error and gets the same kind again.
TEST(Lexer, EndAndErrorRepeat) {
    Lexer ended("x");
    // The condition does the work: it reads past the name and the Newline and stops once the end
    // marker has been taken.
    while (ended.next().kind != TokenKind::EndMarker) {
    }
    EXPECT_EQ(ended.next().kind, TokenKind::EndMarker);
    EXPECT_FALSE(ended.error().has_value());

    Lexer failed("x)");
    // Takes the name "x", so that the next call meets the unmatched bracket.
    failed.next();
    EXPECT_EQ(failed.next().kind, TokenKind::Error);
    EXPECT_EQ(failed.next().kind, TokenKind::Error);
    // Stops the test if no error is stored, since the line below dereferences it. The message must
    // still be the first one after the repeated call.
    ASSERT_TRUE(failed.error().has_value());
    EXPECT_EQ(failed.error()->message, "unmatched ')'");
}
}  // namespace
}  // namespace vestigo::py

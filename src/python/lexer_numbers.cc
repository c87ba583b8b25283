// Number literals, checked the way CPython's tokenizer checks them: underscores only
// between digits, no leading zeros on non-zero decimal integers, and no letters or digits
// glued to the end (except the keywords that may follow a number, as in "1if x else y").

#include <string>

#include "python/lexer_state.h"

namespace vestigo::py {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_name_char(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || is_digit(c) || c >= 0x80;
}

// A reading cursor with CPython's tokenizer primitives: next() returns kEof at the end
// without moving, back() undoes one next().
constexpr int kEnd = -1;

struct NumberCursor {
    std::string_view src;
    std::uint32_t cur;

    int at(std::uint32_t offset) const {
        return offset < src.size() ? static_cast<unsigned char>(src[offset]) : kEnd;
    }
    int next() {
        const int c = at(cur);
        if (c != kEnd) ++cur;
        return c;
    }
    void back(int c) {
        if (c != kEnd) --cur;
    }
    // Whether `word` follows and is not itself followed by a name character.
    bool looking_at(const char* word) const {
        std::uint32_t p = cur;
        for (; *word; ++word, ++p) {
            if (at(p) != static_cast<unsigned char>(*word)) return false;
        }
        return !is_name_char(at(p));
    }
};

}  // namespace

Token Lexer::State::lex_number() {
    const std::uint32_t start = pos;
    NumberCursor t{src, pos};
    std::string error_message;
    std::uint32_t error_at = 0;

    auto error = [&](std::string message) {
        error_message = std::move(message);
        error_at = t.cur;
        return false;
    };
    // Reads the rest of a run of decimal digits, single underscores allowed between them.
    // Returns the first character after it, or kEof - 1 on error.
    constexpr int kFailed = kEof - 1;
    auto decimal_tail = [&]() -> int {
        int c;
        for (;;) {
            do {
                c = t.next();
            } while (is_digit(c));
            if (c != '_') break;
            c = t.next();
            if (!is_digit(c)) {
                t.back(c);
                error("invalid decimal literal");
                return kFailed;
            }
        }
        return c;
    };
    // Rejects a letter or digit directly after a number; a following keyword that may
    // legally come after a number ("and", "else", "for", "if", "in", "is", "not", "or")
    // is accepted, as CPython does with only a warning.
    auto verify_end = [&](int c, const char* kind) -> bool {
        bool keyword = false;
        if (c == 'a') {
            keyword = t.looking_at("nd");
        } else if (c == 'e') {
            keyword = t.looking_at("lse");
        } else if (c == 'f') {
            keyword = t.looking_at("or");
        } else if (c == 'i') {
            const int c2 = at(t.cur);
            keyword = c2 == 'f' || c2 == 'n' || c2 == 's';
        } else if (c == 'o') {
            keyword = t.looking_at("r");
        } else if (c == 'n') {
            keyword = t.looking_at("ot");
        }
        if (keyword) return true;
        if (c < 0x80 && c != kEof && is_name_char(c)) {
            t.back(c);
            return error(std::string("invalid ") + kind + " literal");
        }
        return true;
    };

    auto finish = [&](bool ok) -> Token {
        if (!ok) return fail(error_message, error_at);
        pos = t.cur;
        return make(TokenKind::Number, start, pos);
    };

    int c = t.next();
    bool fraction = false, exponent = false, imaginary = false;
    if (c == '.') {
        c = t.next();
        fraction = true;
    } else if (c == '0') {
        c = t.next();
        if (c == 'x' || c == 'X') {
            c = t.next();
            do {
                if (c == '_') c = t.next();
                if (!is_hex_digit(c)) {
                    t.back(c);
                    return finish(error("invalid hexadecimal literal"));
                }
                do {
                    c = t.next();
                } while (is_hex_digit(c));
            } while (c == '_');
            const bool ok = verify_end(c, "hexadecimal");
            if (ok) t.back(c);
            return finish(ok);
        }
        if (c == 'o' || c == 'O' || c == 'b' || c == 'B') {
            const bool octal = c == 'o' || c == 'O';
            const char* kind = octal ? "octal" : "binary";
            const int limit = octal ? '8' : '2';
            c = t.next();
            do {
                if (c == '_') c = t.next();
                if (c < '0' || c >= limit) {
                    if (is_digit(c)) {
                        return finish(error(std::string("invalid digit '") + static_cast<char>(c) + "' in " + kind +
                                            " literal"));
                    }
                    t.back(c);
                    return finish(error(std::string("invalid ") + kind + " literal"));
                }
                do {
                    c = t.next();
                } while (c >= '0' && c < limit);
            } while (c == '_');
            if (is_digit(c)) {
                return finish(
                    error(std::string("invalid digit '") + static_cast<char>(c) + "' in " + kind + " literal"));
            }
            const bool ok = verify_end(c, kind);
            if (ok) t.back(c);
            return finish(ok);
        }
        // "0", "00", "0_0", or a float or imaginary starting with zeros.
        bool nonzero = false;
        for (;;) {
            if (c == '_') {
                c = t.next();
                if (!is_digit(c)) {
                    t.back(c);
                    return finish(error("invalid decimal literal"));
                }
            }
            if (c != '0') break;
            c = t.next();
        }
        if (is_digit(c)) {
            nonzero = true;
            c = decimal_tail();
            if (c == kFailed) return finish(false);
        }
        if (c == '.') {
            c = t.next();
            fraction = true;
        } else if (c == 'e' || c == 'E') {
            exponent = true;
        } else if (c == 'j' || c == 'J') {
            imaginary = true;
        } else if (nonzero) {
            error_message =
                "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers";
            error_at = start;
            return finish(false);
        } else {
            const bool ok = verify_end(c, "decimal");
            if (ok) t.back(c);
            return finish(ok);
        }
    } else {
        c = decimal_tail();
        if (c == kFailed) return finish(false);
        if (c == '.') {
            c = t.next();
            fraction = true;
        } else if (c == 'e' || c == 'E') {
            exponent = true;
        } else if (c == 'j' || c == 'J') {
            imaginary = true;
        }
    }

    if (fraction) {
        if (is_digit(c)) {
            c = decimal_tail();
            if (c == kFailed) return finish(false);
        }
        if (c == 'e' || c == 'E') exponent = true;
        if (c == 'j' || c == 'J') imaginary = true;
    }
    if (exponent) {
        const int e = c;
        c = t.next();
        if (c == '+' || c == '-') {
            c = t.next();
            if (!is_digit(c)) {
                t.back(c);
                return finish(error("invalid decimal literal"));
            }
        } else if (!is_digit(c)) {
            // Not an exponent after all: the number ends before the 'e' ("1else").
            t.back(c);
            if (!verify_end(e, "decimal")) return finish(false);
            t.back(e);
            return finish(true);
        }
        c = decimal_tail();
        if (c == kFailed) return finish(false);
        if (c == 'j' || c == 'J') imaginary = true;
    }
    if (imaginary) {
        c = t.next();
        const bool ok = verify_end(c, "imaginary");
        if (ok) t.back(c);
        return finish(ok);
    }
    const bool ok = verify_end(c, "decimal");
    if (ok) t.back(c);
    return finish(ok);
}

}  // namespace vestigo::py

/*
 * Checks, decodes and encodes UTF-8, and answers character-class questions from ICU's property
 * data. Decoding does not test for well-formed input, so text should go through find_invalid_utf8
 * first; each decode_utf8 call then moves the caller's position past one sequence. The functions
 * share no state.
 */
#include "python/unicode_chars.h"

#include <cstring>

#include <unicode/uchar.h>

namespace vestigo::py {

std::optional<std::uint32_t> find_invalid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Skip ASCII eight bytes at a time: most source text is ASCII.
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            // A set top bit in any of the eight bytes means non-ASCII, whatever the byte order.
            // `i` stays at the start of the word, so the byte-wise steps below find the exact
            // position.
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        // The word loop may have used up the text exactly, as with 16 ASCII bytes; bytes[i] would
        // then lie past the end.
        if (i >= size) break;
        const unsigned char b0 = bytes[i];
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        // C0 and C1 could only start overlong forms, so they end in the error return, as do stray
        // continuation bytes and F5 upwards.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            if (b0 == 0xE0) low = 0xA0;   // overlong
            if (b0 == 0xED) high = 0x9F;  // surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            if (b0 == 0xF0) low = 0x90;   // overlong
            if (b0 == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return static_cast<std::uint32_t>(i);
        }
        // Must precede the reads of the following bytes. Errors report the lead byte's offset, not
        // that of the byte that broke the sequence.
        if (i + length > size) return static_cast<std::uint32_t>(i);
        if (bytes[i + 1] < low || bytes[i + 1] > high) return static_cast<std::uint32_t>(i);
        for (std::size_t k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return static_cast<std::uint32_t>(i);
        }
        i += length;
    }
    return std::nullopt;
}

// `pos` must be below text.size(). E2 82 AC gives 0x2 << 12 | 0x02 << 6 | 0x2C = U+20AC. A
// sequence cut off by the end fails its own bounds test and the stricter ones after it, so it
// reaches the last branch.
char32_t decode_utf8(std::string_view text, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    auto cont = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + k]) & 0x3F); };
    char32_t cp;
    if (b0 < 0x80) {
        cp = b0;
        pos += 1;
    } else if (b0 < 0xE0 && pos + 1 < text.size()) {
        cp = (static_cast<char32_t>(b0 & 0x1F) << 6) | cont(1);
        pos += 2;
    } else if (b0 < 0xF0 && pos + 2 < text.size()) {
        cp = (static_cast<char32_t>(b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2);
        pos += 3;
    } else if (pos + 3 < text.size()) {
        cp = (static_cast<char32_t>(b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
        pos += 4;
    } else {
        // Truncated sequence: callers validate first, so this only guards the bounds.
        cp = 0xFFFD;
        pos = text.size();
    }
    return cp;
}

// U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_xid_start(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_START); }

bool is_xid_continue(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_CONTINUE); }

bool is_printable(char32_t cp) {
    // The ASCII space is itself a U_SPACE_SEPARATOR, so it has to be answered before the switch.
    if (cp == ' ') return true;
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return false;
        default:
            return true;
    }
}

}  // namespace vestigo::py

#include "python/line_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vestigo::py {
namespace {

TEST(LineTable, PositionsAcrossLineEndsAndCharacters) {
    struct Case {
        std::string_view source;
        std::uint32_t offset;
        Position expected;
    };
    const Case cases[] = {
        {"", 0, {0, 0}},
        {"ab\ncd", 1, {0, 1}},
        {"ab\ncd", 2, {0, 2}},   // the line break itself belongs to its line
        {"ab\ncd", 3, {1, 0}},
        {"ab\r\ncd", 3, {0, 3}},  // between "\r" and "\n": still line 0
        {"ab\r\ncd", 4, {1, 0}},
        {"ab\rcd\r", 3, {1, 0}},  // a lone "\r" ends a line
        {"ab\rcd\r", 6, {2, 0}},
        {"a\n\n\nb", 4, {3, 0}},
        // Characters count scalar values: "é" is 2 bytes, "😀" 4.
        {"x = \xC3\xA9\xF0\x9F\x98\x80y", 10, {0, 6}},
        {"\xC3\xA9\n\xF0\x9F\x98\x80y", 7, {1, 1}},
        // Longer lines, with characters across the eight-byte words the count runs in.
        {"abcdefg\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC" "bbbbbbbbbbbb\xF0\x9F\x98\x80z", 10, {0, 8}},
        {"abcdefg\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC" "bbbbbbbbbbbb\xF0\x9F\x98\x80z", 33, {0, 24}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9tail", 22, {0, 11}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9tail", 28, {0, 16}},
        {"line one\nxxxxxx\xE2\x82\xACyyyyyyyy\xF0\x9F\x98\x80\xC3\xA9zzzzzzzzzzzzzzz", 34, {1, 19}},
        {"line one\nxxxxxx\xE2\x82\xACyyyyyyyy\xF0\x9F\x98\x80\xC3\xA9zzzzzzzzzzzzzzz", 47, {1, 32}},
        // A byte-order mark on line 0 is not counted.
        {"\xEF\xBB\xBFxy\nz", 4, {0, 1}},
        {"\xEF\xBB\xBFxy\nz", 3, {0, 0}},
        {"\xEF\xBB\xBFxy\nz", 6, {1, 0}},
        // Offsets past the end are clamped.
        {"ab\ncd", 99, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.source << "\" @" << c.offset);
        const Position got = LineTable(c.source).position(c.offset);
        EXPECT_EQ(got.line, c.expected.line);
        EXPECT_EQ(got.character, c.expected.character);
    }
}

// Characters are counted a word at a time, the last few bytes from one more word loaded
// inside the text: every offset of every short text, where that word must start or end at
// the text's edge (the sanitizer build checks no byte outside it is read).
TEST(LineTable, CountsCharactersOfEveryRangeOfShortTexts) {
    const std::string whole = "a\xC3\xA9\n\xE2\x82\xAC\xC3\xA9" "bcd\xE2\x82\xAC\nxyz\xC3\xA9w";
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        // A heap block of exactly the text, so that a read past it is one past the block.
        const auto text = std::make_unique<char[]>(size);
        std::memcpy(text.get(), whole.data(), size);
        const std::string_view view(text.get(), size);
        const LineTable table(view);
        for (std::uint32_t offset = 0; offset <= size; ++offset) {
            std::uint32_t line = 0;
            std::uint32_t character = 0;
            for (std::uint32_t i = 0; i < offset; ++i) {
                if (view[i] == '\n') {
                    ++line;
                    character = 0;
                } else if ((static_cast<unsigned char>(view[i]) & 0xC0) != 0x80) {
                    ++character;
                }
            }
            EXPECT_EQ(table.position(offset), (Position{line, character})) << "offset " << offset << " of " << size;
        }
    }
}

// Lines far longer than a line of code, as generated or minified code has: every offset,
// near block boundaries and far from the line's start, against a count made byte by byte,
// with and without a byte-order mark and with every kind of line end.
TEST(LineTable, PositionsOnVeryLongLines) {
    std::string body;
    for (int i = 0; i < 3000; ++i) body += (i % 7 == 0) ? "\xC3\xA9" : (i % 11 == 0) ? "\xF0\x9F\x98\x80" : "ab";
    for (const std::string_view prefix : {"", "\xEF\xBB\xBF"}) {
        const std::string text = std::string(prefix) + body + "\n" + "x\r\n" + body + body + "\r" + body;
        const LineTable table(text);
        std::uint32_t line = 0;
        std::uint32_t character = 0;
        for (std::uint32_t offset = 0; offset <= text.size(); ++offset) {
            if (offset > 0) {
                const char c = text[offset - 1];
                const bool crlf_middle = c == '\r' && offset < text.size() && text[offset] == '\n';
                if (c == '\n' || (c == '\r' && !crlf_middle)) {
                    ++line;
                    character = 0;
                } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && !(offset <= prefix.size())) {
                    ++character;
                }
            }
            const Position got = table.position(offset);
            ASSERT_EQ(got, (Position{line, character})) << "offset " << offset << " after " << prefix.size();
            ASSERT_EQ(table.position(offset, line), got) << "offset " << offset;
        }
        EXPECT_EQ(line, 3u);
    }
}

TEST(LineTable, SearchFromANearbyLineGivesTheSameAnswer) {
    // Every offset (and some past the end) from every starting line, the lines before the
    // offset's and after it included.
    const std::string_view source = "\xEF\xBB\xBF" "a\nbb\r\n\n\xC3\xA9\rccc\n\n\n\nd\n" "eeeeeeeeeeee\r\nf";
    const LineTable table(source);
    for (std::uint32_t offset = 0; offset <= source.size() + 2; ++offset) {
        const Position expected = table.position(offset);
        for (std::uint32_t near = 0; near <= table.line_count() + 1; ++near) {
            const Position got = table.position(offset, near);
            ASSERT_EQ(got.line, expected.line) << offset << " from " << near;
            ASSERT_EQ(got.character, expected.character) << offset << " from " << near;
        }
    }
}

TEST(LineTable, LineStarts) {
    const LineTable table("a\r\nb\rc\n");
    ASSERT_EQ(table.line_count(), 4u);
    EXPECT_EQ(table.line_start(1), 3u);
    EXPECT_EQ(table.line_start(2), 5u);
    EXPECT_EQ(table.line_start(3), 7u);

    // Text without any "\r" takes a faster scan; its lines must come out the same.
    const LineTable plain("ab\n\ncd\nef");
    ASSERT_EQ(plain.line_count(), 4u);
    EXPECT_EQ(plain.line_start(1), 3u);
    EXPECT_EQ(plain.line_start(2), 4u);
    EXPECT_EQ(plain.line_start(3), 7u);
    EXPECT_EQ(LineTable("x\n").line_count(), 2u);
}

// Every line start, the slow way: the table's scans work on blocks of bytes and must give
// the same answer wherever the line ends fall against the blocks' bounds.
std::vector<std::uint32_t> line_starts_by_bytes(std::string_view text) {
    std::vector<std::uint32_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\n' || text[i] == '\r') starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
    return starts;
}

TEST(LineTable, LineStartsWhereverTheLineEndsFall) {
    std::vector<std::string> texts;
    // Nothing but line ends: far more lines than the table reserves for a text this short.
    for (const std::size_t n : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 128, 1000}) texts.emplace_back(n, '\n');
    // Lines of every length from 0 to 40 bytes, with "\n" endings only.
    std::string mixed;
    for (int length = 0; length <= 40; ++length) mixed += std::string(static_cast<std::size_t>(length), 'x') + "\n";
    texts.push_back(mixed);
    // The same with one "\r\n" or lone "\r" put in at every place, so that the first "\r"
    // falls at each byte of a block and "\r\n" straddles a block's end.
    for (std::size_t at = 0; at < 140; ++at) {
        std::string crlf = mixed;
        crlf.insert(at, "\r\n");
        texts.push_back(crlf);
        std::string cr = mixed;
        cr.insert(at, "\r");
        texts.push_back(cr);
    }
    for (const std::string& text : texts) {
        const std::vector<std::uint32_t> expected = line_starts_by_bytes(text);
        const LineTable table(text);
        ASSERT_EQ(table.line_count(), expected.size()) << testing::PrintToString(text);
        for (std::uint32_t line = 0; line < expected.size(); ++line) {
            ASSERT_EQ(table.line_start(line), expected[line]) << "line " << line << " of " << testing::PrintToString(text);
        }
        // Every scan, not only the one this processor picks (where it lacks one, that
        // case repeats the scan it falls back to).
        for (const LineScan scan : {LineScan::Bytes, LineScan::Sse2, LineScan::Avx2}) {
            ASSERT_EQ(line_starts(text, scan), expected)
                << "scan " << static_cast<int>(scan) << " of " << testing::PrintToString(text);
        }
    }
}

}  // namespace
}  // namespace vestigo::py

/*
 * Tests JSON output from the bottom up: escaping of one string, the JsonValue tree, the JsonWriter
 * that emits tokens in call order, and the documents and streams that put text into a file. The
 * tree sorts its keys by bytes while the writer keeps the order of its calls, and both use the
 * same layout of two spaces a level with empty containers closed at once. Expected texts are
 * written out or built by hand, and nlohmann's parser serves as a second judge in several tests.
 */
#include "report/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

namespace vestigo {
namespace {

TEST(JsonString, EscapesOnlyQuoteBackslashAndControlCharacters) {
    struct Case {
        // A std::string and not a char pointer, because one input has a zero byte in its middle; a
        // pointer would end that text after the a.
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dir\\x.py", R"("C:\\dir\\x.py")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\x1b[0m\x1f\x01", R"("\u001b[0m\u001f\u0001")"},
        // Slash, DEL and non-ASCII characters are written as they are.
        {"a/b\x7f", "\"a/b\x7f\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\x8D", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\x8D\""},
        // Bytes that are not UTF-8 become U+FFFD, one per byte, so the document parses.
        {"x\xFFy", "\"x\xEF\xBF\xBDy\""},
        {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                // truncated sequence
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                // overlong '/'
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate half
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // > U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // append_json_string adds to what is already there, so each case needs its own empty
        // string.
        std::string out;
        append_json_string(out, c.input);
        EXPECT_EQ(out, c.expected);
    }
}

// Plain runs are measured a word at a time: a byte that needs attention is still found at
// every place within and across the eight-byte words of a longer text.
TEST(JsonString, FindsTheOneSpecialByteAtEveryPlaceOfALongText) {
    // Space, DEL and the two-byte letter must come out unchanged: they catch a scan that stops at
    // too much, as the others catch one that stops at too little. Space (0x20) is the direct
    // neighbour of 0x1f, the last control character. The zero byte is built by count, since a
    // literal "\0" would give an empty string.
    const struct {
        std::string byte;
        std::string written;
    } specials[] = {{"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x01", "\\u0001"}, {std::string(1, '\0'), "\\u0000"},
                    {"\x1f", "\\u001f"}, {"\xC3\xA9", "\xC3\xA9"}, {"\xFF", "\xEF\xBF\xBD"}, {" ", " "}, {"\x7f", "\x7f"}};
    for (const auto& special : specials) {
        // With 19 filler bytes, a one-byte special makes a text of 20: two full words and a tail
        // of four. The special thus stands at each place from first to last, and at 7 the two-byte
        // letter lies across the border between the first two words.
        for (std::size_t at = 0; at < 20; ++at) {
            SCOPED_TRACE(special.written + " at " + std::to_string(at));
            const std::string before(at, 'a');
            const std::string after(19 - at, 'z');
            std::string out;
            append_json_string(out, before + special.byte + after);
            EXPECT_EQ(out, "\"" + before + special.written + after + "\"");
        }
    }
}

TEST(JsonString, EveryControlCharacterRoundTripsThroughAJsonParser) {
    std::string all;
    // Starts at 0, so the text begins with a zero byte, and ends at 0x1f.
    for (int c = 0; c < 0x20; ++c) all += static_cast<char>(c);
    all += "\"\\/\x7f\xC3\xA9";
    std::string out;
    append_json_string(out, all);
    // The parser refuses raw control characters inside a string, so one left unescaped makes parse
    // throw instead of comparing unequal.
    EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), all);
}

TEST(JsonValue, WritesTheOneLayout) {
    JsonValue inner = JsonValue::array();
    inner.push(1u).push(JsonValue::array()).push(JsonValue::object());
    JsonValue doc = JsonValue::object();
    // The filled array is handed over here and not used again.
    doc.set("list", std::move(inner));
    doc.set("empty_list", JsonValue::array());
    doc.set("empty_object", JsonValue::object());
    doc.set("flag", false);
    doc.set("none", nullptr);
    // In C++ a string literal converts more readily to bool than to std::string, so the expected
    // "t" also pins that text is not stored as true.
    doc.set("text", "t");
    // The two ends of the 64-bit ranges: no single 64-bit integer type holds both, and a double
    // would round the larger one.
    doc.set("big", std::numeric_limits<std::uint64_t>::max());
    doc.set("negative", std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(json_text(doc),
              "{\n"
              "  \"big\": 18446744073709551615,\n"
              "  \"empty_list\": [],\n"
              "  \"empty_object\": {},\n"
              "  \"flag\": false,\n"
              "  \"list\": [\n"
              "    1,\n"
              "    [],\n"
              "    {}\n"
              "  ],\n"
              "  \"negative\": -9223372036854775808,\n"
              "  \"none\": null,\n"
              "  \"text\": \"t\"\n"
              "}");
    // At the top level an empty container or a lone scalar is written without any line feed.
    EXPECT_EQ(json_text(JsonValue::object()), "{}");
    EXPECT_EQ(json_text(JsonValue::array()), "[]");
    EXPECT_EQ(json_text(JsonValue(true)), "true");
}

TEST(JsonValue, ObjectKeysFollowByteOrderWhateverTheInsertionOrder) {
    JsonValue doc = JsonValue::object();
    // Bytes have to compare as unsigned. Where char is signed, a plain comparison would see 0xC3
    // as negative and put the non-ASCII key first.
    for (const char* key : {"b", "\xC3\xA9", "aa", "a", "B", "", "_", "a"}) doc.set(key, 0u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.members()) keys.push_back(key);
    // Upper case before '_' before lower case; a prefix before its extensions; non-ASCII
    // (lead byte >= 0x80) last. The repeated "a" replaced its first value.
    EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "_", "a", "aa", "b", "\xC3\xA9"}));
}

TEST(JsonValue, SetReplacesAnExistingKey) {
    JsonValue doc = JsonValue::object();
    doc.set("k", 1u);
    doc.set("k", "two");
    // One member means the second set replaced the first instead of adding to it, and the
    // replacement may change the type, here from number to text.
    ASSERT_EQ(doc.members().size(), 1u);
    // An ASSERT, so that the test stops before the next line dereferences a null pointer.
    ASSERT_NE(doc.find("k"), nullptr);
    EXPECT_EQ(doc.find("k")->as_string(), "two");
    EXPECT_EQ(doc.find("missing"), nullptr);
}

TEST(JsonWriter, KeepsDeclaredKeyOrderAndNestsIndentation) {
    std::string out;
    JsonWriter writer(out);
    // The caller gives only keys and values; commas, line feeds and indentation come from the
    // writer. In an object each key is followed by exactly one value, which may be a whole
    // container.
    writer.begin_object();
    writer.key("zeta");
    writer.number(1);
    writer.key("alpha");
    writer.begin_array();
    writer.begin_object();
    writer.key("deep");
    writer.begin_array();
    writer.end_array();
    writer.end_object();
    writer.string("s");
    writer.end_array();
    writer.key("last");
    writer.boolean(true);
    writer.end_object();
    EXPECT_EQ(out,
              "{\n"
              "  \"zeta\": 1,\n"
              "  \"alpha\": [\n"
              "    {\n"
              "      \"deep\": []\n"
              "    },\n"
              "    \"s\"\n"
              "  ],\n"
              "  \"last\": true\n"
              "}");
}

TEST(JsonDocument, EndsWithOneLineFeedAndReportsWriteErrors) {
    JsonValue doc = JsonValue::object();
    doc.set("a", 1u);

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(write_json_document(doc, file).ok());
    // A stream that was written to must be repositioned before it is read, and the text is wanted
    // from its start.
    std::rewind(file);
    char buffer[64] = {};
    std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, n), "{\n  \"a\": 1\n}\n");

    // On Linux this device opens normally but fails each write with "no space left". A text this
    // short would fit in the stdio buffer, so the error surfaces only on a flush, and that has to
    // happen before write_json_document returns its status.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    Status status = write_json_document(doc, full);
    std::fclose(full);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().render(), "cannot write report: No space left on device");
}

TEST(JsonWriter, IndentsDeepNestingAndEscapesKeysLikeValues) {
    // Forty levels of objects under keys that need escaping, then a plain key and value,
    // built by hand in the layout: the indentation goes past the prepared run of spaces.
    constexpr int DEPTH = 40;
    std::string out;
    JsonWriter writer(out);
    std::string expected;
    for (int level = 0; level < DEPTH; ++level) {
        // The outermost object has no key. Below it the two names alternate: odd levels get the
        // tab, even ones the quote.
        if (level > 0) {
            writer.key(level % 2 == 0 ? "q\"uote" : "tab\t");
            expected += "\n" + std::string(2 * level, ' ') + (level % 2 == 0 ? R"("q\"uote": )" : R"("tab\t": )");
        }
        writer.begin_object();
        expected += "{";
    }
    writer.key("plain");
    writer.string("x");
    expected += "\n" + std::string(2 * DEPTH, ' ') + R"("plain": "x")";
    // Closes from the inside out, with the braces moving from 78 spaces back to none.
    for (int level = DEPTH - 1; level >= 0; --level) {
        writer.end_object();
        expected += "\n" + std::string(2 * level, ' ') + "}";
    }
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(nlohmann::json::accept(out));
}

// Reads back what a JsonStream wrote to a temporary file.
template <class Write>
std::string streamed(Write write) {
    // EXPECT and a return by hand, because ASSERT macros work only in functions that return void.
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    {
        // The inner block ends the stream's life before the file is rewound, read and closed.
        JsonStream stream(file);
        write(stream);
        EXPECT_TRUE(stream.finish().ok());
    }
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return text;
}

TEST(JsonStream, ArrayMadeInBlocksOnWorkersEqualsTheOneWrittenInPlace) {
    // Item counts around the block size, and the array nested below an object member, so
    // that commas, line feeds and indentation are checked where blocks meet.
    for (const std::size_t count : {0u, 1u, 255u, 256u, 257u, 513u, 1000u}) {
        SCOPED_TRACE(count);
        std::vector<std::uint64_t> items(count);
        // The values run from one digit to seven, so the items, and with them the blocks, differ
        // in length.
        for (std::size_t i = 0; i < count; ++i) items[i] = i * 7919;
        // Touches nothing but its two arguments, so several workers can run it at the same time,
        // each with its own writer.
        const auto write_item = [](JsonWriter& writer, std::uint64_t item) {
            writer.begin_object();
            writer.key("n");
            writer.number(item);
            writer.key("s");
            writer.string(std::to_string(item));
            writer.end_object();
        };
        // Builds the same document either way; threads counts only for the parallel form.
        const auto document = [&](bool parallel, unsigned threads) {
            return streamed([&](JsonStream& stream) {
                JsonWriter& writer = stream.writer();
                writer.begin_object();
                writer.key("items");
                if (parallel) {
                    EXPECT_TRUE(stream.parallel_array(items, write_item, threads));
                } else {
                    EXPECT_TRUE(stream.array(items, write_item));
                }
                writer.key("after");
                writer.boolean(true);
                writer.end_object();
            });
        };
        const std::string expected = document(false, 0);
        // Checks the reference itself first: two equal but broken texts would otherwise pass.
        EXPECT_EQ(nlohmann::json::parse(expected)["items"].size(), count);
        EXPECT_EQ(document(true, 3), expected);
        EXPECT_EQ(document(true, 1), expected);
    }
}

}  // namespace
}  // namespace vestigo

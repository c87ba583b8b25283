#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vestigo {
namespace {

TEST(Utf8, ValidatesAndReplacesIllFormedSequences) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string input;
        bool valid;
        std::string lossy;
    };
    const Case cases[] = {
        {"", true, ""},
        {"plain ascii", true, "plain ascii"},
        {"\xEF\xBB\xBFx = 'é€😀'", true, "\xEF\xBB\xBFx = 'é€😀'"},
        {"a\xFF" "b", false, "a" + fffd + "b"},
        {"\xC0\xAF", false, fffd + fffd},          // overlong "/"
        {"\xED\xA0\x80", false, fffd + fffd + fffd},  // surrogate U+D800
        {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xE2\x82", false, fffd},                  // truncated, one maximal prefix
        {"\xE2\x82x", false, fffd + "x"},
        {"\xF0\x9F\x98", false, fffd},
        {"\x80\x80", false, fffd + fffd},           // lone continuation bytes
        // Runs of ASCII are checked eight bytes at a time: a bad byte at the end of, right
        // after, or inside such a run must still be seen.
        {"0123456\xFF", false, "0123456" + fffd},
        {"01234567\xFF", false, "01234567" + fffd},
        {"01234567abc\xE2\x82", false, "01234567abc" + fffd},
        {"0123456789abcdef\xC3\xA9", true, "0123456789abcdef\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(is_valid_utf8(c.input), c.valid);
        EXPECT_EQ(to_utf8_lossy(c.input), c.lossy);
    }
}

}  // namespace
}  // namespace vestigo

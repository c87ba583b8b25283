#include "fix/unparsed_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestigo {
namespace {

TEST(UnparsedNames, WholeWordsOnlyFromEveryFileFirstFileWins) {
    UnparsedNames names;
    // Latin-1 bytes, a Python 2 print statement, names in strings and comments, and a name
    // at the very end of the text with no byte after it.
    names.add_text("# -*- coding: latin-1 -*-\nprint \"caf\xe9\", helper(x)\n# see old_api\nobj.method\n",
                   "a.py");
    names.add_text("helper; other = getattr(m, 'by_string')\nlast_word", "b.py");
    const struct {
        const char* name;
        const char* file;  // null: not named
    } cases[] = {
        {"helper", "a.py"},   {"method", "a.py"},  {"old_api", "a.py"},   {"by_string", "b.py"},
        {"last_word", "b.py"}, {"other", "b.py"},  {"help", nullptr},     {"helper_x", nullptr},
        {"elper", nullptr},   {"obj.method", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::string* file = names.file_naming(c.name);
        if (c.file == nullptr) {
            EXPECT_EQ(file, nullptr) << c.name;
        } else {
            ASSERT_NE(file, nullptr) << c.name;
            EXPECT_EQ(*file, c.file) << c.name;
        }
    }
}

}  // namespace
}  // namespace vestigo

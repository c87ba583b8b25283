#include "fix/unparsed_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestigo {
namespace {

Finding finding(std::string name, std::string path, bool fixable = true) {
    Finding f;
    f.name = std::move(name);
    f.path = std::move(path);
    f.fixable = fixable;
    return f;
}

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

TEST(UnparsedNames, KeepsNamedFixableFindingsInOrderWithAMessageEach) {
    UnparsedNames names;
    names.add_text("from pkg import used_a, used_b\n", "broken.py");
    std::vector<Finding> findings = {
        finding("used_b", "pkg/m.py"),
        finding("free", "pkg/m.py"),
        finding("used_a", "pkg/n.py"),
        finding("used_a", "pkg/o.py", /*fixable=*/false),
    };
    const std::vector<std::string> messages = keep_names_of_unparsed_files(findings, names);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "pkg/m.py:used_b: kept, named in broken.py which failed to parse",
                            "pkg/n.py:used_a: kept, named in broken.py which failed to parse",
                        }));
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].name, "free");
    EXPECT_EQ(findings[1].path, "pkg/o.py");  // not fixable: left for the engine to drop silently
}

}  // namespace
}  // namespace vestigo

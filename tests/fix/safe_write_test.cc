/*
 * Checks which relative paths are accepted: dots within names and `.` segments pass, while empty,
 * absolute, drive, backslash and `..` paths fail.
 */
#include "fix/safe_write.h"

#include <gtest/gtest.h>

namespace vestigo {
namespace {

TEST(IsSafeRelativePath, RejectsEscapingAndMalformedPaths) {
    struct Case {
        std::string path;
        bool safe;
    };
    // The explicit length 9 keeps the NUL byte; without it the string would end at "pkg/a", an
    // accepted path.
    const Case cases[] = {
        {"a.py", true},
        {"pkg/a.py", true},
        {"./pkg/a.py", true},
        {"pkg/./a.py", true},
        {"a..b/c...py", true},
        {"", false},
        {"/etc/x.py", false},
        {"\\x.py", false},
        {"../outside.py", false},
        {"pkg/../../x.py", false},
        {"pkg\\..\\x.py", false},
        {"C:/x.py", false},
        {std::string("pkg/a\0.py", 9), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_safe_relative_path(c.path), c.safe);
    }
}

}  // namespace
}  // namespace vestigo

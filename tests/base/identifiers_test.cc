/*
 * Runs one table of texts through three name checks, so that each row shows where they differ. The
 * plain form has no dot, the dotted name needs at least one, and the path form also accepts a
 * single colon before an attribute.
 */
#include "base/identifiers.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vestigo {
namespace {

TEST(Identifiers, DottedNamesAndPaths) {
    struct Case {
        std::string_view text;
        // A bare "pkg" is plain but neither of the others, while "pkg.cli" is both a name and a
        // path. Empty parts and parts starting with a digit fail all three.
        bool plain;
        bool name;
        bool path;
    };
    const Case cases[] = {
        {"pkg", true, true, false},          {"pkg.cli", false, true, true},
        {"pkg.cli:main", false, false, true}, {"pkg:Cls.run", false, false, true},
        {"_p2.x_1", false, true, true},      {"", false, false, false},
        {".pkg", false, false, false},       {"pkg.", false, false, false},
        {"a..b", false, false, false},       {"a:b:c", false, false, false},
        {"2pkg", false, false, false},       {"pkg.2x", false, false, false},
        {"bin/tool.sh", false, false, false}, {"a b", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_plain_identifier(c.text), c.plain);
        EXPECT_EQ(is_dotted_name(c.text), c.name);
        EXPECT_EQ(is_dotted_path(c.text), c.path);
    }
}

}  // namespace
}  // namespace vestigo

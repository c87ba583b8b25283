#include "finding/finding.h"

#include <gtest/gtest.h>

#include <string>

namespace vestigo {
namespace {

TEST(FindingId, HashesPathKindQualnameAndSpan) {
    // Expected values computed independently: SHA-256 of the same byte layout, first 16
    // bytes in hex.
    EXPECT_EQ(finding_id("pkg/mod.py", DefinitionKind::Function, "pkg.mod.run", 10, 42),
              "9c52ef18efc726a98674f74378da901c");
    EXPECT_EQ(finding_id("pkg/mod.py", DefinitionKind::Method, "pkg.mod.A.run", 0x01020304, 0xA0B0C0D0),
              "bf6602927781f249c599358c8385d405");
    const std::string base = finding_id("a.py", DefinitionKind::Function, "a.f", 10, 20);
    EXPECT_EQ(base, finding_id("a.py", DefinitionKind::Function, "a.f", 10, 20));
    EXPECT_NE(base, finding_id("a.py", DefinitionKind::Function, "a.f", 11, 21));  // moved
    EXPECT_NE(base, finding_id("a.py", DefinitionKind::Function, "a.f", 10, 21));  // grew
    EXPECT_NE(base, finding_id("b.py", DefinitionKind::Function, "a.f", 10, 20));
    EXPECT_NE(base, finding_id("a.py", DefinitionKind::Method, "a.f", 10, 20));
    EXPECT_NE(base, finding_id("a.py", DefinitionKind::Function, "a.g", 10, 20));
    // The zero byte separates fields: moving text between path and qualname changes the id.
    EXPECT_NE(finding_id("ab", DefinitionKind::Function, "c", 0, 0),
              finding_id("a", DefinitionKind::Function, "bc", 0, 0));
}

}  // namespace
}  // namespace vestigo

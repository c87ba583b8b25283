/*
 * Checks that an error keeps its causes as a chain, newest context first, and that a result holds
 * either a value or such an error.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace vestigo {
namespace {

Result<int> parse_digit(char c) {
    // The explicit std::string matters: adding a char to a literal would move the pointer instead
    // of appending.
    if (c < '0' || c > '9') return Error(std::string("not a digit: ") + c);
    return c - '0';
}

TEST(Error, RendersChainOutermostFirst) {
    // Each wrap goes in front, so the original cause stays last in the chain.
    Error e = Error("permission denied").wrap("cannot read x.toml").wrap("loading settings");
    EXPECT_EQ(e.message(), "loading settings");
    EXPECT_EQ(e.render(), "loading settings: cannot read x.toml: permission denied");
    ASSERT_EQ(e.chain().size(), 3u);
    EXPECT_EQ(e.chain().back(), "permission denied");
}

TEST(Result, CarriesValueOrError) {
    Result<int> good = parse_digit('7');
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.value(), 7);
    Result<int> bad = parse_digit('x');
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().render(), "not a digit: x");
}

}  // namespace
}  // namespace vestigo

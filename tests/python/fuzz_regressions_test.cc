// Inputs the fuzzer once broke the front end with, kept so they never break it again.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/front_end_checks.h"
#include "python/parser.h"

namespace vestigo::py {
namespace {

TEST(FuzzRegressions, EveryKeptInputPassesTheFrontEndChecks) {
    const std::filesystem::path folder = std::filesystem::path(VESTIGO_SOURCE_DIR) / "tests/python/fuzz_regressions";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(check_front_end(text.str()), "");
        // The parser must come back with a tree or a syntax error, whatever the input.
        (void)parse_module(text.str());
        ++inputs;
    }
    EXPECT_GT(inputs, 0) << "no regression inputs found in " << folder;
}

}  // namespace
}  // namespace vestigo::py

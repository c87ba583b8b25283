/*
 * Checks the command line parser purely through its return value: a parsed command, or text for
 * one of the two output streams with an exit status. Successful parses go through a shared helper
 * that also requires both texts to be empty. Usage errors, help and version requests leave the
 * command unset, and differ in status and stream. A separate table covers the confidence number on
 * its own.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestigo {
namespace {

using Args = std::vector<std::string>;

// Parses the arguments and returns the command as T, which callers must name because it cannot be
// deduced. T needs a default constructor for the failure path.
template <class T>
T parse_as(const Args& args) {
    ParsedCommandLine parsed = parse_command_line(args);
    EXPECT_TRUE(parsed.command.has_value()) << parsed.err;
    EXPECT_TRUE(parsed.out.empty() && parsed.err.empty());
    // The EXPECT checks above do not stop the function, and ASSERT cannot be used in one that
    // returns a value. This test therefore guards the dereference below, and the caller's own
    // checks go on with a default T.
    if (!parsed.command || !std::holds_alternative<T>(*parsed.command)) {
        ADD_FAILURE() << "wrong command";
        return T{};
    }
    return std::get<T>(*parsed.command);
}

TEST(CommandLine, FindDefaultsAndValues) {
    FindCommand plain = parse_as<FindCommand>({"find"});
    // With no arguments the folder and format get defaults, but confidence and config stay empty,
    // so a caller can tell "not given" from a given value.
    EXPECT_EQ(plain.path, ".");
    EXPECT_EQ(plain.format, OutputFormat::Text);
    EXPECT_FALSE(plain.min_confidence.has_value());
    EXPECT_FALSE(plain.config.has_value());

    // Mixes both spellings, "--name value" and "--name=value", and uses 255, the largest
    // confidence a byte holds.
    FindCommand full =
        parse_as<FindCommand>({"find", "proj", "--format", "sarif", "--min-confidence=255", "--config", "c.toml"});
    EXPECT_EQ(full.path, "proj");
    EXPECT_EQ(full.format, OutputFormat::Sarif);
    EXPECT_EQ(full.min_confidence, std::optional<std::uint8_t>(255));
    EXPECT_EQ(full.config, std::optional<std::filesystem::path>("c.toml"));

    EXPECT_EQ(parse_as<FindCommand>({"find", "--format=json"}).format, OutputFormat::Json);
    // Zero must arrive as a present value, not be mistaken for a missing option.
    EXPECT_EQ(parse_as<FindCommand>({"find", "--min-confidence", "0"}).min_confidence,
              std::optional<std::uint8_t>(0));
}

TEST(CommandLine, FixFlagsAndDefaults) {
    FixCommand dry = parse_as<FixCommand>({"fix", "--dry-run"});
    EXPECT_EQ(dry.path, ".");
    EXPECT_TRUE(dry.dry_run);
    EXPECT_FALSE(dry.yes);
    EXPECT_TRUE(dry.ids.empty());
    EXPECT_EQ(dry.format, OutputFormat::Text);

    // Both flags are accepted together; dispatch decides that this is a dry run.
    FixCommand both = parse_as<FixCommand>({"fix", "src", "--yes", "--dry-run", "--format", "json"});
    EXPECT_EQ(both.path, "src");
    EXPECT_TRUE(both.dry_run);
    EXPECT_TRUE(both.yes);
    EXPECT_EQ(both.format, OutputFormat::Json);

    // Neither flag is implied: a bare fix reports both as false and leaves the decision to the
    // code that runs it.
    FixCommand bare = parse_as<FixCommand>({"fix"});
    EXPECT_FALSE(bare.dry_run || bare.yes);
}

TEST(CommandLine, IdsAccumulateAndSplitAtEveryComma) {
    struct Case {
        Args args;
        std::vector<std::string> ids;
        std::string path;
    };
    // Pieces are kept exactly as split, without trimming or dropping: "a,,b," gives four ids, two
    // of them empty, and "a, b" keeps the blank before b. Brackets do not protect a comma either.
    const Case cases[] = {
        {{"fix", "--ids", "a,b", "--ids", "c"}, {"a", "b", "c"}, "."},
        {{"fix", "--ids=a, b"}, {"a", " b"}, "."},
        {{"fix", "--ids", "a,,b,"}, {"a", "", "b", ""}, "."},
        // One value per occurrence: the next word is the path, not another id.
        {{"fix", "--ids", "a", "proj"}, {"a"}, "proj"},
        {{"fix", "--ids", "[x,y]"}, {"[x", "y]"}, "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        FixCommand fix = parse_as<FixCommand>(c.args);
        EXPECT_EQ(fix.ids, c.ids);
        EXPECT_EQ(fix.path, c.path);
    }
}

TEST(CommandLine, UsageErrorsExitTwoWithUsageLine) {
    struct Case {
        Args args;
        std::string usage;  // the usage line of the command concerned
    };
    // The rows cover bad values, missing values, surplus words and unknown options. 256 is one
    // past the byte range, and "JSON" shows that format names are case-sensitive.
    const Case cases[] = {
        {{"find", "--format", "JSON"}, "Usage: vestigo find"},
        {{"fix", "--format", "xml"}, "Usage: vestigo fix"},
        {{"find", "--min-confidence", "256"}, "Usage: vestigo find"},
        {{"find", "--min-confidence", "-1"}, "Usage: vestigo find"},
        {{"fix", "--min-confidence", "0x10"}, "Usage: vestigo fix"},
        {{"fix", "--min-confidence", ""}, "Usage: vestigo fix"},
        {{"find", "--min-confidence"}, "Usage: vestigo find"},
        {{"find", "a", "b"}, "Usage: vestigo find"},
        {{"find", "--bogus"}, "Usage: vestigo find"},
        {{"find", "-x"}, "Usage: vestigo find"},
        {{"rules", "--format", "json"}, "Usage: vestigo rules"},
        {{"rules", "extra"}, "Usage: vestigo rules"},
        {{"fix", "--ids"}, "Usage: vestigo fix"},
        // A flag given a value must not count as the flag: --yes=false is no consent.
        {{"fix", "--yes=false"}, "Usage: vestigo fix"},
        {{"fix", "--dry-run=no"}, "Usage: vestigo fix"},
        {{"frob"}, "Usage: vestigo"},
        {{"--bogus"}, "Usage: vestigo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ParsedCommandLine parsed = parse_command_line(c.args);
        EXPECT_FALSE(parsed.command.has_value());
        EXPECT_EQ(parsed.exit_status, 2);
        EXPECT_EQ(parsed.out, "");
        // The leading newline requires the usage text to start a line below the first, and the
        // trailing blank ends the command name. For the two rows without a known command, "Usage:
        // vestigo " would also match a subcommand's usage line.
        EXPECT_NE(parsed.err.find("\n" + c.usage + " "), std::string::npos) << parsed.err;
    }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    struct Case {
        Args args;
        std::string expected_text;
    };
    // Most rows give just a fragment of the expected help, because the check below searches for it
    // within the output.
    const Case cases[] = {
        {{"--version"}, "vestigo 0.1.2\n"},
        {{"-V"}, "vestigo 0.1.2\n"},
        {{"--help"}, "Find and fix dead Python code across a whole folder (cross-file)."},
        {{"-h"}, "Usage: vestigo"},
        {{"find", "--help"}, "Root folder to analyze (default: current directory)."},
        {{"fix", "-h"}, "Comma-separated finding ids (from JSON output). If omitted, fixes all"},
        {{"rules", "--help"}, "List rule codes (EP entry-points, DC findings) \xE2\x80\x94 like Ruff's rule catalog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ParsedCommandLine parsed = parse_command_line(c.args);
        EXPECT_FALSE(parsed.command.has_value());
        EXPECT_EQ(parsed.exit_status, 0);
        EXPECT_EQ(parsed.err, "");
        EXPECT_NE(parsed.out.find(c.expected_text), std::string::npos) << parsed.out;
    }
    // The search above would accept extra text around the version, so this pins the whole output.
    EXPECT_EQ(parse_command_line({"--version"}).out, "vestigo 0.1.2\n");
}

TEST(CommandLine, NoArgumentsPrintsHelpOnStandardError) {
    ParsedCommandLine parsed = parse_command_line({});
    EXPECT_FALSE(parsed.command.has_value());
    EXPECT_EQ(parsed.exit_status, 2);
    EXPECT_EQ(parsed.out, "");
    // The text is the same as for --help; only the stream and the exit status differ.
    EXPECT_EQ(parsed.err, parse_command_line({"--help"}).out);
}

TEST(ParseConfidence, AcceptsOnlyDecimalBytes) {
    struct Case {
        const char* text;
        std::optional<std::uint8_t> value;
    };
    // One leading plus and leading zeros are accepted, and "007" is read as decimal 7. Blanks, a
    // lone sign and hex prefixes are not. The twenty-digit row exceeds even 64 bits, so it must be
    // rejected rather than wrap into range.
    const Case cases[] = {
        {"0", 0},           {"255", 255},        {"70", 70},          {"+9", 9},
        {"007", 7},         {"256", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt},
        {"+", std::nullopt}, {"0x10", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_confidence(c.text), c.value);
    }
}

}  // namespace
}  // namespace vestigo

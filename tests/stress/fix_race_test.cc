// Races between fix and other processes, run round after round. They take a while, so they
// only run when VESTIGO_STRESS_ROUNDS says how many rounds to run (the "stress" label).

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

namespace fs = std::filesystem;
using testing::list_tree;
using testing::read_text;
using testing::TempTree;

// An unset variable gives 0, and so does text that does not start with a number, since strtoul
// then returns 0. Both skip the tests.
unsigned stress_rounds() {
    const char* rounds = std::getenv("VESTIGO_STRESS_ROUNDS");
    return rounds == nullptr ? 0 : static_cast<unsigned>(std::strtoul(rounds, nullptr, 10));
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper. It also declares `rounds` for the test body.
#define ROUNDS_OR_SKIP()                                                                   \
    const unsigned rounds = stress_rounds();                                               \
    if (rounds == 0) GTEST_SKIP() << "set VESTIGO_STRESS_ROUNDS to run the stress tests"

// Each module has one dead function and one variable that print keeps alive. The number makes the
// names unique across the tree, so a removal can be traced to its file.
std::string module_text(int i) {
    const std::string n = std::to_string(i);
    return "def unused_" + n + "():\n    return " + n + "\n\n\nvalue_" + n + " = " + n + "\nprint(value_" + n + ")\n";
}
// What a fix leaves of module_text(i): the function's two lines and one of the two blank lines
// after it are gone.
std::string fixed_text(int i) {
    const std::string n = std::to_string(i);
    return "\nvalue_" + n + " = " + n + "\nprint(value_" + n + ")\n";
}

// `folder` is put straight before the file name, so it must be empty or end in "/".
void fill(TempTree& tree, const std::string& folder, int files) {
    for (int i = 0; i < files; ++i) tree.file(folder + "m" + std::to_string(i) + ".py", module_text(i));
}

void expect_no_temporary_files(const fs::path& root) {
    for (const std::string& entry : list_tree(root)) EXPECT_FALSE(entry.ends_with(".vestigo.tmp")) << entry;
}

TEST(FixRace, EditsSavedWhileFixRunsAreNeverLost) {
    ROUNDS_OR_SKIP();
    constexpr int FILES = 200;
    // A fixed seed repeats the sequence of chosen files from run to run, though the timing still
    // varies. The generator lives outside the loop, so later rounds continue the sequence instead
    // of repeating it.
    std::mt19937 random(38);
    for (unsigned round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempTree tree;
        fill(tree, "", FILES);
        // The flag is the only thing both threads touch while fix runs. `fix` is written by the
        // runner and read only after join, so it needs no lock.
        std::atomic<bool> done{false};
        ProcessResult fix;
        std::thread runner([&] {
            fix = run_vestigo({"fix", "--yes", tree.root().string()});
            done = true;
        });
        // Lines appended in place, as an editor that saves by writing the file would.
        std::map<int, std::vector<std::string>> saved;
        for (int edit = 0; !done; ++edit) {
            const int i = static_cast<int>(random() % FILES);
            // The number makes each line unique and the newline ends it, so a search for "# saved
            // 1" with its newline does not match "# saved 11".
            const std::string line = "# saved " + std::to_string(edit) + "\n";
            // Without O_CREAT the open succeeds only if the name exists at that instant, so a
            // moment in which fix left the path empty would fail here. O_APPEND puts the line at
            // the file's current end.
            const int fd = ::open(tree.path("m" + std::to_string(i) + ".py").c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            ::close(fd);
            saved[i].push_back(line);
            // The pause spreads the edits over the run.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        runner.join();
        ASSERT_EQ(fix.exit_code, 0) << fix.err;
        // Only the saved lines are checked. Whether the function in an edited file was also cut is
        // left open.
        for (const auto& [i, lines] : saved) {
            const std::string text = read_text(tree.path("m" + std::to_string(i) + ".py"));
            for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << "m" << i << ".py lost " << line;
        }
        expect_no_temporary_files(tree.root());
    }
}

TEST(FixRace, TwoFixRunsAtOnceEachCutWhatTheOtherDidNot) {
    ROUNDS_OR_SKIP();
    constexpr int FILES = 120;
    for (unsigned round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempTree tree;
        fill(tree, "", FILES);
        ProcessResult first;
        ProcessResult second;
        // Both processes work on the same tree with the same arguments. Each thread fills its own
        // result, and JSON output lets the test count removals by name.
        std::thread one([&] { first = run_vestigo({"fix", "--yes", "--format", "json", tree.root().string()}); });
        std::thread two([&] { second = run_vestigo({"fix", "--yes", "--format", "json", tree.root().string()}); });
        one.join();
        two.join();
        ASSERT_EQ(first.exit_code, 0) << first.err;
        ASSERT_EQ(second.exit_code, 0) << second.err;
        // Every dead function was cut once, by one run or the other, and nothing else was.
        std::map<std::string, int> removals;
        for (const ProcessResult* run : {&first, &second}) {
            const nlohmann::json summary = nlohmann::json::parse(run->out);
            for (const auto& finding : summary["removed"]) ++removals[finding["name"].get<std::string>()];
        }
        for (int i = 0; i < FILES; ++i) {
            // operator[] adds a missing name with the value 0, so a function neither run reported
            // fails as 0 and one both reported fails as 2.
            EXPECT_EQ(removals["unused_" + std::to_string(i)], 1) << i;
            EXPECT_EQ(read_text(tree.path("m" + std::to_string(i) + ".py")), fixed_text(i));
        }
        // The loop above has put all 120 expected names into the map, so a larger size means that
        // a run reported removing something else.
        EXPECT_EQ(removals.size(), static_cast<std::size_t>(FILES));
        expect_no_temporary_files(tree.root());
    }
}

TEST(FixRace, AFolderSwappedForALinkNeverLeadsAWriteOutOfTheRoot) {
    ROUNDS_OR_SKIP();
    constexpr int FILES = 60;
    for (unsigned round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempTree outside;
        fill(outside, "sub/", FILES);  // the same text, so the content check cannot tell them apart
        TempTree tree;
        fill(tree, "sub/", FILES);
        // "sub" starts as the real folder and "swap" as a link to the outside one. Exchanging the
        // names makes the path "sub" lead out of the root.
        tree.link("swap", outside.path("sub").string());
        std::atomic<bool> done{false};
        ProcessResult fix;
        std::thread runner([&] {
            fix = run_vestigo({"fix", "--yes", tree.root().string()});
            done = true;
        });
        const fs::path sub = tree.path("sub");
        const fs::path swap = tree.path("swap");
        unsigned swaps = 0;
        while (!done) {
            // RENAME_EXCHANGE swaps the two names in one atomic step, so neither is ever missing.
            // Only successful swaps are counted, because the count later tells which name holds
            // the real folder.
            if (::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        runner.join();
        // After an odd number of swaps, say 7, "sub" is still the link; one more exchange puts the
        // real folder back.
        if (swaps % 2 == 1) {
            ASSERT_EQ(::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE), 0);
        }
        EXPECT_EQ(fix.exit_code, 0) << fix.err;
        for (int i = 0; i < FILES; ++i) {
            // The outside files must still contain their dead functions. How many files inside the
            // tree were fixed is not checked, as that depends on timing.
            EXPECT_EQ(read_text(outside.path("sub/m" + std::to_string(i) + ".py")), module_text(i)) << i;
        }
        expect_no_temporary_files(outside.root());
    }
}

}  // namespace
}  // namespace vestigo

/*
 * Runs the whole fix over small projects on disk: findings with byte spans and the content hashes
 * from analysis go into fix_findings, and the returned outcome and the files left behind are
 * compared with exact text. The fixtures build files, findings and hashes from the same strings,
 * so that they agree until a test disturbs one of them on purpose. summary flattens an outcome
 * into one string, which makes order, skip reasons and the file count part of a comparison. Skips
 * leave the run going, while a failed write ends it; a larger project compares one worker with
 * four.
 */
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "base/file_system.h"
#include "base/sha256.h"
#include "fix/file_replace.h"
#include "fix/fix_findings.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

namespace fs = std::filesystem;
using testing::list_tree;
using testing::TempTree;

// An unreadable file yields its error in brackets, so a mismatch shows the reason, and a file
// missing before and after a run still compares equal.
std::string content(const fs::path& path) {
    Result<std::string> text = read_file(path);
    return text.ok() ? text.value() : "<unreadable: " + text.error().render() + ">";
}

/// A dead definition `statement` (first occurrence) named `name` in file `path` of `text`.
Finding dead(const std::string& path, const std::string& text, std::string name, const std::string& statement) {
    Finding f;
    f.path = path;
    f.name = std::move(name);
    f.kind = DefinitionKind::Function;
    // Offsets count bytes and the end is exclusive: in A_TEXT zeta spans 0 to 20 and alpha 23 to
    // 44. A statement that is not found is recorded as a failure, but the finding is still
    // returned.
    const std::size_t start = text.find(statement);
    EXPECT_NE(start, std::string::npos) << statement;
    f.span_start = static_cast<std::uint32_t>(start);
    f.span_end = static_cast<std::uint32_t>(start + statement.size());
    return f;
}

std::string summary(const FixOutcome& outcome) {
    std::string out;
    for (const Finding& f : outcome.removed) out += "removed " + f.path.str() + ":" + f.name + "\n";
    for (const std::string& s : outcome.skipped) out += "skipped " + s + "\n";
    out += "files " + std::to_string(outcome.files_changed) + (outcome.dry_run ? " dry\n" : "\n");
    return out;
}

const std::string A_TEXT = "def zeta():\n    pass\n\n\ndef alpha():\n    pass\n\nkeep = 1\n";
const std::string B_TEXT = "def beta():\n    pass\n";

/// Two files with dead code: a.py (zeta, alpha) and pkg/b.py (beta).
struct Project {
    TempTree tree;
    TempTree elsewhere;  // outside the root
    // beta has to stay first: the case of a finding that is not fixable changes findings[0] and
    // expects pkg/b.py to be left alone.
    std::vector<Finding> findings;
    // Keyed by the same relative path as the findings, each value being the hash of the text as
    // analysed. A file that is edited without a new hash here counts as changed.
    std::map<std::string, std::string> hashes;

    Project() {
        tree.file("a.py", A_TEXT).file("pkg/b.py", B_TEXT);
        // Report order is by path and line; the engine must not depend on it.
        findings = {dead("pkg/b.py", B_TEXT, "beta", "def beta():\n    pass"),
                    dead("a.py", A_TEXT, "zeta", "def zeta():\n    pass"),
                    dead("a.py", A_TEXT, "alpha", "def alpha():\n    pass")};
        hashes = {{"a.py", sha256_hex(A_TEXT)}, {"pkg/b.py", sha256_hex(B_TEXT)}};
    }
};

TEST(FixFindings, RemovesPerFileAndSortsRemovedByPathThenName) {
    Project p;
    FixOutcome outcome = fix_findings(p.tree.root(), p.findings, false, p.hashes);
    ASSERT_FALSE(outcome.failure) << outcome.failure->render();
    EXPECT_EQ(summary(outcome), "removed a.py:alpha\nremoved a.py:zeta\nremoved pkg/b.py:beta\nfiles 2\n");
    EXPECT_EQ(content(p.tree.path("a.py")), "\nkeep = 1\n");
    // A file that loses all its code stays as an empty file and is not deleted.
    EXPECT_EQ(content(p.tree.path("pkg/b.py")), "");
    EXPECT_EQ(list_tree(p.tree.root()), (std::vector<std::string>{"a.py", "pkg/b.py"}));
}

TEST(FixFindings, DryRunReportsTheSameAndWritesNothing) {
    Project dry_project;
    FixOutcome dry = fix_findings(dry_project.tree.root(), dry_project.findings, true, dry_project.hashes);
    ASSERT_FALSE(dry.failure);
    EXPECT_EQ(content(dry_project.tree.path("a.py")), A_TEXT);
    EXPECT_EQ(content(dry_project.tree.path("pkg/b.py")), B_TEXT);
    EXPECT_EQ(list_tree(dry_project.tree.root()), (std::vector<std::string>{"a.py", "pkg/b.py"}));

    Project real_project;
    FixOutcome real = fix_findings(real_project.tree.root(), real_project.findings, false, real_project.hashes);
    ASSERT_FALSE(real.failure);
    std::string expected = summary(real);
    // Swaps the closing line break for the dry marker, so files 2 becomes files 2 dry, and all
    // other lines must match as they are.
    expected.replace(expected.size() - 1, 1, " dry\n");
    EXPECT_EQ(summary(dry), expected);
}

TEST(FixFindings, SkipsFilesThatFailACheckAndFixesTheOthers) {
    struct Case {
        std::string label;
        std::function<void(Project&)> arrange;
        std::string expected;
        std::string untouched = "a.py";  // empty: every file may change
    };
    // In these cases a file that fails a check costs its own findings and is named in a skip line,
    // while the other file is fixed. A finding marked not fixable is passed over without a skip
    // line.
    const Case cases[] = {
        {"changed since analysis",
         [](Project& p) { p.tree.file("a.py", A_TEXT + "# edited\n"); },
         "removed pkg/b.py:beta\nskipped a.py: content changed since analysis (hash mismatch); re-run find\nfiles 1\n"},
        {"no hash", [](Project& p) { p.hashes.erase("a.py"); },
         "removed pkg/b.py:beta\nskipped a.py: no content hash from analysis\nfiles 1\n"},
        {"not UTF-8",
         [](Project& p) {
             p.tree.file("a.py", "x = '\xff'\n");
             // The hash is renewed to match the bad bytes, so the encoding is the reason for the
             // skip and not a changed file.
             p.hashes["a.py"] = sha256_hex("x = '\xff'\n");
         },
         "removed pkg/b.py:beta\nskipped a.py: read failed (stream did not contain valid UTF-8)\nfiles 1\n"},
        {"missing", [](Project& p) { fs::remove(p.tree.path("a.py")); },
         "removed pkg/b.py:beta\nskipped a.py: read failed (No such file or directory)\nfiles 1\n"},
        {"replaced by a link into the root",
         [](Project& p) {
             // The copy has the text that was hashed, so the hash would match if the link were
             // followed.
             p.tree.file("copy.py", A_TEXT);
             fs::remove(p.tree.path("a.py"));
             p.tree.link("a.py", "copy.py");
         },
         "removed pkg/b.py:beta\nskipped a.py: refusing symlink\nfiles 1\n"},
        {"replaced by a link out of the root",
         [](Project& p) {
             fs::remove(p.tree.path("a.py"));
             p.tree.link("a.py", "/dev/null");
         },
         "removed pkg/b.py:beta\nskipped a.py: refusing symlink\nfiles 1\n"},
        {"escaping paths",
         [](Project& p) {
             // The two findings of a.py get different paths, hence two skip lines. No finding
             // points at a.py any more, so it stays as it was.
             for (Finding& f : p.findings)
                 if (f.path == "a.py") f.path = f.name == "zeta" ? "../a.py" : "/abs/a.py";
         },
         "removed pkg/b.py:beta\nskipped ../a.py: path rejected (path escapes analysis root or is invalid: ../a.py)\n"
         "skipped /abs/a.py: path rejected (path escapes analysis root or is invalid: /abs/a.py)\nfiles 1\n"},
        // A folder on the way that is a link is never followed, wherever it leads: the
        // analysis did not read through it either.
        {"a folder replaced by a link into the root",
         [](Project& p) {
             fs::rename(p.tree.path("pkg"), p.tree.path("real"));
             p.tree.link("pkg", "real");
         },
         "removed a.py:alpha\nremoved a.py:zeta\nskipped pkg/b.py: refusing symlink\nfiles 1\n", "real/b.py"},
        {"a folder replaced by a link out of the root",
         [](Project& p) {
             // rename cannot cross file systems, so both temporary trees have to lie on the same
             // one.
             fs::rename(p.tree.path("pkg"), p.elsewhere.path("pkg"));
             p.tree.link("pkg", p.elsewhere.path("pkg").string());
         },
         "removed a.py:alpha\nremoved a.py:zeta\nskipped pkg/b.py: refusing symlink\nfiles 1\n", "pkg/b.py"},
        {"not fixable", [](Project& p) { p.findings[0].fixable = false; },
         "removed a.py:alpha\nremoved a.py:zeta\nfiles 1\n", "pkg/b.py"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Project p;
        c.arrange(p);
        // Read after arrange, so the comparison is with the disturbed state and not with the
        // fixture's text.
        const std::string before = c.untouched.empty() ? "" : content(p.tree.path(c.untouched));
        FixOutcome outcome = fix_findings(p.tree.root(), p.findings, false, p.hashes);
        ASSERT_FALSE(outcome.failure) << outcome.failure->render();
        EXPECT_EQ(summary(outcome), c.expected);
        if (!c.untouched.empty()) {
            EXPECT_EQ(content(p.tree.path(c.untouched)), before);
        }
    }
}

TEST(FixFindings, TidyingAloneWritesNothing) {
    TempTree tree;
    // Four blank lines follow the function, more than the two that tidying keeps, so there would
    // be something to collapse.
    const std::string text = "def f():\n    pass\n\n\n\n\nx = 1\n";
    tree.file("a.py", text);
    // The span is right but its text does not contain the name, so the finding is skipped and no
    // cut is left to justify a write.
    Finding stale = dead("a.py", text, "renamed", "def f():\n    pass");
    FixOutcome outcome = fix_findings(tree.root(), {stale}, false, {{"a.py", sha256_hex(text)}});
    ASSERT_FALSE(outcome.failure);
    EXPECT_EQ(summary(outcome),
              "skipped a.py:renamed: span no longer contains name (file may have changed)\nfiles 0\n");
    EXPECT_EQ(content(tree.path("a.py")), text);
}

TEST(FixFindings, NeverWritesAFileThatWouldNotParse) {
    // A span cutting a statement in half stands for any analysis defect: the result would
    // not parse, so the file is left as it was, in a dry run as in a real one.
    TempTree tree;
    const std::string text = "x = (1 +\n     2)\ny = 3\n";
    tree.file("a.py", text);
    const std::map<std::string, std::string> hashes = {{"a.py", sha256_hex(text)}};
    for (bool dry_run : {true, false}) {
        SCOPED_TRACE(dry_run);
        // Removing the first span leaves a lone 2) behind. The cut of y would be fine by itself,
        // but the file is written with all its edits or not at all, and one skip line stands for
        // both findings.
        FixOutcome outcome = fix_findings(tree.root(), {dead("a.py", text, "x", "x = (1 +"), dead("a.py", text, "y", "y = 3")}, dry_run, hashes);
        ASSERT_FALSE(outcome.failure);
        EXPECT_EQ(summary(outcome), std::string("skipped a.py: edit would leave invalid Python; file left unchanged\nfiles 0") +
                                                (dry_run ? " dry\n" : "\n"));
        EXPECT_EQ(content(tree.path("a.py")), text);
    }
}

/// Takes every name a new file for `name` in `folder` of `tree` could be given by this
/// process, so that writing it fails for any user.
void block_temporary_names(TempTree& tree, const std::string& folder, const std::string& name) {
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::string taken = temporary_name(name, static_cast<long>(::getpid()), attempt);
        // Existing folders stop even the superuser, whom missing write permission would not.
        tree.dir((folder.empty() ? "" : folder + "/") + taken + "/inside");
    }
}

TEST(FixFindings, WriteFailureStopsTheRunAndKeepsWhatWasWritten) {
    Project p;
    // a.py comes before pkg/b.py in path order, though beta is the first finding, so one file is
    // written before the failure.
    block_temporary_names(p.tree, "pkg", "b.py");
    FixOutcome outcome = fix_findings(p.tree.root(), p.findings, false, p.hashes);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->render(), "failed to write " + (p.tree.root() / "pkg/b.py").string() +
                                             ": cannot create the temporary file " +
                                             temporary_name("b.py", static_cast<long>(::getpid()), 15) +
                                             ": File exists (so are the 15 names before it)");
    // a.py was written before the failure: the outcome says what it lost.
    EXPECT_EQ(summary(outcome), "removed a.py:alpha\nremoved a.py:zeta\nfiles 1\n");
    EXPECT_EQ(content(p.tree.path("a.py")), "\nkeep = 1\n");
    EXPECT_EQ(content(p.tree.path("pkg/b.py")), B_TEXT);
}

/// Forty files with two dead functions each; some changed since analysis, some whose edit
/// would not parse, so that skips and removals interleave.
struct ManyFiles {
    TempTree tree;
    std::vector<Finding> findings;
    std::map<std::string, std::string> hashes;
    std::vector<std::string> paths;

    ManyFiles() {
        const std::string text = "def a():\n    pass\n\n\ndef b():\n    pass\n\nkeep = 1\n";
        for (int i = 0; i < 40; ++i) {
            // The zero keeps text order equal to number order, f05 before f10; the comparison with
            // f20.py further down relies on it.
            const std::string path = (i < 10 ? "f0" : "f") + std::to_string(i) + ".py";
            paths.push_back(path);
            // Files 3, 10, 17, 24, 31 and 38 no longer match the hash, which is taken from the
            // unedited text.
            tree.file(path, i % 7 == 3 ? text + "# edited\n" : text);
            hashes[path] = sha256_hex(text);
            // b goes in before a, so the order of the outcome cannot simply be that of the
            // findings.
            findings.push_back(dead(path, text, "b", "def b():\n    pass"));
            findings.push_back(dead(path, text, "a", "def a():\n    pass"));
            // Cutting the bare word from keep = 1 leaves = 1, which does not parse. This hits
            // files 5, 16, 27 and 38.
            if (i % 11 == 5) findings.push_back(dead(path, text, "keep", "keep"));
        }
    }
    std::string contents() const {
        std::string out;
        for (const std::string& path : paths) out += path + ":" + content(tree.path(path)) + "|";
        return out;
    }
};

TEST(FixFindings, SeveralWorkersGiveTheOutcomeOfOne) {
    ManyFiles one;
    FixOutcome serial = fix_findings(one.tree.root(), one.findings, false, one.hashes, 1);
    ASSERT_FALSE(serial.failure);
    ManyFiles four;
    FixOutcome parallel = fix_findings(four.tree.root(), four.findings, false, four.hashes, 4);
    ASSERT_FALSE(parallel.failure);
    EXPECT_EQ(summary(parallel), summary(serial));
    EXPECT_EQ(four.contents(), one.contents());
    // Six files changed since analysis and four edits that would not parse, one file with both.
    EXPECT_EQ(serial.files_changed, 31u);
}

TEST(FixFindings, WriteFailureOnAWorkerRunKeepsEarlierFilesAndStopsLaterOnes) {
    ManyFiles p;
    // f20, f21 and f39 are in neither disturbed group: without the blocked names they would all be
    // fixed.
    block_temporary_names(p.tree, "", "f20.py");
    FixOutcome outcome = fix_findings(p.tree.root(), p.findings, false, p.hashes, 4);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->render(), "failed to write " + (p.tree.root() / "f20.py").string() +
                                             ": cannot create the temporary file " +
                                             temporary_name("f20.py", static_cast<long>(::getpid()), 15) +
                                             ": File exists (so are the 15 names before it)");
    EXPECT_EQ(content(p.tree.path("f19.py")), "\nkeep = 1\n");  // before the failure: fixed
    for (const char* later : {"f20.py", "f21.py", "f39.py"}) {
        SCOPED_TRACE(later);
        EXPECT_EQ(content(p.tree.path(later)), "def a():\n    pass\n\n\ndef b():\n    pass\n\nkeep = 1\n");
    }
    // Every file before f20 that was fixed is listed, and none after it.
    std::size_t listed_files = 0;
    for (const Finding& f : outcome.removed) {
        EXPECT_LT(f.path.str(), "f20.py");
        // A fixed file loses exactly one function named a, so this counts files and not findings.
        if (f.name == "a") ++listed_files;
    }
    EXPECT_EQ(listed_files, outcome.files_changed);
    // Of f00 to f19, three were edited (f03, f10, f17) and two would not parse (f05, f16), which
    // leaves 15.
    EXPECT_GT(outcome.files_changed, 10u);
}

}  // namespace
}  // namespace vestigo

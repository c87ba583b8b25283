/*
 * Checks how a file is swapped for a new one by way of a temporary file beside it, and when that
 * swap is refused. replace_now records a file's identity and text, lets a callback disturb the
 * tree, then hands the recorded state to replace_checked_file, so a test can place a change
 * between check and write. Results are judged by outcome, by exact message and by what the
 * temporary tree holds afterwards. Two further tests cover the refusal rules on hand-made stat
 * data and the walk to a file's folder without following links.
 */
#include "fix/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "fix/anchored_file.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

namespace fs = std::filesystem;
using testing::list_tree;
using testing::read_text;
using testing::TempTree;

// Uses lstat, so a link is described itself and not its target. A failed call is recorded as a
// test failure and the zeroed struct is returned.
struct stat stat_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

UniqueFd open_folder(const fs::path& path) { return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY)); }

/// Replaces `name` in the root of `tree`, checked as it is now with the text it holds now,
/// after `meanwhile` ran.
Replacement replace_now(TempTree& tree, const std::string& name, const std::string& text,
                        const std::function<void()>& meanwhile = [] {}) {
    // Identity and text are both taken before the callback runs, so whatever it does counts as a
    // change after the check.
    const FileIdentity checked = FileIdentity::of(stat_of(tree.path(name)));
    const std::string original = read_text(tree.path(name));
    meanwhile();
    const UniqueFd folder = open_folder(tree.root());
    return replace_checked_file(folder.get(), name, checked, original, text);
}

TEST(TemporaryName, IsUniquePerProcessAndAttemptAndEndsLikeEveryTemporaryFile) {
    EXPECT_EQ(temporary_name("mod.py", 4242, 0), "mod.py.4242-0.vestigo.tmp");
    EXPECT_EQ(temporary_name("mod.py", 4242, 3), "mod.py.4242-3.vestigo.tmp");
    // The suffix .4242-15.vestigo.tmp takes 20 bytes, so 235 remain for the name: one of 255 bytes
    // has to be cut for the result to stay at 255.
    const std::string longest = temporary_name(std::string(255, 'n'), 4242, 15);
    EXPECT_EQ(longest.size(), 255u);
    EXPECT_TRUE(longest.ends_with(".4242-15.vestigo.tmp"));
}

TEST(ReplaceCheckedFile, ReplacesTextKeepsModeAndLeavesNoTemporaryFile) {
    TempTree tree;
    // A user's own file named like a temporary one is never touched.
    tree.file("mod.py.vestigo.tmp", "mine\n");
    // This is the name of attempt 0 for this process, so the replacement has to move on to a later
    // attempt.
    tree.file("mod.py." + std::to_string(::getpid()) + "-0.vestigo.tmp", "mine too\n");
    for (mode_t mode : {0755, 0600, 0640, 0700}) {
        SCOPED_TRACE(mode);
        tree.file("mod.py", "old text\n");
        ASSERT_EQ(::chmod(tree.path("mod.py").c_str(), mode), 0);
        const Replacement done = replace_now(tree, "mod.py", "new\r\ntext");
        ASSERT_EQ(done.outcome, Replacement::Outcome::Replaced) << done.message;
        EXPECT_EQ(read_text(tree.path("mod.py")), "new\r\ntext");
        EXPECT_EQ(stat_of(tree.path("mod.py")).st_mode & 07777, mode);
    }
    EXPECT_EQ(read_text(tree.path("mod.py.vestigo.tmp")), "mine\n");
    // mod.py and the two lookalikes; a fourth entry would be a leftover temporary file.
    EXPECT_EQ(list_tree(tree.root()).size(), 3u);
}

TEST(ReplaceCheckedFile, NamesTheTemporaryFileItCannotCreate) {
    TempTree tree;
    tree.file("mod.py", "x = 1\n");
    // Leftover folders under every name this process would try.
    for (unsigned attempt = 0; attempt < 16; ++attempt) tree.dir(temporary_name("mod.py", ::getpid(), attempt));
    // Attempts run from 0 to 15, and the message names the last one tried.
    const std::string last = temporary_name("mod.py", ::getpid(), 15);
    const Replacement taken = replace_now(tree, "mod.py", "");
    EXPECT_EQ(taken.outcome, Replacement::Outcome::Failed);
    EXPECT_EQ(taken.message,
              "cannot create the temporary file " + last + ": File exists (so are the 15 names before it)");
    EXPECT_EQ(read_text(tree.path("mod.py")), "x = 1\n");
    // A leftover under the name of an older version is no obstacle and is left alone.
    TempTree old;
    old.file("mod.py", "x = 1\n").dir("mod.py.vestigo.tmp");
    EXPECT_EQ(replace_now(old, "mod.py", "").outcome, Replacement::Outcome::Replaced);
    // list_tree does not report the empty folder, so its survival is checked separately.
    EXPECT_EQ(list_tree(old.root()), (std::vector<std::string>{"mod.py"}));
    EXPECT_TRUE(fs::is_directory(old.path("mod.py.vestigo.tmp")));
}

TEST(ReplaceCheckedFile, GivesTheNewFileTheOldOwnerGroupAndSpecialBits) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to hand files to other owners";
    TempTree tree;
    for (mode_t mode : {0640, 04755, 02750}) {
        SCOPED_TRACE(mode);
        tree.file("tool.py", "x = 1\n");
        ASSERT_EQ(::chown(tree.path("tool.py").c_str(), 4321, 8765), 0);
        // The mode is set after the owner because chown can clear the set-user-ID and set-group-ID
        // bits that 04755 and 02750 carry.
        ASSERT_EQ(::chmod(tree.path("tool.py").c_str(), mode), 0);
        const Replacement done = replace_now(tree, "tool.py", "y = 2\n");
        ASSERT_EQ(done.outcome, Replacement::Outcome::Replaced) << done.message;
        const struct stat after = stat_of(tree.path("tool.py"));
        EXPECT_EQ(after.st_uid, 4321u);
        EXPECT_EQ(after.st_gid, 8765u);
        EXPECT_EQ(after.st_mode & 07777, mode);
    }
}

TEST(ReplaceCheckedFile, SkipsAFileThatIsNoLongerWhatWasChecked) {
    struct Case {
        const char* label;
        std::function<void(TempTree&)> change;
        std::string message;
    };
    const std::string changed = "changed while fix ran; left unchanged, re-run fix";
    const Case cases[] = {
        {"appended to in place", [](TempTree& t) { t.file("a.py", "x = 1\n# saved meanwhile\n"); }, changed},
        {"replaced by a new file (an editor's save)",
         [](TempTree& t) {
             // The new text is as long as the old, six bytes, so the size alone would not give the
             // change away.
             t.file("b.py", "x = 2\n");
             fs::rename(t.path("b.py"), t.path("a.py"));
         },
         changed},
        {"removed", [](TempTree& t) { fs::remove(t.path("a.py")); }, changed},
        {"replaced by a link",
         [](TempTree& t) {
             // b.py holds the text that was checked, so reading through the link would find no
             // difference; the link itself must be the reason to refuse.
             t.file("b.py", "x = 1\n");
             fs::remove(t.path("a.py"));
             t.link("a.py", "b.py");
         },
         "refusing symlink"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        tree.file("a.py", "x = 1\n");
        const Replacement done = replace_now(tree, "a.py", "", [&] { c.change(tree); });
        EXPECT_EQ(done.outcome, Replacement::Outcome::Skipped);
        EXPECT_EQ(done.message, c.message);
        for (const std::string& entry : list_tree(tree.root())) EXPECT_FALSE(entry.ends_with(".vestigo.tmp"));
        // The replacement text is empty, so an empty a.py would mean the file was overwritten
        // despite the skip.
        if (fs::exists(tree.path("a.py"))) {
            EXPECT_NE(read_text(tree.path("a.py")), "");
        }
    }
}

TEST(ReplacementRefusal, RefusesWhatCouldNotBeWrittenInPlaceOrWouldSplitLinks) {
    struct Case {
        mode_t mode;
        uid_t owner;
        nlink_t links;
        uid_t user;
        const char* refusal;  // null: may be replaced
    };
    // The owner's write bit must be set: 0464 is refused although the group may write, and 0444
    // even for the superuser. A file of another owner is refused even with mode 0666, unless the
    // user is 0; extra hard links are refused for user 0 too.
    const Case cases[] = {
        {0644, 1000, 1, 1000, nullptr},
        {0600, 1000, 1, 0, nullptr},  // the superuser: owner and group are carried over
        {0444, 1000, 1, 1000, "file is read-only"},
        {0444, 1000, 1, 0, "file is read-only"},
        {0464, 1000, 1, 1000, "file is read-only"},
        {0666, 1001, 1, 1000, "owned by another user (uid 1001)"},
        {0644, 1000, 2, 1000, "has 2 hard links, which a new file would split"},
        {0644, 1000, 3, 0, "has 3 hard links, which a new file would split"},
    };
    for (const Case& c : cases) {
        struct stat info {};
        info.st_mode = S_IFREG | c.mode;
        info.st_uid = c.owner;
        info.st_nlink = c.links;
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.owner) + " " + std::to_string(c.user));
        const std::optional<std::string> refusal = replacement_refusal(info, c.user);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(refusal) << *refusal;
        } else {
            EXPECT_EQ(refusal.value_or("<none>"), c.refusal);
        }
    }
}

TEST(OpenFolderOf, WalksPlainFoldersAndRefusesEveryLinkOnTheWay) {
    TempTree outside;
    outside.file("sub/a.py", "secret = 1\n");
    TempTree tree;
    tree.file("pkg/sub/a.py", "x = 1\n").file("real/a.py", "x = 1\n");
    tree.link("inside", "real");
    tree.link("out", outside.path("sub").string());
    tree.link("pkg/link.py", "sub/a.py");
    const UniqueFd root = open_folder(tree.root());

    struct Case {
        std::string path;
        std::string error;  // empty: the file opens
    };
    // A dot or an empty part in the path is accepted. Links are refused whether they stay inside
    // the root, leave it or stand as the last part. A folder can be found as an entry but does not
    // open as a regular file.
    const Case cases[] = {
        {"pkg/sub/a.py", ""},      {"./pkg//sub/a.py", ""},
        {"inside/a.py", "refusing symlink"},
        {"out/a.py", "refusing symlink"},
        {"pkg/link.py", "refusing symlink"},
        {"pkg/gone/a.py", "No such file or directory"},
        {"pkg/sub/a.py/x.py", "Not a directory"},
        {"pkg", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        // Either step may report the error: walking to the folder, or opening the last name inside
        // it. The cases do not say which.
        Result<FolderEntry> entry = open_folder_of(root.get(), c.path);
        if (!entry.ok()) {
            error = entry.error().render();
        } else {
            Result<OpenedFile> file = open_regular_in(entry.value().folder.get(), entry.value().name);
            if (!file.ok()) error = file.error().render();
        }
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace vestigo

#include "fix/safe_write.h"

#include <sys/stat.h>

#include <optional>

#include <gtest/gtest.h>

#include "base/file_system.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

std::string content(const fs::path& path) {
    Result<std::string> text = read_file(path);
    return text.ok() ? text.value() : "<unreadable: " + text.error().render() + ">";
}

TEST(IsSafeRelativePath, RejectsEscapingAndMalformedPaths) {
    struct Case {
        std::string path;
        bool safe;
    };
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

TEST(ResolveWithinRoot, ReturnsCanonicalPathOfFilesInside) {
    TempTree dir;
    dir.file("pkg/a.py", "x = 1\n");
    const fs::path file = dir.path("pkg/a.py");
    for (const char* path : {"pkg/a.py", "./pkg/a.py"}) {
        SCOPED_TRACE(path);
        Result<fs::path> resolved = resolve_within_root(dir.root(), path);
        ASSERT_TRUE(resolved.ok()) << resolved.error().render();
        EXPECT_EQ(resolved.value(), fs::canonical(file));
    }
}

TEST(ResolveWithinRoot, RefusesWithFixedMessages) {
    TempTree outside;
    outside.file("secret.py", "x = 1\n");
    TempTree dir;
    dir.file("pkg/a.py", "x = 1\n");
    fs::create_symlink(outside.root() / "secret.py", dir.root() / "link.py");
    fs::create_directory_symlink(outside.root(), dir.root() / "out");

    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"../x.py", "path escapes analysis root or is invalid: ../x.py"},
        {"/etc/x.py", "path escapes analysis root or is invalid: /etc/x.py"},
        {"link.py", "path resolves outside analysis root: link.py"},
        {"out/secret.py", "path resolves outside analysis root: out/secret.py"},
        {"out/missing.py", "symlink path escapes analysis root: out/missing.py"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Result<fs::path> resolved = resolve_within_root(dir.root(), c.path);
        ASSERT_FALSE(resolved.ok());
        EXPECT_EQ(resolved.error().render(), c.message);
    }
}

TEST(ResolveWithinRoot, MissingFileBelowOrdinaryFoldersGivesJoinedPath) {
    TempTree dir;
    dir.file("pkg/a.py", "");
    Result<fs::path> resolved = resolve_within_root(dir.root(), "pkg/gone.py");
    ASSERT_TRUE(resolved.ok()) << resolved.error().render();
    EXPECT_EQ(resolved.value(), fs::canonical(dir.root()) / "pkg" / "gone.py");
}

TEST(ResolveWithinRoot, RootGivenWithDotsAndLinksStillContainsItsFiles) {
    TempTree dir;
    dir.file("proj/a.py", "");
    fs::create_directory_symlink(dir.root() / "proj", dir.root() / "alias");
    Result<fs::path> resolved = resolve_within_root(dir.root() / "alias" / ".", "a.py");
    ASSERT_TRUE(resolved.ok()) << resolved.error().render();
    EXPECT_EQ(resolved.value(), fs::canonical(dir.root() / "proj" / "a.py"));
}

TEST(PlainFileBelow, AnswersOnlyForPlainEntriesAndThenAgreesWithResolution) {
    TempTree outside;
    outside.file("secret.py", "x = 1\n");
    TempTree dir;
    dir.file("a.py", "").file("pkg/a.py", "");
    fs::create_symlink(dir.root() / "a.py", dir.root() / "link.py");
    fs::create_directory_symlink(dir.root() / "pkg", dir.root() / "alias");
    fs::create_directory_symlink(outside.root(), dir.root() / "out");
    const fs::path root = fs::canonical(dir.root());

    struct Case {
        std::string path;
        bool plain;
    };
    const Case cases[] = {
        {"a.py", true},          {"pkg/a.py", true},     {"./pkg//a.py", true},   {"pkg", false},
        {"pkg/gone.py", false},  {"a.py/x.py", false},   {"link.py", false},      {"alias/a.py", false},
        {"out/secret.py", false}, {"../a.py", false},    {"", false},             {".", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<fs::path> plain = plain_file_below(root, c.path);
        ASSERT_EQ(plain.has_value(), c.plain);
        if (!plain) continue;
        Result<fs::path> resolved = resolve_within_canonical_root(root, c.path);
        ASSERT_TRUE(resolved.ok()) << resolved.error().render();
        EXPECT_EQ(plain->native(), resolved.value().native());
        EXPECT_FALSE(is_symlink_entry(*plain));
    }
}

TEST(TemporaryPathFor, SitsBesideTheTarget) {
    EXPECT_EQ(temporary_path_for("pkg/mod.py"), fs::path("pkg/mod.py.vestigo.tmp"));
    EXPECT_EQ(temporary_path_for("mod.py"), fs::path("./mod.py.vestigo.tmp"));
    EXPECT_EQ(temporary_path_for("pkg/"), fs::path("pkg/vestigo.vestigo.tmp"));
}

TEST(WriteFileAtomically, ReplacesContentAndRemovesStaleTemporaryFile) {
    TempTree dir;
    dir.file("mod.py", "old text\n");
    const fs::path target = dir.path("mod.py");
    dir.file("mod.py.vestigo.tmp", "left by an interrupted run");
    const fs::path stale = dir.path("mod.py.vestigo.tmp");
    ASSERT_TRUE(write_file_atomically(target, "new\r\ntext").ok());
    EXPECT_EQ(content(target), "new\r\ntext");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.root()), fs::directory_iterator()), 1);
}

TEST(WriteFileAtomically, KeepsPermissionBits) {
    TempTree dir;
    for (fs::perms mode : {fs::perms(0755), fs::perms(0600), fs::perms(0640)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        dir.file("script.py", "#!/usr/bin/env python3\n");
        const fs::path target = dir.path("script.py");
        fs::permissions(target, mode);
        ASSERT_TRUE(write_file_atomically(target, "print()\n").ok());
        EXPECT_EQ(fs::status(target).permissions(), mode);
        EXPECT_EQ(content(target), "print()\n");
    }
}

TEST(WriteFileAtomically, CreatesMissingTarget) {
    TempTree dir;
    ASSERT_TRUE(write_file_atomically(dir.root() / "new.py", "x = 1\n").ok());
    EXPECT_EQ(content(dir.root() / "new.py"), "x = 1\n");
}

TEST(WriteFileAtomically, RefusesToWriteThroughSymlink) {
    TempTree dir;
    dir.file("real.py", "x = 1\n");
    const fs::path real = dir.path("real.py");
    const fs::path link = dir.root() / "link.py";
    fs::create_symlink(real, link);
    Status written = write_file_atomically(link, "changed\n");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().render(), "refusing to write through symlink: " + link.string());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(content(real), "x = 1\n");
    EXPECT_FALSE(fs::exists(dir.root() / "link.py.vestigo.tmp"));
}

TEST(WriteFileAtomically, ReportsSystemErrorAndLeavesNothingBehind) {
    TempTree dir;
    Status missing = write_file_atomically(dir.root() / "no-such-folder" / "a.py", "x\n");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().render(), "No such file or directory");

    // A target that is a folder: the temporary file is written, the rename fails.
    fs::create_directory(dir.root() / "pkg.py");
    Status over_folder = write_file_atomically(dir.root() / "pkg.py", "x\n");
    ASSERT_FALSE(over_folder.ok());
    EXPECT_EQ(over_folder.error().render(), "Is a directory");
    EXPECT_FALSE(fs::exists(dir.root() / "pkg.py.vestigo.tmp"));
}

}  // namespace
}  // namespace vestigo

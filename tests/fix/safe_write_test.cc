#include "fix/safe_write.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/fix_files.h"

namespace vestigo {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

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
    TempDir dir;
    const fs::path file = dir.write("pkg/a.py", "x = 1\n");
    for (const char* path : {"pkg/a.py", "./pkg/a.py"}) {
        SCOPED_TRACE(path);
        Result<fs::path> resolved = resolve_within_root(dir.path(), path);
        ASSERT_TRUE(resolved.ok()) << resolved.error().render();
        EXPECT_EQ(resolved.value(), fs::canonical(file));
    }
}

TEST(ResolveWithinRoot, RefusesWithFixedMessages) {
    TempDir outside;
    outside.write("secret.py", "x = 1\n");
    TempDir dir;
    dir.write("pkg/a.py", "x = 1\n");
    fs::create_symlink(outside.path() / "secret.py", dir.path() / "link.py");
    fs::create_directory_symlink(outside.path(), dir.path() / "out");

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
        Result<fs::path> resolved = resolve_within_root(dir.path(), c.path);
        ASSERT_FALSE(resolved.ok());
        EXPECT_EQ(resolved.error().render(), c.message);
    }
}

TEST(ResolveWithinRoot, MissingFileBelowOrdinaryFoldersGivesJoinedPath) {
    TempDir dir;
    dir.write("pkg/a.py", "");
    Result<fs::path> resolved = resolve_within_root(dir.path(), "pkg/gone.py");
    ASSERT_TRUE(resolved.ok()) << resolved.error().render();
    EXPECT_EQ(resolved.value(), fs::canonical(dir.path()) / "pkg" / "gone.py");
}

TEST(ResolveWithinRoot, RootGivenWithDotsAndLinksStillContainsItsFiles) {
    TempDir dir;
    dir.write("proj/a.py", "");
    fs::create_directory_symlink(dir.path() / "proj", dir.path() / "alias");
    Result<fs::path> resolved = resolve_within_root(dir.path() / "alias" / ".", "a.py");
    ASSERT_TRUE(resolved.ok()) << resolved.error().render();
    EXPECT_EQ(resolved.value(), fs::canonical(dir.path() / "proj" / "a.py"));
}

TEST(TemporaryPathFor, SitsBesideTheTarget) {
    EXPECT_EQ(temporary_path_for("pkg/mod.py"), fs::path("pkg/mod.py.vestigo.tmp"));
    EXPECT_EQ(temporary_path_for("mod.py"), fs::path("./mod.py.vestigo.tmp"));
    EXPECT_EQ(temporary_path_for("pkg/"), fs::path("pkg/vestigo.vestigo.tmp"));
}

TEST(WriteFileAtomically, ReplacesContentAndRemovesStaleTemporaryFile) {
    TempDir dir;
    const fs::path target = dir.write("mod.py", "old text\n");
    const fs::path stale = dir.write("mod.py.vestigo.tmp", "left by an interrupted run");
    ASSERT_TRUE(write_file_atomically(target, "new\r\ntext").ok());
    EXPECT_EQ(read_file(target), "new\r\ntext");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteFileAtomically, KeepsPermissionBits) {
    TempDir dir;
    for (fs::perms mode : {fs::perms(0755), fs::perms(0600), fs::perms(0640)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const fs::path target = dir.write("script.py", "#!/usr/bin/env python3\n");
        fs::permissions(target, mode);
        ASSERT_TRUE(write_file_atomically(target, "print()\n").ok());
        EXPECT_EQ(fs::status(target).permissions(), mode);
        EXPECT_EQ(read_file(target), "print()\n");
    }
}

TEST(WriteFileAtomically, CreatesMissingTarget) {
    TempDir dir;
    ASSERT_TRUE(write_file_atomically(dir.path() / "new.py", "x = 1\n").ok());
    EXPECT_EQ(read_file(dir.path() / "new.py"), "x = 1\n");
}

TEST(WriteFileAtomically, RefusesToWriteThroughSymlink) {
    TempDir dir;
    const fs::path real = dir.write("real.py", "x = 1\n");
    const fs::path link = dir.path() / "link.py";
    fs::create_symlink(real, link);
    Status written = write_file_atomically(link, "changed\n");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().render(), "refusing to write through symlink: " + link.string());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(real), "x = 1\n");
    EXPECT_FALSE(fs::exists(dir.path() / "link.py.vestigo.tmp"));
}

TEST(WriteFileAtomically, ReportsSystemErrorAndLeavesNothingBehind) {
    TempDir dir;
    Status missing = write_file_atomically(dir.path() / "no-such-folder" / "a.py", "x\n");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().render(), "No such file or directory");

    // A target that is a folder: the temporary file is written, the rename fails.
    fs::create_directory(dir.path() / "pkg.py");
    Status over_folder = write_file_atomically(dir.path() / "pkg.py", "x\n");
    ASSERT_FALSE(over_folder.ok());
    EXPECT_EQ(over_folder.error().render(), "Is a directory");
    EXPECT_FALSE(fs::exists(dir.path() / "pkg.py.vestigo.tmp"));
}

}  // namespace
}  // namespace vestigo

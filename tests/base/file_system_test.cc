/*
 * Runs the file helpers against real entries in a temporary tree: files, folders, links and a
 * pipe. Failures are compared by their exact system message, with no path in it. Two ways of
 * reading are contrasted: one reports an error for something it cannot read, the other answers
 * with an empty optional.
 */
#include "base/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string_view>

#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;

TEST(FileSystem, MetadataWithAndWithoutFollowingLinks) {
    TempTree t;
    // The content of a.py is six bytes with its newline, which the size checks below rely on. The
    // link "dangling" names a target that is never created.
    t.file("a.py", "x = 1\n").dir("d").link("to_a", "a.py").link("dangling", "missing.py");

    Result<FileMetadata> file = symlink_metadata(t.path("a.py"));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.value().type, FileType::Regular);
    EXPECT_EQ(file.value().size, 6u);

    EXPECT_EQ(symlink_metadata(t.path("d")).value().type, FileType::Directory);
    EXPECT_EQ(symlink_metadata(t.path("to_a")).value().type, FileType::Symlink);
    EXPECT_EQ(follow_metadata(t.path("to_a")).value().type, FileType::Regular);
    EXPECT_EQ(follow_metadata(t.path("to_a")).value().size, 6u);
    EXPECT_EQ(symlink_metadata(t.path("dangling")).value().type, FileType::Symlink);

    // The link itself exists, as the check above showed; only following it fails.
    Result<FileMetadata> broken = follow_metadata(t.path("dangling"));
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().render(), "No such file or directory");
}

TEST(FileSystem, ReadsWholeFilesAndReportsTheReason) {
    TempTree t;
    std::string big(200000, 'x');
    // A NUL inside the data catches reading that treats the content as a C string, which would
    // stop after 123456 bytes.
    big[123456] = '\0';
    t.file("big.bin", big).dir("folder");

    Result<std::string> content = read_file(t.path("big.bin"));
    ASSERT_TRUE(content.ok());
    EXPECT_EQ(content.value(), big);

    Result<std::string> missing = read_file(t.path("nope"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().render(), "No such file or directory");
    Result<std::string> folder = read_file(t.path("folder"));
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().render(), "Is a directory");
}

TEST(FileSystem, ReadsOnlyRegularFilesWithinTheLimit) {
    TempTree t;
    std::string big(200000, 'x');
    big[123456] = '\0';
    t.file("big.bin", big).file("empty.py", "").dir("folder").link("to_big", "big.bin");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo(t.path("pipe").c_str(), 0600), 0);

    // Two layers: the Result tells whether the call failed, the optional whether the file was
    // accepted. The limit is inclusive, so a file of exactly that size is read.
    Result<std::optional<std::string>> whole = read_regular_file(t.path("big.bin"), big.size());
    ASSERT_TRUE(whole.ok());
    ASSERT_TRUE(whole.value().has_value());
    EXPECT_EQ(*whole.value(), big);
    // An empty file under a zero limit is still a successful read, distinct from a refusal.
    EXPECT_EQ(*read_regular_file(t.path("empty.py"), 0).value(), "");

    // Refused, not failed: one byte over the limit, a link, a folder, a pipe (without
    // blocking on it), a missing file.
    for (const char* name : {"big.bin", "to_big", "folder", "pipe", "missing"}) {
        SCOPED_TRACE(name);
        // Only big.bin is refused for its size, 200000 bytes against a limit of 199999. The link
        // gets the full limit, so its refusal is due to being a link.
        const std::uint64_t limit = std::string_view(name) == "big.bin" ? big.size() - 1 : big.size();
        Result<std::optional<std::string>> refused = read_regular_file(t.path(name), limit);
        ASSERT_TRUE(refused.ok()) << refused.error().render();
        EXPECT_FALSE(refused.value().has_value());
    }
}

TEST(FileSystem, CanonicalizesThroughLinksAndDots) {
    TempTree t;
    t.dir("real/sub").link("alias", "real");
    Result<std::filesystem::path> p = canonicalize(t.path("alias/sub/../sub/."));
    ASSERT_TRUE(p.ok());
    // This equality also needs the root of the temporary tree to be free of links, since
    // canonicalizing resolves the whole path.
    EXPECT_EQ(p.value(), t.path("real/sub"));
    EXPECT_FALSE(canonicalize(t.path("missing")).ok());
}

TEST(FileSystem, PathTextReplacesInvalidBytes) {
    // The single invalid byte becomes U+FFFD, which takes three bytes in UTF-8.
    EXPECT_EQ(path_text("/a/b\xFF.py"), "/a/b\xEF\xBF\xBD.py");
    EXPECT_EQ(path_text("/a/ok.py"), "/a/ok.py");
}

}  // namespace
}  // namespace vestigo

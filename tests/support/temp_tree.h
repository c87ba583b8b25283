#pragma once
// A scratch folder for tests that need real files, removed with everything below it when
// the TempTree goes away. Builders chain: TempTree t; t.dir("pkg").file("pkg/a.py", "x = 1\n");

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vestigo::testing {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    /// The folder's absolute, canonical path.
    const std::filesystem::path& root() const { return root_; }
    /// root() / relative.
    std::filesystem::path path(std::string_view relative) const;

    /// Creates the directory `relative` and its missing parents.
    TempTree& dir(std::string_view relative);
    /// Writes `content` to `relative`, creating missing parent directories.
    TempTree& file(std::string_view relative, std::string_view content = "");
    /// Creates a symbolic link at `relative` whose target text is `target`.
    TempTree& link(std::string_view relative, std::string_view target);

private:
    std::filesystem::path root_;
};

/// The bytes of the file at `path`, empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);

/// Every regular file and link below `root`, relative, "/"-separated and sorted; for
/// comparing a folder's content before and after an operation.
std::vector<std::string> list_tree(const std::filesystem::path& root);

}  // namespace vestigo::testing

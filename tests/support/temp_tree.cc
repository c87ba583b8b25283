/*
 * Backs tests with a real folder tree: the constructor makes a unique root, the builders add
 * folders, files and links below it, and the destructor removes it all. Builders throw when they
 * fail, so a test does not go on with a half-built tree, while cleanup ignores errors. The two
 * free functions read a tree back for comparison.
 */
#include "support/temp_tree.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vestigo::testing {

TempTree::TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vestigo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // The temporary directory may itself be reached through a link. Resolving it here lets tests
    // compare root() with paths a program has resolved.
    root_ = std::filesystem::canonical(pattern);
}

TempTree::~TempTree() {
    std::error_code ec;
    // Tests may leave unreadable folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Links are left out because permissions() follows them and would change the target, which
        // may lie outside the tree. A folder is opened up before the iterator advances, so the
        // walk can then enter it.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    // The walk yields only what lies below the root, so the root needs its own call.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
}

// `relative` must not begin with "/": joining an absolute path discards root_.
std::filesystem::path TempTree::path(std::string_view relative) const { return root_ / relative; }

TempTree& TempTree::dir(std::string_view relative) {
    std::filesystem::create_directories(path(relative));
    return *this;
}

TempTree& TempTree::file(std::string_view relative, std::string_view content) {
    const std::filesystem::path p = path(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A failed open also leaves the stream in a failed state, so this one check covers it too.
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return *this;
}

TempTree& TempTree::link(std::string_view relative, std::string_view target) {
    const std::filesystem::path p = path(relative);
    std::filesystem::create_directories(p.parent_path());
    // The target is not checked, so dangling links can be made. A relative target is resolved from
    // the link's own folder, not from the root.
    std::filesystem::create_symlink(std::filesystem::path(target), p);
    return *this;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> list_tree(const std::filesystem::path& root) {
    std::vector<std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        // is_regular_file follows links, so the link test is needed to list links to folders and
        // dangling ones. The walk does not enter linked folders, and empty folders do not appear
        // in the list.
        if (it->is_symlink() || it->is_regular_file()) {
            out.push_back(it->path().lexically_relative(root).generic_string());
        }
    }
    // Directory order is unspecified, so without sorting two equal trees could compare as
    // different.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace vestigo::testing

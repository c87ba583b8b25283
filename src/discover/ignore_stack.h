#pragma once
// The ignore rules in force at one point of a walk: a stack of ignore files, one layer per
// file, pushed when the walk enters a folder and popped when it leaves.
//
// Precedence follows git: the deepest folder speaks first, and within one folder .ignore
// before .gitignore; the repository's info/exclude comes after every ignore file inside
// the repository; ignore files of folders above the walk root take part like any other.
// .gitignore and info/exclude count only inside a git work tree (a folder holding a .git
// entry, or one below it), and only for the innermost such tree, so a nested repository
// does not inherit its parent's rules. .ignore files count everywhere.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "discover/ignore_file.h"

namespace vestigo::discover {

/// Which ignore-relevant names a folder listing held.
struct FolderMarks {
    bool git = false;        // ".git", file or folder
    bool gitignore = false;  // ".gitignore"
    bool ignore = false;     // ".ignore"
};

class IgnoreStack {
public:
    /// Prepares for a walk whose root folder is `absolute_root` (absolute, normalised, no
    /// trailing "/" unless it is "/"): finds the enclosing git work tree, if any, and reads
    /// the ignore files of the root's ancestor folders. Unreadable files are passed over.
    explicit IgnoreStack(const std::string& absolute_root);

    /// Enters the folder whose absolute path is the first `folder_length` bytes of the
    /// paths later handed to match(). `dir_fd` is an open descriptor of the folder (or -1
    /// to read by path); `marks` says which ignore names its listing held.
    void push(int dir_fd, const std::string& folder_path, FolderMarks marks);
    /// Leaves the folder entered last.
    void pop();

    /// True when the entry at the absolute path `path` is ignored.
    bool ignored(std::string_view path, bool is_dir) const;

    /// False when no rule at all is in force, so callers can skip building paths.
    bool active() const { return active_layers_ > 0; }

private:
    enum class Source { Ignore, GitIgnore, Exclude };
    struct Layer {
        IgnoreFile file;
        std::size_t base;  // offset in a matched path where this file's relative path starts
        Source source;
        int repo;  // the work tree a git layer belongs to
    };
    struct Frame {
        std::size_t layers;  // layers pushed for this folder
        int repo_before;
    };

    void add(IgnoreFile file, const std::string& folder_path, Source source);
    void enter_repository(const std::string& folder_path);

    std::vector<Layer> layers_;
    std::vector<Frame> frames_;
    std::size_t active_layers_ = 0;
    int repo_ = -1;  // innermost work tree, -1 outside any
    int next_repo_ = 0;
};

/// The content of the file `name` in the folder open as `dir_fd` (or at the path `name`
/// when `dir_fd` is -1), without following a link or waiting on a FIFO; empty when it
/// cannot be read, is not a regular file or holds more than 16 MiB.
std::string read_small_file_at(int dir_fd, const std::string& name);

}  // namespace vestigo::discover

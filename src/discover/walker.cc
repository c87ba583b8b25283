#include "discover/walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/file_system.h"
#include "discover/ignore_stack.h"

namespace vestigo::discover {
namespace {

// Beyond this depth folders are reopened by path instead of holding one descriptor per
// level, so very deep trees cannot run out of descriptors.
constexpr int MAX_HELD_DEPTH = 200;

struct Child {
    std::string name;
    EntryKind kind;
};

EntryKind kind_from_mode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISLNK(mode)) return EntryKind::Symlink;
    if (S_ISREG(mode)) return EntryKind::File;
    return EntryKind::Other;
}

class Walk {
public:
    Walk(const std::string& root, const WalkOptions& options, const WalkVisitor& visit)
        : options_(options), visit_(visit), stack_(absolute_root(root)) {
        path_ = absolute_root(root);
        rel_start_ = path_.size() + (path_.back() == '/' ? 0 : 1);
        display_root_ = root;
    }

    Status run() {
        const int fd = ::open(display_root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            if (err == ENOTDIR) return visit_file_root();
            if (err == ENOENT) return Error(system_reason(err)).wrap("cannot access " + path_text(display_root_));
            return Error(system_reason(err)).wrap("cannot read directory " + path_text(display_root_));
        }
        return walk_folder(fd, 0);
    }

private:
    static std::string absolute_root(const std::string& root) {
        std::error_code ec;
        std::string abs = std::filesystem::absolute(root, ec).lexically_normal().native();
        if (ec || abs.empty()) abs = root;
        while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
        return abs;
    }

    Status visit_file_root() {
        struct stat st;
        EntryKind kind = EntryKind::Other;
        if (::lstat(display_root_.c_str(), &st) == 0) kind = kind_from_mode(st.st_mode);
        const std::string name = std::filesystem::path(display_root_).filename().native();
        visit_(WalkEntry{kind, name, std::string_view(), -1});
        return ok_status();
    }

    // The path of the folder being listed, for messages.
    std::string folder_display() const {
        std::string rel = path_.substr(std::min(rel_start_, path_.size()));
        if (rel.empty()) return path_text(display_root_);
        std::string out = display_root_;
        if (out.back() != '/') out += '/';
        return path_text(out + rel);
    }

    // Lists and walks the folder open as `fd` whose absolute path is path_.
    Status walk_folder(int fd, int depth) {
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            const int err = errno;
            ::close(fd);
            return Error(system_reason(err)).wrap("cannot read directory " + folder_display());
        }
        std::vector<Child> children;
        FolderMarks marks;
        for (;;) {
            errno = 0;
            const dirent* e = ::readdir(dir);
            if (e == nullptr) {
                if (errno != 0) {
                    const int err = errno;
                    ::closedir(dir);
                    return Error(system_reason(err)).wrap("cannot read directory " + folder_display());
                }
                break;
            }
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            EntryKind kind;
            switch (e->d_type) {
                case DT_DIR: kind = EntryKind::Directory; break;
                case DT_REG: kind = EntryKind::File; break;
                case DT_LNK: kind = EntryKind::Symlink; break;
                case DT_UNKNOWN: {
                    struct stat st;
                    if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
                    kind = kind_from_mode(st.st_mode);
                    break;
                }
                default: kind = EntryKind::Other; break;
            }
            if (name[0] == '.') {
                if (std::strcmp(name, ".git") == 0) marks.git = true;
                else if (std::strcmp(name, ".gitignore") == 0) marks.gitignore = true;
                else if (std::strcmp(name, ".ignore") == 0) marks.ignore = true;
            }
            if ((kind == EntryKind::File || kind == EntryKind::Other) && options_.keep_file_name &&
                !options_.keep_file_name(name)) {
                continue;
            }
            children.push_back(Child{name, kind});
        }

        int held_fd = ::dirfd(dir);
        if (depth >= MAX_HELD_DEPTH) {
            ::closedir(dir);
            dir = nullptr;
            held_fd = -1;
        }
        const std::string folder = path_;
        stack_.push(held_fd, folder, marks);
        Status status = visit_children(children, held_fd, depth);
        stack_.pop();
        if (dir != nullptr) ::closedir(dir);
        return status;
    }

    Status visit_children(const std::vector<Child>& children, int fd, int depth) {
        const std::size_t folder_length = path_.size();
        const bool checks = stack_.active();
        for (const Child& child : children) {
            if (folder_length > 0 && path_.back() != '/') path_ += '/';
            path_ += child.name;
            const bool is_dir = child.kind == EntryKind::Directory;
            if (!checks || !stack_.ignored(path_, is_dir)) {
                const std::string_view rel = std::string_view(path_).substr(rel_start_);
                if (!visit_(WalkEntry{child.kind, child.name, rel, fd})) {
                    stopped_ = true;
                } else if (is_dir) {
                    const int sub = fd >= 0 ? ::openat(fd, child.name.c_str(),
                                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                            : ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (sub < 0) {
                        const int err = errno;
                        return Error(system_reason(err)).wrap("cannot read directory " + folder_display());
                    }
                    Status s = walk_folder(sub, depth + 1);
                    if (!s.ok()) return s;
                }
            }
            path_.resize(folder_length);
            if (stopped_) break;
        }
        return ok_status();
    }

    const WalkOptions& options_;
    const WalkVisitor& visit_;
    IgnoreStack stack_;
    std::string path_;          // absolute path of the current entry
    std::size_t rel_start_ = 0; // where the part below the root starts in path_
    std::string display_root_;
    bool stopped_ = false;
};

}  // namespace

Status walk(const std::string& root, const WalkOptions& options, const WalkVisitor& visit) {
    Walk w(root, options, visit);
    return w.run();
}

}  // namespace vestigo::discover

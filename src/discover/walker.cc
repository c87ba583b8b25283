#include "discover/walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <vector>

#include "base/file_system.h"
#include "discover/ignore_stack.h"

namespace vestigo::discover {
namespace {

// Beyond this depth folders are reopened by path instead of holding one descriptor per
// level, so very deep trees cannot run out of descriptors.
constexpr int MAX_HELD_DEPTH = 200;

// One folder's listing: the names, each ended by a NUL so they can be handed to the
// system as they are, and the entries pointing into them.
struct Listing {
    struct Child {
        std::uint32_t offset;
        std::uint32_t length;
        EntryKind kind;
    };
    std::string names;
    std::vector<Child> children;
    const char* name(const Child& c) const { return names.data() + c.offset; }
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
        // A root that is neither a folder nor a file the walk keeps ("a.py/", a FIFO, a
        // device, a text file) has nothing to analyse: saying so beats reporting no findings.
        if (kind == EntryKind::Other || (kind == EntryKind::File && options_.keep_file_name && !options_.keep_file_name(name)))
            return Error("not a folder or a Python file").wrap("cannot analyse " + path_text(display_root_));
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

    // Lists and walks the folder open as `fd` whose absolute path is path_. Takes
    // ownership of `fd`.
    Status walk_folder(int fd, int depth) {
        // Listings are kept per depth and reused, so a walk allocates little once warm.
        if (listings_.size() <= static_cast<std::size_t>(depth)) listings_.emplace_back();
        Listing& listing = listings_[static_cast<std::size_t>(depth)];
        listing.names.clear();
        listing.children.clear();
        FolderMarks marks;
        const int list_error = list(fd, listing, &marks);
        if (list_error != 0) {
            ::close(fd);
            return unreadable(depth, list_error);
        }
        // Byte order of names within each folder makes the depth-first walk yield paths in
        // component order, so callers get a sorted list without sorting it and can start
        // on the first files while the walk goes on.
        std::sort(listing.children.begin(), listing.children.end(),
                  [&](const Listing::Child& a, const Listing::Child& b) {
                      return std::string_view(listing.name(a), a.length) < std::string_view(listing.name(b), b.length);
                  });
        if (depth >= MAX_HELD_DEPTH) {
            ::close(fd);
            fd = -1;
        }
        stack_.push(fd, path_, marks);
        Status status = visit_children(listing, fd, depth);
        stack_.pop();
        if (fd >= 0) ::close(fd);
        return status;
    }

    // A folder that could not be opened or listed (path_ is its path): the caller hears of
    // it and the walk goes on, or, for the root or a caller that wants no gaps, it fails.
    Status unreadable(int depth, int error) {
        if (depth > 0 && options_.unreadable_folder) {
            options_.unreadable_folder(std::string_view(path_).substr(std::min(rel_start_, path_.size())),
                                       system_reason(error));
            return ok_status();
        }
        return Error(system_reason(error)).wrap("cannot read directory " + folder_display());
    }

    // Reads the whole folder with getdents64 straight into `listing`; this skips the
    // extra fstat and fcntl calls that opendir makes for every folder. Returns 0, or the
    // system's error number when the folder cannot be listed.
    int list(int fd, Listing& listing, FolderMarks* marks) {
        for (;;) {
            const ssize_t n = ::getdents64(fd, buffer_, sizeof buffer_);
            if (n == 0) return 0;
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const struct dirent64*>(buffer_ + at);
                at += e->d_reclen;
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                EntryKind kind;
                switch (e->d_type) {
                    case DT_DIR: kind = EntryKind::Directory; break;
                    case DT_REG: kind = EntryKind::File; break;
                    case DT_LNK: kind = EntryKind::Symlink; break;
                    case DT_UNKNOWN: {
                        struct stat st;
                        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
                        kind = kind_from_mode(st.st_mode);
                        break;
                    }
                    default: kind = EntryKind::Other; break;
                }
                const std::size_t length = std::strlen(name);
                if (name[0] == '.') {
                    const std::string_view n(name, length);
                    if (n == ".git") marks->git = true;
                    else if (n == ".gitignore") marks->gitignore = true;
                    else if (n == ".ignore") marks->ignore = true;
                }
                if (kind == EntryKind::File || kind == EntryKind::Other) {
                    const bool kept_name =
                        !options_.keep_file_name || options_.keep_file_name(std::string_view(name, length));
                    if (below_deferred_ > 0 && !options_.visit_files_below_deferred) {
                        if (kept_name && kind == EntryKind::File) {
                            if (options_.dropped_below_deferred != nullptr) ++*options_.dropped_below_deferred;
                            if (options_.dropped_file) report_dropped(std::string_view(name, length));
                        }
                        continue;
                    }
                    if (!kept_name) continue;
                }
                listing.children.push_back(Listing::Child{static_cast<std::uint32_t>(listing.names.size()),
                                                          static_cast<std::uint32_t>(length), kind});
                listing.names.append(name, length + 1);
            }
        }
    }

    void report_dropped(std::string_view name) {
        dropped_rel_.assign(path_, std::min(rel_start_, path_.size()));
        if (!dropped_rel_.empty()) dropped_rel_ += '/';
        dropped_rel_ += name;
        options_.dropped_file(dropped_rel_);
    }

    Status visit_children(const Listing& listing, int fd, int depth) {
        const std::size_t folder_length = path_.size();
        const bool checks = stack_.active();
        std::vector<const Listing::Child*> deferred;
        Status status = ok_status();
        for (const Listing::Child& child : listing.children) {
            const char* name = listing.name(child);
            enter(listing, child, folder_length);
            const bool is_dir = child.kind == EntryKind::Directory;
            if (!checks || !stack_.ignored(path_, is_dir)) {
                const std::string_view rel = std::string_view(path_).substr(rel_start_);
                if (!visit_(WalkEntry{child.kind, std::string_view(name, child.length), rel, fd})) {
                    stopped_ = true;
                } else if (is_dir && options_.defer_folder &&
                           options_.defer_folder(std::string_view(name, child.length))) {
                    deferred.push_back(&child);
                } else if (is_dir) {
                    status = descend(name, fd, depth);
                }
            }
            path_.resize(folder_length);
            if (stopped_ || !status.ok()) break;
        }
        if (depth == 0 && below_deferred_ == 0 && !stopped_ && status.ok() && options_.files_done &&
            !options_.visit_files_below_deferred) {
            options_.files_done();
        }
        if (deferred.empty()) return status;
        // Every deferred folder came before the point where this loop ended, so a walk in
        // byte order would have walked it, and would have failed there first.
        const bool stopped_before = stopped_;
        stopped_ = false;
        for (const Listing::Child* child : deferred) {
            enter(listing, *child, folder_length);
            ++below_deferred_;
            Status s = descend(listing.name(*child), fd, depth);
            --below_deferred_;
            path_.resize(folder_length);
            if (!s.ok()) {
                stopped_ = stopped_ || stopped_before;
                return s;
            }
            if (stopped_) return status;
        }
        stopped_ = stopped_before;
        return status;
    }

    // Extends path_, the path of the folder being listed, by a child's name.
    void enter(const Listing& listing, const Listing::Child& child, std::size_t folder_length) {
        if (folder_length > 0 && path_.back() != '/') path_ += '/';
        path_.append(listing.name(child), child.length);
    }

    // Walks the child folder `name` of the folder open as `fd`; path_ is its path.
    Status descend(const char* name, int fd, int depth) {
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const int sub = fd >= 0 ? ::openat(fd, name, flags) : ::open(path_.c_str(), flags);
        if (sub < 0) {
            const int err = errno;
            // Listed as a folder, then removed or replaced by a link or a file before it
            // was opened: there is no folder left to walk, and a link is never followed.
            if (err == ENOENT || err == ENOTDIR || err == ELOOP) return ok_status();
            return unreadable(depth + 1, err);
        }
        return walk_folder(sub, depth + 1);
    }

    const WalkOptions& options_;
    const WalkVisitor& visit_;
    IgnoreStack stack_;
    std::string path_;          // absolute path of the current entry
    std::size_t rel_start_ = 0; // where the part below the root starts in path_
    std::string display_root_;
    std::string dropped_rel_;  // scratch for report_dropped
    bool stopped_ = false;
    int below_deferred_ = 0;  // deferred folders open around the current one
    std::deque<Listing> listings_;  // one per depth; a deque keeps references stable
    alignas(struct dirent64) char buffer_[32768];
};

}  // namespace

Status walk(const std::string& root, const WalkOptions& options, const WalkVisitor& visit) {
    Walk w(root, options, visit);
    return w.run();
}

}  // namespace vestigo::discover

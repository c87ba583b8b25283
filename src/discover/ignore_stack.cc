#include "discover/ignore_stack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vestigo::discover {
namespace {

std::string join(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

bool exists_no_follow(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Where info/exclude lives for the work tree at `folder`. ".git" is usually the
// repository folder; in linked work trees and submodules it is a file "gitdir: <path>",
// and a linked work tree keeps info/ in the common folder named by "commondir".
std::string exclude_path(const std::string& folder) {
    const std::string dot_git = join(folder, ".git");
    struct stat st;
    if (::stat(dot_git.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return join(dot_git, "info/exclude");
    std::string text = read_small_file_at(-1, dot_git);
    constexpr std::string_view prefix = "gitdir:";
    if (text.compare(0, prefix.size(), prefix) != 0) return {};
    std::string git_dir = text.substr(prefix.size());
    while (!git_dir.empty() && (git_dir.back() == '\n' || git_dir.back() == '\r' || git_dir.back() == ' ')) {
        git_dir.pop_back();
    }
    std::size_t start = git_dir.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    git_dir.erase(0, start);
    if (git_dir.front() != '/') git_dir = join(folder, git_dir);
    std::string common = read_small_file_at(-1, join(git_dir, "commondir"));
    while (!common.empty() && (common.back() == '\n' || common.back() == '\r')) common.pop_back();
    if (!common.empty()) git_dir = common.front() == '/' ? common : join(git_dir, common);
    return join(git_dir, "info/exclude");
}

}  // namespace

std::string read_small_file_at(int dir_fd, const std::string& name) {
    constexpr std::size_t MAX_IGNORE_FILE_BYTES = std::size_t{16} << 20;
    // O_NONBLOCK: a FIFO under one of these names must not hang the walk; it is not a
    // regular file and is then passed over like any other such entry.
    const int fd =
        ::openat(dir_fd < 0 ? AT_FDCWD : dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    std::string content;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            content.clear();  // a half-read file would apply half its rules
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > MAX_IGNORE_FILE_BYTES) {
            content.clear();  // no ignore file is this large: a device or a sparse file
            break;
        }
    }
    ::close(fd);
    return content;
}

IgnoreStack::IgnoreStack(const std::string& absolute_root) {
    // Strict ancestors of the root, outermost first.
    std::vector<std::string> ancestors;
    for (std::string p = absolute_root; p.size() > 1;) {
        const std::size_t slash = p.rfind('/');
        if (slash == std::string::npos) break;
        p = slash == 0 ? "/" : p.substr(0, slash);
        ancestors.push_back(p);
    }
    std::vector<std::string> outer(ancestors.rbegin(), ancestors.rend());

    // The innermost ancestor holding .git starts the work tree the root is in.
    std::size_t repo_index = outer.size();
    for (std::size_t i = outer.size(); i-- > 0;) {
        if (exists_no_follow(join(outer[i], ".git"))) {
            repo_index = i;
            break;
        }
    }
    for (std::size_t i = 0; i < outer.size(); ++i) {
        if (i == repo_index) enter_repository(outer[i]);
        if (i >= repo_index && repo_index < outer.size()) {
            add(IgnoreFile(read_small_file_at(-1, join(outer[i], ".gitignore"))), outer[i], Source::GitIgnore);
        }
        add(IgnoreFile(read_small_file_at(-1, join(outer[i], ".ignore"))), outer[i], Source::Ignore);
    }
}

void IgnoreStack::add(IgnoreFile file, const std::string& folder_path, Source source) {
    if (file.empty()) return;
    std::size_t base = folder_path.size();
    if (folder_path.empty() || folder_path.back() != '/') ++base;
    layers_.push_back(Layer{std::move(file), base, source, repo_});
    ++active_layers_;
}

void IgnoreStack::enter_repository(const std::string& folder_path) {
    repo_ = next_repo_++;
    const std::string exclude = exclude_path(folder_path);
    if (!exclude.empty()) add(IgnoreFile(read_small_file_at(-1, exclude)), folder_path, Source::Exclude);
}

void IgnoreStack::push(int dir_fd, const std::string& folder_path, FolderMarks marks) {
    const std::size_t before = layers_.size();
    const int repo_before = repo_;
    if (marks.git) enter_repository(folder_path);
    const auto read = [&](const char* name) {
        return dir_fd >= 0 ? read_small_file_at(dir_fd, name) : read_small_file_at(-1, join(folder_path, name));
    };
    if (marks.gitignore && repo_ >= 0) add(IgnoreFile(read(".gitignore")), folder_path, Source::GitIgnore);
    if (marks.ignore) add(IgnoreFile(read(".ignore")), folder_path, Source::Ignore);
    frames_.push_back(Frame{layers_.size() - before, repo_before});
}

void IgnoreStack::pop() {
    const Frame frame = frames_.back();
    frames_.pop_back();
    active_layers_ -= frame.layers;
    layers_.resize(layers_.size() - frame.layers);
    repo_ = frame.repo_before;
}

bool IgnoreStack::ignored(std::string_view path, bool is_dir) const {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        if (it->source != Source::Ignore && it->repo != repo_) continue;
        if (path.size() <= it->base) continue;
        const IgnoreMatch m = it->file.match(path.substr(it->base), is_dir);
        if (m != IgnoreMatch::None) return m == IgnoreMatch::Ignore;
    }
    return false;
}

}  // namespace vestigo::discover

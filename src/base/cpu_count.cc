/*
 * Works out how many processors the process may use, as the smaller of its scheduling affinity and
 * its cgroup CPU quota. The quota is read from the cgroup v2 files if there are any and otherwise
 * from those of v1, taking the tightest limit between the process's own cgroup and the mount.
 * Throughout, an empty optional means that no limit is known, so unreadable or malformed files
 * leave the affinity count standing. The parsers take text instead of paths, and the final count
 * is computed once and then reused.
 */
#include "base/cpu_count.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace vestigo {
namespace {

std::string_view trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// A whole decimal number, sign allowed, nothing else around it.
std::optional<long long> parse_integer(std::string_view text) {
    // Needed because from_chars does not skip white space, and values read from these files end in
    // a newline.
    text = trim(text);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Checking `end` refuses trailing characters, so "100 x" is no number, and an overflowing
    // value is reported through `error`.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The quota in processors: 150000 out of 100000 gives 1.5. A quota of -1, which is how v1 says
// unlimited, gives no limit, and a zero period is never divided by.
std::optional<double> share(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return std::nullopt;
    return static_cast<double>(quota) / static_cast<double>(period);
}

// A small text file whole, or nothing where it cannot be read.
std::optional<std::string> read_small_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return std::nullopt;
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    // Has to be asked before the file is closed; a partial read is then dropped instead of being
    // parsed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return text;
}

// An absent value means no limit, so the other one decides; with both absent the result is absent
// too.
std::optional<double> tighter(std::optional<double> a, std::optional<double> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// The folders to look in for a cgroup's files: the cgroup's own below `mount`, then each of
// its parents up to the mount itself. A parent's quota binds its children too; and in a
// container without a cgroup namespace the path names a folder that is not mounted there,
// the container's own cgroup being the mount itself.
std::vector<std::string> cgroup_folders(const std::string& mount, std::string_view path) {
    std::vector<std::string> folders;
    path = trim(path);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // For the mount "/sys/fs/cgroup" and the path "/a/b" this gives the mount with "/a/b", the
    // mount with "/a", and the mount alone. A path of "/" or an empty one gives only the mount.
    for (;;) {
        folders.push_back(mount + std::string(path));
        if (path.empty()) break;
        const std::size_t slash = path.rfind('/');
        path = path.substr(0, slash == std::string_view::npos ? 0 : slash);
    }
    return folders;
}

std::optional<double> cgroup_quota() {
    const std::optional<std::string> self = read_small_file("/proc/self/cgroup");
    if (!self) return std::nullopt;
    const CgroupPaths paths = parse_proc_cgroup(*self);
    std::optional<double> quota;
    bool unified_found = false;
    for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
        if (unified_found) break;
        for (const std::string& folder : cgroup_folders(mount, paths.unified)) {
            const auto text = read_small_file(folder + "/cpu.max");
            if (!text) continue;
            // Set even when the file says "max": its presence shows that v2 controls the
            // processor, so v1 is not consulted and an absent quota is returned as no limit.
            unified_found = true;
            quota = tighter(quota, parse_cpu_max(*text));
        }
    }
    if (unified_found) return quota;
    for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
        for (const std::string& folder : cgroup_folders(mount, paths.cpu)) {
            const auto q = read_small_file(folder + "/cpu.cfs_quota_us");
            const auto p = read_small_file(folder + "/cpu.cfs_period_us");
            if (q && p) quota = tighter(quota, parse_cfs_quota(*q, *p));
        }
        // The second mount is tried only when the first gave no limit.
        if (quota) break;
    }
    return quota;
}

unsigned affinity_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    // A mask wider than cpu_set_t (over 1024 processors) or no answer: the machine's count.
    const unsigned hardware = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when the count is unknown.
    return hardware == 0 ? 1 : hardware;
}

}  // namespace

std::optional<double> parse_cpu_max(std::string_view text) {
    text = trim(text);
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view quota = text.substr(0, space);
    const auto period = parse_integer(text.substr(space + 1));
    if (!period) return std::nullopt;
    // "max 100000" means no limit, while "150000 100000" gives 1.5.
    if (quota == "max") return std::nullopt;
    const auto q = parse_integer(quota);
    if (!q) return std::nullopt;
    return share(*q, *period);
}

std::optional<double> parse_cfs_quota(std::string_view quota, std::string_view period) {
    const auto q = parse_integer(quota);
    const auto p = parse_integer(period);
    if (!q || !p) return std::nullopt;
    return share(*q, *p);
}

CgroupPaths parse_proc_cgroup(std::string_view text) {
    // Lines of "id:controllers:path"; v2's has id 0 and no controllers.
    CgroupPaths paths;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t first = line.find(':');
        if (first == std::string_view::npos) continue;
        const std::size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first);
        std::string_view controllers = line.substr(first + 1, second - first - 1);
        // Only the first two colons separate fields, so a path that contains colons stays whole.
        const std::string_view path = line.substr(second + 1);
        if (id == "0" && controllers.empty()) {
            paths.unified = std::string(path);
            continue;
        }
        while (!controllers.empty()) {
            const std::size_t comma = std::min(controllers.find(','), controllers.size());
            // Whole names are compared, so "cpu,cpuacct" matches through its first entry, while
            // "cpuset" alone does not.
            if (controllers.substr(0, comma) == "cpu") paths.cpu = std::string(path);
            controllers.remove_prefix(std::min(comma + 1, controllers.size()));
        }
    }
    return paths;
}

unsigned cpus_within(unsigned allowed, std::optional<double> quota) {
    unsigned cpus = std::max(allowed, 1u);
    if (quota && *quota > 0) {
        // A fraction counts as a whole processor: 1.5 becomes 2 and 0.5 becomes 1. The small
        // subtraction keeps a quotient a hair above 2 from becoming 3.
        const double rounded = std::ceil(*quota - 1e-9);
        // Compared as doubles before the cast, so a quota too large for unsigned is never
        // converted.
        if (rounded < static_cast<double>(cpus)) cpus = std::max(static_cast<unsigned>(rounded), 1u);
    }
    return cpus;
}

unsigned available_cpus() {
    // Initialised on the first call, once even with several threads; later changes to the affinity
    // or quota are not seen.
    static const unsigned cpus = cpus_within(affinity_cpus(), cgroup_quota());
    return cpus;
}

}  // namespace vestigo

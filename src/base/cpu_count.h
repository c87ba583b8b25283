#pragma once
// How many processors this process may really use. A machine's processor count overstates
// it under `taskset` or in a container with a CPU quota: there a worker per processor only
// makes threads queue for the few processors they share, and a waiter that spins for a
// lock burns the time its holder needs to let it go.

#include <optional>
#include <string>
#include <string_view>

namespace vestigo {

/// The processors the calling process may use: those in its affinity mask, fewer where a
/// cgroup CPU quota allows less (a quota of 1.5 processors allows 2). At least 1. Worked
/// out once, on the first call.
unsigned available_cpus();

/// The processors a cgroup v2 `cpu.max` text allows ("150000 100000" allows 1.5), or none
/// where it sets no limit ("max 100000") or cannot be read.
std::optional<double> parse_cpu_max(std::string_view text);

/// The same for cgroup v1's `cpu.cfs_quota_us` and `cpu.cfs_period_us` texts; a quota of
/// -1 sets no limit.
std::optional<double> parse_cfs_quota(std::string_view quota, std::string_view period);

/// Where the process's cgroups are, from the text of /proc/self/cgroup: the v2 path (the
/// "0::" line) and the v1 path of the hierarchy holding the cpu controller; empty where
/// there is none.
struct CgroupPaths {
    std::string unified;
    std::string cpu;
};
CgroupPaths parse_proc_cgroup(std::string_view text);

/// The processors to use given `allowed` by the affinity mask and a quota: the quota
/// rounded up, never more than `allowed`, never less than 1.
unsigned cpus_within(unsigned allowed, std::optional<double> quota);

}  // namespace vestigo

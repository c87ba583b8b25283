/*
 * Checks how a usable CPU count is worked out from the affinity mask and the cgroup CPU quota.
 * Table tests pass literal cgroup text and plain numbers, so their results do not depend on the
 * host. The last test asks the running system instead, and can therefore check only bounds.
 */
#include "base/cpu_count.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <optional>
#include <string>

namespace vestigo {
namespace {

TEST(CpuCount, ReadsTheCgroupV2Quota) {
    // The answer is quota divided by period: 200000 over 50000 gives 4.0. Surrounding blanks are
    // accepted, but a missing or third field, a zero, a negative number or trailing letters yield
    // no quota, just as "max" does.
    const struct {
        const char* text;
        std::optional<double> cpus;
    } cases[] = {
        {"max 100000\n", std::nullopt},
        {"150000 100000\n", 1.5},
        {"100000 100000", 1.0},
        {"50000 100000\n", 0.5},
        {"800000 100000\n", 8.0},
        {"  200000 50000  \n", 4.0},
        {"", std::nullopt},
        {"max", std::nullopt},
        {"150000", std::nullopt},
        {"abc 100000", std::nullopt},
        {"150000 abc", std::nullopt},
        {"150000 0", std::nullopt},
        {"0 100000", std::nullopt},
        {"-1 100000", std::nullopt},
        {"150000x 100000", std::nullopt},
        {"150000 100000 7", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Exact comparison of doubles works here because ratios such as 1.5 and 0.5 have exact
        // binary forms.
        EXPECT_EQ(parse_cpu_max(c.text), c.cpus);
    }
}

TEST(CpuCount, ReadsTheCgroupV1Quota) {
    // Version 1 keeps quota and period in separate files, hence two texts. A quota of -1 means no
    // limit and gives the same empty answer as unreadable text.
    const struct {
        const char* quota;
        const char* period;
        std::optional<double> cpus;
    } cases[] = {
        {"-1\n", "100000\n", std::nullopt},
        {"200000\n", "100000\n", 2.0},
        {"250000", "100000", 2.5},
        {"", "100000", std::nullopt},
        {"200000", "", std::nullopt},
        {"200000", "0", std::nullopt},
        {"lots", "100000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quota << " / " << c.period);
        EXPECT_EQ(parse_cfs_quota(c.quota, c.period), c.cpus);
    }
}

TEST(CpuCount, FindsTheCgroupPaths) {
    // Each line reads id:controllers:path. The "0::" line supplies the unified path, and a line
    // listing cpu as a whole entry, in whatever position, supplies the other. An empty string
    // means no such line was found.
    const struct {
        const char* text;
        const char* unified;
        const char* cpu;
    } cases[] = {
        {"0::/\n", "/", ""},
        {"0::/user.slice/user-1000.slice/session-3.scope\n", "/user.slice/user-1000.slice/session-3.scope", ""},
        {"12:pids:/docker/abc\n4:cpu,cpuacct:/docker/abc\n1:name=systemd:/docker/abc\n0::/docker/abc\n",
         "/docker/abc", "/docker/abc"},
        {"3:cpuacct,cpu:/ci/job\n", "", "/ci/job"},
        {"3:cpuset:/x\n", "", ""},  // cpuset is not cpu
        {"garbage\n\n0:/no-second-colon\n", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CgroupPaths paths = parse_proc_cgroup(c.text);
        EXPECT_EQ(paths.unified, c.unified);
        EXPECT_EQ(paths.cpu, c.cpu);
    }
}

TEST(CpuCount, TakesTheSmallerOfMaskAndQuota) {
    // Fractions round up before the mask caps them: 1.5 gives 2 and 3.2 gives 4, but 8.0 with 2
    // allowed stays 2. The result is at least 1, even for a quota of 0.01 or an empty mask.
    const struct {
        unsigned allowed;
        std::optional<double> quota;
        unsigned cpus;
    } cases[] = {
        {16, std::nullopt, 16}, {16, 1.5, 2}, {16, 2.0, 2}, {16, 0.5, 1}, {16, 0.01, 1},
        {2, 8.0, 2},            {0, std::nullopt, 1}, {4, 4.0000000001, 4}, {4, 3.2, 4},
    };
    for (const auto& c : cases) {
        // The -1 merely labels a missing quota in the failure trace; the call below gets the
        // optional itself.
        SCOPED_TRACE(testing::Message() << c.allowed << " allowed, quota " << c.quota.value_or(-1));
        EXPECT_EQ(cpus_within(c.allowed, c.quota), c.cpus);
    }
}

// The live answer never exceeds the affinity mask this process runs under.
TEST(CpuCount, StaysWithinTheAffinityMask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 selects the calling thread. A failure must stop the test, since the set would hold
    // nothing to compare with.
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const unsigned cpus = available_cpus();
    EXPECT_GE(cpus, 1u);
    EXPECT_LE(cpus, static_cast<unsigned>(CPU_COUNT(&set)));
}

}  // namespace
}  // namespace vestigo

#include "base/allocator_tuning.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/large_page_allocator.h"

namespace vestigo {
namespace {

// The address ranges the kernel has marked for transparent huge pages ("hg" among a
// mapping's VmFlags), as this process's smaps lists them.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> huge_page_ranges() {
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::pair<std::uintptr_t, std::uintptr_t> current{0, 0};
    while (std::getline(smaps, line)) {
        if (line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag) {
                if (flag == "hg") ranges.push_back(current);
            }
            continue;
        }
        const std::size_t dash = line.find('-');
        const std::size_t space = line.find(' ');
        if (dash == std::string::npos || space == std::string::npos || dash > space) continue;
        if (line.find_first_not_of("0123456789abcdef") != dash) continue;
        current = {std::stoull(line.substr(0, dash), nullptr, 16), std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16)};
    }
    return ranges;
}

// How many bytes of [begin, end) lie in ranges marked for huge pages.
std::uintptr_t marked_bytes(std::uintptr_t begin, std::uintptr_t end) {
    std::uintptr_t total = 0;
    for (const auto& [from, to] : huge_page_ranges()) {
        const std::uintptr_t lo = std::max(from, begin);
        const std::uintptr_t hi = std::min(to, end);
        if (hi > lo) total += hi - lo;
    }
    return total;
}

// Only the whole 2 MiB stretches inside the range are marked, wherever it starts and
// ends; the memory around it is left alone.
TEST(AdviseHugePages, MarksExactlyTheWholeHugePagesInside) {
    constexpr std::uintptr_t HUGE = LARGE_PAGE_BYTES;
    const std::size_t length = 12 * HUGE;
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto base = (reinterpret_cast<std::uintptr_t>(mapped) + HUGE - 1) & ~(HUGE - 1);
    // Starting 4 KiB past a boundary and ending 4 KiB short of one: the stretches in
    // between are the only whole ones.
    const std::uintptr_t begin = base + 4096;
    const std::uintptr_t end = base + 5 * HUGE - 4096;
    ASSERT_EQ(marked_bytes(base, base + 6 * HUGE), 0u);
    advise_huge_pages(reinterpret_cast<void*>(begin), end - begin);
    EXPECT_EQ(marked_bytes(base, base + HUGE), 0u);
    EXPECT_EQ(marked_bytes(base + HUGE, base + 4 * HUGE), 3 * HUGE);
    EXPECT_EQ(marked_bytes(base + 4 * HUGE, base + 6 * HUGE), 0u);
    // Too short to hold a whole one: nothing.
    advise_huge_pages(reinterpret_cast<void*>(base + 5 * HUGE + 4096), HUGE);
    EXPECT_EQ(marked_bytes(base + 4 * HUGE, base + 7 * HUGE), 0u);
    ::munmap(mapped, length);
}

// What a thread allocates after reserving comes, for the most part, from memory marked
// for huge pages. This is a property of glibc's malloc; a sanitizer's allocator hands
// out memory of its own.
TEST(ReserveHeapInHugePages, LaterAllocationsOfTheThreadLandInMarkedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator replaces malloc";
#else
    // Without the tuning, malloc maps blocks of this size on their own instead.
    tune_allocator_for_batch_work();
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    std::uintptr_t marked = 0;
    // A thread of its own, so that its heap is fresh and nothing else allocates from it.
    std::thread([&] {
        reserve_heap_in_huge_pages(std::size_t{16} << 20);
        const std::size_t bytes = std::size_t{6} << 20;
        void* block = std::malloc(bytes);
        begin = reinterpret_cast<std::uintptr_t>(block);
        end = begin + bytes;
        marked = marked_bytes(begin, end);
        std::free(block);
    }).join();
    ASSERT_NE(begin, 0u);
    EXPECT_GE(marked, std::uintptr_t{4} << 20) << "of 6 MiB at " << std::hex << begin;
#endif
}

}  // namespace
}  // namespace vestigo

#include "base/parallel_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vestigo {
namespace {

TEST(ParallelMap, KeepsInputOrderWhateverFinishesFirst) {
    for (unsigned threads : {1u, 2u, 4u, 7u}) {
        SCOPED_TRACE(threads);
        // Early items take longest, so completion order is roughly reversed.
        const auto out = parallel_map(40, threads, [](std::size_t i) {
            std::this_thread::sleep_for(std::chrono::microseconds((40 - i) * 50));
            return std::to_string(i * i);
        });
        ASSERT_EQ(out.size(), 40u);
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], std::to_string(i * i));
    }
    EXPECT_TRUE(parallel_map(0, 3, [](std::size_t i) { return i; }).empty());
}

TEST(ParallelForEachOrdered, ConsumesInOrderWithinTheWindowAndMovesResults) {
    std::atomic<std::size_t> produced{0};
    std::vector<std::size_t> seen;
    std::size_t max_ahead = 0;
    parallel_for_each_ordered(
        200, 3,
        [&](std::size_t i) {
            ++produced;
            return std::make_unique<std::size_t>(i);
        },
        [&](std::size_t i, std::unique_ptr<std::size_t>&& value) {
            EXPECT_EQ(*value, i);
            seen.push_back(i);
            max_ahead = std::max(max_ahead, produced.load() - (i + 1));
        },
        /*window=*/5);
    ASSERT_EQ(seen.size(), 200u);
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i);
    // Nothing is produced more than a window ahead of what was consumed.
    EXPECT_LE(max_ahead, 5u);
}

TEST(ParallelForEachOrdered, RethrowsAFailureOnTheCallingThread) {
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        std::vector<std::size_t> seen;
        EXPECT_THROW(parallel_for_each_ordered(
                         50, threads,
                         [](std::size_t i) {
                             if (i == 17) throw std::runtime_error("boom");
                             return i;
                         },
                         [&](std::size_t i, std::size_t&&) { seen.push_back(i); }),
                     std::runtime_error);
        EXPECT_EQ(seen.size(), 17u);  // everything before the failure, nothing after
    }
}

}  // namespace
}  // namespace vestigo

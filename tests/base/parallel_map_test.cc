#include "base/parallel_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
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

// Items that arrive while the work runs, some slowly: every item is produced once and
// consumed in feed order, the window holds, the feed's result comes back, and a feed that
// yields nothing (or fails) ends the work cleanly.
TEST(ParallelForEachFed, ConsumesInFeedOrderWhileTheFeedRuns) {
    using Push = std::function<void(std::string&&)>;
    // A small window and one far larger than the input, where the consumer is woken for
    // runs of results and the last short run must still reach it.
    for (const auto& [threads, window] : {std::pair{1u, 7u}, {2u, 7u}, {5u, 7u}, {2u, 1024u}, {3u, 1024u}}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, window " << window);
        std::atomic<std::size_t> produced{0};
        std::size_t max_ahead = 0;
        std::vector<std::string> seen;
        const int fed = parallel_for_each_fed<std::string>(
            threads,
            [](const Push& push) {
                for (int i = 0; i < 300; ++i) {
                    if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    push(std::to_string(i));
                }
                return 300;
            },
            [&](std::string& item) {
                ++produced;
                return std::make_unique<std::string>(item + "!");
            },
            [&](std::size_t i, std::unique_ptr<std::string>&& value) {
                EXPECT_EQ(*value, std::to_string(i) + "!");
                seen.push_back(*value);
                max_ahead = std::max(max_ahead, produced.load() - (i + 1));
            },
            window);
        EXPECT_EQ(fed, 300);
        EXPECT_EQ(seen.size(), 300u);
        EXPECT_EQ(produced.load(), 300u);
        if (threads > 1) {
            EXPECT_LE(max_ahead, window);
        }

        std::size_t consumed = 0;
        EXPECT_EQ(parallel_for_each_fed<std::string>(
                      threads, [](const Push&) { return 0; }, [](std::string& s) { return s; },
                      [&](std::size_t, std::string&&) { ++consumed; }),
                  0);
        EXPECT_EQ(consumed, 0u);

        EXPECT_THROW(parallel_for_each_fed<std::string>(
                         threads,
                         [](const Push& push) -> int {
                             push("a");
                             throw std::runtime_error("feed failed");
                         },
                         [](std::string& s) { return s; }, [](std::size_t, std::string&&) {}),
                     std::runtime_error);
    }
}

// A result records the thread that made it and, if still owned when destroyed, whether
// another thread destroyed it.
struct Made {
    static inline std::atomic<std::size_t> destroyed{0};
    static inline std::atomic<std::size_t> elsewhere{0};
    std::thread::id maker = std::this_thread::get_id();
    bool owned = true;
    Made() = default;
    Made(Made&& other) noexcept : maker(other.maker), owned(std::exchange(other.owned, false)) {}
    Made& operator=(Made&& other) noexcept {
        if (this != &other) {
            release();
            maker = other.maker;
            owned = std::exchange(other.owned, false);
        }
        return *this;
    }
    ~Made() { release(); }
    void release() {
        if (!std::exchange(owned, false)) return;
        ++destroyed;
        if (maker != std::this_thread::get_id()) ++elsewhere;
    }
};

// Memory a worker allocated goes back on that worker: freeing it on the consuming thread
// made the two contend for the allocator's lock. Only the results still waiting when the
// workers stop may be destroyed by the caller.
TEST(ParallelForEachFed, DestroysResultsOnTheWorkersThatMadeThem) {
    for (unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(threads);
        Made::destroyed = 0;
        Made::elsewhere = 0;
        std::size_t consumed = 0;
        parallel_for_each_ordered(
            2000, threads, [](std::size_t) { return Made(); },
            [&](std::size_t, Made&& made) {
                EXPECT_TRUE(made.owned);
                ++consumed;
            },
            /*window=*/16);
        EXPECT_EQ(consumed, 2000u);
        EXPECT_EQ(Made::destroyed.load(), 2000u);
        EXPECT_LT(Made::elsewhere.load(), 200u);
    }
}

// A result handed back is freed soon after it is consumed, also once its worker has
// stopped. Here the workers produce everything while the consumer waits on its first
// result, and stop; what is consumed after that must not be held to the end. The wait
// covers the whole production, so a worker slowed by the scheduler (or a sanitizer) cannot
// still be running, and holding results for its next turn, when consumption starts.
TEST(ParallelForEachFed, FreesResultsSoonAfterTheyAreConsumed) {
    constexpr std::size_t COUNT = 3000;
    Made::destroyed = 0;
    std::atomic<std::size_t> produced{0};
    std::size_t most_held = 0;
    parallel_for_each_ordered(
        COUNT, 2,
        [&](std::size_t) {
            Made made;
            ++produced;
            return made;
        },
        [&](std::size_t i, Made&&) {
            if (i == 0) {
                while (produced.load() < COUNT) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            most_held = std::max(most_held, i - Made::destroyed.load());
        },
        /*window=*/COUNT);
    EXPECT_EQ(Made::destroyed.load(), COUNT);
    EXPECT_LT(most_held, 100u);
}

}  // namespace
}  // namespace vestigo

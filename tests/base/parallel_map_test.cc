#include "base/parallel_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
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
    EXPECT_EQ(parallel_map(1, 3, [](std::size_t i) { return i + 5; }), std::vector<std::size_t>{5});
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
// consumed in feed order, the feed's result comes back, and a feed that yields nothing (or
// fails) ends the work cleanly.
TEST(ParallelForEachFed, ConsumesInFeedOrderWhileTheFeedRuns) {
    using Push = FeedPush<std::string>;
    for (unsigned threads : {1u, 2u, 5u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::atomic<std::size_t> produced{0};
        std::vector<std::string> seen;
        auto fed = parallel_for_each_fed<std::string>(
            threads,
            [](Push& push) {
                for (int i = 0; i < 300; ++i) {
                    if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    // Some go to the front of the queue; their results still come in order.
                    if (i % 7 == 3) {
                        push.first(std::to_string(i));
                    } else {
                        push(std::to_string(i));
                    }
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
            });
        EXPECT_EQ(fed.get(), 300);
        EXPECT_EQ(seen.size(), 300u);
        EXPECT_EQ(produced.load(), 300u);

        std::size_t consumed = 0;
        EXPECT_EQ(parallel_for_each_fed<std::string>(
                      threads, [](Push&) { return 0; }, [](std::string& s) { return s; },
                      [&](std::size_t, std::string&&) { ++consumed; })
                      .get(),
                  0);
        EXPECT_EQ(consumed, 0u);

        // One item only, pushed to the front.
        std::vector<std::string> single;
        parallel_for_each_fed<std::string>(
            threads,
            [](Push& push) {
                push.first("only");
                return 1;
            },
            [](std::string& s) { return s; }, [&](std::size_t, std::string&& s) { single.push_back(s); })
            .get();
        EXPECT_EQ(single, std::vector<std::string>{"only"});

        auto failing = parallel_for_each_fed<std::string>(
            threads,
            [](Push& push) -> int {
                push("a");
                throw std::runtime_error("feed failed");
            },
            [](std::string& s) { return s; }, [](std::size_t, std::string&&) {});
        EXPECT_THROW(failing.get(), std::runtime_error);
    }
}

// A failure in produce reaches the caller at that item's turn: what comes before it is
// consumed, nothing after it.
TEST(ParallelForEachFed, RethrowsAProduceFailureInItsTurn) {
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        std::vector<std::size_t> seen;
        EXPECT_THROW(parallel_for_each_fed<int>(
                         threads,
                         [](FeedPush<int>& push) {
                             for (int i = 0; i < 100; ++i) push(int{i});
                             return 0;
                         },
                         [](int& i) {
                             if (i == 40) throw std::runtime_error("boom");
                             return i;
                         },
                         [&](std::size_t i, int&&) { seen.push_back(i); }),
                     std::runtime_error);
        EXPECT_EQ(seen.size(), 40u);
    }
}

// An item pushed with first() is started before the items queued ahead of it. The two
// workers are held on the first items until the feed has pushed everything, so the queue
// is full when they are let go.
TEST(ParallelForEachFed, StartsItemsPushedFirstBeforeTheQueuedOnes) {
    std::atomic<bool> all_fed{false};
    std::mutex mutex;
    std::vector<int> started;
    std::vector<int> consumed;
    parallel_for_each_fed<int>(
        2,
        [&](FeedPush<int>& push) {
            for (int i = 0; i < 40; ++i) push(int{i});
            push.first(40);
            for (int i = 41; i < 60; ++i) push(int{i});
            all_fed = true;
            return 0;
        },
        [&](int& item) {
            {
                std::lock_guard lock(mutex);
                started.push_back(item);
            }
            while (item < 2 && !all_fed) std::this_thread::sleep_for(std::chrono::microseconds(200));
            return item;
        },
        [&](std::size_t i, int&& item) {
            EXPECT_EQ(static_cast<std::size_t>(item), i);
            consumed.push_back(item);
        })
        .get();
    ASSERT_EQ(consumed.size(), 60u);
    ASSERT_EQ(started.size(), 60u);
    // Whichever worker is free first takes it: third at the latest, after the two held.
    const auto at = std::find(started.begin(), started.end(), 40) - started.begin();
    EXPECT_LE(at, 2);
}

// Once the feed closes its input, the loop ends although the feed still runs; pushes after
// that are dropped, and the feed's result comes when it ends.
TEST(ParallelForEachFed, EndsWhenTheInputIsClosedWhileTheFeedRunsOn) {
    std::atomic<bool> loop_over{false};
    std::vector<int> consumed;
    auto run = parallel_for_each_fed<int>(
        3,
        [&](FeedPush<int>& push) {
            for (int i = 0; i < 10; ++i) push(int{i});
            push.close();
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!loop_over && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            push(99);
            push.first(98);
            return loop_over.load();
        },
        [](int& item) { return item; }, [&](std::size_t, int&& item) { consumed.push_back(item); });
    loop_over = true;
    EXPECT_TRUE(run.get());  // the loop was over before the feed ended
    EXPECT_EQ(consumed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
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

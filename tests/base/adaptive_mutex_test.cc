#include "base/adaptive_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace vestigo {
namespace {

// Threads that wait on the processor and threads that sleep must still take turns: a
// read-modify-write that is not atomic loses updates as soon as two of them overlap.
TEST(AdaptiveMutex, KeepsSectionsApartUnderContention) {
    AdaptiveMutex mutex;
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 20000;
    volatile long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                std::lock_guard lock(mutex);
                counter = counter + 1;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, long{THREADS} * ROUNDS);

    ASSERT_TRUE(mutex.try_lock());
    std::thread other([&] { EXPECT_FALSE(mutex.try_lock()); });
    other.join();
    mutex.unlock();
}

}  // namespace
}  // namespace vestigo

#pragma once
// A mutex for short critical sections: a thread that finds it held waits a while on the
// processor before it sleeps. Put to sleep and woken again, a thread lost hundreds of
// microseconds on virtual machines, several times what such a section lasts.

#include <atomic>
#include <mutex>
#include <thread>

#include "base/cpu_count.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vestigo {

class AdaptiveMutex {
public:
    void lock() {
        if (!mutex_.try_lock()) {
            // Waits by reading a flag of its own, so that the waiting thread does not take
            // the lock's cache line from the holder at every turn.
            bool taken = false;
            for (unsigned i = 0; i < spins_ && !taken; ++i) {
                relax();
                taken = !held_.load(std::memory_order_relaxed) && mutex_.try_lock();
            }
            if (!taken) mutex_.lock();
        }
        held_.store(true, std::memory_order_relaxed);
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        held_.store(true, std::memory_order_relaxed);
        return true;
    }
    void unlock() {
        held_.store(false, std::memory_order_relaxed);
        mutex_.unlock();
    }

private:
    static void relax() {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#else
        std::this_thread::yield();
#endif
    }

    // About 0.2 ms of waiting at most; none where the process may use only one processor
    // (under taskset or a CPU quota), as the holder cannot run while another thread spins.
    const unsigned spins_ = available_cpus() > 1 ? 16384 : 0;
    std::mutex mutex_;
    std::atomic<bool> held_{false};
};

}  // namespace vestigo

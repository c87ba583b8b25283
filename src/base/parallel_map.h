#pragma once
// Order-preserving parallel loops over a small pool of worker threads. Results are handed
// back in input order whatever the scheduling, so callers see the same sequence as a plain
// loop would produce.
//
// Workers claim work by index from an atomic counter, so handing out an item takes no lock
// and wakes nobody. A thread sleeps only when it has nothing to do, and is woken only by
// the one who has something for it: a worker by the feed when an item arrives while it
// waits, the consumer by the worker that finished the result it waits for. Waking every
// sleeper for each item cost most of the time on machines with many processors, where
// nearly all of those wake-ups found nothing to do.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/cpu_count.h"

namespace vestigo {

/// The worker count for a request: `requested`, or one per processor the process may use
/// (its affinity mask and CPU quota) when 0.
inline unsigned worker_count(unsigned requested) { return requested != 0 ? requested : available_cpus(); }

namespace parallel_detail {

inline constexpr std::size_t NOBODY = std::numeric_limits<std::size_t>::max();

// Where the consuming thread sleeps until the result it needs is there. It says which
// result that is, and only the worker that finishes that one wakes it.
class ConsumerWait {
public:
    /// Waits until ready() holds. ready() must read, sequentially consistent, what the
    /// producers store before calling finished().
    template <class Ready>
    void wait_for(std::size_t index, Ready ready) {
        if (ready()) return;
        waits_for_.store(index, std::memory_order_seq_cst);
        {
            std::unique_lock lock(mutex_);
            while (!ready()) signal_.wait(lock);
        }
        waits_for_.store(NOBODY, std::memory_order_relaxed);
    }
    /// Called once result `index` is stored (sequentially consistent): wakes the consumer
    /// if that is the one it waits for.
    void finished(std::size_t index) {
        if (waits_for_.load(std::memory_order_seq_cst) == index) wake();
    }
    /// Wakes the consumer whatever it waits for (the end of the input).
    void wake() {
        { std::lock_guard lock(mutex_); }
        signal_.notify_one();
    }

private:
    std::atomic<std::size_t> waits_for_{NOBODY};
    std::mutex mutex_;
    std::condition_variable signal_;
};

// Where workers with nothing to do sleep. Whoever makes work for one wakes one, and only
// when someone sleeps.
class WorkerWait {
public:
    /// Sleeps until ready() holds, which must read sequentially consistent what the waking
    /// side stores before calling wake_one() or wake_all().
    template <class Ready>
    void wait_for(Ready ready) {
        std::unique_lock lock(mutex_);
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        while (!ready()) signal_.wait(lock);
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
    }
    void wake_one() {
        if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
        { std::lock_guard lock(mutex_); }
        signal_.notify_one();
    }
    void wake_all() {
        { std::lock_guard lock(mutex_); }
        signal_.notify_all();
    }

private:
    std::atomic<unsigned> sleepers_{0};
    std::mutex mutex_;
    std::condition_variable signal_;
};

// A list one thread appends to while others read what it has published. It grows by
// blocks that never move, linked in order; a reader walks them with a cursor of its own,
// which suits readers that go forward.
template <class V>
class AppendList {
    static constexpr std::size_t BLOCK = 256;
    struct Block {
        V values[BLOCK];
        std::atomic<Block*> next{nullptr};
    };

public:
    AppendList() : head_(new Block), tail_(head_) {}
    AppendList(const AppendList&) = delete;
    AppendList& operator=(const AppendList&) = delete;
    ~AppendList() {
        for (Block* block = head_; block != nullptr;) delete std::exchange(block, block->next.load());
    }

    /// The writer's next element, which readers see once published.
    V& append() {
        if (written_ == tail_base_ + BLOCK) {
            Block* block = new Block;
            tail_->next.store(block, std::memory_order_release);
            tail_ = block;
            tail_base_ = written_;
        }
        return tail_->values[written_++ - tail_base_];
    }
    /// Makes every element appended so far visible to readers.
    void publish() { published_.store(written_, std::memory_order_seq_cst); }
    std::size_t published() const { return published_.load(std::memory_order_seq_cst); }

    class Cursor {
    public:
        explicit Cursor(AppendList& list) : block_(list.head_) {}
        /// Element `index`, published, at or after the cursor's last one.
        V& at(std::size_t index) {
            while (index >= base_ + BLOCK) {
                block_ = block_->next.load(std::memory_order_acquire);
                base_ += BLOCK;
            }
            return block_->values[index - base_];
        }

    private:
        Block* block_;
        std::size_t base_ = 0;
    };

private:
    Block* head_;
    Block* tail_;
    std::size_t tail_base_ = 0;  // index of the tail block's first element
    std::size_t written_ = 0;
    std::atomic<std::size_t> published_{0};
};

// Claims the next index below `limit` from `next`, or nothing when there is none.
inline std::optional<std::size_t> claim_below(std::atomic<std::size_t>& next, std::size_t limit) {
    std::size_t index = next.load(std::memory_order_relaxed);
    while (index < limit) {
        if (next.compare_exchange_weak(index, index + 1, std::memory_order_seq_cst)) return index;
    }
    return std::nullopt;
}

}  // namespace parallel_detail

/// What a feed hands its items to (see parallel_for_each_fed).
template <class Item>
class FeedPush {
public:
    virtual ~FeedPush() = default;
    /// The next item, in input order.
    virtual void operator()(Item&& item) = 0;
    /// The next item, in input order, to be started before the items handed over and not
    /// yet started: one known to take long (a large file), which started late would keep
    /// the whole loop waiting for it alone at the end.
    virtual void first(Item&& item) = 0;
    /// No item follows. Optional; once called, the loop can end while the feed still runs.
    virtual void close() = 0;
};

/// The feed of a parallel_for_each_fed, which may still run once the loop is over.
template <class R>
class FedRun {
public:
    FedRun(std::shared_ptr<void> state, std::optional<R>* value, std::exception_ptr* failure, std::thread thread)
        : state_(std::move(state)), value_(value), failure_(failure), thread_(std::move(thread)) {}
    FedRun(FedRun&&) = default;
    FedRun& operator=(FedRun&&) = delete;
    ~FedRun() {
        if (thread_.joinable()) thread_.join();
    }
    /// Waits for the feed to end and returns what it returned, or rethrows what it threw.
    R get() {
        if (thread_.joinable()) thread_.join();
        if (*failure_) std::rethrow_exception(*failure_);
        return std::move(**value_);
    }

private:
    std::shared_ptr<void> state_;  // the feed and what it returns
    std::optional<R>* value_;
    std::exception_ptr* failure_;
    std::thread thread_;
};

/// An ordered parallel loop over inputs that arrive while the work runs. feed(push) runs on
/// a thread of its own and calls push(item) (or push.first(item)) for every input, in
/// order; produce(item) runs on `threads` workers (0: one per usable processor) as soon as
/// an item is there, and consume(i, result) on the calling thread for i = 0, 1, 2, ... in
/// input order. With one worker the feed runs to its end first and the rest is a plain loop
/// on the calling thread. Returns once every result is consumed and the workers have
/// ended, which is when the feed has returned or closed its input; the feed itself may
/// still run then, and what it returns comes from get() on the returned FedRun. An
/// exception thrown by produce or consume ends the work and is rethrown on the calling
/// thread once the feed too has ended; one thrown by feed comes from get(). Results wait
/// for the consumer without bound; each is destroyed once consumed.
template <class Item, class Feed, class Produce, class Consume>
auto parallel_for_each_fed(unsigned threads, Feed feed, Produce produce, Consume consume) {
    using R = std::invoke_result_t<Feed&, FeedPush<Item>&>;
    using T = std::invoke_result_t<Produce&, Item&>;
    const unsigned workers = worker_count(threads);
    if (workers <= 1) {
        struct Collect final : FeedPush<Item> {
            std::vector<Item> items;
            void operator()(Item&& item) override { items.push_back(std::move(item)); }
            void first(Item&& item) override { items.push_back(std::move(item)); }
            void close() override {}
        } collect;
        struct Done {
            std::optional<R> value;
            std::exception_ptr failure;
        };
        auto done = std::make_shared<Done>();
        try {
            done->value.emplace(feed(collect));
        } catch (...) {
            done->failure = std::current_exception();
        }
        for (std::size_t i = 0; i < collect.items.size(); ++i) consume(i, produce(collect.items[i]));
        return FedRun<R>(done, &done->value, &done->failure, std::thread());
    }

    struct Entry {
        std::optional<Item> item;
        std::optional<T> value;
        std::exception_ptr failure;
        std::size_t index = 0;             // in input order
        std::atomic<bool> claimed{false};  // taken by a worker, from either lane
        std::atomic<bool> done{false};
    };
    using Entries = parallel_detail::AppendList<Entry>;
    // Every item in input order, and those to start first again, by where they are.
    Entries entries;
    parallel_detail::AppendList<Entry*> urgent;
    std::atomic<std::size_t> next{0};         // next entry to start, in input order
    std::atomic<std::size_t> next_urgent{0};  // next of the urgent ones
    std::atomic<bool> stopping{false};  // a failure: nothing more is started

    struct Push final : FeedPush<Item> {
        Entries* entries;
        parallel_detail::AppendList<Entry*>* urgent;
        std::atomic<bool>* closed;
        std::atomic<bool>* stopping;
        parallel_detail::WorkerWait* idle;
        parallel_detail::ConsumerWait* consumer;
        bool is_closed = false;
        std::size_t count = 0;

        Entry* add(Item&& item) {
            if (is_closed || stopping->load(std::memory_order_relaxed)) return nullptr;
            Entry& entry = entries->append();
            entry.index = count++;
            entry.item.emplace(std::move(item));
            return &entry;
        }
        void operator()(Item&& item) override {
            if (!add(std::move(item))) return;
            entries->publish();
            idle->wake_one();
        }
        void first(Item&& item) override {
            Entry* entry = add(std::move(item));
            if (entry == nullptr) return;
            urgent->append() = entry;
            entries->publish();
            urgent->publish();
            idle->wake_one();
        }
        void close() override {
            if (std::exchange(is_closed, true)) return;
            closed->store(true, std::memory_order_seq_cst);
            idle->wake_all();
            consumer->wake();
        }
    };
    // Kept by the returned FedRun while the feed runs on. Once the input is closed, the
    // pushes touch nothing of this call's, which may then be gone; closing itself still
    // signals after the loop may have seen it, so what it signals with lives here.
    struct FeedState {
        explicit FeedState(Feed&& f) : feed(std::move(f)) {}
        Feed feed;
        Push push;
        std::optional<R> value;
        std::exception_ptr failure;
        std::atomic<bool> closed{false};  // no entry follows those published
        parallel_detail::WorkerWait idle;
        parallel_detail::ConsumerWait consumer;
    };
    auto state = std::make_shared<FeedState>(std::move(feed));
    std::atomic<bool>& closed = state->closed;
    parallel_detail::WorkerWait& idle = state->idle;
    parallel_detail::ConsumerWait& consumer = state->consumer;
    Push& push = state->push;
    push.entries = &entries;
    push.urgent = &urgent;
    push.closed = &closed;
    push.stopping = &stopping;
    push.idle = &idle;
    push.consumer = &consumer;

    // Whether a worker has something to do or may stop.
    const auto workable = [&] {
        return stopping.load(std::memory_order_seq_cst) || closed.load(std::memory_order_seq_cst) ||
               next.load(std::memory_order_seq_cst) < entries.published() ||
               next_urgent.load(std::memory_order_seq_cst) < urgent.published();
    };

    FeedState* const feeding = state.get();
    std::thread feeder([feeding] {
        try {
            feeding->value.emplace(feeding->feed(feeding->push));
        } catch (...) {
            feeding->failure = std::current_exception();
        }
        feeding->push.close();
    });

    auto work = [&] {
        typename Entries::Cursor in_order(entries);
        typename parallel_detail::AppendList<Entry*>::Cursor in_urgent(urgent);
        const auto run = [&](Entry& entry) {
            if (entry.claimed.exchange(true, std::memory_order_relaxed)) return;  // the other lane had it
            try {
                entry.value.emplace(produce(*entry.item));
            } catch (...) {
                entry.failure = std::current_exception();
            }
            entry.item.reset();
            entry.done.store(true, std::memory_order_seq_cst);
            consumer.finished(entry.index);
        };
        while (!stopping.load(std::memory_order_relaxed)) {
            // Read before the lanes: once closed, what they show is all there will be.
            const bool was_closed = closed.load(std::memory_order_seq_cst);
            if (const auto u = parallel_detail::claim_below(next_urgent, urgent.published())) {
                run(*in_urgent.at(*u));
            } else if (const auto i = parallel_detail::claim_below(next, entries.published())) {
                run(in_order.at(*i));
            } else if (was_closed) {
                return;
            } else {
                idle.wait_for(workable);
            }
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work);

    std::exception_ptr failure;
    {
        typename Entries::Cursor in_order(entries);
        for (std::size_t i = 0;; ++i) {
            // Result i, or the end of the input.
            const auto ready = [&] {
                if (i < entries.published()) return in_order.at(i).done.load(std::memory_order_seq_cst);
                return closed.load(std::memory_order_seq_cst) && i >= entries.published();
            };
            consumer.wait_for(i, ready);
            if (i >= entries.published()) break;
            Entry& entry = in_order.at(i);
            if (entry.failure) {
                failure = entry.failure;
                break;
            }
            try {
                consume(i, std::move(*entry.value));
            } catch (...) {
                failure = std::current_exception();
            }
            entry.value.reset();
            if (failure) break;
        }
    }
    stopping.store(true, std::memory_order_seq_cst);
    idle.wake_all();
    for (std::thread& thread : pool) thread.join();
    // Ended early: the feed may still push, so it must end before what it pushes to.
    if (failure) {
        feeder.join();
        std::rethrow_exception(failure);
    }
    std::optional<R>* value = &state->value;
    std::exception_ptr* feed_failure = &state->failure;
    return FedRun<R>(std::move(state), value, feed_failure, std::move(feeder));
}

/// Calls produce(i) for every i in [0, count) on `threads` workers (0: one per usable
/// processor) and consume(i, result) on the calling thread for i = 0, 1, 2, ... in order.
/// With one worker everything runs on the calling thread. At most `window` results (0: four
/// per worker; at least one per worker) are produced ahead of the consumer; only a worker
/// that waits for room there is ever woken by it. An exception thrown by produce is
/// rethrown on the calling thread when its turn comes; the workers are joined first.
template <class Produce, class Consume>
void parallel_for_each_ordered(std::size_t count, unsigned threads, Produce produce, Consume consume,
                               std::size_t window = 0) {
    using T = std::invoke_result_t<Produce&, std::size_t>;
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(worker_count(threads), count));
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) consume(i, produce(i));
        return;
    }
    window = std::max<std::size_t>(window == 0 ? std::size_t{workers} * 4 : window, workers);
    const bool bounded = window < count;

    struct Slot {
        std::optional<T> value;
        std::exception_ptr failure;
        std::atomic<bool> done{false};
    };
    const std::unique_ptr<Slot[]> slots(new Slot[count]);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> consumed{0};
    std::atomic<bool> stopping{false};
    parallel_detail::WorkerWait room;  // workers that wait for room in the window
    parallel_detail::ConsumerWait consumer;

    auto work = [&] {
        while (!stopping.load(std::memory_order_relaxed)) {
            std::size_t i;
            if (bounded) {
                // Claimed only within the window, so every worker waiting for room waits
                // for the same thing and one consumed result lets exactly one go on.
                const auto limit = [&] { return std::min(count, consumed.load(std::memory_order_seq_cst) + window); };
                const auto claimed = parallel_detail::claim_below(next, limit());
                if (!claimed) {
                    if (next.load(std::memory_order_seq_cst) >= count) return;
                    room.wait_for([&] {
                        return stopping.load(std::memory_order_seq_cst) || next.load(std::memory_order_seq_cst) < limit() ||
                               next.load(std::memory_order_seq_cst) >= count;
                    });
                    continue;
                }
                i = *claimed;
            } else {
                i = next.fetch_add(1, std::memory_order_relaxed);
                if (i >= count) return;
            }
            Slot& slot = slots[i];
            try {
                slot.value.emplace(produce(i));
            } catch (...) {
                slot.failure = std::current_exception();
            }
            slot.done.store(true, std::memory_order_seq_cst);
            consumer.finished(i);
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work);

    std::exception_ptr failure;
    for (std::size_t i = 0; i < count; ++i) {
        Slot& slot = slots[i];
        consumer.wait_for(i, [&] { return slot.done.load(std::memory_order_seq_cst); });
        if (slot.failure) {
            failure = slot.failure;
            break;
        }
        try {
            consume(i, std::move(*slot.value));
        } catch (...) {
            failure = std::current_exception();
        }
        slot.value.reset();
        if (failure) break;
        if (bounded) {
            consumed.store(i + 1, std::memory_order_seq_cst);
            room.wake_one();
        }
    }
    stopping.store(true, std::memory_order_seq_cst);
    room.wake_all();
    for (std::thread& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);
}

/// produce(i) for every i in [0, count), computed on `threads` workers (0: one per usable
/// processor), returned in input order.
template <class Produce>
auto parallel_map(std::size_t count, unsigned threads, Produce produce) {
    using T = std::invoke_result_t<Produce&, std::size_t>;
    std::vector<T> out;
    out.reserve(count);
    parallel_for_each_ordered(
        count, threads, std::move(produce), [&](std::size_t, T&& value) { out.push_back(std::move(value)); },
        count);
    return out;
}

}  // namespace vestigo

#pragma once
// Order-preserving parallel map over a small pool of worker threads. Results are handed
// back in input order whatever the scheduling, so callers see the same sequence as a plain
// loop would produce. Workers run at most a bounded window ahead of the consumer, so the
// memory held by waiting results stays bounded however long the input is.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vestigo {

/// The worker count for a request: `requested`, or one per logical processor when 0.
inline unsigned worker_count(unsigned requested) {
    if (requested != 0) return requested;
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 1 : hardware;
}

/// An ordered parallel loop over inputs that arrive while the work runs. feed(push) runs on
/// a thread of its own and calls push(item) for every input, in order; produce(item) runs on `threads`
/// workers (0: one per logical processor) as soon as an item is there, and consume(i,
/// result) on the calling thread for i = 0, 1, 2, ... in input order. With one worker the
/// feed runs to its end first and the rest is a plain loop on the calling thread. Returns
/// what feed returns, once every thread has finished. An exception thrown by feed, produce
/// or consume ends the work and is rethrown on the calling thread after the joins. A result
/// is destroyed after consume returns, as a rule on the worker that produced it.
template <class Item, class Feed, class Produce, class Consume>
auto parallel_for_each_fed(unsigned threads, Feed feed, Produce produce, Consume consume, std::size_t window = 0) {
    using Push = std::function<void(Item&&)>;
    using R = std::invoke_result_t<Feed&, const Push&>;
    using T = std::invoke_result_t<Produce&, Item&>;
    const unsigned workers = worker_count(threads);
    if (workers <= 1) {
        std::vector<Item> items;
        const Push push = [&](Item&& item) { items.push_back(std::move(item)); };
        R fed = feed(push);
        for (std::size_t i = 0; i < items.size(); ++i) consume(i, produce(items[i]));
        return fed;
    }
    window = std::max<std::size_t>(window == 0 ? std::size_t{workers} * 4 : window, workers);

    struct Slot {
        std::optional<T> value;
        std::exception_ptr failure;
        unsigned worker = 0;  // the one that made it
        bool done = false;
    };
    // Deques: growing them at the back leaves the elements the workers hold in place.
    std::deque<Item> items;
    std::deque<Slot> slots;
    std::mutex mutex;
    // Two signals, each woken only when its waiters can move: a thread switch per file
    // per thread showed up in profiles of trees of many small files.
    std::condition_variable work_ready;  // workers: an item, room in the window, or the end
    std::condition_variable slot_ready;  // consumer: the result it waits for, or the end
    std::size_t next = 0;      // next index to hand out
    std::size_t consumed = 0;  // results taken by the consumer
    // Workers waiting on work_ready. Changed under the mutex; the feeder also reads it
    // without, to hand over what it holds at once when a worker is waiting.
    std::atomic<unsigned> idle = 0;
    // The consumer is woken once a run of results is ready for it, not for each batch a
    // worker finishes: on a tree of many small files, waking it per batch cost a thread
    // switch on each side every few files.
    const std::size_t wake_run = std::clamp<std::size_t>(window / 4, 1, 64);
    bool consumer_waiting = false;
    // Each result is destroyed on the worker that made it, handed back once consumed:
    // freeing memory that another thread allocated takes that thread's allocator lock, and
    // on trees of many small files the consumer and the workers queued on each other's
    // locks several times per file. By worker.
    std::vector<std::vector<T>> spent(workers);
    std::vector<char> stopped(workers, 0);  // by worker: it takes nothing back any more
    bool fed_all = false;
    bool stopping = false;
    std::optional<R> fed;
    std::exception_ptr feed_failure;

    std::thread feeder([&] {
        // Items are handed over a few at a time, each a turn of the shared lock: one turn
        // per item showed up in profiles of trees of many small files. A waiting worker gets
        // what there is at once.
        constexpr std::size_t HAND_OVER = 16;
        std::vector<Item> held;
        held.reserve(HAND_OVER);
        bool stop = false;
        const auto append_held = [&] {  // with the mutex held
            if (stopping) return;
            for (Item& item : held) {
                items.push_back(std::move(item));
                slots.emplace_back();
            }
        };
        const auto hand_over = [&] {
            bool wake;
            {
                std::lock_guard lock(mutex);
                stop = stopping;
                append_held();
                wake = idle > 0;
            }
            held.clear();
            if (wake) work_ready.notify_all();
        };
        const Push push = [&](Item&& item) {
            if (stop) return;
            held.push_back(std::move(item));
            if (held.size() >= HAND_OVER || idle.load(std::memory_order_relaxed) > 0) hand_over();
        };
        try {
            fed.emplace(feed(push));
        } catch (...) {
            feed_failure = std::current_exception();
        }
        {
            std::lock_guard lock(mutex);
            append_held();
            fed_all = true;
        }
        work_ready.notify_all();
        slot_ready.notify_one();
    });

    // A worker takes up to this many items per turn of the lock and hands their results
    // back together, so the consumer is woken once per run of items rather than per item;
    // never more than an even share of what is there, so no worker goes idle for it.
    constexpr std::size_t RUN = 8;
    auto work = [&](unsigned worker) {
        std::vector<Item> run;
        std::vector<Slot> results;
        std::vector<T> to_free;
        while (true) {
            std::size_t first;
            {
                std::unique_lock lock(mutex);
                while (!(stopping || (next < items.size() && next < consumed + window) ||
                         (fed_all && next >= items.size()))) {
                    ++idle;
                    work_ready.wait(lock);
                    --idle;
                }
                // What the consumer handed back is freed once the lock is let go.
                to_free.swap(spent[worker]);
                if (stopping || next >= items.size()) {
                    stopped[worker] = 1;
                    return;
                }
                const std::size_t open = std::min(items.size(), consumed + window) - next;
                const std::size_t count = std::clamp<std::size_t>(open / workers, 1, RUN);
                first = next;
                next += count;
                for (std::size_t k = 0; k < count; ++k) run.push_back(std::move(items[first + k]));
            }
            to_free.clear();
            for (Item& item : run) {
                Slot& result = results.emplace_back();
                try {
                    result.value.emplace(produce(item));
                } catch (...) {
                    result.failure = std::current_exception();
                }
            }
            bool wake = false;
            {
                std::lock_guard lock(mutex);
                for (std::size_t k = 0; k < results.size(); ++k) {
                    Slot& slot = slots[first + k];
                    slot.value = std::move(results[k].value);
                    slot.failure = results[k].failure;
                    slot.worker = worker;
                    slot.done = true;
                }
                if (consumer_waiting) {
                    // The results ready in order from the one the consumer waits for. A
                    // shorter run wakes it only at the end of the input. A full window holds
                    // at least wake_run results, so workers that wait for room never wait
                    // on a consumer left asleep.
                    std::size_t ready = consumed;
                    while (ready < slots.size() && slots[ready].done && ready - consumed < wake_run) ++ready;
                    wake = ready - consumed >= wake_run || (fed_all && ready == items.size());
                }
            }
            if (wake) slot_ready.notify_one();
            run.clear();
            results.clear();
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work, w);

    std::exception_ptr failure;
    std::optional<T> last;  // the result consumed last, to hand back to its worker
    unsigned last_worker = 0;
    for (std::size_t i = 0; !failure; ++i) {
        std::optional<T> value;
        std::optional<T> orphan;  // a result whose worker has stopped, freed here after the lock
        unsigned worker;
        bool room;
        {
            std::unique_lock lock(mutex);
            if (last) {
                if (stopped[last_worker]) {
                    orphan = std::move(last);
                } else {
                    spent[last_worker].push_back(std::move(*last));
                }
                last.reset();
            }
            consumer_waiting = true;
            slot_ready.wait(lock, [&] { return (i < slots.size() && slots[i].done) || (fed_all && i >= items.size()); });
            consumer_waiting = false;
            if (i >= slots.size() || !slots[i].done) break;
            value = std::move(slots[i].value);
            worker = slots[i].worker;
            failure = slots[i].failure;
            slots[i].value.reset();
            consumed = i + 1;
            // Every idle worker that now has an item within the window may go on: after a
            // long file, the window can open by many places at once.
            room = idle > 0 && next < items.size() && next < consumed + window;
        }
        if (room) work_ready.notify_all();
        if (failure) break;
        try {
            consume(i, std::move(*value));
        } catch (...) {
            failure = std::current_exception();
        }
        last = std::move(value);
        last_worker = worker;
    }
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    work_ready.notify_all();
    feeder.join();
    for (std::thread& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);
    if (feed_failure) std::rethrow_exception(feed_failure);
    return std::move(*fed);
}

/// Calls produce(i) for every i in [0, count) on `threads` workers (0: one per logical
/// processor) and consume(i, result) on the calling thread for i = 0, 1, 2, ... in order.
/// With one worker everything runs on the calling thread. At most `window` results (at
/// least one per worker) are produced ahead of the consumer. An exception thrown by produce
/// is rethrown on the calling thread when its turn comes; the workers are joined first.
template <class Produce, class Consume>
void parallel_for_each_ordered(std::size_t count, unsigned threads, Produce produce, Consume consume,
                               std::size_t window = 0) {
    // The indices are known up front; feeding them makes this the fed loop's simplest case.
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(worker_count(threads), count));
    parallel_for_each_fed<std::size_t>(
        std::max(workers, 1u),
        [count](const std::function<void(std::size_t&&)>& push) {
            for (std::size_t i = 0; i < count; ++i) push(std::size_t{i});
            return true;
        },
        [&](std::size_t& i) { return produce(i); }, std::move(consume), window);
}

/// produce(i) for every i in [0, count), computed on `threads` workers (0: one per logical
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

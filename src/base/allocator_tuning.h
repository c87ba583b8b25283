#pragma once
// The process parses thousands of files, each into buffers of a few hundred KiB that are
// freed as soon as the file is collected. With glibc's defaults such blocks are mapped and
// unmapped, or the heap top is trimmed, file after file, and every fresh page then costs a
// page fault (dear under virtualisation). Keeping freed memory in the process for reuse
// removes that churn. Blocks of 8 MiB and more (the run-wide tables, the findings) are
// still mapped on their own, so that what the run frees of them goes back to the system
// instead of sitting in the free lists of the thread that allocated it.

#include <cstddef>

namespace vestigo {

inline constexpr std::size_t MAPPED_BLOCK_BYTES = std::size_t{8} << 20;

void tune_allocator_for_batch_work();

/// Grows the calling thread's heap by about `bytes` in a few steps and asks for
/// transparent huge pages on that room, which the thread's later allocations then fill.
/// A heap otherwise grows a page or so at a time, and under virtualisation each first
/// touch of a 4 KiB page can cost more than ten microseconds: a worker whose heap grows
/// by tens of MiB spent a sizeable share of its time in such faults. Takes no memory until
/// the room is used, and then whole 2 MiB pages of it, so call it only once a thread is
/// known to need that much. Advice only: where huge pages are off, nothing changes. Needs
/// the tuning above, under which blocks of some MiB come from the heap.
void reserve_heap_in_huge_pages(std::size_t bytes);

/// How much a thread that needs it reserves; the heap of a worker, of the merging thread
/// or of the walk grows to some MiBs on the standard library and to tens of MiBs on larger
/// trees.
inline constexpr std::size_t HEAP_RESERVE_BYTES = std::size_t{56} << 20;

/// For a thread that parses file after file: adds `bytes` to the source the thread has
/// parsed, and once that passes 512 KiB, reserves its heap in huge pages. A thread that
/// has parsed that much is in a run large enough for its heap to grow by MiBs; a small
/// run is left as it is, as a huge page costs more than the few small ones it would use.
void count_parsed_source(std::size_t bytes);

/// Asks for transparent huge pages on the whole 2 MiB stretches inside [begin, begin +
/// bytes), memory the caller owns and has not touched yet.
void advise_huge_pages(void* begin, std::size_t bytes);

}  // namespace vestigo

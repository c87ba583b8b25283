#pragma once
// The process parses thousands of files, each into buffers of a few hundred KiB that are
// freed as soon as the file is collected. With glibc's defaults such blocks are mapped and
// unmapped, or the heap top is trimmed, file after file, and every fresh page then costs a
// page fault (dear under virtualisation). Keeping freed memory in the process for reuse
// removes that churn. Blocks of 8 MiB and more (the run-wide tables, the findings) are
// still mapped on their own, so that what the run frees of them goes back to the system
// instead of sitting in the free lists of the thread that allocated it.

#include <malloc.h>

namespace vestigo {

inline void tune_allocator_for_batch_work() {
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

}  // namespace vestigo

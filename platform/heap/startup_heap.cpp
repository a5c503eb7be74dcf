// The start-up heap. On glibc: allocations up to 32 MiB (the largest threshold it takes) come from
// the main heap instead of mappings of their own, nothing is trimmed, and the heap is grown once in
// blocks below that threshold; the region they span is marked for huge pages and then freed.
// Nothing is touched, so the resident size does not change.
#include "platform/api/startup_heap.h"

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#endif

#include "platform/api/process_end.h"

namespace {

enum class HeapState { Untouched, Loading, Done };
HeapState heapState = HeapState::Untouched;

// PELMO_NO_HEAP_TUNING set to anything but "" or "0".
bool SwitchedOff() {
    const char* value = std::getenv("PELMO_NO_HEAP_TUNING");
    return value && *value && std::strcmp(value, "0") != 0;
}

#if defined(__GLIBC__)
constexpr size_t kMiB = size_t(1) << 20;
constexpr int kMmapThreshold = 32 << 20;  // glibc's largest on 64-bit systems
constexpr int kDefaultMmapThreshold = 128 << 10;
constexpr int kDefaultTrimThreshold = 128 << 10;
constexpr size_t kBlock = 24 * kMiB;  // below the threshold: taken from the heap
constexpr int kBlocks = 8;            // 192 MiB of address space, more than start-up uses
constexpr uintptr_t kHugePage = 2 * kMiB;

void TuneHeapForLoading() {
    // Every thread on the one heap: the scenes read on background tasks then use the start-up heap
    // too, instead of a heap of their own per thread, each 4 KiB of it a page fault when first
    // touched. glibc fixes how many heaps there may be once a thread needs a second, so this stays.
    mallopt(M_ARENA_MAX, 1);
    if (mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 0) return;
    mallopt(M_TRIM_THRESHOLD, int(kBlock * kBlocks + kMiB));  // the blocks' memory stays in the heap
    void* blocks[kBlocks] = {};
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (void*& block : blocks) {
        block = malloc(kBlock);
        if (!block) break;
        low = std::min(low, uintptr_t(block));
        high = std::max(high, uintptr_t(block) + kBlock);
    }
    // The blocks lie one after another in the heap: the whole span, trimmed to huge-page bounds.
    const uintptr_t begin = (low + kHugePage - 1) & ~(kHugePage - 1), end = high & ~(kHugePage - 1);
    if (high > low && end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    // Freed from the last, so that the heap's top stays one free region that is not trimmed.
    for (int i = kBlocks - 1; i >= 0; --i) free(blocks[i]);
}

void RestoreHeapDefaults() {
    mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
    malloc_trim(0);
}
#else
void TuneHeapForLoading() {}
void RestoreHeapDefaults() {}
#endif

}  // namespace

void BeginStartupHeap() {
    if (heapState != HeapState::Untouched || SwitchedOff()) return;
    heapState = HeapState::Loading;
    if (!kLeaksCheckedAtExit) TuneHeapForLoading();  // a sanitizer keeps its own allocator
}

void EndStartupHeap() {
    if (heapState != HeapState::Loading) return;
    heapState = HeapState::Done;
    if (!kLeaksCheckedAtExit) RestoreHeapDefaults();
}

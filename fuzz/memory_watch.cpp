// Heap accounting from the sanitizer's malloc and free hooks.
#include "fuzz/memory_watch.h"

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace fuzz_memory {
namespace {

// Signed, because freeing a block allocated before the hooks went in subtracts bytes that were
// never added. Atomic, because the hooks run on whichever thread allocates.
std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};
std::atomic<int64_t> base{0};

void OnMalloc(const volatile void*, size_t size) {
    const int64_t now = live.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
    int64_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this thread has stored its value or
    // another has stored one at least as high.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

void OnFree(const volatile void* pointer) {
    if (!pointer) return;
    const void* p = const_cast<const void*>(pointer);
    // The size may be asked only for blocks the sanitizer's allocator owns.
    if (!__sanitizer_get_ownership(p)) return;
    live.fetch_sub(int64_t(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
}

}  // namespace

void Start() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    (void)installed;
    // Base and peak start equal: with 100 bytes live here and a later high of 400, Peak gives 300.
    const int64_t now = live.load(std::memory_order_relaxed);
    base.store(now, std::memory_order_relaxed);
    peak.store(now, std::memory_order_relaxed);
}

uint64_t Peak() {
    const int64_t above = peak.load(std::memory_order_relaxed) - base.load(std::memory_order_relaxed);
    return above > 0 ? uint64_t(above) : 0;
}

void Check(const char* what, uint64_t allowed) {
    const uint64_t used = Peak();
    if (used <= allowed) return;
    std::fprintf(stderr, "==memory rule== %s: peak %llu bytes over the allowed %llu\n", what,
                 static_cast<unsigned long long>(used), static_cast<unsigned long long>(allowed));
    std::abort();
}

}  // namespace fuzz_memory

#pragma once

// The heap a step of a fuzz target takes at most, counted through the address sanitizer's
// allocation hooks (the targets are built with it): every allocation and release, on any
// thread, moves the count; the peak is kept since the step started.
#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace HeapPeak {

// Signed: blocks allocated before the hooks were installed are released through them too.
inline std::atomic<std::int64_t> inUse{0};
inline std::atomic<std::int64_t> peak{0};

inline void onAllocate(const volatile void *, std::size_t size) {
    const std::int64_t now =
        inUse.fetch_add(std::int64_t(size), std::memory_order_relaxed) + std::int64_t(size);
    std::int64_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

inline void onRelease(const volatile void *pointer) {
    if (pointer) {
        inUse.fetch_sub(
            std::int64_t(__sanitizer_get_allocated_size(const_cast<const void *>(pointer))),
            std::memory_order_relaxed);
    }
}

// Starts a step: returns the heap in use now, from which since() counts.
inline std::int64_t start() {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(onAllocate, onRelease) != 0;
    (void)installed;
    const std::int64_t now = inUse.load();
    peak.store(now);
    return now;
}

// The most the heap held above `base` since start() returned it.
inline std::int64_t since(std::int64_t base) {
    return peak.load() - base;
}

}  // namespace HeapPeak

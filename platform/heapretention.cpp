#include "heapretention.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

bool retainFreedHeap() {
#if defined(M_TRIM_THRESHOLD)
    // Enough for the largest page's tree; glibc's default gives back all above 128 KiB.
    return mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
#else
    return false;
#endif
}

#include "HugePages.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;

}  // namespace

void adviseHugePages(void* data, size_t bytes)
{
#ifdef __linux__
    if (!data || bytes < HUGE_PAGE) return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(HUGE_PAGE - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void* allocateLarge(size_t bytes)
{
    void* data = std::malloc(bytes);
    adviseHugePages(data, bytes);
    return data;
}

void* allocateLargeZeroed(size_t bytes)
{
    void* data = std::calloc(bytes, 1);
    adviseHugePages(data, bytes);
    return data;
}

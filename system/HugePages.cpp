#include "system/HugePages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>

namespace {

constexpr size_t HUGE_PAGE = size_t(2) << 20;

// From this size a buffer starts on a 2 MB boundary and ends on one: a
// buffer placed anywhere keeps only its aligned middle in huge pages, and
// one of a few MB may have no whole huge page at all.
constexpr size_t ALIGNED_FROM = HUGE_PAGE / 2;

void* allocateAligned(size_t bytes)
{
    if (bytes > SIZE_MAX - HUGE_PAGE) return nullptr;
    const size_t rounded = (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    void* data = nullptr;
    if (posix_memalign(&data, HUGE_PAGE, rounded) != 0) return nullptr;
    madvise(data, rounded, MADV_HUGEPAGE);
    return data;
}

}  // namespace
#endif

void* allocateLarge(size_t bytes)
{
#ifdef __linux__
    if (bytes >= ALIGNED_FROM) return allocateAligned(bytes);
#endif
    return std::malloc(bytes);
}

void* allocateLargeZeroed(size_t bytes)
{
#ifdef __linux__
    if (bytes >= ALIGNED_FROM) {
        void* data = allocateAligned(bytes);
        if (data) std::memset(data, 0, bytes);
        return data;
    }
#endif
    return std::calloc(bytes, 1);
}

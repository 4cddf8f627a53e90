// Large buffers in huge pages where the system allows. On the virtual
// machines builds run on, the first touch of each 4 KB page costs more than
// the work done on it: a 4096 x 4096 run once spent about half its time in
// page faults. With 2 MB pages that falls away. Asking is safe everywhere:
// where the system has no such pages nothing changes but speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

// std::malloc and std::calloc, but a buffer of 1 MB or more is placed on
// a 2 MB boundary, rounded up to whole 2 MB pages and advised, so that all
// of it can be in huge pages. Free with std::free.
void* allocateLarge(size_t bytes);
void* allocateLargeZeroed(size_t bytes);

// Storage from allocateLarge for a std::vector. Elements that resize()
// adds are left uninitialised, as a buffer about to be read into needs
// no zeroing pass first.
template <typename T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept
    {}

    T* allocate(size_t count)
    {
        void* data = count <= SIZE_MAX / sizeof(T) ? allocateLarge(count * sizeof(T)) : nullptr;
        if (!data) throw std::bad_alloc();
        return static_cast<T*>(data);
    }
    void deallocate(T* data, size_t) noexcept { std::free(data); }

    template <typename U>
    void construct(U* place) noexcept
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const LargeAllocator<U>&) const noexcept
    {
        return false;
    }
};

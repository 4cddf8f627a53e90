// Large buffers in huge pages where the system allows. On the virtual
// machines builds run on, the first touch of each 4 KB page costs more than
// the work done on it: a 4096 x 4096 run spends about half its time in page
// faults. With 2 MB pages that falls away. Asking is safe everywhere: where
// the system has no such pages, or only for some of a buffer, nothing
// changes but speed.
#pragma once

#include <cstddef>

// Asks for huge pages behind [data, data + bytes), before it is first
// touched. Only the 2 MB-aligned part of a buffer of 2 MB or more is asked for.
void adviseHugePages(void* data, size_t bytes);

// std::malloc and std::calloc, with the advice for large sizes; free with std::free.
void* allocateLarge(size_t bytes);
void* allocateLargeZeroed(size_t bytes);

// The table of running children that endChildren reads, for the two
// platforms' files of ChildProcess alone. Fixed in size and made of
// lock-free atomics, so a signal handler reads it safely at any moment: an
// entry's grace is written before its process is, and its process is
// cleared before the child is reaped, so the handler never signals a
// process number that has been handed on. A reserved entry holds -1 until
// it is published.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "system/ChildProcess.h"

namespace child_registry {

struct Entry {
    std::atomic<intptr_t> process{0};  // pid, or HANDLE on Windows; 0 when free
    std::atomic<long> graceMs{0};
};
static_assert(ATOMIC_POINTER_LOCK_FREE == 2 && ATOMIC_LONG_LOCK_FREE == 2,
              "the table is read from a signal handler");

inline Entry table[MAX_CHILDREN];

// Claims a free entry before the child starts; -1 when the table is full.
inline int reserve()
{
    for (int i = 0; i < MAX_CHILDREN; ++i) {
        intptr_t free = 0;
        if (table[i].process.compare_exchange_strong(free, -1)) return i;
    }
    return -1;
}

inline void publish(int entry, intptr_t process, std::chrono::milliseconds grace)
{
    table[entry].graceMs = long(grace.count());
    table[entry].process = process;
}

// Frees the entry if it still notes `process`: endChildren may have freed
// it already, and another child taken it since.
inline void remove(int entry, intptr_t process)
{
    if (entry >= 0) table[entry].process.compare_exchange_strong(process, 0);
}

// The process of an entry that is in use, or 0.
inline intptr_t processOf(const Entry& entry)
{
    const intptr_t process = entry.process;
    return process > 0 ? process : 0;
}

}  // namespace child_registry

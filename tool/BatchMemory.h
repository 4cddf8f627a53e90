// A batch's memory, bounded: each file is admitted only while the memory
// the files in flight are estimated to hold stays within a budget, so a
// batch of large pictures waits for memory rather than being killed for it
// (one process: an out-of-memory kill would end every file). A file larger
// than the whole budget runs alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "tool/Conversion.h"

// The default budget: this share of the machine's physical memory.
constexpr int DEFAULT_BATCH_MEMORY_PERCENT = 50;

// The budget when none is given: DEFAULT_BATCH_MEMORY_PERCENT of physical
// memory, or 0 (no bound) where the system does not say how much it has.
uint64_t defaultBatchMemoryBudget();

// What converting the file `inputName` with `settings` holds at its peak,
// beyond the program itself, from the sides its header gives: its bytes,
// the heights, the normal map, the chain's levels, what the container and
// the mip filter add, and an external compressor's own. A file whose
// header gives no sides costs its bytes (its conversion fails at once).
uint64_t estimatedConversionBytes(const std::string& inputName, const ConversionSettings& settings);

// Memory handed out first come, first served: a file waits while the
// files before it do, so a large one is never passed over for ever.
class MemoryBudget {
public:
    // 0: no bound.
    explicit MemoryBudget(uint64_t budget) : budget_(budget) {}

    // Waits until `bytes` fit beside what is in flight, or nothing is.
    void take(uint64_t bytes);
    void give(uint64_t bytes);

    // The most the files in flight held at once, estimated.
    uint64_t mostInFlight() const;
    // Files waiting in take().
    uint64_t waiting() const;

private:
    const uint64_t budget_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t inFlight_ = 0, mostInFlight_ = 0;
    uint64_t nextTicket_ = 0, serving_ = 0;
};

// Where a writer's bytes go: a file (FileWriter) or memory (MemoryBytes),
// so a container is written the same way to either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "system/Status.h"

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False once anything has failed; status() says why.
    virtual bool write(const void* data, size_t size) = 0;
    // Success while nothing has failed.
    virtual Status status() const = 0;
};

// Bytes kept in memory, for a caller that wants the file without a file.
class MemoryBytes : public ByteSink {
public:
    explicit MemoryBytes(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool write(const void* data, size_t size) override
    {
        if (failed_) return false;
        try {
            const auto* first = static_cast<const uint8_t*>(data);
            bytes_.insert(bytes_.end(), first, first + size);
        } catch (const std::bad_alloc&) {
            failed_ = true;
        }
        return !failed_;
    }
    Status status() const override { return failed_ ? Status::outOfMemory() : Status(); }

private:
    std::vector<uint8_t>& bytes_;
    bool failed_ = false;
};

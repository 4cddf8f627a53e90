// A bounds-checked read position over a block of bytes. A read past the end
// yields zeros and marks the cursor failed; parsers check ok() once at the end
// of a step instead of after every field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/ByteOrder.h"

class ByteCursor {
public:
    ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    size_t size() const { return size_; }

    bool seek(size_t position)
    {
        if (position > size_) return fail();
        pos_ = position;
        return true;
    }

    bool skip(size_t count)
    {
        if (count > remaining()) return fail();
        pos_ += count;
        return true;
    }

    uint8_t u8()
    {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }

    uint16_t u16()
    {
        const uint8_t* p = take(2);
        return p ? u16le(p) : 0;
    }

    uint32_t u32()
    {
        const uint8_t* p = take(4);
        return p ? u32le(p) : 0;
    }

    uint64_t u64()
    {
        const uint8_t* p = take(8);
        return p ? u64le(p) : 0;
    }

    // A view of the next `count` bytes, or null (and failed) if they are not there.
    const uint8_t* take(size_t count)
    {
        if (!ok_ || count > remaining()) {
            fail();
            return nullptr;
        }
        const uint8_t* p = data_ + pos_;
        pos_ += count;
        return p;
    }

private:
    bool fail()
    {
        ok_ = false;
        return false;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

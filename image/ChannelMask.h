// One channel of a packed pixel, told by its mask, as DDS and BMP files give
// them: where the channel lies and its value scaled to 8 bits.
#pragma once

#include <cstdint>

class ChannelMask {
public:
    explicit ChannelMask(uint32_t mask) : mask_(mask)
    {
        if (mask_ == 0) return;
        while (!((mask_ >> shift_) & 1)) ++shift_;
        largest_ = mask_ >> shift_;
    }

    bool empty() const { return mask_ == 0; }
    // Set bits in one run (an empty mask counts as one).
    bool contiguous() const { return (largest_ & (largest_ + 1)) == 0; }
    // The channel's value in `pixel`, 0 to the largest mapped to 0 to 255,
    // rounded. Only for a mask that is not empty.
    uint8_t eightBits(uint32_t pixel) const
    {
        return uint8_t((uint64_t((pixel & mask_) >> shift_) * 255 + largest_ / 2) / largest_);
    }

private:
    uint32_t mask_;
    int shift_ = 0;
    uint32_t largest_ = 0;
};
